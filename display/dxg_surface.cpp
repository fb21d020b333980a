/*
 * Creates, colour-keys, waits on and duplicates display surfaces, draws rows of text to the back
 * buffer, and judges and logs the display driver. The helpers share the display object in g_lpDD,
 * and creation returns null while that is unset. Duplication builds on the others: it creates a
 * surface, copies the pixels, waits for the blit and then sets the key. A caller owns the surface
 * it gets back.
 */
#include <cctype>
#include <cstring>
#include <strings.h>

#include "display/dxg.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"

DisplaySurface* Dxg_CreateSurface(uint32_t dwWidth, uint32_t dwHeight, int32_t bColorKey, uint32_t dwCaps) {
    if (!g_lpDD) return nullptr;
    // Texture management is requested only when dwCaps is exactly SURFCAPS_TEXTURE; the same flag
    // combined with others gives 0.
    uint32_t caps2 = dwCaps == SURFCAPS_TEXTURE ? SURFCAPS2_TEXTUREMANAGE : 0;
    DisplaySurface* s = nullptr;
    if (SurfaceCreate(g_lpDD, dwWidth, dwHeight, dwCaps, caps2, &s) < 0) return nullptr;
    if (bColorKey) Dxg_SetColorKey(s);
    return s;
}

HRESULT32 Dxg_SetColorKey(DisplaySurface* lpSurface) {
    if (!lpSurface) return DISPLAYERR_INVALIDOBJECT;
    return SurfaceSetColorKey(lpSurface, true);
}

// Polls without sleeping until the status is no longer "still drawing", then returns that last
// status, which may be an error. A null surface counts as done and gives 0.
HRESULT32 Dxg_WaitBltDone(DisplaySurface* lpSurface) {
    if (!lpSurface) return 0;
    HRESULT32 hr;
    do {
        hr = SurfaceGetBltStatus(lpSurface);
    } while (hr == DISPLAYERR_WASSTILLDRAWING);
    return hr;
}

DisplaySurface* Dxg_DuplicateSurface(DisplaySurface* lpSurface, uint32_t dwCaps) {
    if (!lpSurface || SurfaceIsLost(lpSurface) < 0) return nullptr;
    // Only presence matters here, as the key's value is not read. DISPLAYERR_NOCOLORKEY is the one
    // failure accepted, meaning an unkeyed source; any other error ends the duplication.
    HRESULT32 key = SurfaceGetColorKey(lpSurface);
    bool copyKey = key >= 0;
    if (!copyKey && key != DISPLAYERR_NOCOLORKEY) return nullptr;
    DisplaySurfaceDesc d;
    if (SurfaceGetDesc(lpSurface, &d) < 0) return nullptr;
    DisplaySurface* copy = Dxg_CreateSurface(d.dwWidth, d.dwHeight, 0, dwCaps);
    if (!copy) return nullptr;
    if (SurfaceBlt(copy, nullptr, lpSurface, nullptr, 0) < 0) {
        SurfaceRelease(copy);
        return nullptr;
    }
    // The blit may still be running, so both its target and its source must be idle before the
    // caller gets them back.
    Dxg_WaitBltDone(copy);
    Dxg_WaitBltDone(lpSurface);
    if (copyKey) Dxg_SetColorKey(copy);
    return copy;
}


void Dxg_DrawTextMulti(int x, int y, DisplayFont* hFont, const DisplayRect* lpClip, const int* lpWidths,
                       uint32_t dwWidthCount, const DXGTEXTROW* lpRows, uint32_t dwRowCount, const char* lpText,
                       uint32_t dwLength) {
    if (!lpText || !lpRows || dwRowCount == 0 || !g_lpDDSBack) return;
    DisplayFont* font = hFont ? hFont : g_hDxgFont;
    if (!font) return;
    static_assert(sizeof(DisplayTextRow) == sizeof(DXGTEXTROW));
    DisplayTextRow rows[16];
    // At most 16 rows are passed on, the size of the local array: with 20 rows given, the last 4
    // are dropped.
    uint32_t n = dwRowCount < 16 ? dwRowCount : 16;
    for (uint32_t i = 0; i < n; ++i) rows[i] = DisplayTextRow{lpRows[i].crColor, lpRows[i].nX, lpRows[i].nY};
    DisplayDrawText(g_lpDDSBack, x, y, font, lpClip, lpWidths, dwWidthCount, rows, n, lpText, dwLength);
}

// Returns 1 as soon as one test fails and 0 only when the device passes them all: not the "HEL"
// kind, all three capability bits present, a texture format equal to the back buffer's, and a
// known driver that is not the one excluded by name.
int32_t Dxg_NeedSoftwareBlend() {
    if (g_szDxgDeviceKind && strcasecmp(g_szDxgDeviceKind, "HEL") == 0) return 1;
    const Display3DDeviceDesc* desc = Display3DDeviceGetDesc(g_lpD3DDevice);
    const uint32_t need = DEVCAPS_HWRASTERIZATION | DEVCAPS_DRAWPRIMTLVERTEX | DEVCAPS_TLVERTEXSYSTEMMEMORY;
    uint32_t caps = 0;
    if (!desc || Display3DDeviceGetCaps(g_lpD3DDevice, &caps) < 0 || (caps & need) != need) return 1;
    bool match = false;
    for (const DisplayPixelFormat& f : desc->textureFormats)
        if (f == g_ddsdBackBuffer.pixelFormat) match = true;
    if (!match) return 1;
    const DisplayDriverDesc* drv = DisplayObjectDriver(g_lpDD);
    if (!drv || strcasecmp(drv->szIdentifier, "S3 Inc. Savage/IX Display Driver") == 0) return 1;
    return 0;
}

void Dxg_LogDriverReport() {
    DisplayDeviceIdentifier id;
    if (DisplayObjectGetIdentifier(g_lpDD, &id) < 0) return;
    const DisplayGuid& g = id.guidDeviceIdentifier;
    DebugLog(5, "%s", "\n### 测试驱动程式资讯\n"_cp936);
    DebugLog(5, "# Driver       %s\n", id.szDriver);
    DebugLog(5, "# Description  %s\n", id.szDescription);
    DebugLog(5, "# Version      0x%08x%08x\n", id.dwDriverVersionHigh, id.dwDriverVersionLow);
    DebugLog(5, "# Vendor ID    %u\n", id.dwVendorId);
    DebugLog(5, "# Device ID    %u\n", id.dwDeviceId);
    DebugLog(5, "# SubSystem ID %u\n", id.dwSubSysId);
    DebugLog(5, "# Revision     0x%08x\n", id.dwRevision);
    DebugLog(5, "# Device GUID  %08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x\n", g.d1, g.d2, g.d3, g.d4[0], g.d4[1],
             g.d4[2], g.d4[3], g.d4[4], g.d4[5], g.d4[6], g.d4[7]);
    DebugLog(5, "# WHQL Level   %u\n", id.dwWHQLLevel);
    DebugLog(5, "###\n\n");
}
