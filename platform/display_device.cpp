#include "platform/display_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/qt_display.h"

struct DisplayObject {
    uint32_t dwRefs;        // 1 until released
    uint32_t dwLive;        // surfaces made from it and not yet released
    DisplayWindow* window;  // where a primary surface presents
    bool bExclusive;
    const DisplayDriverDesc* driver;
    DisplayModeDesc mode;
};

struct DisplaySurface {
    DisplayObject* owner;
    DisplaySurfaceDesc desc;
    uint8_t* bits;
    std::size_t size;
    uint32_t dwRefs;
    std::atomic<int> nLocks;   // the loader locks a base while the main thread may blend from it
    bool bColorKey;
    std::atomic<bool> bLost;
    DisplaySurface* attached;  // the implicit back buffer of a flipping primary
    bool bImplicit;            // freed together with its primary
};

struct Display3DDevice {
    DisplayObject* owner;
    const Display3DDeviceDesc* desc;
};

namespace {

std::mutex g_registryLock;
std::mutex g_faultLock;  // the fault counters, consumed by any thread

DisplaySettings DefaultSettings() {
    return DisplaySettings{DisplayFormatForDepth(32), 0, false, false};
}

DisplaySettings g_settings = DefaultSettings();
DisplayFaults g_faults{};
std::vector<DisplayDriverDesc> g_defaultDrivers = DisplayDefaultDrivers();
const std::vector<DisplayDriverDesc>* g_drivers = &g_defaultDrivers;

bool TakeFault(int& count) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    if (count <= 0) return false;
    --count;
    return true;
}

uint32_t BytesPerPixel(const DisplayPixelFormat& f) { return (f.dwBitCount + 7) / 8; }

uint32_t ReadPixel(const uint8_t* p, uint32_t bpp) {
    switch (bpp) {
    case 2: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    case 3: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: return p[0];
    }
}

void WritePixel(uint8_t* p, uint32_t bpp, uint32_t v) {
    switch (bpp) {
    case 2: p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); break;
    case 3:
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        break;
    case 4: std::memcpy(p, &v, 4); break;
    default: p[0] = static_cast<uint8_t>(v); break;
    }
}

// dst[i] = src[cols[i]], for n pixels. The 16-bit pixels are stored four at a time: one wide
// store is much cheaper than four narrow ones.
void SampleRow(uint8_t* dst, const uint8_t* src, const uint32_t* cols, std::size_t n, uint32_t bpp) {
    std::size_t i = 0;
    if (bpp == 4) {
        for (; i + 4 <= n; i += 4) {
            uint32_t p[4];
            for (int k = 0; k < 4; ++k) std::memcpy(&p[k], src + 4 * static_cast<std::size_t>(cols[i + k]), 4);
            std::memcpy(dst + 4 * i, p, 16);
        }
    } else if (bpp == 2) {
        for (; i + 4 <= n; i += 4) {
            uint64_t w = 0;
            for (int k = 0; k < 4; ++k) {
                uint16_t v;
                std::memcpy(&v, src + 2 * static_cast<std::size_t>(cols[i + k]), 2);
                w |= static_cast<uint64_t>(v) << (16 * k);
            }
            // Little-endian order of the four pixels.
            for (int k = 0; k < 8; ++k) dst[2 * i + k] = static_cast<uint8_t>(w >> (8 * k));
        }
    }
    for (; i < n; ++i) std::memcpy(dst + bpp * i, src + bpp * static_cast<std::size_t>(cols[i]), bpp);
}

// One destination row from one source row of the same width, read forwards or mirrored; keyed, a
// source pixel whose RGB bits are all 0 leaves the destination pixel. Each vector routine does the
// whole vectors of the row and answers how many pixels it did; the plain loop finishes the row.
// The selects are exact, so every routine gives the same pixels.
template <typename T, bool Mirror>
void RowTail(uint8_t* dst, const uint8_t* src, std::size_t from, std::size_t n, uint32_t rgbMask, bool keyed) {
    const T mask = static_cast<T>(rgbMask);
    for (std::size_t i = from; i < n; ++i) {
        T v;
        std::memcpy(&v, src + (Mirror ? n - 1 - i : i) * sizeof(T), sizeof(T));
        if (!keyed || (v & mask)) std::memcpy(dst + i * sizeof(T), &v, sizeof(T));
    }
}

#if defined(__x86_64__)
using RowVectors = std::size_t (*)(uint8_t*, const uint8_t*, std::size_t, uint32_t, bool);

template <bool Mirror>
__attribute__((target("avx2"))) std::size_t Row32Avx2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask,
                                                       bool keyed) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(rgbMask)), zero = _mm256_setzero_si256();
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * (Mirror ? n - 8 - i : i)));
        if (Mirror) v = _mm256_permutevar8x32_epi32(v, reverse);
        if (keyed) {
            const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(v, mask), zero);
            if (!_mm256_testz_si256(clear, clear)) {  // not wholly opaque
                if (_mm256_movemask_epi8(clear) == -1) continue;  // wholly transparent
                v = _mm256_blendv_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i)), clear);
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), v);
    }
    return i;
}

template <bool Mirror>
__attribute__((target("avx2"))) std::size_t Row16Avx2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask,
                                                       bool keyed) {
    const __m256i mask = _mm256_set1_epi16(static_cast<short>(rgbMask)), zero = _mm256_setzero_si256();
    const __m256i reverse = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                                             14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * (Mirror ? n - 16 - i : i)));
        if (Mirror) v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
        if (keyed) {
            const __m256i clear = _mm256_cmpeq_epi16(_mm256_and_si256(v, mask), zero);
            if (!_mm256_testz_si256(clear, clear)) {  // not wholly opaque
                if (_mm256_movemask_epi8(clear) == -1) continue;  // wholly transparent
                v = _mm256_blendv_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 2 * i)), clear);
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), v);
    }
    return i;
}

__m128i Select128(__m128i clear, __m128i d, __m128i v) {
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, v));
}

template <bool Mirror>
std::size_t Row32Sse2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask, bool keyed) {
    const __m128i mask = _mm_set1_epi32(static_cast<int>(rgbMask)), zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * (Mirror ? n - 4 - i : i)));
        if (Mirror) v = _mm_shuffle_epi32(v, 0x1B);
        if (keyed) {
            const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(v, mask), zero);
            const int bytes = _mm_movemask_epi8(clear);
            if (bytes == 0xFFFF) continue;  // wholly transparent
            if (bytes) v = Select128(clear, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i)), v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
    }
    return i;
}

template <bool Mirror>
std::size_t Row16Sse2(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t rgbMask, bool keyed) {
    const __m128i mask = _mm_set1_epi16(static_cast<short>(rgbMask)), zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * (Mirror ? n - 8 - i : i)));
        if (Mirror) v = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
        if (keyed) {
            const __m128i clear = _mm_cmpeq_epi16(_mm_and_si128(v, mask), zero);
            const int bytes = _mm_movemask_epi8(clear);
            if (bytes == 0xFFFF) continue;  // wholly transparent
            if (bytes) v = Select128(clear, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * i)), v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), v);
    }
    return i;
}

const bool g_bAvx2 = __builtin_cpu_supports("avx2");
// [mirrored][16 bits, 32 bits]
const RowVectors g_rowVectors[2][2] = {
    {g_bAvx2 ? Row16Avx2<false> : Row16Sse2<false>, g_bAvx2 ? Row32Avx2<false> : Row32Sse2<false>},
    {g_bAvx2 ? Row16Avx2<true> : Row16Sse2<true>, g_bAvx2 ? Row32Avx2<true> : Row32Sse2<true>},
};
#endif

template <bool Mirror>
void CopyRow(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t bpp, uint32_t rgbMask, bool keyed) {
    if (bpp == 4 || bpp == 2) {
        std::size_t done = 0;
#if defined(__x86_64__)
        done = g_rowVectors[Mirror][bpp == 4](dst, src, n, rgbMask, keyed);
#endif
        if (bpp == 4) RowTail<uint32_t, Mirror>(dst, src, done, n, rgbMask, keyed);
        else RowTail<uint16_t, Mirror>(dst, src, done, n, rgbMask, keyed);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t v = ReadPixel(src + (Mirror ? n - 1 - i : i) * bpp, bpp);
        if (!keyed || (v & rgbMask)) WritePixel(dst + i * bpp, bpp, v);
    }
}

bool RectInside(const DisplayRect& r, const DisplaySurface* s) {
    return r.left >= 0 && r.top >= 0 && r.right <= static_cast<int64_t>(s->desc.dwWidth) &&
           r.bottom <= static_cast<int64_t>(s->desc.dwHeight);
}

// Resolves a rectangle argument: NULL = the whole surface. Answers INVALIDRECT for an inverted
// rectangle or one that is not inside the surface.
int32_t ResolveRect(const DisplaySurface* s, const DisplayRect* in, DisplayRect* out) {
    if (!in) {
        *out = DisplayRect{0, 0, static_cast<int32_t>(s->desc.dwWidth), static_cast<int32_t>(s->desc.dwHeight)};
        return DISPLAY_OK;
    }
    if (in->left > in->right || in->top > in->bottom || !RectInside(*in, s)) return DISPLAYERR_INVALIDRECT;
    *out = *in;
    return DISPLAY_OK;
}

int32_t CheckUsable(DisplaySurface* s) {
    if (!s || !s->bits) return DISPLAYERR_INVALIDOBJECT;
    if (s->bLost) return DISPLAYERR_SURFACELOST;
    return DISPLAY_OK;
}

void FreeSurfaceLocked(DisplaySurface* s) {
    if (s->attached) {
        FreeSurfaceLocked(s->attached);
        s->attached = nullptr;
    }
    DisplayObject* owner = s->owner;
    delete[] s->bits;
    delete s;
    if (owner) {
        --owner->dwLive;
        if (owner->dwRefs == 0 && owner->dwLive == 0) delete owner;
    }
}

DisplaySurface* NewSurfaceLocked(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps,
                                 uint32_t caps2, const DisplayPixelFormat& format) {
    uint32_t bpp = BytesPerPixel(format);
    uint64_t pitch = (static_cast<uint64_t>(width) * bpp + 3) / 4 * 4 + (g_settings.dwPitchPadding + 3) / 4 * 4;
    uint64_t size = pitch * height;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || size > (1ull << 31)) return nullptr;
    // Surfaces are also made on the loader thread: no exception may leave here.
    auto* s = new (std::nothrow) DisplaySurface{};
    if (!s) return nullptr;
    s->bits = new (std::nothrow) uint8_t[size ? size : 1];
    if (!s->bits) {
        delete s;
        return nullptr;
    }
    s->owner = dd;
    s->desc.dwWidth = width;
    s->desc.dwHeight = height;
    s->desc.lPitch = static_cast<int32_t>(pitch);
    s->desc.pixelFormat = format;
    s->desc.dwCaps = caps;
    if (!(caps & (SURFCAPS_VIDEOMEMORY | SURFCAPS_SYSTEMMEMORY)) && g_settings.bDefaultVideoMemory)
        s->desc.dwCaps |= SURFCAPS_VIDEOMEMORY;
    else if (!(caps & SURFCAPS_VIDEOMEMORY))
        s->desc.dwCaps |= SURFCAPS_SYSTEMMEMORY;
    s->desc.dwCaps2 = caps2;
    s->size = static_cast<std::size_t>(size ? size : 1);
    // Not cleared: a fixed non-zero pattern, so that nothing relies on zeros.
    // The pattern repeats every 256 bytes, so it is copied a block at a time (the loader makes
    // 640x480 surfaces while frames are drawn).
    static const auto kPattern = [] {
        std::array<uint8_t, 4096> p{};
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
        return p;
    }();
    for (std::size_t at = 0; at < s->size; at += kPattern.size())
        std::memcpy(s->bits + at, kPattern.data(), std::min(kPattern.size(), s->size - at));
    s->dwRefs = 1;
    if (dd) ++dd->dwLive;
    return s;
}

int32_t CreateSurfaceImpl(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps, uint32_t caps2,
                          const DisplayPixelFormat& format, DisplaySurface** out) {
    if (!out) return DISPLAYERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd) return DISPLAYERR_INVALIDOBJECT;
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (TakeFault(g_faults.nCreateFail)) return g_faults.hrCreate ? g_faults.hrCreate : DISPLAYERR_OUTOFMEMORY;
    if ((caps & SURFCAPS_VIDEOMEMORY) && !g_settings.bAllowVideoMemory) return DISPLAYERR_OUTOFVIDEOMEMORY;
    if (caps & SURFCAPS_PRIMARYSURFACE) {
        width = 640;
        height = 480;
    }
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return DISPLAYERR_INVALIDPARAMS;
    DisplaySurface* s = NewSurfaceLocked(dd, width, height, caps, caps2, format);
    if (!s) return DISPLAYERR_OUTOFMEMORY;
    if ((caps & SURFCAPS_PRIMARYSURFACE) && (caps & SURFCAPS_FLIP)) {
        s->attached = NewSurfaceLocked(dd, width, height, SURFCAPS_BACKBUFFER | SURFCAPS_3DDEVICE, 0, format);
        if (!s->attached) {
            FreeSurfaceLocked(s);
            return DISPLAYERR_OUTOFMEMORY;
        }
        s->attached->bImplicit = true;
    }
    *out = s;
    return DISPLAY_OK;
}

}  // namespace

DisplayPixelFormat DisplayFormatForDepth(uint32_t depth) {
    switch (depth) {
    case 15: return DisplayPixelFormat{PIXFLAG_RGB, 16, 0x7C00, 0x03E0, 0x001F};
    case 16: return DisplayPixelFormat{PIXFLAG_RGB, 16, 0xF800, 0x07E0, 0x001F};
    case 24: return DisplayPixelFormat{PIXFLAG_RGB, 24, 0xFF0000, 0xFF00, 0xFF};
    default: return DisplayPixelFormat{PIXFLAG_RGB, 32, 0xFF0000, 0xFF00, 0xFF};
    }
}

DisplaySettings& DisplayGetSettings() { return g_settings; }
void DisplaySetFormat(const DisplayPixelFormat& format) { g_settings.format = format; }
uint32_t DisplayGetDesktopBpp() {
    return g_faults.dwDesktopBpp ? g_faults.dwDesktopBpp : g_settings.format.dwBitCount;
}
DisplayFaults& DisplayGetFaults() { return g_faults; }

void DisplayResetForTest() {
    g_settings = DefaultSettings();
    g_faults = DisplayFaults{};
    g_drivers = &g_defaultDrivers;
}

std::vector<DisplayDriverDesc> DisplayDefaultDrivers() {
    DisplayDriverDesc drv{};
    drv.bHasGuid = false;
    std::strcpy(drv.szDescription, "Software display");
    std::strcpy(drv.szIdentifier, "Software display device");
    drv.dwCaps2 = DRVCAPS2_CANRENDERWINDOWED;
    for (uint32_t depth : {16u, 24u, 32u})
        drv.modes.push_back(DisplayModeDesc{640, 480, DisplayFormatForDepth(depth), 60});
    Display3DDeviceDesc dev{};
    std::strcpy(dev.szName, "Software rasterizer");
    dev.guid = DisplayGuid{0x53465452, 0x0001, 0x0001, {'H', 'E', 'L', 0, 0, 0, 0, 1}};
    dev.dwDevCaps = 0;
    dev.dwRenderDepths = RENDERDEPTH_16 | RENDERDEPTH_24 | RENDERDEPTH_32;
    drv.devices.push_back(dev);
    return {drv};
}

const std::vector<DisplayDriverDesc>& DisplayGetDrivers() { return *g_drivers; }
void DisplaySetDriversForTest(const std::vector<DisplayDriverDesc>* drivers) {
    g_drivers = drivers ? drivers : &g_defaultDrivers;
}

int32_t DisplayObjectCreate(const DisplayGuid* driver, DisplayObject** out) {
    if (!out) return DISPLAYERR_INVALIDPARAMS;
    *out = nullptr;
    const DisplayDriverDesc* found = nullptr;
    for (const auto& d : *g_drivers) {
        if ((!driver && !d.bHasGuid) || (driver && d.bHasGuid && d.guid == *driver)) {
            found = &d;
            break;
        }
    }
    if (!found) return DISPLAYERR_GENERIC;
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto* dd = new DisplayObject{};
    dd->dwRefs = 1;
    dd->driver = found;
    dd->mode = DisplayModeDesc{640, 480, g_settings.format, 60};
    dd->mode.pixelFormat.dwBitCount = DisplayGetDesktopBpp();
    *out = dd;
    return DISPLAY_OK;
}

uint32_t DisplayObjectRelease(DisplayObject* dd) {
    if (!dd) return 0;
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (dd->dwRefs) --dd->dwRefs;
    uint32_t live = dd->dwLive;
    if (dd->dwRefs == 0 && live == 0) delete dd;
    return live;
}

int32_t DisplayObjectSetCooperation(DisplayObject* dd, DisplayWindow* window, bool bExclusive) {
    if (!dd) return DISPLAYERR_INVALIDOBJECT;
    dd->window = window;
    dd->bExclusive = bExclusive;
    return DISPLAY_OK;
}

int32_t DisplayObjectTestCooperation(DisplayObject* dd) {
    if (!dd) return DISPLAYERR_INVALIDOBJECT;
    return g_faults.hrCooperative;
}

int32_t DisplayObjectGetMode(DisplayObject* dd, DisplayModeDesc* out) {
    if (!dd || !out) return DISPLAYERR_INVALIDPARAMS;
    *out = dd->mode;
    out->pixelFormat.dwBitCount = DisplayGetDesktopBpp();
    return DISPLAY_OK;
}

int32_t DisplayObjectSetMode(DisplayObject* dd, const DisplayModeDesc& mode) {
    if (!dd) return DISPLAYERR_INVALIDOBJECT;
    // The screen's own mode is never changed: full screen scales the 640x480 image instead.
    if (mode.dwWidth == 0 || mode.dwHeight == 0 || mode.pixelFormat.dwBitCount == 0) return DISPLAYERR_INVALIDPARAMS;
    dd->mode = mode;
    return DISPLAY_OK;
}

int32_t DisplayObjectRestoreAll(DisplayObject* dd) { return dd ? DISPLAY_OK : DISPLAYERR_INVALIDOBJECT; }
const DisplayDriverDesc* DisplayObjectDriver(DisplayObject* dd) { return dd ? dd->driver : nullptr; }

int32_t DisplayObjectGetIdentifier(DisplayObject* dd, DisplayDeviceIdentifier* out) {
    if (!dd || !out) return DISPLAYERR_INVALIDPARAMS;
    *out = DisplayDeviceIdentifier{};
    std::snprintf(out->szDriver, sizeof out->szDriver, "%s", "display_device");
    std::snprintf(out->szDescription, sizeof out->szDescription, "%s", dd->driver ? dd->driver->szIdentifier : "");
    out->dwDriverVersionHigh = 0x00010000;  // 1.0
    out->guidDeviceIdentifier = DisplayGuid{0x53465452, 0x0001, 0x0000, {'D', 'I', 'S', 'P', 'L', 'A', 'Y', 1}};
    return DISPLAY_OK;
}
uint32_t DisplayObjectLiveSurfaces(DisplayObject* dd) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    return dd ? dd->dwLive : 0;
}

int32_t Display3DDeviceCreate(DisplayObject* dd, const DisplayGuid& device, DisplaySurface* target,
                              Display3DDevice** out) {
    if (!out) return DISPLAYERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd || !target || !dd->driver) return DISPLAYERR_INVALIDOBJECT;
    for (const auto& d : dd->driver->devices) {
        if (d.guid == device) {
            if (d.bFailCreate) return DISPLAYERR_GENERIC;
            *out = new Display3DDevice{dd, &d};
            return DISPLAY_OK;
        }
    }
    return DISPLAYERR_GENERIC;
}

uint32_t Display3DDeviceRelease(Display3DDevice* device) {
    delete device;
    return 0;
}

const Display3DDeviceDesc* Display3DDeviceGetDesc(Display3DDevice* device) { return device ? device->desc : nullptr; }

int32_t SurfaceCreate(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps, uint32_t caps2,
                      DisplaySurface** out) {
    return CreateSurfaceImpl(dd, width, height, caps, caps2, g_settings.format, out);
}

int32_t SurfaceCreateWithFormat(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps,
                                const DisplayPixelFormat& format, DisplaySurface** out) {
    return CreateSurfaceImpl(dd, width, height, caps, 0, format, out);
}

uint32_t SurfaceAddRef(DisplaySurface* s) {
    if (!s) return 0;
    std::lock_guard<std::mutex> lock(g_registryLock);
    return ++s->dwRefs;
}

uint32_t SurfaceRelease(DisplaySurface* s) {
    if (!s) return 0;
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (s->dwRefs == 0) return 0;
    uint32_t left = --s->dwRefs;
    if (left == 0 && !s->bImplicit) FreeSurfaceLocked(s);
    return left;
}

DisplaySurface* SurfaceGetAttached(DisplaySurface* s) { return s ? s->attached : nullptr; }

int32_t SurfaceGetDesc(DisplaySurface* s, DisplaySurfaceDesc* out) {
    if (!s || !out) return DISPLAYERR_INVALIDPARAMS;
    *out = s->desc;
    return DISPLAY_OK;
}

int32_t SurfaceLock(DisplaySurface* s, const DisplayRect* rect, uint8_t** bits, int32_t* pitch) {
    if (!bits) return DISPLAYERR_INVALIDPARAMS;
    *bits = nullptr;
    int32_t hr = CheckUsable(s);
    if (hr < 0) return hr;
    if (TakeFault(g_faults.nLockFail)) return g_faults.hrLock ? g_faults.hrLock : DISPLAYERR_SURFACEBUSY;
    DisplayRect r;
    hr = ResolveRect(s, rect, &r);
    if (hr < 0) return hr;
    ++s->nLocks;
    *bits = s->bits + static_cast<std::size_t>(r.top) * s->desc.lPitch +
            static_cast<std::size_t>(r.left) * BytesPerPixel(s->desc.pixelFormat);
    if (pitch) *pitch = s->desc.lPitch;
    return DISPLAY_OK;
}

int32_t SurfaceUnlock(DisplaySurface* s) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    if (s->nLocks <= 0) return DISPLAYERR_NOTLOCKED;
    --s->nLocks;
    return DISPLAY_OK;
}

int32_t SurfaceSetColorKey(DisplaySurface* s, bool bKey) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    s->bColorKey = bKey;
    return DISPLAY_OK;
}

int32_t SurfaceGetColorKey(DisplaySurface* s) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    return s->bColorKey ? DISPLAY_OK : DISPLAYERR_NOCOLORKEY;
}

int32_t SurfaceIsLost(DisplaySurface* s) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    return s->bLost ? DISPLAYERR_SURFACELOST : DISPLAY_OK;
}

int32_t SurfaceRestore(DisplaySurface* s) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    s->bLost = false;
    return DISPLAY_OK;
}

void SurfaceSetLostForTest(DisplaySurface* s, bool bLost) {
    if (s) s->bLost = bLost;
}

int32_t SurfaceGetBltStatus(DisplaySurface* s) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    if (TakeFault(g_faults.nStillDrawing)) return DISPLAYERR_WASSTILLDRAWING;
    return DISPLAY_OK;
}

uint8_t* SurfaceBits(DisplaySurface* s) { return s ? s->bits : nullptr; }

uint32_t DisplayPixelToRgb32(const DisplayPixelFormat& f, uint32_t pixel) {
    auto channel = [&](uint32_t mask) -> uint32_t {
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        int bits = __builtin_popcount(mask);
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        // Widen by repeating the high bits.
        uint32_t out = 0;
        int filled = 0;
        while (filled < 8) {
            out = (out << bits) | v;
            filled += bits;
        }
        return (out >> (filled - 8)) & 0xFF;
    };
    return channel(f.dwRBitMask) << 16 | channel(f.dwGBitMask) << 8 | channel(f.dwBBitMask);
}

int32_t SurfaceBlt(DisplaySurface* dst, const DisplayRect* dstRect, DisplaySurface* src, const DisplayRect* srcRect,
                   uint32_t options) {
    int32_t hr = CheckUsable(dst);
    if (hr < 0) return hr;
    hr = CheckUsable(src);
    if (hr < 0) return hr;
    if (TakeFault(g_faults.nBusy)) return DISPLAYERR_SURFACEBUSY;
    if (TakeFault(g_faults.nBltFail)) return g_faults.hrBlt ? g_faults.hrBlt : DISPLAYERR_GENERIC;
    if (dst->desc.dwCaps & SURFCAPS_PRIMARYSURFACE) {
        // The present: the window shows the source rectangle of the back buffer.
        if (TakeFault(g_faults.nPresentFail)) return g_faults.hrPresent ? g_faults.hrPresent : DISPLAYERR_GENERIC;
        DisplayRect sr;
        hr = ResolveRect(src, srcRect, &sr);
        if (hr < 0) return hr;
        DisplayWindowPresent(dst->owner ? dst->owner->window : nullptr, src, sr);
        return DISPLAY_OK;
    }
    DisplayRect dr, sr;
    hr = ResolveRect(dst, dstRect, &dr);
    if (hr < 0) return hr;
    hr = ResolveRect(src, srcRect, &sr);
    if (hr < 0) return hr;
    int64_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return DISPLAY_OK;
    if (dst->desc.pixelFormat.dwBitCount != src->desc.pixelFormat.dwBitCount) return DISPLAYERR_UNSUPPORTED;
    const uint32_t bpp = BytesPerPixel(src->desc.pixelFormat);
    const uint32_t rgbMask =
        src->desc.pixelFormat.dwRBitMask | src->desc.pixelFormat.dwGBitMask | src->desc.pixelFormat.dwBBitMask;
    const bool keyed = (options & BLTOPT_KEYSRC) != 0;
    const bool mirrorX = (options & BLTOPT_MIRROR_LEFTRIGHT) != 0;
    const bool mirrorY = (options & BLTOPT_MIRROR_UPDOWN) != 0;

    // A blit within one surface reads from a copy of the source rectangle.
    std::unique_ptr<uint8_t[]> copy;
    const uint8_t* sbase = src->bits + static_cast<std::size_t>(sr.top) * src->desc.lPitch +
                           static_cast<std::size_t>(sr.left) * bpp;
    std::size_t spitch = static_cast<std::size_t>(src->desc.lPitch);
    if (src == dst) {
        std::size_t rowBytes = static_cast<std::size_t>(sw) * bpp;
        copy.reset(new uint8_t[rowBytes * static_cast<std::size_t>(sh)]);
        for (int64_t y = 0; y < sh; ++y) std::memcpy(copy.get() + y * rowBytes, sbase + y * spitch, rowBytes);
        sbase = copy.get();
        spitch = rowBytes;
    }

    // Column map of a scaled blit: destination column i takes source column floor(i * sw / dw),
    // mirrored from the right. The quotients are stepped, not divided: i * sw = q * dw + rem.
    // An unscaled blit reads its rows straight, forwards or mirrored.
    const bool scaledX = sw != dw;
    thread_local std::vector<uint32_t> cols;
    thread_local std::vector<uint8_t> sampled;  // one source row taken through the column map
    if (scaledX) {
        cols.resize(static_cast<std::size_t>(dw));
        int64_t q = 0, rem = 0;
        for (int64_t i = 0; i < dw; ++i) {
            cols[static_cast<std::size_t>(i)] = static_cast<uint32_t>(mirrorX ? sw - 1 - q : q);
            for (rem += sw; rem >= dw; rem -= dw) ++q;
        }
        sampled.resize(static_cast<std::size_t>(dw) * bpp);
    }
    const std::size_t n = static_cast<std::size_t>(dw);
    int64_t rq = 0, rrem = 0, lastRow = -1;
    for (int64_t j = 0; j < dh; ++j) {
        const int64_t r = mirrorY ? sh - 1 - rq : rq;  // floor(j * sh / dh), stepped like the columns
        for (rrem += sh; rrem >= dh; rrem -= dh) ++rq;
        const uint8_t* srow = sbase + static_cast<std::size_t>(r) * spitch;
        uint8_t* drow = dst->bits + static_cast<std::size_t>(dr.top + j) * dst->desc.lPitch +
                        static_cast<std::size_t>(dr.left) * bpp;
        if (scaledX) {
            // Rows that repeat a source row reuse its sampled copy.
            if (r != lastRow) {
                SampleRow(sampled.data(), srow, cols.data(), n, bpp);
                lastRow = r;
            }
            CopyRow<false>(drow, sampled.data(), n, bpp, rgbMask, keyed);
        } else if (mirrorX) {
            CopyRow<true>(drow, srow, n, bpp, rgbMask, keyed);
        } else if (keyed) {
            CopyRow<false>(drow, srow, n, bpp, rgbMask, true);
        } else {
            std::memcpy(drow, srow, n * bpp);
        }
    }
    return DISPLAY_OK;
}

int32_t SurfaceColorFill(DisplaySurface* dst, const DisplayRect* rect, uint32_t value) {
    int32_t hr = CheckUsable(dst);
    if (hr < 0) return hr;
    if (TakeFault(g_faults.nBusy)) return DISPLAYERR_SURFACEBUSY;
    if (TakeFault(g_faults.nBltFail)) return g_faults.hrBlt ? g_faults.hrBlt : DISPLAYERR_GENERIC;
    DisplayRect r;
    hr = ResolveRect(dst, rect, &r);
    if (hr < 0) return hr;
    const uint32_t bpp = BytesPerPixel(dst->desc.pixelFormat);
    if (r.left >= r.right || r.top >= r.bottom) return DISPLAY_OK;
    uint8_t* first = dst->bits + static_cast<std::size_t>(r.top) * dst->desc.lPitch + static_cast<std::size_t>(r.left) * bpp;
    const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * bpp;
    const std::size_t pitch = static_cast<std::size_t>(dst->desc.lPitch);
    // A value whose bytes are all equal, such as 0, is a memset: of the whole block when the rows
    // follow each other without padding.
    bool sameBytes = true;
    for (uint32_t k = 1; k < bpp; ++k) sameBytes = sameBytes && ((value >> (8 * k)) & 0xFF) == (value & 0xFF);
    if (sameBytes) {
        const std::size_t rows = static_cast<std::size_t>(r.bottom - r.top);
        if (rowBytes == pitch) std::memset(first, static_cast<int>(value & 0xFF), rowBytes * rows);
        else
            for (std::size_t y = 0; y < rows; ++y) std::memset(first + y * pitch, static_cast<int>(value & 0xFF), rowBytes);
        return DISPLAY_OK;
    }
    // Otherwise the first row is filled pixel by pixel, the others are copies of it.
    if (bpp == 4) std::fill_n(reinterpret_cast<uint32_t*>(first), r.right - r.left, value);
    else
        for (int32_t x = 0; x < r.right - r.left; ++x) WritePixel(first + static_cast<std::size_t>(x) * bpp, bpp, value);
    for (int32_t y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(dst->bits + static_cast<std::size_t>(y) * dst->desc.lPitch + static_cast<std::size_t>(r.left) * bpp, first,
                    rowBytes);
    return DISPLAY_OK;
}

int32_t SurfaceAlphaRect(DisplaySurface* dst, const DisplayRect* rect, uint32_t argb) {
    int32_t hr = CheckUsable(dst);
    if (hr < 0) return hr;
    DisplayRect r = rect ? *rect
                         : DisplayRect{0, 0, static_cast<int32_t>(dst->desc.dwWidth),
                                       static_cast<int32_t>(dst->desc.dwHeight)};
    r.left = std::max<int32_t>(r.left, 0);
    r.top = std::max<int32_t>(r.top, 0);
    r.right = std::min<int64_t>(r.right, dst->desc.dwWidth);
    r.bottom = std::min<int64_t>(r.bottom, dst->desc.dwHeight);
    if (r.left >= r.right || r.top >= r.bottom) return DISPLAY_OK;
    const DisplayPixelFormat& f = dst->desc.pixelFormat;
    const uint32_t bpp = BytesPerPixel(f);
    const uint32_t a = argb >> 24;
    const uint32_t masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    const uint32_t src[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
    int shift[3], loss[3];
    for (int c = 0; c < 3; ++c) {
        shift[c] = masks[c] ? __builtin_ctz(masks[c]) : 0;
        loss[c] = 8 - __builtin_popcount(masks[c]);
        if (loss[c] < 0) loss[c] = 0;
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = dst->bits + static_cast<std::size_t>(y) * dst->desc.lPitch;
        for (int32_t x = r.left; x < r.right; ++x) {
            uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
            uint32_t pix = ReadPixel(p, bpp);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                uint32_t d8 = ((pix & masks[c]) >> shift[c]) << loss[c];
                uint32_t o = (src[c] * a + d8 * (255 - a) + 127) / 255;
                out |= ((o >> loss[c]) << shift[c]) & masks[c];
            }
            WritePixel(p, bpp, out);
        }
    }
    return DISPLAY_OK;
}

int32_t SurfacePrimaryBltAt(DisplaySurface* primary, const DisplayRect& dst, DisplaySurface* src,
                            const DisplayRect& srcRect) {
    int32_t hr = CheckUsable(primary);
    if (hr < 0) return hr;
    hr = CheckUsable(src);
    if (hr < 0) return hr;
    if (!(primary->desc.dwCaps & SURFCAPS_PRIMARYSURFACE)) return DISPLAYERR_INVALIDPARAMS;
    DisplayRect sr;
    hr = ResolveRect(src, &srcRect, &sr);
    if (hr < 0) return hr;
    if (dst.left < 0 || dst.top < 0 || dst.right > 640 || dst.bottom > 480 || dst.right <= dst.left ||
        dst.bottom <= dst.top)
        return DISPLAYERR_INVALIDRECT;
    sr.right = std::min(sr.right, sr.left + (dst.right - dst.left));
    sr.bottom = std::min(sr.bottom, sr.top + (dst.bottom - dst.top));
    DisplayWindowPresentAt(primary->owner ? primary->owner->window : nullptr, src, sr, dst.left, dst.top);
    return DISPLAY_OK;
}

int32_t SurfacePrimaryFill(DisplaySurface* primary, uint32_t rgb) {
    const int32_t hr = CheckUsable(primary);
    if (hr < 0) return hr;
    if (!(primary->desc.dwCaps & SURFCAPS_PRIMARYSURFACE)) return DISPLAYERR_INVALIDPARAMS;
    DisplayWindowFill(primary->owner ? primary->owner->window : nullptr, rgb);
    return DISPLAY_OK;
}

int32_t SurfaceFlip(DisplaySurface* primary) {
    int32_t hr = CheckUsable(primary);
    if (hr < 0) return hr;
    if (!primary->attached) return DISPLAYERR_INVALIDOBJECT;
    if (TakeFault(g_faults.nPresentFail)) return g_faults.hrPresent ? g_faults.hrPresent : DISPLAYERR_GENERIC;
    DisplayWindowPresent(primary->owner ? primary->owner->window : nullptr, primary->attached,
                         DisplayRect{0, 0, 640, 480});
    return DISPLAY_OK;
}
