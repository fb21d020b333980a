/*
 * Reads and waits go to the steady clock or to one shared atomic counter, as a flag tested in each
 * call decides.
 */
#include "platform/sys_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> g_bScripted{false};
std::atomic<uint32_t> g_dwScriptedNow{0};
}  // namespace

uint32_t timeGetTime() {
    if (g_bScripted.load(std::memory_order_acquire)) return g_dwScriptedNow.load(std::memory_order_acquire);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeps the low 32 bits: 4294967301 ms reads as 5, so elapsed time needs unsigned subtraction.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

void Sleep(uint32_t dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (g_bScripted.load(std::memory_order_acquire)) {
        // The atomic add lets concurrent sleeps sum: two threads sleeping 10 move the clock by 20.
        g_dwScriptedNow.fetch_add(dwMilliseconds, std::memory_order_acq_rel);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

void ClockUseScripted(uint32_t dwStart) {
    // Stored before the flag, so a thread that sees the flag set also sees this start, not a stale
    // time.
    g_dwScriptedNow.store(dwStart, std::memory_order_release);
    g_bScripted.store(true, std::memory_order_release);
}

void ClockUseReal() { g_bScripted.store(false, std::memory_order_release); }

int ClockIsScripted() { return g_bScripted.load(std::memory_order_acquire) ? 1 : 0; }

void ClockAdvance(uint32_t dwMilliseconds) {
    if (g_bScripted.load(std::memory_order_acquire)) g_dwScriptedNow.fetch_add(dwMilliseconds, std::memory_order_acq_rel);
}

// Unlike ClockAdvance, this can move the time backwards.
void ClockSet(uint32_t dwNow) {
    if (g_bScripted.load(std::memory_order_acquire)) g_dwScriptedNow.store(dwNow, std::memory_order_release);
}
