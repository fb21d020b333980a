// The main window: a 640x480 client area (the game-area widget of the display framework) with the
// menu bar above it inside the window, fixed size, caption, close and minimise buttons. Its Qt events
// become queued messages for its procedure; the same key and mouse events reach the input layer.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_menu.h"
#include "platform/window_messages.h"

class QWidget;
struct DisplayWindow;

inline constexpr int WINDOW_CLIENT_WIDTH = 640;
inline constexpr int WINDOW_CLIENT_HEIGHT = 480;

struct WindowRect {
    int32_t left, top, right, bottom;
};

// A window icon: ARGB pixels, row by row.
struct WindowIconImage {
    const uint32_t* lpPixels;
    int nWidth;
    int nHeight;
};

// Makes the main window, hidden, centred on the primary screen, with the CP936 title, the menu
// (0 for none) and the icon (NULL for none). The procedure gets the window's messages. 0 on failure
// (no Qt application, or a main window exists already).
WindowId WindowCreateMain(const char* lpszTitle, WindowProc lpfnProc, MenuId hMenu,
                          const WindowIconImage* lpIcon);
// The main window, or 0.
WindowId WindowGetMain();

// 1 while the window exists.
int IsWindow(WindowId hWnd);
// Sends WM_DESTROY to the procedure, then removes the window. 1 when it did; a second call, or a call
// made while WM_DESTROY runs, does nothing and answers 0.
int DestroyWindow(WindowId hWnd);

// Shows (bShow 1) or hides the window. Showing asks for activation and lets the window system answer
// for a bounded time; the activation messages it gives are handed to the procedure before the call
// returns. 1 when the window exists.
int WindowShow(WindowId hWnd, int bShow);
// Brings the window to the front and activates it (a second start of the program).
int WindowRaise(WindowId hWnd);
// While held (calls nest), changes of the main window's activation are not queued; at the last
// release the state it then has is queued if it differs from the last one queued, so that a change
// undone within the hold gives no message.
void WindowHoldActivation(int bHold);
// 1 when the window is the active window.
int WindowIsActive(WindowId hWnd);

// The title: set from CP936 (bytes without a form shown as U+FFFD), read back as CP936.
int WindowSetTitle(WindowId hWnd, const char* lpszTitle);
std::string WindowGetTitle(WindowId hWnd);

// The default handling of messages the procedure does not handle itself: the Alt key pressed and
// released with no key between (or F10) enters menu mode, Alt with a popup's mnemonic opens that
// popup; in full screen the bar then shows over the picture until the menu is left.
int64_t WindowDefaultProc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam);
int WindowIsInMenuMode(WindowId hWnd);

// The menu: attach (hMenu) or detach (0). The menu itself lives on while detached.
int WindowSetMenu(WindowId hWnd, MenuId hMenu);
MenuId WindowGetMenu(WindowId hWnd);

// The input method of the window on or off.
int WindowEnableInputMethod(WindowId hWnd, int bEnable);
int WindowIsInputMethodEnabled(WindowId hWnd);
// Where the input method shows its composition: a point of the 640x480 picture.
int WindowSetCompositionPos(WindowId hWnd, int nX, int nY);
// The font of the composition: pixel height, weight (400 normal, 700 bold) and CP936 face name.
int WindowSetCompositionFont(WindowId hWnd, int nHeight, int nWeight, const char* lpszFace);
// Drops a composition in progress; what the input method commits while it drops it is dropped too.
int WindowCancelComposition(WindowId hWnd);

// The composition the window shows over the picture while the input method composes: its text
// (UTF-8), its caret (in characters) and its rectangle in the main window's coordinates.
struct WindowComposition {
    std::string strText;
    int nCaret;
    bool bVisible;
    WindowRect rc;
};
int WindowGetComposition(WindowId hWnd, WindowComposition* lpOut);
// Tests: what the cancel calls instead of the input method's reset (NULL: the reset).
using WINDOWIMRESETFN = void (*)();
WINDOWIMRESETFN WindowSetInputMethodResetForTest(WINDOWIMRESETFN lpfn);

// Geometry in screen coordinates: the whole window with its frame, and the client area.
int WindowGetFrameRect(WindowId hWnd, WindowRect* lpRect);
int WindowGetClientRect(WindowId hWnd, WindowRect* lpRect);

// The game-area widget's display window (for the display framework) and the top-level widget (the
// owner of boxes and dialogs). NULL when the window is gone.
DisplayWindow* WindowGetDisplay(WindowId hWnd);
QWidget* WindowGetWidget(WindowId hWnd);

// The top-left corner that centres a frame of the given size in the available area, rounded down.
void WindowCentreIn(const WindowRect& area, int nWidth, int nHeight, int* lpX, int* lpY);

// --- The desktop ----------------------------------------------------------------------------------

// Bits per pixel of the primary screen (32 without a screen), or the test override.
int DesktopGetDepth();
// The test override of the depth; 0 removes it.
void DesktopSetDepthForTest(int nDepth);
// The available area of the primary screen (without panels). 0 without a screen.
int DesktopGetAvailableRect(WindowRect* lpRect);
