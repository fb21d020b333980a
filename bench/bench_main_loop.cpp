// The main loop with an empty frame function on the real clock, in its waiting form and in the busy
// form: the main thread's processor time per second and the lateness of frame starts against their
// due times.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "display/dxg.h"
#include "display/frame_timer.h"
#include "foundation/app_exit.h"
#include "platform/message_queue.h"
#include "platform/qt_app.h"
#include "platform/sys_clock.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"

namespace {

// Milliseconds late, one entry per frame, negative when a frame starts early. Cleared at each
// iteration, so the reported percentiles describe the last one alone.
std::vector<double> g_lateness;
int g_frames = 0;
int g_stopAfter = 0;

// Counts the calling thread only, and time spent asleep adds nothing, which is what separates the
// two forms.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

uint32_t NoInput() { return 0; }
int EmptyFrame() {
    const FRAMETIMERSTATE s = GetFrameTimerState();
    // Frame k is due ceil((k - 1) * 100 / 6) ms after the base: 0, 17, 34, 50 for frames 1 to 4.
    // The 64-bit product keeps a large frame count from overflowing.
    const uint32_t due = s.dwBase + static_cast<uint32_t>((static_cast<uint64_t>(s.dwFrames - 1) * 100 + 5) / 6);
    // The signed cast of the unsigned difference keeps early frames negative and survives a wrap
    // of the millisecond clock.
    g_lateness.push_back(static_cast<double>(static_cast<int32_t>(timeGetTime() - due)));
    if (++g_frames == g_stopAfter) PostQuitMessage(0);
    return 1;
}
void NoIdle(uint32_t) {}
int64_t NoPump() { return 0; }
int64_t NoProc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

void RunLoop(benchmark::State& state, int bWait) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
    ClockUseReal();
    MessageQueueResetForTest();
    g_hWnd = MessageQueueRegisterWindow(NoProc);
    g_bDxgActive = 1;
    g_bDxgReady = 1;
    SetLoopCalls(LOOPCALLS{NoInput, EmptyFrame, NoIdle, NoPump, nullptr});
    SetLoopWaits(bWait);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        // The previous iteration ended by posting a quit, so timer and exit state start afresh
        // before Run.
        ResetFrameTimerForTest();
        ResetAppExitForTest();
        g_lateness.clear();
        g_frames = 0;
        g_stopAfter = 120;  // two seconds of frames
        const uint32_t t0 = timeGetTime();
        const double c0 = ThreadCpuSeconds();
        Run();
        cpu += ThreadCpuSeconds() - c0;
        wall += static_cast<double>(timeGetTime() - t0) / 1000.0;
    }
    // The picks below index by rank: with 120 samples, the median is entry 60 and p99 entry 118,
    // the second largest.
    std::sort(g_lateness.begin(), g_lateness.end());
    state.counters["cpu_per_s"] = wall > 0 ? cpu / wall : 0;
    state.counters["late_median_ms"] = g_lateness.empty() ? 0 : g_lateness[g_lateness.size() / 2];
    state.counters["late_p99_ms"] = g_lateness.empty() ? 0 : g_lateness[g_lateness.size() * 99 / 100];
    // These settings are global, so they are put back for the next benchmark in the process.
    SetLoopCalls(LOOPCALLS{});
    SetLoopWaits(1);
    g_bDxgActive = g_bDxgReady = 0;
    MessageQueueResetForTest();
    g_hWnd = 0;
}

void BM_MainLoopWaiting(benchmark::State& state) { RunLoop(state, 1); }
void BM_MainLoopBusy(benchmark::State& state) { RunLoop(state, 0); }

}  // namespace

BENCHMARK(BM_MainLoopWaiting)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainLoopBusy)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
