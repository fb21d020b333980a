// The display the benchmarks draw on: offscreen Qt, a play record with the whole screen as its
// view, the primitive buffer and one window, made once; then the display framework at a depth,
// brought down and up again whenever the depth changes.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "display/dxg.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "gamedata/playdata.h"
#include "platform/display_device.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"

inline DisplayWindow* BenchDisplayWindow() {
    static DisplayWindow* window = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtEnsureApplication();
        CreatePlayData();
        PLAYDATA* pd = GetPlayData();
        pd->rcView[0] = pd->rcView[1] = 0;
        pd->rcView[2] = 640;
        pd->rcView[3] = 480;
        CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL);
        return DisplayWindowCreate(nullptr);
    }();
    return window;
}

// The devices enumerated again at a depth (16 is 5-6-5), the pixel format detected (bMMX as the
// player passes it) and the system surfaces made. The caller has released what it had drawn with.
inline void BenchDevicesAtDepth(DisplayWindow* window, uint32_t depth, int bMMX = 0) {
    Dxg_Cleanup3DEnvironment();
    for (auto& d : g_DxgDevices) d = DXGDEVICEINFO{};
    g_dwDxgDevicesSeen = g_dwDxgDeviceCount = 0;
    DisplaySetFormat(DisplayFormatForDepth(depth));
    g_dwDesktopBpp = DisplayGetDesktopBpp();
    Dxg_EnumerateDevices(nullptr);
    Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0);
    Dxg_Initialize3DEnvironment(window);
    DetectPixelFormat(bMMX);
    g_bDxgActive = g_bDxgReady = 1;
    CheckDrawSurfaces();
}

// The framework at a depth: the system surfaces freed, then the devices as above.
inline void BenchDisplayAtDepth(uint32_t depth, int bMMX = 0) {
    DisplayWindow* window = BenchDisplayWindow();
    for (int i = 0; i < 4; ++i) {
        if (auto* s = GetSystemDisplaySurface(i)) SurfaceRelease(s);
        SetSystemSurface(i, nullptr);
    }
    BenchDevicesAtDepth(window, depth, bMMX);
}
