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
#include "presentation/async_load.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "shell/error_relay.h"
#include "tests/presentation/picture_fixture.h"
#include "tests/support/picture_files.h"

namespace {

// The packing rule written out from the display format's masks: each 8-bit channel loses its low
// bits down to the mask's width and moves to the mask's place.
uint32_t RefPack(const DisplayPixelFormat& f, uint32_t r, uint32_t g, uint32_t b) {
    auto chan = [](uint32_t mask, uint32_t v) {
        int bits = std::popcount(mask), shift = std::countr_zero(mask);
        return ((v >> (8 - bits)) << shift) & mask;
    };
    return chan(f.dwRBitMask, r) | chan(f.dwGBitMask, g) | chan(f.dwBBitMask, b);
}
uint32_t RefPixel(const DisplayPixelFormat& f, bool bTransparent, uint32_t r, uint32_t g, uint32_t b) {
    if (bTransparent) return 0;
    uint32_t v = RefPack(f, r, g, b);
    return v ? v : 1;
}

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
};

// Source pixels of the 3x2 fixtures and what each must give.
struct Px {
    uint32_t src;  // index, 5-5-5 word or 0xRRGGBB
    bool bTransparent;
    uint32_t r, g, b;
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
        FreePictureSlot(Slot());
        Load("p.bmp", picfile::Bmp(3, 2, c.bits, src, c.bits == 8 ? pal : std::vector<uint32_t>{}));
        ASSERT_NE(Slot()->base, nullptr) << c.bits;
        EXPECT_EQ(Slot()->flags, PICFLAG_BASE);
        EXPECT_EQ(Slot()->width, 3);
        EXPECT_EQ(Slot()->height, 2);
        EXPECT_EQ(SurfaceGetColorKey(Slot()->base), 0);
        for (int i = 0; i < 6; ++i) {
            const Px& p = c.px[i];
            EXPECT_EQ(BasePixel(Slot(), i % 3, i / 3), RefPixel(Format(), p.bTransparent, p.r, p.g, p.b))
                << c.bits << " bits, pixel " << i;
        }
    }
    // RGB(0, 0, 7) gives 1 at 5-6-5 and 5-5-5 and 7 at 24 and 32 bits.
    EXPECT_EQ(BasePixel(Slot(), 0, 0), 0u);
    FreePictureSlot(Slot());
    Load("p.bmp", picfile::Bmp(3, 2, 24, {0x000007, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BasePixel(Slot(), 0, 0), g_nBitsPerPixel == 16 ? 1u : 7u);
}

TEST_P(PictureFileTest, BrokenBmpHeadersLoadNothing) {
    SetNames({"p.bmp"});
    const std::string good = picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6});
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
        uint32_t live = Live();
        Load("p.bmp", r.bytes);
        EXPECT_EQ(Slot()->base, nullptr) << r.what;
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
        for (int i = 0; i < 6; ++i)
            if (BasePixel(Slot(), i % 3, i / 3) == 0) EXPECT_EQ(GetPixel(v, i % 3, i / 3), 0u) << i;
    }
    // A variant that cannot be made is flagged all the same.
    FreePictureSlot(Slot());
    Load("v.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
    DisplayGetFaults().nCreateFail = 1;
    MakePictureVariants(Slot(), PICFLAG_GREY);
    EXPECT_EQ(Slot()->grey, nullptr);
    EXPECT_NE(Slot()->flags & PICFLAG_GREY, 0u);
}

TEST_P(PictureFileTest, LockFailureOnTheMainThreadShowsTheBox) {
    m_tree.Write("l.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
    DisplayGetFaults().nLockFail = 1;
    LoadPictureFile(Slot(), "l.bmp", PICFLAG_BASE);
    ASSERT_EQ(m_boxes->Boxes().size(), 1u);
    EXPECT_NE(m_boxes->Boxes()[0].strText.find("Lock\n"), std::string::npos);
    EXPECT_EQ(m_bracket->AppExitValue(), 1u);
}

TEST_P(PictureFileTest, LockFailureOnAnotherThreadGoesToTheRelay) {
    m_tree.Write("l.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
    DisplayGetFaults().nLockFail = 1;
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
    ResetAppExitForTest();
}

TEST_P(PictureFileTest, RegionPlaneRefusesOtherFormats) {
    std::string q(36, '\0');
    q[4] = 3;  // 16-bit format
    EXPECT_EQ(LoadMapRegionPlane(Slot(), reinterpret_cast<const uint8_t*>(q.data()), 36), 0);
    ASSERT_NE(Slot()->region, nullptr);
    for (size_t i = 0; i < MAP_REGION_WIDTH * MAP_REGION_HEIGHT; i += 997) EXPECT_EQ(Slot()->region[i], 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, PictureFileTest, ::testing::Values(16u, 15u, 24u, 32u),
                         [](const auto& info) { return "bpp" + std::to_string(info.param); });

}  // namespace
