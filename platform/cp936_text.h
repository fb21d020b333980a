// Walking and comparing code-page-936 byte strings.
//
// A lead byte is 0x81-0xFE. A character is a lead byte and the byte after it, unless that byte is the
// end of the text (then the lead byte stands alone), or else one byte. Every walk starts at the start
// of the text, so a trail byte equal to '\\' or '.' is never taken for one. Nothing here depends on
// the process locale.
#pragma once

#include <cstddef>
#include <string_view>

inline bool Cp936IsLeadByte(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// Single-byte A-Z folded to a-z; every other byte unchanged.
inline char Cp936FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length in bytes of the character at p in a zero-terminated text: 0 at the terminator, else 1 or 2.
inline size_t Cp936CharLength(const char* p) {
    if (*p == '\0') return 0;
    return (Cp936IsLeadByte(p[0]) && p[1] != '\0') ? 2 : 1;
}

// Length of the character at byte i of a text of n bytes (the end of the view ends the text, and so
// does a zero byte): 0 at or past the end, else 1 or 2.
inline size_t Cp936CharLength(std::string_view text, size_t i) {
    if (i >= text.size() || text[i] == '\0') return 0;
    return (Cp936IsLeadByte(text[i]) && i + 1 < text.size() && text[i + 1] != '\0') ? 2 : 1;
}

// The character after the one at p; p itself at the terminator.
inline const char* Cp936NextChar(const char* p) { return p + Cp936CharLength(p); }
inline char* Cp936NextChar(char* p) { return p + Cp936CharLength(p); }

// First and last character equal to the single byte c (walking characters), or NULL.
const char* Cp936FindChar(const char* text, char c);
const char* Cp936FindLastChar(const char* text, char c);
inline char* Cp936FindChar(char* text, char c) {
    return const_cast<char*>(Cp936FindChar(static_cast<const char*>(text), c));
}
inline char* Cp936FindLastChar(char* text, char c) {
    return const_cast<char*>(Cp936FindLastChar(static_cast<const char*>(text), c));
}

// The longest length up to limit bytes at which the text can be cut without splitting a character:
// the text's own length when it is shorter, else limit, or limit - 1 when the character that starts at
// limit - 1 is a double-byte one.
size_t Cp936CutLength(std::string_view text, size_t limit);
size_t Cp936CutLength(const char* text, size_t limit);

// Comparison without regard to case: only single-byte A-Z/a-z fold; a double-byte character compares
// whole, its trail byte never folded. Results as strcmp's sign (<0, 0, >0) over the folded bytes.
int Cp936CompareNoCase(std::string_view a, std::string_view b);
inline bool Cp936EqualNoCase(std::string_view a, std::string_view b) { return Cp936CompareNoCase(a, b) == 0; }
