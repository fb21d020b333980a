// CDIB: a device-independent bitmap held as one complete bottom-up BMP file image (file header,
// info header, colour table, rows) in one heap block. It serves the layers and compositions of
// character views, the icon sheets of the message text and the 64x64 transition masks.
#pragma once

#include <cstdint>

// Stored layouts of a BMP file, read and written field by field (little-endian).
struct BMPFILEHEADER {
    char bfType[2];  // "BM"
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
} __attribute__((packed));
static_assert(sizeof(BMPFILEHEADER) == 14, "stored BMP file header");

struct BMPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: rows stored top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BMPINFOHEADER) == 40, "stored BMP info header");

struct BMPCOLOR {
    uint8_t byBlue;
    uint8_t byGreen;
    uint8_t byRed;
    uint8_t byReserved;
};
static_assert(sizeof(BMPCOLOR) == 4, "stored BMP colour entry");

inline constexpr uint32_t BMP_HEADERS_SIZE = 54;  // file header + 40-byte info header

// Result codes (0 = success).
enum {
    CDIBERR_HOLDS = -1,       // an image is held already
    CDIBERR_NONAME = -2,      // no path, or an extension that no loader takes
    CDIBERR_NOFILE = -3,      // missing, empty or unopenable file; a PNG that cannot be decoded
    CDIBERR_NOMEMORY = -4,    // an allocation failed, or a size beyond the limits
    CDIBERR_READ = -5,        // short read, not "BM", a broken BMP or QGS picture
    CDIBERR_DEPTH = -6,       // a depth the operation does not support, or not the requested one
    CDIBERR_COMPRESSED = -7,  // a compressed BMP
    CDIBERR_NOTBMP = -9,      // Attach of an image that is not a sound BMP
    CDIBERR_NOIMAGE = -10,    // PutDIB into an empty CDIB
    CDIBERR_BLITDEPTH = -11,  // PutDIB between different depths, or of 4-bit bitmaps
    CDIBERR_JPEGDEPTH = -11,  // LoadImage of a "jpg" file
    CDIBERR_CLIPPED = -12,    // PutDIB: nothing left after clipping
    CDIBERR_MODE = -13,       // PutDIB: a mirror, mode or depth that is not built
};

// Options of PutDIB.
struct PUTDIBOPT {
    uint32_t dwFlags;    // bits 0-1 mirror; bits 16-30 mode; bit 31 copy the source's colour table
    uint32_t dwDestKey;  // low byte at 8 bits
    uint32_t dwSrcKey;   // low byte at 8 bits
};
inline constexpr uint32_t PUTDIB_MIRROR_MASK = 0x3;
inline constexpr uint32_t PUTDIB_MODE_MASK = 0x7FFF0000;
inline constexpr uint32_t PUTDIB_MODE_COPY = 0;
inline constexpr uint32_t PUTDIB_MODE_DESTKEY = 0x10000;
inline constexpr uint32_t PUTDIB_MODE_SRCKEY = 0x20000;
inline constexpr uint32_t PUTDIB_COPY_COLORS = 0x80000000u;

// The image is allocated with std::malloc and freed with std::free: an image handed to Attach with
// owns = 1 must come from std::malloc.
class CDIB {
public:
    uint8_t* lpImage;      // the BMP file image, NULL when empty
    uint32_t dwImageSize;  // bytes of the image
    int32_t nWidth;
    int32_t nHeight;       // positive once loaded (rows bottom-up)
    uint16_t wBitCount;    // 1, 4, 8, 16 (5-5-5) or 24
    uint16_t wOwns;        // 1: the CDIB frees lpImage

    CDIB();
    ~CDIB();
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    void Init();
    // Frees an owned image and clears the fields (the owns flag stays); a foreign image is kept.
    void Release();
    // A new image of bits 1, 4, 8, 16 or 24 with its headers and default colour table; the pixels are
    // not initialised. 0, -1, -4 (also for a size beyond the limits, with size 0), -6.
    int Create(int32_t nNewWidth, int32_t nNewHeight, int32_t nBits);
    void ColorFill(uint32_t dwColour);
    // From the top-left: the index at 8 bits, the word at 16, 0xRRGGBB at 24; -1 otherwise.
    int32_t GetPixel(int32_t x, int32_t y) const;
    // Takes over a BMP file image without copying; its file-size field bounds every check. 0, -1,
    // -4, -9 (the CDIB stays empty).
    int Attach(uint8_t* lpBmpImage, uint16_t wOwnsFlag);
    int MakeBottomUp();
    int LoadBMP(const char* lpszPath);
    int LoadPNG(const char* lpszPath);
    int LoadQGSFile(const char* lpszPath);
    int LoadQGSImage(const void* lpPicture, uint32_t dwSize);
    // By extension ("bmp", "png", "qgs"; "jpg" -11; other -2): 1 when the loaded depth is nBits,
    // else the image is released and -6.
    int LoadImage(const char* lpszPath, int32_t nBits);
    // Blits a rectangle of a packed DIB (info header, colour table, rows) into this bitmap.
    int PutDIB(int32_t dx, int32_t dy, int32_t nW, int32_t nH, const void* lpSource, int32_t sx, int32_t sy,
               const PUTDIBOPT* lpOpt);

    // The pixel rows (bottom-up) and the byte size of one row.
    uint8_t* Bits() const;
    uint32_t RowBytes() const;
    // The colour table at byte 54.
    BMPCOLOR* ColorTable() const;

private:
    int AdoptChecked(uint8_t* lpBmpImage, uint32_t dwSize, uint16_t wOwnsFlag);
    int ReadWholeFile(const char* lpszPath, uint8_t** lplpData, uint32_t* lpdwSize);
};

// The file's size from the directory, 0 when there is none (or 4 GiB and more).
uint32_t GetImageFileSize(const char* lpszPath);
// The text after the last "." (the end of the text when there is none), walking code-page-936
// characters so that a trail byte is never taken for a ".".
const char* GetImageFileExtension(const char* lpszPath);
