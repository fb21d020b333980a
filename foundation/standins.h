// Calls of parts of the program that are not built yet reach stand-ins, which say so once per run
// on standard error and in the log, and count their calls.
#pragma once

#include <cstdint>

// Records a call of a stand-in; the first call of the function writes
// "not built yet: <capability> (<function>)".
void StandInCalled(const char* lpszCapability, const char* lpszFunction);
// Calls of the function so far (tests).
uint32_t StandInCallCount(const char* lpszFunction);
// Tests only: forgets the calls and the lines written.
void ResetStandInsForTest();
