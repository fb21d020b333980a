/*
 * Reserves address space with mmap, opens it page by page with mprotect and gives it back with
 * munmap. Reserve refuses when the page size is unsuitable, so Commit may divide by it for bases
 * that came from Reserve. The counters are atomic, so calls from several threads keep them right.
 */
#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/debug_output.h"

namespace {

std::atomic<long> g_nLiveReservations{0};
std::atomic<int> g_nFailReserve{0};
std::atomic<int> g_nFailCommit{0};

// Counts a seam down; true when this call is the one that must fail.
bool SeamFires(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0) {
        // A failed exchange reloads n and tries again. From 2, the first call leaves 1 and passes;
        // the second leaves 0 and fails.
        if (counter.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

// Buffers commit in units of 4096 bytes; the guard pages behind them need a page size that divides it.
std::size_t PageSize() {
    static const std::size_t s_dwPage = [] {
        long n = sysconf(_SC_PAGESIZE);
        if (n <= 0 || 4096 % n != 0) {
            DebugOutputWrite("virtual memory: the page size does not divide 4096\n");
            return std::size_t{0};
        }
        return static_cast<std::size_t>(n);
    }();
    return s_dwPage;
}

}  // namespace

void* VirtualMemoryReserve(std::size_t size) {
    // The seam is tested last, so a call refused for its size or the page size does not count it
    // down.
    if (size == 0 || PageSize() == 0 || SeamFires(g_nFailReserve)) return nullptr;
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    ++g_nLiveReservations;
    return p;
}

bool VirtualMemoryCommit(void* base, std::size_t offset, std::size_t size) {
    if (base == nullptr || SeamFires(g_nFailCommit)) return false;
    if (size == 0) return true;
    const std::size_t page = PageSize();
    // With 4096-byte pages, offset 5000 and size 100 give first 4096 and end 8192: one page.
    std::size_t first = offset / page * page;
    std::size_t end = (offset + size + page - 1) / page * page;
    return mprotect(static_cast<uint8_t*>(base) + first, end - first, PROT_READ | PROT_WRITE) == 0;
}

bool VirtualMemoryRelease(void* base, std::size_t size) {
    if (base == nullptr) return false;
    if (munmap(base, size) != 0) return false;
    --g_nLiveReservations;
    return true;
}

void VirtualMemoryFailReserve(int n) { g_nFailReserve = n < 0 ? 0 : n; }

void VirtualMemoryFailCommit(int n) { g_nFailCommit = n < 0 ? 0 : n; }

long VirtualMemoryLiveReservations() { return g_nLiveReservations.load(); }
