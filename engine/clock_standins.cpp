#include "engine/clock_standins.h"

#include "engine/task.h"
#include "foundation/standins.h"

namespace {
int g_nMapScreenResult = 1;
}

// The map screen halts the task: letting the clock go on as if the player chose nothing would race the
// game to its end.
int MapScreenState() {
    StandInCalled("map screen", "MapScreenState");
    if (g_lpActiveTask) g_lpActiveTask->dwState = TASKST_HALT;
    return 0;
}
int CallMapScreen(const uint8_t*, uint32_t, int) {
    StandInCalled("map screen", "CallMapScreen");
    return g_nMapScreenResult;
}
void SetCallMapScreenResultForTest(int nResult) { g_nMapScreenResult = nResult; }
void NumberInputUpdate() { StandInCalled("number input screen", "NumberInputUpdate"); }
void StoreProfileInput() { StandInCalled("protagonist information input", "StoreProfileInput"); }
