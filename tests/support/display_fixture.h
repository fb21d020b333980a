// A display built on the software device (or the textured one), headless, for the framework,
// renderer and action tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "gamedata/playdata.h"
#include "platform/display_device.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"

// Offscreen Qt and a play record, once per test program.
void DisplayTestEnvironmentUp();

// Clears the framework's globals (devices, objects, flags) back to their start values.
void ResetFrameworkGlobals();

class DisplayFixture : public ::testing::Test {
protected:
    // depth: 16 (5-6-5), 15 (5-5-5), 24 or 32. Built on the software-only device list unless the
    // textured device is asked for (the layer's default list, with the program's device hooks).
    void BuildDisplay(uint32_t depth = 32, bool bTextured = false);
    // Any format of the layer; with guard pages every surface's block ends against a no-access page.
    void BuildDisplayFormat(const DisplayPixelFormat& format, bool bGuardPages = false, bool bTextured = false);
    void SetUp() override { BuildDisplay(32); }
    void TearDown() override;
    void SetView(int32_t l, int32_t t, int32_t r, int32_t b);
    uint32_t BackPixel(int x, int y) const;
    uint32_t Bpp() const { return (g_ddsdBackBuffer.pixelFormat.dwBitCount + 7) / 8; }
    // A 640x480-independent surface of the display format, filled by the callback.
    DisplaySurface* MakeSurface(uint32_t w, uint32_t h, uint32_t (*pattern)(int x, int y));
    static uint32_t PixelOf(uint32_t rgb);  // 0x00RRGGBB in the display format
    void SetPixel(DisplaySurface* s, int x, int y, uint32_t v);
    uint32_t GetPixel(DisplaySurface* s, int x, int y) const;

    DisplayWindow* m_window = nullptr;
    std::vector<DisplaySurface*> m_surfaces;
};
