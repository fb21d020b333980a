/*
 * Keeps one QTimer for each pair of window and id and turns its timeouts into WM_TIMER messages on
 * the window's queue.
 */
#include "platform/timers.h"

#include <QCoreApplication>
#include <QTimer>

#include <map>
#include <utility>

#include "platform/message_queue.h"

namespace {
std::map<std::pair<WindowId, uint32_t>, QTimer*> g_Timers;
}  // namespace

int SetWindowTimer(WindowId hWnd, uint32_t dwId, uint32_t dwMilliseconds) {
    if (!QCoreApplication::instance() || !MessageQueueHasWindow(hWnd)) return 0;
    // A new key starts with a null pointer; a known one keeps its timer and connection, and
    // start() below just restarts it.
    QTimer*& t = g_Timers[{hWnd, dwId}];
    if (!t) {
        t = new QTimer;
        QObject::connect(t, &QTimer::timeout, [hWnd, dwId]() { PostWindowMessage(hWnd, WM_TIMER, dwId, 0); });
    }
    // QTimer takes an int, so longer intervals are capped instead of turning negative.
    t->start(static_cast<int>(dwMilliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : dwMilliseconds));
    return 1;
}

int KillWindowTimer(WindowId hWnd, uint32_t dwId) {
    auto it = g_Timers.find({hWnd, dwId});
    if (it == g_Timers.end()) return 0;
    delete it->second;
    g_Timers.erase(it);
    return 1;
}

void KillWindowTimers(WindowId hWnd) {
    for (auto it = g_Timers.begin(); it != g_Timers.end();) {
        if (it->first.first == hWnd) {
            delete it->second;
            it = g_Timers.erase(it);
        } else {
            ++it;
        }
    }
}
