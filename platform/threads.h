// Worker threads, auto-reset events and mutexes with timed waits, on the C++ standard library.
// Every lock here is one that ThreadSanitizer sees (a plain mutex with a condition variable).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

inline constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFF;

// An auto-reset event: a signal wakes one waiter (or the next wait) and resets. The handle is
// shared, so a signal through a copy after the waiter dropped its own touches no freed memory.
struct PlatformEvent {
    std::mutex lock;
    std::condition_variable cv;
    bool bSignalled = false;
    uint32_t dwSignals = 0;  // every signal so far (tests count them)
};
using EVENTHANDLE = std::shared_ptr<PlatformEvent>;
// The signals so far.
uint32_t EventSignalCount(const EVENTHANDLE& hEvent);

EVENTHANDLE EventCreate();
void EventSignal(const EVENTHANDLE& hEvent);
// 1 when the event was signalled within the time (and is now reset), else 0. WAIT_FOREVER waits
// without limit. A NULL handle answers 0 at once.
int EventWait(const EVENTHANDLE& hEvent, uint32_t dwMilliseconds);

// A mutex with a timed take.
class TimedMutex {
public:
    // 1 when taken within the time.
    int Lock(uint32_t dwMilliseconds);
    void Unlock();

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_bOwned = false;
};

// A thread started with one argument. It is never terminated nor detached: it is waited for.
struct PlatformThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable cv;
    bool bEnded = false;
    int nLinuxId = 0;  // the kernel's thread id, for the priority
};
using THREADHANDLE = std::shared_ptr<PlatformThread>;

// Starts lpfnProc(lpArg) on a new thread; NULL when no thread can be made. *lpdwId gets the
// kernel's thread id.
THREADHANDLE ThreadStart(void (*lpfnProc)(void*), void* lpArg, uint32_t* lpdwId);
// Lowers the thread's scheduling priority one step below the process's (nice + 1). A refusal is
// logged to the debugger output and ignored. Returns 1 when applied.
int ThreadLowerPriority(const THREADHANDLE& hThread);
// 1 when the thread has ended within the time.
int ThreadWait(const THREADHANDLE& hThread, uint32_t dwMilliseconds);
// Joins an ended thread (waiting for it without limit if it has not) and drops the handle.
void ThreadClose(THREADHANDLE& hThread);
