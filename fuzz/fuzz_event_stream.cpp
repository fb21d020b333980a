// An event command stream from arbitrary bytes, run by the interpreter on the main task for a few
// frames, with key presses now and then, in the small game of engine_game.h.
#include <cstdint>

#include "display/input_state.h"
#include "engine/game_main.h"
#include "foundation/debug_log.h"
#include "presentation/action.h"
#include "fuzz/engine_game.h"
#include "shell/event_description.h"

using namespace fuzzgame;

namespace {

// The nested loop of the choice and click menus: up to eight frames of the menu's own frame
// function, with mouse positions and keys taken from the input.
const uint8_t* g_lpInput = nullptr;
size_t g_nInput = 0;

void MenuFrames(int (*proc)(void*), void* data) {
    static const uint32_t keys[4] = {0, INPUT_UP, INPUT_DOWN, INPUT_DECIDE};
    for (size_t f = 0; f < 8; ++f) {
        const uint8_t a = g_nInput ? g_lpInput[(f * 3) % g_nInput] : 0;
        const uint8_t b = g_nInput ? g_lpInput[(f * 3 + 1) % g_nInput] : 0;
        const uint8_t c = g_nInput ? g_lpInput[(f * 3 + 2) % g_nInput] : 0;
        g_Input.x = a * 640 / 255;
        g_Input.y = b * 480 / 255;
        g_Input.pressed = keys[c & 3];
        if (!proc(data)) break;
    }
    g_Input = INPUTSTATE{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every command the stream runs is described too, into a sink that drops the lines.
    static const bool once = (SetUpOnce(), g_EngineHooks.lpfnLogEventCommand = LogEventCommand,
                              SetDebugLogSink([](const char*) {}), CreateActionPool(), [] {
                                  GAMEMAINHOOKS hooks{};
                                  hooks.lpfnLocalRun = MenuFrames;
                                  SetGameMainHooks(hooks);
                              }(), true);
    (void)once;
    if (size > 65536) return 0;
    ResetAppExitForTest();
    SeedRandom(static_cast<uint32_t>(size));
    g_lpInput = data;
    g_nInput = size;
    SetEvents({Record(0, 0, data, size), Event1(), Event2()});
    InitTasks();
    InitActionList();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    if (PLAYDATA* play = GetPlayData()) play->dwPlayMode = size % 3;
    JumpEvent(0, -1, 0);
    RunFrames(8);
    return 0;
}
