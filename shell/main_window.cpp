// The main window, its procedure and the switch between window and full screen.
#include <cstdio>

#include "display/dxg.h"
#include "display/input_devices.h"
#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/standins.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/game_init.h"
#include "gamedata/playdata.h"
#include "gamedata/save_file.h"
#include "media/midi_mci.h"
#include "media/sound_channel.h"
#include "media/movie.h"
#include "platform/message_queue.h"
#include "platform/timers.h"
#include "platform/window.h"
#include "presentation/async_load.h"
#include "engine/buffered_data.h"
#include "presentation/frame_lock.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "resources/program_resources.h"
#include "shell/command_line.h"
#include "shell/error_relay.h"
#include "shell/fonts.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"

WindowId g_hWnd = 0;
MenuId g_hMenu = 0;
uint8_t g_bAppActive = 1;
int g_bToggleRequest = 0;
int g_bCursorUpdated = 0;
int g_bMenuAttachedAgain = 0;

namespace {

// The menu loop took the modal bracket.
int g_bMenuModalTaken = 0;

bool DeviceWindowed() { return g_lpDxgDevice == nullptr || g_lpDxgDevice->bWindowed != 0; }

// Save and load: refused while a movie plays or a box or dialog is up (a key that its bracket pumps
// opens no dialog inside it); asked for inside GameMain they wait for Run.
void RequestSave(bool bGate) {
    if (g_bInDialog) return;
    if (bGate) UpdateSaveLoadPermissions();
    if (g_bMoviePlaying || (bGate && !g_bSaveEnabled)) return;
    if (IsGameMainRunning()) g_bHeldSaveRequest = 1;
    else SaveGameDialog();
}
void RequestLoad(bool bGate) {
    if (g_bInDialog) return;
    if (bGate) UpdateSaveLoadPermissions();
    if (g_bMoviePlaying || (bGate && !g_bLoadEnabled)) return;
    if (IsGameMainRunning()) g_bHeldLoadRequest = 1;
    else LoadGameDialog();
}

// 1 when the key was handled (the others would go to the default handling, which does nothing here).
int OnKeyDown(uint64_t wKey) {
    switch (wKey) {
        case VK_F1: std::fflush(nullptr); return 1;
        case VK_F2: g_bToggleRequest = 1; return 1;
        case VK_F3: g_bTextSkip = !g_bTextSkip; return 1;
        case VK_F4:
        case VK_F7:
        case VK_F11: return 1;
        case VK_F5: RequestSave(true); return 1;
        case VK_F6: RequestLoad(true); return 1;
        case VK_F8: ToggleSound(); return 1;
        case VK_F9: ToggleDebugWindow(); return 1;
        case VK_F12: AppExit(0); return 1;
        default: return 0;
    }
}

void OnCommand(WindowId hWnd, uint32_t wItem) {
    switch (wItem) {
        case IDM_SAVE: RequestSave(false); break;
        case IDM_LOAD: RequestLoad(false); break;
        case IDM_EXIT: AppExit(0); break;
        case IDM_FULLSCREEN: SendWindowMessage(hWnd, WM_KEYDOWN, VK_F2, 0); break;
        case IDM_TEXTSKIP: SendWindowMessage(hWnd, WM_KEYDOWN, VK_F3, 0); break;
        case IDM_SOUND: ToggleSound(); break;
        case IDM_DEBUGWINDOW: ToggleDebugWindow(); break;
        default:
            if (wItem >= IDM_CDDRIVE_FIRST && wItem <= IDM_CDDRIVE_LAST) SelectCDDriveMenu(wItem);
            break;
    }
}

void OnDestroy() {
    // No frame is drawn while the display goes away.
    StopMovieWorker();
    PumpMessage();
    if (!DeviceWindowed()) ToggleFullscreen();
    DestroyDebugWindow();
    PumpMessage();
    AsyncLoad_Release();
    g_MidiMci.Close();
    Dxi_Release();
    Dxg_OnDestroy();
    NotifyEditorOnDestroy();
    ReleaseGame(0);
    ReleaseSoundSystem();
    PostQuitMessage(0);
    g_dwAppExit.fetch_or(0x10000000);
    DeleteFonts();
}

// Back from another application: a lost back buffer means the primary surface went with it.
void RestoreLostPrimary() {
    if (g_lpDDSBack && g_lpDDSPrimary && SurfaceIsLost(g_lpDDSBack) == DISPLAYERR_SURFACELOST)
        SurfaceRestore(g_lpDDSPrimary);
}

void OnPaint() {
    // Filling black is the window layer's background; the frame is presented again below.
    if (g_byInputMode != 0) {
        OnInputCaretTimer();
        return;
    }
    if ((g_lpActiveTask && g_lpActiveTask->dwState == TASKST_MOVIE) || g_bMoviePlaying) return;
    if (g_bCursorUpdated) {
        g_bCursorUpdated = 0;
        return;
    }
    FrameLockScope frame;
    // During a transition or a prepared scene change the back buffer holds the transition's frame:
    // it is shown again as it stands, never the ordering table.
    const PLAYDATA* play = GetPlayData();
    if (play && (play->dwPlayMode == PLAYMODE_TRANSITION || play->dwPlayMode == PLAYMODE_SCENEPREP)) {
        if (CheckDrawSurfaces()) PresentBackBuffer();
        return;
    }
    DrawOTagAndPresent(g_OrderTable);
}

}  // namespace

int64_t MainWndProc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    switch (uMsg) {
        case WM_DESTROY: OnDestroy(); return 0;
        case WM_MOVE: Dxg_OnMove(PointParamX(lParam), PointParamY(lParam)); return 0;
        case WM_ACTIVATE:
            if (g_bInDialog) return 0;
            if ((wParam & 0xFFFF) == WA_INACTIVE) {
                g_bAppActive = 0;
                g_bDxgActive = 0;
            } else {
                Dxi_Acquire();
                g_bAppActive = 1;
                g_bDxgActive = 1;
                if (g_nFullscreenOnActivate != 0) SendWindowMessage(hWnd, WM_USER, 0, 0);
            }
            return 0;
        case WM_PAINT: OnPaint(); return 0;
        case WM_CLOSE:
            NotifyEditorOnClose();
            HideDebugWindow();
            g_dwAppExit.fetch_add(0x10000);
            DestroyWindow(hWnd);
            return 0;
        case WM_ACTIVATEAPP:
            // Capture follows the Qt widget's own mouse grab, which deactivation ends.
            if (wParam == 0) g_bAppActive = 0;
            else RestoreLostPrimary();
            return 0;
        case WM_SETCURSOR: UpdateCursor(); return 1;
        case WM_KEYDOWN:
            if (!OnKeyDown(wParam)) WindowDefaultProc(hWnd, uMsg, wParam, lParam);
            return 0;
        case WM_CHAR:
            if (g_byInputMode != 0) OnInputChar(wParam);
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4) AppExit(0);
            else WindowDefaultProc(hWnd, uMsg, wParam, lParam);
            return 0;
        case WM_SYSKEYUP: return WindowDefaultProc(hWnd, uMsg, wParam, lParam);
        case WM_COMMAND: OnCommand(hWnd, static_cast<uint32_t>(wParam & 0xFFFF)); return 0;
        case WM_TIMER:
            if (wParam == MOVIETIMER_ID && g_nFullscreenLock != 2) KillWindowTimer(hWnd, MOVIETIMER_ID);
            return 0;
        case WM_MOUSEMOVE: UpdateCursorPos(static_cast<intptr_t>(lParam), 1); return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // Capture follows the Qt widget's own mouse grab.
            UpdateCursor();
            UpdateCursorPos(static_cast<intptr_t>(lParam), 0);
            return 0;
        case WM_ENTERMENULOOP:
            // The items show what the game allows now, not at the last event jump.
            UpdateMenus();
            if (g_bMenuAttachedAgain) {
                g_bMenuAttachedAgain = 0;
                DrawOTagAndPresent(g_OrderTable);
                DrawOTagAndPresent(g_OrderTable);
            }
            if (g_bDxgReady == 1) {
                BeginModal();
                g_bMenuModalTaken = 1;
            }
            return 0;
        case WM_EXITMENULOOP:
            // Only a bracket that the menu loop opened is closed.
            if (g_bMenuModalTaken) {
                g_bMenuModalTaken = 0;
                EndModal();
            }
            return 0;
        case MM_MCINOTIFY: g_MidiMci.OnNotify(wParam, lParam); return 0;
        case WM_MOVIENOTIFY: OnMovieNotify(); return 0;
        case WM_USER:
            if (wParam == 0) SendWindowMessage(hWnd, WM_KEYDOWN, VK_F2, 0);
            return 0;
        default: return 0;
    }
}

WindowId CreateMainWindow() {
    g_hMenu = LoadMenuResource(IDR_MAINMENU);
    if (g_hMenu) {
        MenuEnableByPosition(g_hMenu, 2, 0);
        if (!g_bTestPlay) MenuDeleteByPosition(g_hMenu, 3);
    }
    WindowIconImage icon{};
    const int bIcon = GetIconResource(IDI_MAINICON, &icon);
    return WindowCreateMain(GetProductDisplayName(), MainWndProc, g_hMenu, bIcon ? &icon : nullptr);
}

void ToggleFullscreen() {
    if (g_nFullscreenLock == 2) return;
    CancelImeComposition();
    SaveSystemSurfaces();
    EngineOnBufferingDataFree(0, 0);
    if (DeviceWindowed()) HideDebugWindow();
    if (g_hWnd && WindowGetMenu(g_hWnd) == 0 && g_hMenu) WindowSetMenu(g_hWnd, g_hMenu);
    Dxg_ToggleFullscreen();
    DetectPixelFormat(g_bMMX);
    WindowMessage msg{};
    while (PeekWindowMessage(&msg, g_hWnd, WM_KEYDOWN, WM_KEYUP, PEEK_REMOVE)) {
    }
    UpdateMenus();
    RestoreSystemSurface();
    RestoreSurfaceCopies();
}
