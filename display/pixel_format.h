// Pixel format and surface utilities: checked blits and fills, mirrored copies, whole-surface copies
// to and from 32-bit buffers, the pixel test, and the detection of the back buffer's pixel format.
#pragma once

#include <cstdint>

#include "display/dxg.h"

inline constexpr int PIXFMT_UNKNOWN = 0;
inline constexpr int PIXFMT_RGB555 = 1;
inline constexpr int PIXFMT_RGB565 = 2;
inline constexpr int PIXFMT_RGB24 = 3;
inline constexpr int PIXFMT_BGR24 = 4;
inline constexpr int PIXFMT_RGB32 = 5;
inline constexpr int PIXFMT_BGR32 = 6;

extern int g_nPixelFormat;
extern int g_nBitsPerPixel;
extern uint32_t g_dwRedMask, g_dwGreenMask, g_dwBlueMask;
extern uint8_t g_byRedShift, g_byGreenShift, g_byBlueShift;
extern uint8_t g_byRedLoss, g_byGreenLoss, g_byBlueLoss;
extern uint32_t g_dwHalfMask;
extern int32_t g_bSoftwareDraw;

// Blit flags and effects of the checked blit.
inline constexpr uint32_t DDBLT_COLORFILL = 0x00000400;
inline constexpr uint32_t DDBLT_DDFX = 0x00000800;
inline constexpr uint32_t DDBLT_KEYSRC = 0x00008000;
inline constexpr uint32_t DDBLT_WAIT = 0x01000000;
inline constexpr uint32_t DDBLT_DONOTWAIT = 0x08000000;
inline constexpr uint32_t DDBLTFX_MIRRORLEFTRIGHT = 0x00000002;
inline constexpr uint32_t DDBLTFX_MIRRORUPDOWN = 0x00000004;
struct DDBLTFX {
    uint32_t dwDDFX;
    uint32_t dwFillColor;
};

struct SURFACEPIXELS {
    uint32_t* lpPixels;  // 0x00RRGGBB, row by row
    uint32_t dwWidth, dwHeight;
};

int CheckDDResult(HRESULT32 hr, const char* lpCaption);
void InitSurfaceDesc(DisplaySurfaceDesc* lpDesc);
void GetSurfaceRect(DisplaySurface* lpSurface, DisplayRect* lpRect);
int IsVideoMemorySurface(DisplaySurface* lpSurface);
HRESULT32 FillSurfaceRect(DisplaySurface* lpSurface, const DisplayRect* lpRect, uint32_t dwValue);
HRESULT32 BltSurface(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                     const DisplayRect* lpSrcRect, uint32_t dwFlags, const DDBLTFX* lpFx);
int MirrorSurface(DisplaySurface* lpSrc, const DisplayRect* lpRect, uint32_t dwFlags, DisplaySurface** lplpOut);
int CheckSurfacesDistinct(DisplaySurface* lpDst, DisplaySurface* lpSrcA, DisplaySurface* lpSrcB,
                          const DisplayRect* lpRect);
int SurfaceToBuffer(DisplaySurface* lpSurface, SURFACEPIXELS* lpOut);
int BufferToSurface(DisplaySurface* lpSurface, SURFACEPIXELS* lpPixels);
int IsSurfacePixelSet(DisplaySurface* lpSurface, int x, int y);
int DetectPixelFormat(int32_t bMMX);

// The system work surfaces 0-3, typed.
DisplaySurface* GetSystemDisplaySurface(int i);
