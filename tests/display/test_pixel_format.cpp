// Pixel-format detection and the surface utilities: checked blits and fills, duplicates, mirrored
// copies, buffer round trips and the pixel test.
#include <gtest/gtest.h>

#include <random>

#include "display/ordering_table.h"
#include "tests/support/display_fixture.h"
#include "tests/support/debug_capture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/message_box_recorder.h"

namespace {

// The parameter is the display depth. 15 and 16 both store two bytes per pixel, so Bpp() cannot
// tell them apart and tests that care look at GetParam() instead.
class PixelFormatTest : public DisplayFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override { BuildDisplay(GetParam()); }
};

TEST_P(PixelFormatTest, DetectFillsTheChannelGlobals) {
    // The s fields are channel shifts and the l fields are the bits each channel loses from 8, so
    // a 5-bit channel has loss 3. The half mask clears the lowest bit of every channel: 0xF7DE
    // drops bits 0, 5 and 11 of 565. A masked pixel can then be shifted right by one without a
    // channel leaking into its neighbour.
    struct Expect {
        int code, bits, rs, gs, bs, rl, gl, bl;
        uint32_t half;
    };
    const Expect e = GetParam() == 16   ? Expect{PIXFMT_RGB565, 16, 11, 5, 0, 3, 2, 3, 0xF7DE}
                     : GetParam() == 15 ? Expect{PIXFMT_RGB555, 16, 10, 5, 0, 3, 3, 3, 0x7BDE}
                     : GetParam() == 24 ? Expect{PIXFMT_RGB24, 24, 16, 8, 0, 0, 0, 0, 0xFEFEFE}
                                        : Expect{PIXFMT_RGB32, 32, 16, 8, 0, 0, 0, 0, 0xFEFEFE};
    EXPECT_EQ(DetectPixelFormat(0), e.code);
    EXPECT_EQ(g_nPixelFormat, e.code);
    EXPECT_EQ(g_nBitsPerPixel, e.bits);
    EXPECT_EQ(g_byRedShift, e.rs);
    EXPECT_EQ(g_byGreenShift, e.gs);
    EXPECT_EQ(g_byBlueShift, e.bs);
    EXPECT_EQ(g_byRedLoss, e.rl);
    EXPECT_EQ(g_byGreenLoss, e.gl);
    EXPECT_EQ(g_byBlueLoss, e.bl);
    EXPECT_EQ(g_dwHalfMask, e.half);
    EXPECT_EQ(g_bSoftwareDraw, 1);
}

TEST_P(PixelFormatTest, FillValuesKeepTheSpareByteRule) {
    DisplaySurface* s = MakeSurface(4, 4, nullptr);
    FillSurfaceRect(s, nullptr, 0);
    // At 32 bits a fill forces the spare top byte to 0xFF, so even black is stored as 0xFF000000.
    // Narrower formats just keep the low bytes of the value.
    const uint32_t black = Bpp() == 4 ? 0xFF000000u : 0u;
    EXPECT_EQ(GetPixel(s, 3, 3), black);
    FillSurfaceRect(s, nullptr, 0x12345678);
    EXPECT_EQ(GetPixel(s, 0, 0), Bpp() == 2 ? 0x5678u : Bpp() == 3 ? 0x345678u : 0xFF345678u);
    Dxg_ClearBackBuffer(0);
    EXPECT_EQ(BackPixel(639, 479), 0u);
    // The pixel test sees the whole word at 32 bits, the low 24 at 24.
    FillSurfaceRect(s, nullptr, 0);
    EXPECT_EQ(IsSurfacePixelSet(s, 1, 1), Bpp() == 4 ? 1 : 0);
    if (Bpp() == 3) {
        SetPixel(s, 2, 2, 0x000001);
        EXPECT_EQ(IsSurfacePixelSet(s, 2, 2), 1);
    }
    // These points lie one step outside each edge of the 4 by 4 surface. Out of range gives -1,
    // while the failed lock below gives -2, so callers can tell both from an unset pixel's 0.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}}) EXPECT_EQ(IsSurfacePixelSet(s, x, y), -1);
    DisplayGetFaults().nLockFail = 1;
    EXPECT_EQ(IsSurfacePixelSet(s, 0, 0), -2);
}

TEST_P(PixelFormatTest, BuffersRoundTrip) {
    const uint32_t w = Bpp() == 2 ? 256 : 64, h = Bpp() == 2 ? 256 : 64;
    DisplaySurface* s = MakeSurface(w, h, nullptr);
    std::mt19937 rng(3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = Bpp() == 2 ? (y * 256 + x) : rng();  // all 65,536 values at 16 bits
            // The mask trims values to the pixel size, 0xFFFFFF at three bytes. Four bytes are
            // left out because shifting a 32-bit one by 32 is undefined.
            if (Bpp() < 4) v &= (1u << (Bpp() * 8)) - 1;
            SetPixel(s, x, y, v);
        }
    // The reference is read back from the surface, so the comparison starts from what was really
    // stored.
    std::vector<uint32_t> before;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) before.push_back(GetPixel(s, x, y));
    SURFACEPIXELS px{};
    ASSERT_EQ(SurfaceToBuffer(s, &px), 1);
    ASSERT_NE(px.lpPixels, nullptr);
    // Overwriting the surface makes sure the old pixels can only come back from the buffer.
    FillSurfaceRect(s, nullptr, 0x123456);
    ASSERT_EQ(BufferToSurface(s, &px), 1);
    // BufferToSurface uses up the buffer and clears its pointer, so a second restore needs a new
    // SurfaceToBuffer call.
    EXPECT_EQ(px.lpPixels, nullptr);
    // These bits survive the trip. At 15 bits the unused top bit is lost, so 0x8001 comes back as
    // 0x0001; at 32 bits the spare top byte is lost. The other formats must match in full.
    const uint32_t keep = GetParam() == 15 ? 0x7FFFu : GetParam() == 32 ? 0xFFFFFFu : 0xFFFFFFFFu;
    size_t k = 0, bad = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x, ++k)
            if (GetPixel(s, x, y) != (before[k] & keep)) ++bad;
    EXPECT_EQ(bad, 0u);
    // A null surface or null buffer still returns 1, so that result alone does not prove that
    // pixels were copied.
    EXPECT_EQ(SurfaceToBuffer(nullptr, &px), 1);
    EXPECT_EQ(BufferToSurface(s, nullptr), 1);
}

TEST_P(PixelFormatTest, FillRectCoversExactlyItsRectangleOrTheWholeTarget) {
    Dxg_ClearBackBuffer(0);
    // Left equals right, so the rectangle has no width: the call succeeds and draws nothing.
    DisplayRect empty{10, 10, 10, 50};
    EXPECT_EQ(Dxg_FillRect(&empty, 0xFFFFFFFF), 0);
    EXPECT_EQ(BackPixel(10, 20), 0u);
    DisplayRect r{3, 4, 7, 9};
    EXPECT_EQ(Dxg_FillRect(&r, 0xFF808080), 0);
    // The scan goes beyond the rectangle on every side to catch overdraw. Right and bottom are
    // exclusive, so columns 3 to 6 and rows 4 to 8 are filled and the rest keeps the earlier
    // clear.
    for (int y = 2; y < 11; ++y)
        for (int x = 1; x < 9; ++x) {
            bool inside = x >= 3 && x < 7 && y >= 4 && y < 9;
            EXPECT_EQ(BackPixel(x, y), inside ? PixelOf(0x808080) : 0u) << x << "," << y;
        }
    // A null rectangle means the whole target, checked here at two opposite corners.
    EXPECT_EQ(Dxg_FillRect(nullptr, 0xFF123456), 0);
    EXPECT_EQ(BackPixel(0, 0), PixelOf(0x123456));
    EXPECT_EQ(BackPixel(639, 479), PixelOf(0x123456));
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatTest, ::testing::Values(16u, 15u, 24u, 32u),
                         [](const auto& info) { return "bpp" + std::to_string(info.param); });

TEST(PixelFormatOther, BgrFormatsAndUnsupportedLayouts) {
    struct Case {
        DisplayPixelFormat f;
        int code;
    };
    // With red in the low byte the shifts become 0, 8 and 16. The last two cases must be refused:
    // 4-bit channels in 16 bits, and ordinary 32-bit masks without the RGB flag.
    const Case cases[] = {{{PIXFLAG_RGB, 24, 0xFF, 0xFF00, 0xFF0000}, PIXFMT_BGR24},
                          {{PIXFLAG_RGB, 32, 0xFF, 0xFF00, 0xFF0000}, PIXFMT_BGR32},
                          {{PIXFLAG_RGB, 16, 0x000F, 0x00F0, 0x0F00}, PIXFMT_UNKNOWN},
                          {{0, 32, 0xFF0000, 0xFF00, 0xFF}, PIXFMT_UNKNOWN}};
    for (const Case& c : cases) {
        // This test has no fixture, so each case builds its own display. The format is set before
        // the devices are enumerated, and the desktop depth after the globals are reset. Setup has
        // to succeed even for the unknown layouts; only detection reports them.
        DisplayTestEnvironmentUp();
        DisplayResetForTest();
        DisplaySetFormat(c.f);
        ResetFrameworkGlobals();
        g_dwDesktopBpp = c.f.dwBitCount;
        ASSERT_EQ(Dxg_EnumerateDevices(nullptr), 0);
        ASSERT_EQ(Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0), 0);
        ASSERT_EQ(Dxg_Initialize3DEnvironment(nullptr), 0);
        EXPECT_EQ(DetectPixelFormat(0), c.code);
        if (c.code == PIXFMT_BGR24 || c.code == PIXFMT_BGR32) {
            EXPECT_EQ(g_byRedShift, 0);
            EXPECT_EQ(g_byGreenShift, 8);
            EXPECT_EQ(g_byBlueShift, 16);
        }
        Dxg_Cleanup3DEnvironment();
        ResetFrameworkGlobals();
    }
    // Puts the fake display back so the last odd format does not carry over into later tests.
    DisplayResetForTest();
}

class SurfaceUtilTest : public DisplayFixture {};

TEST_F(SurfaceUtilTest, BusyIsRetriedAndFailuresAreFatal) {
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    DisplaySurface* s = MakeSurface(8, 8, [](int x, int y) -> uint32_t { return x + y + 1; });
    DisplaySurface* d = MakeSurface(8, 8, nullptr);
    // Two busy answers must be retried without a message box. The source pixel at 7,7 is 7 + 7 + 1
    // = 15, so finding it in the target shows that the copy did happen in the end.
    DisplayGetFaults().nBusy = 2;
    EXPECT_EQ(BltSurface(d, nullptr, s, nullptr, 0, nullptr), 0);
    EXPECT_EQ(GetPixel(d, 7, 7), 15u);
    DisplayGetFaults().nBusy = 2;
    EXPECT_EQ(FillSurfaceRect(d, nullptr, 0x10), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Left 5 is beyond right 2, which makes the blit fail for good: one box naming the call and
    // the error, and an application exit value of 1.
    DisplayRect bad{5, 0, 2, 2};
    EXPECT_EQ(BltSurface(d, &bad, s, nullptr, 0, nullptr), DISPLAYERR_INVALIDRECT);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find("\nDIRECTDRAWSURFACE7::Blt\nDDERR_INVALIDRECT\n"), std::string::npos);
    EXPECT_EQ(bracket.AppExitValue(), 1u);
    // An unsupported blit also names itself on the debugger output.
    DebugCapture capture;
    DisplayGetFaults().nBltFail = 1;
    DisplayGetFaults().hrBlt = DISPLAYERR_UNSUPPORTED;
    EXPECT_EQ(BltSurface(d, nullptr, s, nullptr, 0, nullptr), DISPLAYERR_UNSUPPORTED);
    EXPECT_NE(capture.Text().find("DDERR_UNSUPPORTED\n"), std::string::npos);
    // Without a source nothing happens.
    EXPECT_EQ(BltSurface(d, nullptr, nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(SurfaceUtilTest, CreateDuplicateAndCheckDistinct) {
    DisplaySurface* t = Dxg_CreateSurface(16, 16, 1, SURFCAPS_TEXTURE);
    ASSERT_NE(t, nullptr);
    m_surfaces.push_back(t);
    DisplaySurfaceDesc d;
    SurfaceGetDesc(t, &d);
    // A texture without the video memory flag is left to the texture manager. One that asks for
    // video memory is not managed, and its creation fails until the fake display has memory free.
    EXPECT_EQ(d.dwCaps2, SURFCAPS2_TEXTUREMANAGE);
    EXPECT_EQ(Dxg_CreateSurface(16, 16, 1, SURFCAPS_TEXTURE | SURFCAPS_VIDEOMEMORY), nullptr);
    DisplayObjectSetVideoMemoryFreeForTest(g_lpDD, 64ull << 20);
    DisplaySurface* v = Dxg_CreateSurface(16, 16, 1, SURFCAPS_TEXTURE | SURFCAPS_VIDEOMEMORY);
    ASSERT_NE(v, nullptr);
    m_surfaces.push_back(v);
    SurfaceGetDesc(v, &d);
    EXPECT_EQ(d.dwCaps2, 0u);
    EXPECT_EQ(IsVideoMemorySurface(v), 1);
    EXPECT_EQ(IsVideoMemorySurface(t), 0);

    for (bool keyed : {true, false}) {
        DisplaySurface* s = MakeSurface(5, 3, [](int x, int y) -> uint32_t { return 3 * x + y + 2; });
        if (keyed) Dxg_SetColorKey(s);
        // The duplicate must get past three still-drawing answers and yield a full copy.
        DisplayGetFaults().nStillDrawing = 3;
        DisplaySurface* c = Dxg_DuplicateSurface(s, 0);
        ASSERT_NE(c, nullptr);
        m_surfaces.push_back(c);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(c, x, y), GetPixel(s, x, y));
        // A negative result means no colour key, so this checks that a key is carried over and
        // that none is invented.
        EXPECT_EQ(SurfaceGetColorKey(c) >= 0, keyed);
        // A lost source gives null rather than a copy with undefined contents. The flag is cleared
        // again afterwards.
        SurfaceSetLostForTest(s, true);
        EXPECT_EQ(Dxg_DuplicateSurface(s, 0), nullptr);
        SurfaceSetLostForTest(s, false);
    }
    EXPECT_EQ(Dxg_DuplicateSurface(nullptr, 0), nullptr);

    FakeBracket bracket;
    MessageBoxRecorder boxes;
    DisplaySurface* a = MakeSurface(8, 8, nullptr);
    DisplaySurface* b = MakeSurface(8, 8, nullptr);
    DisplaySurface* c = MakeSurface(8, 8, nullptr);
    DisplayRect r{0, 0, 4, 4};
    EXPECT_EQ(CheckSurfacesDistinct(c, a, b, &r), 1);
    EXPECT_EQ(CheckSurfacesDistinct(a, a, b, &r), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Unlocking must report not locked, which shows that the check leaves no lock behind, even
    // after the call that was given the same surface twice.
    for (DisplaySurface* s : {a, b, c}) EXPECT_EQ(SurfaceUnlock(s), DISPLAYERR_NOTLOCKED);
}

TEST_F(SurfaceUtilTest, MirrorSurfaceTable) {
    // Values run from 1 to 200, so a pixel that was never written and reads 0 cannot pass for a
    // copied one.
    auto pattern = [](int x, int y) -> uint32_t { return static_cast<uint32_t>((x * 7 + y * 13) % 200 + 1); };
    ASSERT_EQ(CheckDrawSurfaces(), 1);  // makes system surface 1
    DisplaySurface* work = GetSystemDisplaySurface(1);
    struct Size {
        uint32_t w, h;
        DisplayRect rect;
        bool useRect;
    };
    // The last rectangle is only 100 by 100 but ends at x = 800, past the 640 pixel work surface,
    // so it needs a copy as well. It also tests mirroring about a rectangle that does not start at
    // 0.
    const Size sizes[] = {{640, 480, {0, 0, 640, 480}, false}, {800, 600, {0, 0, 800, 600}, false},
                          {800, 600, {700, 0, 800, 100}, true}};
    for (bool video : {false, true}) {
        DisplayObjectSetVideoMemoryFreeForTest(g_lpDD, video ? (64ull << 20) : 0);
        for (const Size& sz : sizes) {
            DisplaySurface* src = Dxg_CreateSurface(sz.w, sz.h, 0, video ? SURFCAPS_VIDEOMEMORY : 0);
            ASSERT_NE(src, nullptr);
            m_surfaces.push_back(src);
            for (uint32_t y = 0; y < sz.h; y += 1)
                for (uint32_t x = 0; x < sz.w; x += 1) SetPixel(src, x, y, pattern(x, y));
            for (uint32_t flags : {0u, 1u, 2u, 3u}) {
                // A non-null marker, so the null expected below must have been written by
                // MirrorSurface.
                DisplaySurface* out = reinterpret_cast<DisplaySurface*>(1);
                int r = MirrorSurface(src, sz.useRect ? &sz.rect : nullptr, flags, &out);
                // With no flags, a source in system memory needs no work and gives no output
                // surface. One in video memory still gets an unmirrored copy.
                if (!video && flags == 0) {
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(out, nullptr);
                    continue;
                }
                const bool big = sz.w > 640 || sz.h > 480;  // rectangles beyond 640x480 get a copy
                EXPECT_EQ(r, big ? 1 : 0) << sz.w << " flags " << flags << " video " << video;
                ASSERT_NE(out, nullptr);
                if (!big) {
                    EXPECT_EQ(out, work);
                }
                const DisplayRect& q = sz.rect;
                for (int y = q.top; y < q.bottom; y += 17)
                    for (int x = q.left; x < q.right; x += 13) {
                        // Mirroring stays inside the rectangle. With left 700 and right 800, x =
                        // 700 reads source column 799 and x = 713 reads 786. The result sits at
                        // the same coordinates as the source rectangle, not moved to 0,0.
                        int sx = (flags & 1) ? q.right - 1 - (x - q.left) : x;
                        int sy = (flags & 2) ? q.bottom - 1 - (y - q.top) : y;
                        ASSERT_EQ(GetPixel(out, x, y), pattern(sx, sy)) << x << "," << y;
                    }
                // A result of 1 means the caller owns the new surface and must release it. With 0
                // the output is the shared work surface, which must not be released here.
                if (r) SurfaceRelease(out);
            }
        }
    }
}

}  // namespace
