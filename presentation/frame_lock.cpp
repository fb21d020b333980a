/*
 * Wraps one mutex so that a thread can nest its frames: a thread-local depth counts the entries,
 * and the mutex is taken at the first and released at the last. Suspend gives up the mutex
 * whatever the depth, and Resume restores both. The worker pair bypasses the depth, times its hold
 * and keeps the longest in an atomic.
 */
#include "presentation/frame_lock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {
std::mutex g_FrameLock;
thread_local int t_nFrameDepth = 0;
thread_local std::chrono::steady_clock::time_point t_taken;
std::atomic<int64_t> g_nLongestHold{0};
}  // namespace

void FrameLock_Enter() {
    if (t_nFrameDepth++ == 0) g_FrameLock.lock();
}

void FrameLock_Leave() {
    if (t_nFrameDepth == 0) return;
    if (--t_nFrameDepth == 0) g_FrameLock.unlock();
}

int FrameLock_Suspend() {
    int nDepth = t_nFrameDepth;
    if (nDepth > 0) {
        t_nFrameDepth = 0;
        g_FrameLock.unlock();
    }
    return nDepth;
}

void FrameLock_Resume(int nDepth) {
    if (nDepth <= 0) return;
    g_FrameLock.lock();
    t_nFrameDepth = nDepth;
}

int FrameLock_Depth() { return t_nFrameDepth; }

void FrameLock_TakeWorker() {
    g_FrameLock.lock();
    t_taken = std::chrono::steady_clock::now();
}

void FrameLock_ReleaseWorker() {
    int64_t held = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t_taken).count();
    g_FrameLock.unlock();
    int64_t longest = g_nLongestHold.load();
    // A failed exchange reloads longest, so a larger value stored meanwhile ends the loop.
    while (held > longest && !g_nLongestHold.compare_exchange_weak(longest, held)) {
    }
}

int64_t FrameLock_WorkerLongestHold() { return g_nLongestHold.load(); }
void FrameLock_ResetWorkerHold() { g_nLongestHold.store(0); }
