// One input-screen command (number, string, calendar, character list, protagonist, profile) whose
// record comes from the input, on a small game, then 60 frames of input bits and pointer positions
// through GameMain and the screens' handlers, with typed bytes between frames. Game over and the
// program's own error boxes are results; nothing may be read or written outside its memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/map_screen.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/message_box.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "presentation/text_entry.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/game_file_writer.h"
#include "fuzz/scratch_folder.h"

namespace {

constexpr uint16_t kCodes[6] = {0x1440, 0x1441, 0x1442, 0x1443, 0x1445, 0x1446};
constexpr uint16_t kSizes[6] = {20, 20, 52, 32, 12, 20};

uint32_t NoInput() { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static bool ready = false;
    if (!ready) {
        MessageBoxSetHandler([](const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; });
        CreateWorkBuffers();
        if (CreatePlayData() != 1 || CreateActionPool() != 1) return 0;
        INPUTSCREENCALLS calls = DefaultInputScreenCalls();
        calls.lpfnUpdateInput = NoInput;
        calls.lpfnPlaySystemSound = [](int) {};
        calls.lpfnSetCursorPosition = [](int x, int y) {
            g_Input.x = x;
            g_Input.y = y;
        };
        SetInputScreenCalls(calls);
        ready = true;
    }
    FuzzInput in{data, size};
    const int kind = in.Byte() % 6;
    // The command record: code and size fixed, its arguments from the input.
    fuzzfile::Bytes cmd = in.Take(kSizes[kind]);
    std::memcpy(cmd.data(), &kCodes[kind], 2);
    std::memcpy(cmd.data() + 2, &kSizes[kind], 2);
    fuzzfile::Bytes stream = cmd;
    const uint8_t end[4] = {0x00, 0x10, 0x04, 0x00};
    stream.insert(stream.end(), end, end + 4);
    fuzzfile::Bytes ev(20, 0);
    fuzzfile::Put32(ev, 4, 20);
    ev.insert(ev.end(), stream.begin(), stream.end());
    while (ev.size() % 4) ev.push_back(0);
    std::map<uint32_t, fuzzfile::Block> blocks;
    blocks[GF_BLOCK_EVT_EVT] = fuzzfile::StringItems({ev});
    blocks[GF_BLOCK_EVT_EVTSTR] = fuzzfile::StringItems({fuzzfile::Bytes(12, 0)});
    // Two characters whose group words come from the input.
    fuzzfile::Bytes chr(2 * sizeof(CHRRECORD), 0);
    for (size_t i = 0; i < 2; ++i) {
        const fuzzfile::Bytes word = in.Take(4);
        std::memcpy(chr.data() + i * sizeof(CHRRECORD), word.data(), 4);
    }
    blocks[GF_BLOCK_CHR_CHR] = fuzzfile::Records(sizeof(CHRRECORD), chr);
    fuzzfile::Bytes list(16, 0);
    fuzzfile::Put32(list, 8, 1);
    blocks[GF_BLOCK_CHR_CHRLIST] = fuzzfile::Records(sizeof(CHRLISTENTRY), list);
    const std::string path = folder.Host("screens.mvr");
    if (!fuzzfile::Write(path, blocks)) return 0;
    ResetAppExitForTest();
    ResetTextEntryForTest();
    ResetMapScreenForTest();
    ResetGameMainForTest();
    if (LoadGameFileData(path.c_str()) && CreateTaskBuffers()) {
        InitialGameData(1);
        InitActionList();
        SelectMainTask();
        JumpEvent(0, -1, 0);
        g_lpMainTask->dwState = TASKST_EVENT;
        g_Input = INPUTSTATE{};
        for (int frame = 0; frame < 60 && in.at < size && g_dwAppExit.load() == 0; ++frame) {
            const uint8_t bits = in.Byte();
            g_Input.x = in.Byte() * 640 / 255;
            g_Input.y = in.Byte() * 480 / 255;
            g_Input.previous = g_Input.current;
            g_Input.current = (bits & 0x0F) | (bits & 0x10 ? INPUT_DECIDE : 0) | (bits & 0x20 ? INPUT_MOUSEL : 0);
            g_Input.pressed = g_Input.current & ~g_Input.previous;
            g_Input.released = g_Input.previous & ~g_Input.current;
            GameMain();
            GameIdleUpdate(1);
            if (bits & 0x40) OnInputChar(in.Byte());
            if (g_lpMainTask->dwState >= TASKST_GAMEOVER) break;
        }
        g_byInputMode = 0;
        DeleteAllActions();
        FreeTaskBuffers();
    }
    FreeGameFileData();
    return 0;
}
