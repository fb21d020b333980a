// QGS picture decoding: checks, the LZH or plain pixel block, and the fill of a sub-rectangle picture.
#include "display/qgs.h"

#include <cstdlib>
#include <cstring>

#include "display/picture_limits.h"
#include "foundation/lzh.h"

namespace {

// Bytes per pixel used to place a sub-rectangle: 4, 3, 2, 1, 1 for formats 1-5 (at 4 bits x counts bytes).
uint32_t SubrectPixelBytes(uint32_t nFormat) {
    // Entry 0 is only a filler so that the format number can be the index.
    static const uint32_t bytes[6] = {0, 4, 3, 2, 1, 1};
    return nFormat >= 1 && nFormat <= 5 ? bytes[nFormat] : 0;
}

// Bytes of width pixels in a row.
uint64_t PixelRowBytes(uint32_t nFormat, uint64_t nWidth) {
    // Two pixels share a byte and an odd last pixel takes a whole one: a width of 5 gives 3 bytes.
    if (nFormat == QGS_FMT_4) return (nWidth + 1) / 2;
    return nWidth * SubrectPixelBytes(nFormat);
}

// Each row: the width pixels take the fill value by format, the rest of the stride is 0.
void FillRows(const QGSHEADER& h, uint8_t* lpPixels) {
    // Expects a known format and a stride no smaller than the row's pixel bytes, both checked by
    // QGSDecode. Otherwise the subtraction for the tail would wrap.
    uint32_t nFormat = QGSPixelFormat(h.dwFlags);
    uint64_t nRowBytes = PixelRowBytes(nFormat, h.wWidth);
    uint8_t pixel[4];
    uint32_t nPixel = SubrectPixelBytes(nFormat);
    PicturePut32(pixel, h.dwFill);
    // Repeats the low four bits in both halves of the byte, so 7 becomes 0x77 and both pixels get
    // the same index.
    if (nFormat == QGS_FMT_4) pixel[0] = static_cast<uint8_t>((h.dwFill & 0xF) * 0x11);
    for (uint32_t y = 0; y < h.wHeight; y++) {
        uint8_t* row = lpPixels + static_cast<uint64_t>(y) * h.wStride;
        if (nPixel == 1) {
            std::memset(row, pixel[0], nRowBytes);
        } else {
            for (uint64_t x = 0; x < nRowBytes; x += nPixel) std::memcpy(row + x, pixel, nPixel);
        }
        std::memset(row + nRowBytes, 0, h.wStride - nRowBytes);
    }
}

}  // namespace

// The result 0 marks an unknown format, which QGSDecode tests before it relies on pixel sizes.
uint32_t QGSFormatBits(uint32_t nFormat) {
    static const uint32_t bits[6] = {0, 32, 24, 16, 8, 4};
    return nFormat >= 1 && nFormat <= 5 ? bits[nFormat] : 0;
}

uint32_t QGSPaletteEntryBytes(uint32_t nPalFormat) {
    static const uint32_t bytes[4] = {0, 4, 3, 2};
    return nPalFormat >= 1 && nPalFormat <= 3 ? bytes[nPalFormat] : 0;
}

// Reads 36 bytes without a size check, so the caller must know that they are there. Taking each
// field from its byte offset avoids any dependence on structure padding or on the picture's
// alignment.
void QGSReadHeader(const void* lpPicture, QGSHEADER* lpHeader) {
    const uint8_t* p = static_cast<const uint8_t*>(lpPicture);
    lpHeader->szMagic[0] = static_cast<char>(p[0]);
    lpHeader->szMagic[1] = static_cast<char>(p[1]);
    lpHeader->wVersion = PictureLe16(p + 2);
    lpHeader->dwFlags = PictureLe32(p + 4);
    lpHeader->wWidth = PictureLe16(p + 8);
    lpHeader->wHeight = PictureLe16(p + 10);
    lpHeader->wX = PictureLe16(p + 12);
    lpHeader->wY = PictureLe16(p + 14);
    lpHeader->wUnused = PictureLe16(p + 16);
    lpHeader->wRows = PictureLe16(p + 18);
    lpHeader->dwFill = PictureLe32(p + 20);
    lpHeader->wStride = PictureLe16(p + 24);
    lpHeader->wRowBytes = PictureLe16(p + 26);
    lpHeader->dwPalCount = PictureLe32(p + 28);
    lpHeader->wPalOffset = PictureLe16(p + 32);
    lpHeader->wPixOffset = PictureLe16(p + 34);
}

// Tests only the flag. The offset counts from the start of the picture and is not compared with
// its size, which this function does not know.
const uint8_t* QGSGetPalette(const void* lpPicture) {
    const uint8_t* p = static_cast<const uint8_t*>(lpPicture);
    if (!p || !(PictureLe32(p + 4) & QGSF_PALETTE)) return nullptr;
    return p + PictureLe16(p + 32);
}

const uint8_t* QGSGetPixelBlock(const void* lpPicture) {
    const uint8_t* p = static_cast<const uint8_t*>(lpPicture);
    if (!p || !(PictureLe32(p + 4) & QGSF_PIXELS)) return nullptr;
    return p + PictureLe16(p + 34);
}

// The palette result points into the caller's picture, which must therefore outlive the image,
// while the pixels are a separate allocation. All sizes are checked before that allocation. A
// failure after it leaves the buffer in lpOut, so QGSFree is due on errors too.
int QGSDecode(const void* lpPicture, uint32_t dwSize, QGSIMAGE* lpOut) {
    if (!lpPicture || !lpOut) return QGSERR_ARGUMENT;
    const uint8_t* pic = static_cast<const uint8_t*>(lpPicture);
    *lpOut = {pic, nullptr, nullptr};
    if (dwSize < QGS_HEADER_SIZE) return QGSERR_BROKEN;
    QGSHEADER h;
    QGSReadHeader(pic, &h);
    uint32_t nFormat = QGSPixelFormat(h.dwFlags);
    uint32_t nBits = QGSFormatBits(nFormat);

    if (h.dwFlags & QGSF_PALETTE) {
        if (nFormat == QGS_FMT_8 || nFormat == QGS_FMT_4) {
            uint64_t nEntry = QGSPaletteEntryBytes(QGSPaletteFormat(h.dwFlags));
            if (nEntry == 0) return QGSERR_BROKEN;
            // An 8-bit picture with 4-byte entries needs 256 x 4 = 1024 bytes after the palette
            // offset. The count follows from the depth, not from dwPalCount.
            if (h.wPalOffset + (uint64_t{1} << nBits) * nEntry > dwSize) return QGSERR_BROKEN;
        }
        // For formats that are not indexed, an offset outside the picture is no error and just
        // leaves the palette NULL.
        if (h.wPalOffset < dwSize) lpOut->lpPalette = pic + h.wPalOffset;
    }
    // A picture without pixels succeeds with a NULL pixel pointer, so callers must test for it.
    if (!(h.dwFlags & QGSF_PIXELS)) return 0;

    const uint64_t nImage = uint64_t{h.wHeight} * h.wStride;
    const bool bSubrect = (h.dwFlags & QGSF_SUBRECT) != 0;
    if (uint64_t{h.wWidth} * h.wHeight > static_cast<uint64_t>(PICTURE_MAX_PIXELS) ||
        h.wWidth > PICTURE_MAX_SIDE || h.wHeight > PICTURE_MAX_SIDE || nImage > PICTURE_MAX_PIXEL_BYTES)
        return QGSERR_BROKEN;
    // Guarantees that a full row fits its stride, which the row filling depends on. An unknown
    // format has no pixel size to compare, and a whole image of that kind is copied by stride
    // alone.
    if (nBits && h.wStride < PixelRowBytes(nFormat, h.wWidth)) return QGSERR_BROKEN;
    if (h.wPixOffset >= dwSize) return QGSERR_BROKEN;
    uint32_t nPacking = QGSPacking(h.dwFlags);
    if (nPacking != QGS_PACK_NONE && nPacking != QGS_PACK_LZH) return QGSERR_BROKEN;
    uint64_t nStored = nImage;
    if (bSubrect) {
        if (!nBits) return QGSERR_BROKEN;
        // The rectangle must lie inside the image in both directions. With wX = 10, 3-byte pixels
        // and 60 bytes per row, the stride has to be at least 90.
        if (uint64_t{h.wY} + h.wRows > h.wHeight) return QGSERR_BROKEN;
        if (uint64_t{h.wX} * SubrectPixelBytes(nFormat) + h.wRowBytes > h.wStride) return QGSERR_BROKEN;
        // A sub-rectangle stores only its own rows, without the stride padding of the full image.
        nStored = uint64_t{h.wRows} * h.wRowBytes;
    }
    const uint8_t* block = pic + h.wPixOffset;
    const uint32_t nBlock = dwSize - h.wPixOffset;
    uint64_t nUnpacked = nStored;
    if (nPacking == QGS_PACK_NONE) {
        if (nStored > nBlock) return QGSERR_BROKEN;
    } else {
        if (nBlock < 4) return QGSERR_BROKEN;
        // The packed block starts with its unpacked size in the low 31 bits. A whole image must
        // match it exactly, while a sub-rectangle may unpack to more than its rows need, and the
        // surplus is ignored.
        nUnpacked = PictureLe32(block) & 0x7FFFFFFFu;
        if (bSubrect ? (nUnpacked < nStored || nUnpacked > PICTURE_MAX_PIXEL_BYTES) : nUnpacked != nImage)
            return QGSERR_BROKEN;
    }

    // An image with no bytes gets no buffer and still succeeds, so malloc is never asked for zero
    // bytes.
    if (nImage) {
        lpOut->lpPixels = static_cast<uint8_t*>(std::malloc(nImage));
        if (!lpOut->lpPixels) return QGSERR_NOMEMORY;
    }
    if (!bSubrect) {
        // The whole image: straight into the pixel buffer.
        if (nPacking == QGS_PACK_NONE) {
            if (nImage) std::memcpy(lpOut->lpPixels, block, nImage);
        } else if (nImage) {
            if (LzhDecodeBlock(block, nBlock, lpOut->lpPixels, static_cast<uint32_t>(nImage)) != nImage)
                return QGSERR_BROKEN;
        }
        return 0;
    }

    // Points either at the plain rows inside the picture or at the temporary unpacked copy, so the
    // row copy below serves both.
    const uint8_t* source = block;
    uint8_t* unpacked = nullptr;
    if (nPacking == QGS_PACK_LZH && nUnpacked) {
        unpacked = static_cast<uint8_t*>(std::malloc(nUnpacked));
        if (!unpacked) return QGSERR_NOMEMORY;
        // Any length other than the announced one counts as broken, since the row copy reads from
        // this buffer on the strength of that size.
        if (LzhDecodeBlock(block, nBlock, unpacked, static_cast<uint32_t>(nUnpacked)) != nUnpacked) {
            std::free(unpacked);
            return QGSERR_BROKEN;
        }
        source = unpacked;
    }
    if (nImage) {
        // The fill has to come first because it covers whole rows and would wipe out the rectangle
        // copied over it.
        FillRows(h, lpOut->lpPixels);
        // At 4 bits wX counts bytes, so a value of 3 starts at pixel 6.
        uint64_t nLeft = uint64_t{h.wX} * SubrectPixelBytes(nFormat);
        for (uint32_t i = 0; i < h.wRows; i++)
            std::memcpy(lpOut->lpPixels + (uint64_t{h.wY} + i) * h.wStride + nLeft,
                        source + uint64_t{i} * h.wRowBytes, h.wRowBytes);
    }
    // Still NULL for plain rows, where free does nothing.
    std::free(unpacked);
    return 0;
}

// Only the pixels belong to the image. The palette lies in the caller's picture and is left alone,
// and clearing the pointer makes a repeated call harmless.
void QGSFree(QGSIMAGE* lpImage) {
    if (!lpImage) return;
    std::free(lpImage->lpPixels);
    lpImage->lpPixels = nullptr;
}
