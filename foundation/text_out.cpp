/*
 * Formats text behind what the buffer already holds, with m_len as the write position. Text and
 * TextUpTo measure whole characters first and then go through Printf, which alone moves m_len and
 * handles a full buffer.
 */
#include "foundation/text_out.h"

#include <cstdarg>
#include <cstdio>

std::size_t Cp936WholeLength(const char* s) {
    if (!s) return 0;
    std::size_t i = 0;
    while (s[i]) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x81 && b <= 0xFE) {
            if (!s[i + 1]) break;
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}

TextOut::TextOut(char* lpBuffer, std::size_t dwSize) : m_buf(lpBuffer), m_size(dwSize) {
    if (m_buf && m_size) m_buf[0] = 0;
}

void TextOut::Printf(const char* lpFormat, ...) {
    // Once only the terminator's byte is left, further appends do nothing.
    if (!m_buf || m_len + 1 >= m_size) return;
    va_list args;
    va_start(args, lpFormat);
    const int n = std::vsnprintf(m_buf + m_len, m_size - m_len, lpFormat, args);
    va_end(args);
    if (n < 0) {
        m_buf[m_len] = 0;
        return;
    }
    // vsnprintf returns the length it wanted, not what it wrote: with size 10 and 4 bytes used, up
    // to 5 fit.
    if (static_cast<std::size_t>(n) <= m_size - 1 - m_len) {
        m_len += static_cast<std::size_t>(n);
        return;
    }
    // Full: a double-byte character cut by the end goes.
    m_len = Cp936WholeLength(m_buf);
    m_buf[m_len] = 0;
}

void TextOut::Text(const char* s) {
    if (s) Printf("%.*s", static_cast<int>(Cp936WholeLength(s)), s);
}

void TextOut::TextUpTo(const char* s, std::size_t nMax) {
    if (!s) return;
    std::size_t i = 0;
    while (s[i] && i < nMax) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const std::size_t w = b >= 0x81 && b <= 0xFE ? 2 : 1;
        // With nMax 3, a second double-byte character at i = 2 would need 4 bytes, so the walk
        // stops at 2.
        if (w == 2 && (!s[i + 1] || i + 2 > nMax)) break;
        i += w;
    }
    Printf("%.*s", static_cast<int>(i), s);
}
