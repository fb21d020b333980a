#include "display/frame_timer.h"

#include "platform/sys_clock.h"

namespace {

// Main thread only. "Started" is a flag: a clock reading of 0 is valid.
FRAMETIMERSTATE g_FrameTimer{};

}  // namespace

int CheckFrameTime(int) {
    FRAMETIMERSTATE& t = g_FrameTimer;
    const uint32_t dwNow = timeGetTime();
    if (!t.bStarted) {
        t.bStarted = 1;
        t.dwBase = dwNow;
        t.dwFrames = 0;
    }
    // The elapsed time is a u32 difference (safe across the clock's wrap); the products are 64-bit
    // so that they never wrap.
    const uint64_t qwElapsed = static_cast<uint64_t>(static_cast<uint32_t>(dwNow - t.dwBase)) * 6;
    const uint64_t qwTarget = static_cast<uint64_t>(t.dwFrames) * 100;
    if (qwElapsed < qwTarget) return -1;
    if (qwElapsed >= qwTarget + 100) {
        // More than one frame behind: the missed frames are dropped.
        t.dwBase = dwNow;
        t.dwFrames = 0;
    }
    t.dwFrames += 1;
    return 0;
}

void PauseFrameTimer() {
    if (g_FrameTimer.nPauseDepth++ == 0) g_FrameTimer.dwPauseStart = timeGetTime();
}

void ResumeFrameTimer() {
    FRAMETIMERSTATE& t = g_FrameTimer;
    if (t.nPauseDepth == 0) return;
    if (--t.nPauseDepth != 0) return;
    t.dwBase += timeGetTime() - t.dwPauseStart;
    t.dwFrames = 0;
    t.dwPauseStart = 0;
}

void SkipFrameTime() { g_FrameTimer.dwFrames += 1; }

uint32_t FrameTimerNextDue() {
    const FRAMETIMERSTATE& t = g_FrameTimer;
    if (!t.bStarted) return timeGetTime();
    // The first millisecond m with (m - base) * 6 >= frames * 100.
    const uint64_t qwOffset = (static_cast<uint64_t>(t.dwFrames) * 100 + 5) / 6;
    return t.dwBase + static_cast<uint32_t>(qwOffset);
}

void ResetFrameTimerForTest() { g_FrameTimer = FRAMETIMERSTATE{}; }
FRAMETIMERSTATE GetFrameTimerState() { return g_FrameTimer; }
void SetFrameTimerState(const FRAMETIMERSTATE& state) { g_FrameTimer = state; }
