/*
 * Runs timer callbacks from one lazily started thread that walks a list under g_Mutex. A due entry
 * is copied and its callback called with the lock dropped, so a callback may itself start or kill
 * timers. Killing only marks an entry while the thread owns the list, and the thread sweeps marked
 * entries after its pass. g_Changed both wakes the thread when the list changes and tells a
 * waiting killer that the running callback has ended.
 */
#include "platform/periodic_timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    uint32_t dwId;
    uint32_t dwInterval;
    PeriodicTimerProc lpfnProc;
    void* lpContext;
    Clock::time_point next;
    // A marked entry can stay listed until the next sweep, so loops over the list must test this
    // first.
    int bKilled;
};

std::mutex g_Mutex;
std::condition_variable g_Changed;
std::vector<Timer> g_Timers;
uint32_t g_dwNextId = 1;
int g_bManual = 0;
int g_bFailStart = 0;
int g_bThreadStarted = 0;
uint32_t g_dwRunningId = 0;            // the timer whose callback runs now
std::thread::id g_RunningThread;       // and the thread that runs it
PeriodicTimerTask g_lpfnPoll = nullptr;
void* g_lpPollContext = nullptr;
int g_bQuit = 0;

// Owns the timer thread; destroyed before the state above, it stops and joins the thread at exit.
struct TimerThreadOwner {
    std::thread thread;
    ~TimerThreadOwner() {
        {
            std::lock_guard<std::mutex> lock(g_Mutex);
            g_bQuit = 1;
        }
        // Cuts the thread's current wait short, so the join does not have to sit out the remaining
        // time.
        g_Changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

// The timer thread; it lives until the process ends.
void TimerThread() {
    std::unique_lock<std::mutex> lock(g_Mutex);
    while (!g_bQuit) {
        // Caps the sleep at 50 ms; the nearest due timer below can only shorten it.
        Clock::time_point wake = Clock::now() + std::chrono::milliseconds(50);
        if (!g_bManual) {
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < g_Timers.size(); ++i) {
                if (g_Timers[i].bKilled || g_Timers[i].next > now) continue;
                // The copy is needed because the callback may start a timer and reallocate the
                // vector while the lock is dropped.
                Timer t = g_Timers[i];
                // Counted from this pass, so missed calls are not made up: a 10 ms timer due at 10
                // but reached at 35 fires once and is next due at 45.
                g_Timers[i].next = now + std::chrono::milliseconds(t.dwInterval);
                g_dwRunningId = t.dwId;
                g_RunningThread = std::this_thread::get_id();
                lock.unlock();
                t.lpfnProc(t.dwId, t.lpContext);
                lock.lock();
                g_dwRunningId = 0;
                g_Changed.notify_all();
            }
            // Erasing waits until the firing loop is over, since it would shift the indexes that
            // loop is using.
            for (size_t i = 0; i < g_Timers.size();)
                if (g_Timers[i].bKilled) g_Timers.erase(g_Timers.begin() + static_cast<long>(i));
                else ++i;
            for (const Timer& t : g_Timers)
                if (t.next < wake) wake = t.next;
        }
        if (g_lpfnPoll) {
            PeriodicTimerTask lpfn = g_lpfnPoll;
            void* lpContext = g_lpPollContext;
            lock.unlock();
            lpfn(lpContext);
            lock.lock();
        }
        g_Changed.wait_until(lock, wake);
    }
}

TimerThreadOwner g_Owner;

// Starts the thread once; under the lock.
int StartThreadLocked() {
    if (g_bThreadStarted) return 1;
    // A std::thread that cannot be created throws; the started flag then stays 0, so a later start
    // tries again.
    try {
        g_Owner.thread = std::thread(TimerThread);
    } catch (...) {
        return 0;
    }
    g_bThreadStarted = 1;
    return 1;
}

}  // namespace

uint32_t PeriodicTimerStart(uint32_t dwMilliseconds, PeriodicTimerProc lpfnProc, void* lpContext) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_bFailStart || !lpfnProc) return 0;
    if (!StartThreadLocked()) return 0;
    const uint32_t dwId = g_dwNextId++;
    // Id 0 means failure to callers, so the counter skips it when it wraps.
    if (g_dwNextId == 0) g_dwNextId = 1;
    // An interval of 0 makes the timer due at once and then every 1 ms.
    g_Timers.push_back(Timer{dwId, dwMilliseconds ? dwMilliseconds : 1, lpfnProc, lpContext,
                             Clock::now() + std::chrono::milliseconds(dwMilliseconds), 0});
    g_Changed.notify_all();
    return dwId;
}

int PeriodicTimerKill(uint32_t dwId) {
    std::unique_lock<std::mutex> lock(g_Mutex);
    int bFound = 0;
    for (Timer& t : g_Timers)
        if (t.dwId == dwId) {
            // A second kill of an entry still awaiting its sweep answers 0.
            bFound = !t.bKilled;
            t.bKilled = 1;
        }
    // A kill from another thread waits for the call in progress; the callback itself never waits.
    while (g_dwRunningId == dwId && g_RunningThread != std::this_thread::get_id()) g_Changed.wait(lock);
    // The thread does not sweep in manual mode or before it exists, so the entry is erased here;
    // otherwise the thread may be mid-loop and the mark has to do.
    if (g_bManual || !g_bThreadStarted)
        for (size_t i = 0; i < g_Timers.size(); ++i)
            if (g_Timers[i].dwId == dwId) {
                g_Timers.erase(g_Timers.begin() + static_cast<long>(i));
                break;
            }
    return bFound;
}

void PeriodicTimerSetManual(int bManual) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_bManual = bManual;
    g_Changed.notify_all();
}

void PeriodicTimerFireAll() {
    std::unique_lock<std::mutex> lock(g_Mutex);
    // Working from a snapshot of ids leaves timers started by a callback for the next call, and
    // the fresh lookup below skips those an earlier callback killed.
    std::vector<uint32_t> ids;
    for (const Timer& t : g_Timers)
        if (!t.bKilled) ids.push_back(t.dwId);
    for (uint32_t dwId : ids) {
        Timer copy{};
        int bLive = 0;
        for (const Timer& t : g_Timers)
            if (t.dwId == dwId && !t.bKilled) {
                copy = t;
                bLive = 1;
            }
        if (!bLive) continue;
        g_dwRunningId = dwId;
        // Recording the caller lets a callback kill its own timer without waiting for itself.
        g_RunningThread = std::this_thread::get_id();
        lock.unlock();
        copy.lpfnProc(copy.dwId, copy.lpContext);
        lock.lock();
        g_dwRunningId = 0;
        g_Changed.notify_all();
    }
    for (size_t i = 0; i < g_Timers.size();)
        if (g_Timers[i].bKilled) g_Timers.erase(g_Timers.begin() + static_cast<long>(i));
        else ++i;
    if (g_lpfnPoll) {
        PeriodicTimerTask lpfn = g_lpfnPoll;
        void* lpContext = g_lpPollContext;
        lock.unlock();
        lpfn(lpContext);
    }
}

void PeriodicTimerSetFailStart(int bFail) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_bFailStart = bFail;
}

void PeriodicTimerPoll(PeriodicTimerTask lpfnTask, void* lpContext) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    // There is one slot: a new task replaces the former one, and null removes it.
    g_lpfnPoll = lpfnTask;
    g_lpPollContext = lpContext;
    if (lpfnTask) StartThreadLocked();
}
