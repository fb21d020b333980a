// The shared PNG decoder (libpng 1.6) and the row conversion of the surfaces.
#include "display/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "display/picture_limits.h"
#include "display/png_dib.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "platform/debug_output.h"

namespace {

// Lives on DecodePng's stack and is reached through libpng's error pointer, which is valid because
// the read structure is destroyed before DecodePng returns.
struct PNGCONTEXT {
    int nFailure;
};

// Text beyond the 512-byte line is cut off by snprintf.
void WriteLibraryText(png_structp png, png_const_charp lpszText) {
    const PNGCONTEXT* ctx = static_cast<const PNGCONTEXT*>(png_get_error_ptr(png));
    if (ctx->nFailure != PNGFAIL_REPORT || !lpszText) return;
    char line[512];
    std::snprintf(line, sizeof line, "%s\n", lpszText);
    DebugOutputWrite(line);
}

// libpng does not expect its error handler to return, so control jumps to the setjmp in DecodePng,
// which releases everything.
[[noreturn]] void PngErrorProc(png_structp png, png_const_charp lpszText) {
    WriteLibraryText(png, lpszText);
    png_longjmp(png, 1);
}

void PngWarningProc(png_structp png, png_const_charp lpszText) { WriteLibraryText(png, lpszText); }

// libpng's own blocks go through here. libpng 1.6 turns an oversized ancillary chunk into a
// warning and then allocates its whole length; refusing such a block makes it skip the chunk.
constexpr size_t PNG_LIBRARY_BLOCK_MAX = size_t{16} << 20;

// The record's own pixel blocks do not pass through this limit: AllocPngImage takes them from
// calloc under its own bound.
png_voidp PngMalloc(png_structp, png_alloc_size_t n) { return n <= PNG_LIBRARY_BLOCK_MAX ? std::malloc(n) : nullptr; }

void PngFree(png_structp, png_voidp p) { std::free(p); }

void Report(int nFailure, int nNumber, const char* lpDetail) {
    if (nFailure == PNGFAIL_REPORT) PostErrorReportThroughBracket(nNumber, lpDetail, "", 1, -1);
}

// Widens a row of 2-bit pixels, read into the start of the row, to 4-bit pixels of the same value,
// from the end so that no source byte is overwritten before it is read.
void Widen2Bit(uint8_t* lpRow, uint32_t nWidth, size_t nRowBytes) {
    // With a width of 5, nOut is 3. Byte 2 takes pixel 4 from source byte 1 and gets a low half of
    // 0, byte 1 takes pixels 2 and 3 from source byte 0, and byte 0 takes pixels 0 and 1 from that
    // same byte last.
    size_t nOut = (nWidth + 1) / 2;
    for (size_t k = nOut; k-- > 0;) {
        uint32_t src = lpRow[k / 2];
        uint32_t shift = (k & 1) ? 2 : 6;  // pixels 2k and 2k+1 sit in the high or the low half
        uint32_t hi = (src >> shift) & 3;
        uint32_t lo = 2 * k + 1 < nWidth ? (src >> (shift - 2)) & 3 : 0;
        lpRow[k] = static_cast<uint8_t>(hi << 4 | lo);
    }
    // Clears what is left up to the padded row length, so no stray bits of the narrow row remain
    // behind the widened pixels.
    std::memset(lpRow + nOut, 0, nRowBytes - nOut);
}

// The steps after the error return point. Holds nothing with a destructor, since libpng errors
// leave it by longjmp.
void DecodeSteps(png_structp png, png_infop info, png_infop endInfo, PNGIMAGE* img, int nFailure) {
    // The signature test has already consumed the eight bytes from the file, so libpng must be
    // told not to look for them again.
    png_set_sig_bytes(png, CheckPngSignature(png));
    // Has to be set before png_read_info, which checks the header's width and height against these
    // limits.
    png_set_user_limits(png, PICTURE_MAX_SIDE, PICTURE_MAX_SIDE);
    png_read_info(png, info);
    png_uint_32 width, height;
    int nBitDepth, nColorType;
    png_get_IHDR(png, info, &width, &height, &nBitDepth, &nColorType, nullptr, nullptr, nullptr);
    if (!PictureSizeFits(width, height)) png_error(png, "Image too large");
    img->dwWidth = width;
    img->dwHeight = height;
    if (nColorType == PNG_COLOR_TYPE_RGB || nColorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        img->dwDepth = 24;
        img->dwPaletteCount = 0;
    } else if (nBitDepth == 2) {
        // The stored rows have no 2-bit form. Such pixels are widened to 4 bits after reading,
        // with indices still 0 to 3, so the later palette entries go unused.
        img->dwDepth = 4;
        img->dwPaletteCount = 16;
    } else if (nBitDepth == 16) {
        // Only grey images arrive here, since 16-bit true colour was taken above and PNG palettes
        // stop at 8 bits. The samples are cut to their high byte, which then serves as an index
        // into 256 greys.
        img->dwDepth = 8;
        img->dwPaletteCount = 256;
    } else {
        img->dwDepth = nBitDepth;
        img->dwPaletteCount = 1u << nBitDepth;
    }
    // Needs the width, depth and palette count set above, because every block size is derived from
    // them.
    if (!AllocPngImage(img)) {
        Report(nFailure, ERRID_NOMEMORY, "");
        png_error(png, "Out of memory");
    }
    // The transformations must be requested before png_read_update_info, which works out the row
    // size that results from them.
    if (nColorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (nBitDepth == 16) png_set_strip_16(png);
    if (nColorType == PNG_COLOR_TYPE_RGB || nColorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Keeps png_read_image from writing past a row. A smaller size is normal: rows are padded to
    // four bytes, and 2-bit rows are read narrow into 4-bit space.
    if (png_get_rowbytes(png, info) > img->nRowBytes) png_error(png, "Unexpected row size");

    if (img->dwPaletteCount) {
        std::memset(img->lpPalette, 0, img->dwPaletteCount * 3);
        if (nColorType == PNG_COLOR_TYPE_PALETTE) {
            png_colorp plte = nullptr;
            int nEntries = 0;
            if (png_get_PLTE(png, info, &plte, &nEntries) && plte) {
                // A palette may be shorter than the depth allows. With 10 entries in a 4-bit
                // image, entries 10 to 15 stay black. The limit also prevents writing past the
                // allocated palette.
                uint32_t n = static_cast<uint32_t>(nEntries) < img->dwPaletteCount ? nEntries : img->dwPaletteCount;
                for (uint32_t i = 0; i < n; i++) {
                    img->lpPalette[3 * i] = plte[i].red;
                    img->lpPalette[3 * i + 1] = plte[i].green;
                    img->lpPalette[3 * i + 2] = plte[i].blue;
                }
            }
        } else {
            // The cast works because png_color is three bytes in the order R, G, B. A 2-bit image
            // gets four greys, 0, 85, 170 and 255, which match the indices kept by the widening.
            png_build_grayscale_palette(nBitDepth == 16 ? 8 : nBitDepth,
                                        reinterpret_cast<png_colorp>(img->lpPalette));
        }
    }
    // libpng delivers the top row first, and the row pointers run backwards through the pixel
    // block, so the image lands bottom-up without a separate flip.
    png_read_image(png, img->lpRows);
    if (nBitDepth == 2) {
        for (uint32_t y = 0; y < img->dwHeight; y++) Widen2Bit(img->lpRows[y], img->dwWidth, img->nRowBytes);
    }
    // Reads the chunks after the pixels too, so an error there fails the whole decode even though
    // the rows are complete.
    png_read_end(png, endInfo);
}

}  // namespace

// The signature at byte 0, or after a 128-byte prefix. Raises a libpng error when there is none.
int CheckPngSignature(png_struct_def* png) {
    // Holds the first 136 bytes of the file. When the first test fails, 128 more bytes are read
    // behind the first 8, so head + 128 is file byte 128, and the file position ends just after
    // the signature in both cases.
    uint8_t head[8 + 128];
    PngReadData(png, head, 8);
    if (png_sig_cmp(head, 0, 8) == 0) return 8;
    PngReadData(png, head + 8, 128);
    if (png_sig_cmp(head + 128, 0, 8) == 0) return 8;
    png_error(png, "Not a PNG file");
}

// Relies on png_init_io having stored the file. An error leaves by longjmp, so callers need no
// result check.
void PngReadData(png_struct_def* png, uint8_t* lpBuffer, size_t n) {
    FILE* fp = static_cast<FILE*>(png_get_io_ptr(png));
    if (!fp || std::fread(lpBuffer, 1, n, fp) != n) png_error(png, "PNG file read");
}

// Every return of 0 leaves no block allocated. Rows are padded to four bytes: 5 pixels at 24 bits
// need 15 bytes and take 16.
int AllocPngImage(PNGIMAGE* img) {
    img->nRowBytes = static_cast<size_t>(PictureRowBytes(img->dwWidth, img->dwDepth));
    img->nImageBytes = img->nRowBytes * img->dwHeight;
    if (img->nImageBytes > PICTURE_MAX_PIXEL_BYTES || img->dwPaletteCount > 256) return 0;
    if (img->dwPaletteCount) {
        img->lpPalette = static_cast<uint8_t*>(std::calloc(img->dwPaletteCount, 3));
        if (!img->lpPalette) return 0;
    }
    // Sizes of zero are raised to one because calloc may return NULL for an empty request, which
    // would look like a lack of memory.
    img->lpRows = static_cast<uint8_t**>(std::calloc(img->dwHeight ? img->dwHeight : 1, sizeof(uint8_t*)));
    img->lpPixels = static_cast<uint8_t*>(std::calloc(img->nImageBytes ? img->nImageBytes : 1, 1));
    img->lpRowBuffer = static_cast<uint8_t*>(std::calloc(img->dwWidth ? img->dwWidth : 1, 3));
    if (!img->lpRows || !img->lpPixels || !img->lpRowBuffer) {
        FreePngImage(img);
        return 0;
    }
    // With three rows, row 0 points at offset 2 x nRowBytes and row 2 at offset 0.
    for (uint32_t i = 0; i < img->dwHeight; i++)
        img->lpRows[i] = img->lpPixels + (img->dwHeight - 1 - i) * img->nRowBytes;
    return 1;
}

// Releases the blocks but not the record, whose sizes stay. The pointers are cleared so that a
// second call does nothing.
void FreePngImage(PNGIMAGE* img) {
    if (!img) return;
    std::free(img->lpPalette);
    std::free(img->lpRows);
    std::free(img->lpPixels);
    std::free(img->lpRowBuffer);
    img->lpPalette = nullptr;
    img->lpRows = nullptr;
    img->lpPixels = nullptr;
    img->lpRowBuffer = nullptr;
}

// The file stays open for the caller to close. The record's old contents are overwritten without
// being freed, so it must not hold a live image.
int DecodePng(const char* /*lpszPath*/, FILE* fp, PNGIMAGE* lpImage, int nFailure) {
    if (!lpImage) return 0;
    // The error path below frees whatever the record points at, so all pointers have to start as
    // NULL.
    std::memset(lpImage, 0, sizeof *lpImage);
    PNGCONTEXT ctx{nFailure};
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ctx, PngErrorProc, PngWarningProc, nullptr,
                                               PngMalloc, PngFree);
    if (!png) {
        Report(nFailure, ERRID_NOMEMORY, "");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    if (!info || !endInfo) {
        png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
        Report(nFailure, ERRID_NOMEMORY, "");
        return 0;
    }
    // Any libpng error raised from here on comes back to this point. The pointers used in the
    // cleanup are not changed after setjmp, so their values still hold after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        FreePngImage(lpImage);
        Report(nFailure, ERRID_READ, "画像资料(PNG格式)读取失败。"_cp936);
        return 0;
    }
    // Comes before the decode steps, as the signature test already fetches the file from the read
    // structure.
    png_init_io(png, fp);
    DecodeSteps(png, info, endInfo, lpImage, nFailure);
    // Frees libpng's structures only. The pixels and palette were allocated apart from them and
    // stay with the record.
    png_destroy_read_struct(&png, &info, &endInfo);
    return 1;
}

int ReadPngFile(const char* lpszPath, PNGIMAGE* lpImage) {
    if (!lpImage) return 0;
    std::memset(lpImage, 0, sizeof *lpImage);  // an empty record also when the file does not open
    FILEHANDLE file;
    if (!FileOpen(&file, lpszPath, "rb", "ReadPngFile")) return 0;
    int ok = DecodePng(lpszPath, file.fp, lpImage, PNGFAIL_REPORT);
    FileClose(&file, "ReadPngFile");
    return ok;
}

// Differs from PngGetRow in keeping 0, 0, 0 for transparent pixels of palette images. True colour
// is copied as it is, black included.
void ConvertPngRow(PNGIMAGE* img, uint32_t nRow) {
    if (!img || !img->lpRows || nRow >= img->dwHeight) return;
    const uint8_t* src = img->lpRows[nRow];
    uint8_t* out = img->lpRowBuffer;
    const uint32_t w = img->dwWidth;
    if (img->dwPaletteCount == 0) {
        std::memcpy(out, src, size_t{w} * 3);
        return;
    }
    const uint32_t d = img->dwDepth;
    if (d != 1 && d != 4 && d != 8) return;
    const uint32_t perByte = 8 / d;
    const uint32_t mask = (1u << d) - 1;
    for (uint32_t x = 0; x < w; x++) {
        uint32_t shift = (perByte - 1 - x % perByte) * d;
        uint32_t index = (src[x / perByte] >> shift) & mask;
        uint8_t* o = out + 3 * size_t{x};
        if (index == 0) {
            o[0] = o[1] = o[2] = 0;
            continue;
        }
        const uint8_t* c = img->lpPalette + 3 * index;
        o[0] = c[2];
        o[1] = c[1];
        o[2] = c[0];
        // A palette colour of 0, 0, 0 at index 5, for instance, becomes 1, 0, 0, so it is not
        // taken for the transparent index 0.
        if (!o[0] && !o[1] && !o[2]) o[0] = 1;
    }
}
