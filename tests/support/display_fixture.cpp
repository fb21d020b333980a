/*
 * Brings up a headless display for each test and takes it down again. Building goes from
 * environment to layer settings, window, device and finally the active flags; teardown releases
 * surfaces, hooks and pools before the device, then resets the globals. The framework keeps its
 * state in globals shared by the whole program, so each build and each teardown resets them. The
 * pixel helpers work directly on surface memory.
 */
#include "tests/support/display_fixture.h"

#include <cstdlib>

#include "display/texture_pool.h"
#include "display/tile_pool.h"
#include "shell/display_hooks.h"

void DisplayTestEnvironmentUp() {
    // The flag covers only the Qt part; the play record is checked on every call.
    static bool done = false;
    // Other fixtures of the same program may have freed the play record.
    if (!GetPlayData()) CreatePlayData();
    if (done) return;
    done = true;
    // Qt reads this variable when the application object is created, so it must be set first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
}

void ResetFrameworkGlobals() {
    // Devices are freed while their records still hold them; clearing the records first would lose
    // what is to be freed.
    Dxg_FreeDevices();
    for (auto& d : g_DxgDevices) d = DXGDEVICEINFO{};
    g_dwDxgDevicesSeen = 0;
    g_dwDxgDeviceCount = 0;
    g_lpDxgDevice = nullptr;
    g_szDxgDeviceKind = nullptr;
    g_bDxgActive = g_bDxgReady = 0;
    g_bDxgFullscreen = 0;
    g_bFlipEnabled = 1;
    g_bWaitVBlank = 0;
    g_nDxgPauseCount = 0;
    g_bLastWindowed = 1;
    g_hDxgWnd = nullptr;
}

void DisplayFixture::BuildDisplay(uint32_t depth, bool bTextured) {
    BuildDisplayFormat(DisplayFormatForDepth(depth), false, bTextured);
}

void DisplayFixture::BuildDisplayFormat(const DisplayPixelFormat& format, bool bGuardPages, bool bTextured) {
    DisplayTestEnvironmentUp();
    DisplayResetForTest();
    // Static, so that the list passed by address outlives this call.
    static const std::vector<DisplayDriverDesc> softwareOnly = DisplaySoftwareOnlyDrivers();
    if (!bTextured) DisplaySetDriversForTest(&softwareOnly);
    else InstallDisplayHooks();
    // Format, guard pages and padding are set before the window and device are created, so that
    // these are built with them.
    DisplaySetFormat(format);
    DisplayGetSettings().bGuardPages = bGuardPages;
    DisplayGetSettings().dwPitchPadding = 8;
    ResetFrameworkGlobals();
    m_window = DisplayWindowCreate(nullptr);
    g_dwDesktopBpp = DisplayGetDesktopBpp();
    // A failed ASSERT leaves only this function. GoogleTest still runs TearDown, so teardown has
    // to cope with a display that is half built.
    ASSERT_EQ(Dxg_EnumerateDevices(nullptr), 0);
    ASSERT_EQ(Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0), 0);
    ASSERT_EQ(Dxg_Initialize3DEnvironment(m_window), 0);
    ASSERT_NE(DetectPixelFormat(0), PIXFMT_UNKNOWN);
    g_bDxgActive = 1;
    g_bDxgReady = 1;
    SetView(0, 0, 640, 480);
    ResetRenderExitRequest();
}

void DisplayFixture::TearDown() {
    for (int i = 0; i < 4; ++i) {
        // The slot is cleared after its surface is released, so no stale pointer stays behind for
        // the next test.
        if (auto* s = GetSystemDisplaySurface(i)) SurfaceRelease(s);
        SetSystemSurface(i, nullptr);
    }
    // These are the surfaces from MakeSurface; they go before the device environment that made
    // them.
    for (auto* s : m_surfaces) SurfaceRelease(s);
    m_surfaces.clear();
    Dxg_SetAppHooks(nullptr);
    SetRenderHooks(nullptr);
    FreeTilePool();
    ReleaseTexturePool();
    Dxg_Cleanup3DEnvironment();
    DisplayWindowDestroy(m_window);
    m_window = nullptr;
    ResetFrameworkGlobals();
    DisplayResetForTest();
    ResetRenderExitRequest();
    SetView(0, 0, 640, 480);
}

void DisplayFixture::SetView(int32_t l, int32_t t, int32_t r, int32_t b) {
    PLAYDATA* pd = GetPlayData();
    ASSERT_NE(pd, nullptr);
    pd->rcView[0] = l;
    pd->rcView[1] = t;
    pd->rcView[2] = r;
    pd->rcView[3] = b;
}

uint32_t DisplayFixture::GetPixel(DisplaySurface* s, int x, int y) const {
    // Rounds up to whole bytes, so 15 bits take 2. The value starts at zero because only that many
    // bytes are copied into it, leaving the upper ones clear.
    DisplaySurfaceDesc d;
    SurfaceGetDesc(s, &d);
    uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8, v = 0;
    std::memcpy(&v, SurfaceBits(s) + static_cast<size_t>(y) * d.lPitch + static_cast<size_t>(x) * bpp, bpp);
    return v;
}

void DisplayFixture::SetPixel(DisplaySurface* s, int x, int y, uint32_t v) {
    DisplaySurfaceDesc d;
    SurfaceGetDesc(s, &d);
    uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8;
    // Copies just the pixel's own bytes: at 24 bits, a 4-byte store would overwrite the first byte
    // of the next pixel.
    std::memcpy(SurfaceBits(s) + static_cast<size_t>(y) * d.lPitch + static_cast<size_t>(x) * bpp, &v, bpp);
}

uint32_t DisplayFixture::BackPixel(int x, int y) const { return GetPixel(g_lpDDSBack, x, y); }

// Reads the masks of the current back buffer, so a display must have been built.
uint32_t DisplayFixture::PixelOf(uint32_t rgb) {
    auto ch = [](uint32_t v8, uint32_t mask) {
        // The mask gives both the position and the number of low bits to drop. With green mask
        // 0x07E0 the shift is 5 and the loss 2, so 0x80 becomes 32 and then 0x0400. A mask must
        // not be zero, as counting its trailing zeros is undefined.
        int shift = __builtin_ctz(mask), loss = 8 - __builtin_popcount(mask);
        return ((v8 >> (loss > 0 ? loss : 0)) << shift) & mask;
    };
    const DisplayPixelFormat& f = g_ddsdBackBuffer.pixelFormat;
    return ch(rgb >> 16 & 0xFF, f.dwRBitMask) | ch(rgb >> 8 & 0xFF, f.dwGBitMask) | ch(rgb & 0xFF, f.dwBBitMask);
}

DisplaySurface* DisplayFixture::MakeSurface(uint32_t w, uint32_t h, uint32_t (*pattern)(int x, int y)) {
    DisplaySurface* s = Dxg_CreateSurface(w, h, 0, 0);
    // EXPECT is used because ASSERT needs a void function; the null return below covers the
    // failure.
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    // The fixture takes over the reference here and TearDown releases it, so a test must not
    // release it as well.
    m_surfaces.push_back(s);
    // The pattern returns values already in the display format, for example from PixelOf; without
    // a pattern the surface is zeroed.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) SetPixel(s, x, y, pattern ? pattern(x, y) : 0);
    return s;
}
