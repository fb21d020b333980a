/*
 * Copies, joins, cuts and splits code-page-936 text without keeping state. The bounded copies let
 * Cp936CutLength choose how many source bytes fit, and zero the rest of the destination, which
 * supplies the terminator.
 */
#include "foundation/str_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/cp936_text.h"

// Numbers come from game data and may be any value: the step wraps as on a 32-bit machine instead
// of overflowing.
int IndexToNumber(int nIndex) { return nIndex < 0 ? 0 : static_cast<int>(static_cast<unsigned>(nIndex) + 1u); }

int NumberToIndex(int nNumber) { return static_cast<int>(static_cast<unsigned>(nNumber) - 1u); }

void SafeFree(void* p) {
    if (p != nullptr) free(p);
}

char* StrCopyLimit(char* lpDest, const char* lpSrc, uint32_t dwSize) {
    if (dwSize == 0) return lpDest;
    size_t n = Cp936CutLength(lpSrc, dwSize - 1);
    // The length is at most dwSize - 1, so the fill below writes at least one zero. Moving before
    // filling lets the source overlap the destination.
    memmove(lpDest, lpSrc, n);
    memset(lpDest + n, 0, dwSize - n);
    return lpDest;
}

char* StrCatLimit(char* lpDest, const char* lpSrc, int nSize) {
    if (nSize <= 0) return lpDest;
    size_t size = static_cast<size_t>(nSize);
    size_t used = strnlen(lpDest, size);
    if (used >= size) return lpDest;  // no terminator within nSize bytes: already full
    memset(lpDest + used, 0, size - used);
    // With size 8 and 5 bytes used, at most 2 bytes are added and the last one stays zero.
    size_t n = Cp936CutLength(lpSrc, size - 1 - used);
    memcpy(lpDest + used, lpSrc, n);
    return lpDest;
}

void CutLeadByteAt(char* lpText, uint32_t dwCut) {
    if (dwCut == 0 || strnlen(lpText, static_cast<size_t>(dwCut) + 1) <= dwCut) return;
    // The walk starts at the front because a byte's role depends on those before it. With dwCut 4,
    // three single bytes and then a double-byte character, i is 3 and the text ends there.
    for (uint32_t i = 0; i < dwCut;) {
        size_t len = Cp936CharLength(lpText + i);
        if (len == 2 && i == dwCut - 1) {
            lpText[i] = '\0';
            return;
        }
        i += static_cast<uint32_t>(len);
    }
}

const char* SplitFirstLine(const char* lpText, uint32_t* lpLength) {
    const char* prev = nullptr;
    for (const char* p = lpText; *p != '\0';) {
        size_t len = Cp936CharLength(p);
        if (len == 1 && *p == '\n') {
            uint32_t n = static_cast<uint32_t>(p - lpText);
            // For "ab\r\ncd" the LF is at 3 and prev at 2, so the length becomes 2.
            if (prev != nullptr && p - prev == 1 && *prev == '\r') --n;
            *lpLength = n;
            return p + 1;
        }
        prev = p;
        p += len;
    }
    *lpLength = static_cast<uint32_t>(strlen(lpText));
    return nullptr;
}

char* StrCopyField(char* lpDest, uint32_t dwSize, const char* lpField, uint32_t dwFieldBytes) {
    if (dwSize == 0) return lpDest;
    const size_t field = strnlen(lpField, dwFieldBytes);
    const size_t n = Cp936CutLength(std::string_view(lpField, field), dwSize - 1);
    memmove(lpDest, lpField, n);
    memset(lpDest + n, 0, dwSize - n);
    return lpDest;
}
