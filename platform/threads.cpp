/*
 * Builds auto-reset events, a timed lock and worker threads from plain mutexes and condition
 * variables. The timed waits go through WaitFor with a predicate on a flag that the object's own
 * mutex guards, so a signal, release or thread end that comes before the wait is still seen. A
 * thread runs from ThreadStart to ThreadClose, and its handle has to be kept until that join,
 * because destroying a joinable std::thread ends the program.
 */
#include "platform/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/debug_output.h"

namespace {

// Waits on the condition until the predicate holds or the time is up; WAIT_FOREVER has no limit.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t dwMilliseconds, Pred pred) {
    // Taken as a number, WAIT_FOREVER would be a limit of about 49.7 days, so it needs its own
    // branch.
    if (dwMilliseconds == WAIT_FOREVER) {
        cv.wait(lk, pred);
        return true;
    }
    return cv.wait_for(lk, std::chrono::milliseconds(dwMilliseconds), pred);
}

}  // namespace

EVENTHANDLE EventCreate() { return std::make_shared<PlatformEvent>(); }

void EventSignal(const EVENTHANDLE& hEvent) {
    if (!hEvent) return;
    {
        std::lock_guard<std::mutex> lk(hEvent->lock);
        hEvent->bSignalled = true;
        // Signals do not add up in the flag: two before a wait release one wait, while dwSignals
        // grows by 2.
        ++hEvent->dwSignals;
    }
    hEvent->cv.notify_one();
}

uint32_t EventSignalCount(const EVENTHANDLE& hEvent) {
    if (!hEvent) return 0;
    std::lock_guard<std::mutex> lk(hEvent->lock);
    return hEvent->dwSignals;
}

int EventWait(const EVENTHANDLE& hEvent, uint32_t dwMilliseconds) {
    if (!hEvent) return 0;
    std::unique_lock<std::mutex> lk(hEvent->lock);
    if (!WaitFor(hEvent->cv, lk, dwMilliseconds, [&] { return hEvent->bSignalled; })) return 0;
    // Reset under the lock that checked the flag, so one signal cannot release two waiters.
    hEvent->bSignalled = false;
    return 1;
}

int TimedMutex::Lock(uint32_t dwMilliseconds) {
    std::unique_lock<std::mutex> lk(m_lock);
    // Ownership is a flag and not tied to a thread: a second Lock by the owner waits like a
    // stranger's and gives 0 when the time is up.
    if (!WaitFor(m_cv, lk, dwMilliseconds, [&] { return !m_bOwned; })) return 0;
    m_bOwned = true;
    return 1;
}

void TimedMutex::Unlock() {
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_bOwned = false;
    }
    m_cv.notify_one();
}

THREADHANDLE ThreadStart(void (*lpfnProc)(void*), void* lpArg, uint32_t* lpdwId) {
    if (!lpfnProc) return nullptr;
    auto h = std::make_shared<PlatformThread>();
    // The thread gets a plain pointer: with a shared handle it could drop the last reference
    // itself, and a thread cannot join itself.
    PlatformThread* raw = h.get();
    bool bStarted = false;
    std::mutex startLock;
    std::condition_variable startCv;
    try {
        h->thread = std::thread([raw, lpfnProc, lpArg, &bStarted, &startLock, &startCv] {
            {
                std::lock_guard<std::mutex> lk(startLock);
                raw->nLinuxId = static_cast<int>(syscall(SYS_gettid));
                bStarted = true;
                startCv.notify_one();  // under the lock: the starter's locals end once it wakes
            }
            lpfnProc(lpArg);
            {
                std::lock_guard<std::mutex> lk(raw->lock);
                raw->bEnded = true;
            }
            raw->cv.notify_all();
        });
    } catch (...) {
        return nullptr;
    }
    std::unique_lock<std::mutex> lk(startLock);
    // Holds the starter until nLinuxId is written and the thread is done with the locals it
    // captured by reference.
    startCv.wait(lk, [&] { return bStarted; });
    if (lpdwId) *lpdwId = static_cast<uint32_t>(h->nLinuxId);
    return h;
}

int ThreadLowerPriority(const THREADHANDLE& hThread) {
    if (!hThread) return 0;
    // -1 is also a valid nice value, so errno, cleared first, tells a failure from a result.
    errno = 0;
    int nNice = getpriority(PRIO_PROCESS, 0);
    if (nNice == -1 && errno != 0) nNice = 0;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(hThread->nLinuxId), nNice + 1) != 0) {
        char sz[128];
        std::snprintf(sz, sizeof sz, "ThreadLowerPriority: refused (%s)\r\n", std::strerror(errno));
        DebugOutputWrite(sz);
        return 0;
    }
    return 1;
}

int ThreadWait(const THREADHANDLE& hThread, uint32_t dwMilliseconds) {
    if (!hThread) return 1;
    std::unique_lock<std::mutex> lk(hThread->lock);
    return WaitFor(hThread->cv, lk, dwMilliseconds, [&] { return hThread->bEnded; }) ? 1 : 0;
}

void ThreadClose(THREADHANDLE& hThread) {
    if (!hThread) return;
    // bEnded is set before the thread's last notify_all, so the join must come before the object
    // goes.
    if (hThread->thread.joinable()) hThread->thread.join();
    hThread.reset();
}
