// The PNG reader of the bitmaps (CDIB::LoadPNG): the shared decoder, silent on failure.
#pragma once

#include <cstdint>

#include "display/png_image.h"

// The short description PngOpen fills.
struct PNGINFO {
    uint16_t wZero;       // always 0
    uint8_t byPalette;    // 1 when the decoded image has a palette
    uint8_t byBits;       // 1, 4, 8 or 24
    uint16_t wWidth;
    uint16_t wHeight;
};
static_assert(sizeof(PNGINFO) == 8, "PNG description");

// A row callback: (stored row, the record's row buffer, palette, user pointer) -> the row to use.
using PNGROWPROC = uint8_t* (*)(uint8_t* lpRow, uint8_t* lpRowBuffer, const uint8_t* lpPalette, void* lpUser);

// Opens (without the file hook), decodes and closes; NULL on any failure, with nothing left allocated.
PNGIMAGE* PngOpen(const char* lpszPath, PNGINFO* lpInfo);
// Row nRow (0 = top): with a palette and a callback, the callback's result; with a palette and none,
// the row through the palette as B, G, R (indices at the image's depth); true colour, the row's
// B, G, R copied into the row buffer. NULL for a NULL record or a row outside the image.
uint8_t* PngGetRow(PNGIMAGE* lpImage, uint32_t nRow, PNGROWPROC lpfnRow, void* lpUser);
// The stored row unchanged.
uint8_t* PngRowIdentity(uint8_t* lpRow, uint8_t* lpRowBuffer, const uint8_t* lpPalette, void* lpUser);
uint32_t PngGetPaletteCount(const PNGIMAGE* lpImage);
// Entry i (R, G, B), NULL when i is not below the count.
const uint8_t* PngGetPaletteEntry(const PNGIMAGE* lpImage, uint32_t i);
void PngClose(PNGIMAGE* lpImage);

// Reads n bytes from the file of the read structure; a short read raises png_error("PNG file read").
struct png_struct_def;
void PngReadData(png_struct_def* png, uint8_t* lpBuffer, size_t n);
