// Pictures into surfaces: BMP conversion at every display depth against a per-pixel reference of
// the packing rule, the checks of a picture's header against its size, the reader chosen by the
// extension, frame and map files, the variants, and the failures with their reports.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <thread>

#include "engine/buffered_data.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "display/jpeg_reader.h"
#include "display/qgs.h"
#include "presentation/async_load.h"
#include "resources/program_resources.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "shell/error_relay.h"
#include "tests/presentation/picture_fixture.h"
#include "tests/support/picture_builder.h"
#include "tests/support/picture_files.h"

namespace {

// The packing rule written out from the display format's masks: each 8-bit channel loses its low
// bits down to the mask's width and moves to the mask's place.
uint32_t RefPack(const DisplayPixelFormat& f, uint32_t r, uint32_t g, uint32_t b) {
    // The mask's bit count says how many low bits to drop and its lowest set bit says how far to
    // move. Green 0x80 under the mask 0x07E0 keeps 6 bits: 0x80 >> 2 is 0x20, and moved by 5 it is
    // 0x0400. A mask may be no wider than 8 bits, or the right shift would be negative.
    auto chan = [](uint32_t mask, uint32_t v) {
        int bits = std::popcount(mask), shift = std::countr_zero(mask);
        return ((v >> (8 - bits)) << shift) & mask;
    };
    return chan(f.dwRBitMask, r) | chan(f.dwGBitMask, g) | chan(f.dwBBitMask, b);
}
// 0 is the value of a transparent pixel, so a visible colour that packs to 0 is stored as 1.
// RGB(0, 0, 7) at 5-6-5 loses all its bits and becomes 1 that way.
uint32_t RefPixel(const DisplayPixelFormat& f, bool bTransparent, uint32_t r, uint32_t g, uint32_t b) {
    if (bTransparent) return 0;
    uint32_t v = RefPack(f, r, g, b);
    return v ? v : 1;
}

// Source pixels of the 3x2 fixtures and what each must give.
struct Px {
    uint32_t src;  // index, 5-5-5 word or 0xRRGGBB
    bool bTransparent;
    uint32_t r, g, b;
};

// Runs each test at one display depth, given as the parameter. A test writes its picture into
// m_tree, loads it into a slot and compares the surface with RefPixel, which works from the back
// buffer's own masks. Posted reports are read from m_bracket and message boxes from m_boxes, so a
// test can tell which way a failure went.
class PictureFileTest : public PictureFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override { Build(GetParam(), {"p.bmp"}); }
    PICTURE_SLOT* Slot() { return &g_lpFilePictureSlots[0]; }
    void Load(const std::string& name, const std::string& bytes, uint32_t dwFlags = PICFLAG_BASE) {
        m_tree.Write(name, bytes);
        LoadPictureFile(Slot(), name.c_str(), dwFlags);
    }
    DisplayPixelFormat Format() const { return g_ddsdBackBuffer.pixelFormat; }
    void SetUpNames() { SetNames({"p.bmp"}); }
    // The slot holds a keyed 3x2 picture whose pixels are those of the packing rule.
    void ExpectConverted3x2(const Px* px, const std::string& what) {
        ASSERT_NE(Slot()->base, nullptr) << what;
        EXPECT_EQ(Slot()->flags, PICFLAG_BASE);
        EXPECT_EQ(Slot()->width, 3);
        EXPECT_EQ(Slot()->height, 2);
        EXPECT_EQ(SurfaceGetColorKey(Slot()->base), 0);
        // Pixels are numbered row by row: i = 4 is x = 1, y = 1.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(BasePixel(Slot(), i % 3, i / 3), RefPixel(Format(), px[i].bTransparent, px[i].r, px[i].g, px[i].b))
                << what << ", pixel " << i;
    }
};


TEST_P(PictureFileTest, BmpPixelsConvertByThePackingRule) {
    SetNames({"p.bmp"});
    // 8 bits: index 0 is transparent although its colour is not black; index 5 is black.
    std::vector<uint32_t> pal(256, 0);
    pal[0] = 0x123456;
    pal[1] = 0x000007;
    pal[2] = 0xFF8040;
    pal[3] = 0x102030;
    pal[5] = 0x000000;
    pal[9] = 0xFFFFFF;
    // In the 16-bit rows 0x8000 sets only the bit that 5-5-5 does not use: the word is not 0, so
    // the pixel is a visible black and not transparent. 0x7C00 has all five red bits, and 31 << 3
    // gives 0xF8; 0x4210 has 16 in each channel, which gives 0x80.
    struct Case {
        int bits;
        std::vector<Px> px;
    } cases[] = {
        {8, {{0, true, 0, 0, 0}, {5, false, 0, 0, 0}, {1, false, 0, 0, 7},
             {2, false, 0xFF, 0x80, 0x40}, {3, false, 0x10, 0x20, 0x30}, {9, false, 0xFF, 0xFF, 0xFF}}},
        {16, {{0, true, 0, 0, 0}, {0x8000, false, 0, 0, 0}, {0x7C00, false, 0xF8, 0, 0},
              {0x03E0, false, 0, 0xF8, 0}, {0x001F, false, 0, 0, 0xF8}, {0x4210, false, 0x80, 0x80, 0x80}}},
        {24, {{0, true, 0, 0, 0}, {0x000007, false, 0, 0, 7}, {0xFF8040, false, 0xFF, 0x80, 0x40},
              {0x010000, false, 1, 0, 0}, {0x102030, false, 0x10, 0x20, 0x30}, {0xFFFFFF, false, 0xFF, 0xFF, 0xFF}}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> src;
        for (const Px& p : c.px) src.push_back(p.src);
        // The slot is emptied between cases, so a load that does nothing cannot pass on the
        // picture of the case before.
        FreePictureSlot(Slot());
        Load("p.bmp", picfile::Bmp(3, 2, c.bits, src, c.bits == 8 ? pal : std::vector<uint32_t>{}));
        ExpectConverted3x2(c.px.data(), std::to_string(c.bits) + " bits");
    }
    // RGB(0, 0, 7) gives 1 at 5-6-5 and 5-5-5 and 7 at 24 and 32 bits.
    EXPECT_EQ(BasePixel(Slot(), 0, 0), 0u);
    FreePictureSlot(Slot());
    Load("p.bmp", picfile::Bmp(3, 2, 24, {0x000007, 0, 0, 0, 0, 0}));
    // 7 >> 3 is 0, so the 16-bit displays store 1, while 24 and 32 bits keep the 7. The run at 15
    // must report 16 bits per pixel too, or this line would expect 7.
    EXPECT_EQ(BasePixel(Slot(), 0, 0), g_nBitsPerPixel == 16 ? 1u : 7u);
}

TEST_P(PictureFileTest, BrokenBmpHeadersLoadNothing) {
    SetNames({"p.bmp"});
    const std::string good = picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6});
    // Writes a 32-bit value into a copy of the good file, low byte first, as BMP headers store it.
    // The offsets used below are 10 for the start of the pixels, 18 for the width, 22 for the
    // height and 46 for the number of colours used.
    auto with32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string pal8 = picfile::Bmp(3, 2, 8, {1, 2, 3, 4, 5, 6}, std::vector<uint32_t>(256, 0x808080));
    auto pal8With = [&](size_t at, uint32_t v) {
        std::string s = pal8;
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // The good file has 54 header bytes and two rows of 9 bytes padded to 12, 78 in all. So 53 is
    // one byte short of the headers, a pixel offset of 78 leaves nothing to read, and cutting one
    // byte hits the last row. Height -2 would mean a top-down picture and is refused as well.
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"53 bytes", good.substr(0, 53)},
        {"offset past the end", with32(10, static_cast<uint32_t>(good.size()))},
        {"rows past the end", good.substr(0, good.size() - 1)},
        {"width 0", with32(18, 0)},
        {"height -2", with32(22, static_cast<uint32_t>(-2))},
        {"width 16385", with32(18, 16385)},
        {"257 colours", pal8With(46, 257)},
        {"table past the end", pal8.substr(0, 54 + 100)},
    };
    for (const Row& r : rows) {
        FreePictureSlot(Slot());
        // The surface count is taken before the load; an equal count afterwards shows that a
        // refused picture leaves no surface behind.
        uint32_t live = Live();
        Load("p.bmp", r.bytes);
        EXPECT_EQ(Slot()->base, nullptr) << r.what;
        // A failed load still sets the base flag, so the flag says that loading was tried, not
        // that a surface exists.
        EXPECT_EQ(Slot()->flags, PICFLAG_BASE) << r.what;
        EXPECT_EQ(Live(), live) << r.what;
    }
    // Indexes at or beyond the colours used read black (value 1), index 0 stays transparent.
    FreePictureSlot(Slot());
    Load("p.bmp", picfile::Bmp(3, 2, 8, {0, 1, 2, 3, 200, 255}, {0x000000, 0xFF0000}, 2));
    ASSERT_NE(Slot()->base, nullptr);
    EXPECT_EQ(BasePixel(Slot(), 0, 0), 0u);
    EXPECT_EQ(BasePixel(Slot(), 1, 0), RefPack(Format(), 0xFF, 0, 0));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(BasePixel(Slot(), x, 1), 1u);
}

TEST_P(PictureFileTest, TheExtensionPicksTheReader) {
    const std::string bmp = picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6});
    // Each name gets the same BMP bytes, so the result depends on the name alone: letter case does
    // not matter and the last dot counts.
    struct Row {
        const char* name;
        bool bSurface;
    } rows[] = {{"a.BMP", true}, {"b.gif", false}, {"noext", false}, {"c.x.bmp", true}};
    for (const Row& r : rows) {
        FreePictureSlot(Slot());
        Load(r.name, bmp);
        EXPECT_EQ(Slot()->base != nullptr, r.bSurface) << r.name;
        EXPECT_EQ(Slot()->flags, PICFLAG_BASE) << r.name;
    }
    // A name that leaves the game folder opens nothing.
    FreePictureSlot(Slot());
    m_tree.Write("up.bmp", bmp);
    LoadPictureFile(Slot(), "..\\up.bmp", PICFLAG_BASE);
    EXPECT_EQ(Slot()->base, nullptr);
    EXPECT_EQ(Slot()->flags, PICFLAG_BASE);
}

TEST_P(PictureFileTest, RefusedDepthsReportTheirName) {
    for (int bits : {32, 4, 1}) {
        FreePictureSlot(Slot());
        // A refused depth asks the program to exit, so that state is cleared before each pass. The
        // posts are not cleared here, which is why their number is compared with the count before.
        ResetAppExitForTest();
        uint32_t live = Live();
        size_t before = m_bracket->Posts().size();
        Load("d.bmp", picfile::Bmp(3, 2, bits, {1, 2, 3, 4, 5, 6}));
        auto posts = m_bracket->Posts();
        ASSERT_EQ(posts.size(), before + 1) << bits;
        EXPECT_EQ(posts.back().nNumber, ERRID_COLORDEPTH);
        EXPECT_NE(posts.back().strDetail.find("d.bmp"), std::string::npos);
        EXPECT_EQ(posts.back().bExit, 1);
        EXPECT_EQ(posts.back().nExitCode, -1);
        EXPECT_EQ(Slot()->base, nullptr);
        EXPECT_EQ(Live(), live);
    }
}

TEST_P(PictureFileTest, SurfaceCapsFollowThePictureSize) {
    // Only 256 x 256 and 512 x 512 expect texture caps. 256 x 512 uses the same side lengths but
    // is not square, and 254 x 256 misses by two pixels; both get the other set.
    struct Row {
        int w, h;
        uint32_t caps;
    } rows[] = {{256, 256, 0x1000}, {512, 512, 0x1000}, {256, 512, 0x2840}, {254, 256, 0x2840}, {640, 480, 0x2840}};
    for (const Row& r : rows) {
        FreePictureSlot(Slot());
        Load("c.bmp", picfile::Bmp(r.w, r.h, 8, {1}, {0, 0xFFFFFF}));
        ASSERT_NE(Slot()->base, nullptr) << r.w;
        DisplaySurfaceDesc d;
        ASSERT_EQ(SurfaceGetDesc(Slot()->base, &d), 0);
        // The layer adds the memory kind it placed a texture in; the asked caps are all there.
        EXPECT_EQ(d.dwCaps & r.caps, r.caps) << r.w << "x" << r.h;
        EXPECT_EQ((d.dwCaps & SURFCAPS_TEXTURE) != 0, r.caps == 0x1000) << r.w << "x" << r.h;
        EXPECT_EQ(d.dwWidth, static_cast<uint32_t>(r.w));
    }
}

TEST_P(PictureFileTest, FourBitQgsIsARefusedDepth) {
    // Just a 36-byte header without any pixels: the format code alone must bring the refusal, with
    // the depth named as the reason.
    std::string q(36, '\0');
    q[0] = 'Q';
    q[1] = 'G';
    q[4] = 5;  // 4 bits
    q[8] = 3;
    q[10] = 2;
    Load("q.qgs", q);
    auto posts = m_bracket->Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].nNumber, ERRID_COLORDEPTH);
    EXPECT_NE(posts[0].strDetail.find("q.qgs"), std::string::npos);
    EXPECT_EQ(posts[0].nExitCode, -1);
    EXPECT_EQ(Slot()->base, nullptr);
    EXPECT_EQ(Slot()->flags, PICFLAG_BASE);
}

TEST_P(PictureFileTest, VariantsAreFilledKeyedAndFlagged) {
    // The base: transparent, then colours.
    Load("v.bmp", picfile::Bmp(3, 2, 24, {0, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0x808080}));
    ASSERT_NE(Slot()->base, nullptr);
    MakePictureVariants(Slot(), PICFLAG_GREY | PICFLAG_SEPIA | PICFLAG_DARK | PICFLAG_WHITE);
    EXPECT_EQ(Slot()->flags, PICFLAG_BASE | PICFLAG_GREY | PICFLAG_SEPIA | PICFLAG_DARK | PICFLAG_WHITE);
    for (DisplaySurface* v : {Slot()->grey, Slot()->sepia, Slot()->dark, Slot()->white}) {
        ASSERT_NE(v, nullptr);
        DisplaySurfaceDesc d;
        ASSERT_EQ(SurfaceGetDesc(v, &d), 0);
        EXPECT_EQ(d.dwCaps & 0x2840u, 0x2840u);
        EXPECT_EQ(SurfaceGetColorKey(v), 0);
        // Pixels 0 and 4 are black in the source and so transparent in the base. They must be 0 in
        // each variant too, or a tinted picture would show its background.
        for (int i = 0; i < 6; ++i)
            if (BasePixel(Slot(), i % 3, i / 3) == 0) EXPECT_EQ(GetPixel(v, i % 3, i / 3), 0u) << i;
    }
    // A variant that cannot be made is flagged all the same.
    FreePictureSlot(Slot());
    Load("v.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
    // Set after the base has loaded, so the surface creation that fails is the variant's. The flag
    // is set with grey still null, so users of a variant must test the pointer and not the flag.
    DisplayGetFaults().nCreateFail = 1;
    MakePictureVariants(Slot(), PICFLAG_GREY);
    EXPECT_EQ(Slot()->grey, nullptr);
    EXPECT_NE(Slot()->flags & PICFLAG_GREY, 0u);
}

TEST_P(PictureFileTest, LockFailureOnTheMainThreadShowsTheBox) {
    m_tree.Write("l.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
    // One lock fails on purpose. On the main thread this ends in a message box and exit value 1;
    // the next test repeats it from another thread.
    DisplayGetFaults().nLockFail = 1;
    LoadPictureFile(Slot(), "l.bmp", PICFLAG_BASE);
    ASSERT_EQ(m_boxes->Boxes().size(), 1u);
    EXPECT_NE(m_boxes->Boxes()[0].strText.find("Lock\n"), std::string::npos);
    EXPECT_EQ(m_bracket->AppExitValue(), 1u);
}

TEST_P(PictureFileTest, LockFailureOnAnotherThreadGoesToTheRelay) {
    m_tree.Write("l.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
    DisplayGetFaults().nLockFail = 1;
    // The thread is joined before anything is read, so its report is complete. Away from the main
    // thread no box may appear; the report is posted with its text in strDetail2 and exit code 1,
    // not the -1 of a refused depth.
    std::thread t([&] { LoadPictureFile(Slot(), "l.bmp", PICFLAG_BASE); });
    t.join();
    EXPECT_TRUE(m_boxes->Boxes().empty());
    auto posts = m_bracket->Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].nNumber, ERRID_PROGRAM);
    EXPECT_EQ(posts[0].strDetail, "");
    EXPECT_EQ(posts[0].strDetail2.rfind("Lock\nDDERR_SURFACEBUSY\n", 0), 0u) << posts[0].strDetail2;
    EXPECT_EQ(posts[0].bExit, 1);
    EXPECT_EQ(posts[0].nExitCode, 1);
    EXPECT_EQ(Slot()->flags, PICFLAG_BASE);
}

TEST_P(PictureFileTest, MissingBmpLoadsNothingButIsMarkedLoaded) {
    ResetErrorReportForTest();
    InitErrorReport();
    // The hook brings the failure of the file layer into the error report. The hook installed
    // before is put back as soon as the load returns, ahead of the checks.
    FILEERRORPROC previous = SetFileErrorHook(OnFileError);
    LoadPictureFile(Slot(), "missing.bmp", PICFLAG_BASE);
    SetFileErrorHook(previous);
    EXPECT_EQ(Slot()->base, nullptr);
    EXPECT_EQ(Slot()->flags, PICFLAG_BASE);
    ERRREPORT r = GetErrorReportForTest();
    EXPECT_EQ(r.nMessage, ERRID_OPEN);
    EXPECT_NE(std::string(r.szText).find("missing.bmp"), std::string::npos) << r.szText;
    ResetErrorReportForTest();
}

TEST_P(PictureFileTest, FrameFilesKeepTheirInnerFrame) {
    // Not a picture that can be decoded: the inner frame must be taken from the header part even
    // so, and the game must not end over it.
    const std::string pic = "QG not decoded here";
    struct Row {
        uint32_t kind;
        int16_t l, t, r, b;
        uint32_t colour;
    } rows[] = {
        {0, 0, 0, 0, 0, 0},
        {1, -1, 2, 300, 4, 0x80123456},
        {2, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        FreePictureSlot(Slot());
        ResetAppExitForTest();
        // All three headers carry the same numbers, but only kind 1 uses them. The low 16 bits of
        // 0x0001FFFF are 0xFFFF, which read as a signed 16-bit value is -1 for the left side; the
        // colour bytes 12, 34 and 56 appear below a top byte of 0x80.
        std::string head = picfile::FrameHeader(r.kind, 0x0001FFFF, 2, 300, 4, 0x12, 0x34, 0x56);
        Load("f.frm", picfile::FileImage({{0, head}, {1, pic}}));
        EXPECT_EQ(Slot()->frameLeft, r.l) << r.kind;
        EXPECT_EQ(Slot()->frameTop, r.t);
        EXPECT_EQ(Slot()->frameRight, r.r);
        EXPECT_EQ(Slot()->frameBottom, r.b);
        EXPECT_EQ(Slot()->frameColour, r.colour);
        EXPECT_EQ(g_dwAppExit.load(), 0u);
        EXPECT_EQ(Slot()->flags, PICFLAG_BASE);
    }
}

TEST_P(PictureFileTest, BrokenFrameAndMapFilesEndTheGame) {
    const std::string head = picfile::FrameHeader(3, 0, 0, 0, 0, 0, 0, 0);
    // Most rows lack something the loader requires: a frame needs parts 0 and 1, kind 3 also part
    // 256, and a map needs at least 0 and 256. m5 has both its parts but a header cut to 30 bytes.
    struct Row {
        const char* name;
        std::string bytes;  // empty: no file
    } rows[] = {
        {"m1.frm", ""},
        {"m2.frm", picfile::FileImage({{1, "x"}})},
        {"m3.frm", picfile::FileImage({{0, head}})},
        {"m4.frm", picfile::FileImage({{0, head}, {1, "x"}})},  // kind 3 without key 256
        {"m5.frm", picfile::FileImage({{0, head.substr(0, 30)}, {1, "x"}})},
        {"m6.map", picfile::FileImage({{0, "map"}, {1, "x"}})},
        {"m7.map", picfile::FileImage({{1, "x"}, {256, "r"}})},
    };
    for (const Row& r : rows) {
        FreePictureSlot(Slot());
        ResetAppExitForTest();
        size_t before = m_bracket->Posts().size();
        if (!r.bytes.empty()) m_tree.Write(r.name, r.bytes);
        LoadPictureFile(Slot(), r.name, PICFLAG_BASE);
        auto posts = m_bracket->Posts();
        ASSERT_EQ(posts.size(), before + 1) << r.name;
        EXPECT_EQ(posts.back().nNumber, ERRID_FILEBROKEN) << r.name;
        EXPECT_NE(posts.back().strDetail.find(r.name), std::string::npos) << r.name;
        EXPECT_EQ(posts.back().nExitCode, -1);
        EXPECT_NE(g_dwAppExit.load(), 0u) << r.name;
        EXPECT_EQ(AppExitFirstCodeWasError(), 1);
    }
    // The last row leaves an exit request standing, so it is withdrawn before the next test.
    ResetAppExitForTest();
}

TEST_P(PictureFileTest, RegionPlaneRefusesOtherFormats) {
    std::string q(36, '\0');
    q[4] = 3;  // 16-bit format
    EXPECT_EQ(LoadMapRegionPlane(Slot(), reinterpret_cast<const uint8_t*>(q.data()), 36), 0);
    // The refusal returns 0 but still leaves a region plane filled with zeros, which the loop
    // samples at every 997th byte.
    ASSERT_NE(Slot()->region, nullptr);
    for (size_t i = 0; i < MAP_REGION_WIDTH * MAP_REGION_HEIGHT; i += 997) EXPECT_EQ(Slot()->region[i], 0);
}

// QGS fixtures: 3x2 pictures whose rows sit in a stride wider than they are.
std::string AsString(const PictureBytes& b) { return std::string(b.begin(), b.end()); }

// A palette of 256 entries of the kind (1: B, G, R, 0; 2: B, G, R; 3: 5-5-5 words) from 0xRRGGBB.
PictureBytes QgsPalette(uint32_t kind, const std::vector<uint32_t>& rgb) {
    PictureBytes out;
    // Always 256 entries, with black for those past the given colours: 1024, 768 or 512 bytes for
    // kinds 1, 2 and 3.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i < rgb.size() ? rgb[i] : 0;
        uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8), b = static_cast<uint8_t>(c);
        if (kind == 3) {
            // 0xF88040 becomes 31 << 10 | 16 << 5 | 8, which is 0x7E08, stored low byte first.
            uint32_t w = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
            out.push_back(static_cast<uint8_t>(w));
            out.push_back(static_cast<uint8_t>(w >> 8));
        } else {
            out.insert(out.end(), {b, g, r});
            // The fourth byte is not 0, so a reader that took it for part of the colour would be
            // noticed.
            if (kind == 1) out.push_back(0x77);
        }
    }
    return out;
}

// Six pixels of the format (1: 0xXXRRGGBB as B, G, R, X; 2: 0xRRGGBB; 3: 5-5-5 words; 4: indices) in
// rows of the stride, the bytes past each row 0xEE.
QGSSPEC Qgs3x2(uint32_t format, const std::vector<uint32_t>& px, uint32_t stridePad, bool bPacked) {
    static const uint32_t kBytes[5] = {0, 4, 3, 2, 1};
    QGSSPEC q;
    q.wWidth = 3;
    q.wHeight = 2;
    // The padding makes the stride larger than the row. In format 2 with 5 spare bytes it is 3 * 3
    // + 5 = 14, and pixel 4 starts at 14 + 3 = 17; a reader that ignored the stride would pick up
    // 0xEE.
    q.wStride = static_cast<uint16_t>(3 * kBytes[format] + stridePad);
    // The format sits in the low bits of the flags, the palette kind from bit 8 and the packing
    // from bit 16.
    q.dwFlags = format | QGSF_PIXELS | (bPacked ? QGS_PACK_LZH << 16 : 0);
    q.block.assign(q.wStride * 2u, 0xEE);
    for (int i = 0; i < 6; ++i)
        for (uint32_t k = 0; k < kBytes[format]; ++k)
            q.block[(i / 3) * q.wStride + (i % 3) * kBytes[format] + k] = static_cast<uint8_t>(px[i] >> (8 * k));
    return q;
}

TEST_P(PictureFileTest, QgsPixelsConvertByThePackingRule) {
    std::vector<uint32_t> pal(256, 0);
    pal[0] = 0x123456;  // index 0 is transparent whatever its colour
    pal[1] = 0x000007;
    pal[2] = 0xF88040;
    pal[3] = 0x102030;
    pal[5] = 0x000000;
    pal[9] = 0xFFFFFF;
    const std::vector<Px> indexed = {{0, true, 0, 0, 0},           {5, false, 0, 0, 0},    {1, false, 0, 0, 7},
                                     {2, false, 0xF8, 0x80, 0x40}, {3, false, 0x10, 0x20, 0x30}, {9, false, 0xFF, 0xFF, 0xFF}};
    // Kind 3 keeps five bits a channel.
    auto five = [](const std::vector<Px>& v) {
        // Cutting to five bits turns the blue 7 of index 1 into 0. The pixel stays visible and is
        // then expected as 1.
        std::vector<Px> out = v;
        for (Px& p : out) p.r &= 0xF8, p.g &= 0xF8, p.b &= 0xF8;
        return out;
    };
    // In the 32-bit rows the top byte carries no colour: 0xAA000000 is transparent like 0, and
    // 0xFF102030 gives the same as 0x00102030.
    struct Case {
        const char* what;
        uint32_t format, palKind;
        bool bPacked;
        std::vector<Px> px;
    } cases[] = {
        {"32 bits", 1, 0, true,
         {{0xAA000000, true, 0, 0, 0}, {0x00000007, false, 0, 0, 7}, {0x00FF8040, false, 0xFF, 0x80, 0x40},
          {0x00010000, false, 1, 0, 0}, {0xFF102030, false, 0x10, 0x20, 0x30}, {0x00FFFFFF, false, 0xFF, 0xFF, 0xFF}}},
        {"24 bits", 2, 0, false,
         {{0, true, 0, 0, 0}, {0x000007, false, 0, 0, 7}, {0xFF8040, false, 0xFF, 0x80, 0x40},
          {0x010000, false, 1, 0, 0}, {0x102030, false, 0x10, 0x20, 0x30}, {0xFFFFFF, false, 0xFF, 0xFF, 0xFF}}},
        {"16 bits", 3, 0, true,
         {{0, true, 0, 0, 0}, {0x8000, false, 0, 0, 0}, {0x7C00, false, 0xF8, 0, 0},
          {0x03E0, false, 0, 0xF8, 0}, {0x001F, false, 0, 0, 0xF8}, {0x4210, false, 0x80, 0x80, 0x80}}},
        {"8 bits, 4-byte palette", 4, 1, true, indexed},
        {"8 bits, 3-byte palette", 4, 2, false, indexed},
        {"8 bits, 5-5-5 palette", 4, 3, true, five(indexed)},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> src;
        for (const Px& p : c.px) src.push_back(p.src);
        QGSSPEC q = Qgs3x2(c.format, src, 5, c.bPacked);
        if (c.palKind) {
            q.dwFlags |= QGSF_PALETTE | c.palKind << 8;
            q.palette = QgsPalette(c.palKind, pal);
        }
        FreePictureSlot(Slot());
        Load("q.qgs", AsString(MakeQgs(q)));
        ExpectConverted3x2(c.px.data(), c.what);
    }
}

TEST_P(PictureFileTest, BrokenQgsPicturesReadNothingOutsideThemselves) {
    const std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5};
    auto pal8 = [&](uint32_t kind) {
        QGSSPEC q = Qgs3x2(4, idx, 1, false);
        q.dwFlags |= QGSF_PALETTE | kind << 8;
        q.palette = QgsPalette(kind, {0, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF});
        return q;
    };
    struct Row {
        const char* what;
        PictureBytes bytes;
        bool bSurface;
    } rows[3] = {};
    {
        QGSSPEC q = Qgs3x2(2, {1, 2, 3, 4, 5, 6}, 0, false);
        PictureBytes b = MakeQgs(q);
        PutLe16(b, 24, 8);  // a stride below the row of 9 bytes
        rows[0] = {"stride below the row", b, false};
    }
    {
        PictureBytes b = MakeQgs(pal8(1));
        // The palette is moved to 512 bytes before the end of the file, but its 256 entries take
        // 1024.
        PutLe16(b, 32, static_cast<uint32_t>(b.size() - 512));  // 256 entries of 4 bytes reach past the end
        rows[1] = {"palette past the end", b, false};
    }
    {
        QGSSPEC q = Qgs3x2(2, {1, 2, 3, 4, 5, 6}, 0, false);
        q.dwFlags &= ~QGSF_PIXELS;
        rows[2] = {"no pixels", MakeQgs(q), false};
    }
    for (const Row& r : rows) {
        FreePictureSlot(Slot());
        uint32_t live = Live();
        // Exactly sized, so that AddressSanitizer sees any read past the picture.
        Load("b.qgs", AsString(r.bytes));
        EXPECT_EQ(Slot()->base != nullptr, r.bSurface) << r.what;
        EXPECT_EQ(Slot()->flags, PICFLAG_BASE) << r.what;
        EXPECT_EQ(Live(), live) << r.what;
        std::vector<uint8_t> exact(r.bytes);
        // The same bytes go straight to the reader as well, without the file layer, so both ways
        // in must refuse them.
        FitQGSSurface(Slot(), exact.data(), static_cast<uint32_t>(exact.size()), "mem", 0);
        EXPECT_EQ(Slot()->base, nullptr) << r.what << " (in memory)";
    }
    // A palette flag on a 24-bit picture reads no palette: the pixels convert as they are.
    FreePictureSlot(Slot());
    QGSSPEC q = Qgs3x2(2, {0, 0x0000FF, 0x00FF00, 0xFF0000, 1, 2}, 0, false);
    q.dwFlags |= QGSF_PALETTE | QGS_PAL_4BYTE << 8;
    q.nPalOffset = 0x7000;  // far past the picture
    q.nPixOffset = 36;
    Load("p.qgs", AsString(MakeQgs(q)));
    ASSERT_NE(Slot()->base, nullptr);
    EXPECT_EQ(BasePixel(Slot(), 1, 0), RefPixel(Format(), false, 0, 0, 0xFF));
    EXPECT_EQ(BasePixel(Slot(), 0, 1), RefPixel(Format(), false, 0xFF, 0, 0));
    // An 8-bit picture without a palette: index 0 transparent, every other index black (value 1).
    FreePictureSlot(Slot());
    Load("n.qgs", AsString(MakeQgs(Qgs3x2(4, idx, 3, true))));
    ASSERT_NE(Slot()->base, nullptr);
    EXPECT_EQ(BasePixel(Slot(), 0, 0), 0u);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(BasePixel(Slot(), i % 3, i / 3), 1u) << i;
    // The same faults inside a frame file's picture and a map file's region part.
    FreePictureSlot(Slot());
    ResetAppExitForTest();
    // Unlike a missing part, a part whose picture is broken does not end the game; the slot just
    // has no surface.
    Load("f.frm", picfile::FileImage({{0, picfile::FrameHeader(0, 0, 0, 0, 0, 0, 0, 0)}, {1, AsString(rows[0].bytes)}}));
    EXPECT_EQ(Slot()->base, nullptr);
    EXPECT_EQ(g_dwAppExit.load(), 0u);
    FreePictureSlot(Slot());
    QGSSPEC region = Qgs3x2(4, idx, 0, false);
    PictureBytes shortStride = MakeQgs(region);
    // A stride of 2 is below the 3 bytes of a row, so nothing is copied and the region plane stays
    // 0, while the map's own picture still loads.
    PutLe16(shortStride, 24, 2);
    Load("m.map", picfile::FileImage({{0, "map"}, {1, AsString(MakeQgs(Qgs3x2(2, {1, 2, 3, 4, 5, 6}, 0, false)))},
                                      {256, AsString(shortStride)}}));
    EXPECT_NE(Slot()->base, nullptr);
    ASSERT_NE(Slot()->region, nullptr);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Slot()->region[i], 0) << i;
    EXPECT_EQ(g_dwAppExit.load(), 0u);
}

TEST_P(PictureFileTest, PngPixelsConvertAndTheSurfaceWidthIsRoundedToFour) {
    // Palette: index 0 transparent although it is not black, black (index 5) shown as blue 1.
    PNGSPEC pal;
    pal.nWidth = 3;
    pal.nHeight = 2;
    pal.nColorType = 3;
    pal.palette.assign(10 * 3, 0);
    auto entry = [&](int i, uint32_t rgb) {
        pal.palette[i * 3] = static_cast<uint8_t>(rgb >> 16);
        pal.palette[i * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
        pal.palette[i * 3 + 2] = static_cast<uint8_t>(rgb);
    };
    entry(0, 0x123456);
    entry(1, 0x000007);
    entry(2, 0xFF8040);
    entry(3, 0x102030);
    entry(9, 0xFFFFFF);
    pal.rows = {0, 5, 1, 2, 3, 9};
    const Px palPx[6] = {{0, true, 0, 0, 0},           {5, false, 0, 0, 1},          {1, false, 0, 0, 7},
                         {2, false, 0xFF, 0x80, 0x40}, {3, false, 0x10, 0x20, 0x30}, {9, false, 0xFF, 0xFF, 0xFF}};
    // True colour: black is transparent.
    PNGSPEC rgb;
    rgb.nWidth = 3;
    rgb.nHeight = 2;
    rgb.nColorType = 2;
    // Six pixels of three bytes in the order red, green, blue, with no padding between the rows.
    rgb.rows = {0, 0, 0, 0, 0, 7, 0xFF, 0x80, 0x40, /**/ 1, 0, 0, 0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF};
    const Px rgbPx[6] = {{0, true, 0, 0, 0},          {0, false, 0, 0, 7},          {0, false, 0xFF, 0x80, 0x40},
                         {0, false, 1, 0, 0},         {0, false, 0x10, 0x20, 0x30}, {0, false, 0xFF, 0xFF, 0xFF}};
    struct Case {
        const char* what;
        const PNGSPEC* spec;
        const Px* px;
    } cases[] = {{"palette", &pal, palPx}, {"true colour", &rgb, rgbPx}};
    for (const Case& c : cases) {
        FreePictureSlot(Slot());
        Load("p.png", AsString(MakePng(*c.spec)));
        ExpectConverted3x2(c.px, c.what);
        DisplaySurfaceDesc d;
        ASSERT_EQ(SurfaceGetDesc(Slot()->base, &d), 0);
        // The surface width is 3 rounded up to 4, while ExpectConverted3x2 has checked that the
        // slot keeps the true width 3.
        EXPECT_EQ(d.dwWidth, 4u) << c.what;
    }
    // 254 x 256 rounds to 256 x 256 and takes texture caps.
    PNGSPEC big;
    big.nWidth = 254;
    big.nHeight = 256;
    big.nColorType = 2;
    // 254 rounds up to 256, so the surface becomes square and qualifies for texture caps. A BMP of
    // the same size is not rounded and gets none.
    big.rows.assign(254 * 3 * 256, 0x40);
    FreePictureSlot(Slot());
    Load("t.png", AsString(MakePng(big)));
    ASSERT_NE(Slot()->base, nullptr);
    DisplaySurfaceDesc d;
    ASSERT_EQ(SurfaceGetDesc(Slot()->base, &d), 0);
    EXPECT_EQ(d.dwWidth, 256u);
    EXPECT_NE(d.dwCaps & SURFCAPS_TEXTURE, 0u);
    EXPECT_EQ(Slot()->width, 254);
}

TEST_P(PictureFileTest, JpegPixelsConvertNeverTransparentAndGreyStaysGrey) {
    // 10 x 8: a black left half and a colour right half in whole 4:4:4 blocks; a grey picture beside.
    JPEGSPEC colour;
    colour.nWidth = 10;
    colour.nHeight = 8;
    colour.nQuality = 100;
    colour.b444 = true;
    JPEGSPEC grey = colour;
    grey.nComponents = 1;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 10; ++x) {
            // JPEG works in blocks of 8 x 8. With the edge at x = 8 and no colour subsampling, the
            // black half fills a whole block and comes back as exact black, which the check below
            // relies on.
            bool bBlack = x < 8;
            colour.pixels.insert(colour.pixels.end(), {static_cast<uint8_t>(bBlack ? 0 : 0xC0),
                                                       static_cast<uint8_t>(bBlack ? 0 : 0x40), static_cast<uint8_t>(bBlack ? 0 : 0x20)});
            // The ramp gives the grey part different values: 40 at its first pixel and 20 * 7 + 5
            // * 9 = 185 at its last.
            grey.pixels.push_back(static_cast<uint8_t>(bBlack ? 0 : 20 * y + 5 * x));
        }
    for (const JPEGSPEC* spec : {&colour, &grey}) {
        const bool bGrey = spec->nComponents == 1;
        FreePictureSlot(Slot());
        Load("j.jpg", AsString(MakeJpeg(*spec)));
        ASSERT_NE(Slot()->base, nullptr) << bGrey;
        EXPECT_EQ(Slot()->width, 10);
        EXPECT_EQ(Slot()->height, 8);
        DisplaySurfaceDesc d;
        ASSERT_EQ(SurfaceGetDesc(Slot()->base, &d), 0);
        EXPECT_EQ(d.dwWidth, 12u);
        EXPECT_EQ(d.dwCaps & SURFCAPS_TEXTURE, 0u);
        // The decoder's own rows are the reference (they are checked against djpeg elsewhere).
        JPEGOPTIONS o{};
        o.dwFlags = JPEGOPT_DCT | JPEGOPT_DITHER;
        o.nDctMethod = 2;
        // The file is opened again through the decoder itself, from the place Load wrote it to, so
        // surface and reference come from the same bytes.
        JPEGDECODER* dec = JpegOpen(m_tree.Internal("j.jpg").c_str(), &o);
        ASSERT_NE(dec, nullptr);
        int size[2];
        ASSERT_EQ(JpegDecode(dec, size), 1);
        for (int y = 0; y < 8; ++y) {
            const uint8_t* row = JpegGetRow(dec, y);
            for (int x = 0; x < 10; ++x) {
                const uint8_t* p = row + x * 3;
                if (bGrey) EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
                if (x < 8) EXPECT_EQ(p[0] | p[1] | p[2], 0) << "black stays black " << x << "," << y;
                // Decoded rows hold blue, green, red. The transparent argument is false
                // throughout, so black must come out as 1.
                EXPECT_EQ(BasePixel(Slot(), x, y), RefPixel(Format(), false, p[2], p[1], p[0]))
                    << (bGrey ? "grey " : "colour ") << x << "," << y;
            }
        }
        JpegClose(dec);
        EXPECT_EQ(BasePixel(Slot(), 0, 0), 1u);  // black shows
    }
    // A 256 x 256 JPEG stays in system memory.
    JPEGSPEC sq;
    sq.nWidth = sq.nHeight = 256;
    sq.pixels.assign(256 * 256 * 3, 0x80);
    FreePictureSlot(Slot());
    Load("s.jpg", AsString(MakeJpeg(sq)));
    ASSERT_NE(Slot()->base, nullptr);
    DisplaySurfaceDesc d;
    ASSERT_EQ(SurfaceGetDesc(Slot()->base, &d), 0);
    EXPECT_EQ(d.dwCaps & SURFCAPS_TEXTURE, 0u);
}

TEST_P(PictureFileTest, EachSystemPictureDecodesAndConvertsFromItsResource) {
    // The number's resource, its size and format: cards 0-3, the weather sheet, two glows; 9 is card 0.
    struct Row {
        uint32_t number, resource, w, h, format;
    } rows[] = {{0, 128, 640, 480, 4}, {1, 134, 640, 480, 4}, {2, 112, 640, 480, 4}, {3, 114, 640, 480, 2},
                {4, 129, 256, 256, 4}, {5, 135, 256, 256, 4}, {6, 136, 256, 256, 4}, {9, 128, 640, 480, 4}};
    // Each row uses a slot of its own, so no picture can pass for another. Numbers 0 and 9 lead to
    // the same resource 128.
    for (size_t n = 0; n < std::size(rows); ++n) {
        const Row& r = rows[n];
        uint32_t size = 0;
        const uint8_t* res = GetBinaryResource(r.resource, &size);
        ASSERT_NE(res, nullptr) << r.resource;
        QGSIMAGE img{};
        ASSERT_EQ(QGSDecode(res, size, &img), 0) << r.resource;
        QGSHEADER h;
        QGSReadHeader(res, &h);
        EXPECT_EQ(QGSPixelFormat(h.dwFlags), r.format);
        ASSERT_EQ(h.wWidth, r.w);
        ASSERT_EQ(h.wHeight, r.h);
        ASSERT_NE(img.lpPixels, nullptr);
        // Format 4 holds indexes and so needs a palette; the one picture in format 2 must not
        // bring one.
        ASSERT_EQ(img.lpPalette != nullptr, r.format == 4) << r.resource;

        PICTURE_SLOT* slot = GetPictureSlot(0x82000000 + static_cast<uint32_t>(n));
        AcquireSystemPicture(slot, r.number, 0);
        ASSERT_NE(slot->base, nullptr) << r.number;
        EXPECT_EQ(slot->width, r.w);
        EXPECT_EQ(slot->height, r.h);
        EXPECT_EQ(SurfaceGetColorKey(slot->base), 0);
        // Every pixel of a coarse grid (and the corners) against the resource's own decoding.
        uint32_t nVisible = 0, nChecked = 0;
        std::vector<uint32_t> ys, xs;
        for (uint32_t y = 0; y < r.h; y += 7) ys.push_back(y);
        for (uint32_t x = 0; x < r.w; x += 5) xs.push_back(x);
        ys.push_back(r.h - 1);
        xs.push_back(r.w - 1);
        for (uint32_t y : ys)
            for (uint32_t x : xs) {
                const uint8_t* p = img.lpPixels + y * h.wStride + x * (r.format == 4 ? 1 : 3);
                uint32_t b = 0, g = 0, rr = 0;
                bool bTransparent = false;
                if (r.format != 4) {
                    b = p[0], g = p[1], rr = p[2];
                    // Direct colours are transparent when black, indexed ones when the index is 0,
                    // whatever colour that entry has.
                    bTransparent = (b | g | rr) == 0;
                } else {
                    const uint8_t* e = img.lpPalette + p[0] * 3;  // 3-byte entries B, G, R
                    b = e[0], g = e[1], rr = e[2];
                    bTransparent = p[0] == 0;
                }
                uint32_t want = RefPixel(Format(), bTransparent, rr, g, b);
                ASSERT_EQ(GetPixel(slot->base, static_cast<int>(x), static_cast<int>(y)), want)
                    << "number " << r.number << " at " << x << "," << y;
                // RefPixel gives 0 only for transparent pixels, so this counts the visible ones.
                nVisible += want != 0;
                ++nChecked;
            }
        // Each drawing shows something and, but for the full card, leaves something transparent.
        EXPECT_GT(nVisible, 0u) << r.number;
        // The weather sheet and the two glows must leave some pixel transparent; for the cards
        // this is not required.
        if (r.number == 4 || r.number == 5 || r.number == 6) EXPECT_LT(nVisible, nChecked) << r.number;
        QGSFree(&img);
    }
    EXPECT_TRUE(m_boxes->Boxes().empty());
}

// 16 stands for 5-6-5 and 15 for 5-5-5, so each test runs four times, under names such as bpp15.
INSTANTIATE_TEST_SUITE_P(Depths, PictureFileTest, ::testing::Values(16u, 15u, 24u, 32u),
                         [](const auto& info) { return "bpp" + std::to_string(info.param); });

}  // namespace
