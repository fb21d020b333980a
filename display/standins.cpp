#include "display/standins.h"

#include "foundation/standins.h"

void DrawScreenTransition(const void*) { StandInCalled("screen transitions", "DrawScreenTransition"); }
void RestoreSurfaceCopies() { StandInCalled("system surfaces", "RestoreSurfaceCopies"); }

// The per-file tables of the game preparation that wait for the tile pool and the surface copies:
// they succeed.

namespace {
void KeyedCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc, const DisplayRect* lpSrcRect) {
    if (lpDst && lpSrc) SurfaceBlt(lpDst, lpDstRect, lpSrc, lpSrcRect, BLTOPT_KEYSRC);
}
}  // namespace
void Eff_MonoCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                  const DisplayRect* lpSrcRect, uint32_t) {
    StandInCalled("picture variant effects", "Eff_MonoCopy");
    KeyedCopy(lpDst, lpDstRect, lpSrc, lpSrcRect);
}
void Eff_SepiaCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                   const DisplayRect* lpSrcRect, uint32_t) {
    StandInCalled("picture variant effects", "Eff_SepiaCopy");
    KeyedCopy(lpDst, lpDstRect, lpSrc, lpSrcRect);
}
void Eff_SilhouetteCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                        const DisplayRect* lpSrcRect, uint32_t, uint32_t) {
    StandInCalled("picture variant effects", "Eff_SilhouetteCopy");
    KeyedCopy(lpDst, lpDstRect, lpSrc, lpSrcRect);
}
int InitTilePool() {
    StandInCalled("tile pool", "InitTilePool");
    return 1;
}
void FreeTilePool() { StandInCalled("tile pool", "FreeTilePool"); }
int InitSurfaceCopies() {
    StandInCalled("surface copies", "InitSurfaceCopies");
    return 1;
}
void FreeSurfaceCopies() { StandInCalled("surface copies", "FreeSurfaceCopies"); }
void Eff_Darken(DisplaySurface*, const DisplayRect*) { StandInCalled("screen filters", "Eff_Darken"); }
