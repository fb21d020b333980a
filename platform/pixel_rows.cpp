/*
 * Copies, samples and blends runs of pixels, one row per call. For 16-bit and suitable 32-bit
 * pixels a vector routine handles the whole vectors and returns how many pixels it finished, and a
 * plain loop continues from that count to the end of the row. Copies pick their routine from the
 * CPU's vector level, while blends on x86-64 use SSE2 directly. The blends take a PixelChannels
 * built beforehand by PixelChannelsOf, which drives the conversion between packed pixels and 8-bit
 * channels. Nothing here checks bounds, so callers must pass rows that really hold n pixels.
 */
#include "platform/pixel_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Puts the first byte in the lowest bits, so the 16-bit bytes 0x34, 0x12 read as 0x1234. The
// 4-byte case uses memcpy so that p needs no alignment; sizes other than 2, 3 and 4 read a single
// byte.
uint32_t ReadPixelImpl(const uint8_t* p, uint32_t bpp) {
    switch (bpp) {
    case 2: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    case 3: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: return p[0];
    }
}

// The inverse of ReadPixelImpl; bits of v above the pixel's size are dropped.
void WritePixelImpl(uint8_t* p, uint32_t bpp, uint32_t v) {
    switch (bpp) {
    case 2: p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); break;
    case 3:
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        break;
    case 4: std::memcpy(p, &v, 4); break;
    default: p[0] = static_cast<uint8_t>(v); break;
    }
}

// dst[i] = src[cols[i]], for n pixels. The 16-bit pixels are stored four at a time: one wide
// store is much cheaper than four narrow ones.
void SampleRow(uint8_t* dst, const uint8_t* src, const uint32_t* cols, std::size_t n, uint32_t bpp) {
    std::size_t i = 0;
    if (bpp == 4) {
        for (; i + 4 <= n; i += 4) {
            uint32_t p[4];
            // The column is widened before the multiplication so that the byte offset is not cut
            // to 32 bits. Columns are not checked and must lie inside the source row.
            for (int k = 0; k < 4; ++k) std::memcpy(&p[k], src + 4 * static_cast<std::size_t>(cols[i + k]), 4);
            std::memcpy(dst + 4 * i, p, 16);
        }
    } else if (bpp == 2) {
        for (; i + 4 <= n; i += 4) {
            uint64_t w = 0;
            for (int k = 0; k < 4; ++k) {
                uint16_t v;
                std::memcpy(&v, src + 2 * static_cast<std::size_t>(cols[i + k]), 2);
                w |= static_cast<uint64_t>(v) << (16 * k);
            }
            // Little-endian order of the four pixels.
            for (int k = 0; k < 8; ++k) dst[2 * i + k] = static_cast<uint8_t>(w >> (8 * k));
        }
    }
    // Finishes the last one to three pixels, and does the whole row for 1-byte and 3-byte pixels.
    for (; i < n; ++i) std::memcpy(dst + bpp * i, src + bpp * static_cast<std::size_t>(cols[i]), bpp);
}

// One destination row from one source row of the same width, read forwards or mirrored; keyed, a
// source pixel whose RGB bits are all 0 leaves the destination pixel. Each vector routine does the
// whole vectors of the row and answers how many pixels it did; the plain loop finishes the row.
// The selects are exact, so every routine gives the same pixels.
template <typename T, bool Mirror>
void RowTail(uint8_t* dst, const uint8_t* src, std::size_t from, std::size_t n, uint32_t rgbMask, bool keyed) {
    const T mask = static_cast<T>(rgbMask);
    for (std::size_t i = from; i < n; ++i) {
        T v;
        // The mirrored index counts from the full row length, not from the start of the tail: with
        // n = 10 and from = 8, destination pixel 8 reads source pixel 1, just where the vectors
        // stopped.
        std::memcpy(&v, src + (Mirror ? n - 1 - i : i) * sizeof(T), sizeof(T));
        if (!keyed || (v & mask)) std::memcpy(dst + i * sizeof(T), &v, sizeof(T));
    }
}

#if defined(__x86_64__)
using RowVectors = std::size_t (*)(uint8_t*, const uint8_t*, std::size_t, uint32_t, bool);

// Compiled for AVX2 whatever the build's own target, so it may be called only after the CPU level
// has been checked, as CopyRow does.
template <bool Mirror>
__attribute__((target("avx2"))) std::size_t Row32Avx2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask,
                                                       bool keyed) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(rgbMask)), zero = _mm256_setzero_si256();
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Mirrored, the loads walk back from the row's end: with n = 19 the first takes source
        // pixels 11-18, the second 3-10, and RowTail reads 2, 1 and 0.
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * (Mirror ? n - 8 - i : i)));
        if (Mirror) v = _mm256_permutevar8x32_epi32(v, reverse);
        if (keyed) {
            const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(v, mask), zero);
            if (!_mm256_testz_si256(clear, clear)) {  // not wholly opaque
                if (_mm256_movemask_epi8(clear) == -1) continue;  // wholly transparent
                // The comparison fills whole lanes with ones, so the byte-wise blend always takes
                // complete pixels from the destination.
                v = _mm256_blendv_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i)), clear);
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), v);
    }
    return i;
}

template <bool Mirror>
__attribute__((target("avx2"))) std::size_t Row16Avx2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask,
                                                       bool keyed) {
    const __m256i mask = _mm256_set1_epi16(static_cast<short>(rgbMask)), zero = _mm256_setzero_si256();
    // The byte shuffle cannot cross the 128-bit halves, so this pattern reverses the eight pixels
    // inside each half, keeping the two bytes of a pixel in order.
    const __m256i reverse = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                                             14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * (Mirror ? n - 16 - i : i)));
        // After the shuffle, 0x4E swaps the two halves, which completes the reversal of all
        // sixteen pixels.
        if (Mirror) v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
        if (keyed) {
            const __m256i clear = _mm256_cmpeq_epi16(_mm256_and_si256(v, mask), zero);
            if (!_mm256_testz_si256(clear, clear)) {  // not wholly opaque
                if (_mm256_movemask_epi8(clear) == -1) continue;  // wholly transparent
                v = _mm256_blendv_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 2 * i)), clear);
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), v);
    }
    return i;
}

// Takes d where clear is all ones and v where it is zero; it stands in for the blend instruction,
// which SSE2 does not have.
__m128i Select128(__m128i clear, __m128i d, __m128i v) {
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, v));
}

template <bool Mirror>
std::size_t Row32Sse2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask, bool keyed) {
    const __m128i mask = _mm_set1_epi32(static_cast<int>(rgbMask)), zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * (Mirror ? n - 4 - i : i)));
        // 0x1B picks lanes 3, 2, 1, 0, which reverses the four pixels.
        if (Mirror) v = _mm_shuffle_epi32(v, 0x1B);
        if (keyed) {
            const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(v, mask), zero);
            const int bytes = _mm_movemask_epi8(clear);
            if (bytes == 0xFFFF) continue;  // wholly transparent
            if (bytes) v = Select128(clear, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i)), v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
    }
    return i;
}

template <bool Mirror>
std::size_t Row16Sse2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask, bool keyed) {
    const __m128i mask = _mm_set1_epi16(static_cast<short>(rgbMask)), zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * (Mirror ? n - 8 - i : i)));
        // SSE2 has no shuffle across all eight words, so each group of four is reversed first and
        // the two groups are then swapped.
        if (Mirror) v = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
        if (keyed) {
            const __m128i clear = _mm_cmpeq_epi16(_mm_and_si128(v, mask), zero);
            const int bytes = _mm_movemask_epi8(clear);
            if (bytes == 0xFFFF) continue;  // wholly transparent
            if (bytes) v = Select128(clear, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * i)), v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), v);
    }
    return i;
}

// [AVX2][mirrored][16 bits, 32 bits]
const RowVectors g_rowVectors[2][2][2] = {
    {{Row16Sse2<false>, Row32Sse2<false>}, {Row16Sse2<true>, Row32Sse2<true>}},
    {{Row16Avx2<false>, Row32Avx2<false>}, {Row16Avx2<true>, Row32Avx2<true>}},
};
#endif

template <bool Mirror>
void CopyRow(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t bpp, uint32_t rgbMask, bool keyed) {
    if (bpp == 4 || bpp == 2) {
        std::size_t done = 0;
#if defined(__x86_64__)
        const int level = CpuVectorLevel();
        // The comparisons and Mirror serve as 0 or 1 indexes into the table. Below SSE2 nothing is
        // called, done stays 0 and RowTail does the whole row.
        if (level >= CPUVEC_SSE2) done = g_rowVectors[level >= CPUVEC_AVX2][Mirror][bpp == 4](dst, src, n, rgbMask, keyed);
#endif
        if (bpp == 4) RowTail<uint32_t, Mirror>(dst, src, done, n, rgbMask, keyed);
        else RowTail<uint16_t, Mirror>(dst, src, done, n, rgbMask, keyed);
        return;
    }
    // Pixels of 1 and 3 bytes fit no vector lane and go one by one.
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t v = ReadPixelImpl(src + (Mirror ? n - 1 - i : i) * bpp, bpp);
        if (!keyed || (v & rgbMask)) WritePixelImpl(dst + i * bpp, bpp, v);
    }
}


// Divides x + 127 by 255 for x up to 255 * 255 + 127 (exact over that range).
inline uint32_t Div255(uint32_t x) { return (x + 127) / 255; }

// Widens a channel to 8 bits with zeros in the low bits: for 5-6-5 red (mask 0xF800, shift 11,
// loss 3) a full 31 becomes 248, not 255.
inline uint32_t Channel8(const PixelChannels& ch, int c, uint32_t p) { return ((p & ch.mask[c]) >> ch.shift[c]) << ch.loss[c]; }
// Cuts the low bits off without rounding: red 255 in 5-6-5 becomes 31, stored as 0xF800.
inline uint32_t Pack8(const PixelChannels& ch, int c, uint32_t v) { return ((v >> ch.loss[c]) << ch.shift[c]) & ch.mask[c]; }

// Modulates the texel, then blends it. With t = 200, m = 128, a = 128 and d = 100, cv is 25727 /
// 255 = 100; the blend gives 25627 / 255 = 100, and the additive form 100 + 50 = 150. Bits outside
// the three masks come out as 0.
uint32_t BlendTexel(const PixelChannels& ch, uint32_t t, uint32_t d, const uint32_t m[3], uint32_t a, bool additive) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t cv = Div255(Channel8(ch, c, t) * m[c]);
        const uint32_t d8 = Channel8(ch, c, d);
        const uint32_t o = additive ? std::min<uint32_t>(255, d8 + Div255(cv * a)) : Div255(cv * a + d8 * (255 - a));
        out |= Pack8(ch, c, o);
    }
    return out;
}

#if defined(__x86_64__)
// Without texels (tex NULL) the colour is the diffuse's own: the solid rows of fills.
// 32 bits per pixel, blue, green and red at bytes 0-2: four pixels at a time in 16-bit lanes.
// (x + 127) / 255 is computed as ((x + 127) * 0x8081) >> 23, exact for every 16-bit value.
inline __m128i Div255x8(__m128i x) {
    // The high multiply already drops 16 bits, so shifting by 7 makes 23 in all. Inputs reach at
    // most 255 * 255, and adding 127 gives 65152, which still fits an unsigned lane.
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(127)), _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Valid only for the layout that IsByteChannels32 accepts. Keying needs texels: with tex null each
// texel counts as zero, and a keyed row would be skipped entirely.
std::size_t BlendTexels32Sse2(uint8_t* dst, const uint8_t* tex, std::size_t n, uint32_t diffuse, bool additive,
                              bool keyed) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const uint32_t a = diffuse >> 24;
    const __m128i m = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(diffuse & 0x00FFFFFF)), zero);
    const __m128i av = _mm_set1_epi16(static_cast<short>(a)), inv = _mm_set1_epi16(static_cast<short>(255 - a));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // The fourth byte is masked off so that the key test below sees only the colour bits.
        const __m128i t = tex ? _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + 4 * i)), rgb) : zero;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
        __m128i clear = zero;
        if (keyed) {
            clear = _mm_cmpeq_epi32(t, zero);
            if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        }
        __m128i out[2];
        // Each half widens two pixels to 16-bit lanes, because a product of two 8-bit values needs
        // up to 16 bits.
        for (int h = 0; h < 2; ++h) {
            const __m128i th = h ? _mm_unpackhi_epi8(t, zero) : _mm_unpacklo_epi8(t, zero);
            const __m128i dh = _mm_and_si128(h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero),
                                             _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
            const __m128i c = tex ? Div255x8(_mm_mullo_epi16(th, m)) : m;
            if (additive) {
                const __m128i add = Div255x8(_mm_mullo_epi16(c, av));
                // The sum is at most 510, so the signed minimum is correct here.
                out[h] = _mm_min_epi16(_mm_add_epi16(dh, add), _mm_set1_epi16(255));
            } else {
                // The weights a and 255 - a add up to 255, so the sum cannot exceed 255 * 255 and
                // no lane wraps.
                out[h] = Div255x8(_mm_add_epi16(_mm_mullo_epi16(c, av), _mm_mullo_epi16(dh, inv)));
            }
        }
        // Clears the fourth byte, matching the plain loop, where Pack8 leaves nothing outside the
        // masks.
        __m128i v = _mm_and_si128(_mm_packus_epi16(out[0], out[1]), rgb);
        // Skipped pixels get all of d back, including the fourth byte.
        if (keyed) v = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
    }
    return i;
}

// 16 bits per pixel (5-6-5 or 5-5-5): eight pixels at a time, each channel in its own 16-bit lanes.
std::size_t BlendTexels16Sse2(uint8_t* dst, const uint8_t* tex, std::size_t n, const PixelChannels& ch,
                              uint32_t diffuse, bool additive, bool keyed) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi16(static_cast<short>(ch.rgbMask));
    const uint32_t a = diffuse >> 24;
    const __m128i av = _mm_set1_epi16(static_cast<short>(a)), inv = _mm_set1_epi16(static_cast<short>(255 - a));
    // Red, green, blue, the same order as the mask, shift and loss arrays.
    const uint32_t mc[3] = {(diffuse >> 16) & 0xFF, (diffuse >> 8) & 0xFF, diffuse & 0xFF};
    __m128i mask[3], m[3], shift[3], loss[3];
    for (int c = 0; c < 3; ++c) {
        mask[c] = _mm_set1_epi16(static_cast<short>(ch.mask[c]));
        m[c] = _mm_set1_epi16(static_cast<short>(mc[c]));
        // The channel positions differ between 5-6-5 and 5-5-5, so the counts are kept in
        // registers for the shifts that take a run-time count.
        shift[c] = _mm_cvtsi32_si128(static_cast<int>(ch.shift[c]));
        loss[c] = _mm_cvtsi32_si128(static_cast<int>(ch.loss[c]));
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i t = tex ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + 2 * i)) : zero;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * i));
        __m128i clear = zero;
        if (keyed) {
            // Only colour bits decide: in 5-5-5, where rgbMask is 0x7FFF, a texel of 0x8000 still
            // counts as transparent.
            clear = _mm_cmpeq_epi16(_mm_and_si128(t, rgb), zero);
            if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        }
        __m128i v = zero;
        for (int c = 0; c < 3; ++c) {
            // The right shift is logical, so a channel that reaches the top bit, such as 5-6-5
            // red, is not sign-extended.
            const __m128i t8 = _mm_sll_epi16(_mm_srl_epi16(_mm_and_si128(t, mask[c]), shift[c]), loss[c]);
            const __m128i d8 = _mm_sll_epi16(_mm_srl_epi16(_mm_and_si128(d, mask[c]), shift[c]), loss[c]);
            const __m128i cv = tex ? Div255x8(_mm_mullo_epi16(t8, m[c])) : m[c];
            __m128i o;
            if (additive) o = _mm_min_epi16(_mm_add_epi16(d8, Div255x8(_mm_mullo_epi16(cv, av))), _mm_set1_epi16(255));
            else o = Div255x8(_mm_add_epi16(_mm_mullo_epi16(cv, av), _mm_mullo_epi16(d8, inv)));
            // Repacks as Pack8 does, dropping the low bits; the three channels do not overlap and
            // can be joined with OR.
            v = _mm_or_si128(v, _mm_and_si128(_mm_sll_epi16(_mm_srl_epi16(o, loss[c]), shift[c]), mask[c]));
        }
        if (keyed) v = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), v);
    }
    return i;
}

// BlendTexels32Sse2 has the channel positions built in, so 32-bit formats with another order must
// be kept out of it and take the plain loop.
bool IsByteChannels32(const PixelChannels& ch) {
    return ch.bpp == 4 && ch.mask[0] == 0xFF0000 && ch.mask[1] == 0xFF00 && ch.mask[2] == 0xFF;
}
#endif

}  // namespace

PixelChannels PixelChannelsOf(const DisplayPixelFormat& f) {
    PixelChannels ch{};
    // Rounds up to whole bytes, so a depth of 15 gives 2.
    ch.bpp = (f.dwBitCount + 7) / 8;
    const uint32_t masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    for (int c = 0; c < 3; ++c) {
        ch.mask[c] = masks[c];
        // Counting the trailing zeros of 0 is undefined, so an absent channel gets shift 0; its
        // empty mask then makes it read as 0 and write nothing.
        ch.shift[c] = masks[c] ? static_cast<uint32_t>(__builtin_ctz(masks[c])) : 0;
        const int bits = __builtin_popcount(masks[c]);
        // A 5-bit mask gives 3 and a 6-bit mask 2. Counting bits gives the width only if each mask
        // is one unbroken run.
        ch.loss[c] = bits < 8 ? static_cast<uint32_t>(8 - bits) : 0;
    }
    ch.rgbMask = masks[0] | masks[1] | masks[2];
    return ch;
}

uint32_t PixelRead(const uint8_t* p, uint32_t bpp) { return ReadPixelImpl(p, bpp); }
void PixelWrite(uint8_t* p, uint32_t bpp, uint32_t v) { WritePixelImpl(p, bpp, v); }

void RowSample(uint8_t* dst, const uint8_t* src, const uint32_t* cols, std::size_t n, uint32_t bpp) {
    SampleRow(dst, src, cols, n, bpp);
}

void RowCopy(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t bpp, uint32_t rgbMask, bool keyed, bool mirror) {
    // The plain forward copy ends in memcpy, so dst and src must not overlap; a mirrored copy in
    // place would also read pixels it had already overwritten.
    if (mirror) CopyRow<true>(dst, src, n, bpp, rgbMask, keyed);
    else if (keyed) CopyRow<false>(dst, src, n, bpp, rgbMask, true);
    else std::memcpy(dst, src, n * bpp);
}

void RowBlendSolidPlain(uint8_t* dst, std::size_t n, const PixelChannels& ch, uint32_t argb, bool additive) {
    const uint32_t a = argb >> 24;
    // Blending with alpha 0 would keep the colours but still clear the bits outside the channel
    // masks.
    if (a == 0) return;  // the pixels stay exactly as they are
    const uint32_t src[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
    for (std::size_t x = 0; x < n; ++x) {
        uint8_t* p = dst + x * ch.bpp;
        const uint32_t pix = ReadPixelImpl(p, ch.bpp);
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t d8 = Channel8(ch, c, pix);
            out |= Pack8(ch, c, additive ? std::min<uint32_t>(255, d8 + Div255(src[c] * a)) : Div255(src[c] * a + d8 * (255 - a)));
        }
        WritePixelImpl(p, ch.bpp, out);
    }
}

void RowBlendSolid(uint8_t* dst, std::size_t n, const PixelChannels& ch, uint32_t argb, bool additive) {
    // Tested before the vector rows, which have no such exit of their own.
    if ((argb >> 24) == 0) return;
    std::size_t done = 0;
#if defined(__x86_64__)
    if (IsByteChannels32(ch)) done = BlendTexels32Sse2(dst, nullptr, n, argb, additive, false);
    else if (ch.bpp == 2) done = BlendTexels16Sse2(dst, nullptr, n, ch, argb, additive, false);
#endif
    // Picks up after the vectors, or does the whole row when no vector routine fits the format, as
    // with 3-byte pixels.
    RowBlendSolidPlain(dst + done * ch.bpp, n - done, ch, argb, additive);
}

void RowBlendTexelsPlain(uint8_t* dst, const uint8_t* tex, std::size_t n, const PixelChannels& ch, uint32_t diffuse,
                         bool additive, bool keyed) {
    const uint32_t m[3] = {(diffuse >> 16) & 0xFF, (diffuse >> 8) & 0xFF, diffuse & 0xFF};
    const uint32_t a = diffuse >> 24;
    for (std::size_t x = 0; x < n; ++x) {
        const uint32_t t = ReadPixelImpl(tex + x * ch.bpp, ch.bpp);
        // The key looks at the raw texel, so one that only turns black through the diffuse colour
        // is still drawn.
        if (keyed && !(t & ch.rgbMask)) continue;
        uint8_t* p = dst + x * ch.bpp;
        // There is no exit for alpha 0 here: the colours stay the same, but the pixel is rewritten
        // and its bits outside the masks become 0.
        WritePixelImpl(p, ch.bpp, BlendTexel(ch, t, ReadPixelImpl(p, ch.bpp), m, a, additive));
    }
}

void RowBlendTexels(uint8_t* dst, const uint8_t* tex, std::size_t n, const PixelChannels& ch, uint32_t diffuse,
                    bool additive, bool keyed) {
    std::size_t done = 0;
#if defined(__x86_64__)
    if (IsByteChannels32(ch)) done = BlendTexels32Sse2(dst, tex, n, diffuse, additive, keyed);
    else if (ch.bpp == 2) done = BlendTexels16Sse2(dst, tex, n, ch, diffuse, additive, keyed);
#endif
    // Both pointers advance by the same count, since texels and destination share one pixel
    // format.
    RowBlendTexelsPlain(dst + done * ch.bpp, tex + done * ch.bpp, n - done, ch, diffuse, additive, keyed);
}
