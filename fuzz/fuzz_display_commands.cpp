// Display commands from arbitrary bytes: a stream of well-formed message, show, move and erase
// records (code from one byte, exact sizes, every other byte from the input) run by the real
// GameMain, action walk and renderer for up to 64 frames on a device and at a display format from one byte, with a
// composition copy and a screen-parts block from the input and decide pressed now and then.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/input_state.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"
#include "fuzz/engine_game.h"
#include "gamedata/evcmd.h"
#include "presentation/action.h"
#include "presentation/screen_composition.h"

using namespace fuzzgame;

namespace {

constexpr uint16_t kCodes[] = {0x1001, 0x1801, 0x1803, 0x1805, 0x1811, 0x1813, 0x1815, 0x1821, 0x1823, 0x1825};
// Pictures 0-3: a keyed square, a wide one, a 240x640 sheet and one of no surface.
constexpr uint32_t kPictures = 4;
constexpr uint16_t kPictureSizes[kPictures][2] = {{32, 32}, {200, 100}, {240, 640}, {0, 0}};
constexpr uint32_t kPictureFills[kPictures] = {0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), CreateActionPool(), true);
    (void)once;
    if (size > 65536) return 0;
    FuzzReader r{data, size};
    if (!FuzzDisplayFromByte(r.U8(), kPictureSizes, kPictureFills, kPictures)) return 0;
    const uint8_t decideEvery = static_cast<uint8_t>(r.U8() | 1);

    // The screen-parts block: three parts from the input.
    VBUFFER* parts = &g_GameDataBlock[GF_BLOCK_SCRN_SCRNPARTS];
    if (!parts->lpBase) CreateBuffer(parts, 4096, 0, sizeof(SCRN_PART), 4096);
    ClearBuffer(parts);
    if (ReserveBuffer(parts, 3 * sizeof(SCRN_PART))) {
        for (uint32_t i = 0; i < 3 * sizeof(SCRN_PART); ++i) parts->lpBase[i] = r.U8();
        parts->dwUsed = 3 * sizeof(SCRN_PART);
        parts->dwCount = 3;
    }

    // The composition copy of the main task's level: its first 216 bytes, the group-B head and the
    // frameless flag.
    uint8_t scrn[216];
    for (uint8_t& b : scrn) b = r.U8();
    const uint32_t head = r.U8() % 5;
    const uint32_t frameless = r.U8() & 1;

    // The command stream, then the end.
    std::vector<uint8_t> stream;
    for (int n = 0; n < 64 && r.n > 0; ++n) {
        const uint16_t code = kCodes[r.U8() % (sizeof kCodes / sizeof kCodes[0])];
        const CMDINFO* info = GetCommandInfo(code);
        if (!info || info->dwSize < 4 || info->dwSize > 1024) break;
        Put16(stream, code);
        Put16(stream, static_cast<uint16_t>(info->dwSize));
        for (uint32_t i = 4; i < info->dwSize; ++i) stream.push_back(r.U8());
    }
    Put16(stream, 0x1000);
    Put16(stream, 4);
    SetEvents({Record(0, 0, stream.data(), stream.size()), Event1(), Event2()});
    InitTasks();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    InitActionList();
    if (PLAYDATA* play = GetPlayData()) {
        play->dwPlayMode = PLAYMODE_NORMAL;
        for (int i = 0; i < 4; ++i) play->rcView[i] = i < 2 ? 0 : (i == 2 ? 640 : 480);
    }
    CallEvent(0);
    if (SCRN_STATE* st = GetCurrentScrnState()) {
        std::memset(st->abyScrnRecord, 0, sizeof st->abyScrnRecord);
        std::memcpy(st->abyScrnRecord, scrn, sizeof scrn);
        std::memcpy(st->abyScrnRecord + SCRN_OFS_GROUP_B, &head, 4);
        st->dwFrameless = frameless;
    }
    for (int f = 0; f < 64 && g_dwAppExit.load() == 0; ++f) {
        g_Input.pressed = (f % decideEvery) == 0 ? INPUT_DECIDE : 0;
        GameMain();
        GameIdleUpdate(1 | 2);
    }
    g_Input = INPUTSTATE{};
    DeleteAllActions();
    InitActionList();
    return 0;
}
