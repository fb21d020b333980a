// Periodic timers: one timer thread calls each callback at its interval. Safe from any thread.
#pragma once

#include <cstdint>

using PeriodicTimerProc = void (*)(uint32_t dwId, void* lpContext);

// Starts a timer; its id, or 0 when the timer thread cannot run.
uint32_t PeriodicTimerStart(uint32_t dwMilliseconds, PeriodicTimerProc lpfnProc, void* lpContext);
// No call starts after this returns. From inside the timer's own callback it only marks the timer;
// from another thread it waits for a call in progress. 1 when the timer existed.
int PeriodicTimerKill(uint32_t dwId);

// Tests: in manual mode the thread fires nothing; PeriodicTimerFireAll calls every live timer once,
// and the polled work, on the calling thread.
void PeriodicTimerSetManual(int bManual);
void PeriodicTimerFireAll();
// Tests: makes the next starts fail (0) while set.
void PeriodicTimerSetFailStart(int bFail);

// Work run once on the timer thread at its next pass (posting notifications from the audio side).
using PeriodicTimerTask = void (*)(void* lpContext);
void PeriodicTimerPoll(PeriodicTimerTask lpfnTask, void* lpContext);
