// CDIB::PutDIB against a per-pixel reference over random rectangles, and its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/dib.h"
#include "foundation/cp936.h"
#include "tests/support/corpus.h"
#include "tests/support/debug_capture.h"

namespace {

void FillRandom(CDIB& dib, CORPUSRANDOM& rnd) {
    uint8_t* b = dib.Bits();
    // Only four byte values occur, so a colour key drawn from the same range matches about a
    // quarter of the pixels. The fill covers the row padding too.
    for (uint32_t i = 0; i < dib.RowBytes() * uint32_t(dib.nHeight); i++) b[i] = uint8_t(rnd.Below(4));
}

// A bitmap file header takes 14 bytes, so this is where the info header begins, followed by the
// colour table and pixels, which is the form PutDIB takes.
const uint8_t* Packed(const CDIB& dib) { return dib.lpImage + 14; }

TEST(DibBlit, MatchesTheReferenceOverRandomRectangles) {
    CORPUSRANDOM rnd(12);
    struct Row {
        int dx, dy, w, h, sx, sy, sw, sh;
    };
    // The first row puts 30 columns at x -10, so columns 10 to 29 of the source land on canvas
    // columns 0 to 19.
    std::vector<Row> rows = {{-10, 0, 30, 5, 0, 0, 30, 5},   // dst x -10
                             {0, 0, 40, 3, 0, 0, 40, 3},     // wider than the canvas
                             {-10, -3, 40, 9, 0, 0, 40, 9}};
    // Widths and heights start at -2 and source offsets at -8, so empty, inverted and
    // out-of-source rectangles all occur.
    for (int i = 0; i < 4000; i++)
        rows.push_back({int(rnd.Below(40)) - 15, int(rnd.Below(30)) - 10, int(rnd.Below(30)) - 2,
                        int(rnd.Below(25)) - 2, int(rnd.Below(30)) - 8, int(rnd.Below(30)) - 8,
                        int(rnd.Below(24)) + 1, int(rnd.Below(20)) + 1});
    int drawn = 0, clipped = 0;
    for (size_t n = 0; n < rows.size(); n++) {
        const Row& r = rows[n];
        CDIB dst, src;
        ASSERT_EQ(dst.Create(20, 12, 8), 0);
        ASSERT_EQ(src.Create(r.sw, r.sh, 8), 0);
        FillRandom(dst, rnd);
        FillRandom(src, rnd);
        bool keyed = n % 2 == 1;
        uint32_t key = rnd.Below(4);
        PUTDIBOPT opt{keyed ? PUTDIB_MODE_SRCKEY : PUTDIB_MODE_COPY, 0, key};
        // The canvas is saved first because PutDIB overwrites it, and pixels outside the rectangle
        // or equal to the key must keep these values.
        std::vector<int> before(20 * 12);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 20; x++) before[y * 20 + x] = dst.GetPixel(x, y);
        int rc = dst.PutDIB(r.dx, r.dy, r.w, r.h, Packed(src), r.sx, r.sy, &opt);
        bool any = false;
        for (int y = 0; y < 12; y++) {
            for (int x = 0; x < 20; x++) {
                int want = before[y * 20 + x];
                // There is no scaling, so the source pixel follows from the offset alone: with dx
                // -10 and sx 0, canvas column 0 reads source column 10.
                int sx = x - r.dx + r.sx, sy = y - r.dy + r.sy;
                bool inside = x >= r.dx && x < r.dx + r.w && y >= r.dy && y < r.dy + r.h && sx >= 0 &&
                              sx < r.sw && sy >= 0 && sy < r.sh;
                if (inside) {
                    // This is set before the key test, so a blit whose pixels all match the key
                    // still counts as drawn and must answer 0, not CDIBERR_CLIPPED.
                    any = true;
                    int s = src.GetPixel(sx, sy);
                    if (!keyed || s != int(key)) want = s;
                }
                ASSERT_EQ(dst.GetPixel(x, y), want) << "case " << n << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(rc, any ? 0 : CDIBERR_CLIPPED) << "case " << n;
        (any ? drawn : clipped)++;
    }
    // Both outcomes must occur often, or the loop would pass without having tried one of them.
    EXPECT_GT(drawn, 300);
    EXPECT_GT(clipped, 100);
}

TEST(DibBlit, ColourTableAndRefusals) {
    CDIB dst, src;
    ASSERT_EQ(dst.Create(4, 4, 8), 0);
    ASSERT_EQ(src.Create(4, 4, 8), 0);
    for (int i = 0; i < 256; i++) src.ColorTable()[i] = {uint8_t(i), 1, 2, 0};
    PUTDIBOPT opt{PUTDIB_COPY_COLORS, 0, 0};
    // A count of 0 and one above 256 must both copy the whole table, which entry 255 proves by
    // changing from 0xEE. 300 is stored low byte first as 44, 1.
    for (uint32_t used : {0u, 300u}) {
        std::memset(dst.ColorTable(), 0xEE, 1024);
        uint8_t* p = src.lpImage + 14 + 32;
        p[0] = uint8_t(used), p[1] = uint8_t(used >> 8), p[2] = p[3] = 0;
        ASSERT_EQ(dst.PutDIB(0, 0, 4, 4, src.lpImage + 14, 0, 0, &opt), 0);
        EXPECT_EQ(dst.ColorTable()[255].byBlue, 255);
        EXPECT_EQ(dst.ColorTable()[255].byRed, 2);
    }
    DebugCapture capture;
    CDIB d24, s4a, s4b, empty;
    ASSERT_EQ(d24.Create(4, 4, 24), 0);
    d24.ColorFill(0x123456);
    EXPECT_EQ(d24.PutDIB(0, 0, 4, 4, src.lpImage + 14, 0, 0, nullptr), CDIBERR_BLITDEPTH);
    EXPECT_EQ(d24.GetPixel(1, 1), 0x123456);
    ASSERT_EQ(s4a.Create(4, 4, 4), 0);
    ASSERT_EQ(s4b.Create(4, 4, 4), 0);
    EXPECT_EQ(s4a.PutDIB(0, 0, 4, 4, s4b.lpImage + 14, 0, 0, nullptr), CDIBERR_BLITDEPTH);
    EXPECT_EQ(empty.PutDIB(0, 0, 4, 4, src.lpImage + 14, 0, 0, nullptr), CDIBERR_NOIMAGE);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>({"DIB色数不符。CDIB::PutDIB\n"_cp936,
                                                          "4位元色彩无法对应。CDIB::PutDIB\n"_cp936,
                                                          "未确保范围。CDIB::PutDIB\n"_cp936}));
    for (uint32_t flags : {1u, 2u, 0x10000u, 0x30000u}) {
        PUTDIBOPT o{flags, 0, 0};
        EXPECT_EQ(dst.PutDIB(0, 0, 4, 4, src.lpImage + 14, 0, 0, &o), CDIBERR_MODE) << flags;
    }
    // The packed image is copied so that the height can be changed without touching src.
    std::vector<uint8_t> negative(src.lpImage + 14, src.lpImage + src.dwImageSize);
    negative[8] = 0xFC, negative[9] = negative[10] = negative[11] = 0xFF;  // height -4
    EXPECT_EQ(dst.PutDIB(0, 0, 4, 4, negative.data(), 0, 0, nullptr), CDIBERR_MODE);
    CDIB s24;
    ASSERT_EQ(s24.Create(4, 4, 24), 0);
    PUTDIBOPT keyed{PUTDIB_MODE_SRCKEY, 0, 0};
    // Both images are 24 bits deep here, so the refusal comes from the key mode; the same pair is
    // accepted below without options.
    EXPECT_EQ(d24.PutDIB(0, 0, 4, 4, s24.lpImage + 14, 0, 0, &keyed), CDIBERR_MODE);
    s24.ColorFill(0xABCDEF);
    EXPECT_EQ(d24.PutDIB(1, 1, 2, 2, s24.lpImage + 14, 0, 0, nullptr), 0);
    EXPECT_EQ(d24.GetPixel(1, 1), 0xABCDEF);
    EXPECT_EQ(d24.GetPixel(0, 0), 0x123456);
}

}  // namespace
