// QGS pictures: the program's own packed picture format. A 36-byte header, an optional palette and
// an optional pixel block, stored plain or as one LZHBLOCK. Character packages, "qgs" picture files
// and the built-in system pictures are QGS pictures.
#pragma once

#include <cstdint>

// The stored header, little-endian at byte 0 of the picture. Read field by field (QGSReadHeader).
struct QGSHEADER {
    char szMagic[2];      // "QG", not checked
    uint16_t wVersion;    // 0x0100, not read
    uint32_t dwFlags;     // pixel format, palette format, packing and the QGSF_ bits
    uint16_t wWidth;
    uint16_t wHeight;
    uint16_t wX;          // column of the stored sub-rectangle
    uint16_t wY;          // row of the stored sub-rectangle
    uint16_t wUnused;
    uint16_t wRows;       // stored rows of the sub-rectangle
    uint32_t dwFill;      // value of the pixels outside the sub-rectangle
    uint16_t wStride;     // row stride of the full image in bytes
    uint16_t wRowBytes;   // stored row bytes of the sub-rectangle
    uint32_t dwPalCount;  // not read
    uint16_t wPalOffset;
    uint16_t wPixOffset;
};
static_assert(sizeof(QGSHEADER) == 36, "stored QGS header");

inline constexpr uint32_t QGS_HEADER_SIZE = 36;

// Pixel formats (flags bits 0-7).
enum { QGS_FMT_32 = 1, QGS_FMT_24 = 2, QGS_FMT_16 = 3, QGS_FMT_8 = 4, QGS_FMT_4 = 5 };
// Palette formats (bits 8-15).
enum { QGS_PAL_4BYTE = 1, QGS_PAL_3BYTE = 2, QGS_PAL_555 = 3 };
// Packing of the pixel block (bits 16-21).
enum { QGS_PACK_NONE = 0, QGS_PACK_LZH = 1 };

inline constexpr uint32_t QGSF_PALETTE = 0x400000;
inline constexpr uint32_t QGSF_PIXELS = 0x800000;
inline constexpr uint32_t QGSF_SUBRECT = 0x1000000;

inline uint32_t QGSPixelFormat(uint32_t dwFlags) { return dwFlags & 0xFF; }
inline uint32_t QGSPaletteFormat(uint32_t dwFlags) { return (dwFlags >> 8) & 0xFF; }
inline uint32_t QGSPacking(uint32_t dwFlags) { return (dwFlags >> 16) & 0x3F; }

// Bits per pixel of formats 1-5, 0 for any other.
uint32_t QGSFormatBits(uint32_t nFormat);
// Bytes of one palette entry of formats 1-3, 0 for any other.
uint32_t QGSPaletteEntryBytes(uint32_t nPalFormat);

// An unpacked picture. Never stored.
struct QGSIMAGE {
    const uint8_t* lpHeader;   // the picture itself (the caller's)
    const uint8_t* lpPalette;  // inside the picture; NULL without QGSF_PALETTE
    uint8_t* lpPixels;         // height rows of the stride, top row first; owned; NULL without pixels
};

// Reads the header fields of a picture of at least 36 bytes.
void QGSReadHeader(const void* lpPicture, QGSHEADER* lpHeader);

// Result codes of QGSDecode.
enum { QGSERR_NOMEMORY = -4, QGSERR_ARGUMENT = -5, QGSERR_BROKEN = -6 };

// Unpacks the picture of dwSize bytes. 0 on success, -4 no memory, -5 a NULL argument, -6 a picture
// that is cut, inconsistent or over the size limits (checked before anything is allocated). The
// record may hold a pixel buffer after a failure: QGSFree releases it in every case.
// The palette of 4- and 8-bit pictures is checked to lie inside the picture; at other formats the
// palette pointer is handed out unread (NULL when its offset is past the picture).
int QGSDecode(const void* lpPicture, uint32_t dwSize, QGSIMAGE* lpOut);
void QGSFree(QGSIMAGE* lpImage);

// Palette and pixel block by the flag bits and offsets; NULL when the flag is clear. Not checked
// against any size: QGSDecode does that.
const uint8_t* QGSGetPalette(const void* lpPicture);
const uint8_t* QGSGetPixelBlock(const void* lpPicture);
