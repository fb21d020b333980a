/*
 * Searches, cuts and compares strings in loops that advance by whole characters until the length
 * comes back as 0. No state is kept and nothing is allocated, so returned pointers point into the
 * caller's own text.
 */
#include "platform/cp936_text.h"

#include <cstdint>
#include <cstring>

const char* Cp936FindChar(const char* text, char c) {
    for (const char* p = text; *p != '\0';) {
        size_t len = Cp936CharLength(p);
        if (len == 1 && *p == c) return p;
        p += len;
    }
    return nullptr;
}

const char* Cp936FindLastChar(const char* text, char c) {
    const char* found = nullptr;
    for (const char* p = text; *p != '\0';) {
        size_t len = Cp936CharLength(p);
        if (len == 1 && *p == c) found = p;
        p += len;
    }
    return found;
}

size_t Cp936CutLength(std::string_view text, size_t limit) {
    size_t i = 0;
    for (;;) {
        // A two-byte step skips a trail byte that happens to equal c.
        size_t len = Cp936CharLength(text, i);
        // For bytes 41 B0 A1 and limit 2, the pair would end at 3, so the cut is 1.
        if (len == 0 || i + len > limit) return i;
        i += len;
    }
}

size_t Cp936CutLength(const char* text, size_t limit) {
    // Never look further than one byte past the limit: the text may have no terminator within reach.
    size_t reach = limit < SIZE_MAX ? limit + 1 : limit;
    return Cp936CutLength(std::string_view(text, strnlen(text, reach)), limit);
}

int Cp936CompareNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    for (;;) {
        size_t la = Cp936CharLength(a, i);
        size_t lb = Cp936CharLength(b, j);
        // One text has ended: the longer one is greater, and two ending together are equal.
        if (la == 0 || lb == 0) return (la != 0) - (lb != 0);
        // Single-byte characters compare folded; the bytes of a double-byte one compare as they are.
        unsigned char ca = static_cast<unsigned char>(la == 1 ? Cp936FoldAscii(a[i]) : a[i]);
        unsigned char cb = static_cast<unsigned char>(lb == 1 ? Cp936FoldAscii(b[j]) : b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        // Equal first bytes can differ in length when a lead byte stands alone at the end of one
        // text.
        if (la != lb) return la < lb ? -1 : 1;
        if (la == 2) {
            unsigned char ta = static_cast<unsigned char>(a[i + 1]);
            unsigned char tb = static_cast<unsigned char>(b[j + 1]);
            if (ta != tb) return ta < tb ? -1 : 1;
        }
        i += la;
        j += lb;
    }
}
