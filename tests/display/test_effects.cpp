// The pixel effects against the reference written from their formulas: random surfaces and
// rectangles at every format and every vector level of this machine, exhaustive channel tables,
// hand-computed pixels, the tables and the routine selection, the noise table, work copies, fades
// through system surface 0, lock and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "display/effects.h"
#include "display/ordering_table.h"
#include "foundation/random.h"
#include "platform/cpu_features.h"
#include "tests/display/effects_reference.h"
#include "tests/support/display_fixture.h"
#include "foundation/error_report.h"
#include "tests/support/message_box_recorder.h"

namespace {

using effref::Image;
using effref::Rect;

// The formats: 5-6-5, 5-5-5, 24, 32 and 32 with red and blue swapped.
DisplayPixelFormat FormatOf(int code) {
    // 33 is a code of these tests and not a depth: 32 bits with red in the lowest byte. The other
    // codes are passed on as depths.
    if (code == 33) return DisplayPixelFormat{PIXFLAG_RGB, 32, 0xFF, 0xFF00, 0xFF0000};
    return DisplayFormatForDepth(static_cast<uint32_t>(code));
}

// One instance of a parameterised suite: a format code for FormatOf and a vector level, where 0 is
// the plain code, 1 SSE2 and 2 AVX2.
struct Param {
    int format;
    int level;
};
std::string Name(const ::testing::TestParamInfo<Param>& p) {
    const char* lv[] = {"plain", "sse2", "avx2"};
    return std::string(p.param.format == 33 ? "bgr32" : p.param.format == 15 ? "rgb555" : p.param.format == 16 ? "rgb565"
                       : p.param.format == 24 ? "rgb24" : "rgb32") + "_" + lv[p.param.level];
}
std::vector<Param> AllParams() {
    std::vector<Param> v;
    // Only levels this processor has are listed, so the number of instances differs between
    // machines: a best level of 1 gives 5 * 2 = 10.
    for (int f : {16, 15, 24, 32, 33})
        for (int l = 0; l <= CpuBestVectorLevel(); ++l) v.push_back(Param{f, l});
    return v;
}

// SetUp is empty because the depth is the test's choice. A test calls Build itself, and may call
// TearDown and Build again to change depth; surfaces from before the TearDown must not be used
// afterwards.
class EffectsBase : public DisplayFixture {
protected:
    void Build(int format, int level = -1) {
        BuildDisplayFormat(FormatOf(format), true);
        m_built = true;
        // Level -1 lifts the forcing, as in TearDown. The level is process-wide, so a test that
        // forces one depends on TearDown to undo it.
        CpuForceVectorLevel(level);
        // The masks are read back from the back buffer, in the order red, green, blue, so the
        // reference works with the format the effects see.
        m_fmt = effref::Format{g_ddsdBackBuffer.pixelFormat.dwBitCount,
                               {g_ddsdBackBuffer.pixelFormat.dwRBitMask, g_ddsdBackBuffer.pixelFormat.dwGBitMask,
                                g_ddsdBackBuffer.pixelFormat.dwBBitMask}};
    }
    void SetUp() override {}
    void TearDown() override {
        CpuForceVectorLevel(-1);
        Eff_FailRowBuffer(0);
        // Tests may already have torn down by hand when the framework calls this again; the flag
        // keeps the base tear-down from running twice.
        if (m_built) DisplayFixture::TearDown();
        m_built = false;
    }
    bool m_built = false;
    DisplaySurface* NewSurface(uint32_t w, uint32_t h, uint32_t caps = 0) {
        DisplaySurface* s = Dxg_CreateSurface(w, h, 0, caps);
        EXPECT_NE(s, nullptr);
        if (s) m_surfaces.push_back(s);
        return s;
    }
    // Copies whole rows by pitch, padding included, so that Same also notices a routine writing
    // past the end of a row. Rounding up makes 15 bits two bytes per pixel.
    static Image Snap(DisplaySurface* s) {
        DisplaySurfaceDesc d{};
        SurfaceGetDesc(s, &d);
        Image i;
        i.w = static_cast<int32_t>(d.dwWidth);
        i.h = static_cast<int32_t>(d.dwHeight);
        i.pitch = d.lPitch;
        i.bpp = (d.pixelFormat.dwBitCount + 7) / 8;
        i.bytes.assign(SurfaceBits(s), SurfaceBits(s) + static_cast<size_t>(d.lPitch) * d.dwHeight);
        return i;
    }
    static bool Same(DisplaySurface* s, const Image& i) {
        return std::memcmp(SurfaceBits(s), i.bytes.data(), i.bytes.size()) == 0;
    }
    // Random pixels: a quarter 0, some near black, and the values outside the masks.
    uint32_t RandomPixel(std::mt19937& rng) {
        // Shifting a 32-bit one by 32 is undefined in C++, so the full mask is written out for
        // that depth.
        const uint32_t bits = m_fmt.bits, all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        switch (rng() % 8) {
        case 0: case 1: return 0;
        // Values 0 to 2, usually at bit 0 and in a third of the draws at the bottom of a random
        // channel, where rounding and the test for zero matter.
        case 2: return (rng() % 3) << (rng() % 3 == 0 ? effref::Shift(m_fmt.mask[rng() % 3]) : 0);
        // At 32 bits this is black with something in the fourth byte. At 16 bits it is the top bit
        // alone, which lies outside the masks of 5-5-5.
        case 3: return bits == 32 ? (rng() % 2 ? 0xFF000000u : (rng() & 0xFF000000u)) : bits == 16 ? 0x8000u : rng() & all;
        default: return rng() & all;
        }
    }
    void Randomise(DisplaySurface* s, std::mt19937& rng) {
        DisplaySurfaceDesc d{};
        SurfaceGetDesc(s, &d);
        uint8_t* b = SurfaceBits(s);
        // Every byte is filled first so that the padding holds noise as well; the pixels are then
        // written over it.
        for (size_t k = 0; k < static_cast<size_t>(d.lPitch) * d.dwHeight; ++k) b[k] = static_cast<uint8_t>(rng());
        for (uint32_t y = 0; y < d.dwHeight; ++y)
            for (uint32_t x = 0; x < d.dwWidth; ++x) SetPixel(s, static_cast<int>(x), static_cast<int>(y), RandomPixel(rng));
    }
    static DisplayRect RandomRect(std::mt19937& rng, int w, int h) {
        // Picks one coordinate: around 0, around the far edge, up to 20 outside either side, near
        // the limits of int32, or inside. The extremes make clipping code that adds or subtracts
        // in 32 bits overflow.
        auto c = [&](int size) {
            switch (rng() % 6) {
            case 0: return static_cast<int32_t>(rng() % 3) - 1;
            case 1: return size + static_cast<int32_t>(rng() % 3) - 1;
            case 2: return static_cast<int32_t>(rng() % (size + 40)) - 20;
            case 3: return static_cast<int32_t>(rng() % 2 ? INT32_MAX - 1 : INT32_MIN + 1);
            default: return static_cast<int32_t>(rng() % (size + 1));
            }
        };
        DisplayRect r{c(w), c(h), 0, 0};
        if (rng() % 3 == 0) {  // widths 1-70 at odd offsets
            r.left = static_cast<int32_t>(rng() % w) | 1;
            r.right = r.left + 1 + static_cast<int32_t>(rng() % 70);
        } else {
            // The subtraction is done in 64 bits and held at INT32_MIN, because left can be
            // INT32_MIN + 1. The result is an empty rectangle or one inverted by up to 3.
            const int64_t inverted = std::max<int64_t>(int64_t{r.left} - static_cast<int64_t>(rng() % 4), INT32_MIN);
            r.right = rng() % 5 == 0 ? static_cast<int32_t>(inverted) : c(w);
        }
        // The largest top that can be drawn is INT32_MAX - 1, so adding 1 still fits.
        r.bottom = rng() % 5 == 0 ? r.top + 1 : c(h);
        return r;
    }
    effref::Format m_fmt{};
};

Rect R(const DisplayRect& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

class EffectsRandom : public EffectsBase, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        Build(GetParam().format, GetParam().level);
        ASSERT_EQ(CheckDrawSurfaces(), 1);  // surface 0 serves a fade onto its own source
        DetectPixelFormat(1);               // as the program starts: with the MMX form at 32 bits
    }
    int Depth() const { return static_cast<int>(m_fmt.bits); }
};

// Each case: two or three random surfaces, random rectangles and levels; the whole of every
// surface, padding included, equals the reference afterwards.
TEST_P(EffectsRandom, EveryRoutineEqualsTheReference) {
    // The seed depends on the instance, so a failure repeats when that instance runs alone: 5-6-5
    // with SSE2 uses 1000 + 160 + 1 = 1161.
    std::mt19937 rng(1000 + GetParam().format * 10 + GetParam().level);
    const int8_t* noise = Eff_GetNoiseTable();
    // The masks of the rule fades are 64 by 64 bytes and repeat over the surface.
    uint8_t mask[4096];
    for (int round = 0; round < 24; ++round) {
        const bool big = round == 0;
        // The first round uses 640x480; the limit passed in only tells width from height there.
        // Later rounds draw each side from 1 up to the limit, so the three surfaces usually differ
        // in size.
        auto size = [&](int lim) { return big ? static_cast<uint32_t>(lim == 200 ? 640 : 480) : 1 + rng() % lim; };
        DisplaySurface* d = NewSurface(size(200), size(150));
        DisplaySurface* a = NewSurface(size(200), size(150));
        DisplaySurface* b = NewSurface(size(200), size(150));
        for (auto& m : mask) m = static_cast<uint8_t>(rng());
        for (int routine = 0; routine < 15; ++routine) {
            Randomise(d, rng);
            Randomise(a, rng);
            Randomise(b, rng);
            // One case in five uses the destination as its own source. The reference then gets the
            // same image twice, so both sides must agree on what an overlapping read sees.
            const bool self = rng() % 5 == 0;
            DisplaySurface* src = self ? d : a;
            // The snapshots must be taken before the routine runs, since the reference computes
            // its result from the old pixels.
            Image id = Snap(d), ia = Snap(src), ib = Snap(b);
            const DisplayRect dr = RandomRect(rng, id.w, id.h), sr = RandomRect(rng, ia.w, ia.h);
            const bool nullRects = rng() % 6 == 0;
            const DisplayRect* pdr = nullRects ? nullptr : &dr;
            const DisplayRect* psr = nullRects ? nullptr : &sr;
            const Rect rdr = R(dr), rsr = R(sr);
            const Rect* qdr = nullRects ? nullptr : &rdr;
            const Rect* qsr = nullRects ? nullptr : &rsr;
            // A third of the draws reach up to 299, to cover levels above 255.
            const uint32_t level = rng() % 3 == 0 ? rng() % 300 : rng() % 256;
            // The alpha mask fade takes a signed level, and -300 to 300 goes past both ends of
            // what a mask byte can offset.
            const int32_t signedLevel = static_cast<int32_t>(rng() % 601) - 300;
            const uint32_t colour = rng() & 0xFFFFFF;
            auto blend = [&](effref::Blend k) {
                effref::RunBlend(k, m_fmt, id, qdr, self ? id : ia, qsr, level);
            };
            // Fades get a real rectangle even when the blends get null, because a fade without one
            // draws nothing, as NullArgumentsDoNothing checks.
            auto fade = [&](effref::Fade k, int64_t l, const uint8_t* m) {
                effref::RunFade(k, m_fmt, id, qdr ? qdr : &rdr, self ? id : ia, ib, l, m);
            };
            switch (routine) {
            case 0: Eff_AddBlend(d, pdr, src, psr, 0x20000, level); blend(effref::Blend::Add); break;
            case 1:
                (Depth() == 16 ? Eff_AlphaBlend16 : Depth() == 24 ? Eff_AlphaBlend24 : Eff_AlphaBlend32)(d, pdr, src, psr, 0x20000, level);
                blend(effref::Blend::Alpha);
                break;
            case 2:
                // This form exists for 32 bits only; continue moves on to the next routine without
                // comparing.
                if (Depth() != 32) continue;
                Eff_AlphaBlend32MMX(d, pdr, src, psr, 0x20000, level);
                blend(effref::Blend::AlphaMMX);
                break;
            case 3: Eff_CrossFade(d, pdr ? pdr : &dr, src, b, level); fade(effref::Fade::Cross, level, nullptr); break;
            case 4: Eff_AlphaMaskFade(d, pdr ? pdr : &dr, src, b, signedLevel, mask); fade(effref::Fade::AlphaMask, signedLevel, mask); break;
            case 5: Eff_MaskFade(d, pdr ? pdr : &dr, src, b, level, mask); fade(effref::Fade::Mask, level, mask); break;
            case 6: Eff_MonoCopy(d, pdr, src, psr, 0); effref::RunCopy(effref::Copy::Mono, m_fmt, id, qdr, self ? id : ia, qsr, 0); break;
            case 7: Eff_SepiaCopy(d, pdr, src, psr, 0); effref::RunCopy(effref::Copy::Sepia, m_fmt, id, qdr, self ? id : ia, qsr, 0); break;
            case 8:
                Eff_SilhouetteCopy(d, pdr, src, psr, 0, colour);
                effref::RunCopy(effref::Copy::Silhouette, m_fmt, id, qdr, self ? id : ia, qsr, colour);
                break;
            case 9: Eff_Mono(d, pdr); effref::RunFilter(effref::Filter::Mono, m_fmt, id, qdr, noise); break;
            case 10: Eff_Sepia(d, pdr); effref::RunFilter(effref::Filter::Sepia, m_fmt, id, qdr, noise); break;
            case 11: Eff_Noise(d, pdr); effref::RunFilter(effref::Filter::Noise, m_fmt, id, qdr, noise); break;
            case 12: Eff_TV(d, pdr); effref::RunFilter(effref::Filter::TV, m_fmt, id, qdr, noise); break;
            case 13: Eff_Negative(d, pdr); effref::RunFilter(effref::Filter::Negative, m_fmt, id, qdr, noise); break;
            case 14: Eff_Darken(d, pdr); effref::RunFilter(effref::Filter::Darken, m_fmt, id, qdr, noise); break;
            }
            // The rectangles and level are printed because they come from the generator and cannot
            // be read off the case number.
            ASSERT_TRUE(Same(d, id)) << "routine " << routine << " round " << round << " rect " << dr.left << ","
                                     << dr.top << "," << dr.right << "," << dr.bottom << " src " << sr.left << ","
                                     << sr.top << "," << sr.right << "," << sr.bottom << " level " << level;
            if (!self) {
                ASSERT_TRUE(Same(a, ia)) << "routine " << routine << " wrote its source";
            }
            ASSERT_TRUE(Same(b, ib));
        }
    }
}

// Every level on small surfaces, one routine per effect.
TEST_P(EffectsRandom, EveryLevelOnSmallSurfaces) {
    std::mt19937 rng(7);
    // At 32 bits a 32-byte vector holds eight pixels, so nine columns give one full step and one
    // pixel left for the tail.
    DisplaySurface* d = NewSurface(9, 3);
    DisplaySurface* a = NewSurface(9, 3);
    DisplaySurface* b = NewSurface(9, 3);
    uint8_t mask[4096];
    for (auto& m : mask) m = static_cast<uint8_t>(rng());
    const DisplayRect r{0, 0, 9, 3};
    const Rect rr{0, 0, 9, 3};
    for (uint32_t level = 0; level < 256; ++level) {
        for (int routine = 0; routine < 5; ++routine) {
            Randomise(d, rng);
            Randomise(a, rng);
            Randomise(b, rng);
            Image id = Snap(d), ia = Snap(a), ib = Snap(b);
            switch (routine) {
            case 0: Eff_AddBlend(d, &r, a, &r, 0, level); effref::RunBlend(effref::Blend::Add, m_fmt, id, &rr, ia, &rr, level); break;
            // This goes through the selected routine, unlike the test above, which names the
            // routine of each depth. SetUp selected the MMX form at 32 bits, so the reference has
            // to follow.
            case 1: Eff_AlphaBlend(d, &r, a, &r, 0, level);
                effref::RunBlend(Depth() == 32 ? effref::Blend::AlphaMMX : effref::Blend::Alpha, m_fmt, id, &rr, ia, &rr, level);
                break;
            case 2: Eff_CrossFade(d, &r, a, b, level); effref::RunFade(effref::Fade::Cross, m_fmt, id, &rr, ia, ib, level, nullptr); break;
            // Spreads 0 to 255 over -255 to 255 in steps of 2: level 0 gives -255 and level 128
            // gives 1.
            case 3: Eff_AlphaMaskFade(d, &r, a, b, static_cast<int32_t>(level) * 2 - 255, mask);
                effref::RunFade(effref::Fade::AlphaMask, m_fmt, id, &rr, ia, ib, int64_t{level} * 2 - 255, mask);
                break;
            case 4: Eff_MaskFade(d, &r, a, b, level, mask); effref::RunFade(effref::Fade::Mask, m_fmt, id, &rr, ia, ib, level, mask); break;
            }
            ASSERT_TRUE(Same(d, id)) << routine << " at " << level;
        }
    }
}


// The rule fades over rows of several 64-column mask periods, starting at columns inside a period
// (the vector rows walk their weights per period), at every level they distinguish.
TEST_P(EffectsRandom, RuleFadesOverWideRowsAtEveryLevel) {
    std::mt19937 rng(11);
    DisplaySurface* d = NewSurface(230, 2);
    DisplaySurface* a = NewSurface(230, 2);
    DisplaySurface* b = NewSurface(230, 2);
    uint8_t mask[4096];
    for (auto& m : mask) m = static_cast<uint8_t>(rng());
    // Each row is 167 columns wide, so it crosses at least two mask periods. Starting at 63 leaves
    // a single column in the first period and ends at 230, the edge of the surface.
    for (int32_t x0 : {0, 5, 63}) {
        const DisplayRect r{x0, 0, x0 + 167, 2};
        const Rect rr{x0, 0, x0 + 167, 2};
        for (int32_t level = -300; level <= 300; ++level) {
            for (int kind = 0; kind < 2; ++kind) {
                // The mask fade takes an unsigned level, so the negative half belongs to the other
                // fade alone.
                if (kind == 1 && level < 0) continue;
                Randomise(d, rng);
                Randomise(a, rng);
                Randomise(b, rng);
                Image id = Snap(d), ia = Snap(a), ib = Snap(b);
                if (kind == 0) {
                    Eff_AlphaMaskFade(d, &r, a, b, level, mask);
                    effref::RunFade(effref::Fade::AlphaMask, m_fmt, id, &rr, ia, ib, level, mask);
                } else {
                    const uint32_t l = static_cast<uint32_t>(level);
                    Eff_MaskFade(d, &r, a, b, l, mask);
                    effref::RunFade(effref::Fade::Mask, m_fmt, id, &rr, ia, ib, level, mask);
                }
                ASSERT_TRUE(Same(d, id)) << "kind " << kind << " from " << x0 << " at " << level;
            }
        }
    }
}
// The same mask memory, level and rectangle again after bytes of the mask changed: the fade follows
// the mask as it is now (the vector rows keep weights per mask row between calls).
TEST_P(EffectsRandom, AlphaMaskFadeReadsAMaskChangedInPlace) {
    std::mt19937 rng(12);
    DisplaySurface* d = NewSurface(100, 70);
    DisplaySurface* a = NewSurface(100, 70);
    DisplaySurface* b = NewSurface(100, 70);
    std::vector<uint8_t> mask(4096 + 1);
    uint8_t* m = mask.data() + 1;  // rows not on 64-byte lines
    for (int i = 0; i < 4096; ++i) m[i] = static_cast<uint8_t>(rng());
    // The rectangle is 70 rows high, so mask rows 0 to 5 come round again at the bottom and stored
    // weights are also reused within one call.
    const DisplayRect r{3, 0, 99, 70};
    const Rect rr{3, 0, 99, 70};
    // Pass 0 changes nothing and gives the routine weights to keep. The later passes change one
    // byte, then columns 33 to 63 of row 63, then the whole mask, so a check that reads only part
    // of a row would be caught.
    for (int change = 0; change < 4; ++change) {
        if (change == 1) m[5 * 64 + 20] ^= 0x80;  // one byte of one row
        if (change == 2) std::memset(m + 63 * 64 + 33, 200, 31);  // the end of the last row
        if (change == 3) std::memset(m, 0, 4096);  // all of it
        Randomise(d, rng);
        Randomise(a, rng);
        Randomise(b, rng);
        Image id = Snap(d), ia = Snap(a), ib = Snap(b);
        Eff_AlphaMaskFade(d, &r, a, b, 17, m);
        effref::RunFade(effref::Fade::AlphaMask, m_fmt, id, &rr, ia, ib, 17, m);
        ASSERT_TRUE(Same(d, id)) << "change " << change;
    }
}
INSTANTIATE_TEST_SUITE_P(Formats, EffectsRandom, ::testing::ValuesIn(AllParams()), Name);

// ---- channel tables ----

class EffectsChannels : public EffectsBase, public ::testing::WithParamInterface<Param> {};
// Without the 32-bit format the list suits EffectsValues, which numbers its pixels over 16 bits.
std::vector<Param> ChannelParams(bool with32 = true) {
    std::vector<Param> v;
    for (int f : {16, 15, 32}) {
        if (f == 32 && !with32) continue;
        for (int l = 0; l <= CpuBestVectorLevel(); ++l) v.push_back(Param{f, l});
    }
    return v;
}

// Every (d, s) pair of channel values: at 16 bits each of the 32 level steps, at 8 bits a set of
// levels; every blend and fade against the reference.
TEST_P(EffectsChannels, EveryPairOfChannelValues) {
    Build(GetParam().format, GetParam().level);
    const bool sixteen = m_fmt.bits == 16;
    // 64 values cover the six-bit green of 5-6-5. Five-bit channels are masked in px and simply
    // run through their range twice: 40 becomes 8.
    const int side = sixteen ? 64 : 256;
    DisplaySurface* d = NewSurface(side, side);
    DisplaySurface* s = NewSurface(side, side);
    DisplaySurface* out = NewSurface(side, side);
    auto px = [&](uint32_t r, uint32_t g, uint32_t b) {
        return effref::Put(m_fmt, 0, r & effref::Max(m_fmt, 0)) | effref::Put(m_fmt, 1, g & effref::Max(m_fmt, 1)) |
               effref::Put(m_fmt, 2, b & effref::Max(m_fmt, 2));
    };
    std::vector<uint32_t> levels;
    // One level from each step of eight, by turns its lowest and its highest: k = 2 gives 16, k =
    // 3 gives 31, k = 31 gives 255.
    if (sixteen) for (uint32_t k = 0; k < 32; ++k) levels.push_back(k * 8 + (k & 1) * 7);
    else {
        // The ends and the neighbours of a step and of the middle are fixed; sixteen random levels
        // fill in between.
        levels = {0, 1, 7, 8, 127, 128, 254, 255};
        std::mt19937 rng(5);
        for (int i = 0; i < 16; ++i) levels.push_back(rng() % 256);
    }
    // The alpha mask fade adds the mask byte to the level, so with a zero mask the level alone is
    // the weight.
    uint8_t zero[4096] = {};
    const DisplayRect r{0, 0, side, side};
    const Rect rr{0, 0, side, side};
    for (uint32_t level : levels) {
        for (int routine = 0; routine < 6; ++routine) {
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    // The row gives the destination value and the column the source value, so the
                    // surface holds every pair once. Blue differs from the other channels so that
                    // a swapped channel shows.
                    SetPixel(d, x, y, px(y, y, y ^ 5));
                    SetPixel(s, x, y, px(x, x, 1));  // the blue 1 keeps every source pixel non-zero
                }
            Image id = Snap(d), is = Snap(s), io = Snap(out);
            switch (routine) {
            case 0: Eff_AddBlend(d, &r, s, &r, 0, level); effref::RunBlend(effref::Blend::Add, m_fmt, id, &rr, is, &rr, level); break;
            case 1: (m_fmt.bits == 32 ? Eff_AlphaBlend32 : Eff_AlphaBlend)(d, &r, s, &r, 0, level);
                effref::RunBlend(effref::Blend::Alpha, m_fmt, id, &rr, is, &rr, level); break;
            case 2: if (m_fmt.bits != 32) continue;
                Eff_AlphaBlend32MMX(d, &r, s, &r, 0, level);
                effref::RunBlend(effref::Blend::AlphaMMX, m_fmt, id, &rr, is, &rr, level); break;
            // The fades read s and d as their two sources and write to out, so d must come through
            // unchanged; the check below covers both.
            case 3: Eff_CrossFade(out, &r, s, d, level); effref::RunFade(effref::Fade::Cross, m_fmt, io, &rr, is, id, level, nullptr); break;
            case 4: Eff_AlphaMaskFade(out, &r, s, d, static_cast<int32_t>(level), zero);
                effref::RunFade(effref::Fade::AlphaMask, m_fmt, io, &rr, is, id, level, zero); break;
            case 5: Eff_MaskFade(out, &r, s, d, level, zero); effref::RunFade(effref::Fade::Mask, m_fmt, io, &rr, is, id, level, zero); break;
            }
            ASSERT_TRUE(Same(d, id) && Same(out, io)) << routine << " at level " << level;
        }
    }
}

// Every 16-bit pixel value through grey, sepia and noise, each at its own place on the surface.
class EffectsValues : public EffectsChannels {};
TEST_P(EffectsValues, EveryPixelValueThroughTheFilters) {
    Build(GetParam().format, GetParam().level);
    DisplaySurface* s = NewSurface(256, 256);
    const Rect whole{0, 0, 256, 256};
    for (auto [fn, kind] : {std::pair{&Eff_Mono, effref::Filter::Mono}, {&Eff_Sepia, effref::Filter::Sepia},
                            {&Eff_Noise, effref::Filter::Noise}}) {
        // The value is the position: 0x1234 stands at column 52 of row 18. The surface is filled
        // again for each filter because the one before overwrote it.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) SetPixel(s, x, y, static_cast<uint32_t>(y * 256 + x));
        Image want = Snap(s);
        fn(s, nullptr);
        // Noise depends on the position, so here each value meets one noise entry; other
        // combinations are left to the random test.
        effref::RunFilter(kind, m_fmt, want, &whole, Eff_GetNoiseTable());
        ASSERT_TRUE(Same(s, want)) << static_cast<int>(kind);
    }
}
INSTANTIATE_TEST_SUITE_P(Formats, EffectsChannels, ::testing::ValuesIn(ChannelParams()), Name);
INSTANTIATE_TEST_SUITE_P(Formats, EffectsValues, ::testing::ValuesIn(ChannelParams(false)), Name);

// ---- hand-computed pixels ----

class EffectsHand : public EffectsBase {
protected:
    // One row of pixels through a blend; answers the destination row.
    std::vector<uint32_t> BlendRow(void (*fn)(DisplaySurface*, const DisplayRect*, DisplaySurface*, const DisplayRect*, uint32_t, uint32_t),
                                   std::vector<uint32_t> dst, std::vector<uint32_t> src, uint32_t level) {
        // Both rows must have the same length. The rectangles passed to the blend are null, which
        // means the whole surface.
        const int n = static_cast<int>(dst.size());
        DisplaySurface* d = NewSurface(n, 1);
        DisplaySurface* s = NewSurface(n, 1);
        for (int i = 0; i < n; ++i) {
            SetPixel(d, i, 0, dst[i]);
            SetPixel(s, i, 0, src[i]);
        }
        fn(d, nullptr, s, nullptr, 0x20000, level);
        std::vector<uint32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(GetPixel(d, i, 0));
        return out;
    }
    uint32_t Blend1(void (*fn)(DisplaySurface*, const DisplayRect*, DisplaySurface*, const DisplayRect*, uint32_t, uint32_t),
                    uint32_t dst, uint32_t src, uint32_t level) {
        return BlendRow(fn, {dst}, {src}, level)[0];
    }
    // Kind 0 is the cross-fade, 1 the alpha mask fade and 2 the mask fade. f is the source that
    // gains weight as the level rises, g the one it replaces. The mask holds the same byte
    // everywhere.
    uint32_t Fade1(int kind, uint32_t f, uint32_t g, int32_t level, uint8_t maskByte = 0) {
        DisplaySurface* a = NewSurface(1, 1);
        DisplaySurface* b = NewSurface(1, 1);
        DisplaySurface* o = NewSurface(1, 1);
        SetPixel(a, 0, 0, f);
        SetPixel(b, 0, 0, g);
        std::vector<uint8_t> mask(4096, maskByte);
        const DisplayRect r{0, 0, 1, 1};
        if (kind == 0) Eff_CrossFade(o, &r, a, b, static_cast<uint32_t>(level));
        else if (kind == 1) Eff_AlphaMaskFade(o, &r, a, b, level, mask.data());
        else Eff_MaskFade(o, &r, a, b, static_cast<uint32_t>(level), mask.data());
        return GetPixel(o, 0, 0);
    }
    // The surface is just large enough to have the pixel at (x, y), because noise and TV depend on
    // the position. The rectangle is explicit since some filters do nothing with a null one.
    uint32_t Filter1(void (*fn)(DisplaySurface*, const DisplayRect*), uint32_t v, int x = 0, int y = 0) {
        DisplaySurface* s = NewSurface(x + 1, y + 1);
        FillSurfaceRect(s, nullptr, 0);
        SetPixel(s, x, y, v);
        const DisplayRect r{0, 0, x + 1, y + 1};
        fn(s, &r);
        return GetPixel(s, x, y);
    }
};

TEST_F(EffectsHand, BlendsAt16Bits) {
    Build(16);
    auto ch = [](uint32_t p) { return std::vector<uint32_t>{p >> 11, (p >> 5) & 63, p & 31}; };
    // Level 0 does not keep the destination exactly: 31, 63, 31 becomes 30, 61, 30. The source is
    // 1 because a zero source pixel would be skipped.
    EXPECT_EQ(ch(Blend1(Eff_AlphaBlend16, 0xFFFF, 0x0001, 0)), (std::vector<uint32_t>{30, 61, 30}));
    // The middle falls between 127 and 128: a full red of 31 gives 15 on one side and 16 on the
    // other.
    EXPECT_EQ(Blend1(Eff_AlphaBlend16, 0, 31u << 11, 127) >> 11, 15u);
    EXPECT_EQ(Blend1(Eff_AlphaBlend16, 0, 31u << 11, 128) >> 11, 16u);
    EXPECT_EQ(Blend1(Eff_AlphaBlend16, 0, 31u << 11, 255) >> 11, 31u);
    // Additive at 5 bits (blue).
    EXPECT_EQ(Blend1(Eff_AddBlend16, 20, 20, 255), 31u);
    // A level of 0 adds nothing, while the sum above is held at 31 and does not carry into green.
    EXPECT_EQ(Blend1(Eff_AddBlend16, 20, 31, 0), 20u);
    EXPECT_EQ(Blend1(Eff_AddBlend16, 0, 31, 127), 15u);
    EXPECT_EQ(Blend1(Eff_AddBlend16, 0, 31, 128), 16u);
    // A source of all zero pixels leaves the destination.
    EXPECT_EQ(BlendRow(Eff_AlphaBlend16, {0x1234, 0x4321}, {0, 0}, 128), (std::vector<uint32_t>{0x1234, 0x4321}));
}

TEST_F(EffectsHand, BlendsAt32Bits) {
    Build(32);
    // As at 16 bits, level 0 of the plain form takes one off each channel, and the non-zero source
    // pixel is what makes it run.
    EXPECT_EQ(Blend1(Eff_AlphaBlend32, 0x00FFFFFF, 0x00000001, 0), 0x00FEFEFEu);
    EXPECT_EQ(Blend1(Eff_AlphaBlend32, 0, 0xFFFFFF, 127) & 0xFF, 127u);
    EXPECT_EQ(Blend1(Eff_AlphaBlend32, 0, 0xFFFFFF, 128) & 0xFF, 128u);
    EXPECT_EQ(Blend1(Eff_AlphaBlend32, 0, 0xFFFFFF, 255) & 0xFF, 255u);
    // The MMX form rounds differently and must not be swapped for the plain one: level 0 keeps the
    // destination, and a white source at 127, 128 and 255 gives one less per channel.
    EXPECT_EQ(BlendRow(Eff_AlphaBlend32MMX, {0x00123456, 0x00123456}, {0xFFFFFF, 0xFFFFFF}, 0),
              (std::vector<uint32_t>{0x00123456, 0x00123456}));
    EXPECT_EQ(BlendRow(Eff_AlphaBlend32MMX, {0, 0}, {0xFFFFFF, 0xFFFFFF}, 127)[0], 0x007E7E7Eu);
    EXPECT_EQ(BlendRow(Eff_AlphaBlend32MMX, {0, 0}, {0xFFFFFF, 0xFFFFFF}, 128)[0], 0x007F7F7Fu);
    EXPECT_EQ(BlendRow(Eff_AlphaBlend32MMX, {0, 0}, {0xFFFFFF, 0xFFFFFF}, 255)[0], 0x00FEFEFEu);
    // The MMX form works on pairs and blends the fourth byte along with the colours, so 0xFF
    // becomes 0x7F in the first two pixels. The odd third pixel comes out with a zero there. The
    // plain form below clears the byte in all three.
    EXPECT_EQ(BlendRow(Eff_AlphaBlend32MMX, {0xFF000000, 0xFF000000, 0xFF000000}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 128),
              (std::vector<uint32_t>{0x7F7F7F7F, 0x7F7F7F7F, 0x007F7F7F}));
    EXPECT_EQ(BlendRow(Eff_AlphaBlend32, {0xFF000000, 0xFF000000, 0xFF000000}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 128),
              (std::vector<uint32_t>{0x00808080, 0x00808080, 0x00808080}));
    // Black with its fourth byte set is opaque to the effects.
    EXPECT_EQ(Blend1(Eff_AlphaBlend32, 0x00FFFFFF, 0xFF000000, 128), 0x007E7E7Eu);
    EXPECT_EQ(Blend1(Eff_AddBlend32, 200, 100, 255), 255u);
    EXPECT_EQ(Blend1(Eff_AddBlend32, 200, 255, 0), 200u);
    EXPECT_EQ(Blend1(Eff_AddBlend32, 0, 255, 127), 127u);
    EXPECT_EQ(Blend1(Eff_AddBlend32, 0, 255, 128), 128u);
    // The 8-bit cross-fade.
    EXPECT_EQ(Fade1(0, 0x123456, 0xABCDEF, 255), 0x123456u);
    // These values fit a weight of (level & ~7) + 8 out of 256 for the first source. Level 0 gives
    // 255 * 8 / 256 = 7, and level 128 gives 255 * 136 / 256 = 135. Only the top step, 248 to 255,
    // reaches the full 256.
    EXPECT_EQ(Fade1(0, 255, 0, 0), 7u);
    EXPECT_EQ(Fade1(0, 0, 255, 0), 247u);
    EXPECT_EQ(Fade1(0, 255, 0, 127), 127u);
    EXPECT_EQ(Fade1(0, 255, 0, 128), 135u);
    // Level and mask byte are added and held between 0 and 255: -255 + 255 acts as level 0, and
    // 200 + 100 as level 255.
    EXPECT_EQ(Fade1(1, 255, 0, -255, 255), Fade1(0, 255, 0, 0));
    EXPECT_EQ(Fade1(1, 255, 0, 0, 128), Fade1(0, 255, 0, 128));
    EXPECT_EQ(Fade1(1, 0x123456, 0xABCDEF, 200, 100), 0x123456u);
    // Adding 255 to INT32_MAX does not fit in 32 bits. The fade must still end at the first
    // source, and INT32_MIN must act as level 0.
    EXPECT_EQ(Fade1(1, 0x123456, 0xABCDEF, INT32_MAX, 255), 0x123456u);
    EXPECT_EQ(Fade1(1, 255, 0, INT32_MIN, 255), 7u);
    // The mask fade does not mix: the first source shows where the level is greater than the mask
    // byte. Level 128 against mask 128 keeps the second source, and 129 changes over.
    EXPECT_EQ(Fade1(2, 0x111111, 0x222222, 0, 128), 0x222222u);
    EXPECT_EQ(Fade1(2, 0x111111, 0x222222, 128, 128), 0x222222u);
    EXPECT_EQ(Fade1(2, 0x111111, 0x222222, 129, 128), 0x111111u);
    EXPECT_EQ(Fade1(2, 0x111111, 0x222222, 255, 255), 0x222222u);
    EXPECT_EQ(Fade1(2, 0x111111, 0x222222, 1000, 200), 0x111111u);  // above 255 counts as 255
}

TEST_F(EffectsHand, VariantsAndFilters) {
    Build(16);
    EXPECT_EQ(g_MonoTable16[0x0001], 0x0001);
    // White becomes red 31, green 62, blue 31: the grey has five bits, and green gets it doubled.
    // Sepia keeps red and green and lowers blue to 24.
    EXPECT_EQ(g_MonoTable16[0xFFFF], 0xFFDF);
    EXPECT_EQ(g_SepiaTable16[0xFFFF], 0xFFD8);
    // Each channel is halved on its own: 31, 63, 31 becomes 15, 31, 15, with no bit falling into
    // the channel below.
    EXPECT_EQ(Filter1(Eff_Darken, 0xFFFF), 0x7BEFu);
    EXPECT_EQ(Filter1(Eff_Darken, 1), 0u);
    // Column 1 has noise 5, and full red stays at 31. Column 3 has -13, which is -2 in steps of
    // eight rounded down, so 31 becomes 29.
    EXPECT_EQ(Filter1(Eff_Noise16, 31u << 11, 1) >> 11, 31u);
    EXPECT_EQ(Filter1(Eff_Noise16, 31u << 11, 3) >> 11, 29u);
    // At 16 bits the grey of black is stored as 1, because zero is the value the blends and copies
    // skip. The 32-bit filter further down gives a plain 0.
    EXPECT_EQ(Filter1(Eff_Mono, 0), 1u);
    TearDown();
    Build(15);
    EXPECT_EQ(Filter1(Eff_Darken, 0x7FFF), 0x3DEFu);
    TearDown();
    Build(32);
    EXPECT_EQ(Filter1(Eff_Darken, 0xFFFFFFFF), 0x007F7F7Fu);
    EXPECT_EQ(Filter1(Eff_Mono, 0), 0u);
    // All 32 bits are inverted, the fourth byte included, so applying the filter twice gives back
    // the original pixel.
    EXPECT_EQ(Filter1(Eff_Negative, 0x00123456), 0xFFEDCBA9u);
    EXPECT_EQ(Filter1(Eff_Negative, 0xFFEDCBA9), 0x00123456u);
    // Row 0 keeps only red, row 1 green and row 2 blue, and row 3 starts over. The fourth byte is
    // cleared in each of them.
    for (auto [y, want] : {std::pair{0, 0x120000u}, {1, 0x3400u}, {2, 0x56u}, {3, 0x120000u}})
        EXPECT_EQ(Filter1(Eff_TV32, 0xFF123456, 0, y), want) << y;
    // The noise entry of the column is added and the sum held to 0..255. Column 3 has -13, so 100
    // becomes 87; column 11 has 43, so 250 stops at 255; column 13 has -40, so 10 stops at 0.
    // Columns 128 and 139 repeat 0 and 11.
    for (auto [x, v, want] : {std::tuple{0, 100u, 100u}, {1, 100u, 105u}, {3, 100u, 87u}, {128, 100u, 100u},
                              {11, 250u, 255u}, {139, 250u, 255u}, {13, 10u, 0u}})
        EXPECT_EQ(Filter1(Eff_Noise32, v * 0x010101, x), want * 0x010101) << x;
    // The sepia of white, the grey copy's transparent results.
    DisplaySurface* s = NewSurface(3, 1);
    DisplaySurface* d = NewSurface(3, 1);
    FillSurfaceRect(d, nullptr, 0x777777);
    SetPixel(s, 0, 0, 0x00FFFFFF);
    // Two pixels that are not zero but turn grey 0: one just above black, the other black with its
    // fourth byte set.
    SetPixel(s, 1, 0, 0x00010100);
    SetPixel(s, 2, 0, 0xFF000000);
    const uint32_t keep = GetPixel(d, 2, 0);
    Eff_SepiaCopy(d, nullptr, s, nullptr, 0);
    EXPECT_EQ(GetPixel(d, 0, 0), 0x00FFFFCCu);
    Eff_MonoCopy32(d, nullptr, s, nullptr, 0);
    EXPECT_EQ(GetPixel(d, 1, 0), 0u);
    EXPECT_EQ(GetPixel(d, 2, 0), 0u);  // the sepia copy wrote black's sepia; the grey copy skipped it
    // A 0 in the destination cannot tell a skipped pixel from a written one. The old value is put
    // back and the copy repeated; that it survives shows the skip.
    SetPixel(d, 2, 0, keep);
    Eff_MonoCopy32(d, nullptr, s, nullptr, 0);
    EXPECT_EQ(GetPixel(d, 2, 0), keep);
}

// ---- tables and selection ----

class EffectsTables : public EffectsBase, public ::testing::WithParamInterface<int> {};

TEST_P(EffectsTables, BothTablesAtEveryEntry) {
    Build(GetParam());
    // All 65536 values are looked up, so at 5-5-5 the entries with the unused top bit set are
    // checked as well.
    for (uint32_t v = 0; v < 65536; ++v) {
        ASSERT_EQ(g_MonoTable16[v], effref::GreyEntry(m_fmt, v)) << v;
        ASSERT_EQ(g_SepiaTable16[v], effref::SepiaEntry(m_fmt, v)) << v;
    }
}
INSTANTIATE_TEST_SUITE_P(Formats, EffectsTables, ::testing::Values(16, 15));

TEST_F(EffectsHand, DetectionChoosesTheRoutinesOfTheDepth) {
    struct Want {
        int format;
        EFFECTROUTINES r;
    };
    // The initialisers follow the field order of EFFECTROUTINES. The structure is compared as raw
    // bytes, so a routine added there needs its entry in each of these rows.
    const Want wants[] = {
        {16, {Eff_AddBlend16, Eff_AlphaBlend16, Eff_CrossFade16, Eff_AlphaMaskFade16, Eff_MaskFade16, Eff_MonoCopy16,
              Eff_SepiaCopy16, Eff_SilhouetteCopy16, Eff_Noise16, Eff_Darken16, Eff_Mono16, Eff_Negative16, Eff_Sepia16, Eff_TV16}},
        {24, {Eff_AddBlend24, Eff_AlphaBlend24, Eff_CrossFade24, Eff_AlphaMaskFade24, Eff_MaskFade24, Eff_MonoCopy24,
              Eff_SepiaCopy24, Eff_SilhouetteCopy24, Eff_Noise24, Eff_Darken24, Eff_Mono24, Eff_Negative24, Eff_Sepia24, Eff_TV24}},
        {32, {Eff_AddBlend32, Eff_AlphaBlend32, Eff_CrossFade32, Eff_AlphaMaskFade32, Eff_MaskFade32, Eff_MonoCopy32,
              Eff_SepiaCopy32, Eff_SilhouetteCopy32, Eff_Noise32, Eff_Darken32, Eff_Mono32, Eff_Negative32, Eff_Sepia32, Eff_TV32}},
    };
    for (const Want& w : wants) {
        Build(w.format);
        // Build may already have filled the table, so it is cleared to show what the detection
        // itself does.
        std::memset(g_MonoTable16, 0, sizeof g_MonoTable16);
        DetectPixelFormat(0);
        EXPECT_EQ(std::memcmp(&g_EffectRoutines, &w.r, sizeof w.r), 0) << w.format;
        EXPECT_EQ(g_MonoTable16[0xFFFF] != 0, w.format == 16) << "tables only at 16 bits";
        // The argument concerns the alpha blend only, and only at 32 bits; the other depths keep
        // their routine.
        DetectPixelFormat(1);
        EXPECT_EQ(g_EffectRoutines.lpfnAlphaBlend, w.format == 32 ? Eff_AlphaBlend32MMX : w.r.lpfnAlphaBlend);
        TearDown();
    }
    // Another depth leaves every pointer; an unknown format leaves none.
    Build(32);
    const EFFECTROUTINES before = g_EffectRoutines;
    for (auto sel : {Eff_SelectAddBlend, Eff_SelectCrossFade, Eff_SelectMono, Eff_SelectTV, Eff_SelectDarken}) sel(8);
    Eff_SelectAlphaBlend(8, 1);
    EXPECT_EQ(std::memcmp(&g_EffectRoutines, &before, sizeof before), 0);
    // A detection that finds no format (here: no back buffer) leaves no routine.
    DisplaySurface* back = g_lpDDSBack;
    // The back buffer is taken away only for this one call and put back at once, since the fixture
    // still needs it. The calls below then run with no routine selected and must return without
    // drawing.
    g_lpDDSBack = nullptr;
    EXPECT_EQ(DetectPixelFormat(1), PIXFMT_UNKNOWN);
    g_lpDDSBack = back;
    DisplaySurface* s = NewSurface(4, 4);
    FillSurfaceRect(s, nullptr, 0x123456);
    const Image was = Snap(s);
    const DisplayRect r{0, 0, 4, 4};
    Eff_Negative(s, &r);
    Eff_Mono(s, &r);
    Eff_AlphaBlend(s, nullptr, s, nullptr, 0, 128);
    EXPECT_TRUE(Same(s, was));
}

TEST_F(EffectsHand, ASurfaceOfAnotherDepthIsLeftAlone) {
    Build(32);
    DisplaySurface* other = nullptr;
    // The surface is created directly, because Dxg_CreateSurface takes no format. It is added to
    // m_surfaces by hand to be released with the others.
    ASSERT_EQ(SurfaceCreateWithFormat(g_lpDD, 8, 8, SURFCAPS_SYSTEMMEMORY, DisplayFormatForDepth(16), &other), 0);
    m_surfaces.push_back(other);
    DisplaySurface* s = NewSurface(8, 8);
    std::mt19937 rng(2);
    Randomise(s, rng);
    const Image was = Snap(other);
    const DisplayRect r{0, 0, 8, 8};
    Eff_Negative(other, &r);
    Eff_Noise(other, &r);
    Eff_AlphaBlend(other, nullptr, s, nullptr, 0, 100);
    Eff_CrossFade(other, &r, s, s, 100);
    Eff_MonoCopy(other, nullptr, s, nullptr, 0);
    EXPECT_TRUE(Same(other, was));
    // A 32-bit routine called on a 16-bit display does nothing either.
    TearDown();
    Build(16);
    DisplaySurface* t = NewSurface(8, 8);
    Randomise(t, rng);
    const Image was16 = Snap(t);
    // These calls bypass the selection, so the routines themselves have to notice that the surface
    // is not 32 bits deep.
    Eff_Negative32(t, &r);
    Eff_AlphaBlend32MMX(t, nullptr, t, nullptr, 0, 100);
    EXPECT_TRUE(Same(t, was16));
}

TEST_F(EffectsHand, ASwitchOfDepthChangesTheRoutines) {
    Build(32);
    EXPECT_EQ(g_EffectRoutines.lpfnMono, Eff_Mono32);
    TearDown();
    Build(16);
    EXPECT_EQ(g_EffectRoutines.lpfnMono, Eff_Mono16);
    TearDown();
    // Going back to 32 bits shows that the second change selects again and does not leave the
    // 16-bit routine in place.
    Build(32);
    EXPECT_EQ(g_EffectRoutines.lpfnMono, Eff_Mono32);
}

// ---- the noise table ----

TEST(EffectsNoise, TheTableIsFixedAndBalanced) {
    const int8_t* t = Eff_GetNoiseTable();
    const int8_t first[16] = {0, 5, -3, -13, 13, 10, -11, 6, -11, -14, 29, 43, -18, -40, 24, 4};
    EXPECT_EQ(std::memcmp(t, first, 16), 0);
    int64_t sum = 0, sq = 0;
    // A 32-bit FNV-1a hash over the table: xor with the byte, then multiply, wrapping in unsigned
    // arithmetic. The cast to uint8_t keeps negative entries from being sign-extended into the
    // upper bytes.
    uint32_t check = 2166136261u;
    for (int i = 0; i < 128 * 128; ++i) {
        ASSERT_GE(t[i], -75);
        ASSERT_LE(t[i], 75);
        sum += t[i];
        sq += t[i] * t[i];
        check = (check ^ static_cast<uint8_t>(t[i])) * 16777619u;
    }
    // With a sum of zero, the noise does not shift the average brightness, apart from values held
    // at 0 or the maximum.
    EXPECT_EQ(sum, 0);
    const double sd = std::sqrt(static_cast<double>(sq) / (128 * 128));
    EXPECT_GE(sd, 28.5);
    EXPECT_LE(sd, 29.5);
    EXPECT_EQ(check, 2664156479u) << "pinned checksum";
    // The game's generator is untouched by the table and by the filter.
    SeedRandom(77);
    // The same seed must give the same first draw with and without a table request in between.
    const int32_t next = DrawRandom();
    SeedRandom(77);
    (void)Eff_GetNoiseTable();
    EXPECT_EQ(DrawRandom(), next);
}

// The noise repeats every 128 columns and rows of the surface.
TEST_F(EffectsHand, NoiseRepeatsEvery128Pixels) {
    Build(32);
    // 300 pixels hold two full periods of 128 and part of a third. Steps of 5 and 7 share no
    // factor with 128, so the samples fall at varying offsets.
    DisplaySurface* s = NewSurface(300, 300);
    FillSurfaceRect(s, nullptr, 0x808080);
    Eff_Noise(s, nullptr);
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 300; x += 5)
            ASSERT_EQ(GetPixel(s, x, y), GetPixel(s, x % 128, y % 128)) << x << "," << y;
}

// ---- frames and failures ----

TEST_F(EffectsHand, AVideoMemoryDestinationIsWorkedInACopy) {
    // At 640x480 system surface 1 serves as the work copy; 800x600 does not fit it and needs a
    // duplicate made for the call.
    for (uint32_t w : {640u, 800u}) {
        Build(32);
        DisplayObjectSetVideoMemoryFreeForTest(g_lpDD, 64ull << 20);
        ASSERT_EQ(CheckDrawSurfaces(), 1);
        const uint32_t h = w == 640 ? 480 : 600;
        DisplaySurface* vid = NewSurface(w, h, SURFCAPS_VIDEOMEMORY);
        DisplaySurface* sys = NewSurface(w, h);
        DisplaySurface* src = NewSurface(w, h);
        ASSERT_EQ(IsVideoMemorySurface(vid), 1);
        std::mt19937 rng(w);
        Randomise(src, rng);
        Randomise(vid, rng);
        // The system-memory twin starts with the same pixels and takes the same calls, so it holds
        // the expected result.
        SurfaceBlt(sys, nullptr, vid, nullptr, 0);
        const uint32_t live = DisplayObjectLiveSurfaces(g_lpDD);
        const Image s1 = Snap(GetSystemDisplaySurface(1));
        Eff_AlphaBlend(vid, nullptr, src, nullptr, 0x20000, 77);
        Eff_AlphaBlend(sys, nullptr, src, nullptr, 0x20000, 77);
        for (int y = 0; y < static_cast<int>(h); y += 3)
            for (int x = 0; x < static_cast<int>(w); x += 3) ASSERT_EQ(GetPixel(vid, x, y), GetPixel(sys, x, y));
        EXPECT_EQ(DisplayObjectLiveSurfaces(g_lpDD), live) << "the duplicate is released";
        // The expectation turns with the size: surface 1 must change at 640x480 and stay untouched
        // at 800x600.
        EXPECT_EQ(Same(GetSystemDisplaySurface(1), s1), w != 640) << "surface 1 is the work copy at 640x480";
        Eff_Sepia(vid, nullptr);
        Eff_Sepia(sys, nullptr);
        for (int y = 0; y < static_cast<int>(h); y += 3)
            for (int x = 0; x < static_cast<int>(w); x += 3) ASSERT_EQ(GetPixel(vid, x, y), GetPixel(sys, x, y));
        TearDown();
    }
}

TEST_F(EffectsHand, AFadeOntoItsOwnSourceGoesThroughSurfaceZero) {
    Build(16);
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    std::mt19937 rng(4);
    DisplaySurface* a = NewSurface(640, 480);
    DisplaySurface* b = NewSurface(640, 480);
    DisplaySurface* sep = NewSurface(640, 480);
    Randomise(a, rng);
    Randomise(b, rng);
    const DisplayRect r{3, 5, 301, 207};
    uint8_t mask[4096];
    for (auto& m : mask) m = static_cast<uint8_t>(rng());
    // The fade onto a separate surface has to run first, because the next one overwrites a, which
    // is a source of both.
    Eff_AlphaMaskFade(sep, &r, a, b, 40, mask);
    Eff_AlphaMaskFade(a, &r, a, b, 40, mask);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ASSERT_EQ(GetPixel(a, x, y), GetPixel(sep, x, y));
    // With surface 0 itself a source, nothing is drawn.
    DisplaySurface* s0 = GetSystemDisplaySurface(0);
    Randomise(s0, rng);
    const Image was = Snap(s0);
    // Surface 0 is where a fade onto its own source is composed. When it is the source itself
    // there is nowhere left to compose, so the call draws nothing.
    Eff_CrossFade(s0, &r, s0, b, 100);
    EXPECT_TRUE(Same(s0, was));
}

TEST_F(EffectsHand, AFailedLockChangesNothing) {
    Build(32);
    DisplaySurface* d = NewSurface(16, 8);
    DisplaySurface* s = NewSurface(16, 8);
    std::mt19937 rng(9);
    Randomise(d, rng);
    Randomise(s, rng);
    const Image was = Snap(d);
    const DisplayRect r{0, 0, 16, 8};
    std::vector<std::function<void()>> calls = {
        [&] { Eff_AlphaBlend(d, nullptr, s, nullptr, 0, 9); }, [&] { Eff_CrossFade(d, &r, s, s, 9); },
        [&] { Eff_MonoCopy(d, nullptr, s, nullptr, 0); },      [&] { Eff_Negative(d, &r); },
        [&] { Eff_Sepia(d, nullptr); }};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // A new recorder for each pass means the box examined below belongs to this call. The exit
        // request is cleared for the same reason, since reporting an error can raise it.
        MessageBoxRecorder boxes;
        ResetFoundationExitRequest();
        DisplayGetFaults().nLockFail = 1;
        calls[i]();
        // Cleared straight away, so that a call which did not use up the fault cannot pass it on
        // to the unlock checks or the next pass.
        DisplayGetFaults().nLockFail = 0;
        EXPECT_TRUE(Same(d, was)) << i;
        ASSERT_FALSE(boxes.Boxes().empty()) << i;
        EXPECT_NE(boxes.Boxes()[0].strText.find("DIRECTDRAWSURFACE7::Lock"), std::string::npos);
        // Every lock was given back.
        EXPECT_EQ(SurfaceUnlock(d), DISPLAYERR_NOTLOCKED);
        EXPECT_EQ(SurfaceUnlock(s), DISPLAYERR_NOTLOCKED);
    }
    ResetFoundationExitRequest();
    // A row buffer that cannot be had draws nothing.
    Eff_FailRowBuffer(1);
    Eff_CrossFade(d, &r, s, s, 9);
    EXPECT_TRUE(Same(d, was));
    // The sources may already be locked when the buffer is refused, so the early return has to
    // unlock them too.
    EXPECT_EQ(SurfaceUnlock(s), DISPLAYERR_NOTLOCKED);
}

TEST_F(EffectsHand, NullArgumentsDoNothing) {
    Build(32);
    DisplaySurface* s = NewSurface(8, 8);
    std::mt19937 rng(3);
    Randomise(s, rng);
    const Image was = Snap(s);
    const DisplayRect r{0, 0, 8, 8};
    Eff_AlphaBlend(nullptr, nullptr, s, nullptr, 0, 9);
    Eff_AddBlend(s, nullptr, nullptr, nullptr, 0, 9);
    // A fade needs its rectangle, both sources and, for the rule fades, the mask; each of these
    // calls withholds one of them.
    Eff_CrossFade(s, nullptr, s, s, 9);
    Eff_CrossFade(s, &r, nullptr, s, 9);
    Eff_MaskFade(s, &r, s, s, 9, nullptr);
    Eff_AlphaMaskFade(s, &r, s, s, 9, nullptr);
    // Darken and negative take a null rectangle as nothing to do, while mono, sepia and noise take
    // it as the whole surface.
    Eff_Darken(s, nullptr);
    Eff_Negative(s, nullptr);
    Eff_Darken(nullptr, &r);
    Eff_MonoCopy(s, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(Same(s, was));
}

// A copy on another thread, as the loader makes variants, never touches system surface 1.
TEST_F(EffectsHand, ACopyOffTheMainThreadLeavesSurfaceOne) {
    Build(32);
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    DisplaySurface* s1 = GetSystemDisplaySurface(1);
    std::mt19937 rng(11);
    Randomise(s1, rng);
    const Image was = Snap(s1);
    DisplaySurface* base = NewSurface(64, 32);
    DisplaySurface* grey = NewSurface(64, 32);
    Randomise(base, rng);
    // A value that is neither null nor a real surface, so that finding null afterwards proves the
    // call wrote it. It must not be dereferenced.
    DisplaySurface* work = reinterpret_cast<DisplaySurface*>(1);
    EXPECT_EQ(MirrorSurface(grey, nullptr, 0, &work), 0);
    EXPECT_EQ(work, nullptr) << "a system-memory variant has no work copy";
    // The expected picture starts from grey as MirrorSurface left it, since the copy skips pixels
    // and those must keep what was there.
    Image want = Snap(grey);
    effref::RunCopy(effref::Copy::Mono, m_fmt, want, nullptr, Snap(base), nullptr, 0);
    std::thread t([&] { Eff_MonoCopy(grey, nullptr, base, nullptr, 0); });
    // The thread uses the surfaces by reference, so it must have finished before they are
    // compared.
    t.join();
    EXPECT_TRUE(Same(grey, want));
    EXPECT_TRUE(Same(s1, was));
}

}  // namespace

namespace {

// ---- the renderer's use of the effects ----

struct FixtureSlot {
    // Takes the place of a picture slot. The renderer only passes the pointer on to the hook
    // below, so the real slot layout is not needed.
    SLOTSURFACES surfaces;
};
// The pointer is really a FixtureSlot, matching the cast in the sprite test. A real slot passed
// here would be misread.
int FixtureSlotSurfaces(const PICTURE_SLOT* slot, SLOTSURFACES* out) {
    *out = reinterpret_cast<const FixtureSlot*>(slot)->surfaces;
    return 1;
}

class RendererEffects : public EffectsBase, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        Build(GetParam());
        DetectPixelFormat(1);
        ASSERT_EQ(CheckDrawSurfaces(), 1);
        // The hooks are a member because SetRenderHooks is given their address, which must stay
        // valid for as long as the test draws.
        m_hooks = GetDefaultRenderHooks();
        m_hooks.lpfnGetSlotSurfaces = FixtureSlotSurfaces;
        SetRenderHooks(&m_hooks);
        ASSERT_EQ(CreatePrimBuffer(&m_prims, PRIMBUFFER_INITIAL), 1);
    }
    void TearDown() override {
        // The primitives are freed before the display goes down.
        FreePrimBuffer(&m_prims);
        EffectsBase::TearDown();
    }
    template <typename T>
    T* Prim(uint8_t type, uint32_t slot) {
        T* p = static_cast<T*>(AllocPrim(&m_prims, sizeof(T)));
        // Zeroing comes before the type and the link are set, so AddPrim's work is not wiped and
        // fields a test leaves alone are 0.
        std::memset(p, 0, sizeof(T));
        p->head.byType = type;
        AddPrim(g_OrderTable, slot, p);
        return p;
    }
    // The scene: surface 2 copied whole onto the back buffer.
    void Scene() {
        // The table is cleared before the buffer is reset, since its entries point into that
        // buffer.
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&m_prims);
        auto* s = Prim<SURFACEPRIM>(PRIM_SURFACE, 1);
        s->rcSource = s->rcDest = DisplayRect{0, 0, 640, 480};
        s->dwSurface = 2;
    }
    RENDERHOOKS m_hooks{};
    PRIMBUFFER m_prims{};
};

TEST_P(RendererEffects, BlendedSpritesEqualTheReference) {
    std::mt19937 rng(21);
    Randomise(GetSystemDisplaySurface(2), rng);
    DisplaySurface* pic = NewSurface(48, 40);
    Randomise(pic, rng);
    FixtureSlot slot{};
    slot.surfaces.lpBase = pic;
    slot.surfaces.wWidth = 48;
    slot.surfaces.wHeight = 40;
    struct Case {
        uint8_t alpha, blend, mirror;
        uint16_t w, h;  // 0: the source size
    };
    // Plain and additive sprites at source size, then scaled, then mirrored; alpha 1 and 254 lie
    // next to the ends of the range.
    const Case cases[] = {{1, 0, 0, 0, 0},  {128, 0, 0, 0, 0}, {254, 1, 0, 0, 0}, {77, 1, 0, 0, 0},
                          {200, 0, 0, 72, 60}, {90, 1, 0, 30, 50}, {128, 0, 1, 0, 0}, {60, 1, 3, 0, 0}};
    for (const Case& c : cases) {
        // The scene is drawn without the sprite to get the expected background. The sprite is then
        // added to the same table, so the second draw repeats the scene and blends over it.
        Scene();
        DrawOTag(g_OrderTable, 0);
        Image want = Snap(g_lpDDSBack);
        auto* sp = Prim<SPRITEPRIM>(PRIM_SPRITE, 50);
        sp->nX = 600;  // partly outside the view
        sp->nY = 20;
        sp->wSrcWidth = 48;
        sp->wSrcHeight = 40;
        sp->wWidth = c.w ? c.w : 48;
        sp->wHeight = c.h ? c.h : 40;
        sp->byAlpha = c.alpha;
        sp->byBlendMode = c.blend;
        sp->byMirror = c.mirror;
        sp->lpSlot = reinterpret_cast<const PICTURE_SLOT*>(&slot);
        DrawOTag(g_OrderTable, 0);
        const bool via0 = c.w || c.mirror;
        // At x 600 a 48-pixel sprite would end at 648; the view cuts it at 640, which leaves 40
        // columns. The width of 30 fits entirely.
        const Rect dst{600, 20, std::min(640, 600 + sp->wWidth), 20 + sp->wHeight};
        // A scaled or mirrored sprite is first composed on system surface 0 at its screen
        // position, so source and destination rectangles are equal. Otherwise the picture is read
        // from its own corner, 40 of its 48 columns.
        const Rect src = via0 ? dst : Rect{0, 0, 40, 40};
        // The snapshot of surface 0 has to follow the draw, which is what puts the composed sprite
        // there. The scaling itself is therefore taken as given, and only the blend is checked.
        const Image source = via0 ? Snap(GetSystemDisplaySurface(0)) : Snap(pic);
        const effref::Blend k = c.blend ? effref::Blend::Add : m_fmt.bits == 32 ? effref::Blend::AlphaMMX : effref::Blend::Alpha;
        effref::RunBlend(k, m_fmt, want, &dst, source, &src, c.alpha);
        ASSERT_TRUE(Same(g_lpDDSBack, want)) << int(c.alpha) << " blend " << int(c.blend) << " mirror " << int(c.mirror);
    }
}

TEST_P(RendererEffects, TheEffectPrimitiveComposesItsTwoFilters) {
    std::mt19937 rng(22);
    Randomise(GetSystemDisplaySurface(2), rng);
    Scene();
    DrawOTag(g_OrderTable, 0);
    const Image base = Snap(g_lpDDSBack);
    const int8_t* noise = Eff_GetNoiseTable();
    const Rect all{0, 0, 640, 480};
    auto filtered = [&](uint16_t kind) {
        Image i = base;
        // Kinds 1 to 5 are the filters 0 to 4. Zero and anything above 5 leave the picture as it
        // was, which the pairs with 6 and 65535 check.
        if (kind >= 1 && kind <= 5)
            effref::RunFilter(static_cast<effref::Filter>(kind - 1), m_fmt, i, &all, noise);
        return i;
    };
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (uint16_t a = 0; a <= 5; ++a)
        for (uint16_t b = 0; b <= 5; ++b) pairs.push_back({a, b});
    pairs.insert(pairs.end(), {{6, 2}, {2, 6}, {65535, 1}, {3, 65535}});
    for (uint8_t strength : {0, 1, 128, 255})
        for (auto [a, b] : pairs) {
            if (strength != 128 && (a + b) % 3 != 0 && a < 6 && b < 6) continue;  // every pair at 128, a third at the others
            Scene();
            auto* e = Prim<EFFECTPRIM>(PRIM_EFFECT, 110);
            e->wEffectA = a;
            e->wEffectB = b;
            e->byStrength = strength;
            DrawOTag(g_OrderTable, 0);
            Image want = base;
            // Strength 0 is not a cross-fade at level 0, which would still mix in 8/256 of A. It
            // applies filter B alone, or nothing when B is 0.
            if (strength == 0) {
                if (b != 0) want = filtered(b);
            } else {
                // A is the source that gains with the strength, so 255 shows A alone and 128 mixes
                // 136/256 of A with the rest from B.
                effref::RunFade(effref::Fade::Cross, m_fmt, want, &all, filtered(a), filtered(b), strength, nullptr);
            }
            ASSERT_TRUE(Same(g_lpDDSBack, want)) << "A " << a << " B " << b << " strength " << int(strength);
        }
}
INSTANTIATE_TEST_SUITE_P(Depths, RendererEffects, ::testing::Values(16, 15, 24, 32));

}  // namespace
