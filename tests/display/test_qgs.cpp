// QGSDecode: every format and packing, the sub-rectangle fill, and the refusals of broken pictures.
#include <gtest/gtest.h>

#include <vector>

#include "display/qgs.h"
#include "tests/support/picture_builder.h"

namespace {

// Builds QGS pictures with MakeQgs, decodes them and compares rows, palette and result codes.
// Decode gathers the outcome in a Decoded that owns its pixels, so a test can compare them after
// the image is freed. The refusals are variations of one valid picture that is first shown to
// decode. QGSFree follows a refusal just as it follows a success.
struct Decoded {
    int rc;
    std::vector<uint8_t> pixels;
    bool palette;
};

Decoded Decode(const PictureBytes& pic) {
    QGSIMAGE img;
    Decoded d;
    d.rc = QGSDecode(pic.data(), uint32_t(pic.size()), &img);
    d.palette = img.lpPalette != nullptr;
    QGSHEADER h;
    // The image is copied by height times stride, and both are taken from the header again.
    QGSReadHeader(pic.data(), &h);
    // A palette-only picture succeeds with no pixels, so the result code alone is not enough here.
    if (d.rc == 0 && img.lpPixels) d.pixels.assign(img.lpPixels, img.lpPixels + size_t{h.wHeight} * h.wStride);
    QGSFree(&img);
    return d;
}

TEST(Qgs, EveryFormatAndPackingGivesItsRowsBack) {
    // Bytes per pixel by format number. Format 5 has 4-bit pixels and is worked out apart: 7
    // pixels take 4 bytes.
    const uint32_t bytes[6] = {0, 4, 3, 2, 1, 0};
    for (uint32_t fmt = 1; fmt <= 5; fmt++) {
        for (uint32_t pack : {0u, 1u}) {
            QGSSPEC s;
            s.wWidth = 7;
            s.wHeight = 5;
            uint32_t row = fmt == 5 ? 4 : 7 * bytes[fmt];
            // Two bytes more than the row needs; they are filled with the pattern as well and must
            // come back unchanged.
            s.wStride = uint16_t(row + 2);
            // The format sits in the low byte, the palette format from bit 8 and the packing from
            // bit 16.
            s.dwFlags = fmt | pack << 16 | QGSF_PIXELS;
            if (fmt >= 4) {
                s.dwFlags |= QGS_PAL_3BYTE << 8 | QGSF_PALETTE;
                // Three bytes per entry: 3 << 8 is 768 for 256 colours, 3 << 4 is 48 for 16.
                s.palette.assign(3u << (fmt == 4 ? 8 : 4), 0x42);
            }
            for (size_t i = 0; i < size_t{s.wStride} * s.wHeight; i++) s.block.push_back(uint8_t(i * 7 + fmt));
            PictureBytes pic = MakeQgs(s);
            Decoded d = Decode(pic);
            ASSERT_EQ(d.rc, 0) << fmt << "/" << pack;
            EXPECT_EQ(d.pixels, s.block) << fmt << "/" << pack;
            EXPECT_EQ(d.palette, fmt >= 4);
        }
    }
}

TEST(Qgs, PaletteOnlyAndTheSubRectangle) {
    QGSSPEC p;
    p.dwFlags = QGS_FMT_8 | QGS_PAL_4BYTE << 8 | QGSF_PALETTE;
    p.wWidth = p.wHeight = 4;
    p.wStride = 4;
    p.palette.assign(1024, 1);
    PictureBytes pic = MakeQgs(p);
    QGSIMAGE img;
    ASSERT_EQ(QGSDecode(pic.data(), uint32_t(pic.size()), &img), 0);
    // The palette is not copied but points into the input just after the 36-byte header, so pic
    // must outlive img.
    EXPECT_EQ(img.lpPalette, pic.data() + 36);
    EXPECT_EQ(img.lpPixels, nullptr);
    QGSFree(&img);

    for (uint32_t pack : {0u, 1u}) {
        QGSSPEC s;
        s.dwFlags = QGS_FMT_8 | pack << 16 | QGSF_PIXELS | QGSF_SUBRECT;
        s.wWidth = 4;
        s.wHeight = 2;
        s.wX = 1;
        s.wY = 1;
        s.wRows = 1;
        s.wRowBytes = 2;
        s.dwFill = 5;
        s.wStride = 4;
        s.block = {8, 9};
        Decoded d = Decode(MakeQgs(s));
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.pixels, std::vector<uint8_t>({5, 5, 5, 5, 5, 8, 9, 5}));
    }
}

TEST(Qgs, FillByFormatLeavesTheStridePaddingZero) {
    struct Case {
        uint32_t fmt;
        uint16_t width, stride;
        std::vector<uint8_t> row;
    } cases[] = {
        {QGS_FMT_32, 2, 10, {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0, 0}},
        {QGS_FMT_24, 2, 8, {0x44, 0x33, 0x22, 0x44, 0x33, 0x22, 0, 0}},
        {QGS_FMT_16, 2, 6, {0x44, 0x33, 0x44, 0x33, 0, 0}},
        {QGS_FMT_8, 3, 5, {0x44, 0x44, 0x44, 0, 0}},
        {QGS_FMT_4, 3, 4, {0x44, 0x44, 0, 0}},
    };
    for (const Case& c : cases) {
        QGSSPEC s;
        s.dwFlags = c.fmt | QGSF_PIXELS | QGSF_SUBRECT;
        s.wWidth = c.width;
        s.wHeight = 2;
        // The fill is used from its lowest byte up: 44 33 22 11 at 32 bits, the first three at 24,
        // two at 16, and 44 alone at 8 and 4 bits.
        s.dwFill = 0x11223344;
        s.wStride = c.stride;
        s.block = {0};  // no stored rows
        Decoded d = Decode(MakeQgs(s));
        ASSERT_EQ(d.rc, 0) << c.fmt;
        std::vector<uint8_t> want = c.row;
        want.insert(want.end(), c.row.begin(), c.row.end());
        EXPECT_EQ(d.pixels, want) << c.fmt;
    }
}

// Pictures that must be refused with -6, each made from a valid 8-bit LZH picture.
TEST(Qgs, BrokenPicturesAreRefused) {
    QGSSPEC base;
    base.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGS_PACK_LZH << 16 | QGSF_PALETTE | QGSF_PIXELS;
    base.wWidth = 6;
    base.wHeight = 4;
    base.wStride = 8;
    base.palette.assign(768, 3);
    base.block.assign(32, 0);
    for (size_t i = 0; i < 32; i++) base.block[i] = uint8_t(i % 5);
    const PictureBytes good = MakeQgs(base);
    // Without this the refusals below would prove nothing about the single changes.
    ASSERT_EQ(Decode(good).rc, 0);
    std::vector<std::pair<std::string, PictureBytes>> cases;
    auto spec = [&](const std::string& what, auto change) {
        QGSSPEC s = base;
        change(s);
        cases.push_back({what, MakeQgs(s)});
    };
    // Alters the finished bytes, for values that MakeQgs would work out by itself.
    auto patch32 = [&](const std::string& what, size_t at, uint32_t v) {
        PictureBytes b = good;
        PutLe32(b, at, v);
        cases.push_back({what, b});
    };
    // One byte less than the header.
    cases.push_back({"35 bytes", PictureBytes(good.begin(), good.begin() + 35)});
    cases.push_back({"palette crossing the end", PictureBytes(good.begin(), good.begin() + 36 + 700)});
    spec("pixel offset past the end", [](QGSSPEC& s) { s.nPixOffset = 60000; s.block.clear(); });
    spec("packing 2", [](QGSSPEC& s) { s.dwFlags = (s.dwFlags & ~0x3F0000u) | 2 << 16; });
    // Four rows of stride 8 need 32 bytes, and one is missing.
    spec("short plain block", [](QGSSPEC& s) { s.dwFlags &= ~0x3F0000u; s.block.resize(31); });
    // The length of the unpacked data follows header and palette, at 36 + 768; the picture needs
    // 32.
    patch32("LZH length 33", 36 + 768, 33);
    patch32("LZH length 0x7FFFFFFF", 36 + 768, 0x7FFFFFFF);
    {
        PictureBytes b = good;
        b.resize(b.size() - 2);
        cases.push_back({"damaged LZH stream", b});
    }
    spec("rows past the height", [](QGSSPEC& s) {
        s.dwFlags |= QGSF_SUBRECT;
        // Rows 3 and 4 are asked for, but a height of 4 ends at row 3.
        s.wY = 3, s.wRows = 2, s.wRowBytes = 2, s.block.assign(4, 1);
    });
    spec("bytes past the stride", [](QGSSPEC& s) {
        s.dwFlags |= QGSF_SUBRECT;
        // 5 + 4 is 9, one byte beyond the stride of 8.
        s.wX = 5, s.wRows = 1, s.wRowBytes = 4, s.block.assign(4, 1);
    });
    spec("sub-rectangle LZH shorter than its rows", [](QGSSPEC& s) {
        s.dwFlags |= QGSF_SUBRECT;
        // Two rows of 4 bytes need 8, and the block unpacks to 7.
        s.wRows = 2, s.wRowBytes = 4, s.block.assign(7, 1);
    });
    // The block is cut to 4 rows of 5 bytes to match, so only the stride is at odds with the width
    // of 6.
    spec("stride below the row", [](QGSSPEC& s) { s.wStride = 5, s.block.resize(20); });
    spec("over the limits", [](QGSSPEC& s) { s.wWidth = 16385, s.wHeight = 1, s.wStride = 16385; });
    // 16384 * 1025 is 16793600; with a height of 1024 it would be exactly 2^24.
    spec("over 2^24 pixels", [](QGSSPEC& s) { s.wWidth = 16384, s.wHeight = 1025, s.wStride = 16384; });
    spec("format 0 with a sub-rectangle", [](QGSSPEC& s) { s.dwFlags = (s.dwFlags & ~0xFFu) | QGSF_SUBRECT; });
    spec("format 6 with a sub-rectangle", [](QGSSPEC& s) { s.dwFlags = (s.dwFlags & ~0xFFu) | 6 | QGSF_SUBRECT; });
    spec("palette format 0 at 8 bits", [](QGSSPEC& s) { s.dwFlags &= ~0xFF00u; });
    for (auto& [what, bytes] : cases) {
        QGSIMAGE img;
        EXPECT_EQ(QGSDecode(bytes.data(), uint32_t(bytes.size()), &img), QGSERR_BROKEN) << what;
        QGSFree(&img);
    }
    QGSIMAGE img;
    // Missing pointers have a result code of their own, apart from that of a broken picture.
    EXPECT_EQ(QGSDecode(nullptr, 100, &img), QGSERR_ARGUMENT);
    EXPECT_EQ(QGSDecode(good.data(), uint32_t(good.size()), nullptr), QGSERR_ARGUMENT);
}

}  // namespace
