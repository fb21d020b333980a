/*
 * Keeps one process-wide message queue and a table of window procedures, both guarded by g_Mutex.
 * Posting appends a record and then signals the waiter; peeking and getting search from the front
 * for the first match, and dispatching looks up the procedure and calls it with the lock released.
 * A wait has two forms: on the Qt application's thread it runs Qt's event loop, elsewhere it
 * sleeps on a condition variable. A window must be registered before messages can be posted to it.
 */
#include "platform/message_queue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/sys_clock.h"

namespace {

std::mutex g_Mutex;
std::condition_variable g_Posted;
std::deque<WindowMessage> g_Queue;
std::unordered_map<WindowId, WindowProc> g_Windows;
WindowId g_NextId = 1;

// A WM_QUIT record has window 0, so a filter on a specific window passes over it and only hWnd 0
// can find it. Both range ends count: with uMin 5 and uMax 9, messages 5 and 9 match and 10 does
// not.
bool Matches(const WindowMessage& m, WindowId hWnd, uint32_t uMin, uint32_t uMax) {
    if (hWnd != 0 && m.hWnd != hWnd) return false;
    if (uMin == 0 && uMax == 0) return true;
    return m.uMsg >= uMin && m.uMsg <= uMax;
}

// Index of the first matching message, or -1. Called with the lock held.
long FindLocked(WindowId hWnd, uint32_t uMin, uint32_t uMax) {
    for (size_t i = 0; i < g_Queue.size(); ++i)
        if (Matches(g_Queue[i], hWnd, uMin, uMax)) return static_cast<long>(i);
    return -1;
}

// The Qt application when the caller runs on its thread, else NULL.
QCoreApplication* QtOnThisThread() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return app;
}

// Signals both kinds of wait, since the waiter may be asleep on the condition variable or inside
// Qt's event loop. Callers release g_Mutex first, so the woken thread need not wait for them.
void WakeMainThread() {
    g_Posted.notify_all();
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
}

// Lets Qt deliver what is pending, without waiting.
void DeliverQtEvents() {
    if (QtOnThisThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool HasMatch(WindowId hWnd, uint32_t uMin, uint32_t uMax) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return FindLocked(hWnd, uMin, uMax) >= 0;
}

// Waits until a matching message is queued (true) or, with bDeadline, the deadline passes (false).
// On Qt's thread the wait itself delivers what Qt holds; without a wait (a passed deadline, the
// scripted clock) it is delivered once before the last look at the queue.
bool WaitFor(WindowId hWnd, uint32_t uMin, uint32_t uMax, bool bDeadline, uint32_t dwDeadline) {
    bool bDelivered = false;
    for (;;) {
        if (HasMatch(hWnd, uMin, uMax)) return true;
        int32_t remaining = 0;
        if (bDeadline) {
            // The signed difference survives the wrap of the 32-bit clock: with a deadline of 5
            // and a time of 0xFFFFFFFB, 10 ms remain. Zero or less means the deadline has come.
            remaining = static_cast<int32_t>(dwDeadline - timeGetTime());
            if (remaining <= 0 || ClockIsScripted()) {
                if (!bDelivered) {
                    DeliverQtEvents();
                    bDelivered = true;
                    continue;
                }
                if (remaining > 0) ClockSet(dwDeadline);
                return false;
            }
        }
        if (QCoreApplication* app = QtOnThisThread()) {
            // A post wakes the dispatcher; a timer ends the wait at the deadline.
            static QPointer<QTimer> s_pTimer;
            if (bDeadline) {
                // The application owns the timer and deletes it with itself; the QPointer then
                // reads null, so a later application gets a new timer.
                if (!s_pTimer) {
                    s_pTimer = new QTimer(app);
                    s_pTimer->setSingleShot(true);
                    s_pTimer->setTimerType(Qt::PreciseTimer);
                }
                s_pTimer->start(remaining);
            }
            // Can return after Qt events that queued no message, so the loop checks the queue and
            // the deadline again.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
            if (s_pTimer) s_pTimer->stop();
            bDelivered = true;
            continue;
        }
        std::unique_lock<std::mutex> lock(g_Mutex);
        // Tested under the lock before sleeping, so a post that came after HasMatch is not missed.
        auto ready = [&] { return FindLocked(hWnd, uMin, uMax) >= 0; };
        if (bDeadline)
            g_Posted.wait_for(lock, std::chrono::milliseconds(remaining), ready);
        else
            g_Posted.wait(lock, ready);
    }
}

}  // namespace

WindowId MessageQueueRegisterWindow(WindowProc lpfnProc) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    WindowId id = g_NextId++;
    // 0 stands for no window, so the counter skips it when it wraps.
    if (g_NextId == 0) g_NextId = 1;
    g_Windows[id] = lpfnProc;
    return id;
}

void MessageQueueUnregisterWindow(WindowId hWnd) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Windows.erase(hWnd);
    for (auto it = g_Queue.begin(); it != g_Queue.end();)
        it = (it->hWnd == hWnd) ? g_Queue.erase(it) : it + 1;
}

int MessageQueueHasWindow(WindowId hWnd) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return hWnd != 0 && g_Windows.count(hWnd) ? 1 : 0;
}

int PostWindowMessage(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (hWnd == 0 || !g_Windows.count(hWnd)) return 0;
        // The queued WM_PAINT keeps its place and its parameters; those of the new one are
        // dropped. No wake is needed, as nothing was added.
        if (uMsg == WM_PAINT)
            for (const WindowMessage& m : g_Queue)
                if (m.hWnd == hWnd && m.uMsg == WM_PAINT) return 1;
        g_Queue.push_back(WindowMessage{hWnd, uMsg, wParam, lParam});
    }
    WakeMainThread();
    return 1;
}

void PostQuitMessage(int nExitCode) {
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        // The code is sign-extended to 64 bits: -1 becomes 0xFFFFFFFFFFFFFFFF.
        g_Queue.push_back(WindowMessage{0, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(nExitCode)), 0});
    }
    WakeMainThread();
}

int PeekWindowMessage(WindowMessage* lpMsg, WindowId hWnd, uint32_t uMsgMin, uint32_t uMsgMax, uint32_t uRemove) {
    DeliverQtEvents();
    std::lock_guard<std::mutex> lock(g_Mutex);
    long i = FindLocked(hWnd, uMsgMin, uMsgMax);
    if (i < 0) return 0;
    if (lpMsg) *lpMsg = g_Queue[static_cast<size_t>(i)];
    if (uRemove & PEEK_REMOVE) g_Queue.erase(g_Queue.begin() + i);
    return 1;
}

int GetWindowMessage(WindowMessage* lpMsg, WindowId hWnd, uint32_t uMsgMin, uint32_t uMsgMax) {
    WindowMessage m{};
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_Mutex);
            // Searching and erasing share one hold of the lock, which keeps the index valid.
            // WaitFor removes nothing, so the search runs again after it.
            long i = FindLocked(hWnd, uMsgMin, uMsgMax);
            if (i >= 0) {
                m = g_Queue[static_cast<size_t>(i)];
                g_Queue.erase(g_Queue.begin() + i);
                break;
            }
        }
        WaitFor(hWnd, uMsgMin, uMsgMax, false, 0);
    }
    if (lpMsg) *lpMsg = m;
    return m.uMsg == WM_QUIT ? 0 : 1;
}

void WaitWindowMessage() { WaitFor(0, 0, 0, false, 0); }

int WaitWindowMessageUntil(uint32_t dwDeadline) { return WaitFor(0, 0, 0, true, dwDeadline) ? 1 : 0; }

int64_t SendWindowMessage(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    WindowProc proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        auto it = g_Windows.find(hWnd);
        if (it != g_Windows.end()) proc = it->second;
    }
    // The procedure runs without g_Mutex, which is not recursive, so it can itself post, send or
    // unregister its window. An unknown window or a null procedure gives 0.
    return proc ? proc(hWnd, uMsg, wParam, lParam) : 0;
}

int64_t DispatchWindowMessage(const WindowMessage* lpMsg) {
    if (!lpMsg || lpMsg->hWnd == 0) return 0;
    return SendWindowMessage(lpMsg->hWnd, lpMsg->uMsg, lpMsg->wParam, lpMsg->lParam);
}

int TranslateWindowMessage(const WindowMessage*) { return 0; }

uint32_t MessageQueueCount() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return static_cast<uint32_t>(g_Queue.size());
}

void MessageQueueResetForTest() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Queue.clear();
    // g_NextId keeps counting, so an id from before the reset does not name the next window
    // registered.
    g_Windows.clear();
}
