// The bitmaps' PNG reader: the shared decoder without reports, and rows on request.
#include "display/png_dib.h"

#include <cstdlib>
#include <cstring>

#include "foundation/file.h"

// The caller owns the returned record and gives it back through PngClose. A failed decode has
// already released the blocks inside the record, so here only the record itself is freed.
PNGIMAGE* PngOpen(const char* lpszPath, PNGINFO* lpInfo) {
    if (!lpInfo) return nullptr;
    PNGIMAGE* img = static_cast<PNGIMAGE*>(std::calloc(1, sizeof(PNGIMAGE)));
    if (!img) return nullptr;
    FILE* fp = FileOpenQuiet(lpszPath, "rb");
    if (!fp) {
        std::free(img);
        return nullptr;
    }
    int ok = DecodePng(lpszPath, fp, img, PNGFAIL_SILENT);
    std::fclose(fp);
    if (!ok) {
        std::free(img);
        return nullptr;
    }
    lpInfo->wZero = 0;
    lpInfo->byPalette = img->dwPaletteCount ? 1 : 0;
    // This is the depth of the stored rows, not the file's: a 2-bit file gives 4 and a 16-bit grey
    // file gives 8.
    lpInfo->byBits = static_cast<uint8_t>(img->dwDepth);
    lpInfo->wWidth = static_cast<uint16_t>(img->dwWidth);
    lpInfo->wHeight = static_cast<uint16_t>(img->dwHeight);
    return img;
}

uint8_t* PngRowIdentity(uint8_t* lpRow, uint8_t*, const uint8_t*, void*) { return lpRow; }

// A result in the row buffer lasts only until the next row is fetched, since the image has a
// single such buffer. The callback is not used for true colour.
uint8_t* PngGetRow(PNGIMAGE* img, uint32_t nRow, PNGROWPROC lpfnRow, void* lpUser) {
    if (!img || !img->lpRows || nRow >= img->dwHeight) return nullptr;
    uint8_t* row = img->lpRows[nRow];
    uint8_t* out = img->lpRowBuffer;
    const uint32_t w = img->dwWidth;
    if (img->dwPaletteCount == 0) {
        std::memcpy(out, row, size_t{w} * 3);
        return out;
    }
    if (lpfnRow) return lpfnRow(row, out, img->lpPalette, lpUser);
    const uint32_t d = img->dwDepth;
    const uint32_t perByte = 8 / d;
    const uint32_t mask = (1u << d) - 1;
    for (uint32_t x = 0; x < w; x++) {
        // Leftmost pixels sit in the highest bits. At depth 4, x = 2 reads byte 1 shifted by 4,
        // and x = 3 reads the same byte shifted by 0.
        uint32_t index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * d)) & mask;
        const uint8_t* c = img->lpPalette + 3 * index;
        out[3 * size_t{x}] = c[2];
        out[3 * size_t{x} + 1] = c[1];
        out[3 * size_t{x} + 2] = c[0];
    }
    return out;
}

uint32_t PngGetPaletteCount(const PNGIMAGE* img) { return img ? img->dwPaletteCount : 0; }

const uint8_t* PngGetPaletteEntry(const PNGIMAGE* img, uint32_t i) {
    if (!img || i >= img->dwPaletteCount) return nullptr;
    return img->lpPalette + 3 * size_t{i};
}

void PngClose(PNGIMAGE* img) {
    if (!img) return;
    FreePngImage(img);
    std::free(img);
}
