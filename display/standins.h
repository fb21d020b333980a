// Screen transitions and the keeping of system surfaces across a display switch, reached through
// stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

#include "display/tile_pool.h"
#include "platform/display_device.h"

void DrawScreenTransition(const void* lpSetting);
// The picture variant copies (grey, sepia, silhouette): until built, each copies the source keyed.
void Eff_MonoCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                  const DisplayRect* lpSrcRect, uint32_t dwFlags);
void Eff_SepiaCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                   const DisplayRect* lpSrcRect, uint32_t dwFlags);
void Eff_SilhouetteCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                        const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwColour);
// Halves the brightness of a rectangle of a surface: until built it changes nothing.
void Eff_Darken(DisplaySurface* lpSurface, const DisplayRect* lpRect);
