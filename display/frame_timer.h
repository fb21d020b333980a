// Frame pacing: 60 frames a second on the millisecond clock. The loops ask CheckFrameTime between
// messages; modal phases pause the timer so that their time is not made up afterwards.
#pragma once

#include <cstdint>

// 0 when a frame is due (the frame is counted), -1 when not yet. The argument is always 0.
int CheckFrameTime(int nUnused);
// Pauses nest: the first pause records its start, the last resume shifts the base by the whole
// paused time and restarts the count; a resume without a pause changes nothing.
void PauseFrameTimer();
void ResumeFrameTimer();
// Counts one frame without looking at the clock (a catch-up frame).
void SkipFrameTime();
// The first clock reading at which CheckFrameTime would answer 0 (now when the timer has not
// started).
uint32_t FrameTimerNextDue();

// Tests only: the timer as at start.
void ResetFrameTimerForTest();
// Tests only: the state.
struct FRAMETIMERSTATE {
    int bStarted;
    uint32_t dwBase;
    uint32_t dwFrames;
    int nPauseDepth;
    uint32_t dwPauseStart;
};
FRAMETIMERSTATE GetFrameTimerState();
void SetFrameTimerState(const FRAMETIMERSTATE& state);
