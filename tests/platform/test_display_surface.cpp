// The software display device's pixel rules: colour key, stretch and mirror, copy, fill, the alpha
// rectangle, the present conversion and the full-screen fit, at every display format.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/display_device.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"

namespace {

// googletest runs this once before the first test, so the tests that need widgets find a Qt
// application and no screen is required.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The platform has to be set before the application is made, because Qt reads the variable
        // at that moment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtEnsureApplication();
    }
};
// The variable exists so that the registration runs during static initialisation. googletest takes
// ownership of the object, so nothing here may delete it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct Format {
    const char* name;
    uint32_t depth;  // DisplayFormatForDepth
};
const Format kFormats[] = {{"565", 16}, {"555", 15}, {"24", 24}, {"32", 32}};

// The fixture runs each test once per display format. Surfaces from Make are recorded and released
// in TearDown, and Get and Put reach single pixels through the pitch, so that results can be
// checked apart from the blitter.
class SurfaceTest : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        DisplayResetForTest();
        // Format and padding are set after the reset and before the display object exists, so
        // every surface a test makes is created under them.
        DisplaySetFormat(DisplayFormatForDepth(GetParam().depth));
        DisplayGetSettings().dwPitchPadding = 12;  // every test runs on a padded pitch
        ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), DISPLAY_OK);
    }
    void TearDown() override {
        for (auto* s : made) SurfaceRelease(s);
        // A count of 0 shows that no surface leaked. A surface created without Make must therefore
        // be added to made, and one released by the test itself must be taken out.
        EXPECT_EQ(DisplayObjectRelease(dd), 0u);
        DisplayResetForTest();
    }
    DisplaySurface* Make(uint32_t w, uint32_t h) {
        DisplaySurface* s = nullptr;
        EXPECT_EQ(SurfaceCreate(dd, w, h, 0, 0, &s), DISPLAY_OK);
        made.push_back(s);
        return s;
    }
    // Rounding up to whole bytes gives 2 for both 15 and 16 bits, 3 for 24 and 4 for 32.
    uint32_t Bpp() const { return (DisplayFormatForDepth(GetParam().depth).dwBitCount + 7) / 8; }
    // Only the pixel's own bytes are copied into a zeroed word, so the unused high bytes read as
    // 0. This relies on a little-endian host, where the first byte is the lowest.
    uint32_t Get(DisplaySurface* s, int x, int y) {
        DisplaySurfaceDesc d;
        SurfaceGetDesc(s, &d);
        uint32_t v = 0;
        std::memcpy(&v, SurfaceBits(s) + y * d.lPitch + x * Bpp(), Bpp());
        return v;
    }
    void Put(DisplaySurface* s, int x, int y, uint32_t v) {
        DisplaySurfaceDesc d;
        SurfaceGetDesc(s, &d);
        // Writing exactly Bpp() bytes matters at 24 bits, where a four-byte store would overwrite
        // the first byte of the next pixel.
        std::memcpy(SurfaceBits(s) + y * d.lPitch + x * Bpp(), &v, Bpp());
    }
    // Distinct non-zero pixel values, with every bit of the pixel word in use somewhere.
    uint32_t Pattern(int x, int y) {
        uint32_t v = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u ^ 0x5A5A5A5Au);
        // Four-byte pixels need no mask, and shifting a 32-bit value by 32 would be undefined.
        if (Bpp() < 4) v &= (1u << (Bpp() * 8)) - 1;
        // Zero would count as transparent in a keyed blit, so it is replaced by 1.
        return v ? v : 1;
    }
    void Fill(DisplaySurface* s, uint32_t w, uint32_t h) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) Put(s, x, y, Pattern(x, y));
    }
    DisplayObject* dd = nullptr;
    std::vector<DisplaySurface*> made;
};

TEST_P(SurfaceTest, ColourKeyComparesOnlyTheRgbBits) {
    const DisplayPixelFormat f = DisplayFormatForDepth(GetParam().depth);
    struct Case {
        uint32_t value;
        bool transparent;
    };
    // mask & ~(mask - 1) keeps the lowest bit of a mask, for example 0xF800 gives 0x0800. The
    // weakest step of each channel must already count as opaque.
    std::vector<Case> cases = {{0, true},
                               {1, false},
                               {f.dwRBitMask & ~(f.dwRBitMask - 1), false},
                               {f.dwGBitMask & ~(f.dwGBitMask - 1), false},
                               {f.dwBBitMask & ~(f.dwBBitMask - 1), false}};
    // Bits outside the colour masks must not make a pixel opaque: the top byte at 32 bits, and bit
    // 15 when red is 0x7C00.
    if (f.dwBitCount == 32) cases.push_back({0xFF000000u, true});
    if (f.dwRBitMask == 0x7C00) cases.push_back({0x8000u, true});
    DisplaySurface* src = Make(static_cast<uint32_t>(cases.size()), 1);
    DisplaySurface* dst = Make(static_cast<uint32_t>(cases.size()), 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        Put(src, static_cast<int>(i), 0, cases[i].value);
        // The limit of 31 avoids a shift by the full word width. 0x1234 fits in two bytes, so the
        // mask changes nothing and the check below can use the plain value at each depth.
        Put(dst, static_cast<int>(i), 0, 0x1234 & ((1u << (Bpp() * 8 > 31 ? 31 : Bpp() * 8)) - 1));
    }
    ASSERT_EQ(SurfaceBlt(dst, nullptr, src, nullptr, BLTOPT_KEYSRC), DISPLAY_OK);
    for (size_t i = 0; i < cases.size(); ++i) {
        uint32_t expect = cases[i].transparent ? 0x1234u : cases[i].value;
        EXPECT_EQ(Get(dst, static_cast<int>(i), 0), expect) << "value " << std::hex << cases[i].value;
    }
}

TEST_P(SurfaceTest, StretchAndMirrorMatchTheNearestSampleRule) {
    struct Case {
        int sw, sh, dw, dh;
        uint32_t options;
    };
    // The cases enlarge, reduce and mirror, then combine mirroring with scaling, where the order
    // of the two steps affects the result.
    const Case cases[] = {{3, 2, 7, 5, 0}, {5, 5, 2, 3, 0}, {4, 1, 4, 1, BLTOPT_MIRROR_LEFTRIGHT},
                          {2, 3, 2, 3, BLTOPT_MIRROR_UPDOWN}, {3, 2, 7, 5, BLTOPT_MIRROR_LEFTRIGHT | BLTOPT_MIRROR_UPDOWN},
                          {5, 5, 2, 3, BLTOPT_MIRROR_LEFTRIGHT}};
    for (const Case& c : cases) {
        for (bool keyed : {false, true}) {
            const int ox = 2, oy = 1;  // source and destination rectangles away from the corner
            DisplaySurface* src = Make(c.sw + 4, c.sh + 3);
            DisplaySurface* dst = Make(c.dw + 5, c.dh + 4);
            Fill(src, c.sw + 4, c.sh + 3);
            for (int x = 0; x < c.sw; x += 2) Put(src, ox + x, oy, 0);  // some transparent pixels
            // The whole destination is preset, including the margin outside the rectangle, so a
            // write beyond its edges is caught as well as a wrong pixel inside.
            for (int y = 0; y < c.dh + 4; ++y)
                for (int x = 0; x < c.dw + 5; ++x) Put(dst, x, y, 0x77);
            DisplayRect sr{ox, oy, ox + c.sw, oy + c.sh}, dr{1, 2, 1 + c.dw, 2 + c.dh};
            uint32_t opt = c.options | (keyed ? BLTOPT_KEYSRC : 0);
            ASSERT_EQ(SurfaceBlt(dst, &dr, src, &sr, opt), DISPLAY_OK);
            const DisplayPixelFormat f = DisplayFormatForDepth(GetParam().depth);
            const uint32_t rgb = f.dwRBitMask | f.dwGBitMask | f.dwBBitMask;
            for (int y = 0; y < c.dh + 4; ++y) {
                for (int x = 0; x < c.dw + 5; ++x) {
                    uint32_t expect = 0x77;
                    int i = x - dr.left, j = y - dr.top;
                    if (i >= 0 && i < c.dw && j >= 0 && j < c.dh) {
                        // The source column is the scaled position rounded down: from 3 to 7
                        // pixels the columns read are 0, 0, 0, 1, 1, 2, 2.
                        int64_t cx = int64_t(i) * c.sw / c.dw, cy = int64_t(j) * c.sh / c.dh;
                        // Mirroring comes after scaling. From 5 to 2 pixels the plain columns 0
                        // and 2 become 4 and 2; mirroring the destination column first would give
                        // 2 and 0.
                        if (c.options & BLTOPT_MIRROR_LEFTRIGHT) cx = c.sw - 1 - cx;
                        if (c.options & BLTOPT_MIRROR_UPDOWN) cy = c.sh - 1 - cy;
                        uint32_t s = Get(src, ox + int(cx), oy + int(cy));
                        // A keyed pixel without colour bits leaves the preset value in place.
                        // Without the key it is copied like any other.
                        if (!(keyed && (s & rgb) == 0)) expect = s;
                    }
                    ASSERT_EQ(Get(dst, x, y), expect) << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh
                                                      << " opt " << opt << " at " << x << "," << y;
                }
            }
        }
    }
}

// Random blits of every kind against a per-pixel reference of the nearest-sample rule: sizes
// from one pixel to wider than the widest vector, scaled either way, mirrored either way, keyed
// or not, and some within one surface (read as from a copy taken before the blit).
TEST_P(SurfaceTest, RandomBlitsMatchThePerPixelNearestSampleRule) {
    const DisplayPixelFormat f = DisplayFormatForDepth(GetParam().depth);
    const uint32_t rgb = f.dwRBitMask | f.dwGBitMask | f.dwBBitMask;
    // The four-byte case is written out because a shift by 32 would be undefined.
    const uint32_t word = Bpp() == 4 ? 0xFFFFFFFFu : (1u << (Bpp() * 8)) - 1;
    const uint32_t spare = word & ~rgb;  // bits outside the masks: transparent when alone
    // A fixed seed for each depth makes a failing case number repeatable.
    std::mt19937 rng(1234 + GetParam().depth);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // About one pixel in five is surely transparent and most of the others are opaque, so keyed
    // rows mix both. Where the masks fill the whole pixel word, spare is 0 and case 1 yields 0 as
    // well.
    auto pixel = [&]() -> uint32_t {
        switch (pick(0, 9)) {
        case 0: return 0;
        case 1: return spare & rng();  // transparent unless an RGB bit is set
        case 2: return rng() & rgb & (f.dwBBitMask | f.dwGBitMask);  // may be transparent
        default: return rng() & word;
        }
    };
    for (int n = 0; n < 400; ++n) {
        // Three cases in four are at most 24 pixels wide; the rest run to 90.
        const int sw = pick(0, 3) ? pick(1, 24) : pick(25, 90), sh = pick(1, 12);
        // Each axis keeps its size in two cases out of three, so unscaled, one-way and two-way
        // scaled blits all come up.
        const int dw = pick(0, 2) ? sw : pick(1, 100), dh = pick(0, 2) ? sh : pick(1, 20);
        const uint32_t options = (pick(0, 1) ? BLTOPT_KEYSRC : 0) | (pick(0, 1) ? BLTOPT_MIRROR_LEFTRIGHT : 0) |
                                 (pick(0, 1) ? BLTOPT_MIRROR_UPDOWN : 0);
        const bool same = pick(0, 4) == 0;
        const int srcW = sw + pick(0, 5), srcH = sh + pick(0, 3);
        // When source and destination share a surface, it must be large enough for both
        // rectangles, hence the larger of the two sizes.
        const int dstW = (same ? std::max(srcW, dw) : dw) + pick(0, 5), dstH = (same ? std::max(srcH, dh) : dh) + pick(0, 3);
        DisplaySurface* dst = Make(dstW, dstH);
        DisplaySurface* src = same ? dst : Make(srcW, srcH);
        for (int y = 0; y < dstH; ++y)
            for (int x = 0; x < dstW; ++x) Put(dst, x, y, pixel());
        if (!same)
            for (int y = 0; y < srcH; ++y)
                for (int x = 0; x < srcW; ++x) Put(src, x, y, pixel());
        // The offsets stay within the slack around each rectangle, so no case is refused as out of
        // bounds.
        const int sx = pick(0, srcW - sw), sy = pick(0, srcH - sh);
        const int dx = pick(0, dstW - dw), dy = pick(0, dstH - dh);
        const DisplayRect sr{sx, sy, sx + sw, sy + sh}, dr{dx, dy, dx + dw, dy + dh};
        // The reference reads the pixels as they were before the blit.
        std::vector<uint32_t> before(static_cast<size_t>(dstW) * dstH), source(static_cast<size_t>(srcW) * srcH);
        for (int y = 0; y < dstH; ++y)
            for (int x = 0; x < dstW; ++x) before[static_cast<size_t>(y) * dstW + x] = Get(dst, x, y);
        // For a blit within one surface this snapshot is what counts: the pixels read may be
        // overwritten by the same blit.
        for (int y = 0; y < srcH; ++y)
            for (int x = 0; x < srcW; ++x) source[static_cast<size_t>(y) * srcW + x] = Get(src, x, y);
        ASSERT_EQ(SurfaceBlt(dst, &dr, src, &sr, options), DISPLAY_OK);
        for (int y = 0; y < dstH; ++y) {
            for (int x = 0; x < dstW; ++x) {
                uint32_t expect = before[static_cast<size_t>(y) * dstW + x];
                const int i = x - dx, j = y - dy;
                if (i >= 0 && i < dw && j >= 0 && j < dh) {
                    int64_t c = int64_t(i) * sw / dw, r = int64_t(j) * sh / dh;
                    if (options & BLTOPT_MIRROR_LEFTRIGHT) c = sw - 1 - c;
                    if (options & BLTOPT_MIRROR_UPDOWN) r = sh - 1 - r;
                    const uint32_t v = source[static_cast<size_t>(sy + r) * srcW + static_cast<size_t>(sx + c)];
                    // Without the key each sample is stored; with it, only one that has a colour
                    // bit set.
                    if (!(options & BLTOPT_KEYSRC) || (v & rgb)) expect = v;
                }
                ASSERT_EQ(Get(dst, x, y), expect) << "case " << n << ": " << sw << "x" << sh << " -> " << dw << "x" << dh
                                                  << " options " << options << (same ? " same surface" : "") << " at "
                                                  << x << "," << y;
            }
        }
        SurfaceRelease(dst);
        if (!same) SurfaceRelease(src);
        // The surfaces were released just above, so they must leave the list or TearDown would
        // release them again. If an ASSERT returns earlier, they are still listed and TearDown
        // frees them.
        made.clear();
    }
}

TEST_P(SurfaceTest, RectanglesAreCheckedAndOverlapBehavesAsACopy) {
    DisplaySurface* s = Make(8, 6);
    DisplaySurface* t = Make(8, 6);
    Fill(s, 8, 6);
    // In order: left beyond right, top beyond bottom, a negative left, a right edge past width 8
    // and a bottom edge past height 6.
    const DisplayRect bad[] = {{3, 0, 2, 4}, {0, 4, 3, 2}, {-1, 0, 3, 3}, {0, 0, 9, 3}, {0, 0, 3, 7}};
    for (const DisplayRect& r : bad) {
        EXPECT_EQ(SurfaceBlt(t, &r, s, nullptr, 0), DISPLAYERR_INVALIDRECT);
        EXPECT_EQ(SurfaceBlt(t, nullptr, s, &r, 0), DISPLAYERR_INVALIDRECT);
        EXPECT_EQ(SurfaceColorFill(t, &r, 0), DISPLAYERR_INVALIDRECT);
    }
    // An empty rectangle draws nothing.
    std::vector<uint32_t> before;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) before.push_back(Get(t, x, y));
    // Left equals right, so the rectangle has no width. Unlike the reversed ones above, it counts
    // as valid and the calls report success.
    DisplayRect empty{2, 2, 2, 5};
    EXPECT_EQ(SurfaceBlt(t, &empty, s, nullptr, 0), DISPLAY_OK);
    EXPECT_EQ(SurfaceColorFill(t, &empty, 0), DISPLAY_OK);
    for (int y = 0, k = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x, ++k) EXPECT_EQ(Get(t, x, y), before[k]);
    }
    // Overlapping blit within one surface equals a blit through a copy.
    DisplaySurface* copy = Make(8, 6);
    ASSERT_EQ(SurfaceBlt(copy, nullptr, s, nullptr, 0), DISPLAY_OK);
    // The target lies one pixel right of and below the source. A copy running from the top left
    // would read pixels it had already overwritten.
    DisplayRect from{0, 0, 6, 4}, to{1, 1, 7, 5}, stretchTo{0, 0, 8, 6};
    ASSERT_EQ(SurfaceBlt(s, &to, s, &from, 0), DISPLAY_OK);
    ASSERT_EQ(SurfaceBlt(copy, &to, copy, &from, 0), DISPLAY_OK);  // same surface, same rule
    // Filling ref again gives the same pattern s started with, and going through tmp means that
    // neither of its blits overlaps.
    DisplaySurface* ref = Make(8, 6);
    Fill(ref, 8, 6);
    DisplaySurface* tmp = Make(6, 4);
    ASSERT_EQ(SurfaceBlt(tmp, nullptr, ref, &from, 0), DISPLAY_OK);
    ASSERT_EQ(SurfaceBlt(ref, &to, tmp, nullptr, 0), DISPLAY_OK);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Get(s, x, y), Get(ref, x, y)) << x << "," << y;
    }
    // For a blit that overlaps, scales and mirrors at once, only the success code is checked here.
    ASSERT_EQ(SurfaceBlt(s, &stretchTo, s, &from, BLTOPT_MIRROR_LEFTRIGHT), DISPLAY_OK);
}

TEST_P(SurfaceTest, FillStoresTheLowBitsAndCopyMovesWholePixels) {
    DisplaySurface* s = Make(4, 2);
    ASSERT_EQ(SurfaceColorFill(s, nullptr, 0xFF345678u), DISPLAY_OK);
    // The fill value is taken as a raw pixel word and cut to the pixel size, not converted as a
    // colour.
    uint32_t expect = Bpp() == 2 ? 0x5678u : Bpp() == 3 ? 0x345678u : 0xFF345678u;
    EXPECT_EQ(Get(s, 3, 1), expect);
    if (Bpp() == 4) {
        DisplaySurface* t = Make(4, 2);
        ASSERT_EQ(SurfaceBlt(t, nullptr, s, nullptr, 0), DISPLAY_OK);
        EXPECT_EQ(Get(t, 0, 0), 0xFF345678u);  // the spare byte travels with the pixel
    }
}

TEST_P(SurfaceTest, AlphaRectangleFollowsTheBlendRule) {
    const DisplayPixelFormat f = DisplayFormatForDepth(GetParam().depth);
    const uint32_t masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    // Moves a channel to the top of eight bits and leaves the missing low bits at zero, so a full
    // 5-bit channel of 31 widens to 248, not 255.
    auto widen = [&](uint32_t p, int c) {
        int shift = __builtin_ctz(masks[c]), loss = 8 - __builtin_popcount(masks[c]);
        return ((p & masks[c]) >> shift) << loss;
    };
    // The reverse of widen drops the low bits without rounding: for a 5-bit red at bit 11, 200
    // becomes 25 and is stored as 0xC800.
    auto store = [&](uint32_t v8, int c) {
        int shift = __builtin_ctz(masks[c]), loss = 8 - __builtin_popcount(masks[c]);
        return ((v8 >> loss) << shift) & masks[c];
    };
    const uint32_t colour = 0x00C83214;  // r 200, g 50, b 20
    for (uint32_t a : {0u, 1u, 127u, 128u, 254u, 255u}) {
        DisplaySurface* s = Make(6, 5);
        Fill(s, 6, 5);
        std::vector<uint32_t> before;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) before.push_back(Get(s, x, y));
        DisplayRect r{1, 1, 5, 4};
        ASSERT_EQ(SurfaceAlphaRect(s, &r, a << 24 | colour), DISPLAY_OK);
        for (int y = 0, k = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x, ++k) {
                bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
                if (!inside) {
                    EXPECT_EQ(Get(s, x, y), before[k]) << "sentinel " << x << "," << y;
                    continue;
                }
                // The general formula would also rebuild the pixel from its three channels and
                // lose the bits outside the masks, so this case is compared with the untouched
                // word.
                if (a == 0) {
                    // Alpha 0 leaves the pixel exactly as it was.
                    EXPECT_EQ(Get(s, x, y), before[k]);
                    continue;
                }
                uint32_t expect = 0;
                const uint32_t sc[3] = {200, 50, 20};
                for (int c = 0; c < 3; ++c) {
                    uint32_t d8 = widen(before[k], c);
                    // Adding 127 before the division rounds to the nearest value: source 200 over
                    // 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150. At alpha 255 the
                    // old pixel drops out entirely.
                    expect |= store((sc[c] * a + d8 * (255 - a) + 127) / 255, c);
                }
                // The expected word is built from the channels alone, so bits outside the masks
                // must be 0 after a blend.
                EXPECT_EQ(Get(s, x, y), expect) << "alpha " << a;
                if (a == 255) {
                    EXPECT_EQ(expect, store(200, 0) | store(50, 1) | store(20, 2));
                }
            }
        }
    }
}

TEST(AlphaRectangleReference, AgreesWithQPainterWithinOne) {
    // The offsets y * 64 + x * 4 used below assume four-byte pixels and an unpadded pitch of 16 *
    // 4, which the settings after this reset have to provide.
    DisplayResetForTest();
    DisplayObject* dd;
    ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), DISPLAY_OK);
    DisplaySurface* s;
    ASSERT_EQ(SurfaceCreate(dd, 16, 16, 0, 0, &s), DISPLAY_OK);
    QImage ref(16, 16, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t v = rng() & 0xFFFFFF;
            std::memcpy(SurfaceBits(s) + y * 64 + x * 4, &v, 4);
            ref.setPixel(x, y, 0xFF000000u | v);
        }
    for (int a : {1, 60, 128, 200, 254}) {
        QColor c(30 + a % 200, 220 - a % 150, a);
        DisplayRect r{0, 0, 16, 16};
        ASSERT_EQ(SurfaceAlphaRect(s, &r, uint32_t(a) << 24 | c.red() << 16 | c.green() << 8 | c.blue()), DISPLAY_OK);
        QPainter p(&ref);
        // The alpha is given to the brush colour only now; the display call above receives it in
        // the top byte of its colour word.
        c.setAlpha(a);
        p.fillRect(0, 0, 16, 16, c);
        // Painting has to be finished before the image's pixels are read and changed below.
        p.end();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint32_t got;
                std::memcpy(&got, SurfaceBits(s) + y * 64 + x * 4, 4);
                QRgb want = ref.pixel(x, y);
                // The two blenders may round differently, so each channel is allowed to be off by
                // one.
                EXPECT_NEAR(int(got >> 16 & 0xFF), qRed(want), 1);
                EXPECT_NEAR(int(got >> 8 & 0xFF), qGreen(want), 1);
                EXPECT_NEAR(int(got & 0xFF), qBlue(want), 1);
                // Carry the rounding of each side forward.
                ref.setPixel(x, y, 0xFF000000u | (got & 0xFFFFFF));
            }
    }
    SurfaceRelease(s);
    DisplayObjectRelease(dd);
}

TEST_P(SurfaceTest, PresentMatchesQtConversionAndLeavesTheBackBufferAlone) {
    DisplayWindow* win = DisplayWindowCreate(nullptr);
    DisplayObjectSetCooperation(dd, win, false);
    DisplaySurface* primary = nullptr;
    ASSERT_EQ(SurfaceCreate(dd, 0, 0, SURFCAPS_PRIMARYSURFACE, 0, &primary), DISPLAY_OK);
    // The primary is not created through Make, so it is added by hand for TearDown to release.
    made.push_back(primary);
    DisplaySurface* back = Make(640, 480);
    Fill(back, 640, 480);
    DisplaySurfaceDesc d;
    SurfaceGetDesc(back, &d);
    // The snapshot covers whole rows with their padding, so a present that wrote anywhere in the
    // back buffer would be noticed.
    std::vector<uint8_t> before(SurfaceBits(back), SurfaceBits(back) + d.lPitch * 480);
    DisplayRect all{0, 0, 640, 480};
    ASSERT_EQ(SurfaceBlt(primary, &all, back, &all, 0), DISPLAY_OK);
    EXPECT_EQ(std::memcmp(before.data(), SurfaceBits(back), before.size()), 0);

    // These are Qt's names for the same memory layouts. At 24 bits the blue byte comes first,
    // hence BGR888.
    QImage::Format qf = GetParam().depth == 16   ? QImage::Format_RGB16
                        : GetParam().depth == 15 ? QImage::Format_RGB555
                        : GetParam().depth == 24 ? QImage::Format_BGR888
                                                 : QImage::Format_RGB32;
    // The image wraps the surface's memory without copying it, and takes the padded pitch as its
    // line length.
    QImage view(SurfaceBits(back), 640, 480, d.lPitch, qf);
    QImage want = view.convertToFormat(QImage::Format_RGB32);
    QWidget* w = DisplayWindowWidget(win);
    QImage got = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), QSize(640, 480));
    int mismatches = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
    DisplayWindowDestroy(win);
}

// Source rectangles of any width and place: the window image's corner holds the Qt conversion of
// exactly that rectangle, and the rest of the image keeps what it held.
TEST_P(SurfaceTest, PresentOfAnyRectangleMatchesQtConversion) {
    DisplayWindow* win = DisplayWindowCreate(nullptr);
    DisplaySurface* back = Make(640, 480);
    Fill(back, 640, 480);
    DisplaySurfaceDesc d;
    SurfaceGetDesc(back, &d);
    QImage::Format qf = GetParam().depth == 16   ? QImage::Format_RGB16
                        : GetParam().depth == 15 ? QImage::Format_RGB555
                        : GetParam().depth == 24 ? QImage::Format_BGR888
                                                 : QImage::Format_RGB32;
    const QImage want = QImage(SurfaceBits(back), 640, 480, d.lPitch, qf).convertToFormat(QImage::Format_RGB32);
    // The widths include 1, 15, 17 and 33, next to the usual block sizes, as well as odd left
    // edges and an empty rectangle that must draw nothing.
    const DisplayRect rects[] = {{0, 0, 640, 480}, {3, 2, 640, 480}, {0, 0, 17, 5}, {600, 470, 640, 480},
                                 {5, 7, 6, 9},     {1, 1, 16, 2},    {9, 0, 42, 480}, {0, 0, 0, 0}};
    for (const DisplayRect& r : rects) {
        DisplayRect all{0, 0, 640, 480};
        // A full present before each case puts the image into a known state, so the pixels outside
        // the second, smaller present can be checked too.
        DisplayWindowPresent(win, back, all);
        DisplayWindowPresent(win, back, r);
        const QImage* got = DisplayWindowImage(win);
        ASSERT_NE(got, nullptr);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // The rectangle lands in the top left corner of the image, not at its own
                // position: for the one starting at (3, 2), image pixel (0, 0) shows source pixel
                // (3, 2).
                const bool inside = x < r.right - r.left && y < r.bottom - r.top;
                const QRgb expect = inside ? want.pixel(r.left + x, r.top + y) : want.pixel(x, y);
                ASSERT_EQ(got->pixel(x, y) & 0xFFFFFF, expect & 0xFFFFFF)
                    << "rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " at " << x << "," << y;
            }
    }
    DisplayWindowDestroy(win);
}

// The names become test suffixes such as bpp565, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SurfaceTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string("bpp") + info.param.name; });

TEST(FullScreenFit, LargestCentredFourByThreeRectangle) {
    struct Case {
        int w, h;
        DisplayRect r;
    };
    // For 1280x1024 the width decides: 1280 * 3 / 4 = 960 lines, leaving 64, so 32 above and
    // below. For 1920x1080 the height decides: 1440 columns with 240 on each side.
    const Case cases[] = {{800, 600, {0, 0, 800, 600}},
                          {1280, 1024, {0, 32, 1280, 992}},
                          {1920, 1080, {240, 0, 1680, 1080}},
                          {1366, 768, {171, 0, 1195, 768}},
                          {640, 480, {0, 0, 640, 480}}};
    for (const Case& c : cases) {
        DisplayRect r = DisplayFitRect(c.w, c.h);
        EXPECT_EQ(r.left, c.r.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.r.top);
        EXPECT_EQ(r.right, c.r.right);
        EXPECT_EQ(r.bottom, c.r.bottom);
    }
}

TEST(FullScreenFit, BarsAreBlackAndAUniformImageFillsTheTarget) {
    DisplayResetForTest();
    DisplayObject* dd;
    ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), DISPLAY_OK);
    DisplayWindow* win = DisplayWindowCreate(nullptr);
    DisplayObjectSetCooperation(dd, win, true);
    DisplaySurface* primary;
    ASSERT_EQ(SurfaceCreate(dd, 0, 0, SURFCAPS_PRIMARYSURFACE | SURFCAPS_FLIP | SURFCAPS_COMPLEX, 0, &primary), DISPLAY_OK);
    // The back buffer belongs to the flip chain and is not released separately; releasing the
    // primary alone must bring the live count at the end to 0.
    DisplaySurface* back = SurfaceGetAttached(primary);
    ASSERT_NE(back, nullptr);
    // With a single colour, scaling cannot mix in new values, so each pixel inside the target can
    // be compared exactly.
    SurfaceColorFill(back, nullptr, 0x00336699);
    QWidget* w = DisplayWindowWidget(win);
    DisplayWindowSetFullscreen(win, true);
    w->window()->resize(1920, 1080);
    w->resize(1920, 1080);
    ASSERT_EQ(SurfaceFlip(primary), DISPLAY_OK);
    QImage got = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    DisplayRect t = DisplayWindowTargetRect(win);
    ASSERT_EQ(got.width(), 1920);
    EXPECT_EQ(t.left, 240);
    // Checking every seventh row and fifth column keeps the test quick and still samples both bars
    // and the image.
    for (int y = 0; y < got.height(); y += 7)
        for (int x = 0; x < got.width(); x += 5) {
            bool inside = x >= t.left && x < t.right && y >= t.top && y < t.bottom;
            ASSERT_EQ(got.pixel(x, y) & 0xFFFFFF, inside ? 0x336699u : 0u) << x << "," << y;
        }
    DisplayWindowSetFullscreen(win, false);
    EXPECT_FALSE(DisplayWindowIsFullscreen(win));
    DisplayWindowDestroy(win);
    SurfaceRelease(primary);
    EXPECT_EQ(DisplayObjectRelease(dd), 0u);
}

TEST(FullScreenFit, AnEmbeddedGameAreaFollowsItsWindow) {
    QWidget top;
    DisplayWindow* win = DisplayWindowCreate(&top);
    top.resize(640, 480);
    top.show();
    DisplayWindowSetFullscreen(win, true);
    // Only the parent is resized. The embedded widget has to follow it by itself while it is in
    // full-screen mode.
    top.resize(1280, 1024);
    QWidget* w = DisplayWindowWidget(win);
    EXPECT_EQ(w->size(), top.size());
    DisplayRect t = DisplayWindowTargetRect(win);
    EXPECT_EQ(t.top, 32);
    EXPECT_EQ(t.bottom, 992);
    DisplayWindowSetFullscreen(win, false);
    // Leaving full screen restores the game's 640x480, although the parent is still 1280x1024.
    EXPECT_EQ(w->size(), QSize(640, 480));
    DisplayWindowDestroy(win);
}

TEST(SurfaceLife, LocksNestVideoMemoryIsRefusedAndLiveSurfacesAreCounted) {
    DisplayResetForTest();
    DisplayObject* dd;
    ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), DISPLAY_OK);
    DisplaySurface* s = nullptr;
    // An 8x8 surface at four bytes a pixel needs 256 bytes, so 255 is one too few and 256 is just
    // enough.
    DisplayObjectSetVideoMemoryFreeForTest(dd, 255);
    EXPECT_EQ(SurfaceCreate(dd, 8, 8, SURFCAPS_VIDEOMEMORY, 0, &s), DISPLAYERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(s, nullptr);
    DisplayObjectSetVideoMemoryFreeForTest(dd, 256);
    ASSERT_EQ(SurfaceCreate(dd, 8, 8, SURFCAPS_VIDEOMEMORY, 0, &s), DISPLAY_OK);
    DisplaySurfaceDesc d;
    SurfaceGetDesc(s, &d);
    EXPECT_TRUE(d.dwCaps & SURFCAPS_VIDEOMEMORY);
    EXPECT_FALSE(d.dwCaps & SURFCAPS_SYSTEMMEMORY);
    EXPECT_EQ(d.lPitch, 32);
    // New surfaces are not cleared.
    bool anyNonZero = false;
    for (int i = 0; i < 32 * 8; ++i) anyNonZero |= SurfaceBits(s)[i] != 0;
    EXPECT_TRUE(anyNonZero);
    uint8_t *a, *b;
    int32_t pitch;
    DisplayRect r{2, 3, 4, 5};
    ASSERT_EQ(SurfaceLock(s, &r, &a, &pitch), DISPLAY_OK);
    ASSERT_EQ(SurfaceLock(s, nullptr, &b, &pitch), DISPLAY_OK);
    // The pointer for a locked rectangle is that of its top left pixel: 3 rows of 32 bytes plus 2
    // pixels of 4, 104 bytes into the surface.
    EXPECT_EQ(a, b + 3 * 32 + 2 * 4);
    EXPECT_EQ(SurfaceUnlock(s), DISPLAY_OK);
    EXPECT_EQ(SurfaceUnlock(s), DISPLAY_OK);
    // Two locks allow two unlocks; the third finds none open and is refused.
    EXPECT_EQ(SurfaceUnlock(s), DISPLAYERR_NOTLOCKED);
    EXPECT_EQ(DisplayObjectLiveSurfaces(dd), 1u);
    // The surface outlives its display object: still valid memory, still counted.
    EXPECT_EQ(DisplayObjectRelease(dd), 1u);
    SurfaceColorFill(s, nullptr, 5);
    // The last surface brings the count to 0 even though the display object was released before
    // it.
    EXPECT_EQ(SurfaceRelease(s), 0u);
    DisplayResetForTest();
}

}  // namespace
