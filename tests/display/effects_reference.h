// The pixel effects computed pixel by pixel straight from their formulas, on copies of surface
// memory (padding included), with their own reads, writes and channel arithmetic from the masks.
// Nothing here calls the program's effect code; the noise table is handed in as data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace effref {

// Computes the expected result of each pixel effect on byte copies of surfaces, one pixel at a
// time. The Run routines for blends, fades and copies clip their rectangles, snapshot the sources,
// then read a pixel with Get, pass it through one formula and write it with Set. Formulas split
// pixels into channels with the masks of a Format, channel 0 being red, 1 green and 2 blue, so one
// formula can serve several depths. No state is kept between calls; the changed image is the only
// result.
struct Rect {
    int32_t left, top, right, bottom;
};

// Each mask must be one unbroken run of at most 8 bits: Eight and Pack8 shift by 8 minus the
// mask's width, which must not be negative.
struct Format {
    uint32_t bits;  // 16, 24, 32
    uint32_t mask[3];
};

// The zero test is needed because __builtin_ctz is undefined for 0.
inline int Shift(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
inline int Bits(uint32_t m) { return __builtin_popcount(m); }
inline uint32_t Native(const Format& f, int c, uint32_t p) { return (p & f.mask[c]) >> Shift(f.mask[c]); }
inline uint32_t Max(const Format& f, int c) { return f.mask[c] >> Shift(f.mask[c]); }
// A value wider than its channel loses its high bits here rather than saturating, so formulas that
// can overshoot clamp first.
inline uint32_t Put(const Format& f, int c, uint32_t v) { return (v << Shift(f.mask[c])) & f.mask[c]; }
// Widening leaves the low bits 0: a full 5-bit channel, 31, becomes 248 and not 255.
inline uint32_t Eight(const Format& f, int c, uint32_t p) { return Native(f, c, p) << (8 - Bits(f.mask[c])); }
inline uint32_t Pack8(const Format& f, int c, uint32_t v) { return Put(f, c, v >> (8 - Bits(f.mask[c]))); }

// A copy of a surface's memory.
struct Image {
    int32_t w = 0, h = 0, pitch = 0;
    // Bytes per pixel, unlike Format::bits; pitch is the byte distance between row starts, padding
    // included.
    uint32_t bpp = 0;
    std::vector<uint8_t> bytes;
    // Joins the bytes lowest first and checks no bounds, so callers must clip beforehand.
    uint32_t Get(int x, int y) const {
        uint32_t v = 0;
        for (uint32_t k = 0; k < bpp; ++k) v |= uint32_t{bytes[static_cast<size_t>(y) * pitch + x * bpp + k]} << (8 * k);
        return v;
    }
    void Set(int x, int y, uint32_t v) {
        for (uint32_t k = 0; k < bpp; ++k) bytes[static_cast<size_t>(y) * pitch + x * bpp + k] = static_cast<uint8_t>(v >> (8 * k));
    }
};

inline Rect Whole(const Image& i) { return Rect{0, 0, i.w, i.h}; }
// Rectangles that do not overlap give crossed edges, which Empty recognises.
inline Rect Meet(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
inline bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// ---- per-pixel formulas ----

inline uint32_t K32(uint32_t level) { return std::min<uint32_t>(level, 255) / 8 + 1; }

// Per channel op(d, s, max) into a fresh pixel.
template <class Op>
uint32_t Mix(const Format& f, uint32_t d, uint32_t s, Op op) {
    // Bits outside the three masks end up 0, so the spare byte of a 32-bit pixel is cleared.
    uint32_t v = 0;
    for (int c = 0; c < 3; ++c) v |= Put(f, c, op(Native(f, c, d), Native(f, c, s), Max(f, c)));
    return v;
}

inline uint32_t AddPixel(const Format& f, uint32_t d, uint32_t s, uint32_t level) {
    const uint32_t l = std::min<uint32_t>(level, 255);
    // Level 127 adds half the source: 200 and 100 give 200 + 50 = 250, while 200 and 200 would
    // give 300 and stop at 255. Other depths use K32's 1 to 32 steps, so even level 0 adds 1/32.
    if (f.bits == 32) return Mix(f, d, s, [l](uint32_t x, uint32_t y, uint32_t m) { return std::min((256 * x + (l + 1) * y) >> 8, m); });
    const uint32_t k = K32(l);
    return Mix(f, d, s, [k](uint32_t x, uint32_t y, uint32_t m) { return std::min((32 * x + k * y) >> 5, m); });
}
inline uint32_t AlphaPixel(const Format& f, uint32_t d, uint32_t s, uint32_t level) {
    const uint32_t l = std::min<uint32_t>(level, 255);
    // The weights sum to 256, so level 255 gives exactly the source. Level 0 still shifts
    // slightly: 255 over a source of 0 becomes 65025 >> 8 = 254.
    if (f.bits == 32) return Mix(f, d, s, [l](uint32_t x, uint32_t y, uint32_t) { return ((255 - l) * x + (l + 1) * y) >> 8; });
    const uint32_t k = K32(l);
    return Mix(f, d, s, [k](uint32_t x, uint32_t y, uint32_t) { return ((32 - k) * x + k * y) >> 5; });
}
// Every byte of the pair; a zero source stands for the destination.
inline uint32_t MMXPairPixel(uint32_t d, uint32_t s, uint32_t level) {
    const uint32_t l = std::min<uint32_t>(level, 255);
    // Blending the destination with itself gives it back unchanged, as the weights sum to 256.
    if (s == 0) s = d;
    uint32_t v = 0;
    // Works on all four bytes without regard to the masks. Level 255 falls just short of the
    // source: 0 towards 255 gives 65025 >> 8 = 254.
    for (int b = 0; b < 4; ++b) v |= ((((256 - l) * ((d >> (8 * b)) & 255) + l * ((s >> (8 * b)) & 255)) >> 8) << (8 * b));
    return v;
}
// Same weights as the pair formula, but Mix drops whatever lies outside the masks.
inline uint32_t MMXLastPixel(const Format& f, uint32_t d, uint32_t s, uint32_t level) {
    const uint32_t l = std::min<uint32_t>(level, 255);
    return Mix(f, d, s, [l](uint32_t x, uint32_t y, uint32_t) { return ((256 - l) * x + l * y) >> 8; });
}
// The level weights the first pixel: 255 gives k = 32 and exactly a, while 0 gives k = 1 and still
// keeps 1/32 of it.
inline uint32_t CrossPixel(const Format& f, uint32_t a, uint32_t b, uint32_t level) {
    const uint32_t k = K32(level);
    return Mix(f, a, b, [k](uint32_t x, uint32_t y, uint32_t) { return (k * x + (32 - k) * y) >> 5; });
}
// Red counts twice, so the weights sum to 4 and the shift by 2 keeps the result within 8 bits.
inline uint32_t Grey(const Format& f, uint32_t p) { return (2 * Eight(f, 0, p) + Eight(f, 1, p) + Eight(f, 2, p)) >> 2; }
inline uint32_t GreyPixel(const Format& f, uint32_t p) {
    const uint32_t d = Grey(f, p);
    return Pack8(f, 0, d) | Pack8(f, 1, d) | Pack8(f, 2, d);
}
inline uint32_t SepiaPixel(const Format& f, uint32_t p) {
    const uint32_t d = Grey(f, p);
    // Red is raised by a quarter and capped, blue lowered by a fifth: a grey of 100 gives 125,
    // 100, 80.
    const uint32_t r = 5 * d >= 1024 ? 255 : (5 * d) >> 2;
    return Pack8(f, 0, r) | Pack8(f, 1, d) | Pack8(f, 2, 4 * d / 5);
}
// The 16-bit table entries: never 0.
inline uint32_t GreyEntry(const Format& f, uint32_t v) { return GreyPixel(f, v) ? GreyPixel(f, v) : 1; }
// A pixel too dark to survive the packing becomes 1: a lone blue of 1 in 5 bits widens to 8, greys
// to 2 and packs to 0.
inline uint32_t SepiaEntry(const Format& f, uint32_t v) { return SepiaPixel(f, v) ? SepiaPixel(f, v) : 1; }
inline uint32_t ColourPixel(const Format& f, uint32_t rgb) {
    return Pack8(f, 0, (rgb >> 16) & 255) | Pack8(f, 1, (rgb >> 8) & 255) | Pack8(f, 2, rgb & 255);
}

// ---- whole routines ----

enum class Blend { Add, Alpha, AlphaMMX };
enum class Copy { Mono, Sepia, Silhouette };
enum class Filter { Mono, Sepia, Noise, TV, Negative, Darken };

// The source rectangle's size at the destination rectangle's top-left, clipped to both.
inline bool BlendArea(const Image& d, const Rect* dr, const Image& s, const Rect* sr, Rect* dOut, Rect* sOut) {
    const Rect S = sr ? *sr : Whole(s);
    if (Empty(S)) return false;
    // Only the top-left corner of the destination rectangle counts; its right and bottom are
    // ignored.
    const int64_t ox = dr ? dr->left : 0, oy = dr ? dr->top : 0;
    // Offsets are relative to the source rectangle's corner, in 64 bits so that extreme
    // coordinates cannot overflow. With S.left -3 and ox -5, i0 is 5, the first column inside both
    // images.
    const int64_t i0 = std::max<int64_t>({0, -int64_t{S.left}, -ox}), j0 = std::max<int64_t>({0, -int64_t{S.top}, -oy});
    const int64_t i1 = std::min<int64_t>({int64_t{S.right} - S.left, int64_t{s.w} - S.left, int64_t{d.w} - ox});
    const int64_t j1 = std::min<int64_t>({int64_t{S.bottom} - S.top, int64_t{s.h} - S.top, int64_t{d.h} - oy});
    // The outputs stay unset on failure, so callers must return without reading them.
    if (i0 >= i1 || j0 >= j1) return false;
    *sOut = Rect{int32_t(S.left + i0), int32_t(S.top + j0), int32_t(S.left + i1), int32_t(S.top + j1)};
    *dOut = Rect{int32_t(ox + i0), int32_t(oy + j0), int32_t(ox + i1), int32_t(oy + j1)};
    return true;
}

inline void RunBlend(Blend kind, const Format& f, Image& d, const Rect* dr, const Image& src, const Rect* sr, uint32_t level) {
    Rect D, S;
    if (!BlendArea(d, dr, src, sr, &D, &S)) return;
    const Image s = src;  // a destination that is the source is read as it was
    const int n = D.right - D.left;
    for (int y = 0; y < D.bottom - D.top; ++y) {
        for (int i = 0; i < n; ++i) {
            const uint32_t pd = d.Get(D.left + i, D.top + y), ps = s.Get(S.left + i, S.top + y);
            uint32_t out;
            // Pairs count from the clipped left edge: for n = 5, columns 0 to 3 are paired and
            // column 4 is left over. Paired pixels must be handled before the zero test, because
            // their formula deals with a zero source itself.
            if (kind == Blend::AlphaMMX && (i / 2) * 2 + 1 < n) out = MMXPairPixel(pd, ps, level);
            else if (ps == 0) continue;
            else if (kind == Blend::AlphaMMX) out = MMXLastPixel(f, pd, ps, level);
            else if (kind == Blend::Add) out = AddPixel(f, pd, ps, level);
            else out = AlphaPixel(f, pd, ps, level);
            d.Set(D.left + i, D.top + y, out);
        }
    }
}

// Cross-fade (mask NULL) and the two mask fades; the sources are read as they were.
enum class Fade { Cross, AlphaMask, Mask };
inline void RunFade(Fade kind, const Format& f, Image& d, const Rect* r, const Image& first, const Image& second,
                    int64_t level, const uint8_t* mask) {
    if (!r || (kind != Fade::Cross && !mask)) return;
    // All three images share one coordinate system, so the rectangle is clipped to each of them.
    const Rect R = Meet(Meet(*r, Whole(d)), Meet(Whole(first), Whole(second)));
    if (Empty(R)) return;
    const Image a = first, b = second;
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x) {
            const uint32_t pa = a.Get(x, y), pb = b.Get(x, y);
            // The 64 by 64 mask repeats from the surface's origin, not the rectangle's: pixel (70,
            // 3) reads entry 3 * 64 + 6 = 198.
            const uint32_t m = mask ? mask[(y % 64) * 64 + (x % 64)] : 0;
            uint32_t out;
            // AlphaMask adds the mask before clamping, so level -100 with mask 120 fades at 20.
            // Mask picks the first image where the mask is below the level; the cap at 255 keeps
            // the second one under a mask of 255 at any level.
            if (kind == Fade::Cross) out = CrossPixel(f, pa, pb, static_cast<uint32_t>(std::clamp<int64_t>(level, 0, 255)));
            else if (kind == Fade::AlphaMask) out = CrossPixel(f, pa, pb, static_cast<uint32_t>(std::clamp<int64_t>(level + m, 0, 255)));
            else out = int64_t{m} < std::min<int64_t>(level, 255) ? pa : pb;
            d.Set(x, y, out);
        }
}

inline void RunCopy(Copy kind, const Format& f, Image& d, const Rect* dr, const Image& src, const Rect* sr, uint32_t rgb) {
    Rect D, S;
    if (!BlendArea(d, dr, src, sr, &D, &S)) return;
    const Image s = src;
    for (int y = 0; y < D.bottom - D.top; ++y)
        for (int i = 0; i < D.right - D.left; ++i) {
            const uint32_t p = s.Get(S.left + i, S.top + y);
            // Grey copies at 32 bits ignore bits outside the masks when looking for transparent
            // pixels, so 0xFF000000 is skipped if the masks cover the low three bytes. The other
            // cases test the whole value.
            const uint32_t test = (kind == Copy::Mono && f.bits == 32) ? (f.mask[0] | f.mask[1] | f.mask[2]) : 0xFFFFFFFFu;
            if ((p & test) == 0) continue;
            uint32_t out;
            if (kind == Copy::Silhouette) out = ColourPixel(f, rgb);
            else if (f.bits == 16) out = kind == Copy::Mono ? GreyEntry(f, p) : SepiaEntry(f, p);
            else out = kind == Copy::Mono ? GreyPixel(f, p) : SepiaPixel(f, p);
            d.Set(D.left + i, D.top + y, out);
        }
}

inline void RunFilter(Filter kind, const Format& f, Image& s, const Rect* r, const int8_t* noise) {
    Rect R = Whole(s);
    if (kind == Filter::Negative || kind == Filter::Darken) {
        // These two filters need a rectangle; the others ignore it and cover the whole image.
        if (!r) return;
        R = Meet(*r, R);
    }
    // Shifting a 32-bit one by 32 is undefined, hence the separate case.
    const uint32_t all = f.bits == 32 ? 0xFFFFFFFFu : (1u << f.bits) - 1;
    uint32_t half = 0;
    // Drops each channel's lowest bit so that halving cannot spill it into the channel below: mask
    // 0x07E0 becomes 0x07C0, then 0x03E0 after the shift.
    for (int c = 0; c < 3; ++c) half |= f.mask[c] & (f.mask[c] - 1);
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x) {
            const uint32_t p = s.Get(x, y);
            uint32_t out = p;
            switch (kind) {
            case Filter::Mono: out = f.bits == 16 ? GreyEntry(f, p) : GreyPixel(f, p); break;
            case Filter::Sepia: out = f.bits == 16 ? SepiaEntry(f, p) : SepiaPixel(f, p); break;
            case Filter::Noise: {
                const int n = noise[(y % 128) * 128 + (x % 128)];
                out = 0;
                // The sum is signed so that 10 with noise -20 clamps to 0 instead of wrapping.
                for (int c = 0; c < 3; ++c) out |= Pack8(f, c, static_cast<uint32_t>(std::clamp<int>(int(Eight(f, c, p)) + n, 0, 255)));
                break;
            }
            // Rows keep red, green and blue in turn, counted from the surface's top.
            case Filter::TV: out = p & f.mask[y % 3]; break;
            case Filter::Negative: out = ~p & all; break;
            case Filter::Darken: out = (p >> 1) & (half >> 1); break;
            }
            // Writing in place needs no copy, since each result depends only on its own pixel.
            s.Set(x, y, out);
        }
}

}  // namespace effref
