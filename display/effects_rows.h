// The pixel rows of the effects: the plain per-pixel form of every row, and the table of rows of
// the vector level in use (SSE2, AVX2), which give the same bytes as the plain ones. Internal to
// the effects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The pixel format the rows work in, taken from the pixel-format globals at each call.
struct EFFFORMAT {
    uint32_t mask[3];  // red, green, blue
    uint32_t shift[3];
    uint32_t loss[3];
    uint32_t rgbMask;  // the three masks together
    uint32_t halfMask;
};
EFFFORMAT EffCurrentFormat();

// The 32-step weights of a level: k of the first (or source) picture, m = 32 - k of the other.
inline uint32_t EffStepK(uint32_t level) { return std::min<uint32_t>(level, 255) / 8 + 1; }

// A pixel of B bytes, little-endian. Each width is read and written at its own size, so that no
// part-word store to a temporary is read back as a whole word.
template <int B>
inline uint32_t EffLoad(const uint8_t* p) {
    if constexpr (B == 3) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    } else if constexpr (B == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}
template <int B>
inline void EffStore(uint8_t* p, uint32_t v) {
    if constexpr (B == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else if constexpr (B == 2) {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

inline uint32_t EffChannel(const EFFFORMAT& f, int c, uint32_t p) { return (p & f.mask[c]) >> f.shift[c]; }
inline uint32_t EffChannelMax(const EFFFORMAT& f, int c) { return f.mask[c] >> f.shift[c]; }
// The 8-bit value of a channel and its packing back.
inline uint32_t EffChannel8(const EFFFORMAT& f, int c, uint32_t p) { return EffChannel(f, c, p) << f.loss[c]; }
inline uint32_t EffPack8(const EFFFORMAT& f, int c, uint32_t v) { return ((v >> f.loss[c]) << f.shift[c]) & f.mask[c]; }

// Grey and sepia of 8-bit channels.
inline uint32_t EffGrey8(const EFFFORMAT& f, uint32_t p) {
    return (2 * EffChannel8(f, 0, p) + EffChannel8(f, 1, p) + EffChannel8(f, 2, p)) >> 2;
}
inline uint32_t EffGreyPixel(const EFFFORMAT& f, uint32_t d) { return EffPack8(f, 0, d) | EffPack8(f, 1, d) | EffPack8(f, 2, d); }
inline uint32_t EffSepiaPixel(const EFFFORMAT& f, uint32_t d) {
    const uint32_t red = 5 * d >= 1024 ? 255 : (5 * d) >> 2;
    return EffPack8(f, 0, red) | EffPack8(f, 1, d) | EffPack8(f, 2, 4 * d / 5);
}
// An 0xRRGGBB colour in the format.
inline uint32_t EffColourPixel(const EFFFORMAT& f, uint32_t rgb) {
    return EffPack8(f, 0, (rgb >> 16) & 0xFF) | EffPack8(f, 1, (rgb >> 8) & 0xFF) | EffPack8(f, 2, rgb & 0xFF);
}

// ---- the plain rows; B is the bytes per pixel ----

// Per channel op(a, b, max) over two pixels; skipZero leaves out where b is 0.
template <int B, bool SkipZero, class Op>
inline void EffMixRow(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, const EFFFORMAT& f, Op op) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t pb = EffLoad<B>(b + i * B);
        if (SkipZero && pb == 0) continue;
        const uint32_t pa = EffLoad<B>(a + i * B);
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c)
            v |= op(EffChannel(f, c, pa), EffChannel(f, c, pb), EffChannelMax(f, c)) << f.shift[c];
        EffStore<B>(out + i * B, v);
    }
}

template <int B>
void EffPlainAddRow32Steps(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& f) {
    const uint32_t k = EffStepK(level);
    EffMixRow<B, true>(d, d, s, n, f, [k](uint32_t x, uint32_t y, uint32_t mx) { return std::min((32 * x + k * y) >> 5, mx); });
}
template <int B>
void EffPlainAddRow256(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& f) {
    const uint32_t l = std::min<uint32_t>(level, 255);
    EffMixRow<B, true>(d, d, s, n, f,
                       [l](uint32_t x, uint32_t y, uint32_t mx) { return std::min((256 * x + (l + 1) * y) >> 8, mx); });
}
template <int B>
void EffPlainAlphaRow32Steps(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& f) {
    const uint32_t k = EffStepK(level), m = 32 - k;
    EffMixRow<B, true>(d, d, s, n, f, [k, m](uint32_t x, uint32_t y, uint32_t) { return (m * x + k * y) >> 5; });
}
template <int B>
void EffPlainAlphaRow256(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& f) {
    const uint32_t l = std::min<uint32_t>(level, 255);
    EffMixRow<B, true>(d, d, s, n, f,
                       [l](uint32_t x, uint32_t y, uint32_t) { return ((255 - l) * x + (l + 1) * y) >> 8; });
}
// Pairs of 32-bit pixels, every byte mixed; a zero source pixel stands for the destination. A last
// odd pixel mixes its three channels.
inline void EffPlainAlphaRowMMX(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& f) {
    const uint32_t l = std::min<uint32_t>(level, 255);
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        for (uint32_t j = i; j < i + 2; ++j) {
            const uint32_t pd = EffLoad<4>(d + 4 * j);
            uint32_t ps = EffLoad<4>(s + 4 * j);
            if (ps == 0) ps = pd;
            uint32_t v = 0;
            for (int b = 0; b < 4; ++b) {
                const uint32_t x = (pd >> (8 * b)) & 0xFF, y = (ps >> (8 * b)) & 0xFF;
                v |= (((256 - l) * x + l * y) >> 8) << (8 * b);
            }
            EffStore<4>(d + 4 * j, v);
        }
    }
    if (i < n)
        EffMixRow<4, true>(d + 4 * i, d + 4 * i, s + 4 * i, 1, f,
                           [l](uint32_t x, uint32_t y, uint32_t) { return ((256 - l) * x + l * y) >> 8; });
}

template <int B>
void EffPlainCrossFadeRow(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t level,
                          const EFFFORMAT& f) {
    const uint32_t k = EffStepK(level), m = 32 - k;
    EffMixRow<B, false>(out, a, b, n, f, [k, m](uint32_t x, uint32_t y, uint32_t) { return (k * x + m * y) >> 5; });
}
// The mask byte of surface column x within a mask row of 64.
template <int B>
void EffPlainAlphaMaskFadeRow(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, int32_t level,
                              const uint8_t* maskRow, uint32_t x0, const EFFFORMAT& f) {
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t u = std::clamp<int64_t>(int64_t{level} + maskRow[(x0 + i) & 63], 0, 255);
        EffPlainCrossFadeRow<B>(out + i * B, a + i * B, b + i * B, 1, static_cast<uint32_t>(u), f);
    }
}
template <int B>
void EffPlainMaskFadeRow(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, int32_t level,
                         const uint8_t* maskRow, uint32_t x0, const EFFFORMAT&) {
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(out + i * B, (int32_t{maskRow[(x0 + i) & 63]} < level ? a : b) + i * B, B);
}

// Copies: colour is the silhouette's pixel.
template <int B, class Op>
inline void EffCopyRow(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t testMask, Op op) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t p = EffLoad<B>(s + i * B);
        if ((p & testMask) == 0) continue;
        EffStore<B>(d + i * B, op(p));
    }
}
extern uint16_t g_MonoTable16[65536];
extern uint16_t g_SepiaTable16[65536];
inline void EffPlainMonoCopyRow16(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t, const EFFFORMAT&) {
    EffCopyRow<2>(d, s, n, 0xFFFF, [](uint32_t p) { return uint32_t{g_MonoTable16[p]}; });
}
inline void EffPlainSepiaCopyRow16(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t, const EFFFORMAT&) {
    EffCopyRow<2>(d, s, n, 0xFFFF, [](uint32_t p) { return uint32_t{g_SepiaTable16[p]}; });
}
// At 32 bits the grey copy tests the colour bytes alone.
template <int B>
void EffPlainMonoCopyRow(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t, const EFFFORMAT& f) {
    EffCopyRow<B>(d, s, n, B == 4 ? f.rgbMask : 0xFFFFFFFFu, [&f](uint32_t p) { return EffGreyPixel(f, EffGrey8(f, p)); });
}
template <int B>
void EffPlainSepiaCopyRow(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t, const EFFFORMAT& f) {
    EffCopyRow<B>(d, s, n, 0xFFFFFFFFu, [&f](uint32_t p) { return EffSepiaPixel(f, EffGrey8(f, p)); });
}
template <int B>
void EffPlainSilhouetteRow(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t colour, const EFFFORMAT&) {
    EffCopyRow<B>(d, s, n, 0xFFFFFFFFu, [colour](uint32_t) { return colour; });
}

// Filters in place; x0 and y are the surface coordinates of the row's first pixel.
template <int B, class Op>
inline void EffFilterRow(uint8_t* p, uint32_t n, Op op) {
    for (uint32_t i = 0; i < n; ++i) EffStore<B>(p + i * B, op(EffLoad<B>(p + i * B), i));
}
inline void EffPlainMonoRow16(uint8_t* p, uint32_t n, uint32_t, uint32_t, const EFFFORMAT&) {
    EffFilterRow<2>(p, n, [](uint32_t v, uint32_t) { return uint32_t{g_MonoTable16[v]}; });
}
inline void EffPlainSepiaRow16(uint8_t* p, uint32_t n, uint32_t, uint32_t, const EFFFORMAT&) {
    EffFilterRow<2>(p, n, [](uint32_t v, uint32_t) { return uint32_t{g_SepiaTable16[v]}; });
}
template <int B>
void EffPlainMonoRow(uint8_t* p, uint32_t n, uint32_t, uint32_t, const EFFFORMAT& f) {
    EffFilterRow<B>(p, n, [&f](uint32_t v, uint32_t) { return EffGreyPixel(f, EffGrey8(f, v)); });
}
template <int B>
void EffPlainSepiaRow(uint8_t* p, uint32_t n, uint32_t, uint32_t, const EFFFORMAT& f) {
    EffFilterRow<B>(p, n, [&f](uint32_t v, uint32_t) { return EffSepiaPixel(f, EffGrey8(f, v)); });
}
const int8_t* Eff_GetNoiseTable();
template <int B>
void EffPlainNoiseRow(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
    const int8_t* row = Eff_GetNoiseTable() + (y & 127) * 128;
    EffFilterRow<B>(p, n, [&f, row, x0](uint32_t v, uint32_t i) {
        const int32_t k = row[(x0 + i) & 127];
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out |= EffPack8(f, c, static_cast<uint32_t>(std::clamp<int32_t>(static_cast<int32_t>(EffChannel8(f, c, v)) + k, 0, 255)));
        return out;
    });
}
template <int B>
void EffPlainTVRow(uint8_t* p, uint32_t n, uint32_t, uint32_t y, const EFFFORMAT& f) {
    const uint32_t keep = f.mask[y % 3];
    EffFilterRow<B>(p, n, [keep](uint32_t v, uint32_t) { return v & keep; });
}
template <int B>
void EffPlainNegativeRow(uint8_t* p, uint32_t n, uint32_t, uint32_t, const EFFFORMAT&) {
    EffFilterRow<B>(p, n, [](uint32_t v, uint32_t) { return ~v; });
}
template <int B>
void EffPlainDarkenRow(uint8_t* p, uint32_t n, uint32_t, uint32_t, const EFFFORMAT& f) {
    const uint32_t keep = f.halfMask >> 1;
    EffFilterRow<B>(p, n, [keep](uint32_t v, uint32_t) { return (v >> 1) & keep; });
}

// ---- the rows of a vector level ----

using EFFROW_BLEND = void (*)(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& f);
using EFFROW_FADE = void (*)(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t level,
                             const EFFFORMAT& f);
using EFFROW_MASKFADE = void (*)(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, int32_t level,
                                 const uint8_t* maskRow, uint32_t x0, const EFFFORMAT& f);
using EFFROW_COPY = void (*)(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t colour, const EFFFORMAT& f);
using EFFROW_FILTER = void (*)(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f);
// n bytes from s to d, which do not overlap: a fade's row from its row buffer into the destination.
using EFFROW_BYTES = void (*)(uint8_t* d, const uint8_t* s, std::size_t n);
inline void EffPlainCopyBytes(uint8_t* d, const uint8_t* s, std::size_t n) { std::memcpy(d, s, n); }

// Index 0 the 16-bit rows, 1 the 32-bit rows (24 bits stays plain).
struct EFFROWS {
    EFFROW_BLEND add[2], alpha[2], alphaMMX;
    EFFROW_FADE cross[2];
    EFFROW_MASKFADE alphaMask[2], mask[2];
    EFFROW_COPY monoCopy[2], sepiaCopy[2], silhouette[2];
    EFFROW_FILTER mono[2], sepia[2], noise[2], tv[2], negative[2], darken[2];
    EFFROW_BYTES copy;
};
// The rows of a level (CPUVEC_PLAIN, _SSE2, _AVX2); EffRows() those of the level in use.
const EFFROWS& EffRowsOfLevel(int nLevel);
const EFFROWS& EffRows();
