// JPEG reading through libjpeg-turbo: open and read the header, decode the whole image into memory
// as B, G, R rows (width x 3 rounded up to 4 bytes, padding 0, top row first), hand out rows, close.
// A decoder belongs to one thread at a time; several decoders may work at once.
#pragma once

#include <cstdint>

// Options of JpegOpen. Only the DCT method (flag 0x2) and the dither mode (flag 0x4) are applied.
struct JPEGOPTIONS {
    uint32_t dwFlags;
    int32_t nColors;
    int32_t nDctMethod;   // 0 integer, 1 fast integer, 2 floating point
    int32_t nDitherMode;  // 0 Floyd-Steinberg, 1 none, 2 ordered
    char* lpszColorMap;
    int32_t nMaxMemory;
    int32_t nScaleNum;
    int32_t nScaleDenom;
};
inline constexpr uint32_t JPEGOPT_DCT = 0x2;
inline constexpr uint32_t JPEGOPT_DITHER = 0x4;

struct JPEGDECODER;

// The decoder with its header read, or NULL (a missing file also writes "can't open <path>" to
// standard error). Pictures over the size limits, CMYK and 12-bit files are refused here.
JPEGDECODER* JpegOpen(const char* lpszPath, const JPEGOPTIONS* lpOptions);
// Decodes every row. 1 with size = {width, height}; 0 on a damaged or cut file (size untouched).
int JpegDecode(JPEGDECODER* lpDecoder, int nSize[2]);
// Row nRow (0 = top) after a successful decode, else NULL.
uint8_t* JpegGetRow(JPEGDECODER* lpDecoder, int nRow);
// Safe after any of the above, also after a failure.
void JpegClose(JPEGDECODER* lpDecoder);
