/*
 * Loads picture files into the surfaces of a picture slot. LoadPictureFile picks a loader by
 * extension; the loader reads or decodes the file and gives FitInto a function that returns one
 * source pixel, and FitInto creates the surface and converts to the display's depth. Pixel value 0
 * stands for transparent throughout, so opaque pixels that would pack to 0 are stored as 1. The
 * grey, sepia, dark and white variants are copied from the base surface and therefore come after
 * it. Loading may run on the worker thread, which takes the frame lock to change a slot's flags.
 */
#include "presentation/picture_file.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "display/jpeg_reader.h"
#include "display/picture_limits.h"
#include "display/pixel_format.h"
#include "display/png_image.h"
#include "display/qgs.h"
#include "display/effects.h"
#include "display/standins.h"
#include "foundation/app_exit.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "foundation/folders.h"
#include "foundation/syserror_text.h"
#include "platform/main_thread.h"
#include "presentation/async_load.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_slot.h"

namespace {

// One source pixel: its channels and whether the source counts it transparent.
struct SrcPixel {
    // Channels hold 8-bit values. The order b, g, r matters, because the pixel functions fill this
    // struct by position.
    uint32_t b, g, r;
    bool bTransparent;
};

// Writes exactly Bytes bytes, so a 24-bit pixel at the end of a row does not touch what follows.
// memcpy is used because the address need not be aligned.
template <int Bytes>
inline void StorePixel(uint8_t* p, uint32_t v) {
    if constexpr (Bytes == 2) {
        uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (Bytes == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// The pixel-format globals, copied once per picture so that the loop keeps them in registers
// (stores through the surface's bytes could otherwise alias them).
struct PackFormat {
    uint32_t dwRedMask, dwGreenMask, dwBlueMask;
    // A loss is the number of low bits a channel gives up, a shift the position of what remains.
    uint32_t nRedShift, nGreenShift, nBlueShift, nRedLoss, nGreenLoss, nBlueLoss;
};

// The values are given by position and must keep the order of the struct's fields.
PackFormat CurrentPackFormat() {
    return PackFormat{g_dwRedMask, g_dwGreenMask, g_dwBlueMask, g_byRedShift, g_byGreenShift,
                      g_byBlueShift, g_byRedLoss, g_byGreenLoss, g_byBlueLoss};
}

// With a 5-bit red channel at bit 11 (loss 3, shift 11), red 255 becomes 31 << 11 = 0xF800.
inline uint32_t Pack(const PackFormat& f, uint32_t r, uint32_t g, uint32_t b) {
    return (((r >> f.nRedLoss) << f.nRedShift) & f.dwRedMask) | (((g >> f.nGreenLoss) << f.nGreenShift) & f.dwGreenMask) |
           (((b >> f.nBlueLoss) << f.nBlueShift) & f.dwBlueMask);
}

// Writes width x height pixels; pixel(x, y) gives the source pixel of the surface's row y.
template <int Bytes, class PixelFn>
void ConvertRows(uint8_t* lpBits, int32_t lPitch, uint32_t dwWidth, uint32_t dwHeight, PixelFn pixel) {
    const PackFormat f = CurrentPackFormat();
    for (uint32_t y = 0; y < dwHeight; ++y) {
        // The 64-bit product keeps the sign of the pitch and cannot overflow on large surfaces.
        uint8_t* lpRow = lpBits + static_cast<int64_t>(y) * lPitch;
        for (uint32_t x = 0; x < dwWidth; ++x) {
            SrcPixel s = pixel(x, y);
            uint32_t v = Pack(f, s.r, s.g, s.b);
            // In a 5-6-5 format the opaque colour 7, 3, 7 loses all its bits and packs to 0;
            // storing 1 keeps it from being read as transparent.
            v = s.bTransparent ? 0 : v == 0 ? 1 : v;  // dark colours stay visible
            StorePixel<Bytes>(lpRow + x * Bytes, v);
        }
    }
}

// The depth is chosen once per picture, outside the pixel loops, so each loop is compiled for a
// fixed pixel size.
template <class PixelFn>
void ConvertAtDepth(uint8_t* lpBits, int32_t lPitch, uint32_t dwWidth, uint32_t dwHeight, PixelFn pixel) {
    switch (g_nBitsPerPixel) {
        case 16: ConvertRows<2>(lpBits, lPitch, dwWidth, dwHeight, pixel); break;
        case 24: ConvertRows<3>(lpBits, lPitch, dwWidth, dwHeight, pixel); break;
        case 32: ConvertRows<4>(lpBits, lPitch, dwWidth, dwHeight, pixel); break;
        default: break;
    }
}

bool DepthSupported() { return g_nBitsPerPixel == 16 || g_nBitsPerPixel == 24 || g_nBitsPerPixel == 32; }

// Maps the two picture indexes in use, 0 and 5, to the slot's fields. For any other index FitInto
// and SetKeyAt do nothing.
DisplaySurface** SlotSurface(PICTURE_SLOT* lpSlot, int nIndex) {
    switch (nIndex) {
        case 0: return &lpSlot->base;
        case 5: return &lpSlot->second;
        default: return nullptr;
    }
}

// Creates the surface, stores it at the index and converts into it. bDescFatal: a failed surface
// description ends the program (JPEG, PNG) instead of storing nothing.
template <class PixelFn>
void FitInto(PICTURE_SLOT* lpSlot, int nIndex, uint32_t dwSurfWidth, uint32_t dwWidth, uint32_t dwHeight,
             uint32_t dwCaps, bool bDescFatal, PixelFn pixel) {
    // All conditions are tested before anything is created, so an early return leaves the slot as
    // it was.
    DisplaySurface** lpp = SlotSurface(lpSlot, nIndex);
    if (!g_lpDD || !lpp || !DepthSupported()) return;
    DisplaySurface* s = Dxg_CreateSurface(dwSurfWidth, dwHeight, 0, dwCaps);
    if (!s) return;
    DisplaySurfaceDesc desc;
    HRESULT32 hr = SurfaceGetDesc(s, &desc);
    // The new surface is not in the slot yet, so it has to be released here.
    if (hr < 0) {
        SurfaceRelease(s);
        if (bDescFatal) PictureDisplayFailure("_dd_surf->GetSurfaceDesc", hr);
        return;
    }
    // The old surface goes only now, when its replacement exists. From here on the slot owns the
    // new one, which is why the failing paths below do not release it.
    if (*lpp) SurfaceRelease(*lpp);
    *lpp = s;
    // This is the picture's own size, without the padding some callers add to the surface width.
    // It is written for index 5 as well, so the slot carries the size of the picture fitted last.
    lpSlot->width = static_cast<uint16_t>(dwWidth);
    lpSlot->height = static_cast<uint16_t>(dwHeight);
    uint8_t* lpBits = nullptr;
    int32_t lPitch = 0;
    hr = SurfaceLock(s, nullptr, &lpBits, &lPitch);
    if (hr < 0) {
        PictureDisplayFailure("Lock", hr);
        return;
    }
    ConvertAtDepth(lpBits, lPitch, dwWidth, dwHeight, pixel);
    hr = SurfaceUnlock(s);
    if (hr < 0) PictureDisplayFailure("Unlock", hr);
}

// FitInto reports no result, so this checks for itself whether a surface is there.
void SetKeyAt(PICTURE_SLOT* lpSlot, int nIndex) {
    DisplaySurface** lpp = SlotSurface(lpSlot, nIndex);
    if (!lpp || !*lpp) return;
    HRESULT32 hr = SurfaceSetColorKey(*lpp, true);
    if (hr < 0) PictureDisplayFailure("lpDDS->SetColorKey", hr);
}

void RefuseColourDepth(const char* lpszName) {
    PostErrorReportThroughBracket(ERRID_COLORDEPTH, lpszName, "", 1, -1);
}

// The loaders carry on after this call and free their file image, so keep their cleanup in place.
void ReportBrokenFile(const char* lpszPath) {
    PostErrorReportThroughBracket(ERRID_FILEBROKEN, lpszPath, "", 1, -1);
    AppExit(-1);
}

inline uint32_t Le16(const uint8_t* p) { return PictureLe16(p); }
inline uint32_t Le32(const uint8_t* p) { return PictureLe32(p); }

// The whole file into memory; NULL after a failing step (reported by the file hooks) or an exit.
uint8_t* ReadWholeFile(const char* lpszPath, uint32_t* lpdwSize) {
    // The caller owns the returned buffer and frees it with std::free. The exit flag is tested
    // along the way so that loading stops once the program is ending.
    FILEHANDLE f{};
    if (!FileOpen(&f, lpszPath, "rb", lpszPath) || g_dwAppExit.load() != 0) {
        FileClose(&f, lpszPath);
        return nullptr;
    }
    // Starting at -1 lets one test below catch both a failed seek and a failed size query.
    int nSize = -1;
    if (FileSeek(&f, 0, SEEK_END, lpszPath)) nSize = FileTell(&f, lpszPath);
    if (nSize < 0 || static_cast<uint64_t>(nSize) > PICTURE_MAX_FILE_BYTES || g_dwAppExit.load() != 0 ||
        !FileSeek(&f, 0, SEEK_SET, lpszPath)) {
        FileClose(&f, lpszPath);
        return nullptr;
    }
    // An empty file gets one byte, so a null pointer means failure and nothing else. Its result is
    // a valid pointer with size 0, which the size checks of the Fit functions reject.
    auto* lp = static_cast<uint8_t*>(std::malloc(nSize > 0 ? nSize : 1));
    if (!lp || (nSize > 0 && !FileRead(&f, lp, static_cast<uint32_t>(nSize), lpszPath)) ||
        g_dwAppExit.load() != 0) {
        std::free(lp);
        FileClose(&f, lpszPath);
        return nullptr;
    }
    FileClose(&f, lpszPath);
    *lpdwSize = static_cast<uint32_t>(nSize);
    return lp;
}

// The QGS header fields the conversion needs.
struct QgsInfo {
    uint32_t dwFormat, dwPalKind, dwWidth, dwHeight, dwStride;
    bool bPalette;
};

// Reads up to byte 25, so the caller must first check the size against QGS_HEADER_SIZE.
QgsInfo ReadQgsInfo(const uint8_t* p) {
    QgsInfo i;
    uint32_t dwFlags = Le32(p + 4);
    i.dwFormat = QGSPixelFormat(dwFlags);
    i.dwPalKind = QGSPaletteFormat(dwFlags);
    i.bPalette = (dwFlags & QGSF_PALETTE) != 0;
    i.dwWidth = Le16(p + 8);
    i.dwHeight = Le16(p + 10);
    i.dwStride = Le16(p + 24);
    return i;
}

// 0 marks a format that cannot be converted; FitQGSSurface gives up on it.
uint32_t QgsBytesPerPixel(uint32_t dwFormat) {
    switch (dwFormat) {
        case QGS_FMT_32: return 4;
        case QGS_FMT_24: return 3;
        case QGS_FMT_16: return 2;
        case QGS_FMT_8: return 1;
        default: return 0;
    }
}

// The 256-entry palette of an 8-bit QGS picture as B, G, R; every entry black without a palette or
// when it does not lie inside the picture.
void ReadQgsPalette(const QGSIMAGE& img, const QgsInfo& info, const uint8_t* lpPicture, uint32_t dwSize,
                    uint8_t (*lpTable)[3]) {
    // Clearing the table first makes black the result of each early return below.
    std::memset(lpTable, 0, 256 * 3);
    const uint32_t dwEntry = info.dwPalKind == QGS_PAL_4BYTE ? 4 : info.dwPalKind == QGS_PAL_3BYTE ? 3
                             : info.dwPalKind == QGS_PAL_555 ? 2 : 0;
    if (!info.bPalette || !img.lpPalette || dwEntry == 0) return;
    uint64_t dwOffset = static_cast<uint64_t>(img.lpPalette - lpPicture);
    // All 256 entries must lie inside the picture's bytes, since the loop reads them without
    // further checks.
    if (img.lpPalette < lpPicture || dwOffset + 256ull * dwEntry > dwSize) return;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* e = img.lpPalette + i * dwEntry;
        if (info.dwPalKind == QGS_PAL_555) {
            uint32_t w = Le16(e);
            // Blue sits in the low five bits, then green, then red. The word 0x7C00 gives red 31
            // << 3 = 248 and nothing else.
            lpTable[i][0] = static_cast<uint8_t>((w & 0x1F) << 3);
            lpTable[i][1] = static_cast<uint8_t>(((w >> 5) & 0x1F) << 3);
            lpTable[i][2] = static_cast<uint8_t>(((w >> 10) & 0x1F) << 3);
        } else {
            lpTable[i][0] = e[0];
            lpTable[i][1] = e[1];
            lpTable[i][2] = e[2];
        }
    }
}

bool IsWorkerThread() { return AsyncLoad_IsWorker() != 0; }

// Adding a flag reads and rewrites the whole word, so the worker holds the frame lock meanwhile.
// Callers add flags last, after the surfaces they announce have been dealt with.
void AddSlotFlags(PICTURE_SLOT* lpSlot, uint32_t dwFlags) {
    bool bWorker = IsWorkerThread();
    if (bWorker) FrameLock_TakeWorker();
    lpSlot->flags |= dwFlags;
    if (bWorker) FrameLock_ReleaseWorker();
}

}  // namespace

// Packs one colour in the current display format. It does not apply the rule that turns opaque
// black into 1, so black gives 0.
uint32_t PackPixelRgb(uint32_t r, uint32_t g, uint32_t b) { return Pack(CurrentPackFormat(), r, g, b); }

// On the main thread the error is raised at once through ErrorExit; on any other thread it is
// posted as a report. Callers have cleanup after this call, so they must not count on it ending
// the program.
void PictureDisplayFailure(const char* lpszOperation, HRESULT32 hr) {
    const char* lpName = "";
    const char* lpText = "";
    GetDDrawErrorText(hr, &lpName, &lpText);
    // Building a std::string from a null pointer is undefined, hence the replacement by empty
    // text.
    std::string detail = std::string(lpszOperation) + "\n" + (lpName ? lpName : "") + "\n" + (lpText ? lpText : "");
    if (MainThreadIsCurrent()) {
        ErrorExit(ERRID_PROGRAM, "", detail.c_str());
    } else {
        PostErrorReportThroughBracket(ERRID_PROGRAM, "", detail.c_str(), 1, 1);
    }
}

// Loads the base picture once, then makes the variants asked for. A call on a loaded slot goes
// straight to the variants, so they can be added later without reading the file again.
void LoadPictureFile(PICTURE_SLOT* lpSlot, const char* lpszName, uint32_t dwFlags) {
    if (!lpSlot) return;
    if (!(lpSlot->flags & PICFLAG_BASE)) {
        const char* lpszDot = lpszName ? std::strrchr(lpszName, '.') : nullptr;
        const char* lpszExt = lpszDot ? lpszDot + 1 : "";
        char szPath[260] = {};
        // The path is resolved just for names with an extension. A name without one, or with an
        // unknown one, loads nothing and gives no warning.
        if (lpszDot && !ResolveResourcePath(szPath, lpszName)) {
            DebugLog(5, "[WARNING] LoadPictureFile : %s\n", lpszName);
        } else if (lpszDot) {
            if (strcasecmp(lpszExt, "bmp") == 0) LoadBmpFile(lpSlot, szPath, 0);
            else if (strcasecmp(lpszExt, "jpg") == 0) FitJPEGSurface(lpSlot, szPath, 0);
            else if (strcasecmp(lpszExt, "png") == 0) FitPNGSurface(lpSlot, szPath, 0);
            else if (strcasecmp(lpszExt, "qgs") == 0) LoadQGSFile(lpSlot, szPath, 0);
            else if (strcasecmp(lpszExt, "map") == 0) LoadMapFile(lpSlot, szPath, 0);
            else if (strcasecmp(lpszExt, "frm") == 0) LoadFrameFile(lpSlot, szPath, 0);
        }
        SetSurfaceColorKey(lpSlot->base);
        // Set whether or not a surface came out, so a missing or unreadable picture is not tried
        // again at each call. Users of the slot must expect a null base.
        AddSlotFlags(lpSlot, PICFLAG_BASE);
    }
    MakePictureVariants(lpSlot, dwFlags);
}

void LoadBmpFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex) {
    if (!g_lpDD) return;
    uint32_t dwSize = 0;
    uint8_t* lp = ReadWholeFile(lpszPath, &dwSize);
    if (!lp) return;
    // The pixels are converted into the surface before this returns, so the file buffer can be
    // freed right after.
    FitBmpSurface(lpSlot, lp, dwSize, lpszPath, nIndex);
    std::free(lp);
}

void LoadQGSFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex) {
    if (!g_lpDD) return;
    uint32_t dwSize = 0;
    uint8_t* lp = ReadWholeFile(lpszPath, &dwSize);
    if (!lp) return;
    // The palette is located relative to this buffer, so it has to stay allocated during the call.
    FitQGSSurface(lpSlot, lp, dwSize, lpszPath, nIndex);
    std::free(lp);
}

// Offsets follow the standard bitmap layout: 14 bytes of file header, 40 of info header, and the
// palette from byte 54. The conversion is set up after the palette and pixel area have been proven
// to lie inside dwSize.
void FitBmpSurface(PICTURE_SLOT* lpSlot, const uint8_t* lpFile, uint32_t dwSize, const char* lpszName, int nIndex) {
    if (!lpSlot || !lpFile || dwSize < 54) return;
    uint32_t dwOffBits = Le32(lpFile + 10);
    int32_t nWidth = static_cast<int32_t>(Le32(lpFile + 18));
    int32_t nHeight = static_cast<int32_t>(Le32(lpFile + 22));
    uint32_t dwBits = Le16(lpFile + 28);
    uint32_t dwClrUsed = Le32(lpFile + 46);
    if (dwBits != 8 && dwBits != 16 && dwBits != 24) {
        RefuseColourDepth(lpszName);
        return;
    }
    // A negative height, which marks a bitmap stored top-down, is turned away here too.
    if (nWidth < 1 || nHeight < 1 || nWidth > PICTURE_MAX_SIDE || nHeight > PICTURE_MAX_SIDE) return;
    uint32_t dwColours = 0;
    if (dwBits == 8) {
        // A colour count of 0 stands for the full 256 entries.
        dwColours = dwClrUsed == 0 ? 256 : dwClrUsed;
        if (dwColours > 256 || 54ull + dwColours * 4ull > dwSize) return;
    }
    uint64_t qwRow = static_cast<uint64_t>(PictureRowBytes(nWidth, dwBits));
    // This single check covers all rows, so the pixel functions below read without testing bounds.
    // The arithmetic is 64-bit so that a large offset cannot wrap past it.
    if (static_cast<uint64_t>(dwOffBits) + qwRow * static_cast<uint64_t>(nHeight) > dwSize) return;
    const uint8_t* lpTable = lpFile + 54;
    const uint8_t* lpPixels = lpFile + dwOffBits;
    uint32_t w = static_cast<uint32_t>(nWidth), h = static_cast<uint32_t>(nHeight);
    uint32_t dwCaps = GetSurfaceCapsForSize(w, h);
    // Rows are stored bottom-up: surface row y is stored row h - 1 - y.
    auto rowOf = [=](uint32_t y) { return lpPixels + static_cast<uint64_t>(h - 1 - y) * qwRow; };
    if (dwBits == 8) {
        FitInto(lpSlot, nIndex, w, w, h, dwCaps, false, [=](uint32_t x, uint32_t y) {
            uint32_t i = rowOf(y)[x];
            // An index beyond a short palette becomes opaque black instead of reading past the
            // table.
            if (i >= dwColours) return SrcPixel{0, 0, 0, i == 0};
            const uint8_t* e = lpTable + i * 4;
            // Index 0 is transparent whatever its palette colour; a black entry at another index
            // stays visible.
            return SrcPixel{e[0], e[1], e[2], i == 0};
        });
    } else if (dwBits == 16) {
        FitInto(lpSlot, nIndex, w, w, h, dwCaps, false, [=](uint32_t x, uint32_t y) {
            uint32_t p = Le16(rowOf(y) + x * 2);
            // The 5-5-5 channels are moved to the top of a byte, so 0x7FFF gives 248 for each.
            // Transparency tests the whole word: 0x8000 has no colour bits but still counts as
            // opaque black.
            return SrcPixel{(p << 3) & 0xF8, (p >> 2) & 0xF8, (p >> 7) & 0xF8, p == 0};
        });
    } else {
        FitInto(lpSlot, nIndex, w, w, h, dwCaps, false, [=](uint32_t x, uint32_t y) {
            const uint8_t* p = rowOf(y) + x * 3;
            return SrcPixel{p[0], p[1], p[2], (p[0] | p[1] | p[2]) == 0};
        });
    }
    SetKeyAt(lpSlot, nIndex);
}

void FitQGSSurface(PICTURE_SLOT* lpSlot, const uint8_t* lpPicture, uint32_t dwSize, const char* lpszName,
                   int nIndex) {
    if (!lpSlot || !lpPicture || dwSize < QGS_HEADER_SIZE) return;
    QgsInfo info = ReadQgsInfo(lpPicture);
    // The 4-bit format is reported to the user, while an unknown format is dropped silently below.
    if (info.dwFormat == QGS_FMT_4) {
        RefuseColourDepth(lpszName);
        return;
    }
    uint32_t dwBpp = QgsBytesPerPixel(info.dwFormat);
    if (dwBpp == 0) return;
    QGSIMAGE img{};
    // The stride must cover a full row, or the pixel function would read into the next row and
    // past the last one. The image is released on this path as well.
    if (QGSDecode(lpPicture, dwSize, &img) != 0 || !img.lpPixels || info.dwWidth == 0 || info.dwHeight == 0 ||
        info.dwStride < info.dwWidth * dwBpp) {
        QGSFree(&img);
        return;
    }
    uint32_t w = info.dwWidth, h = info.dwHeight, dwStride = info.dwStride;
    const uint8_t* lpPixels = img.lpPixels;
    uint32_t dwCaps = GetSurfaceCapsForSize(w, h);
    auto at = [=](uint32_t x, uint32_t y) { return lpPixels + static_cast<uint64_t>(y) * dwStride + x * dwBpp; };
    switch (info.dwFormat) {
        case QGS_FMT_8: {
            uint8_t table[256][3];
            ReadQgsPalette(img, info, lpPicture, dwSize, table);
            // Capturing the table by reference works because FitInto has finished with the pixel
            // function when it returns.
            FitInto(lpSlot, nIndex, w, w, h, dwCaps, false, [&](uint32_t x, uint32_t y) {
                uint32_t i = *at(x, y);
                return SrcPixel{table[i][0], table[i][1], table[i][2], i == 0};
            });
            break;
        }
        case QGS_FMT_16:
            FitInto(lpSlot, nIndex, w, w, h, dwCaps, false, [=](uint32_t x, uint32_t y) {
                uint32_t p = Le16(at(x, y));
                return SrcPixel{(p << 3) & 0xF8, (p >> 2) & 0xF8, (p >> 7) & 0xF8, p == 0};
            });
            break;
        default:  // 24 and 32 bits: B, G, R (and an unused byte)
            FitInto(lpSlot, nIndex, w, w, h, dwCaps, false, [=](uint32_t x, uint32_t y) {
                const uint8_t* p = at(x, y);
                return SrcPixel{p[0], p[1], p[2], (p[0] | p[1] | p[2]) == 0};
            });
            break;
    }
    QGSFree(&img);
    // The surface holds its own copy of the pixels, so the key can be set after the decoded image
    // is gone.
    SetKeyAt(lpSlot, nIndex);
}

void FitJPEGSurface(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex) {
    if (!lpSlot || !g_lpDD) return;
    JPEGOPTIONS opts{};
    opts.dwFlags = JPEGOPT_DCT | JPEGOPT_DITHER;
    opts.nDctMethod = 2;
    opts.nDitherMode = 0;
    JPEGDECODER* lpDec = JpegOpen(lpszPath, &opts);
    if (!lpDec) return;
    int size[2] = {0, 0};
    // Decoding comes first because it fills in the size that the second test checks.
    if (JpegDecode(lpDec, size) && PictureSizeFits(size[0], size[1])) {
        // The surface width is rounded up to a multiple of 4: a picture 101 wide gets a surface of
        // 104, of which 101 columns are written.
        uint32_t w = static_cast<uint32_t>(size[0]), h = static_cast<uint32_t>(size[1]);
        // The decoder's rows are B, G, R (a greyscale picture comes out with B = G = R).
        FitInto(lpSlot, nIndex, (w + 3) & ~3u, w, h, GetSurfaceCaps(0), true, [=](uint32_t x, uint32_t y) {
            const uint8_t* lpRow = JpegGetRow(lpDec, static_cast<int>(y));
            // A row the decoder cannot give becomes opaque black. JPEG pixels are all opaque, so
            // black is stored as 1.
            if (!lpRow) return SrcPixel{0, 0, 0, false};
            const uint8_t* p = lpRow + x * 3;
            return SrcPixel{p[0], p[1], p[2], false};
        });
        SetKeyAt(lpSlot, nIndex);
    }
    // The decoder is closed last, since the pixel function fetches its rows from it during the
    // conversion.
    JpegClose(lpDec);
}

void FitPNGSurface(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex) {
    if (!lpSlot || !g_lpDD) return;
    PNGIMAGE img{};
    if (!ReadPngFile(lpszPath, &img)) return;
    if (PictureSizeFits(img.dwWidth, img.dwHeight) && img.lpRowBuffer) {
        uint32_t w = img.dwWidth, h = img.dwHeight, dwSurfWidth = (w + 3) & ~3u;
        PNGIMAGE* lpImg = &img;
        // No picture row has this number, so the first pixel makes row 0 get converted.
        uint32_t dwRow = UINT32_MAX;
        FitInto(lpSlot, nIndex, dwSurfWidth, w, h, GetSurfaceCapsForSize(dwSurfWidth, h), true,
                [&](uint32_t x, uint32_t y) {
                    // The image has one row buffer, refilled when y changes. This relies on
                    // ConvertRows finishing a row before it starts the next; going column by
                    // column would convert a row anew for each pixel.
                    if (y != dwRow) {
                        ConvertPngRow(lpImg, y);
                        dwRow = y;
                    }
                    const uint8_t* p = lpImg->lpRowBuffer + x * 3;
                    return SrcPixel{p[0], p[1], p[2], (p[0] | p[1] | p[2]) == 0};
                });
        SetKeyAt(lpSlot, nIndex);
    }
    FreePngImage(&img);
}

void LoadMapFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex) {
    if (!g_lpDD || !lpSlot) return;
    FILEIMAGE* lpImage = LoadFileImage(lpszPath);
    uint32_t dwPic = 0, dwRegion = 0;
    uint8_t* lpPic = lpImage ? FindFileImageEntry(lpImage, 1, &dwPic) : nullptr;
    uint8_t* lpRegion = lpImage ? FindFileImageEntry(lpImage, 256, &dwRegion) : nullptr;
    // Entry 1 is the picture and entry 256 the region plane. Entry 0 has to exist, but its content
    // is not used here.
    if (lpImage && FindFileImageEntry(lpImage, 0) && lpPic && lpRegion) {
        FitQGSSurface(lpSlot, lpPic, dwPic, lpszPath, nIndex);
        LoadMapRegionPlane(lpSlot, lpRegion, dwRegion);
    } else {
        ReportBrokenFile(lpszPath);
    }
    // The entries are read from this image, so it is freed after both have been converted.
    FreeFileImage(lpImage);
}

// Copies the palette indexes of an 8-bit picture unchanged into the slot's region plane. Returns 1
// when rows were copied and 0 otherwise, in which case a zeroed or earlier plane may still be in
// the slot.
int LoadMapRegionPlane(PICTURE_SLOT* lpSlot, const uint8_t* lpPicture, uint32_t dwSize) {
    if (!lpSlot) return 0;
    constexpr size_t kPlane = MAP_REGION_WIDTH * MAP_REGION_HEIGHT;
    if (!lpSlot->region) {
        // The plane belongs to the slot and is reused by later loads. Its cells start at 0, and
        // those a smaller picture does not cover keep what they held.
        lpSlot->region = static_cast<uint8_t*>(std::calloc(kPlane, 1));
        if (!lpSlot->region) return 0;
    }
    if (!lpPicture || dwSize < QGS_HEADER_SIZE) return 0;
    QgsInfo info = ReadQgsInfo(lpPicture);
    if (info.dwFormat != QGS_FMT_8) return 0;
    QGSIMAGE img{};
    if (QGSDecode(lpPicture, dwSize, &img) != 0 || !img.lpPixels || info.dwStride < info.dwWidth) {
        QGSFree(&img);
        return 0;
    }
    // Larger pictures are cut to the plane's size, keeping the top left part.
    uint32_t dwRows = info.dwHeight < MAP_REGION_HEIGHT ? info.dwHeight : MAP_REGION_HEIGHT;
    uint32_t dwCols = info.dwWidth < MAP_REGION_WIDTH ? info.dwWidth : MAP_REGION_WIDTH;
    for (uint32_t r = 0; r < dwRows; ++r)
        std::memcpy(lpSlot->region + r * MAP_REGION_WIDTH, img.lpPixels + static_cast<size_t>(r) * info.dwStride,
                    dwCols);
    QGSFree(&img);
    return 1;
}

void LoadFrameFile(PICTURE_SLOT* lpSlot, const char* lpszPath, int nIndex) {
    if (!g_lpDD || !lpSlot) return;
    FILEIMAGE* lpImage = LoadFileImage(lpszPath);
    uint32_t dwHead = 0, dwPic = 0;
    uint8_t* lpHead = lpImage ? FindFileImageEntry(lpImage, 0, &dwHead) : nullptr;
    uint8_t* lpPic = lpImage ? FindFileImageEntry(lpImage, 1, &dwPic) : nullptr;
    // Byte 30 of the head is the last one read below, so 31 bytes are the least it may have.
    if (!lpHead || !lpPic || dwHead < 31) {
        ReportBrokenFile(lpszPath);
        FreeFileImage(lpImage);
        return;
    }
    FitQGSSurface(lpSlot, lpPic, dwPic, lpszPath, nIndex);
    // Cleared first, so a kind without a border does not keep values from an earlier picture in
    // the slot.
    lpSlot->frameLeft = lpSlot->frameTop = lpSlot->frameRight = lpSlot->frameBottom = 0;
    lpSlot->frameColour = 0;
    // The low four bits select the kind: 1 has a border and colour, 3 a second picture, and the
    // rest just the main picture.
    switch (Le32(lpHead + 8) & 0xF) {
        case 1:
            lpSlot->frameLeft = static_cast<int16_t>(Le16(lpHead + 12));
            lpSlot->frameTop = static_cast<int16_t>(Le16(lpHead + 16));
            lpSlot->frameRight = static_cast<int16_t>(Le16(lpHead + 20));
            lpSlot->frameBottom = static_cast<int16_t>(Le16(lpHead + 24));
            // The top bit tells a colour that was set from the 0 meaning none, even when it is
            // black. Bytes 16, 32 and 48 give 0x80102030.
            lpSlot->frameColour = 0x80000000u | uint32_t{lpHead[28]} << 16 | uint32_t{lpHead[29]} << 8 | lpHead[30];
            break;
        case 3: {
            uint32_t dwSecond = 0;
            uint8_t* lpSecond = FindFileImageEntry(lpImage, 256, &dwSecond);
            // Index 5 puts this picture into the slot's second surface and leaves the base in
            // place.
            if (lpSecond) FitQGSSurface(lpSlot, lpSecond, dwSecond, lpszPath, 5);
            else ReportBrokenFile(lpszPath);
            break;
        }
        default: break;
    }
    FreeFileImage(lpImage);
}

void SetSurfaceColorKey(DisplaySurface* lpSurface) {
    if (!lpSurface) return;
    // Acts just on a surface without a key, so one set by a loader is kept.
    if (SurfaceGetColorKey(lpSurface) != DISPLAYERR_NOCOLORKEY) return;
    HRESULT32 hr = SurfaceSetColorKey(lpSurface, true);
    if (hr < 0) PictureDisplayFailure("lpDDS->SetColorKey", hr);
}

void MakePictureVariants(PICTURE_SLOT* lpSlot, uint32_t dwFlags) {
    if (!lpSlot) return;
    struct Variant {
        uint32_t dwFlag;
        // A pointer to the slot's field lets one loop serve all four variants.
        DisplaySurface* PICTURE_SLOT::*lpField;
        int nKind;  // 0 grey, 1 sepia, 2 silhouette
        uint32_t dwColour;
    };
    static const Variant kVariants[4] = {{PICFLAG_GREY, &PICTURE_SLOT::grey, 0, 0},
                                         {PICFLAG_SEPIA, &PICTURE_SLOT::sepia, 1, 0},
                                         {PICFLAG_DARK, &PICTURE_SLOT::dark, 2, 0x000008},
                                         {PICFLAG_WHITE, &PICTURE_SLOT::white, 2, 0xFFFFFF}};
    for (const Variant& v : kVariants) {
        // Skips variants that were not asked for and those already marked as made.
        if (!(dwFlags & v.dwFlag) || (lpSlot->flags & v.dwFlag)) continue;
        // The variant takes the slot's stored size, so the base has to be fitted before this runs.
        DisplaySurface* s = Dxg_CreateSurface(lpSlot->width, lpSlot->height, 1, GetSurfaceCaps(0));
        if (s) {
            if (lpSlot->*v.lpField) SurfaceRelease(lpSlot->*v.lpField);
            lpSlot->*v.lpField = s;
            // The copies leave the destination alone where the source is transparent.
            SurfaceColorFill(s, nullptr, 0);
            DisplayRect rc = {0, 0, lpSlot->width, lpSlot->height};
            if (v.nKind == 0) Eff_MonoCopy(s, &rc, lpSlot->base, &rc, 0);
            else if (v.nKind == 1) Eff_SepiaCopy(s, &rc, lpSlot->base, &rc, 0);
            else Eff_SilhouetteCopy(s, &rc, lpSlot->base, &rc, 0, v.dwColour);
            SetSurfaceColorKey(s);
        }
        // The flag is added after the copy is complete. It is also added when no surface could be
        // created, so that variant is not tried again while the flag stands.
        AddSlotFlags(lpSlot, v.dwFlag);
    }
}
