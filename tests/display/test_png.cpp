// The PNG readers of surfaces (ReadPngFile) and bitmaps (PngOpen, CDIB::LoadPNG) against an
// independent reader of the PngSuite files, the refusal of broken files, and the edge cases.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "display/dib.h"
#include "display/png_dib.h"
#include "display/png_image.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "tests/display/picture_test_util.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/png_reference.h"

namespace {

namespace fs = std::filesystem;

// Runs the suite's PNG files, those whose names start with x being the broken ones, through the
// readers and compares what comes out. For a good file Reference gives the raw samples, Expect
// turns them into the depth, palette and pixels the readers must deliver, and ExpectRecord holds a
// PNGIMAGE against that. Cut and hand-made files go to ExpectRefused, which asks for the signs of
// a refusal from each reader. Tests that look at error reports keep a FakeBracket alive during the
// read, and an image that was read is released by FreePngImage or PngClose.
std::vector<std::string> SuiteFiles(bool bBroken) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(TestdataHost("pngsuite/png"))) {
        std::string n = e.path().filename().string();
        if (n.size() > 4 && n.substr(n.size() - 4) == ".png" && (n[0] == 'x') == bBroken) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the readers must give for a file, from the reference's raw samples by the readers' rules.
struct EXPECTED {
    // Bits per stored pixel, and the number of palette entries, which is 0 for true colour.
    uint32_t depth, count;
    std::vector<uint8_t> palette;  // count x 3
    std::vector<uint32_t> pixels;  // index, or 0xRRGGBB for true colour
};

// Alpha and transparency have no place in the result: grey with alpha is treated as grey, and true
// colour with alpha as plain 24 bits.
EXPECTED Expect(const PNGREFERENCE& r) {
    EXPECTED e;
    bool colour = r.nColorType == 2 || r.nColorType == 6;
    int d = r.nBitDepth;
    // Two depths have no form of their own: 2 bits widen to 4 and 16 bits shrink to 8. A 2-bit
    // grey file is thus expected at depth 4 with 16 entries.
    e.depth = colour ? 24 : d == 2 ? 4 : d == 16 ? 8 : d;
    e.count = colour ? 0 : d == 2 ? 16 : d == 16 ? 256 : 1u << d;
    // The table has its full size and starts black, so entries the file does not define stay 0, 0,
    // 0.
    e.palette.assign(e.count * 3, 0);
    if (r.nColorType == 3) {
        // The smaller size is taken because a PLTE may be shorter than the table, or longer than
        // it.
        std::copy_n(r.plte.begin(), std::min<size_t>(r.plte.size(), e.palette.size()), e.palette.begin());
    } else if (!colour) {
        int gd = d == 16 ? 8 : d;
        uint32_t n = 1u << gd;
        // The grey ramp runs from 0 to 255 over the file's own levels, not over the widened table.
        // At 2 bits n is 4, giving 0, 85, 170 and 255, and entries 4 to 15 stay black.
        for (uint32_t i = 0; i < n; i++) e.palette[3 * i] = e.palette[3 * i + 1] = e.palette[3 * i + 2] = uint8_t(i * 255 / (n - 1));
    }
    for (size_t p = 0; p < size_t{r.nWidth} * r.nHeight; p++) {
        // Stepping by the channel count passes over an alpha sample, since only the first one or
        // three samples are used below.
        const uint16_t* s = &r.samples[p * r.nChannels];
        // Samples of 16 bits lose their low byte without rounding: 0x12FF becomes 0x12.
        auto hi = [&](uint16_t v) { return uint32_t(d == 16 ? v >> 8 : v); };
        if (colour)
            e.pixels.push_back(hi(s[0]) << 16 | hi(s[1]) << 8 | hi(s[2]));
        else
            e.pixels.push_back(hi(s[0]));
    }
    return e;
}

// Reads one pixel of a stored row. Packed pixels start at the high end of a byte: at 1 bit x = 9
// is bit 6 of byte 1, and at 4 bits an even x is the high half. True colour lies as B, G, R and is
// returned as 0xRRGGBB to match EXPECTED.
uint32_t RecordPixel(const uint8_t* row, uint32_t x, uint32_t depth) {
    switch (depth) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    default: return uint32_t(row[3 * x + 2]) << 16 | row[3 * x + 1] << 8 | row[3 * x];
    }
}

// Everything of the record: geometry, palette, every pixel, and the rows as ConvertPngRow gives them.
void ExpectRecord(PNGIMAGE* img, const EXPECTED& e, const PNGREFERENCE& r, const std::string& name) {
    // These must stop the function on a mismatch, because the loops below index the image by the
    // reference's size.
    ASSERT_EQ(img->dwWidth, r.nWidth) << name;
    ASSERT_EQ(img->dwHeight, r.nHeight) << name;
    ASSERT_EQ(img->dwDepth, e.depth) << name;
    ASSERT_EQ(img->dwPaletteCount, e.count) << name;
    // Rows are rounded up to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
    // is 3 units, so 12 bytes.
    EXPECT_EQ(img->nRowBytes, (size_t{e.depth} * r.nWidth + 31) / 32 * 4) << name;
    if (e.count) {
        EXPECT_EQ(std::vector<uint8_t>(img->lpPalette, img->lpPalette + e.count * 3), e.palette) << name;
    }
    int bad = 0;
    for (uint32_t y = 0; y < r.nHeight; y++) {
        const uint8_t* row = img->lpRows[y];
        // lpRows counts from the top while the pixels are stored bottom row first. With 32 rows,
        // row 0 begins 31 rows into lpPixels.
        ASSERT_EQ(row, img->lpPixels + (r.nHeight - 1 - y) * img->nRowBytes) << name;
        // The bytes after the last pixel must be zero; at 24 bits and 3 pixels these are bytes 9
        // to 11 of the 12.
        for (size_t k = (size_t{e.depth} * r.nWidth + 7) / 8; k < img->nRowBytes; k++) ASSERT_EQ(row[k], 0) << name;
        // The converted row lands in lpRowBuffer, which is used again for the next row, so it has
        // to be compared inside this loop.
        ConvertPngRow(img, y);
        for (uint32_t x = 0; x < r.nWidth; x++) {
            uint32_t want = e.pixels[size_t{y} * r.nWidth + x];
            // bad goes up only on a mismatch, because the second operand is not evaluated
            // otherwise. The first three are reported in detail, the rest are just counted for the
            // final check.
            if (RecordPixel(row, x, e.depth) != want && bad++ < 3) ADD_FAILURE() << name << " " << x << "," << y;
            uint32_t bgr = want;
            if (e.count) {
                const uint8_t* c = &e.palette[3 * want];
                // Index 0 converts to pure 0 whatever its palette colour is, so 0 marks that index
                // alone. True colour skips this block and passes unchanged.
                bgr = want == 0 ? 0 : (uint32_t(c[0]) << 16 | c[1] << 8 | c[2]);
                if (want != 0 && bgr == 0) bgr = 1;  // black shown as blue 1
            }
            const uint8_t* o = img->lpRowBuffer + 3 * x;
            if ((uint32_t(o[2]) << 16 | o[1] << 8 | o[0]) != bgr && bad++ < 3)
                ADD_FAILURE() << name << " converted " << x << "," << y;
        }
    }
    EXPECT_EQ(bad, 0) << name;
}

// A failed read is reported but does not stop the caller, which then goes on with whatever r
// holds.
PNGREFERENCE Reference(const std::string& host) {
    PNGREFERENCE r;
    EXPECT_TRUE(ReadPngReference(ReadPictureFile(host), &r)) << host;
    return r;
}

// The reference itself against the second opinion of the suite's BMPs (32 bits, B, G, R, A).
TEST(PngReference, AgreesWithTheSuiteBmps) {
    int exact = 0, files = 0;
    for (const std::string& name : SuiteFiles(false)) {
        std::string stem = name.substr(0, name.size() - 4);
        PictureBytes bmp = ReadPictureFile(TestdataHost("pngsuite/bmp/" + stem + ".bmp"));
        // A BMP's two headers take 14 + 40 bytes, so the header bytes picked out below are within
        // the file.
        ASSERT_GT(bmp.size(), 54u) << stem;
        PNGREFERENCE r = Reference(TestdataHost("pngsuite/png/" + name));
        EXPECTED e = Expect(r);
        uint32_t off = bmp[10] | bmp[11] << 8;
        // The height is signed: above zero the rows are stored bottom first, below zero top first.
        // The line that computes stored depends on this.
        int32_t h = int32_t(bmp[22] | bmp[23] << 8 | bmp[24] << 16 | uint32_t(bmp[25]) << 24);
        int maxDiff = 0;
        files++;
        for (uint32_t y = 0; y < r.nHeight; y++) {
            for (uint32_t x = 0; x < r.nWidth; x++) {
                uint32_t stored = h > 0 ? r.nHeight - 1 - y : y;
                const uint8_t* p = &bmp[off + (size_t{stored} * r.nWidth + x) * 4];
                // Expect ignores transparency, so the fully transparent pixels of this one file
                // are left out of the comparison.
                if (stem == "tbbn0g04" && p[3] == 0) continue;
                uint32_t v = e.pixels[size_t{y} * r.nWidth + x];
                // An index has to go through the palette first, since the BMP holds colours and
                // not indices.
                uint32_t rgb = e.count ? uint32_t(e.palette[3 * v]) << 16 | e.palette[3 * v + 1] << 8 | e.palette[3 * v + 2] : v;
                // c = 0 is blue on both sides: the low byte of rgb and the first byte of the BMP
                // pixel.
                for (int c = 0; c < 3; c++)
                    maxDiff = std::max(maxDiff, std::abs(int((rgb >> (8 * c)) & 0xFF) - int(p[c])));
            }
        }
        bool grey16 = stem.find("0g16") != std::string::npos;
        // Cutting off the low byte can land one level below a rounded value, as 0x12FF gives 0x12
        // where rounding gives 0x13. The 16-bit greys are therefore allowed a difference of 1,
        // other files none.
        EXPECT_LE(maxDiff, grey16 ? 1 : 0) << stem;
        exact += maxDiff == 0;
    }
    // The fixed number makes an incomplete test folder fail instead of passing with fewer files.
    EXPECT_EQ(files, 161);
    // Of the 161 files at most 7 may make use of the tolerance.
    EXPECT_GE(exact, 154);
}

TEST(Png, EverySuiteFileThroughBothReaders) {
    // One bracket spans the whole loop, so the check at the end covers both readers and each good
    // file.
    FakeBracket bracket;
    for (const std::string& name : SuiteFiles(false)) {
        std::string host = TestdataHost("pngsuite/png/" + name);
        PNGREFERENCE r = Reference(host);
        EXPECTED e = Expect(r);
        PNGIMAGE img;
        ASSERT_TRUE(ReadPngFile(PictureInternalPath(host).c_str(), &img)) << name;
        ExpectRecord(&img, e, r, name);
        FreePngImage(&img);

        CDIB dib;
        ASSERT_EQ(dib.LoadPNG(PictureInternalPath(host).c_str()), 0) << name;
        ASSERT_EQ(dib.wBitCount, e.depth) << name;
        for (uint32_t y = 0; y < r.nHeight; y++) {
            // The address is worked out from the bottom-up layout here, as the rows are reached
            // through Bits and RowBytes.
            const uint8_t* row = dib.Bits() + size_t{dib.RowBytes()} * (r.nHeight - 1 - y);
            for (uint32_t x = 0; x < r.nWidth; x++)
                ASSERT_EQ(RecordPixel(row, x, e.depth), e.pixels[size_t{y} * r.nWidth + x]) << name << " " << x << "," << y;
        }
        for (uint32_t i = 0; i < e.count; i++) {
            const BMPCOLOR& c = dib.ColorTable()[i];
            // The colour table is compared by named members, so the order of the colours in memory
            // plays no part, and the fourth byte must be 0.
            ASSERT_EQ(std::vector<uint8_t>({c.byRed, c.byGreen, c.byBlue, c.byReserved}),
                      std::vector<uint8_t>({e.palette[3 * i], e.palette[3 * i + 1], e.palette[3 * i + 2], 0}))
                << name;
        }
    }
    EXPECT_TRUE(bracket.Posts().empty());
}

TEST(Png, EverySuiteFileDecodesAlikeBehindA128BytePrefix) {
    TempTree tree;
    for (const std::string& name : SuiteFiles(false)) {
        PictureBytes file = ReadPictureFile(TestdataHost("pngsuite/png/" + name));
        // 0x5A differs from 137, the first byte of the PNG signature, so the filler cannot pass
        // for the start of a file.
        PictureBytes prefixed(128, 0x5A);
        prefixed.insert(prefixed.end(), file.begin(), file.end());
        tree.Write("pre.png", AsText(prefixed));
        PNGIMAGE a, b;
        ASSERT_TRUE(ReadPngFile(PictureInternalPath(TestdataHost("pngsuite/png/" + name)).c_str(), &a));
        ASSERT_TRUE(ReadPngFile(tree.Internal("pre.png").c_str(), &b)) << name;
        // The whole image is compared, row padding included. Images of different sizes give
        // vectors of different length and fail too.
        EXPECT_EQ(std::vector<uint8_t>(a.lpPixels, a.lpPixels + a.nImageBytes),
                  std::vector<uint8_t>(b.lpPixels, b.lpPixels + b.nImageBytes))
            << name;
        FreePngImage(&a);
        FreePngImage(&b);
    }
}

// The twin's name differs only in its fourth letter: basi3p08 is compared with basn3p08, and
// s05i3p02 with s05n3p02. Names of other shapes are skipped.
TEST(Png, InterlacedFilesEqualTheirTwins) {
    for (const std::string& name : SuiteFiles(false)) {
        std::string twin = name;
        if (name.rfind("basi", 0) == 0)
            twin[3] = 'n';
        else if (name[0] == 's' && name[3] == 'i')
            twin[3] = 'n';
        else
            continue;
        PNGIMAGE a, b;
        ASSERT_TRUE(ReadPngFile(PictureInternalPath(TestdataHost("pngsuite/png/" + name)).c_str(), &a));
        ASSERT_TRUE(ReadPngFile(PictureInternalPath(TestdataHost("pngsuite/png/" + twin)).c_str(), &b));
        EXPECT_EQ(std::vector<uint8_t>(a.lpPixels, a.lpPixels + a.nImageBytes),
                  std::vector<uint8_t>(b.lpPixels, b.lpPixels + b.nImageBytes))
            << name;
        FreePngImage(&a);
        FreePngImage(&b);
    }
}

PictureBytes Chunk(const std::string& type, const PictureBytes& body) {
    // PNG stores the length with the high byte first and counts the body alone: a 13-byte IHDR
    // begins 0, 0, 0, 13.
    PictureBytes c = {uint8_t(body.size() >> 24), uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
    for (char t : type) c.push_back(uint8_t(t));
    c.insert(c.end(), body.begin(), body.end());
    uint32_t crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4), body.data(), uInt(body.size()));
    c.insert(c.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    return c;
}

// A hand-made PNG: IHDR of the given size, optional PLTE and extra chunk, and one IDAT.
PictureBytes HandPng(uint32_t w, uint32_t h, int depth, int type, const PictureBytes& plte, const PictureBytes& raw,
                     const PictureBytes& extra = {}) {
    PictureBytes f = {137, 80, 78, 71, 13, 10, 26, 10};
    // The three closing zeros are the compression method, the filter method and no interlacing.
    // Neither the size nor the depth is checked here, so impossible headers can be made on
    // purpose.
    PictureBytes ihdr = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                         uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                         uint8_t(depth), uint8_t(type), 0, 0, 0};
    auto add = [&](const PictureBytes& c) { f.insert(f.end(), c.begin(), c.end()); };
    add(Chunk("IHDR", ihdr));
    // The extra bytes go in as they are and not through Chunk, which lets a test insert a chunk
    // header whose length is false.
    if (!extra.empty()) f.insert(f.end(), extra.begin(), extra.end());
    if (!plte.empty()) add(Chunk("PLTE", plte));
    // compressBound gives the room needed in the worst case; compress then puts the real size into
    // n, and the buffer is cut to it.
    uLongf n = compressBound(uLong(raw.size()));
    PictureBytes z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    add(Chunk("IDAT", z));
    add(Chunk("IEND", {}));
    return f;
}

// The refusals of both readers: result 0 and one read report, or NULL with nothing posted.
void ExpectRefused(TempTree& tree, const PictureBytes& bytes, const std::string& what) {
    tree.Write("bad.png", AsText(bytes));
    {
        // The block keeps this bracket and its posts apart from the second one, which must stay
        // empty.
        FakeBracket bracket;
        PNGIMAGE img;
        EXPECT_FALSE(ReadPngFile(tree.Internal("bad.png").c_str(), &img)) << what;
        EXPECT_EQ(img.lpPixels, nullptr);
        auto posts = bracket.Posts();
        // This stops before back() is used on an empty list. Only the last post is examined below;
        // how many there are is checked in BrokenFilesAreRefused.
        ASSERT_FALSE(posts.empty()) << what;
        EXPECT_EQ(posts.back().nNumber, ERRID_READ) << what;
        EXPECT_EQ(posts.back().strDetail, std::string("画像资料(PNG格式)读取失败。"_cp936));
        EXPECT_EQ(posts.back().strDetail2, "");
        EXPECT_EQ(posts.back().bExit, 1);
        EXPECT_EQ(posts.back().nExitCode, -1);
    }
    FakeBracket bracket;
    PNGINFO info;
    EXPECT_EQ(PngOpen(tree.Internal("bad.png").c_str(), &info), nullptr) << what;
    CDIB dib;
    EXPECT_EQ(dib.LoadPNG(tree.Internal("bad.png").c_str()), CDIBERR_NOFILE) << what;
    EXPECT_EQ(dib.lpImage, nullptr);
    EXPECT_TRUE(bracket.Posts().empty()) << what;
}

TEST(Png, BrokenFilesAreRefused) {
    TempTree tree;
    // Each broken file is read twice: here to see that exactly one report is posted, then in
    // ExpectRefused for the report's contents and the other reader.
    for (const std::string& name : SuiteFiles(true)) {
        tree.Write("bad.png", AsText(ReadPictureFile(TestdataHost("pngsuite/png/" + name))));
        FakeBracket bracket;
        PNGIMAGE img;
        EXPECT_FALSE(ReadPngFile(tree.Internal("bad.png").c_str(), &img)) << name;
        auto posts = bracket.Posts();
        ASSERT_EQ(posts.size(), 1u) << name;
        ExpectRefused(tree, ReadPictureFile(TestdataHost("pngsuite/png/" + name)), name);
    }
    PictureBytes good = ReadPictureFile(TestdataHost("pngsuite/png/basn2c08.png"));
    // The size is multiplied before it is divided, so short files are also cut at the right place:
    // 145 bytes at one tenth leave 14.
    for (int tenth = 1; tenth < 10; tenth++)
        ExpectRefused(tree, PictureBytes(good.begin(), good.begin() + good.size() * tenth / 10),
                      "cut at " + std::to_string(tenth) + "/10");
    // One row of a 1x1 picture at 8 bits: the filter byte 0 and a single pixel 0.
    PictureBytes rows(2, 0);
    ExpectRefused(tree, HandPng(0, 1, 8, 0, {}, rows), "0x1");
    // The row data is complete, a filter byte and 20000 pixels, so it gives no reason of its own
    // for the refusal.
    ExpectRefused(tree, HandPng(20000, 1, 8, 0, {}, PictureBytes(20001, 0)), "20000x1");
    // The header claims 2^28 pixels with only two bytes of row data behind it.
    ExpectRefused(tree, HandPng(16384, 16384, 8, 0, {}, rows), "16384x16384");
    // 900 bytes are 300 entries of 3 bytes, more than the 256 that an 8-bit index can reach.
    ExpectRefused(tree, HandPng(1, 1, 8, 3, PictureBytes(900, 7), rows), "PLTE of 300");
    // The length is the largest that PNG permits, while only two bytes of body follow before the
    // next chunk.
    PictureBytes huge = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'a', 'b'};
    ExpectRefused(tree, HandPng(1, 1, 8, 0, {}, rows, huge), "chunk of 0x7FFFFFFF");
    // A 128-byte prefix is skipped; 127 or 129 bytes are not.
    for (size_t prefix : {size_t{127}, size_t{128}, size_t{129}}) {
        PictureBytes b(prefix, 'p');
        b.insert(b.end(), good.begin(), good.end());
        if (prefix != 128) {
            ExpectRefused(tree, b, "prefix " + std::to_string(prefix));
            continue;
        }
        tree.Write("pre.png", AsText(b));
        tree.Write("plain.png", AsText(good));
        PNGIMAGE x, y;
        ASSERT_TRUE(ReadPngFile(tree.Internal("pre.png").c_str(), &x));
        ASSERT_TRUE(ReadPngFile(tree.Internal("plain.png").c_str(), &y));
        EXPECT_EQ(std::vector<uint8_t>(x.lpPixels, x.lpPixels + x.nImageBytes),
                  std::vector<uint8_t>(y.lpPixels, y.lpPixels + y.nImageBytes));
        FreePngImage(&x);
        FreePngImage(&y);
        PNGINFO info;
        // The other reader has to pass over the prefix as well.
        PNGIMAGE* p = PngOpen(tree.Internal("pre.png").c_str(), &info);
        ASSERT_NE(p, nullptr);
        PngClose(p);
    }
}

TEST(Png, PaletteRulesAndRowsOnRequest) {
    TempTree tree;
    // Entry 5 black shows blue 1; an index past the PLTE takes the zero colour, also blue 1.
    PNGSPEC s;
    s.nWidth = 4;
    s.nHeight = 1;
    s.nColorType = 3;
    // Six entries of R, G, B; the last one, entry 5, is black.
    s.palette = {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    // Indices without a filter byte: zero, the black entry, an ordinary entry, and one far beyond
    // the six defined.
    s.rows = {0, 5, 1, 200};
    tree.Write("p.png", AsText(MakePng(s)));
    PNGIMAGE img;
    ASSERT_TRUE(ReadPngFile(tree.Internal("p.png").c_str(), &img));
    ConvertPngRow(&img, 0);
    // In B, G, R order. Index 0 gives 0, 0, 0 although its entry is 10, 20, 30, and entry 1 (40,
    // 50, 60) comes out as 60, 50, 40.
    EXPECT_EQ(PictureBytes(img.lpRowBuffer, img.lpRowBuffer + 12),
              PictureBytes({0, 0, 0, 1, 0, 0, 60, 50, 40, 1, 0, 0}));
    FreePngImage(&img);

    PNGINFO info;
    PNGIMAGE* p = PngOpen(tree.Internal("p.png").c_str(), &info);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(info.wZero, 0);
    EXPECT_EQ(info.byPalette, 1);
    EXPECT_EQ(info.byBits, 8);
    EXPECT_EQ(info.wWidth, 4);
    // The count follows the depth, 2^8, and not the six entries in the file; 256 is therefore the
    // first index without an entry.
    EXPECT_EQ(PngGetPaletteCount(p), 256u);
    EXPECT_EQ(PngGetPaletteEntry(p, 256), nullptr);
    EXPECT_EQ(PngGetPaletteEntry(p, 1)[0], 40);
    uint8_t* row = PngGetRow(p, 0, nullptr, nullptr);
    // PngGetRow gives the palette colours as they are, unlike ConvertPngRow: index 0 shows its own
    // colour and black stays 0, 0, 0.
    EXPECT_EQ(PictureBytes(row, row + 12), PictureBytes({30, 20, 10, 0, 0, 0, 60, 50, 40, 0, 0, 0}));
    // The picture has a single row, so row 1 is already out of range.
    EXPECT_EQ(PngGetRow(p, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(PngGetRow(nullptr, 0, nullptr, nullptr), nullptr);
    PngClose(p);

    // Rows through the palette at 1 and 4 bits read indices at the image's depth.
    for (const char* name : {"basn3p01.png", "basn3p04.png", "basn0g01.png"}) {
        std::string host = TestdataHost(std::string("pngsuite/png/") + name);
        PNGREFERENCE r = Reference(host);
        EXPECTED e = Expect(r);
        PNGIMAGE* q = PngOpen(PictureInternalPath(host).c_str(), &info);
        ASSERT_NE(q, nullptr);
        for (uint32_t y = 0; y < r.nHeight; y++) {
            uint8_t* out = PngGetRow(q, y, nullptr, nullptr);
            for (uint32_t x = 0; x < r.nWidth; x++) {
                // The expected pixel is an index, which must be looked up before it can be
                // compared with the B, G, R bytes of the row.
                uint32_t i = e.pixels[y * r.nWidth + x];
                ASSERT_EQ(out[3 * x + 2], e.palette[3 * i]) << name;
                ASSERT_EQ(out[3 * x], e.palette[3 * i + 2]) << name;
            }
        }
        PngClose(q);
    }
}

// The counter is global because the hook is a plain function and receives nothing of the test's
// own.
std::atomic<int> g_nFileHookCalls{0};
void CountFileHook(int, FILEHANDLE*, const char*) { g_nFileHookCalls++; }

TEST(Png, MissingFiles) {
    TempTree tree;
    // The earlier hook is kept and put back at the end, so that later tests do not count here.
    FILEERRORPROC previous = SetFileErrorHook(CountFileHook);
    PNGIMAGE img;
    img.lpPixels = reinterpret_cast<uint8_t*>(&img);  // left over from earlier use
    EXPECT_FALSE(ReadPngFile(tree.Internal("none.png").c_str(), &img));
    EXPECT_EQ(img.lpPixels, nullptr);
    EXPECT_EQ(g_nFileHookCalls.load(), 1);
    PNGINFO info;
    EXPECT_EQ(PngOpen(tree.Internal("none.png").c_str(), &info), nullptr);
    EXPECT_EQ(PngOpen(tree.Internal("none.png").c_str(), nullptr), nullptr);
    // Still 1: a missing file calls the hook through ReadPngFile, but PngOpen only returns NULL,
    // with or without a PNGINFO.
    EXPECT_EQ(g_nFileHookCalls.load(), 1);
    SetFileErrorHook(previous);
}

TEST(Png, TwoThreadsDecodeAtOnce) {
    std::string a = PictureInternalPath(TestdataHost("pngsuite/png/basn2c16.png"));
    std::string b = PictureInternalPath(TestdataHost("pngsuite/png/basi3p08.png"));
    // Each call has its own PNGIMAGE and returns a copy of the pixels, so the image can be freed
    // before the comparison. A failed read gives an empty vector.
    auto digest = [](const std::string& path) {
        PNGIMAGE img;
        if (!ReadPngFile(path.c_str(), &img)) return std::vector<uint8_t>();
        std::vector<uint8_t> v(img.lpPixels, img.lpPixels + img.nImageBytes);
        FreePngImage(&img);
        return v;
    };
    // The expected pixels are decoded before the threads start, with no other decode running.
    std::vector<uint8_t> wantA = digest(a), wantB = digest(b);
    std::atomic<int> bad{0};
    // Both threads add to bad, hence the atomic; the result is judged only after both have been
    // joined.
    std::thread t1([&] { for (int i = 0; i < 50; i++) bad += digest(a) != wantA; });
    std::thread t2([&] { for (int i = 0; i < 50; i++) bad += digest(b) != wantB; });
    t1.join();
    t2.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
