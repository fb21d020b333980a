// Views of a VBUFFER as items: string buffers (texts of varying length one after another), array
// buffers (fixed-size records by index) and link buffers (fixed-size slots chained by index).
// Misuse is reported on the debugger output with the operation's name and answered with NULL, -1 or
// an unchanged count. Every walk stays inside the used bytes, whatever they hold.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"

// One item of a string buffer: the size word, then the zero-terminated, zero-padded text
// (dwSize - 4 bytes; none in an item of size 4).
struct STRINGITEM {
    uint32_t dwSize;  // bytes of the whole item including this word; a multiple of 4
};

// Link words that open every slot of a link buffer; any other value is the next slot's index.
inline constexpr int32_t LINK_FREE = -1;
inline constexpr int32_t LINK_END = -2;

// String buffer.
STRINGITEM* GetStringHead(const VBUFFER* lpBuffer, uint32_t dwIndex);
STRINGITEM* GetStringItem(const VBUFFER* lpBuffer, uint32_t dwIndex);
char* GetStringBuffer(const VBUFFER* lpBuffer, int nIndex);
int ChangeStringBuffer(VBUFFER* lpBuffer, uint32_t dwIndex, const char* lpszText);

// Views the string list nested in a string item (its size word, a u32 count, then the items)
// without copying. Returns 1, or 0 (an empty view) for an item too small to hold a list.
int AttachStringList(VBUFFER* lpList, const STRINGITEM* lpItem);

// Array buffer.
void* GetArrayPointer(const VBUFFER* lpBuffer, uint32_t dwIndex);
void* GetArrayPointerNoCheck(const VBUFFER* lpBuffer, uint32_t dwIndex);
void* InsertArrayPointer(VBUFFER* lpBuffer, uint32_t dwIndex);
void* AddArrayPointer(VBUFFER* lpBuffer);
int DeleteArrayPointer(VBUFFER* lpBuffer, uint32_t dwIndex);
uint32_t SetArrayCount(VBUFFER* lpBuffer, uint32_t dwCount);
uint32_t SetArrayCountFree(VBUFFER* lpBuffer, uint32_t dwCount);

// Link buffer.
uint32_t CreateLinkBuffer(VBUFFER* lpBuffer, uint32_t dwInitialSize, uint32_t dwItemSize, uint32_t dwMaximumSize);
void* InsertHeadLinkPointer(VBUFFER* lpBuffer, int32_t* lpHead);
void* InsertTailLinkPointer(VBUFFER* lpBuffer, int32_t* lpHead);
void* GetLinkBuffer(const VBUFFER* lpBuffer, const int32_t* lpHead, uint32_t dwNth);
void RemoveLinkPointer(VBUFFER* lpBuffer, int32_t* lpPrevLink, void* lpSlot);
uint32_t FreeLinkChain(VBUFFER* lpBuffer, int32_t* lpHead);
uint32_t SetLinkCount(VBUFFER* lpBuffer, uint32_t dwCount);
int32_t AllocLinkSlot(VBUFFER* lpBuffer);
