// An event command stream from arbitrary bytes, run by the interpreter on the main task for a few
// frames, with key presses now and then, in the small game of engine_game.h.
#include <cstdint>

#include "foundation/debug_log.h"
#include "fuzz/engine_game.h"
#include "shell/event_description.h"

using namespace fuzzgame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every command the stream runs is described too, into a sink that drops the lines.
    static const bool once = (SetUpOnce(), g_EngineHooks.lpfnLogEventCommand = LogEventCommand,
                              SetDebugLogSink([](const char*) {}), true);
    (void)once;
    if (size > 65536) return 0;
    ResetAppExitForTest();
    SeedRandom(static_cast<uint32_t>(size));
    SetEvents({Record(0, 0, data, size), Event1(), Event2()});
    InitTasks();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    if (PLAYDATA* play = GetPlayData()) play->dwPlayMode = size % 3;
    JumpEvent(0, -1, 0);
    RunFrames(8);
    return 0;
}
