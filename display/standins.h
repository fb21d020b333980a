// Screen transitions and the keeping of system surfaces across a display switch, reached through
// stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

#include "platform/display_device.h"

void DrawScreenTransition(const void* lpSetting);
void RestoreSurfaceCopies();
// Per-file tables of the game preparation.
int InitTilePool();
void FreeTilePool();
int InitSurfaceCopies();
void FreeSurfaceCopies();
// The picture variant copies (grey, sepia, silhouette): until built, each copies the source keyed.
void Eff_MonoCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                  const DisplayRect* lpSrcRect, uint32_t dwFlags);
void Eff_SepiaCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                   const DisplayRect* lpSrcRect, uint32_t dwFlags);
void Eff_SilhouetteCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                        const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwColour);
// The tile pool of the textured path: until built it holds nothing and its creation succeeds.
int InitTilePool();
void FreeTilePool();
// The darkening filter over a rectangle: until the screen filters are built it changes nothing.
void Eff_Darken(DisplaySurface* lpSurface, const DisplayRect* lpRect);
