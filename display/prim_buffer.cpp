/*
 * Hands out memory by advancing a used offset through one contiguous block that never moves, so
 * earlier pointers stay good while it grows. AllocPrim commits more of a reserved address range
 * when the committed part runs out, while AllocPoolRecord works within a fixed size and falls back
 * to a shared scratch record. Records are not freed singly: ResetPrimBuffer rewinds the offset and
 * FreePrimBuffer gives the range back.
 */
#include "display/prim_buffer.h"

#include <cstring>

#include "display/render_hooks.h"
#include "foundation/error_report.h"
#include "platform/virtual_memory.h"

PRIMBUFFER g_ScratchBlock;
PRIMBUFFER g_CloseupStore;
PRIMBUFFER g_PrimBuffer = {nullptr, 0, 0, 0};

namespace {

// The record handed out after a fixed block is full: outside every block, never linked.
alignas(16) uint8_t g_abyScratch[4096];

void ReportNoMemory() {
    ErrorExit(ERRID_NOMEMORY, "VirtualAlloc error!", "");
    GetRenderHooks().lpfnAppExit(1);
}

}  // namespace

// The description is overwritten without releasing its memory, so a live block has to go through
// FreePrimBuffer first.
int CreatePrimBuffer(PRIMBUFFER* lpBlock, uint32_t dwSize) {
    if (!lpBlock) return 0;
    *lpBlock = PRIMBUFFER{nullptr, 0, 0, 0};
    if (dwSize == 0 || dwSize > PRIMBUFFER_RESERVE) {
        ReportNoMemory();
        return 0;
    }
    void* base = VirtualMemoryReserve(PRIMBUFFER_RESERVE);
    if (!base || !VirtualMemoryCommit(base, 0, dwSize)) {
        if (base) VirtualMemoryRelease(base, PRIMBUFFER_RESERVE);
        ReportNoMemory();
        return 0;
    }
    *lpBlock = PRIMBUFFER{static_cast<uint8_t*>(base), dwSize, 0, PRIMBUFFER_RESERVE};
    return 1;
}

int CreateFixedPrimBuffer(PRIMBUFFER* lpBlock, uint32_t dwSize) {
    if (!lpBlock) return 0;
    *lpBlock = PRIMBUFFER{nullptr, 0, 0, 0};
    void* base = dwSize ? VirtualMemoryReserve(dwSize) : nullptr;
    if (!base || !VirtualMemoryCommit(base, 0, dwSize)) {
        if (base) VirtualMemoryRelease(base, dwSize);
        ReportNoMemory();
        return 0;
    }
    *lpBlock = PRIMBUFFER{static_cast<uint8_t*>(base), dwSize, 0, 0};
    return 1;
}

void FreePrimBuffer(PRIMBUFFER* lpBlock) {
    if (!lpBlock) return;
    // The release must cover the whole reserved range. A fixed block keeps 0 in dwReserved because
    // its reservation equals its size.
    if (lpBlock->lpMemory) VirtualMemoryRelease(lpBlock->lpMemory, lpBlock->dwReserved ? lpBlock->dwReserved : lpBlock->dwSize);
    *lpBlock = PRIMBUFFER{nullptr, 0, 0, 0};
}

void* AllocPrim(PRIMBUFFER* lpBlock, uint32_t dwBytes) {
    if (!lpBlock || !lpBlock->lpMemory) return nullptr;
    // Records stay 8-byte aligned: they hold native pointers.
    uint64_t need = static_cast<uint64_t>(lpBlock->dwUsed) + ((static_cast<uint64_t>(dwBytes) + 7) & ~7ull);
    // The sum is 64-bit, so a huge request cannot wrap. With 8 bytes used, a request for 13 is
    // rounded to 16 and need becomes 24.
    if (need > lpBlock->dwSize) {
        // From 0x200000, a need of 0x500000 doubles twice to 0x800000, and only the added part is
        // committed. A fixed block always fails here, as its dwReserved is 0.
        uint64_t size = lpBlock->dwSize;
        while (size < need) size *= 2;
        // The block grows where it lies: the committed part doubles inside the reservation.
        if (size > lpBlock->dwReserved ||
            !VirtualMemoryCommit(lpBlock->lpMemory, lpBlock->dwSize, static_cast<std::size_t>(size - lpBlock->dwSize))) {
            ReportNoMemory();
            return nullptr;
        }
        lpBlock->dwSize = static_cast<uint32_t>(size);
    }
    void* p = lpBlock->lpMemory + lpBlock->dwUsed;
    lpBlock->dwUsed = static_cast<uint32_t>(need);
    return p;
}

// Sizes are not rounded, so record alignment depends on the sizes passed in.
void* AllocPoolRecord(PRIMBUFFER* lpBlock, uint32_t dwBytes) {
    if (!lpBlock) return nullptr;
    uint64_t need = static_cast<uint64_t>(lpBlock->dwUsed) + dwBytes;
    if (!lpBlock->lpMemory || need > lpBlock->dwSize) {
        ErrorExit(ERRID_LIMIT, "", "");
        if (dwBytes > sizeof g_abyScratch) return nullptr;
        // All overflow records share this memory, so each new one wipes the one before.
        std::memset(g_abyScratch, 0, sizeof g_abyScratch);
        return g_abyScratch;
    }
    void* p = lpBlock->lpMemory + lpBlock->dwUsed;
    lpBlock->dwUsed = static_cast<uint32_t>(need);
    return p;
}

// The memory stays committed and keeps its old bytes, so new records are not zeroed.
void ResetPrimBuffer(PRIMBUFFER* lpBlock) {
    if (lpBlock) lpBlock->dwUsed = 0;
}

int IsInPrimBuffer(const PRIMBUFFER* lpBlock, const void* lpAddress) {
    if (!lpBlock || !lpBlock->lpMemory) return 0;
    auto a = reinterpret_cast<uintptr_t>(lpAddress), b = reinterpret_cast<uintptr_t>(lpBlock->lpMemory);
    return a >= b && a < b + lpBlock->dwUsed;
}
