// The debug window of a test play: the log's sink. It shows the start-up report, then every log line
// (the executed event commands with their descriptions, warnings and errors) and keeps at most about
// 200 lines: when it holds more than 200, it is emptied before the next text. Nothing is written to a
// file. The window belongs to the main thread; a line logged on another thread is queued for it and
// never makes that thread wait.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_messages.h"

// Control ids of the window.
inline constexpr uint32_t IDC_DEBUG_CLOSE = 1000;
inline constexpr uint32_t IDC_DEBUG_CLEAR = 1001;
inline constexpr uint32_t IDC_DEBUG_EDIT = 1002;

// The most texts of other threads waiting for the main thread; more are counted and dropped.
inline constexpr uint32_t DEBUGWINDOW_QUEUE_MAX = 1000;

extern WindowId g_hDebugWnd;

// Makes the window, appends the start-up report's lines, installs the log sink and, with bShow, shows
// it (a full-screen start makes it hidden). 1 when the window exists, 0 when it cannot be made (the
// report is then dropped).
int CreateDebugWindow(int bShow);
// Shows it behind the main window without taking the activation, and checks its menu item.
void ShowDebugWindow();
void HideDebugWindow();
int IsDebugWindowVisible();
// Destroys it and puts back the log sink installed before it.
void DestroyDebugWindow();
// Appends a text (LF becomes CR LF) after emptying the window when it holds more than 200 lines.
// Main thread; nothing without a window or text. Answers 0.
int AppendDebugWindowText(const char* lpText);
// Empties the window when it holds more than 200 lines.
void LimitDebugWindowText();
// Called with the window's text (code page 936, CR LF line ends) when the window is destroyed;
// whole-program test runs print it. NULL: nothing.
using DEBUGWINDOWTEXTPROC = void (*)(const std::string& text);
void SetDebugWindowTextWatcher(DEBUGWINDOWTEXTPROC lpfnWatcher);
int64_t DebugWindowProc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam);

// The window's text as code page 936 bytes with CR LF line ends, and its line count (tests).
const std::string& GetDebugWindowText();
uint32_t GetDebugWindowLineCount();
