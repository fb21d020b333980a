// The program-wide exit request. Every loop and long operation stops while g_dwAppExit is not 0;
// AppExit is the one way in which any part of the program, on any thread, asks to end.
#pragma once

#include <atomic>
#include <cstdint>

// AppExit adds 1, the main window's close adds 0x10000, its destruction sets 0x10000000.
extern std::atomic<uint32_t> g_dwAppExit;
// The main loop's permission to run catch-up frames (initially 1); long operations clear it.
extern std::atomic<uint8_t> g_bFrameCatchUp;

inline constexpr int32_t APPEXIT_EMERGENCY = INT32_MIN;  // 0x80000000: end at once without a window

// The window-dependent part of AppExit, installed by the shell. Members may be NULL.
struct APPEXITHOOKS {
    int (*lpfnHasWindow)();              // 1 when the main window exists
    void (*lpfnPostClose)();             // posts WM_CLOSE to the main window (any thread)
    void (*lpfnEmergencyEnd)(int32_t);   // cleanup without a window, then the process ends
    void (*lpfnMarkGameOver)();          // the active task's state becomes TASKST_GAMEOVER
};

// Installs the hooks (copied); returns the previous set.
APPEXITHOOKS SetAppExitHooks(const APPEXITHOOKS& hooks);

// Asks the program to end with the code (0 normal end; 1, -1, 3, -3, -4 errors; APPEXIT_EMERGENCY).
// With a window, WM_CLOSE is posted. Without one, the emergency code ends the process on the main
// thread. Then catch-up is cleared, on the main thread the active task is marked game over, and the
// request is counted. Returns the new value of g_dwAppExit.
uint32_t AppExit(int32_t nCode);

// 1 when the first request (the one that found g_dwAppExit at 0) carried a code other than 0.
int AppExitFirstCodeWasError();

// Tests only: clears the request, the first code and sets catch-up again.
void ResetAppExitForTest();
