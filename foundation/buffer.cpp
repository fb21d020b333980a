/*
 * Manages buffers that reserve their full address range at creation and commit pages as they fill.
 * CreateBuffer sets the bound, ReserveBuffer finds a new size by doubling, and ExpandBuffer does
 * the commit and the fill. Callers reserve room first, write the bytes, then raise dwUsed and
 * dwCount themselves. Failures reach the shared hook through ReportBufferError, and nothing here
 * locks the hook or the two work buffers.
 */
#include "foundation/buffer.h"

#include <cstring>

#include "foundation/cp936.h"
#include "platform/debug_output.h"
#include "platform/virtual_memory.h"

BUFFERERRORPROC g_lpfnBufferError = nullptr;
VBUFFER g_StringWorkBuffer;
VBUFFER g_PackWorkBuffer;

namespace {

constexpr uint64_t kReserveUnit = 65536;
constexpr uint64_t kCommitUnit = 4096;
constexpr uint32_t kWorkBufferReservation = 0x1000000;

// Rounds a size up to a multiple of unit, 0 counting as 1; in 64 bits, so nothing wraps.
uint64_t RoundSize(uint32_t dwSize, uint64_t unit) {
    uint64_t n = dwSize == 0 ? 1 : dwSize;
    return (n + unit - 1) / unit * unit;
}

// Writes the fill word over dwBytes / 4 whole words from lpStart. Fresh pages already read as zero.
void FillWords(uint8_t* lpStart, uint32_t dwBytes, uint32_t dwFill) {
    if (dwFill == 0) return;
    for (uint32_t i = 0; i + 4 <= dwBytes; i += 4) std::memcpy(lpStart + i, &dwFill, 4);
}

}  // namespace

BUFFERERRORPROC SetBufferErrorHook(BUFFERERRORPROC lpfnHook) {
    BUFFERERRORPROC lpfnOld = g_lpfnBufferError;
    g_lpfnBufferError = lpfnHook;
    return lpfnOld;
}

void ReportBufferError(const VBUFFER* lpBuffer, int nCode) {
    if (g_lpfnBufferError != nullptr) g_lpfnBufferError(nCode, lpBuffer->dwTag);
}

// An earlier reservation must be freed before this call, because the record is wiped unread. The
// wipe also sets dwTag to 0, so failures reported from here carry tag 0 and a caller sets its tag
// afterwards.
uint32_t CreateBuffer(VBUFFER* lpBuffer, uint32_t dwInitialSize, uint32_t dwFill, uint32_t dwItemSize,
                      uint32_t dwMaximumSize) {
    *lpBuffer = VBUFFER{};
    const uint64_t reservation = RoundSize(dwMaximumSize, kReserveUnit);
    const uint64_t commitment = RoundSize(dwInitialSize, kCommitUnit);
    // A maximum above 0xFFFF0000 rounds up to 0x100000000, which dwReserved cannot hold, so it
    // fails as a reservation error.
    void* lpBase = reservation <= UINT32_MAX ? VirtualMemoryReserve(reservation) : nullptr;
    if (lpBase == nullptr) {
        ReportBufferError(lpBuffer, BUFERR_RESERVE);
        return 0;
    }
    // An initial size of 70000 rounds to 73728 and is refused when a maximum of 65536 reserves
    // just 65536.
    if (commitment > reservation || !VirtualMemoryCommit(lpBase, 0, commitment)) {
        VirtualMemoryRelease(lpBase, reservation);
        ReportBufferError(lpBuffer, BUFERR_COMMIT);
        return 0;
    }
    lpBuffer->lpBase = static_cast<uint8_t*>(lpBase);
    lpBuffer->dwItemSize = dwItemSize;
    lpBuffer->dwCommitted = static_cast<uint32_t>(commitment);
    lpBuffer->dwReserved = static_cast<uint32_t>(reservation);
    lpBuffer->dwFill = dwFill;
    FillWords(lpBuffer->lpBase, lpBuffer->dwCommitted, dwFill);
    return lpBuffer->dwCommitted;
}

uint32_t ExpandBuffer(VBUFFER* lpBuffer, uint32_t dwNewSize) {
    // Asking for the present size counts as a failure too; ReserveBuffer depends on the unchanged
    // result to end its loop at the reservation limit.
    if (dwNewSize <= lpBuffer->dwCommitted) {
        DebugOutputWrite("尺寸无法缩小。ExpandBuffer\n"_cp936);
        ReportBufferError(lpBuffer, BUFERR_SIZE);
        return lpBuffer->dwCommitted;
    }
    if (dwNewSize > lpBuffer->dwReserved) {
        DebugOutputWrite("无法放大至预定尺寸大小以上。ExpandBuffer\n"_cp936);
        ReportBufferError(lpBuffer, BUFERR_SIZE);
        return lpBuffer->dwCommitted;
    }
    const uint32_t dwOld = lpBuffer->dwCommitted;
    if (!VirtualMemoryCommit(lpBuffer->lpBase, dwOld, dwNewSize - dwOld)) {
        DebugOutputWrite("尺寸放大失败。ExpandBuffer\n"_cp936);
        ReportBufferError(lpBuffer, BUFERR_COMMIT);
        return dwOld;
    }
    FillWords(lpBuffer->lpBase + dwOld, dwNewSize - dwOld, lpBuffer->dwFill);
    lpBuffer->dwCommitted = dwNewSize;
    return dwNewSize;
}

int ReserveBuffer(VBUFFER* lpBuffer, uint32_t dwExtra) {
    const uint64_t need = static_cast<uint64_t>(lpBuffer->dwUsed) + dwExtra;
    // With 4096 committed, 4000 used and 10000 extra the need is 14000, so the commitment goes to
    // 8192 and then 16384.
    while (need > lpBuffer->dwCommitted) {
        uint64_t request = 2 * static_cast<uint64_t>(lpBuffer->dwCommitted);
        if (request >= lpBuffer->dwReserved) request = lpBuffer->dwReserved;
        const uint32_t dwBefore = lpBuffer->dwCommitted;
        if (ExpandBuffer(lpBuffer, static_cast<uint32_t>(request)) == dwBefore) return 0;
    }
    return 1;
}

int FreeBuffer(VBUFFER* lpBuffer) {
    if (lpBuffer->lpBase == nullptr) return 0;
    int nReleased = 0;
    if (lpBuffer->dwAttached == 0) {
        VirtualMemoryRelease(lpBuffer->lpBase, lpBuffer->dwReserved);
        nReleased = 1;
    }
    const uint32_t dwTag = lpBuffer->dwTag;
    const uint32_t dwFill = lpBuffer->dwFill;
    *lpBuffer = VBUFFER{};
    lpBuffer->dwTag = dwTag;
    lpBuffer->dwFill = dwFill;
    return nReleased;
}

VBUFFER* ClearBuffer(VBUFFER* lpBuffer) {
    lpBuffer->dwUsed = 0;
    lpBuffer->dwCount = 0;
    return lpBuffer;
}

int CopyBuffer(VBUFFER* lpDest, const VBUFFER* lpSource) {
    if (lpDest == lpSource) return 1;
    ClearBuffer(lpDest);
    // The result is ignored because the used bytes may fit even when the source's whole commitment
    // does not: 131072 committed with 50000 used still copies into a 65536-byte reservation.
    ReserveBuffer(lpDest, lpSource->dwCommitted);
    // Copy only what the destination holds: a growth that stopped short must not run past it.
    const uint32_t dwBytes =
        lpSource->dwCommitted < lpDest->dwCommitted ? lpSource->dwCommitted : lpDest->dwCommitted;
    if (dwBytes < lpSource->dwUsed) return 0;  // the hook has had the report; the destination stays empty
    if (dwBytes > 0) std::memcpy(lpDest->lpBase, lpSource->lpBase, dwBytes);
    lpDest->dwUsed = lpSource->dwUsed;
    lpDest->dwCount = lpSource->dwCount;
    lpDest->dwItemSize = lpSource->dwItemSize;
    lpDest->dwTag = lpSource->dwTag;
    lpDest->dwFill = lpSource->dwFill;
    return 1;
}

// Unlike CopyBuffer this gives the destination a new reservation, so pointers into its old one
// become invalid, and its tag ends up 0.
int CloneBuffer(VBUFFER* lpDest, const VBUFFER* lpSource, int bExact) {
    if (lpDest == lpSource) return 1;
    FreeBuffer(lpDest);
    const uint32_t dwMaximum = bExact ? lpSource->dwCommitted : lpSource->dwReserved;
    if (CreateBuffer(lpDest, lpSource->dwCommitted, lpSource->dwFill, lpSource->dwItemSize, dwMaximum) == 0)
        return 0;
    if (lpSource->dwCommitted > 0) std::memcpy(lpDest->lpBase, lpSource->lpBase, lpSource->dwCommitted);
    lpDest->dwUsed = lpSource->dwUsed;
    lpDest->dwCount = lpSource->dwCount;
    return 1;
}

// A reservation the record still holds must be freed first, since the record is overwritten.
// Committed and reserved sizes are equal, so ExpandBuffer refuses all growth.
void AttachBuffer(VBUFFER* lpBuffer, void* lpMemory, uint32_t dwSize, uint32_t dwCount, uint32_t dwItemSize) {
    *lpBuffer = VBUFFER{};
    lpBuffer->lpBase = static_cast<uint8_t*>(lpMemory);
    lpBuffer->dwUsed = dwSize;
    lpBuffer->dwCommitted = dwSize;
    lpBuffer->dwReserved = dwSize;
    lpBuffer->dwCount = dwCount;
    lpBuffer->dwItemSize = dwItemSize;
    lpBuffer->dwAttached = 1;
}

int CreateWorkBuffers() {
    if (CreateBuffer(&g_StringWorkBuffer, 65536, 0, 0, kWorkBufferReservation) == 0) return 0;
    // If this one fails the string buffer stays allocated; FreeWorkBuffers can still be called, as
    // FreeBuffer skips a record without a base.
    if (CreateBuffer(&g_PackWorkBuffer, 4096, 0x06400000, 0, kWorkBufferReservation) == 0) return 0;
    return 1;
}

void FreeWorkBuffers() {
    FreeBuffer(&g_StringWorkBuffer);
    FreeBuffer(&g_PackWorkBuffer);
}
