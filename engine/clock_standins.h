// The game clock, command input, map screen and input-screen commands, reached through stand-ins
// until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

// Sets the next task state. The stand-in halts the task (TASKST_HALT), as there is no clock.
void ClockCheckCommandType();
// The command-input states 2..7 and the map-screen states 150..154 of the active task: 1 dispatch
// again, 0 yield.
int CommandInputState();
int MapScreenState();
// The number input of the number-input screen (sets state 102 when confirmed).
void NumberInputUpdate();
void StoreProfileInput();
