#include "engine/clock_standins.h"

#include "engine/task.h"
#include "foundation/standins.h"

// The screen halts the task: letting the clock go on as if the player chose nothing would race the
// game to its end.
int CommandInputState() {
    StandInCalled("command input", "CommandInputState");
    if (g_lpActiveTask) g_lpActiveTask->dwState = TASKST_HALT;
    return 0;
}
