// The shared body of the main loop and its nested twin, with the table of the calls that tests
// replace with recorders.
#pragma once

#include <cstdint>

struct LOOPCALLS {
    uint32_t (*lpfnUpdateInput)();
    int (*lpfnGameMain)();
    void (*lpfnGameIdleUpdate)(uint32_t dwFlags);
    int64_t (*lpfnPumpMessage)();
    void (*lpfnEmptyPass)();  // the busy form's pass without message and frame (tests)
};
// Installs the calls (NULL members take the program's own); returns the previous table.
LOOPCALLS SetLoopCalls(const LOOPCALLS& calls);
// 1: a pass without message and frame waits (the program); 0: it returns at once (the busy form,
// for comparison only).
void SetLoopWaits(int bWait);
// Tests: the passes so far that found no message and no frame due and waited.
uint32_t LoopIdlePassCount();

// Save and load asked for while GameMain ran, served at the next pass of Run.
extern int g_bHeldSaveRequest;
extern int g_bHeldLoadRequest;
