#include "engine/clock_standins.h"

#include "engine/task.h"
#include "foundation/standins.h"

void ClockCheckCommandType() {
    StandInCalled("game clock", "ClockCheckCommandType");
    if (g_lpActiveTask) g_lpActiveTask->dwState = TASKST_HALT;
}
int CommandInputState() {
    StandInCalled("command input", "CommandInputState");
    return 0;
}
int MapScreenState() {
    StandInCalled("map screen", "MapScreenState");
    return 0;
}
void NumberInputUpdate() { StandInCalled("number input screen", "NumberInputUpdate"); }
void StoreProfileInput() { StandInCalled("protagonist information input", "StoreProfileInput"); }
