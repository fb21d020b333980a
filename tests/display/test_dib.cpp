// CDIB: creation, fill, pixels, the BMP, PNG and QGS loaders and their refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/qgs.h"
#include "foundation/cp936.h"
#include "tests/display/picture_test_util.h"
#include "tests/support/debug_capture.h"
#include "tests/support/picture_builder.h"
#include "tests/support/temp_tree.h"

namespace {

// Checks CDIB by giving it images built in memory or in a temporary tree and comparing bytes,
// pixels and return codes. The layout it expects is a 54-byte header, an optional colour table,
// then rows padded to 4 bytes with the bottom row first. A refused load or creation leaves the
// object empty and usable again, while one that holds an image answers CDIBERR_HOLDS, so the order
// of calls on a shared object matters. Some tests run the netpbm tools through the shell to write
// files or to read them back as a reference.
TEST(Dib, CreateLaysOutHeadersTableAndRows) {
    // Rows round up to 4 bytes: 9 pixels at 4 bits take 36 bits and so 8 bytes, 3 pixels at 24
    // bits take 9 bytes and so 12. Tables have 4 bytes for each entry.
    struct Case {
        int32_t w, h, bits;
        uint32_t row, table;
    } cases[] = {{9, 2, 4, 8, 64}, {33, 1, 1, 8, 8}, {3, 1, 24, 12, 0}, {2, 1, 16, 4, 0}, {1, 1, 8, 4, 1024}};
    for (const Case& c : cases) {
        CDIB dib;
        ASSERT_EQ(dib.Create(c.w, c.h, c.bits), 0);
        EXPECT_EQ(dib.RowBytes(), c.row);
        EXPECT_EQ(dib.dwImageSize, 54 + c.table + c.row * c.h);
        const uint8_t* p = dib.lpImage;
        // The remaining bytes start as 0, so the comparison also requires every field not set
        // below to be 0.
        uint8_t head[54] = {'B', 'M'};
        PictureBytes want(head, head + 54);
        // Offsets of the BMP format: file size at 2, start of the pixels at 10, header size at 14,
        // width at 18, height at 22, planes at 26, depth at 28.
        PutLe32(want, 2, dib.dwImageSize);
        PutLe32(want, 10, 54 + c.table);
        PutLe32(want, 14, 40);
        PutLe32(want, 18, c.w);
        PutLe32(want, 22, c.h);
        PutLe16(want, 26, 1);
        PutLe16(want, 28, c.bits);
        EXPECT_EQ(PictureBytes(p, p + 54), want) << c.bits;
        const uint8_t* t = p + 54;
        if (c.bits == 1) {
            EXPECT_EQ(PictureBytes(t, t + 8), PictureBytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
        } else if (c.table) {
            // The first half of the table holds the 16-bit numbers 0 to n - 1 and the rest is 0:
            // at 4 bits, 16 numbers in 32 bytes, then 32 zero bytes.
            uint32_t n = c.table / 4;
            for (uint32_t i = 0; i < n; i++) EXPECT_EQ(t[2 * i] | t[2 * i + 1] << 8, int(i));
            for (uint32_t i = 2 * n; i < c.table; i++) EXPECT_EQ(t[i], 0);
        }
    }
    // One object serves all these calls, so each refusal must leave it empty for the next.
    CDIB dib;
    EXPECT_EQ(dib.Create(4, 4, 2), CDIBERR_DEPTH);
    EXPECT_EQ(dib.Create(4, 4, 32), CDIBERR_DEPTH);
    EXPECT_EQ(dib.Create(16385, 1, 8), CDIBERR_NOMEMORY);
    EXPECT_EQ(dib.dwImageSize, 0u);
    EXPECT_EQ(dib.lpImage, nullptr);
    EXPECT_EQ(dib.Create(-1, 1, 8), CDIBERR_NOMEMORY);
    EXPECT_EQ(dib.Create(0, 0, 8), 0);  // an image without pixels
    // Even an image of 0 by 0 counts as held.
    EXPECT_EQ(dib.Create(1, 1, 8), CDIBERR_HOLDS);
}

TEST(Dib, ColorFillEveryDepth) {
    // Each depth uses the low part of the colour: 6 fills both halves of a byte, 0x1234 leaves
    // 0x34 at 8 bits, and 0xABCD1234 is stored as 34 12 at 16 bits.
    struct Case {
        int32_t bits;
        uint32_t colour;
        std::vector<uint8_t> row;
    } cases[] = {
        {1, 5, {0xFF, 0xFF, 0xFF, 0xFF}},
        {1, 0, {0, 0, 0, 0}},
        {4, 6, {0x66, 0x66, 0x66, 0x66}},
        {8, 0x1234, {0x34, 0x34, 0x34, 0x34}},
        {16, 0xABCD1234, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0, 0}},
        {24, 0x00112233, {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CDIB dib;
        ASSERT_EQ(dib.Create(3, 2, c.bits), 0);
        // The expected rows include the padding. At 16 and 24 bits the fill leaves it alone, so it
        // must be 0 beforehand; at 1, 4 and 8 bits it is filled too.
        std::memset(dib.Bits(), 0, dib.RowBytes() * 2);
        dib.ColorFill(c.colour);
        for (int y = 0; y < 2; y++)
            EXPECT_EQ(PictureBytes(dib.Bits() + y * dib.RowBytes(), dib.Bits() + (y + 1) * dib.RowBytes()), c.row)
                << c.bits;
    }
    // Without an image the fill only reports a message, which is compared in code page 936 bytes.
    // The capture has to exist before the call.
    DebugCapture capture;
    CDIB empty;
    empty.ColorFill(1);
    EXPECT_EQ(capture.Text(), std::string("未确保范围。CDIB::ColorFill\n"_cp936));
}

TEST(Dib, GetPixelFromTheTopLeft) {
    CDIB dib8;
    ASSERT_EQ(dib8.Create(2, 2, 8), 0);
    uint8_t* b = dib8.Bits();
    // Two 8-bit pixels are padded to 4 bytes, so b[4] starts the second stored row, the top line
    // of the picture.
    b[0] = 1, b[1] = 2, b[4] = 3, b[5] = 4;  // stored row 0 is the bottom row
    EXPECT_EQ(dib8.GetPixel(0, 0), 3);
    EXPECT_EQ(dib8.GetPixel(1, 1), 2);
    // Column 2 has a padding byte in memory but lies outside the width, so it gives -1.
    EXPECT_EQ(dib8.GetPixel(2, 0), -1);
    EXPECT_EQ(dib8.GetPixel(0, -1), -1);
    CDIB dib16;
    ASSERT_EQ(dib16.Create(1, 1, 16), 0);
    dib16.ColorFill(0x7C1F);
    EXPECT_EQ(dib16.GetPixel(0, 0), 0x7C1F);
    CDIB dib24;
    ASSERT_EQ(dib24.Create(1, 1, 24), 0);
    dib24.ColorFill(0xA1B2C3);
    EXPECT_EQ(dib24.GetPixel(0, 0), 0xA1B2C3);
    CDIB dib4;
    ASSERT_EQ(dib4.Create(1, 1, 4), 0);
    // At 4 bits GetPixel answers -1 even for a position inside the image.
    EXPECT_EQ(dib4.GetPixel(0, 0), -1);
}

// A picture of few colours written by ppmtobmp at 4, 8 and 24 bits, and the shared 24-bit BMPs,
// against what bmptopnm reads from the same files.
TEST(Dib, LoadBmpMatchesNetpbm) {
    TempTree tree;
    // An odd width gives padding at all three depths: 37 pixels take 20, 40 and 112 bytes a row,
    // and the 4-bit rows end in half a byte.
    const uint32_t w = 37, h = 21;
    std::vector<uint8_t> idx = DrawPictureIndices(w, h, 16, 3);
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    for (size_t i = 0; i < idx.size(); i++) {
        // The three channels follow different formulas, so swapped channels would show: index 15
        // gives 240, 120, 82.
        rgb[3 * i] = static_cast<uint8_t>(idx[i] * 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(255 - idx[i] * 9);
        rgb[3 * i + 2] = static_cast<uint8_t>(idx[i] * 5 + 7);
    }
    tree.Write("in.ppm", AsText(MakePpm(w, h, rgb)));
    std::vector<std::string> files;
    for (int bpp : {4, 8, 24}) {
        std::string name = "p" + std::to_string(bpp) + ".bmp";
        int status;
        RunToolOutput("ppmtobmp -bpp " + std::to_string(bpp) + " " + ShellQuote(tree.Host("in.ppm")) + " > " +
                          ShellQuote(tree.Host(name)) + " 2>/dev/null",
                      &status);
        ASSERT_EQ(status, 0);
        files.push_back(tree.Host(name));
    }
    for (const char* shared : {"jpeg/shira_bird8.bmp", "jpeg/vgl_6434_0018a.bmp", "jpeg/vgl_6548_0026a.bmp"})
        files.push_back(TestdataHost(shared));
    for (const std::string& host : files) {
        CDIB dib;
        ASSERT_EQ(dib.LoadBMP(PictureInternalPath(host).c_str()), 0) << host;
        // Colours are compared and not indices, so the order in which a tool numbered its palette
        // does not matter.
        ExpectDibEqualsPnm(dib, ToolPicture("bmptopnm " + ShellQuote(host) + " 2>/dev/null"), host);
    }
}

TEST(Dib, LoadBmpSixteenBitsAndTopDown) {
    TempTree tree;
    BMPSPEC s;
    s.nWidth = 3;
    s.nHeight = 2;
    s.wBits = 16;
    // Listed from the top row down, 6 bytes a row and low byte first: FF 7F is pixel (0, 0) and 05
    // 06 is pixel (2, 1), read as 0x0605.
    s.rows = {0xFF, 0x7F, 0x1F, 0x00, 0x00, 0x7C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    tree.Write("a.bmp", AsText(MakeBmp(s)));
    CDIB dib;
    ASSERT_EQ(dib.LoadBMP(tree.Internal("a.bmp").c_str()), 0);
    EXPECT_EQ(dib.GetPixel(0, 0), 0x7FFF);
    EXPECT_EQ(dib.GetPixel(1, 0), 0x001F);
    EXPECT_EQ(dib.GetPixel(2, 0), 0x7C00);
    EXPECT_EQ(dib.GetPixel(2, 1), 0x0605);

    BMPSPEC b8;
    b8.nWidth = 5;
    b8.nHeight = 3;
    b8.palette.assign(256, 0);
    b8.rows = DrawPictureIndices(5, 3, 256, 1);
    // The same picture is built in both row orders. Loading the top-down file must give the
    // bottom-up file byte for byte, including the positive height in its header.
    PictureBytes up = MakeBmp(b8);
    b8.bTopDown = true;
    PictureBytes down = MakeBmp(b8);
    tree.Write("down.bmp", AsText(down));
    CDIB d;
    ASSERT_EQ(d.LoadBMP(tree.Internal("down.bmp").c_str()), 0);
    EXPECT_EQ(d.nHeight, 3);
    EXPECT_EQ(PictureBytes(d.lpImage, d.lpImage + d.dwImageSize), up);
    EXPECT_EQ(d.GetPixel(0, 0), b8.rows[0]);
}

TEST(Dib, LoadBmpRefusesDepthsAndCompression) {
    TempTree tree;
    std::vector<uint8_t> rgb = DrawPictureBgr(9, 4, 1);
    // Reduces the picture to pure black and white by the top bit of each pixel's first sample, so
    // that it can be written at 1 bit.
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = rgb[i + 1] = rgb[i + 2] = rgb[i] & 0x80 ? 255 : 0;
    PictureBytes ppm = MakePpm(9, 4, rgb);
    tree.Write("in.ppm", AsText(ppm));
    int status;
    RunToolOutput("ppmtobmp -bpp 1 " + ShellQuote(tree.Host("in.ppm")) + " > " + ShellQuote(tree.Host("one.bmp")) +
                      " 2>/dev/null",
                  &status);
    ASSERT_EQ(status, 0);
    BMPSPEC rle;
    rle.nWidth = 4;
    rle.nHeight = 2;
    rle.palette.assign(256, 0);
    // Compression 1 is run-length coding. The depth of 8 bits is otherwise accepted, so the
    // compression field alone must cause the refusal.
    rle.dwCompression = 1;
    PictureBytes b = MakeBmp(rle);
    tree.Write("rle.bmp", AsText(b));
    BMPSPEC bf;
    bf.nWidth = 4;
    bf.nHeight = 2;
    bf.wBits = 16;
    // Compression 3 announces channel masks. It is refused even at 16 bits, a depth that loads
    // when uncompressed.
    bf.dwCompression = 3;
    bf.bitfields = {0xF800, 0x07E0, 0x001F};
    b = MakeBmp(bf);
    tree.Write("bf.bmp", AsText(b));
    struct Case {
        std::string host;
        int rc;
    } cases[] = {{tree.Host("one.bmp"), CDIBERR_DEPTH},
                 {TestdataHost("pngsuite/bmp/basn6a08.bmp"), CDIBERR_DEPTH},
                 {tree.Host("rle.bmp"), CDIBERR_COMPRESSED},
                 {tree.Host("bf.bmp"), CDIBERR_COMPRESSED}};
    for (const Case& c : cases) {
        CDIB dib;
        EXPECT_EQ(dib.LoadBMP(PictureInternalPath(c.host).c_str()), c.rc) << c.host;
        EXPECT_EQ(dib.lpImage, nullptr);
        // A good file must load into the same object straight away; anything left from the refusal
        // would give CDIBERR_HOLDS.
        EXPECT_EQ(dib.LoadBMP(PictureInternalPath(TestdataHost("jpeg/shira_bird8.bmp")).c_str()), 0);
    }
}

// Every cut and every damaged field of a valid 8-bit BMP.
TEST(Dib, LoadBmpRefusesBrokenFiles) {
    TempTree tree;
    BMPSPEC s;
    s.nWidth = 6;
    s.nHeight = 5;
    s.palette.assign(256, 0x102030);
    s.rows = DrawPictureIndices(6, 5, 256, 2);
    const PictureBytes good = MakeBmp(s);
    // The pixels start at 1078, after the headers and 256 table entries of 4 bytes.
    const size_t off = 54 + 1024;
    std::vector<std::pair<std::string, PictureBytes>> cases;
    // The cuts fall inside the file header, one byte short of both headers, right after them,
    // inside the table, right before the pixels, one 8-byte row early and one byte early.
    for (size_t cut : {size_t{1}, size_t{13}, size_t{53}, size_t{54}, size_t{600}, off, good.size() - 8,
                       good.size() - 1})
        cases.push_back({"cut " + std::to_string(cut), PictureBytes(good.begin(), good.begin() + cut)});
    // Each call damages one 32-bit field in a fresh copy, so a case never inherits another's
    // damage.
    auto patched = [&](const std::string& what, size_t at, uint32_t v) {
        PictureBytes b = good;
        PutLe32(b, at, v);
        cases.push_back({what, b});
    };
    PictureBytes nobm = good;
    nobm[0] = 'X';
    cases.push_back({"no BM", nobm});
    patched("biSize 39", 14, 39);
    // A header of 2000 bytes starting at 14 would end at 2014, beyond the pixels at 1078.
    patched("biSize past bfOffBits", 14, 2000);
    patched("bfOffBits 53", 10, 53);
    patched("bfOffBits past the file", 10, 100000);
    patched("width 0", 18, 0);
    patched("width -1", 18, 0xFFFFFFFF);
    patched("width 16385", 18, 16385);
    patched("height 0", 22, 0);
    // INT_MIN has no positive counterpart in 32 bits, so it cannot be negated like the height of a
    // top-down file.
    patched("height INT_MIN", 22, 0x80000000u);
    patched("height 16385", 22, 16385);
    PictureBytes big = good;
    // Both sides are below the refused 16385, yet the rows would need 33554432 bytes, far more
    // than this small file holds.
    PutLe32(big, 18, 8192);
    PutLe32(big, 22, 4096);
    cases.push_back({"8192x4096", big});
    {
        // A 16-entry table where the header announces 256: the rows would be looked for past them.
        BMPSPEC t = s;
        t.palette.assign(16, 0);
        PictureBytes b = MakeBmp(t);
        // A 0 at offset 46 means the full 256 entries at 8 bits. That is 1024 bytes of table where
        // only 64 were written.
        PutLe32(b, 46, 0);
        cases.push_back({"table announced past the pixels", b});
    }
    for (auto& [what, bytes] : cases) {
        tree.Write("x.bmp", AsText(bytes));
        CDIB dib;
        EXPECT_EQ(dib.LoadBMP(tree.Internal("x.bmp").c_str()), CDIBERR_READ) << what;
        EXPECT_EQ(dib.lpImage, nullptr) << what;
    }
    // A sparse file reads as zeros and has the size of 200 MiB without filling the disk.
    tree.MakeSparse("huge.bmp", 200ull << 20);
    CDIB dib;
    EXPECT_EQ(dib.LoadBMP(tree.Internal("huge.bmp").c_str()), CDIBERR_READ);
    tree.Write("empty.bmp", "");
    tree.MakeDir("dir.bmp");
    tree.MakeFifo("fifo.bmp");
    tree.Write("a.bmp", AsText(good));
    // None of these names a regular file with content. The pipe has to be refused without waiting
    // for a writer, and the wildcard must not find a.bmp.
    for (const char* name : {"missing.bmp", "empty.bmp", "dir.bmp", "fifo.bmp", "*.bmp"})
        EXPECT_EQ(dib.LoadBMP(tree.Internal(name).c_str()), CDIBERR_NOFILE) << name;
    EXPECT_EQ(dib.LoadBMP(""), CDIBERR_NONAME);
    EXPECT_EQ(dib.LoadBMP(nullptr), CDIBERR_NONAME);
    EXPECT_EQ(dib.LoadBMP(tree.Internal("A.BMP").c_str()), 0);  // names resolve without regard to case
    EXPECT_EQ(dib.LoadBMP(tree.Internal("a.bmp").c_str()), CDIBERR_HOLDS);
}

TEST(Dib, LoadImageChoosesByExtension) {
    TempTree tree;
    BMPSPEC s;
    s.nWidth = 4;
    s.nHeight = 4;
    s.palette.assign(256, 0);
    s.rows.assign(16, 7);
    PictureBytes bmp = MakeBmp(s);
    tree.Write("mask.BMP", AsText(bmp));
    PNGSPEC p;
    p.nWidth = p.nHeight = 4;
    p.nColorType = 3;
    // Ten entries of 3 bytes, so pixel value 3 lies inside the table.
    p.palette.assign(30, 9);
    p.rows.assign(16, 3);
    PictureBytes png = MakePng(p);
    tree.Write("mask.Png", AsText(png));
    QGSSPEC q;
    // The flags combine the pixel format in the low bits, the palette kind from bit 8 up, and one
    // bit each to say that a palette and a pixel block are present.
    q.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGSF_PALETTE | QGSF_PIXELS;
    q.wWidth = q.wHeight = 4;
    q.wStride = 4;
    q.palette.assign(768, 1);
    q.block.assign(16, 2);
    PictureBytes qgs = MakeQgs(q);
    tree.Write("mask.QGS", AsText(qgs));
    // This file and the one without an extension exist, so their refusal comes from the name. No
    // mask.JPG is written: at 8 bits a JPEG is refused for its depth before a missing file
    // matters.
    tree.Write("mask.tga", "x");
    tree.Write("mask", "x");
    // A 24-bit BMP that is well formed but does not match the requested depth of 8.
    s.wBits = 24;
    s.palette.clear();
    s.rows.assign(48, 1);
    bmp = MakeBmp(s);
    tree.Write("deep.bmp", AsText(bmp));
    struct Case {
        const char* name;
        int rc;
    } cases[] = {{"mask.BMP", 1}, {"mask.Png", 1}, {"mask.QGS", 1}, {"mask.JPG", CDIBERR_JPEGDEPTH},
                 {"mask.tga", CDIBERR_NONAME}, {"mask", CDIBERR_NONAME}, {"deep.bmp", CDIBERR_DEPTH}};
    for (const Case& c : cases) {
        CDIB dib;
        // Success is 1 here, whereas LoadBMP returns 0.
        EXPECT_EQ(dib.LoadImage(tree.Internal(c.name).c_str(), 8), c.rc) << c.name;
        EXPECT_EQ(dib.lpImage != nullptr, c.rc == 1) << c.name;
    }
}

TEST(Dib, AttachTakesOverAndChecks) {
    BMPSPEC s;
    s.nWidth = 3;
    s.nHeight = 2;
    s.palette.assign(256, 0);
    s.rows = {1, 2, 3, 4, 5, 6};
    s.bTopDown = true;
    PictureBytes img = MakeBmp(s);
    {
        CDIB dib;
        ASSERT_EQ(dib.Attach(img.data(), 0), 0);
        EXPECT_EQ(dib.nHeight, 2);
        EXPECT_EQ(dib.GetPixel(0, 0), 1);
        EXPECT_EQ(dib.GetPixel(2, 1), 6);
        // With a second argument of 0 the image still belongs to the caller, so Release neither
        // frees it nor clears the pointer.
        dib.Release();
        EXPECT_EQ(dib.lpImage, img.data());  // the caller's image is kept
    }
    // The field held -2 before, whose low 16 bits would read as 65534. The copies made from img
    // below are therefore bottom-up.
    EXPECT_EQ(int32_t(img[22] | img[23] << 8), 2);  // flipped in place
    CDIB dib;
    EXPECT_EQ(dib.Attach(nullptr, 0), CDIBERR_NOTBMP);
    PictureBytes bad = img;
    bad[1] = 'X';
    EXPECT_EQ(dib.Attach(bad.data(), 0), CDIBERR_NOTBMP);
    bad = img;
    // Attach gets no length, so the file-size field is its only bound; here it ends one byte
    // before the last row does.
    PutLe32(bad, 2, static_cast<uint32_t>(bad.size() - 1));  // rows past the file-size field
    EXPECT_EQ(dib.Attach(bad.data(), 0), CDIBERR_NOTBMP);
    EXPECT_EQ(dib.lpImage, nullptr);
    // Passing 1 hands the block over, so the test must not free it. The vector's own memory would
    // not do, since the vector frees that itself.
    uint8_t* owned = static_cast<uint8_t*>(std::malloc(img.size()));
    std::memcpy(owned, img.data(), img.size());
    EXPECT_EQ(dib.Attach(owned, 1), 0);  // freed by the CDIB
}

TEST(Dib, LoadQgsImageRowsAndTables) {
    // 8 bits, width 3 at stride 3: each BMP row takes 3 bytes and a zero pad.
    QGSSPEC q;
    q.dwFlags = QGS_FMT_8 | QGS_PAL_4BYTE << 8 | QGSF_PALETTE | QGSF_PIXELS;
    q.wWidth = 3;
    q.wHeight = 2;
    q.wStride = 3;
    // The fourth byte of each entry is 99 to show that it is not copied: the reserved byte must
    // come out as 0.
    for (int i = 0; i < 256; i++) q.palette.insert(q.palette.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 99});
    q.block = {1, 2, 3, 4, 5, 6};
    PictureBytes pic = MakeQgs(q);
    CDIB dib;
    ASSERT_EQ(dib.LoadQGSImage(pic.data(), uint32_t(pic.size())), 0);
    // The source lists the top row first and the DIB stores the bottom row first, so 4, 5, 6 comes
    // before 1, 2, 3.
    EXPECT_EQ(PictureBytes(dib.Bits(), dib.Bits() + 8), PictureBytes({4, 5, 6, 0, 1, 2, 3, 0}));
    EXPECT_EQ(dib.ColorTable()[7].byBlue, 7);
    EXPECT_EQ(dib.ColorTable()[7].byRed, 9);
    EXPECT_EQ(dib.ColorTable()[7].byReserved, 0);

    QGSSPEC t = q;
    t.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGSF_PALETTE | QGSF_PIXELS;
    t.palette.clear();
    // Entries are in the order blue, green, red: entry 10 holds 10, 20, 30.
    for (int i = 0; i < 256; i++) t.palette.insert(t.palette.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
    pic = MakeQgs(t);
    CDIB d3;
    ASSERT_EQ(d3.LoadQGSImage(pic.data(), uint32_t(pic.size())), 0);
    EXPECT_EQ(d3.ColorTable()[10].byGreen, 20);
    EXPECT_EQ(d3.ColorTable()[10].byRed, 30);

    QGSSPEC f = q;
    f.dwFlags = QGS_FMT_4 | QGS_PAL_555 << 8 | QGSF_PALETTE | QGSF_PIXELS;
    f.wStride = 2;
    // Sixteen entries of 2 bytes each, enough for 4-bit pixels.
    f.palette.assign(32, 0);
    PutLe16(f.palette, 0, 0x7FFF);
    PutLe16(f.palette, 2, 0x001F);
    PutLe16(f.palette, 4, 0x7C00);
    f.block = {0x12, 0x30, 0x45, 0x60};
    pic = MakeQgs(f);
    CDIB d4;
    ASSERT_EQ(d4.LoadQGSImage(pic.data(), uint32_t(pic.size())), 0);
    const BMPCOLOR* c = d4.ColorTable();
    // Five bits widen by a shift of 3 without filling the low bits, so full white becomes 248 and
    // not 255.
    EXPECT_EQ(std::vector<int>({c[0].byBlue, c[0].byGreen, c[0].byRed}), std::vector<int>({248, 248, 248}));
    EXPECT_EQ(std::vector<int>({c[1].byBlue, c[1].byGreen, c[1].byRed}), std::vector<int>({248, 0, 0}));
    EXPECT_EQ(std::vector<int>({c[2].byBlue, c[2].byGreen, c[2].byRed}), std::vector<int>({0, 0, 248}));
    // Three 4-bit pixels take 2 bytes, and 2 zero bytes pad the row.
    EXPECT_EQ(PictureBytes(d4.Bits(), d4.Bits() + 8), PictureBytes({0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0}));

    // Without a pixel block every pixel is 0; format 1 and unknown formats are refused.
    QGSSPEC e = q;
    e.dwFlags = QGS_FMT_8 | QGS_PAL_4BYTE << 8 | QGSF_PALETTE;
    e.block.clear();
    pic = MakeQgs(e);
    CDIB d0;
    ASSERT_EQ(d0.LoadQGSImage(pic.data(), uint32_t(pic.size())), 0);
    EXPECT_EQ(PictureBytes(d0.Bits(), d0.Bits() + 8), PictureBytes(8, 0));
    QGSSPEC w = q;
    w.dwFlags = QGS_FMT_32 | QGSF_PIXELS;
    // Three pixels of 4 bytes make a stride of 12, and two rows make 24 bytes. The picture is
    // consistent, so it is refused for its depth, while the unknown format 9 below counts as a
    // read error.
    w.wStride = 12;
    w.block.assign(24, 1);
    pic = MakeQgs(w);
    CDIB d32;
    EXPECT_EQ(d32.LoadQGSImage(pic.data(), uint32_t(pic.size())), CDIBERR_DEPTH);
    w.dwFlags = 9 | QGSF_PIXELS;
    pic = MakeQgs(w);
    EXPECT_EQ(d32.LoadQGSImage(pic.data(), uint32_t(pic.size())), CDIBERR_READ);
    QGSSPEC u = q;
    u.dwFlags = QGS_FMT_8 | 7 << 8 | QGSF_PALETTE | QGSF_PIXELS;
    pic = MakeQgs(u);
    EXPECT_EQ(d32.LoadQGSImage(pic.data(), uint32_t(pic.size())), CDIBERR_READ);
    EXPECT_EQ(d32.LoadQGSImage(pic.data(), 35), CDIBERR_READ);
    EXPECT_EQ(d32.lpImage, nullptr);
}

TEST(Dib, ImageFileExtensionWalksCharacters) {
    struct Case {
        const char* path;
        // The extension follows the last dot that is a character of its own, and a backslash does
        // not end the search. 0x81 is a lead byte and takes the dot as its second half, so "\x81."
        // has no extension.
        const char* ext;
    } cases[] = {{"a.b.bmp", "bmp"}, {"noext", ""}, {"\xB0\x8A.png", "png"}, {"dir.x\\pic", "x\\pic"},
                 {"\x81.", ""}};
    for (const Case& c : cases) EXPECT_STREQ(GetImageFileExtension(c.path), c.ext) << c.path;
    std::string lone = "a\x81";  // a trailing lead byte: nothing is read past the terminator
    // The block has exactly the size of the text and its terminator, so a memory checker can catch
    // a read beyond it. The result must be p + 2, the terminator itself.
    char* p = static_cast<char*>(std::malloc(lone.size() + 1));
    std::memcpy(p, lone.c_str(), lone.size() + 1);
    EXPECT_EQ(GetImageFileExtension(p), p + 2);
    std::free(p);
}

}  // namespace
