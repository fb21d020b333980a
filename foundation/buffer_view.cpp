#include "foundation/buffer_view.h"

#include <cstring>

#include "foundation/cp936.h"
#include "platform/debug_output.h"

namespace {

uint32_t LoadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Offset of string item dwIndex, or -1 when the index is out of range or the walk meets an item
// that does not fit the used bytes (the bytes may come from a file).
int64_t FindStringItem(const VBUFFER* lpBuffer, uint32_t dwIndex) {
    if (dwIndex >= lpBuffer->dwCount) return -1;
    const uint64_t used = lpBuffer->dwUsed;
    uint64_t offset = 0;
    for (uint32_t i = 0;; ++i) {
        if (offset + 4 > used) return -1;
        const uint32_t dwSize = LoadWord(lpBuffer->lpBase + offset);
        if (dwSize < 4 || dwSize % 4 != 0 || offset + dwSize > used) return -1;
        if (i == dwIndex) return static_cast<int64_t>(offset);
        offset += dwSize;
    }
}

// Refuses an item operation on a buffer whose items cannot hold what the operation writes.
bool RefuseItemSize(const VBUFFER* lpBuffer, uint32_t dwMinimum, const char* lpszText) {
    if (lpBuffer->dwItemSize >= dwMinimum) return false;
    if (lpszText != nullptr) DebugOutputWrite(lpszText);
    ReportBufferError(lpBuffer, BUFERR_SIZE);
    return true;
}

// Where item n begins, never past the used end (a record may carry fewer items than bytes).
uint64_t ItemOffset(const VBUFFER* lpBuffer, uint32_t dwIndex) {
    const uint64_t offset = static_cast<uint64_t>(dwIndex) * lpBuffer->dwItemSize;
    return offset < lpBuffer->dwUsed ? offset : lpBuffer->dwUsed;
}

// Appends zeroed items until there are dwCount; with bFree each new item opens with LINK_FREE.
uint32_t AppendItems(VBUFFER* lpBuffer, uint32_t dwCount, bool bFree) {
    if (dwCount <= lpBuffer->dwCount) return lpBuffer->dwCount;
    const uint32_t dwItemSize = lpBuffer->dwItemSize;
    const uint64_t bytes = static_cast<uint64_t>(dwCount - lpBuffer->dwCount) * dwItemSize;
    // A difference beyond 32 bits can never fit a reservation; asking for the most still reports.
    if (!ReserveBuffer(lpBuffer, bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes)))
        return lpBuffer->dwCount;
    uint8_t* lpNew = lpBuffer->lpBase + ItemOffset(lpBuffer, lpBuffer->dwCount);
    std::memset(lpNew, 0, bytes);
    if (bFree) {
        const uint32_t dwMark = dwItemSize < 4 ? dwItemSize : 4;
        for (uint64_t off = 0; off < bytes; off += dwItemSize) std::memset(lpNew + off, 0xFF, dwMark);
    }
    lpBuffer->dwUsed += static_cast<uint32_t>(bytes);
    lpBuffer->dwCount = dwCount;
    return dwCount;
}

// The link word of slot nIndex, or NULL when the value is no slot of this buffer. Slots begin with
// an i32 link word, so a slot must also hold four bytes inside the used length.
int32_t* LinkWord(const VBUFFER* lpBuffer, int32_t nIndex) {
    if (nIndex < 0 || static_cast<uint32_t>(nIndex) >= lpBuffer->dwCount) return nullptr;
    const uint64_t offset = static_cast<uint64_t>(nIndex) * lpBuffer->dwItemSize;
    if (offset + 4 > lpBuffer->dwUsed) return nullptr;
    return reinterpret_cast<int32_t*>(lpBuffer->lpBase + offset);
}

int32_t LoadLink(const int32_t* lpLink) {
    int32_t v;
    std::memcpy(&v, lpLink, 4);
    return v;
}

void StoreLink(int32_t* lpLink, int32_t v) { std::memcpy(lpLink, &v, 4); }

}  // namespace

// String buffer -------------------------------------------------------------------------------

STRINGITEM* GetStringItem(const VBUFFER* lpBuffer, uint32_t dwIndex) {
    const int64_t offset = FindStringItem(lpBuffer, dwIndex);
    if (offset < 0) return nullptr;
    return reinterpret_cast<STRINGITEM*>(lpBuffer->lpBase + offset);
}

STRINGITEM* GetStringHead(const VBUFFER* lpBuffer, uint32_t dwIndex) {
    STRINGITEM* lpItem = GetStringItem(lpBuffer, dwIndex);
    if (lpItem == nullptr) DebugOutputWrite("Index不正确。GetStringHead\n"_cp936);
    return lpItem;
}

char* GetStringBuffer(const VBUFFER* lpBuffer, int nIndex) {
    if (nIndex == -1) return nullptr;
    STRINGITEM* lpItem = GetStringHead(lpBuffer, static_cast<uint32_t>(nIndex));
    if (lpItem == nullptr) return nullptr;
    const uint32_t dwSize = lpItem->dwSize;
    if (dwSize <= 4) return nullptr;
    char* lpszText = reinterpret_cast<char*>(lpItem) + 4;
    // Callers take the text as a C string; the bytes may come from a file.
    if (std::memchr(lpszText, 0, dwSize - 4) == nullptr) {
        DebugOutputWrite("Index不正确。GetStringHead\n"_cp936);
        return nullptr;
    }
    return lpszText;
}

int ChangeStringBuffer(VBUFFER* lpBuffer, uint32_t dwIndex, const char* lpszText) {
    const int64_t offset = FindStringItem(lpBuffer, dwIndex);
    if (offset < 0) {
        DebugOutputWrite("Index不正确。ChangeStringBuffer\n"_cp936);
        return -1;
    }
    if (g_StringWorkBuffer.lpBase == nullptr) return -1;
    const uint64_t length = std::strlen(lpszText);
    const uint64_t newRoom = length / 4 * 4 + 4;
    if (newRoom > UINT32_MAX) return -1;
    // The text may lie behind the item in this very buffer, where the move would overwrite it.
    ClearBuffer(&g_StringWorkBuffer);
    if (!ReserveBuffer(&g_StringWorkBuffer, static_cast<uint32_t>(newRoom))) return -1;
    std::memcpy(g_StringWorkBuffer.lpBase, lpszText, length);

    uint8_t* lpItem = lpBuffer->lpBase + offset;
    const uint32_t dwSize = LoadWord(lpItem);
    const uint64_t oldRoom = dwSize - 4;
    if (newRoom > oldRoom && !ReserveBuffer(lpBuffer, static_cast<uint32_t>(newRoom - oldRoom))) return -1;
    if (newRoom != oldRoom) {
        const uint64_t tailStart = static_cast<uint64_t>(offset) + dwSize;
        std::memmove(lpItem + 4 + newRoom, lpItem + dwSize, lpBuffer->dwUsed - tailStart);
        StoreWord(lpItem, static_cast<uint32_t>(newRoom + 4));
        lpBuffer->dwUsed = static_cast<uint32_t>(lpBuffer->dwUsed - oldRoom + newRoom);
    }
    std::memset(lpItem + 4, 0, newRoom);
    std::memcpy(lpItem + 4, g_StringWorkBuffer.lpBase, length);
    return static_cast<int>(dwIndex);
}

int AttachStringList(VBUFFER* lpList, const STRINGITEM* lpItem) {
    const uint32_t dwSize = lpItem->dwSize;
    uint8_t* lpBytes = reinterpret_cast<uint8_t*>(const_cast<STRINGITEM*>(lpItem));
    if (dwSize < 8) {
        AttachBuffer(lpList, lpBytes, 0, 0, 0);
        return 0;
    }
    AttachBuffer(lpList, lpBytes + 8, dwSize - 8, LoadWord(lpBytes + 4), 0);
    return 1;
}

// Array buffer --------------------------------------------------------------------------------

void* GetArrayPointer(const VBUFFER* lpBuffer, uint32_t dwIndex) {
    if (dwIndex >= lpBuffer->dwCount) return nullptr;
    return GetArrayPointerNoCheck(lpBuffer, dwIndex);
}

void* GetArrayPointerNoCheck(const VBUFFER* lpBuffer, uint32_t dwIndex) {
    return lpBuffer->lpBase + static_cast<uint64_t>(dwIndex) * lpBuffer->dwItemSize;
}

void* InsertArrayPointer(VBUFFER* lpBuffer, uint32_t dwIndex) {
    if (RefuseItemSize(lpBuffer, 1, nullptr)) return nullptr;
    const uint32_t dwItemSize = lpBuffer->dwItemSize;
    if (!ReserveBuffer(lpBuffer, dwItemSize)) return nullptr;
    // Item n lives at n * item size; an index past the end appends. Bytes from there to the used
    // end move up by one item.
    const uint32_t dwAt = dwIndex < lpBuffer->dwCount ? dwIndex : lpBuffer->dwCount;
    const uint64_t offset = ItemOffset(lpBuffer, dwAt);
    uint8_t* lpItem = lpBuffer->lpBase + offset;
    if (offset < lpBuffer->dwUsed) std::memmove(lpItem + dwItemSize, lpItem, lpBuffer->dwUsed - offset);
    lpBuffer->dwUsed += dwItemSize;
    lpBuffer->dwCount += 1;
    std::memset(lpItem, 0, dwItemSize);
    return lpItem;
}

void* AddArrayPointer(VBUFFER* lpBuffer) { return InsertArrayPointer(lpBuffer, lpBuffer->dwCount); }

int DeleteArrayPointer(VBUFFER* lpBuffer, uint32_t dwIndex) {
    if (dwIndex >= lpBuffer->dwCount) {
        DebugOutputWrite("Index不正确所以无法删除。DeleteArrayPointer\n"_cp936);
        return -1;
    }
    const uint64_t itemSize = lpBuffer->dwItemSize;
    const uint64_t start = dwIndex * itemSize;
    const uint64_t end = start + itemSize;
    if (end <= lpBuffer->dwUsed) {
        std::memmove(lpBuffer->lpBase + start, lpBuffer->lpBase + end, lpBuffer->dwUsed - end);
        lpBuffer->dwUsed -= static_cast<uint32_t>(itemSize);
    }
    lpBuffer->dwCount -= 1;
    return static_cast<int>(dwIndex);
}

uint32_t SetArrayCount(VBUFFER* lpBuffer, uint32_t dwCount) {
    if (RefuseItemSize(lpBuffer, 1, nullptr)) return lpBuffer->dwCount;
    return AppendItems(lpBuffer, dwCount, false);
}

uint32_t SetArrayCountFree(VBUFFER* lpBuffer, uint32_t dwCount) {
    if (RefuseItemSize(lpBuffer, 1, nullptr)) return lpBuffer->dwCount;
    return AppendItems(lpBuffer, dwCount, true);
}

// Link buffer ---------------------------------------------------------------------------------

uint32_t CreateLinkBuffer(VBUFFER* lpBuffer, uint32_t dwInitialSize, uint32_t dwItemSize, uint32_t dwMaximumSize) {
    if (dwItemSize < 4) {
        DebugOutputWrite("标签中没有使用点选项目时，无法使用可变缓冲装置。\n"_cp936);
        ReportBufferError(lpBuffer, BUFERR_SIZE);
        return 0;
    }
    return CreateBuffer(lpBuffer, dwInitialSize, 0xFFFFFFFFu, dwItemSize, dwMaximumSize);
}

int32_t AllocLinkSlot(VBUFFER* lpBuffer) {
    int32_t nSlot = -1;
    for (uint32_t i = 0; i < lpBuffer->dwCount; ++i) {
        const int32_t* lpLink = LinkWord(lpBuffer, static_cast<int32_t>(i));
        if (lpLink != nullptr && LoadLink(lpLink) == LINK_FREE) {
            nSlot = static_cast<int32_t>(i);
            break;
        }
    }
    if (nSlot < 0) {
        // The new slot, at index dwCount, must begin inside the used bytes or right at their end.
        if (static_cast<uint64_t>(lpBuffer->dwCount) * lpBuffer->dwItemSize > lpBuffer->dwUsed) return -1;
        if (!ReserveBuffer(lpBuffer, lpBuffer->dwItemSize)) return -1;
        nSlot = static_cast<int32_t>(lpBuffer->dwCount);
        lpBuffer->dwUsed += lpBuffer->dwItemSize;
        lpBuffer->dwCount += 1;
    }
    std::memset(GetArrayPointerNoCheck(lpBuffer, static_cast<uint32_t>(nSlot)), 0, lpBuffer->dwItemSize);
    return nSlot;
}

void* InsertHeadLinkPointer(VBUFFER* lpBuffer, int32_t* lpHead) {
    if (RefuseItemSize(lpBuffer, 4, "可变连接缓冲装置无法插入尺寸固定的资料。InsertHeadLinkPointer\n"_cp936))
        return nullptr;
    const int32_t nSlot = AllocLinkSlot(lpBuffer);
    if (nSlot < 0) return nullptr;
    int32_t* lpLink = static_cast<int32_t*>(GetArrayPointerNoCheck(lpBuffer, static_cast<uint32_t>(nSlot)));
    StoreLink(lpLink, LoadLink(lpHead));
    StoreLink(lpHead, nSlot);
    return lpLink;
}

void* InsertTailLinkPointer(VBUFFER* lpBuffer, int32_t* lpHead) {
    if (RefuseItemSize(lpBuffer, 4, "可变连接缓冲装置无法插入尺寸固定的资料。InsertTailLinkPointer\n"_cp936))
        return nullptr;
    // Find the last link word first, so that a broken chain takes no slot.
    int32_t* lpLast = lpHead;
    for (uint32_t dwSteps = 0; LoadLink(lpLast) != LINK_END; ++dwSteps) {
        int32_t* lpNext = LinkWord(lpBuffer, LoadLink(lpLast));
        if (lpNext == nullptr || dwSteps >= lpBuffer->dwCount) return nullptr;
        lpLast = lpNext;
    }
    const int32_t nSlot = AllocLinkSlot(lpBuffer);
    if (nSlot < 0) return nullptr;
    int32_t* lpLink = static_cast<int32_t*>(GetArrayPointerNoCheck(lpBuffer, static_cast<uint32_t>(nSlot)));
    StoreLink(lpLink, LINK_END);
    StoreLink(lpLast, nSlot);
    return lpLink;
}

void* GetLinkBuffer(const VBUFFER* lpBuffer, const int32_t* lpHead, uint32_t dwNth) {
    int32_t nSlot = LoadLink(lpHead);
    // A chain has at most dwCount slots; more steps would be a cycle.
    for (uint32_t i = 0; i < lpBuffer->dwCount; ++i) {
        int32_t* lpLink = LinkWord(lpBuffer, nSlot);
        if (lpLink == nullptr) break;
        if (i == dwNth) return lpLink;
        nSlot = LoadLink(lpLink);
    }
    DebugOutputWrite("找不到指定的项目。GetLinkBuffer\n"_cp936);
    return nullptr;
}

void RemoveLinkPointer(VBUFFER* /*lpBuffer*/, int32_t* lpPrevLink, void* lpSlot) {
    int32_t* lpLink = static_cast<int32_t*>(lpSlot);
    StoreLink(lpPrevLink, LoadLink(lpLink));
    StoreLink(lpLink, LINK_FREE);
}

uint32_t FreeLinkChain(VBUFFER* lpBuffer, int32_t* lpHead) {
    uint32_t dwFreed = 0;
    int32_t nSlot = LoadLink(lpHead);
    while (dwFreed < lpBuffer->dwCount) {
        int32_t* lpLink = LinkWord(lpBuffer, nSlot);
        // A free slot belongs to no chain: meeting one means the chain looped back on itself.
        if (lpLink == nullptr || LoadLink(lpLink) == LINK_FREE) break;
        nSlot = LoadLink(lpLink);
        StoreLink(lpLink, LINK_FREE);
        ++dwFreed;
    }
    StoreLink(lpHead, LINK_END);
    return dwFreed;
}

uint32_t SetLinkCount(VBUFFER* lpBuffer, uint32_t dwCount) {
    if (RefuseItemSize(lpBuffer, 4, "没有指定可变连接缓冲装置的项目数。SetLinkCount\n"_cp936)) return lpBuffer->dwCount;
    return AppendItems(lpBuffer, dwCount, true);
}
