#include "display/standins.h"

#include "foundation/standins.h"
#include "display/jpeg_reader.h"
#include "display/png_image.h"
#include "display/qgs.h"

void DrawScreenTransition(const void*) { StandInCalled("screen transitions", "DrawScreenTransition"); }
void RestoreSurfaceCopies() { StandInCalled("system surfaces", "RestoreSurfaceCopies"); }

// The per-file tables of the game preparation that wait for the tile pool, the surface copies and
// the transition masks: they succeed.
// The picture decoders: until built, no picture decodes.
int QGSDecode(const void*, uint32_t, QGSIMAGE* lpOut) {
    StandInCalled("QGS pictures", "QGSDecode");
    if (lpOut) *lpOut = QGSIMAGE{};
    return QGSERR_BROKEN;
}
void QGSFree(QGSIMAGE*) {}
JPEGDECODER* JpegOpen(const char*, const JPEGOPTIONS*) {
    StandInCalled("JPEG pictures", "JpegOpen");
    return nullptr;
}
int JpegDecode(JPEGDECODER*, int*) { return 0; }
uint8_t* JpegGetRow(JPEGDECODER*, int) { return nullptr; }
void JpegClose(JPEGDECODER*) {}
int ReadPngFile(const char*, PNGIMAGE* lpImage) {
    StandInCalled("PNG pictures", "ReadPngFile");
    if (lpImage) *lpImage = PNGIMAGE{};
    return 0;
}
void ConvertPngRow(PNGIMAGE*, uint32_t) {}
void FreePngImage(PNGIMAGE*) {}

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
int CreateTransitionMasks() {
    StandInCalled("transition masks", "CreateTransitionMasks");
    return 1;
}
int LoadTransitionMasks() {
    StandInCalled("transition masks", "LoadTransitionMasks");
    return 1;
}
void FreeTransitionMasks() { StandInCalled("transition masks", "FreeTransitionMasks"); }
int LoadMaskIndices(const char*, uint8_t*) {
    StandInCalled("8-bit bitmaps", "LoadMaskIndices");
    return 0;
}
