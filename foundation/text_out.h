// Appends formatted code-page-936 text to a caller's fixed buffer: always zero-terminated inside the
// buffer, and cut only at a character boundary when it is full. Allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// The length of a text up to its end or up to a lead byte that has no trail byte left.
std::size_t Cp936WholeLength(const char* lpszText);

class TextOut {
public:
    TextOut(char* lpBuffer, std::size_t dwSize);
    // printf-style; the format is always a literal of the program.
    void Printf(const char* lpFormat, ...) __attribute__((format(printf, 2, 3)));
    // A text of game data (NULL is empty): whole characters only.
    void Text(const char* lpszText);
    // A text of game data up to nMax bytes, whole characters only.
    void TextUpTo(const char* lpszText, std::size_t nMax);
    char* Result() const { return m_buf; }
    std::size_t Length() const { return m_len; }

private:
    char* m_buf;
    std::size_t m_size;
    std::size_t m_len = 0;
};
