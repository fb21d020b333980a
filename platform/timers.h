// Timers of a window: each id gives WM_TIMER (wParam = the id) on the queue at its interval until it
// is killed. Main thread only.
#pragma once

#include <cstdint>

#include "platform/window_messages.h"

// Starts or restarts the timer id of the window. 1, or 0 when the window is gone or no Qt
// application exists.
int SetWindowTimer(WindowId hWnd, uint32_t dwId, uint32_t dwMilliseconds);
// Stops it. 1 when it was running.
int KillWindowTimer(WindowId hWnd, uint32_t dwId);
// Stops every timer of the window (its destruction).
void KillWindowTimers(WindowId hWnd);
