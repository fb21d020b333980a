// Text helpers that never split a double-byte character, and small number and memory helpers.
#pragma once

#include <cstdint>

// index + 1, or 0 (no item) for a negative index.
int IndexToNumber(int nIndex);
// number - 1, or -1 for 0.
int NumberToIndex(int nNumber);

// Frees p when it is not NULL.
void SafeFree(void* p);

// Zeroes all dwSize bytes of lpDest, then copies at most dwSize - 1 bytes of lpSrc without ending on a
// lone lead byte. Size 0 writes nothing.
char* StrCopyLimit(char* lpDest, const char* lpSrc, uint32_t dwSize);

// Appends lpSrc so that lpDest holds at most nSize - 1 bytes, without ending on a lone lead byte; the
// free bytes behind the old end are zeroed first. Nothing happens for a size of 0 or less, or when
// lpDest has no terminator within nSize bytes.
char* StrCatLimit(char* lpDest, const char* lpSrc, int nSize);

// Prepares a cut at dwCut bytes: when the text is longer than that and its byte dwCut - 1 begins a
// double-byte character, the text is ended at byte dwCut - 1. dwCut 0 does nothing.
void CutLeadByteAt(char* lpText, uint32_t dwCut);

// The text after the first LF (walking characters), with *lpLength the bytes before the LF, less a CR
// right before it; without an LF, NULL and the length of the whole text.
const char* SplitFirstLine(const char* lpText, uint32_t* lpLength);
inline char* SplitFirstLine(char* lpText, uint32_t* lpLength) {
    return const_cast<char*>(SplitFirstLine(static_cast<const char*>(lpText), lpLength));
}

// Copies a fixed text field of dwFieldBytes (not necessarily terminated) into lpDest of dwSize
// bytes: up to the field's first zero, at most dwSize - 1 bytes, never ending on a lone lead byte.
char* StrCopyField(char* lpDest, uint32_t dwSize, const char* lpField, uint32_t dwFieldBytes);
