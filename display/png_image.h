// PNG reading into a decoded-image record, shared by the surface-side reader (ReadPngFile, which
// reports failures through the error relay) and the bitmap-side reader (PngOpen, which is silent).
// Everything is per call, so several threads may decode at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A decoded PNG. Never stored.
struct PNGIMAGE {
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwDepth;         // bits per pixel of the stored rows: 24 true colour, else 1, 4 or 8
    uint32_t dwPaletteCount;  // entries; 0 for true colour
    uint32_t dwRowOrder;      // 0: rows stored bottom-up (the only order)
    size_t nRowBytes;         // (depth x width + 31) / 32 x 4
    size_t nImageBytes;       // height x row bytes
    uint8_t* lpPalette;       // palette count x 3 bytes R, G, B
    uint8_t** lpRows;         // one per row, row 0 = the top row
    uint8_t* lpPixels;        // image bytes
    uint8_t* lpRowBuffer;     // width x 3 bytes: a converted row B, G, R
};

// How a failing decode is told: through the error relay (the surfaces) or not at all (the bitmaps).
enum { PNGFAIL_REPORT = 0, PNGFAIL_SILENT = 1 };

// Opens the file through FileOpen (a failure goes to the file hook), decodes it, closes it.
int ReadPngFile(const char* lpszPath, struct PNGIMAGE* lpImage);
// The whole image from an open file into the record. 1, or 0 with the record freed (and, with
// PNGFAIL_REPORT, one error report: ERRID_NOMEMORY or ERRID_READ, exit requested, code -1).
int DecodePng(const char* lpszPath, FILE* fp, PNGIMAGE* lpImage, int nFailure = PNGFAIL_REPORT);
// Fills the row buffer with row nRow (0 = top) as B, G, R: true colour copied; palette index 0 gives
// 0, 0, 0 (transparent), any other index its colour with black shown as blue 1. Rows outside the
// image leave the buffer alone.
void ConvertPngRow(PNGIMAGE* lpImage, uint32_t nRow);
int AllocPngImage(PNGIMAGE* lpImage);
// The signature test of an open read structure: 8 bytes at byte 0, else the 8 bytes at byte 128
// (after a prefix); returns 8, or raises a libpng error when neither is the signature.
struct png_struct_def;
int CheckPngSignature(png_struct_def* png);
void FreePngImage(PNGIMAGE* lpImage);
