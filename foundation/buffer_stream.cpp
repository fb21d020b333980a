/*
 * Saves buffers to a file and loads them back, staging the packed block in g_PackWorkBuffer both
 * ways. CreateWorkBuffers must therefore have succeeded before a stream with content is handled,
 * and calls must not overlap. WriteBuffer packs before it writes, because the block size precedes
 * the block. ReadBuffer checks the description, block size and block header in turn, and sets the
 * target's fields last.
 */
#include "foundation/buffer_stream.h"

#include "foundation/lzh.h"

namespace {

// The writer of this format packs into the 16 MiB packing buffer, with 4 bytes for the header.
constexpr uint32_t kMaxStreamUsed = 0x1000000 - 4;
constexpr uint32_t kStoredMark = 0x80000000u;

// Building the value byte by byte fixes the file order to little-endian on whatever host runs
// this.
uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

bool WriteAll(const void* lpData, std::size_t size, FILE* fp) { return std::fwrite(lpData, 1, size, fp) == size; }

bool ReadAll(void* lpData, std::size_t size, FILE* fp) { return std::fread(lpData, 1, size, fp) == size; }

bool ReadLe32(uint32_t* lpValue, FILE* fp) {
    uint8_t bytes[4];
    if (!ReadAll(bytes, 4, fp)) return false;
    *lpValue = LoadLe32(bytes);
    return true;
}

void StoreDescription(uint8_t* p, const VBUFSTREAM& desc) {
    StoreLe32(p, desc.dwUsed);
    StoreLe32(p + 4, desc.dwCount);
    StoreLe32(p + 8, desc.dwItemSize);
    StoreLe32(p + 12, desc.dwFill);
}

VBUFSTREAM LoadDescription(const uint8_t* p) {
    return VBUFSTREAM{LoadLe32(p), LoadLe32(p + 4), LoadLe32(p + 8), LoadLe32(p + 12)};
}

void SetDescription(VBUFFER* lpBuffer, const VBUFSTREAM& desc) {
    lpBuffer->dwUsed = desc.dwUsed;
    lpBuffer->dwCount = desc.dwCount;
    lpBuffer->dwItemSize = desc.dwItemSize;
    lpBuffer->dwFill = desc.dwFill;
}

}  // namespace

int WriteBuffer(const VBUFFER* lpBuffer, FILE* fp) {
    uint8_t head[20];
    StoreDescription(head, VBUFSTREAM{lpBuffer->dwUsed, lpBuffer->dwCount, lpBuffer->dwItemSize, lpBuffer->dwFill});
    if (lpBuffer->dwUsed == 0) return WriteAll(head, 16, fp) ? 1 : 0;

    // The packing buffer must hold a stored block before anything is written.
    if (g_PackWorkBuffer.lpBase == nullptr || lpBuffer->dwUsed > UINT32_MAX - 4) return 0;
    ClearBuffer(&g_PackWorkBuffer);
    if (!ReserveBuffer(&g_PackWorkBuffer, lpBuffer->dwUsed + 4)) return 0;
    const uint32_t dwBlockSize = LzhEncodeBlock(lpBuffer->lpBase, g_PackWorkBuffer.lpBase, lpBuffer->dwUsed);
    StoreLe32(head + 16, dwBlockSize);
    if (!WriteAll(head, 20, fp)) return 0;
    return WriteAll(g_PackWorkBuffer.lpBase, dwBlockSize, fp) ? 1 : 0;
}

int ReadBuffer(VBUFFER* lpBuffer, FILE* fp) {
    // Everything is read and checked before the target is created or cleared: a short or broken
    // stream leaves it untouched, and the caller reports the broken file.
    uint8_t bytes[16];
    if (!ReadAll(bytes, 16, fp)) return 0;
    const VBUFSTREAM desc = LoadDescription(bytes);
    // The product is taken in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32. Item size
    // 0 means items of varying size, which have no product to check.
    if (desc.dwItemSize > 0 && static_cast<uint64_t>(desc.dwCount) * desc.dwItemSize > desc.dwUsed) return 0;
    if (desc.dwUsed == 0) {
        // An empty stream leaves the target's memory as it is, and a target without memory still
        // has none.
        SetDescription(lpBuffer, desc);
        return 1;
    }
    // This cap also keeps the later dwUsed + 4 from wrapping.
    if (desc.dwUsed > kMaxStreamUsed) return 0;
    // Refused here because ReserveBuffer would discover it only after the target had been cleared.
    if (lpBuffer->lpBase != nullptr && desc.dwUsed > lpBuffer->dwReserved) return 0;

    uint32_t dwBlockSize;
    if (!ReadLe32(&dwBlockSize, fp)) return 0;
    if (dwBlockSize < 4 || dwBlockSize > desc.dwUsed + 4) return 0;
    if (g_PackWorkBuffer.lpBase == nullptr) return 0;
    ClearBuffer(&g_PackWorkBuffer);
    if (!ReserveBuffer(&g_PackWorkBuffer, dwBlockSize)) return 0;
    const uint8_t* lpBlock = g_PackWorkBuffer.lpBase;
    if (!ReadAll(g_PackWorkBuffer.lpBase, dwBlockSize, fp)) return 0;
    const uint32_t dwHeader = LoadLe32(lpBlock);
    if ((dwHeader & kStoredMark) != 0) {
        // For 100 used bytes the header is 0x80000064 and the block must hold at least 104 bytes;
        // the earlier upper limit makes that exactly 104.
        if ((dwHeader & ~kStoredMark) != desc.dwUsed || desc.dwUsed > dwBlockSize - 4) return 0;
    } else if (dwHeader != desc.dwUsed) {
        return 0;
    }

    if (lpBuffer->lpBase == nullptr) {
        if (CreateBuffer(lpBuffer, desc.dwUsed, desc.dwFill, desc.dwItemSize, desc.dwUsed) == 0) return 0;
    }
    // ReserveBuffer counts from dwUsed, so the old contents must be dropped first or they would
    // add to the need.
    ClearBuffer(lpBuffer);
    if (!ReserveBuffer(lpBuffer, desc.dwUsed)) return 0;
    // Damage found only while unpacking leaves the target cleared; the description is never set
    // over partial bytes.
    if (LzhDecodeBlock(lpBlock, dwBlockSize, lpBuffer->lpBase, desc.dwUsed) != desc.dwUsed) return 0;
    SetDescription(lpBuffer, desc);
    return 1;
}
