/*
 * Works out how the back buffer stores its pixels and keeps the result in globals, then has the
 * effect routines chosen for that bit depth. It also wraps fills, blits and locks so that a failed
 * result goes through CheckDDResult, which formats it and hands it to ErrorExit. SurfaceToBuffer
 * and BufferToSurface form a pair: the first unpacks a surface into 0x00RRGGBB values, the second
 * packs them back and frees them. Both use the masks of the surface they are given, not the
 * globals. DetectPixelFormat needs g_lpDDSBack to be set, and has to run again when the back
 * buffer's format changes.
 */
#include "display/pixel_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/texture_pool.h"
#include "display/effects.h"
#include "foundation/error_report.h"
#include "foundation/syserror_text.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"

// These describe the back buffer and are set by DetectPixelFormat. With no usable RGB back buffer
// it changes g_nPixelFormat alone, so the others may still describe an earlier one; test the
// format before relying on them.
int g_nPixelFormat = 0;
int g_nBitsPerPixel = 0;
uint32_t g_dwRedMask = 0, g_dwGreenMask = 0, g_dwBlueMask = 0;
uint8_t g_byRedShift = 0, g_byGreenShift = 0, g_byBlueShift = 0;
uint8_t g_byRedLoss = 0, g_byGreenLoss = 0, g_byBlueLoss = 0;
uint32_t g_dwHalfMask = 0;
int32_t g_bSoftwareDraw = 0;

namespace {

// Rounds up, so a 15-bit format takes (15 + 7) / 8 = 2 bytes.
uint32_t BytesPerPixel(const DisplaySurfaceDesc& d) { return (d.pixelFormat.dwBitCount + 7) / 8; }

// bpp must be at most 4. The copy fills the low bytes of v, so a 24-bit pixel arrives with its top
// byte 0, and p needs no alignment.
uint32_t ReadPixel(const uint8_t* p, uint32_t bpp) {
    uint32_t v = 0;
    std::memcpy(&v, p, bpp);
    return v;
}

// Writes exactly bpp bytes; storing a whole uint32_t would overwrite the start of the next pixel
// in 16-bit and 24-bit rows.
void WritePixel(uint8_t* p, uint32_t bpp, uint32_t v) { std::memcpy(p, &v, bpp); }

// loss is the number of bits the channel lacks to reach 8, and is negative for a channel wider
// than 8 bits.
struct Channel {
    uint32_t mask;
    int shift, loss;
};

// Takes the bits of the mask to be contiguous. Green of RGB565, mask 0x07E0, gives shift 5 and
// loss 8 - 6 = 2. An empty mask gives shift 32 and loss 8; 32 is no valid shift for a uint32_t, so
// the converters test the mask before shifting.
Channel MakeChannel(uint32_t mask) {
    Channel c{mask, 32, 8};
    if (mask) {
        c.shift = __builtin_ctz(mask);
        c.loss = 8 - __builtin_popcount(mask);
    }
    return c;
}

// The missing low bits become 0 and are not filled from the high ones: full red in RGB565 is 31,
// which gives 31 << 3 = 248, not 255.
uint32_t ToChannel8(const Channel& c, uint32_t pixel) {
    if (!c.mask) return 0;
    uint32_t v = (pixel & c.mask) >> c.shift;
    return c.loss >= 0 ? (v << c.loss) & 0xFF : (v >> -c.loss) & 0xFF;
}

// Drops the low bits without rounding, so 255 and 248 both become 31 in a 5-bit channel. A value
// made by ToChannel8 from a channel of up to 8 bits therefore returns unchanged.
uint32_t FromChannel8(const Channel& c, uint32_t v8) {
    if (!c.mask) return 0;
    uint32_t v = c.loss >= 0 ? v8 >> c.loss : v8 << -c.loss;
    return (v << c.shift) & c.mask;
}

// Retries while busy and checks the result.
HRESULT32 CheckedBlt(DisplaySurface* dst, const DisplayRect* dr, DisplaySurface* src, const DisplayRect* sr,
                     uint32_t options) {
    HRESULT32 hr;
    do {
        hr = SurfaceBlt(dst, dr, src, sr, options);
    } while (hr == DISPLAYERR_SURFACEBUSY);
    if (hr == DISPLAYERR_UNSUPPORTED) DebugOutputWrite("DDERR_UNSUPPORTED\n");
    CheckDDResult(hr, "DIRECTDRAWSURFACE7::Blt");
    return hr;
}

}  // namespace

// Returns 1 for any non-negative code. A failure is reported through ErrorExit as caption, error
// name and error text on three lines, cut to fit detail; the 0 after it lets callers back out if
// ErrorExit returns.
int CheckDDResult(HRESULT32 hr, const char* lpCaption) {
    if (hr >= 0) return 1;
    const char* name = "";
    const char* text = "";
    GetDDrawErrorText(hr, &name, &text);
    char detail[1024];
    std::snprintf(detail, sizeof detail, "%s\n%s\n%s", lpCaption ? lpCaption : "", name ? name : "", text ? text : "");
    ErrorExit(ERRID_PROGRAM, "", detail);
    return 0;
}

void InitSurfaceDesc(DisplaySurfaceDesc* lpDesc) {
    if (lpDesc) *lpDesc = DisplaySurfaceDesc{};
}

void GetSurfaceRect(DisplaySurface* lpSurface, DisplayRect* lpRect) {
    if (!lpRect) return;
    DisplaySurfaceDesc d;
    // The query below is not checked, so the descriptor starts from its defaults instead of
    // indeterminate stack contents.
    InitSurfaceDesc(&d);
    SurfaceGetDesc(lpSurface, &d);
    *lpRect = DisplayRect{0, 0, static_cast<int32_t>(d.dwWidth), static_cast<int32_t>(d.dwHeight)};
}

int IsVideoMemorySurface(DisplaySurface* lpSurface) {
    DisplaySurfaceDesc d;
    if (!lpSurface || SurfaceGetDesc(lpSurface, &d) < 0) return 0;
    return (d.dwCaps & SURFCAPS_VIDEOMEMORY) && !(d.dwCaps & SURFCAPS_SYSTEMMEMORY) ? 1 : 0;
}

// A NULL surface means the back buffer; with neither, nothing is drawn and 0 is returned, the same
// as success. The top byte of dwValue is replaced by full alpha: 0x12345678 fills with 0xFF345678.
HRESULT32 FillSurfaceRect(DisplaySurface* lpSurface, const DisplayRect* lpRect, uint32_t dwValue) {
    DisplaySurface* s = lpSurface ? lpSurface : g_lpDDSBack;
    if (!s) return 0;
    uint32_t fill = (dwValue & 0xFFFFFF) | 0xFF000000;
    Dxg_WaitBltDone(s);
    HRESULT32 hr;
    do {
        hr = SurfaceColorFill(s, lpRect, fill);
    } while (hr == DISPLAYERR_SURFACEBUSY);
    CheckDDResult(hr, "DIRECTDRAWSURFACE7::Blt");
    return hr;
}

// A NULL destination means the back buffer. A missing source or back buffer returns 0, so a
// non-negative result does not prove that anything was copied.
HRESULT32 BltSurface(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                     const DisplayRect* lpSrcRect, uint32_t dwFlags, const DDBLTFX* lpFx) {
    if (!lpSrc) return 0;
    DisplaySurface* dst = lpDst ? lpDst : g_lpDDSBack;
    if (!dst) return 0;
    Dxg_WaitBltDone(lpSrc);
    Dxg_WaitBltDone(dst);
    dwFlags = (dwFlags & ~DDBLT_DONOTWAIT) | DDBLT_WAIT;
    uint32_t options = 0;
    if (dwFlags & DDBLT_KEYSRC) options |= BLTOPT_KEYSRC;
    // Mirroring needs both the flag and the structure; lpFx without DDBLT_DDFX is ignored.
    if ((dwFlags & DDBLT_DDFX) && lpFx) {
        if (lpFx->dwDDFX & DDBLTFX_MIRRORLEFTRIGHT) options |= BLTOPT_MIRROR_LEFTRIGHT;
        if (lpFx->dwDDFX & DDBLTFX_MIRRORUPDOWN) options |= BLTOPT_MIRROR_UPDOWN;
    }
    return CheckedBlt(dst, lpDstRect, lpSrc, lpSrcRect, options);
}

// Bit 0 of dwFlags mirrors left to right, bit 1 top to bottom, and the result lands at the same
// rectangle in the output. Returns 1 when *lplpOut is a duplicate made by this call. 0 covers both
// failure and the shared system surface 1, so callers must look at *lplpOut, which is left
// untouched if either pointer argument is NULL.
int MirrorSurface(DisplaySurface* lpSrc, const DisplayRect* lpRect, uint32_t dwFlags, DisplaySurface** lplpOut) {
    if (!lpSrc || !lplpOut) return 0;
    DisplayRect r;
    if (lpRect) r = *lpRect;
    else GetSurfaceRect(lpSrc, &r);
    // Widened before subtracting, so extreme coordinates cannot overflow 32 bits.
    const int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
    // With no mirror bit set, a source in video memory is still copied to system memory; any other
    // source yields no surface.
    if (!IsVideoMemorySurface(lpSrc) && (dwFlags & 3) == 0) {
        *lplpOut = nullptr;
        return 0;
    }
    int result = 0;
    // System surface 1 serves only a rectangle that lies inside its 640x480.
    if (w > 640 || h > 480 || r.right > 640 || r.bottom > 480 || r.left < 0 || r.top < 0) {
        *lplpOut = Dxg_DuplicateSurface(lpSrc, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_SYSTEMMEMORY | SURFCAPS_3DDEVICE);
        if (!*lplpOut) return 0;
        result = 1;
    } else {
        *lplpOut = GetSystemDisplaySurface(1);
        if (!*lplpOut) return 0;
    }
    DDBLTFX fx{0, 0};
    if (dwFlags & 1) fx.dwDDFX |= DDBLTFX_MIRRORLEFTRIGHT;
    if (dwFlags & 2) fx.dwDDFX |= DDBLTFX_MIRRORUPDOWN;
    BltSurface(*lplpOut, &r, lpSrc, &r, DDBLT_DDFX, &fx);
    return result;
}

// Locks the same rectangle on all three surfaces and compares the pixel addresses. Returns 1 if
// the destination's differs from both sources'; the two sources may share one. A failed lock gives
// 0.
int CheckSurfacesDistinct(DisplaySurface* lpDst, DisplaySurface* lpSrcA, DisplaySurface* lpSrcB,
                          const DisplayRect* lpRect) {
    uint8_t *a = nullptr, *b = nullptr, *d = nullptr;
    int32_t pitch;
    int ok = 1;
    bool la = false, lb = false, ld = false;
    if (CheckDDResult(SurfaceLock(lpSrcA, lpRect, &a, &pitch), "DIRECTDRAWSURFACE7::Lock")) la = true;
    else ok = 0;
    if (ok) {
        if (CheckDDResult(SurfaceLock(lpSrcB, lpRect, &b, &pitch), "DIRECTDRAWSURFACE7::Lock")) lb = true;
        else ok = 0;
    }
    if (ok) {
        if (CheckDDResult(SurfaceLock(lpDst, lpRect, &d, &pitch), "DIRECTDRAWSURFACE7::Lock")) ld = true;
        else ok = 0;
    }
    if (ok && (d == a || d == b)) ok = 0;
    // Releases just the locks that were taken, in reverse order.
    if (ld) SurfaceUnlock(lpDst);
    if (lb) SurfaceUnlock(lpSrcB);
    if (la) SurfaceUnlock(lpSrcA);
    return ok;
}

// lpOut must not still own a buffer, because its pointer is overwritten without being freed. On
// success the caller owns the new array until BufferToSurface takes it. NULL arguments return 1
// with nothing done.
int SurfaceToBuffer(DisplaySurface* lpSurface, SURFACEPIXELS* lpOut) {
    if (!lpSurface || !lpOut) return 1;
    DisplaySurfaceDesc d;
    if (SurfaceGetDesc(lpSurface, &d) < 0) return 0;
    lpOut->dwWidth = d.dwWidth;
    lpOut->dwHeight = d.dwHeight;
    lpOut->lpPixels = new (std::nothrow) uint32_t[static_cast<std::size_t>(d.dwWidth) * d.dwHeight];
    if (!lpOut->lpPixels) return 0;
    uint8_t* bits;
    int32_t pitch;
    if (!CheckDDResult(SurfaceLock(lpSurface, nullptr, &bits, &pitch), "DIRECTDRAWSURFACE7::Lock")) {
        delete[] lpOut->lpPixels;
        lpOut->lpPixels = nullptr;
        return 0;
    }
    const uint32_t bpp = BytesPerPixel(d);
    const Channel r = MakeChannel(d.pixelFormat.dwRBitMask), g = MakeChannel(d.pixelFormat.dwGBitMask),
                  b = MakeChannel(d.pixelFormat.dwBBitMask);
    for (uint32_t y = 0; y < d.dwHeight; ++y) {
        // Rows are pitch bytes apart, which can be more than width times bpp.
        const uint8_t* row = bits + static_cast<std::size_t>(y) * pitch;
        uint32_t* out = lpOut->lpPixels + static_cast<std::size_t>(y) * d.dwWidth;
        for (uint32_t x = 0; x < d.dwWidth; ++x) {
            uint32_t p = ReadPixel(row + x * bpp, bpp);
            out[x] = ToChannel8(r, p) << 16 | ToChannel8(g, p) << 8 | ToChannel8(b, p);
        }
    }
    SurfaceUnlock(lpSurface);
    return 1;
}

// Consumes the buffer on success: the array is freed, the pointer cleared and the size set to the
// surface's. If the description or the lock fails, the buffer stays with the caller.
int BufferToSurface(DisplaySurface* lpSurface, SURFACEPIXELS* lpPixels) {
    if (!lpSurface || !lpPixels) return 1;
    DisplaySurfaceDesc d;
    if (SurfaceGetDesc(lpSurface, &d) < 0) return 0;
    if (!lpPixels->lpPixels) return 1;
    // The buffer keeps its own size; only the part both share is written.
    const uint32_t w = d.dwWidth < lpPixels->dwWidth ? d.dwWidth : lpPixels->dwWidth;
    const uint32_t h = d.dwHeight < lpPixels->dwHeight ? d.dwHeight : lpPixels->dwHeight;
    uint8_t* bits;
    int32_t pitch;
    if (!CheckDDResult(SurfaceLock(lpSurface, nullptr, &bits, &pitch), "DIRECTDRAWSURFACE7::Lock")) return 0;
    const uint32_t bpp = BytesPerPixel(d);
    const Channel r = MakeChannel(d.pixelFormat.dwRBitMask), g = MakeChannel(d.pixelFormat.dwGBitMask),
                  b = MakeChannel(d.pixelFormat.dwBBitMask);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = bits + static_cast<std::size_t>(y) * pitch;
        // Steps by the buffer's own width, not by w: a 640-wide buffer written to a 320-wide
        // surface starts row 1 at element 640 and uses 320 of its pixels.
        const uint32_t* in = lpPixels->lpPixels + static_cast<std::size_t>(y) * lpPixels->dwWidth;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = in[x];
            WritePixel(row + x * bpp, bpp,
                       FromChannel8(r, (c >> 16) & 0xFF) | FromChannel8(g, (c >> 8) & 0xFF) | FromChannel8(b, c & 0xFF));
        }
    }
    SurfaceUnlock(lpSurface);
    delete[] lpPixels->lpPixels;
    lpPixels->lpPixels = nullptr;
    lpPixels->dwWidth = d.dwWidth;
    lpPixels->dwHeight = d.dwHeight;
    return 1;
}

// Returns 1 or 0 for the pixel, -1 for no surface, no description or a point outside it, and -2 if
// the lock fails, so the result must not be used as a plain truth value.
int IsSurfacePixelSet(DisplaySurface* lpSurface, int x, int y) {
    DisplaySurfaceDesc d;
    if (!lpSurface || SurfaceGetDesc(lpSurface, &d) < 0) return -1;
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= d.dwWidth || static_cast<uint32_t>(y) >= d.dwHeight) return -1;
    DisplayRect r{x, y, x + 1, y + 1};
    const uint8_t* bits;
    int32_t pitch;
    if (SurfaceLockRead(lpSurface, &r, &bits, &pitch) < 0) return -2;
    // The lock covers this one pixel, so bits already points at it. The raw value is tested,
    // including any bits outside the colour masks.
    uint32_t v = ReadPixel(bits, BytesPerPixel(d));
    SurfaceUnlock(lpSurface);
    return v != 0 ? 1 : 0;
}

int DetectPixelFormat(int32_t bMMX) {
    DisplaySurfaceDesc d;
    if (!g_lpDDSBack || SurfaceGetDesc(g_lpDDSBack, &d) < 0 || !(d.pixelFormat.dwFlags & PIXFLAG_RGB)) {
        g_nPixelFormat = PIXFMT_UNKNOWN;
        // No routine chosen for an earlier format may run on this back buffer.
        Eff_ResetRoutines();
        return g_nPixelFormat;
    }
    const DisplayPixelFormat& f = d.pixelFormat;
    g_dwRedMask = f.dwRBitMask;
    g_dwGreenMask = f.dwGBitMask;
    g_dwBlueMask = f.dwBBitMask;
    Channel r = MakeChannel(f.dwRBitMask), g = MakeChannel(f.dwGBitMask), b = MakeChannel(f.dwBBitMask);
    g_byRedShift = static_cast<uint8_t>(r.shift);
    g_byGreenShift = static_cast<uint8_t>(g.shift);
    g_byBlueShift = static_cast<uint8_t>(b.shift);
    g_byRedLoss = static_cast<uint8_t>(r.loss);
    g_byGreenLoss = static_cast<uint8_t>(g.loss);
    g_byBlueLoss = static_cast<uint8_t>(b.loss);
    // For RGB565 the three parts are 0xF000, 0x07C0 and 0x001E, together 0xF7DE. A pixel masked
    // with this can be shifted right by one without a bit crossing into the next channel.
    auto half = [](uint32_t m) { return m & (m - 1); };  // the mask without its lowest bit
    g_dwHalfMask = half(f.dwRBitMask) | half(f.dwGBitMask) | half(f.dwBBitMask);
    g_nBitsPerPixel = static_cast<int>(f.dwBitCount);
    int code = PIXFMT_UNKNOWN;
    // The bit count and the red mask decide the format; green and blue are not compared.
    if (f.dwBitCount == 16) code = f.dwRBitMask == 0x7C00 ? PIXFMT_RGB555 : f.dwRBitMask == 0xF800 ? PIXFMT_RGB565 : 0;
    else if (f.dwBitCount == 24) code = f.dwRBitMask == 0xFF0000 ? PIXFMT_RGB24 : f.dwRBitMask == 0xFF ? PIXFMT_BGR24 : 0;
    else if (f.dwBitCount == 32) code = f.dwRBitMask == 0xFF0000 ? PIXFMT_RGB32 : f.dwRBitMask == 0xFF ? PIXFMT_BGR32 : 0;
    g_nPixelFormat = code;
    if (code == PIXFMT_UNKNOWN) {
        Eff_ResetRoutines();
        return code;
    }
    g_bSoftwareDraw = Dxg_NeedSoftwareBlend();
    // Without the texture pool there is nothing to draw quads from; a pool that is not drawn
    // with goes too.
    if (!IsTexturePoolActive()) {
        g_bSoftwareDraw = 1;
        ReleaseTexturePool();
    } else if (g_bSoftwareDraw) {
        ReleaseTexturePool();
    }
    // Reached with a recognised format alone; both unknown paths call Eff_ResetRoutines instead.
    const int bits = g_nBitsPerPixel;
    Eff_BuildMonoTable16(bits);
    Eff_BuildSepiaTable16(bits);
    Eff_SelectAddBlend(bits);
    Eff_SelectAlphaBlend(bits, bMMX);
    Eff_SelectCrossFade(bits);
    Eff_SelectAlphaMaskFade(bits);
    Eff_SelectMaskFade(bits);
    Eff_SelectMonoCopy(bits);
    Eff_SelectSepiaCopy(bits);
    Eff_SelectSilhouetteCopy(bits);
    Eff_SelectNoise(bits);
    Eff_SelectDarken(bits);
    Eff_SelectMono(bits);
    Eff_SelectNegative(bits);
    Eff_SelectSepia(bits);
    Eff_SelectTV(bits);
    return code;
}

// A null from GetSystemSurface passes through the cast as null, which MirrorSurface tests for.
DisplaySurface* GetSystemDisplaySurface(int i) { return static_cast<DisplaySurface*>(GetSystemSurface(i)); }
