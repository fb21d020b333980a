// Scene changes, waits, timers, backgrounds and the flow commands from arbitrary bytes. The first
// byte chooses the mode:
// - even: up to 8 restored action records (states 3, 70, 80, 101, 103, 160), the play record's view,
//   play mode, colour mode and weather animation, and a stream of well-formed records of these
//   commands (code from one byte, exact sizes, every other byte from the input), run by the real
//   GameMain, action walk and transition drawing for up to 64 frames on a device and at a display
//   format from one byte, the scripted clock stepping and decide pressed now and then;
// - odd: single transition frames from works taken from the input under a view from the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/input_state.h"
#include "display/screen_transition.h"
#include "engine/background_commands.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"
#include "fuzz/engine_game.h"
#include "gamedata/evcmd.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"

using namespace fuzzgame;

namespace {

constexpr uint16_t kCodes[] = {0x1010, 0x1050, 0x1200, 0x1400, 0x1415, 0x1460, 0x1470, 0x1700, 0x1710,
                               0x1720, 0x1730, 0x1731, 0x1740, 0x1750, 0x1830, 0x1831, 0x1832, 0x1920,
                               0x1F10, 0x1F11, 0x1F20, 0x1F21};
constexpr uint16_t kRestoredStates[] = {3, 70, 80, 101, 103, 160};
// Two background pictures: one that fits the screen and a wide one that scrolls.
constexpr uint32_t kPictures = 2;
constexpr uint16_t kPictureSizes[kPictures][2] = {{640, 480}, {1000, 480}};
constexpr uint32_t kPictureFills[kPictures] = {0x1234, 0x5555};

void TransitionFrames(FuzzReader& r) {
    PLAYDATA* play = GetPlayData();
    for (int n = 0; n < 16 && r.n > 0; ++n) {
        for (int i = 0; i < 4; ++i) play->rcView[i] = r.I16();
        TRANSWORK w{};
        w.dwSetting = r.U8() & 1 ? 1 : 0;
        w.setting.wKind = r.U16();
        w.setting.wDirection = r.U16();
        w.wDuration = r.U16() & 0x7FFF;
        const uint16_t rem = r.U16();
        w.wRemaining = w.wDuration ? static_cast<uint16_t>(rem % (w.wDuration + 1u)) : 0;
        play->dwPlayMode = r.U8() % 4;
        DrawScreenTransition(&w);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), CreateActionPool(), ClockUseScripted(1000), true);
    (void)once;
    if (size > 65536) return 0;
    FuzzReader r{data, size};
    const uint8_t mode = r.U8();
    if (!FuzzDisplayFromByte(r.U8(), kPictureSizes, kPictureFills, kPictures)) return 0;
    ResetGameMainForTest();
    InitActionList();
    PLAYDATA* play = GetPlayData();
    if (mode & 1) {
        TransitionFrames(r);
        play->dwPlayMode = PLAYMODE_NORMAL;
        return 0;
    }
    const uint8_t decideEvery = static_cast<uint8_t>(r.U8() | 1);
    ClockSet(r.U32());

    // Restored records of the saved states the commands read.
    const uint32_t records = r.U8() % 9;
    std::vector<uint8_t> saved(records * ACTION_SIZE);
    for (uint32_t i = 0; i < records; ++i) {
        uint8_t* rec = saved.data() + i * ACTION_SIZE;
        for (uint32_t b = 0; b < ACTION_SIZE; ++b) rec[b] = r.U8();
        const uint16_t state = kRestoredStates[rec[4] % (sizeof kRestoredStates / sizeof kRestoredStates[0])];
        std::memcpy(rec + 4, &state, 2);
    }
    for (int i = 0; i < 4; ++i) play->rcView[i] = r.I16();
    play->dwPlayMode = r.U8() % 5;
    play->wColourMode = r.U16();
    play->wWeatherAnimation = r.U16();

    std::vector<uint8_t> stream;
    for (int n = 0; n < 64 && r.n > 0; ++n) {
        const uint16_t code = kCodes[r.U8() % (sizeof kCodes / sizeof kCodes[0])];
        const CMDINFO* info = GetCommandInfo(code);
        if (!info || info->dwSize < 4 || info->dwSize > 1024) break;
        const size_t at = stream.size();
        Put16(stream, code);
        Put16(stream, static_cast<uint16_t>(info->dwSize));
        for (uint32_t i = 4; i < info->dwSize; ++i) stream.push_back(r.U8());
        // The save and load dialogs are modal and a new game needs a loaded game file: game
        // control 0, 3, 5 and 6 stay out of the stream.
        if (code == 0x1400 && stream[at + 4] <= 6 && stream[at + 4] != 1 && stream[at + 4] != 4) stream[at + 4] = 2;
    }
    Put16(stream, 0x1000);
    Put16(stream, 4);
    SetEvents({Record(0, 0, stream.data(), stream.size()), Event1(), Event2()});
    InitTasks();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    InitActionList();
    if (records) RestoreActionRecords(saved.data(), records);
    CallEvent(0);
    for (int f = 0; f < 64 && g_dwAppExit.load() == 0; ++f) {
        g_Input.pressed = (f % decideEvery) == 0 ? INPUT_DECIDE : 0;
        GameMain();
        GameIdleUpdate(1 | 2);
        ClockAdvance(17);
    }
    g_Input = INPUTSTATE{};
    DeleteAllActions();
    InitActionList();
    play->dwPlayMode = PLAYMODE_NORMAL;
    return 0;
}
