// State of the application shell shared by its start-up, window procedure, loops and menus.
#pragma once

#include <cstdint>

#include "platform/window_menu.h"
#include "platform/window_messages.h"

// The main window and its menu (0 = none).
extern WindowId g_hWnd;
extern MenuId g_hMenu;
extern uint8_t g_bAppActive;         // set and cleared by activation
extern int g_bToggleRequest;         // a full-screen switch is wanted
extern uint32_t g_nFrameTime;        // milliseconds the last frame's work took
extern int g_bCursorUpdated;         // the next WM_PAINT clears it instead of presenting
extern int g_bMenuAttachedAgain;     // the next menu loop presents the last frame twice first
extern int g_bMMX;
extern uint8_t g_CDDriveFlags[256];

inline constexpr uint32_t MOVIETIMER_ID = 5;
inline constexpr uint32_t MSG_EDITOR_CLOSE = 5118;
inline constexpr uint32_t MSG_EDITOR_DESTROY = 5119;

// Menu items of menu 101.
enum : uint32_t {
    IDM_SAVE = 57603,
    IDM_LOAD = 40046,
    IDM_EXIT = 40006,
    IDM_FULLSCREEN = 40007,
    IDM_TEXTSKIP = 40044,
    IDM_SOUND = 40015,
    IDM_DEBUGWINDOW = 40014,
    IDM_CDDRIVE_FIRST = 40018,
    IDM_CDDRIVE_LAST = 40043,
};

// Menus, modal brackets and text-entry brackets; the debug window.
extern int g_bInDialog;
extern int g_bSaveEnabled;
extern int g_bLoadEnabled;
void BeginModal();
void EndModal();
void UpdateMenus();
void SelectCDDriveMenu(uint32_t dwItem);
void ToggleDebugWindow();
int CreateDebugWindow(int bShow);
void ShowDebugWindow();
int IsDebugWindowVisible();
// Save and load permissions (step 3 of UpdateMenus) brought up to date where they are used.
void UpdateSaveLoadPermissions();
void UpdateMenusIfWindowed();
void EnableFullscreenMenu();
void BuildSoundMenu(WindowId hWnd);
// Text-entry brackets.
void BeginTextInput(int bEnable, uint8_t byMode);
void EndTextInput();
void HideDebugWindow();
void DestroyDebugWindow();

// The main window and the loops.
WindowId CreateMainWindow();
int64_t MainWndProc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam);
void Run();
void LocalRun(int (*lpfnCallback)(void*), void* lpData);
int64_t PumpMessage();
void ToggleFullscreen();

// Start-up and shutdown.
int WinMain(const char* lpszCommandLine);
void AppExitCleanup();
void ReleaseSoundSystem();
void InstallAppExitHooks();
// The process status for a WinMain result: the low 8 bits, with a 0 after a run that an error ended
// made 1.
int ProcessStatusFromResult(int nResult, int bEndedByError);
// 1 when start-up ended at a step whose result 0 stands for a failure.
extern int g_bStartupEndedByError;
