// Command input, reached through a stand-in until it is built (see foundation/standins.h).
#pragma once

#include <cstdint>

// The command-input states 2..7 of the active task: 1 dispatch again, 0 yield. The stand-in halts
// the task (TASKST_HALT).
int CommandInputState();
