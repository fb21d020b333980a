// What the renderer reaches outside the display: the exit request of the shell, the picture slots
// and the font table of later parts, and the pixel-effect dispatchers. The shell installs the real
// ones; tests install recording ones. Every member has a harmless default.
#pragma once

#include <cstdint>

#include "display/dxg.h"

struct PICTURE_SLOT;

// The surfaces and the size of a picture slot.
struct SLOTSURFACES {
    DisplaySurface* lpBase;
    DisplaySurface* lpSecond;     // the frame file's second picture
    DisplaySurface* lpVariant[4]; // grey, sepia, dark silhouette, white silhouette
    DisplaySurface* lpVideo;      // video-memory copy of the base
    uint16_t wWidth, wHeight;
};

// One row of the font table: the font, the advance of one byte and the line height.
struct FONTROWINFO {
    DisplayFont* hFont;
    uint32_t dwHalfWidth;
    uint32_t dwCell;
};

struct RENDERHOOKS {
    uint32_t (*lpfnAppExit)(int32_t nCode);
    uint32_t (*lpfnGetAppExit)();
    int (*lpfnGetSlotSurfaces)(const PICTURE_SLOT* lpSlot, SLOTSURFACES* lpOut);  // 1 when found
    int (*lpfnGetFontRow)(uint32_t dwRow, FONTROWINFO* lpOut);                    // 1 when the row exists
    void (*lpfnDrawText)(int x, int y, DisplayFont* hFont, const DisplayRect* lpClip, const int* lpWidths,
                         uint32_t dwWidthCount, const DXGTEXTROW* lpRows, uint32_t dwRowCount,
                         const char* lpText, uint32_t dwLength);
    // Eff_AlphaBlend and Eff_AddBlend: the source onto the destination rectangle at a level.
    void (*lpfnAlphaBlend)(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                           const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwLevel);
    void (*lpfnAddBlend)(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                         const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwLevel);
    // Eff_CrossFade: the mixture of two pictures into the destination rectangle.
    void (*lpfnCrossFade)(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                          DisplaySurface* lpSecond, uint32_t dwLevel);
    // The in-place screen effects by kind 1-5 (mono, sepia, noise, TV, negative).
    void (*lpfnScreenEffect[6])(DisplaySurface* lpSurface, const DisplayRect* lpRect);
    // Eff_MaskFade and Eff_AlphaMaskFade: the cross-fade with a per-pixel level from a 64x64 rule
    // image (a NULL destination is the back buffer).
    void (*lpfnMaskFade)(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                         DisplaySurface* lpSecond, uint32_t dwLevel, const uint8_t* lpMask);
    void (*lpfnAlphaMaskFade)(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                              DisplaySurface* lpSecond, int32_t nLevel, const uint8_t* lpMask);
};

// The installed hooks (never NULL).
const RENDERHOOKS& GetRenderHooks();
// Installs a table (kept by pointer); NULL restores the defaults. Returns the previous one.
const RENDERHOOKS* SetRenderHooks(const RENDERHOOKS* lpHooks);
// The default table: exit requests counted here, no slots, no fonts, the framework's text call and
// effects that do nothing.
const RENDERHOOKS& GetDefaultRenderHooks();
// The exit request counted by the default hook (tests).
uint32_t GetRenderExitRequest();
void ResetRenderExitRequest();
