// Pictures into the surfaces of a picture slot: the readers of BMP, QGS, JPEG and PNG pictures and
// of the program's frame and map files, the conversion into the display's pixel format with black
// (pixel value 0) as the colour key, and the grey, sepia and silhouette variants.
#pragma once

#include <cstdint>

#include "display/dxg.h"

struct PICTURE_SLOT;

inline constexpr uint32_t MAP_REGION_WIDTH = 640;
inline constexpr uint32_t MAP_REGION_HEIGHT = 480;

void LoadPictureFile(PICTURE_SLOT* lpSlot, const char* lpszName, uint32_t dwFlags);
void LoadBmpFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex);
void LoadQGSFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex);
void LoadMapFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex);
int LoadMapRegionPlane(PICTURE_SLOT* lpSlot, const uint8_t* lpPicture, uint32_t dwSize);
void LoadFrameFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex);

// The picture (of dwSize bytes) into the slot's surface at the index: 0 the base, 5 the second.
void FitBmpSurface(PICTURE_SLOT* lpSlot, const uint8_t* lpFile, uint32_t dwSize, const char* lpszName, int nIndex);
void FitQGSSurface(PICTURE_SLOT* lpSlot, const uint8_t* lpPicture, uint32_t dwSize, const char* lpszName,
                   int nIndex);
void FitJPEGSurface(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex);
void FitPNGSurface(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex);

void SetSurfaceColorKey(DisplaySurface* lpSurface);
void MakePictureVariants(PICTURE_SLOT* lpSlot, uint32_t dwFlags);

// A fatal display failure: on the main thread the error box and an exit request with code 1; on any
// other thread the same texts posted to the error relay with the exit requested, code 1.
void PictureDisplayFailure(const char* lpszOperation, HRESULT32 hr);

// Packs 8-bit channels into the display's pixel value (the pixel-format globals).
uint32_t PackPixelRgb(uint32_t r, uint32_t g, uint32_t b);
