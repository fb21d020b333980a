// The map screen and the input-screen commands, reached through stand-ins until they
// are built (see foundation/standins.h).
#pragma once

#include <cstdint>

// The map-screen states 150..154 of the active task: 1 dispatch again, 0 yield. The stand-in halts
// the task (TASKST_HALT).
int MapScreenState();
// Opens the map screen (with bPush, over the current level); 1 on success. The stand-in succeeds
// without pushing.
int CallMapScreen(const uint8_t* lpCommand, uint32_t dwMap, int bPush);
// Tests: what the stand-in answers.
void SetCallMapScreenResultForTest(int nResult);
// The number input of the number-input screen (sets state 102 when confirmed).
void NumberInputUpdate();
void StoreProfileInput();
