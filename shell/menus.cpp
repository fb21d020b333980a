// Menu 101 kept in step with the game, the modal brackets around dialogs, boxes and menu loops,
// and the text-entry brackets.
#include <cstdio>

#include "media/wave_player.h"
#include "media/sound_channel.h"
#include "display/dxg.h"
#include "display/frame_timer.h"
#include "display/input_state.h"
#include "display/ordering_table.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "gamedata/gamefile.h"
#include "media/movie.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"

int g_bInDialog = 0;
int g_bSaveEnabled = 0;
int g_bLoadEnabled = 0;

namespace {

// Positions in the menu bar, counted from 0. CreateMainWindow uses the same 2 and 3 as literals,
// so they must change together.
constexpr int kSoundPopup = 2;
constexpr int kDebugPopup = 3;

// No device yet counts as windowed, so the menus can be updated before the display exists.
bool Windowed() { return g_lpDxgDevice == nullptr || g_lpDxgDevice->bWindowed != 0; }

// The states in which a screen waits for input: no save or load there.
bool IsScreenWaiting(uint32_t dwState) {
    switch (dwState) {
        case 103: case 113: case 123: case 143: case 153: case 163: case 164:
        case 173: case 193: case 213: case 304: case 313: return true;
        default: return false;
    }
}

// The display exists: the brackets may pause and resume it.
bool DisplayBuilt() { return g_lpDxgDevice != nullptr; }

}  // namespace

// The kind of the main task's top frame picks which bit of dwSystemFlags decides. With flags 5
// (bits 1 and 4), events and maps allow both save and load, while command input refuses them.
// Without a top frame both flags keep their last values, and the menu items are still set from
// them.
void UpdateSaveLoadPermissions() {
    const SYSSETTING* sys = GetSysSetting();
    const uint32_t bits = sys ? sys->dwSystemFlags : 0;
    const TASK_FRAME* top = GetTopFrame(g_lpMainTask);
    if (top) {
        switch (top->dwKind) {
            case TASKFRAME_EVENT:
                // The bit alone is not enough during an event: in state 103, for example, both
                // stay refused even when it is set.
                g_bSaveEnabled = g_bLoadEnabled = (bits & 1) && !IsScreenWaiting(g_lpMainTask->dwState);
                break;
            case TASKFRAME_CMDINPUT: g_bSaveEnabled = g_bLoadEnabled = (bits & 2) != 0; break;
            case TASKFRAME_MAP: g_bSaveEnabled = g_bLoadEnabled = (bits & 4) != 0; break;
            case TASKFRAME_TITLE:
                g_bSaveEnabled = 0;
                g_bLoadEnabled = 1;
                break;
            default: g_bSaveEnabled = g_bLoadEnabled = 0; break;
        }
    }
    if (g_hMenu) {
        MenuEnableItem(g_hMenu, IDM_SAVE, g_bSaveEnabled);
        MenuEnableItem(g_hMenu, IDM_LOAD, g_bLoadEnabled);
    }
}

void EnableFullscreenMenu() {
    if (g_hMenu) MenuEnableItem(g_hMenu, IDM_FULLSCREEN, !g_bMoviePlaying);
}

void BuildSoundMenu(WindowId) {
    if (!g_hMenu) return;
    if (g_lpDirectSound == nullptr) {
        MenuEnableByPosition(g_hMenu, kSoundPopup, 0);
        return;
    }
    MenuEnableByPosition(g_hMenu, kSoundPopup, 1);
    // The text names what a click will do, not the current state: while the sound is off it offers
    // ON.
    MenuSetItemText(g_hMenu, IDM_SOUND, IsSoundOff() ? "声音ON"_cp936 : "声音OFF"_cp936);
    const MenuId drives = MenuGetSubMenu(MenuGetSubMenu(g_hMenu, kSoundPopup), 1);
    if (!drives) return;
    MenuRemoveAll(drives);
    uint32_t dwFirst = 0;
    bool bChosenListed = false;
    for (int letter = 'A'; letter <= 'Z'; ++letter) {
        if (!g_CDDriveFlags[letter]) continue;
        // The id carries the letter as an offset: drive D gets IDM_CDDRIVE_FIRST + 3, and
        // SelectCDDriveMenu turns that back into 3.
        const uint32_t id = IDM_CDDRIVE_FIRST + static_cast<uint32_t>(letter - 'A');
        const char text[2] = {static_cast<char>(letter), '\0'};
        MenuAppendRadioItem(drives, id, text);
        if (!dwFirst) dwFirst = id;
        if (letter - 'A' == g_nCDDrive) bChosenListed = true;
    }
    // The mark shows the drive in use: the chosen one while it is there, else the first.
    if (dwFirst) MenuCheckItem(g_hMenu, bChosenListed ? IDM_CDDRIVE_FIRST + static_cast<uint32_t>(g_nCDDrive) : dwFirst, 1);
}

void UpdateMenus() {
    if (!g_hWnd || !g_hMenu) {
        UpdateSaveLoadPermissions();
        return;
    }
    const bool bWindowed = Windowed();
    // In full screen a movie or text entry takes the menu bar away, and nothing else is refreshed.
    // In a window the bar stays.
    if (!bWindowed && (g_bMoviePlaying || g_byInputMode != 0)) {
        WindowSetMenu(g_hWnd, 0);
        return;
    }
    if (WindowGetMenu(g_hWnd) == 0) {
        WindowSetMenu(g_hWnd, g_hMenu);
        // Tells the WM_ENTERMENULOOP handler to present the picture twice before the menu opens.
        g_bMenuAttachedAgain = 1;
    }
    UpdateSaveLoadPermissions();
    MenuCheckItem(g_hMenu, IDM_FULLSCREEN, !bWindowed);
    EnableFullscreenMenu();
    BuildSoundMenu(g_hWnd);
    if (!g_bTestPlay) {
        // The count test makes repeated calls harmless: with four popups the last is deleted, and
        // at three nothing more goes.
        if (MenuGetItemCount(g_hMenu) > kDebugPopup) MenuDeleteByPosition(g_hMenu, kDebugPopup);
    } else {
        MenuEnableItem(g_hMenu, IDM_DEBUGWINDOW, bWindowed);
        MenuCheckItem(g_hMenu, IDM_DEBUGWINDOW, IsDebugWindowVisible());
    }
}

void UpdateMenusIfWindowed() {
    if (Windowed()) UpdateMenus();
}

void SelectCDDriveMenu(uint32_t dwItem) {
    if (dwItem < IDM_CDDRIVE_FIRST || dwItem > IDM_CDDRIVE_LAST) return;
    g_nCDDrive = static_cast<int32_t>(dwItem - IDM_CDDRIVE_FIRST);
    if (!g_hMenu) return;
    // Visits the whole id range so that the mark of the previous drive is cleared as well.
    for (uint32_t id = IDM_CDDRIVE_FIRST; id <= IDM_CDDRIVE_LAST; ++id) MenuCheckItem(g_hMenu, id, id == dwItem);
}

void ToggleDebugWindow() {
    if (!g_bTestPlay) return;
    // The check mark, not the window, decides the direction, so without a menu this only ever
    // shows the window. The mark is then set from the real visibility.
    if (g_hMenu && MenuIsItemChecked(g_hMenu, IDM_DEBUGWINDOW) == 1) HideDebugWindow();
    else ShowDebugWindow();
    if (g_hMenu) MenuCheckItem(g_hMenu, IDM_DEBUGWINDOW, IsDebugWindowVisible());
}

void BeginModal() {
    if (DisplayBuilt()) Dxg_Pause();
    PauseFrameTimer();
    PumpMessage();
}

void EndModal() {
    // A display that was never built is never made ready here.
    if (DisplayBuilt()) Dxg_Resume();
    ResumeFrameTimer();
    // Keeps the time spent in the bracket from being replayed. If a box opened inside GameMain
    // stays up for 1700 ms, RunFrame would otherwise run up to 1700 / 17 = 100 catch-up frames;
    // finding 0 here, it sets the flag back to 1 and skips them.
    g_bFrameCatchUp = 0;
    if (DisplayBuilt()) {
        UpdateInput();
        UpdateCursor();
    }
}

void BeginTextInput(int bEnable, uint8_t byMode) {
    if (bEnable) {
        WindowEnableInputMethod(g_hWnd, 1);
        // Must be set before UpdateMenus, which reads it to detach the menu bar in full screen.
        g_byInputMode = byMode;
    }
    UpdateMenus();
    if (DisplayBuilt()) {
        DrawOTagAndPresent(g_OrderTable);
        DrawOTagAndPresent(g_OrderTable);
    }
    // While g_byInputMode is set, OnPaint answers this with OnInputCaretTimer instead of redrawing
    // the frame.
    if (g_hWnd) PostWindowMessage(g_hWnd, WM_PAINT, 0, 0);
    if (DisplayBuilt()) Dxg_FlipToGDISurface(0);
    g_bFlipEnabled = 0;
    PauseFrameTimer();
    UpdateMenus();
}

void EndTextInput() {
    g_bFlipEnabled = 1;
    ResumeFrameTimer();
    g_nFullscreenLock = 1;
    if (g_hWnd) PostWindowMessage(g_hWnd, WM_TIMER, 0, 0);
    WindowEnableInputMethod(g_hWnd, 0);
    if (DisplayBuilt()) UpdateCursor();
    g_byInputMode = 0;
    // In full screen the menu bar is not put back here; it stays detached until a later
    // UpdateMenus or ToggleFullscreen attaches it.
    UpdateMenusIfWindowed();
}
