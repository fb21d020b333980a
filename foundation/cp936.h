// Literal texts of the program in code page 936.
//
// Sources are UTF-8; every text the program uses is a CP936 byte string. A literal written as
// "尺寸无法缩小。"_cp936 is converted at compile time, with g++ and clang alike, through the table
// generated from glibc's iconv. A character outside CP936 stops the build.
//
// clang 14 crashes when such a literal is passed straight to a parameter of type
// const std::string&; bind it to a named const char* first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cp936 {

struct Pair {
    uint16_t wCodePoint;
    uint16_t wCode;  // one byte when below 0x100, else lead byte << 8 | trail byte
};

inline constexpr Pair kTable[] = {
#include "cp936_table.inc"
};

template <std::size_t N>
struct Utf8Text {
    char s[N];
    constexpr Utf8Text(const char (&a)[N]) {
        for (std::size_t i = 0; i < N; ++i) s[i] = a[i];
    }
};

// Decodes the UTF-8 sequence at s[i]; returns the code point and advances i.
constexpr uint32_t DecodeUtf8(const char* s, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[k])); };
    uint32_t c = b(i);
    if (c < 0x80) { i += 1; return c; }
    if ((c & 0xE0) == 0xC0) { uint32_t r = (c & 0x1F) << 6 | (b(i + 1) & 0x3F); i += 2; return r; }
    if ((c & 0xF0) == 0xE0) {
        uint32_t r = (c & 0x0F) << 12 | (b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F);
        i += 3;
        return r;
    }
    throw "literal holds a character outside the Basic Multilingual Plane";
}

constexpr uint16_t Lookup(uint32_t cp) {
    std::size_t lo = 0, hi = sizeof kTable / sizeof kTable[0];
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (kTable[mid].wCodePoint < cp) lo = mid + 1;
        else hi = mid;
    }
    if (lo == sizeof kTable / sizeof kTable[0] || kTable[lo].wCodePoint != cp)
        throw "literal holds a character that code page 936 lacks";
    return kTable[lo].wCode;
}

// Length of the converted text without the terminating zero.
template <std::size_t N>
constexpr std::size_t ConvertedLength(const Utf8Text<N>& t) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        uint32_t cp = DecodeUtf8(t.s, i);
        n += cp < 0x80 ? 1 : (Lookup(cp) > 0xFF ? 2 : 1);
    }
    return n;
}

template <std::size_t Len, std::size_t N>
constexpr std::array<char, Len + 1> Convert(const Utf8Text<N>& t) {
    std::array<char, Len + 1> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        uint32_t cp = DecodeUtf8(t.s, i);
        if (cp < 0x80) {
            out[o++] = static_cast<char>(cp);
            continue;
        }
        uint16_t code = Lookup(cp);
        if (code > 0xFF) out[o++] = static_cast<char>(code >> 8);
        out[o++] = static_cast<char>(code & 0xFF);
    }
    return out;
}

template <Utf8Text T>
struct Literal {
    static constexpr std::size_t kLength = ConvertedLength(T);
    static constexpr std::array<char, kLength + 1> kBytes = Convert<kLength>(T);
};

}  // namespace cp936

// "text"_cp936: the CP936 bytes of a UTF-8 literal, zero-terminated, in static storage.
template <cp936::Utf8Text T>
constexpr const char* operator""_cp936() {
    return cp936::Literal<T>::kBytes.data();
}
