// The engine's step of one frame: the main task and the parallel tasks stepped through their task
// states; and the per-frame display and sound work by play mode.
#pragma once

#include <cstdint>

struct TASK;

// Calls into the shell, installed by it. Until then a call does nothing (no window, no test play).
struct GAMEMAINHOOKS {
    void (*lpfnShowPendingError)();
    int64_t (*lpfnPumpMessage)();
    void (*lpfnBeginModal)();
    void (*lpfnEndModal)();
    int (*lpfnIsTestPlay)();
    int (*lpfnMainWindowExists)();
    void (*lpfnSetInDialog)(int bInDialog);
    void (*lpfnLocalRun)(int (*lpfnCallback)(void*), void* lpData);  // the nested loop of the menus
};
GAMEMAINHOOKS SetGameMainHooks(const GAMEMAINHOOKS& hooks);
// The window-message pump of the shell (nothing until installed).
int64_t GameMainPumpMessage();
// Runs the nested loop with the frame callback: 0 when the shell installed none (no frame runs).
int GameMainLocalRun(int (*lpfnCallback)(void*), void* lpData);
// The save and load buttons of the system panel: 1 when the task must be dispatched again.
int ServePanelButtons();

extern uint32_t g_nResumeTaskState;
extern uint32_t g_dwFrameCounter;
extern int g_bStartEventOnly;
extern uint32_t g_bHidePartsA, g_bHidePartsB, g_bHidePartsC;
// Set for the rest of the run when the title's time-out movie did not start.
extern int g_bTitleMovieFailed;
// 1 normally, 2 while a movie plays (a full-screen switch is refused at 2).
extern uint32_t g_nFullscreenLock;

// 1 after a normal step; 0 when an exit is requested or a movie starts.
int GameMain();
// bit 0 actions, bit 1 draw and present, bit 2 sound.
void GameIdleUpdate(uint32_t dwFlags);
int CallEvent(uint32_t dwEvent);
int AskTestPlayRestart();
// 1 while GameMain runs (a pumped message inside it sees this).
int IsGameMainRunning();

// The completion a task in TASKST_LOADWAIT polls, kept beside the task (never in the stored record).
struct LOADWAIT {
    int (*lpfnIsSignalled)(void* lpHandle);  // 1 when done (polled without waiting)
    void (*lpfnClose)(void* lpHandle);
    void* lpHandle;
};
// Task: the main task or a slot. A new wait replaces (and closes) the old one.
void SetTaskLoadWait(const TASK* lpTask, const LOADWAIT& wait);
int HasTaskLoadWait(const TASK* lpTask);
void ClearTaskLoadWaits();

// Tests only: the globals as at start.
void ResetGameMainForTest();
