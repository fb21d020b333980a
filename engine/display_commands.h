// The message and display commands (their handlers are declared with the command table).
#pragma once

#include <cstdint>

// The speaker of the last message; -1 before the first.
extern int32_t g_nPrevSpeaker;
