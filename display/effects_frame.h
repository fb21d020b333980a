// The common frame of the effect routines: the depth check, the clipping of the work rectangle to
// every surface it touches, the work copy of a destination in video memory, the locks and the walk
// over the rows. Internal to the effects.
#pragma once

#include <cstdint>
#include <functional>

#include "display/dxg.h"
#include "display/effects_rows.h"

// A row of two surfaces: destination and source memory of n pixels.
using EFFPAIRROW = std::function<void(uint8_t* d, const uint8_t* s, uint32_t n)>;
// A fade's row: the cross-fade's with its level, or a rule fade's with its signed level and its
// 64x64 mask, read at the row's surface position. The frame calls it once a row, directly.
struct EFFFADEROW {
    EFFROW_FADE cross;       // the cross-fade, or NULL for a rule fade
    EFFROW_MASKFADE masked;  // a rule fade
    uint32_t dwLevel;        // the cross-fade's level
    int32_t nLevel;          // a rule fade's level
    const uint8_t* lpMask;
    EFFFORMAT format;
};
// A filter row in place at surface position (x0, y).
using EFFFILTERROW = std::function<void(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y)>;

// Blends and copies: the source rectangle's size at the destination rectangle's top-left. With
// bWorkCopy the destination is worked in its work copy (MirrorSurface) when it has one; the copies
// made off the main thread pass false, so that they never take system surface 1.
void EffPairFrame(int nDepth, DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                  const DisplayRect* lpSrcRect, uint32_t dwFlags, bool bWorkCopy, const EFFPAIRROW& row);
// The fades: the same rectangle of three surfaces, a row at a time through a row buffer.
void EffFadeFrame(int nDepth, DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                  DisplaySurface* lpSecond, const EFFFADEROW& row);
// Whole-surface filters (NULL: the back buffer), through the work copy.
void EffWholeFilterFrame(int nDepth, DisplaySurface* lpSurface, const EFFFILTERROW& row);
// Rectangle filters: the surface and the rectangle are required.
void EffRectFilterFrame(int nDepth, DisplaySurface* lpSurface, const DisplayRect* lpRect, const EFFFILTERROW& row);

// 1 when the surface has the given depth and it is the display's.
int EffSurfaceDepthOk(DisplaySurface* lpSurface, int nDepth);
