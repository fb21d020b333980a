// The log window of a test play: a top-level window beside the main window with a caption and a close
// box, of fixed size, holding a group box, a read-only multi-line text with both scroll bars and two
// push buttons. Its events become messages for its procedure: WM_CREATE when it is made, WM_SHOWWINDOW
// (wParam 1 shown, 0 hidden) on every show and hide, WM_COMMAND (control id | BN_CLICKED << 16) from a
// button, WM_SYSCOMMAND SC_CLOSE from the close box (which by itself closes nothing) and WM_DESTROY
// when it goes. Keys typed in it reach its controls only, never the game's input. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_messages.h"

class QWidget;

// Texts of the window, in code page 936.
struct LogWindowTexts {
    const char* lpszCaption;
    const char* lpszGroup;
    const char* lpszClearButton;
    const char* lpszCloseButton;
};

// Control ids of the window's buttons, as their WM_COMMAND carries them.
struct LogWindowIds {
    uint32_t dwEdit;
    uint32_t dwClearButton;
    uint32_t dwCloseButton;
};

// Asked at a refresh for what the text became since the last refresh: *lpbReplace 1 when the text was
// emptied since (the returned text then is the whole text), else the text added at the end. Code page
// 936 with CR LF line ends.
using LogWindowRefreshSource = std::string (*)(int* lpbReplace);

// Makes the window, hidden, placed to the right of the main window's frame with the top edges
// aligned when it fits in the available area, else to its left, else at the main window's place.
// 0 without a Qt application.
WindowId LogWindowCreate(WindowProc lpfnProc, const LogWindowTexts& texts, const LogWindowIds& ids,
                         LogWindowRefreshSource lpfnSource);
// Sends WM_DESTROY and removes the window. 0 when it does not exist.
int LogWindowDestroy(WindowId hWnd);
// Destroys every log window (the main window's destruction takes them with it).
void LogWindowDestroyAll();

// Shows the window without activating it, right behind the main window, or hides it. Showing never
// leaves the main window inactive when it was active, and the main window's procedure sees no
// activation message from it. Hiding an active log window gives the activation to the main window.
int LogWindowShow(WindowId hWnd, int bShow);
int LogWindowIsVisible(WindowId hWnd);

// The text changed: one refresh follows at the next turn of Qt's event loop however often this is
// called before it. A hidden window is refreshed when it is shown.
void LogWindowTextChanged(WindowId hWnd);

// Tests: the top-level widget, the number of refreshes done, and the text the widget shows (UTF-8).
QWidget* LogWindowGetWidget(WindowId hWnd);
uint32_t LogWindowRefreshCount(WindowId hWnd);
std::string LogWindowShownText(WindowId hWnd);
