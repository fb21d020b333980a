// The millisecond clock of the frame timing and the pause of a thread, behind a replaceable clock.
//
// The real clock is the steady clock in milliseconds, as a u32 that wraps after about 49.7 days. The
// scripted clock stands still until a test moves it; every wait of the layer (Sleep, the queue's wait
// until a deadline) moves it forward instead of waiting.
#pragma once

#include <cstdint>

// Milliseconds of the installed clock.
uint32_t timeGetTime();
// Pauses the calling thread; 0 only yields. With the scripted clock the clock moves forward by the
// time instead (0 yields).
void Sleep(uint32_t dwMilliseconds);

// Installs the scripted clock standing at dwStart.
void ClockUseScripted(uint32_t dwStart);
// Goes back to the real clock.
void ClockUseReal();
// 1 while the scripted clock is installed.
int ClockIsScripted();
// Moves the scripted clock (nothing with the real clock).
void ClockAdvance(uint32_t dwMilliseconds);
void ClockSet(uint32_t dwNow);
