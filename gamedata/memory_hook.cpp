/*
 * Wraps malloc and free so that a failed allocation, real or forced by the countdown, reaches one
 * replaceable hook before the caller gets NULL. The hook, countdown and call counter are atomics
 * shared by all threads.
 */
#include "gamedata/memory_hook.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<MEMORYERRORPROC> g_lpfnMemoryError{nullptr};
std::atomic<uint32_t> g_dwFailCountdown{0};
std::atomic<uint64_t> g_qwAllocCalls{0};

// True when the seam makes this call fail.
bool SeamFails() {
    uint32_t n = g_dwFailCountdown.load();
    while (n != 0) {
        // With a countdown of 3 the calls take it to 2, 1 and 0, and the third one fails. A lost
        // exchange reloads n and tries again.
        if (g_dwFailCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

}  // namespace

MEMORYERRORPROC SetMemoryErrorHook(MEMORYERRORPROC lpfnHook) { return g_lpfnMemoryError.exchange(lpfnHook); }

void RaiseMemoryError(int32_t nCode) {
    if (MEMORYERRORPROC hook = g_lpfnMemoryError.load()) hook(nCode);
}

void* AllocMemory(size_t nSize) {
    g_qwAllocCalls.fetch_add(1);
    // Zero bytes are asked for as one, so NULL means failure alone.
    void* p = SeamFails() ? nullptr : std::malloc(nSize ? nSize : 1);
    if (!p) RaiseMemoryError(-2);
    return p;
}

void FreeMemory(void* lpMemory) { std::free(lpMemory); }

void SetAllocMemoryFailure(uint32_t dwNth) { g_dwFailCountdown.store(dwNth); }
uint64_t GetAllocMemoryCalls() { return g_qwAllocCalls.load(); }
