// Code-page-936 text on surfaces: monochrome glyphs of the Song face, passes in order, placement by
// advances, clipping, broken bytes, and the same pixels at every display format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/display_device.h"
#include "platform/display_text.h"
#include "platform/qt_app.h"
#include "tests/support/iconv_ref.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Fixture that runs every test once per display depth. SetUp selects the format before it creates
// the display object, Make creates surfaces on that object, Draw puts text on them, and Where
// reads the result back as a set of coordinates. Tests compare such sets or raw pixels, so they
// need no stored reference images.
class TextTest : public ::testing::TestWithParam<uint32_t> {
protected:
    static void SetUpTestSuite() {
        // Qt picks its platform plugin when the application object is created, so the variable
        // must be set first. The tests then need no screen.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtEnsureApplication();
    }
    void SetUp() override {
        DisplayResetForTest();
        DisplaySetFormat(DisplayFormatForDepth(GetParam()));
        // Padding lets a row be longer than its visible pixels, so code that steps by width
        // instead of lPitch would land on wrong pixels.
        DisplayGetSettings().dwPitchPadding = 8;
        ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), DISPLAY_OK);
        font = DisplayFontCreate(IconvUtf8ToCp936("宋体").c_str(), 22, 400);
        ASSERT_NE(font, nullptr) << "no CJK Song face installed";
    }
    // Surfaces are released before the display object they were created from.
    void TearDown() override {
        DisplayFontDelete(font);
        for (auto* s : made) SurfaceRelease(s);
        DisplayObjectRelease(dd);
        DisplayResetForTest();
    }
    // The fill is a raw pixel value, not a COLORREF. The fixture owns the surface through made, so
    // a test must not release it.
    DisplaySurface* Make(uint32_t w, uint32_t h, uint32_t fill) {
        DisplaySurface* s = nullptr;
        EXPECT_EQ(SurfaceCreate(dd, w, h, 0, 0, &s), DISPLAY_OK);
        SurfaceColorFill(s, nullptr, fill);
        made.push_back(s);
        return s;
    }
    // Reads one pixel as a raw value. The coordinates must lie on the surface, as nothing checks
    // them here.
    uint32_t Get(DisplaySurface* s, int x, int y) {
        DisplaySurfaceDesc d;
        SurfaceGetDesc(s, &d);
        // Rounds bits up to whole bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4. Since v starts
        // at zero, the bytes not copied at smaller depths stay zero.
        uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8, v = 0;
        std::memcpy(&v, SurfaceBits(s) + y * d.lPitch + x * bpp, bpp);
        return v;
    }
    // Keeps the top bits of each colour byte, as many as its mask has, and shifts them to the
    // mask's lowest bit. With a red mask of 0xF800, 0xC0 becomes 0xC0 >> 3 = 24, and 24 << 11 =
    // 0xC000. Each mask must have one to eight bits.
    uint32_t Pixel(uint32_t cr) {  // COLORREF to the display format
        DisplayPixelFormat f = DisplayFormatForDepth(GetParam());
        uint32_t c[3] = {cr & 0xFF, cr >> 8 & 0xFF, cr >> 16 & 0xFF}, m[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) out |= ((c[i] >> (8 - __builtin_popcount(m[i]))) << __builtin_ctz(m[i])) & m[i];
        return out;
    }
    PixelSet Where(DisplaySurface* s, int w, int h, uint32_t value) {
        PixelSet out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Get(s, x, y) == value) out.insert({x, y});
        return out;
    }
    // Gives every byte the same advance, so a two-byte character moves the pen by 22 with the
    // default of 11. A failed ASSERT here leaves only this helper, and the calling test goes on.
    void Draw(DisplaySurface* s, int x, int y, const std::string& text, const std::vector<DisplayTextRow>& rows,
              const DisplayRect* clip = nullptr, int advance = 11) {
        std::vector<int> adv(text.size(), advance);
        ASSERT_EQ(DisplayDrawText(s, x, y, font, clip, adv.data(), adv.size(), rows.data(), rows.size(), text.data(),
                                  text.size()),
                  DISPLAY_OK);
    }
    DisplayObject* dd = nullptr;
    DisplayFont* font = nullptr;
    std::vector<DisplaySurface*> made;
};

// Raw fill value, compared directly with what Get returns. It fits in 15 bits, so it reads back
// unchanged at each depth, and it differs from both converted colours below.
const uint32_t kBack = 0x000102;
const uint32_t kText = 0x00FFFFFF, kOutline = 0x000000C0;
// Each row is a colour and an x, y offset. The text row comes last because later passes cover
// earlier ones.
const std::vector<DisplayTextRow> kFive = {
    {kOutline, -1, 0}, {kOutline, 0, -1}, {kOutline, 1, 0}, {kOutline, 0, 1}, {kText, 0, 0}};

TEST_P(TextTest, OutlinePassesLieUnderTheTextAndFormTheMovedMask) {
    const std::string s = IconvUtf8ToCp936("AB中文");
    DisplaySurface* alone = Make(200, 50, kBack);
    Draw(alone, 10, 10, s, {{kText, 0, 0}});
    PixelSet mask = Where(alone, 200, 50, Pixel(kText));
    ASSERT_FALSE(mask.empty());

    DisplaySurface* full = Make(200, 50, kBack);
    Draw(full, 10, 10, s, kFive);
    PixelSet text = Where(full, 200, 50, Pixel(kText)), outline = Where(full, 200, 50, Pixel(kOutline));
    EXPECT_EQ(text, mask);
    // Expected outline: each mask pixel moved one step in four directions, minus the places the
    // text covers. Pixel (20, 15) offers (19, 15), (20, 14), (21, 15) and (20, 16), and those also
    // in the mask are left out.
    PixelSet moved;
    for (auto [x, y] : mask)
        for (auto [dx, dy] : {std::pair{-1, 0}, {0, -1}, {1, 0}, {0, 1}})
            if (!mask.count({x + dx, y + dy})) moved.insert({x + dx, y + dy});
    EXPECT_EQ(outline, moved);
    // Every changed pixel has exactly one of the two colours.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x) {
            uint32_t v = Get(full, x, y);
            ASSERT_TRUE(v == kBack || v == Pixel(kText) || v == Pixel(kOutline)) << x << "," << y;
        }
}

// Passes drawn in one call equal the same passes drawn one call each, in order: near and far
// offsets, repeated offsets, distinct colours, many passes, with and without a clip.
TEST_P(TextTest, PassesInOneCallEqualOneCallPerPassInOrder) {
    const std::string s = IconvUtf8ToCp936("字AB中");
    std::vector<DisplayTextRow> many;
    // Colour, x and y cycle with periods 7, 5 and 3, so a full combination first repeats after 105
    // passes. For i = 8 the row is 0x020406 at (1, 1).
    for (int i = 0; i < 300; ++i)
        many.push_back({static_cast<uint32_t>(0x010203 * (i % 7 + 1)), static_cast<int16_t>(i % 5 - 2), static_cast<int16_t>(i % 3 - 1)});
    struct Case {
        const char* name;
        std::vector<DisplayTextRow> rows;
    };
    // In the far case the six bytes advance 66 pixels, so a shift of -70 sets that pass clear of
    // the unshifted one. Its last pass starts at y = 60, below the clip's bottom of 40.
    const std::vector<Case> cases = {
        {"outline", kFive},
        {"colours and repeats", {{0x0000FF, 1, 1}, {0x00FF00, 0, 0}, {0xFF0000, 1, 1}, {0x00FFFF, -2, 0}, {0x808080, 0, 0}}},
        {"far apart", {{0x0000FF, -70, 0}, {0x00FF00, 0, 0}, {0xFF0000, 30, 40}}},
        {"many", many},
    };
    const DisplayRect clip{20, 12, 95, 40};
    for (const Case& c : cases) {
        for (const DisplayRect* cl : {static_cast<const DisplayRect*>(nullptr), &clip}) {
            DisplaySurface* together = Make(200, 80, kBack);
            DisplaySurface* apart = Make(200, 80, kBack);
            Draw(together, 75, 20, s, c.rows, cl);
            // Each call draws over the result of the one before, which makes the order of the rows
            // visible wherever glyphs overlap.
            for (const DisplayTextRow& r : c.rows) Draw(apart, 75, 20, s, {r}, cl);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 200; ++x)
                    ASSERT_EQ(Get(together, x, y), Get(apart, x, y)) << c.name << (cl ? " clipped" : "") << " at " << x << "," << y;
        }
    }
}

TEST_P(TextTest, WholeLineEqualsCharactersAtTheSummedAdvances) {
    const std::string s = IconvUtf8ToCp936("AB中文");
    // Pins the encoding, because the advances below are matched to these six bytes one by one.
    ASSERT_EQ(s, std::string("\x41\x42\xD6\xD0\xCE\xC4"));
    // One advance per byte. A moves 9, B 13, and the two-byte characters 11 + 12 = 23 and 10 + 14
    // = 24, so from x = 5 the characters start at 5, 14, 27 and 50.
    const std::vector<int> adv = {9, 13, 11, 12, 10, 14};
    DisplaySurface* whole = Make(200, 50, kBack);
    ASSERT_EQ(DisplayDrawText(whole, 5, 8, font, nullptr, adv.data(), adv.size(), kFive.data(), kFive.size(), s.data(),
                              s.size()),
              DISPLAY_OK);
    DisplaySurface* parts = Make(200, 50, kBack);
    int x = 5;
    for (size_t i = 0; i < s.size();) {
        // A byte from 0x81 up starts a two-byte character. This simple test is enough because the
        // string holds only complete pairs.
        size_t n = static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
        ASSERT_EQ(DisplayDrawText(parts, x, 8, font, nullptr, adv.data() + i, n, kFive.data(), 1, s.data() + i, n),
                  DISPLAY_OK);
        for (size_t k = 0; k < n; ++k) x += adv[i + k];
        i += n;
    }
    // Compare the outline-colour pass alone: draw the first pass in both and check equality of masks.
    DisplaySurface* whole1 = Make(200, 50, kBack);
    ASSERT_EQ(DisplayDrawText(whole1, 5, 8, font, nullptr, adv.data(), adv.size(), kFive.data(), 1, s.data(), s.size()),
              DISPLAY_OK);
    // With a single pass everything drawn has one colour, so characters that touch cannot hide a
    // difference in placement by covering each other.
    EXPECT_EQ(Where(whole1, 200, 50, Pixel(kOutline)), Where(parts, 200, 50, Pixel(kOutline)));
}

TEST_P(TextTest, ClipAndSurfaceBoundNothingElseChanges) {
    const std::string s = IconvUtf8ToCp936("中文字体ABC");
    DisplaySurface* ref = Make(120, 40, kBack);
    // Starting at x = -6 makes the surface's left edge cut the first character. The eleven bytes
    // advance 121 pixels, to 115, so the text also runs past the clip's right edge at 50.
    Draw(ref, -6, 4, s, kFive);
    DisplaySurface* clipped = Make(120, 40, kBack);
    DisplayRect clip{-20, 8, 50, 200};  // partly outside the surface
    Draw(clipped, -6, 4, s, kFive, &clip);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // Right is exclusive and top inclusive. Left and bottom need no test, since those clip
            // edges lie beyond the surface.
            bool inside = x < 50 && y >= 8;
            ASSERT_EQ(Get(clipped, x, y), inside ? Get(ref, x, y) : kBack) << x << "," << y;
        }
}

TEST_P(TextTest, HeightTwentyTwoStaysInsideItsCell) {
    DisplaySurface* s = Make(60, 60, kBack);
    // A single pass without offset, since an outline pass would reach one row outside the cell.
    Draw(s, 10, 15, IconvUtf8ToCp936("中"), {{kText, 0, 0}});
    PixelSet p = Where(s, 60, 60, Pixel(kText));
    ASSERT_FALSE(p.empty());
    for (auto [x, y] : p) {
        EXPECT_GE(y, 15);
        EXPECT_LT(y, 15 + 22);
    }
}

TEST_P(TextTest, BrokenBytesDrawNothingAndKeepTheirAdvances) {
    // A lead byte at the end, and a pair that does not convert, between two letters. The text lives
    // in an exact-size heap copy so that a read past it is caught.
    const std::string cases[] = {std::string("A\x81", 2), std::string("A\xFE\x30", 3), std::string("A\x81\x7F", 3)};
    for (const std::string& c : cases) {
        // A std::string keeps a terminator after its last byte, so an overread by one would go
        // unnoticed there. The draw call below therefore gets the vector's pointer.
        std::vector<char> exact(c.begin(), c.end());
        DisplaySurface* s = Make(100, 40, kBack);
        std::vector<int> adv(exact.size(), 11);
        ASSERT_EQ(DisplayDrawText(s, 2, 2, font, nullptr, adv.data(), adv.size(), kFive.data(), 5, exact.data(),
                                  exact.size()),
                  DISPLAY_OK);
        DisplaySurface* a = Make(100, 40, kBack);
        Draw(a, 2, 2, "A", kFive);
        EXPECT_EQ(Where(s, 100, 40, Pixel(kText)), Where(a, 100, 40, Pixel(kText)));
    }
    // The invalid pair keeps its two advances: a letter after it lands at 2 + 3 * 11.
    DisplaySurface* s = Make(100, 40, kBack);
    // The literal is split because a hex escape takes every hex digit that follows: \x30B would be
    // read as one escape.
    Draw(s, 2, 2, std::string("A\xFE\x30" "B", 4), {{kText, 0, 0}});
    DisplaySurface* b = Make(100, 40, kBack);
    Draw(b, 2, 2, "A", {{kText, 0, 0}});
    Draw(b, 2 + 33, 2, "B", {{kText, 0, 0}});
    EXPECT_EQ(Where(s, 100, 40, Pixel(kText)), Where(b, 100, 40, Pixel(kText)));
}

TEST_P(TextTest, InjectedFailureIsAnsweredAndDrawsNothing) {
    DisplaySurface* s = Make(60, 30, kBack);
    DisplayGetFaults().nTextFail = 1;
    std::vector<int> adv(1, 11);
    // Failure is a negative result, so the sign is tested and not one particular code.
    EXPECT_LT(DisplayDrawText(s, 1, 1, font, nullptr, adv.data(), 1, kFive.data(), 5, "A", 1), 0);
    EXPECT_TRUE(Where(s, 60, 30, Pixel(kText)).empty());
}

// The name generator labels the runs by depth, such as bpp16.
INSTANTIATE_TEST_SUITE_P(Formats, TextTest, ::testing::Values(16u, 15u, 24u, 32u),
                         [](const auto& info) { return "bpp" + std::to_string(info.param); });

// Stands outside the fixture because it compares four depths within one test. It collects pixels
// that differ from the fill, so no colour has to be converted between formats.
TEST(TextAcrossFormats, ChangedPixelsAreTheSameAtEveryFormat) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
    std::vector<PixelSet> sets;
    for (uint32_t depth : {16u, 15u, 24u, 32u}) {
        DisplayResetForTest();
        DisplaySetFormat(DisplayFormatForDepth(depth));
        DisplayObject* dd;
        ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), DISPLAY_OK);
        DisplaySurface* s;
        ASSERT_EQ(SurfaceCreate(dd, 160, 40, 0, 0, &s), DISPLAY_OK);
        // The raw value 1 fits every depth and matches neither the white text nor the red outline,
        // so a drawn pixel always counts as changed.
        SurfaceColorFill(s, nullptr, 0x1);
        DisplayFont* f = DisplayFontCreate("FixedSys", 18, 700);
        ASSERT_NE(f, nullptr);
        std::string t = IconvUtf8ToCp936("粗体 Bold");
        std::vector<int> adv(t.size(), 9);
        DisplayDrawText(s, 3, 3, f, nullptr, adv.data(), adv.size(), kFive.data(), 5, t.data(), t.size());
        PixelSet changed;
        DisplaySurfaceDesc d;
        SurfaceGetDesc(s, &d);
        uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 160; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, SurfaceBits(s) + y * d.lPitch + x * bpp, bpp);
                if (v != 1) changed.insert({x, y});
            }
        sets.push_back(changed);
        DisplayFontDelete(f);
        SurfaceRelease(s);
        DisplayObjectRelease(dd);
    }
    // Without this check, four empty sets would compare equal and the test would pass with nothing
    // drawn.
    EXPECT_FALSE(sets[0].empty());
    for (size_t i = 1; i < sets.size(); ++i) EXPECT_EQ(sets[i], sets[0]);
    DisplayResetForTest();
}

}  // namespace
