// The message queue of the main thread: records {window, message, wParam, lParam}, first in first
// out, with WM_PAINT coalesced per window. Any thread may post; peeking, waiting, sending and
// dispatching run on the main thread. While a Qt application exists, peeking and waiting also let Qt
// deliver its events, whose handlers only queue messages; a post from another thread wakes a wait
// through Qt's event dispatcher.
#pragma once

#include <cstdint>

#include "platform/window_messages.h"

// Peek flags.
inline constexpr uint32_t PEEK_NOREMOVE = 0;
inline constexpr uint32_t PEEK_REMOVE = 1;
// Looks at the queue only, without letting Qt deliver first: for a peek right after a wait, which
// has just delivered.
inline constexpr uint32_t PEEK_QUEUED = 2;

// Windows known to the queue: a procedure per id. Registering gives a new id (never 0, never reused
// within a run); unregistering drops the window's queued messages, and later posts to it.
WindowId MessageQueueRegisterWindow(WindowProc lpfnProc);
void MessageQueueUnregisterWindow(WindowId hWnd);
// 1 while the id is registered.
int MessageQueueHasWindow(WindowId hWnd);

// Queues a message for a registered window (any thread). 0 when the window is gone. A WM_PAINT for a
// window that already has one queued is merged into it (answers 1).
int PostWindowMessage(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam);
// Queues WM_QUIT (window 0, wParam = the code) after what is queued (any thread).
void PostQuitMessage(int nExitCode);

// Looks at the first message that matches: hWnd 0 matches every window and the thread's own
// messages; uMsgMin = uMsgMax = 0 matches every message, else uMsgMin..uMsgMax inclusive. With
// PEEK_REMOVE the message leaves the queue. 1 with *lpMsg filled, 0 when none matches. Lets Qt
// deliver pending events first, without waiting, unless PEEK_QUEUED is given.
int PeekWindowMessage(WindowMessage* lpMsg, WindowId hWnd, uint32_t uMsgMin, uint32_t uMsgMax,
                      uint32_t uRemove);
// Waits for a matching message and removes it: 0 when it is WM_QUIT, else 1.
int GetWindowMessage(WindowMessage* lpMsg, WindowId hWnd, uint32_t uMsgMin, uint32_t uMsgMax);
// Waits until any message is queued.
void WaitWindowMessage();
// Waits until a message is queued (1) or the clock of timeGetTime reaches dwDeadline (0), whichever
// comes first; the deadline is compared as a u32 difference, so it may lie across the wrap. With the
// scripted clock an empty queue moves the clock to the deadline instead of waiting.
int WaitWindowMessageUntil(uint32_t dwDeadline);

// Calls the window's procedure at once (main thread); 0 when the window is gone.
int64_t SendWindowMessage(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam);
// Calls the procedure registered for the message's window; 0 for a message without one.
int64_t DispatchWindowMessage(const WindowMessage* lpMsg);
// Does nothing: characters arrive as WM_CHAR already. Answers 0.
int TranslateWindowMessage(const WindowMessage* lpMsg);

// How many messages are queued (tests).
uint32_t MessageQueueCount();
// Empties the queue and forgets every window (tests).
void MessageQueueResetForTest();
