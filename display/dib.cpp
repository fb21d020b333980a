// CDIB: creation, fill, pixel reads, and the BMP, PNG and QGS loaders.
#include "display/dib.h"

#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/picture_limits.h"
#include "display/png_dib.h"
#include "display/qgs.h"
#include "foundation/cp936.h"
#include "foundation/file.h"
#include "platform/debug_output.h"

namespace {

// The two BMP headers decoded into fields, filled by ReadHeaders so that CheckBmp and AdoptChecked
// see the same values. The image itself stays as raw bytes.
struct BMPGEOMETRY {
    BMPFILEHEADER file;
    BMPINFOHEADER info;
};

// Reads each field at its byte offset as little-endian, so p needs no alignment and struct padding
// plays no part. The last read ends at byte 54, and the callers make sure beforehand that the
// image is at least as long as its headers.
void ReadHeaders(const uint8_t* p, BMPGEOMETRY* g) {
    g->file.bfType[0] = static_cast<char>(p[0]);
    g->file.bfType[1] = static_cast<char>(p[1]);
    g->file.bfSize = PictureLe32(p + 2);
    g->file.bfReserved1 = PictureLe16(p + 6);
    g->file.bfReserved2 = PictureLe16(p + 8);
    g->file.bfOffBits = PictureLe32(p + 10);
    const uint8_t* q = p + 14;
    g->info.biSize = PictureLe32(q);
    g->info.biWidth = static_cast<int32_t>(PictureLe32(q + 4));
    g->info.biHeight = static_cast<int32_t>(PictureLe32(q + 8));
    g->info.biPlanes = PictureLe16(q + 12);
    g->info.biBitCount = PictureLe16(q + 14);
    g->info.biCompression = PictureLe32(q + 16);
    g->info.biSizeImage = PictureLe32(q + 20);
    g->info.biXPelsPerMeter = static_cast<int32_t>(PictureLe32(q + 24));
    g->info.biYPelsPerMeter = static_cast<int32_t>(PictureLe32(q + 28));
    g->info.biClrUsed = PictureLe32(q + 32);
    g->info.biClrImportant = PictureLe32(q + 36);
}

// The checks of a BMP image of dwSize bytes: "BM", the headers, the geometry within the limits
// and every row inside the image. bDepth also checks the bit count and compression (LoadBMP).
// 0, or the failure: -5 broken, -6 depth, -7 compressed.
int CheckBmp(const uint8_t* p, uint64_t dwSize, bool bDepth) {
    if (dwSize < BMP_HEADERS_SIZE || p[0] != 'B' || p[1] != 'M') return CDIBERR_READ;
    BMPGEOMETRY g;
    ReadHeaders(p, &g);
    // The sum is made in 64 bits so that a biSize near the top of its range cannot wrap round and
    // pass as a small offset.
    if (g.info.biSize < 40 || 14 + uint64_t{g.info.biSize} > g.file.bfOffBits) return CDIBERR_READ;
    uint32_t bits = g.info.biBitCount;
    if (bDepth) {
        // LoadBMP gets its own codes for a wrong depth and for compression, and refuses 1 and 32
        // bits, which the looser check for Attach lets through.
        if (bits != 4 && bits != 8 && bits != 16 && bits != 24) return CDIBERR_DEPTH;
        if (g.info.biCompression != 0) return CDIBERR_COMPRESSED;
    } else if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return CDIBERR_READ;
    }
    // At 8 bits the table the header announces (biClrUsed, 0 meaning 256, at most 256) must end
    // before the pixels: a blit finds the rows of a packed DIB right after that table.
    if (bits == 8) {
        uint64_t nColors = g.info.biClrUsed == 0 || g.info.biClrUsed > 256 ? 256 : g.info.biClrUsed;
        // With a biSize of 40 and a biClrUsed of 0, the table ends at 14 + 40 + 1024 = 1078, so
        // bfOffBits must be 1078 or more.
        if (14 + uint64_t{g.info.biSize} + nColors * 4 > g.file.bfOffBits) return CDIBERR_READ;
    }
    // A negative height marks a top-down image. It is widened to 64 bits before the sign change
    // because the lowest 32-bit value has no positive counterpart.
    int64_t h = g.info.biHeight;
    if (h < 0) h = -h;
    if (!PictureSizeFits(g.info.biWidth, h)) return CDIBERR_READ;
    // Comes after the size limits, so the product of rows and row bytes is already bounded here.
    if (g.file.bfOffBits + h * PictureRowBytes(g.info.biWidth, bits) > static_cast<int64_t>(dwSize))
        return CDIBERR_READ;
    return 0;
}

}  // namespace

// Turns the search's failure value 0xFFFFFFFF into 0, so a caller cannot tell a missing file from
// an empty one; LoadPNG treats both as no file.
uint32_t GetImageFileSize(const char* lpszPath) {
    uint32_t size = GetFileSizeByFind(lpszPath);
    return size == 0xFFFFFFFFu ? 0 : size;
}

// Returns a pointer into lpszPath itself, just past the last dot: "a.b.bmp" gives "bmp". Without a
// dot it points at the closing zero, an empty string that can still be compared; a null path gives
// null.
const char* GetImageFileExtension(const char* lpszPath) {
    if (!lpszPath) return nullptr;
    const char* p = lpszPath;
    const char* ext = nullptr;
    while (*p) {
        uint8_t c = static_cast<uint8_t>(*p);
        // A lead byte of a CP936 double-byte character: both bytes are stepped over together, so
        // that the second is not taken for a dot or for another lead byte.
        if (c >= 0x81 && c <= 0xFE) {
            // A lead byte cut off by the end of the string counts as one byte, otherwise the walk
            // would jump over the closing zero.
            p += p[1] ? 2 : 1;
            continue;
        }
        if (c == '.') ext = p + 1;
        p++;
    }
    return ext ? ext : p;
}

CDIB::CDIB() { Init(); }

CDIB::~CDIB() { Release(); }

// Overwrites the fields and frees nothing, so on a CDIB that owns an image it would lose the
// memory; Release is the way to drop one.
void CDIB::Init() {
    lpImage = nullptr;
    dwImageSize = 0;
    nWidth = nHeight = 0;
    wBitCount = 0;
    wOwns = 1;
}

// Frees with std::free, so an owned image must come from malloc. A borrowed one (wOwns 0) is
// neither freed nor detached: lpImage stays set, and Create, Attach and the loaders go on
// answering CDIBERR_HOLDS. A second call finds lpImage null and does nothing.
void CDIB::Release() {
    if (!wOwns || !lpImage) return;
    std::free(lpImage);
    lpImage = nullptr;
    dwImageSize = 0;
    nWidth = nHeight = 0;
    wBitCount = 0;
}

uint32_t CDIB::RowBytes() const { return static_cast<uint32_t>(PictureRowBytes(nWidth, wBitCount)); }

// Follows the offset stored at byte 10 of the image, so it also fits attached images whose pixels
// don't start right after the table.
uint8_t* CDIB::Bits() const { return lpImage ? lpImage + PictureLe32(lpImage + 10) : nullptr; }

// Points just past the fixed headers, where Create lays the table. At 16 and 24 bits Create makes
// no table, and this address is already the first pixel row.
BMPCOLOR* CDIB::ColorTable() const {
    return lpImage ? reinterpret_cast<BMPCOLOR*>(lpImage + BMP_HEADERS_SIZE) : nullptr;
}

// Builds a complete BMP file image in one block: headers, colour table, then bottom-up rows. The
// pixels are left uninitialised, so the caller must fill every row, as LoadPNG and LoadQGSImage
// do. A width or height of 0 is accepted, a negative one is not.
int CDIB::Create(int32_t nNewWidth, int32_t nNewHeight, int32_t nBits) {
    if (lpImage) return CDIBERR_HOLDS;
    uint32_t nColors;
    switch (nBits) {
    case 1: nColors = 2; break;
    case 4: nColors = 16; break;
    case 8: nColors = 256; break;
    case 16:
    case 24: nColors = 0; break;
    default: return CDIBERR_DEPTH;
    }
    dwImageSize = 0;
    int64_t w = nNewWidth, h = nNewHeight;
    if (w < 0 || h < 0 || w > PICTURE_MAX_SIDE || h > PICTURE_MAX_SIDE || w * h > PICTURE_MAX_PIXELS)
        return CDIBERR_NOMEMORY;
    int64_t nRows = h * PictureRowBytes(w, nBits);
    // Must precede the narrowing to 32 bits below, which relies on the pixel bytes being within
    // the limit.
    if (static_cast<uint64_t>(nRows) > PICTURE_MAX_PIXEL_BYTES) return CDIBERR_NOMEMORY;
    uint32_t nOffset = BMP_HEADERS_SIZE + nColors * 4;
    uint32_t nSize = nOffset + static_cast<uint32_t>(nRows);
    uint8_t* p = static_cast<uint8_t*>(std::malloc(nSize));
    if (!p) return CDIBERR_NOMEMORY;
    // Clears headers and table only; the header fields not set below, such as the compression,
    // stay 0.
    std::memset(p, 0, nOffset);
    p[0] = 'B';
    p[1] = 'M';
    PicturePut32(p + 2, nSize);
    PicturePut32(p + 10, nOffset);
    PicturePut32(p + 14, 40);
    PicturePut32(p + 18, static_cast<uint32_t>(w));
    PicturePut32(p + 22, static_cast<uint32_t>(h));
    PicturePut16(p + 26, 1);
    PicturePut16(p + 28, static_cast<uint32_t>(nBits));
    uint8_t* table = p + BMP_HEADERS_SIZE;
    if (nBits == 1) {
        // Entry 1 becomes white and entry 0 stays black from the memset.
        table[4] = table[5] = table[6] = 0xFF;
    } else {
        // Writes 16-bit numbers 0, 1, 2 and so on, two bytes apart: at 8 bits they take 512 of the
        // table's 1024 bytes and the rest stays 0. The loaders put real colours over them where
        // the picture has a palette.
        for (uint32_t i = 0; i < nColors; i++) PicturePut16(table + 2 * i, i);
    }
    lpImage = p;
    dwImageSize = nSize;
    wOwns = 1;
    nWidth = static_cast<int32_t>(w);
    nHeight = static_cast<int32_t>(h);
    wBitCount = static_cast<uint16_t>(nBits);
    return 0;
}

// Takes dwColour as a raw pixel value or palette index of the image's depth, with no conversion.
// Up to 8 bits the row padding is filled too; at 16 and 24 bits it is left as it was. A 32-bit
// image, which Attach can bring in, is not changed.
void CDIB::ColorFill(uint32_t dwColour) {
    if (!lpImage) {
        DebugOutputWrite("未确保范围。CDIB::ColorFill\n"_cp936);
        return;
    }
    uint8_t* bits = Bits();
    uint32_t nRow = RowBytes();
    uint64_t nAll = uint64_t{nRow} * static_cast<uint32_t>(nHeight);
    switch (wBitCount) {
    case 1: std::memset(bits, dwColour ? 0xFF : 0, nAll); break;
    // Multiplying by 17 puts the index in both halves of the byte: 5 gives 85, which is 0x55.
    case 4: std::memset(bits, static_cast<int>((dwColour & 0xF) * 17), nAll); break;
    case 8: std::memset(bits, static_cast<int>(dwColour & 0xFF), nAll); break;
    case 16:
    case 24: {
        uint32_t n = wBitCount / 8;
        uint8_t px[4];
        // Stores the colour low byte first, so the first two or three bytes are the pixel just as
        // it lies in memory.
        PicturePut32(px, dwColour);
        for (int32_t y = 0; y < nHeight; y++) {
            uint8_t* row = bits + uint64_t{nRow} * y;
            for (int32_t x = 0; x < nWidth; x++) std::memcpy(row + uint64_t{n} * x, px, n);
        }
        break;
    }
    default: break;
    }
}

// Counts y from the top, while the rows are stored bottom-up: in a 480-row image y = 0 reads
// stored row 479. The largest result is 0xFFFFFF, so -1 cannot be mistaken for a pixel. It also
// stands for depths other than 8, 16 and 24.
int32_t CDIB::GetPixel(int32_t x, int32_t y) const {
    if (!lpImage || x < 0 || y < 0 || x >= nWidth || y >= nHeight) return -1;
    const uint8_t* row = Bits() + uint64_t{RowBytes()} * static_cast<uint32_t>(nHeight - 1 - y);
    switch (wBitCount) {
    case 8: return row[x];
    case 16: return PictureLe16(row + 2 * uint64_t(x));
    case 24: {
        const uint8_t* p = row + 3 * uint64_t(x);
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    default: return -1;
    }
}

// Turns a top-down image round in place, in the buffer it was given, so an attached caller's
// memory changes as well. ColorFill and GetPixel count on the positive height it leaves.
int CDIB::MakeBottomUp() {
    if (!lpImage || nHeight >= 0) return 0;
    uint32_t nRow = RowBytes();
    int32_t h = -nHeight;
    // Asks for at least one byte, since malloc(0) may return null and would look like a lack of
    // memory. Allocating before the first swap means a failure leaves the rows untouched.
    uint8_t* tmp = static_cast<uint8_t*>(std::malloc(nRow ? nRow : 1));
    if (!tmp) return CDIBERR_NOMEMORY;
    uint8_t* bits = Bits();
    // Swaps from both ends towards the middle: with 5 rows, 0 with 4 and 1 with 3, while row 2
    // stays in place.
    for (int32_t i = 0, j = h - 1; i < j; i++, j--) {
        uint8_t* a = bits + uint64_t{nRow} * i;
        uint8_t* b = bits + uint64_t{nRow} * j;
        std::memcpy(tmp, a, nRow);
        std::memcpy(a, b, nRow);
        std::memcpy(b, tmp, nRow);
    }
    std::free(tmp);
    nHeight = h;
    // The height in the image's own header must follow, or the stored BMP would still call itself
    // top-down.
    PicturePut32(lpImage + 22, static_cast<uint32_t>(h));
    return 0;
}

// Takes a checked image as the CDIB's own; on a failure of MakeBottomUp the CDIB is empty again.
int CDIB::AdoptChecked(uint8_t* lpBmpImage, uint32_t dwSize, uint16_t wOwnsFlag) {
    BMPGEOMETRY g;
    ReadHeaders(lpBmpImage, &g);
    lpImage = lpBmpImage;
    dwImageSize = dwSize;
    nWidth = g.info.biWidth;
    nHeight = g.info.biHeight;
    wBitCount = g.info.biBitCount;
    wOwns = wOwnsFlag;
    int rc = MakeBottomUp();
    if (rc != 0) {
        // Forgets the buffer without freeing it, because on failure it still belongs to the
        // caller; LoadBMP frees it itself, and a pointer kept here would be freed again by
        // Release.
        lpImage = nullptr;
        dwImageSize = 0;
        nWidth = nHeight = 0;
        wBitCount = 0;
        wOwns = 1;
    }
    return rc;
}

// Takes a BMP image in memory without copying it. The length comes from the image's own bfSize
// field, so the buffer must really hold that many bytes. With a nonzero wOwnsFlag the CDIB frees
// it later; after any failure it remains the caller's.
int CDIB::Attach(uint8_t* lpBmpImage, uint16_t wOwnsFlag) {
    if (lpImage) return CDIBERR_HOLDS;
    if (!lpBmpImage || lpBmpImage[0] != 'B' || lpBmpImage[1] != 'M') return CDIBERR_NOTBMP;
    uint32_t dwSize = PictureLe32(lpBmpImage + 2);
    if (dwSize < BMP_HEADERS_SIZE || CheckBmp(lpBmpImage, dwSize, false) != 0) return CDIBERR_NOTBMP;
    return AdoptChecked(lpBmpImage, dwSize, wOwnsFlag);
}

// The first steps of the whole-file loaders: nothing held, a name, then the size, open, allocate
// and read.
int CDIB::ReadWholeFile(const char* lpszPath, uint8_t** lplpData, uint32_t* lpdwSize) {
    *lplpData = nullptr;
    *lpdwSize = 0;
    if (lpImage) return CDIBERR_HOLDS;
    if (!lpszPath || !*lpszPath) return CDIBERR_NONAME;
    // The size comes from the open file itself: the same answers as asking the directory first
    // (a missing, empty or irregular file is no file), with one lookup of the name instead of two.
    FILE* fp = FileOpenQuiet(lpszPath, "rb");
    if (!fp) return CDIBERR_NOFILE;
    struct stat st;
    // Sizes that don't fit in 32 bits count as no file, while smaller ones above the limit are a
    // read error in the next check.
    if (fstat(fileno(fp), &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) >= (uint64_t{1} << 32)) {
        std::fclose(fp);
        return CDIBERR_NOFILE;
    }
    if (static_cast<uint64_t>(st.st_size) > PICTURE_MAX_FILE_BYTES) {
        std::fclose(fp);
        return CDIBERR_READ;
    }
    const uint32_t dwSize = static_cast<uint32_t>(st.st_size);
    uint8_t* data = static_cast<uint8_t*>(std::malloc(dwSize));
    if (!data) {
        std::fclose(fp);
        return CDIBERR_NOMEMORY;
    }
    size_t n = std::fread(data, 1, dwSize, fp);
    std::fclose(fp);
    // A short read, for example when the file shrank after fstat, fails as a whole; no partial
    // data is handed out.
    if (n != dwSize) {
        std::free(data);
        return CDIBERR_READ;
    }
    *lplpData = data;
    *lpdwSize = dwSize;
    // From here the caller owns the buffer and must free it or hand it to AdoptChecked.
    return 0;
}

int CDIB::LoadBMP(const char* lpszPath) {
    uint8_t* data;
    uint32_t dwSize;
    int rc = ReadWholeFile(lpszPath, &data, &dwSize);
    if (rc != 0) return rc;
    rc = CheckBmp(data, dwSize, true);
    // On success the buffer becomes the CDIB's own image; on any failure, of the check or of the
    // adoption, the next line frees it.
    if (rc == 0) rc = AdoptChecked(data, dwSize, 1);
    if (rc != 0) std::free(data);
    return rc;
}

int CDIB::LoadPNG(const char* lpszPath) {
    if (lpImage) return CDIBERR_HOLDS;
    if (!lpszPath || !*lpszPath) return CDIBERR_NONAME;
    if (GetImageFileSize(lpszPath) == 0) return CDIBERR_NOFILE;
    PNGINFO info;
    PNGIMAGE* png = PngOpen(lpszPath, &info);
    if (!png) return CDIBERR_NOFILE;
    int rc = Create(info.wWidth, info.wHeight, info.byBits);
    if (rc == 0) {
        BMPCOLOR* table = ColorTable();
        uint32_t nCount = PngGetPaletteCount(png);
        // At 16 and 24 bits the table size is 0, so no entry is written over the pixels that begin
        // there.
        uint32_t nTable = wBitCount <= 8 ? 1u << wBitCount : 0;
        for (uint32_t i = 0; i < nCount && i < nTable; i++) {
            const uint8_t* e = PngGetPaletteEntry(png, i);
            // PNG palettes are stored red first and BMP tables blue first, hence the reversed
            // order.
            table[i] = {e[2], e[1], e[0], 0};
        }
        uint32_t nRow = RowBytes();
        // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes. The rest of the
        // row is padding, cleared below because Create leaves it uninitialised.
        uint32_t nUsed = static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(nWidth)} * wBitCount + 7) / 8);
        uint8_t* bits = Bits();
        for (int32_t y = 0; y < nHeight; y++) {
            // Picture rows come top first and go in from the last stored row backwards, giving the
            // bottom-up order.
            uint8_t* dst = bits + uint64_t{nRow} * (nHeight - 1 - y);
            const uint8_t* src = PngGetRow(png, y, PngRowIdentity, nullptr);
            std::memcpy(dst, src, nUsed);
            std::memset(dst + nUsed, 0, nRow - nUsed);
        }
    }
    PngClose(png);
    return rc;
}

// Decodes into a temporary picture, then copies palette and rows into a new BMP image. Nothing of
// lpPicture is kept, so the caller may free it straight after. Each way out after the decoding has
// to free the temporary.
int CDIB::LoadQGSImage(const void* lpPicture, uint32_t dwSize) {
    if (lpImage) return CDIBERR_HOLDS;
    QGSIMAGE qgs;
    if (QGSDecode(lpPicture, dwSize, &qgs) != 0) {
        QGSFree(&qgs);
        return CDIBERR_READ;
    }
    QGSHEADER h;
    QGSReadHeader(lpPicture, &h);
    int32_t nBits;
    switch (QGSPixelFormat(h.dwFlags)) {
    case QGS_FMT_24: nBits = 24; break;
    case QGS_FMT_16: nBits = 16; break;
    case QGS_FMT_8: nBits = 8; break;
    case QGS_FMT_4: nBits = 4; break;
    // A known format, but one Create cannot make, so it is reported as a wrong depth rather than
    // as broken data.
    case QGS_FMT_32: QGSFree(&qgs); return CDIBERR_DEPTH;
    default: QGSFree(&qgs); return CDIBERR_READ;
    }
    int rc = Create(h.wWidth, h.wHeight, nBits);
    if (rc != 0) {
        QGSFree(&qgs);
        return rc;
    }
    if ((h.dwFlags & QGSF_PALETTE) && nBits <= 8) {
        uint32_t nFormat = QGSPaletteFormat(h.dwFlags);
        if (!QGSPaletteEntryBytes(nFormat) || !qgs.lpPalette) {
            QGSFree(&qgs);
            // Create has already succeeded here, so the half-filled image must go, or the CDIB
            // would hold it after a failed load.
            Release();
            return CDIBERR_READ;
        }
        BMPCOLOR* table = ColorTable();
        const uint8_t* pal = qgs.lpPalette;
        for (uint32_t i = 0; i < (1u << nBits); i++) {
            if (nFormat == QGS_PAL_4BYTE) {
                // The stored order is already that of the table, so unlike in LoadPNG the bytes
                // are not reversed; the fourth is set to 0.
                table[i] = {pal[4 * i], pal[4 * i + 1], pal[4 * i + 2], 0};
            } else if (nFormat == QGS_PAL_3BYTE) {
                table[i] = {pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], 0};
            } else {
                uint32_t v = PictureLe16(pal + 2 * i);
                // Five bits per colour, lowest bits first, each moved up by 3: 31 becomes 248, so
                // 0x7FFF gives 248, 248, 248.
                table[i] = {static_cast<uint8_t>((v & 0x1F) << 3), static_cast<uint8_t>(((v >> 5) & 0x1F) << 3),
                            static_cast<uint8_t>(((v >> 10) & 0x1F) << 3), 0};
            }
        }
    }
    uint32_t nRow = RowBytes();
    uint8_t* bits = Bits();
    if ((h.dwFlags & QGSF_PIXELS) && qgs.lpPixels) {
        uint32_t nUsed = static_cast<uint32_t>((uint64_t{h.wWidth} * nBits + 7) / 8);
        for (int32_t y = 0; y < nHeight; y++) {
            uint8_t* dst = bits + uint64_t{nRow} * (nHeight - 1 - y);
            // Source rows are h.wStride apart and target rows nRow apart, so only the bytes in use
            // are copied, row by row.
            std::memcpy(dst, qgs.lpPixels + uint64_t{h.wStride} * y, nUsed);
            std::memset(dst + nUsed, 0, nRow - nUsed);
        }
    } else {
        // A picture without pixel data still loads, as an image of zeros.
        std::memset(bits, 0, uint64_t{nRow} * nHeight);
    }
    QGSFree(&qgs);
    return 0;
}

int CDIB::LoadQGSFile(const char* lpszPath) {
    uint8_t* data;
    uint32_t dwSize;
    int rc = ReadWholeFile(lpszPath, &data, &dwSize);
    if (rc != 0) return rc;
    rc = LoadQGSImage(data, dwSize);
    // Freed whatever the result, since the CDIB holds its own copy.
    std::free(data);
    return rc;
}

// Picks the loader by the extension, in either case of letters, and accepts only an image of
// exactly nBits. Success is 1 here, not 0 as in the single loaders.
int CDIB::LoadImage(const char* lpszPath, int32_t nBits) {
    if (!lpszPath || !*lpszPath) return CDIBERR_NONAME;
    const char* ext = GetImageFileExtension(lpszPath);
    int rc;
    if (strcasecmp(ext, "bmp") == 0)
        rc = LoadBMP(lpszPath);
    else if (strcasecmp(ext, "png") == 0)
        rc = LoadPNG(lpszPath);
    else if (strcasecmp(ext, "qgs") == 0)
        rc = LoadQGSFile(lpszPath);
    else if (strcasecmp(ext, "jpg") == 0)
        return CDIBERR_JPEGDEPTH;
    else
        return CDIBERR_NONAME;
    // Returns before the Release below, so after CDIBERR_HOLDS the image that was already there is
    // kept.
    if (rc != 0) return rc;
    if (wBitCount == nBits) return 1;
    // A 24-bit BMP asked for with nBits 8 loads first and is then dropped, leaving the CDIB empty
    // for another try.
    Release();
    return CDIBERR_DEPTH;
}
