/*
 * Implements display objects and their surfaces in ordinary memory, with software blits, fills and
 * blends between them. A display object is made from a driver description, surfaces are made for
 * it, and drawing goes into their pixel blocks; a blit to a primary surface or a flip hands the
 * source to the window instead. One registry mutex guards reference counts, surface lists and the
 * video memory budget, while pixel work runs outside it. An object is deleted once its own
 * references and its live surfaces are both gone, so either may be released first. Changes are
 * counted so that others can notice them.
 */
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


#include "platform/display_records.h"
#include "platform/pixel_rows.h"
#include "platform/qt_display.h"
#include "platform/virtual_memory.h"

namespace {

// The change count is the sum of counters of their own: a thread that holds one adds to it with a
// plain load and store, no locked instruction (one per surface lock, 480 in a fade, each waiting
// for the thread's pending stores). A counter passes to a later thread with its value when its
// thread ends, so the sum never goes back; threads beyond them share the last one, added to
// atomically.
struct alignas(64) ChangeCounter {
    // The 64-byte alignment keeps counters of different threads out of one another's cache line.
    std::atomic<uint64_t> qwCount{0};
    std::atomic<bool> bHeld{false};
};
constexpr int kChangeCounters = 16;
// The extra last element is the shared counter. TakeChangeCounter stops before it, so no thread
// holds it alone.
ChangeCounter g_changeCounters[kChangeCounters + 1];
ChangeCounter* const g_sharedChanges = &g_changeCounters[kChangeCounters];
// Null until the thread notes its first change.
thread_local ChangeCounter* t_changeCounter = nullptr;

struct ChangeCounterRelease {
    ~ChangeCounterRelease() {
        ChangeCounter* c = t_changeCounter;
        t_changeCounter = g_sharedChanges;  // changes noted later in this thread's exit still count
        // The release store pairs with the acquire in TakeChangeCounter, so the next holder sees
        // the last value: a counter left at 40 goes on to 41.
        if (c && c != g_sharedChanges) c->bHeld.store(false, std::memory_order_release);
    }
};

ChangeCounter* TakeChangeCounter() {
    for (int i = 0; i < kChangeCounters; ++i) {
        // A failed exchange overwrites this with the value it found, so it is set again for each
        // attempt.
        bool held = false;
        if (g_changeCounters[i].bHeld.compare_exchange_strong(held, true, std::memory_order_acquire)) {
            // Constructed only in a thread that got a counter of its own; its destructor gives the
            // counter back when the thread ends.
            thread_local ChangeCounterRelease release;
            (void)release;
            return t_changeCounter = &g_changeCounters[i];
        }
    }
    return t_changeCounter = g_sharedChanges;
}

}  // namespace

namespace {

// The body of NoteSurfaceChange, inlined into the lock path.
inline void NoteChange() {
    ChangeCounter* c = t_changeCounter;
    if (!c) c = TakeChangeCounter();
    // The shared counter has several writers and needs an atomic addition. A held one has a single
    // writer, so a separate load and store lose nothing.
    if (c == g_sharedChanges) c->qwCount.fetch_add(1, std::memory_order_relaxed);
    else c->qwCount.store(c->qwCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

void NoteSurfaceChange() { NoteChange(); }
// The counters are read one after another, so the sum is no snapshot of one moment. It serves for
// comparison with an earlier sum.
uint64_t SurfaceChangeCount() {
    uint64_t n = 0;
    for (const ChangeCounter& c : g_changeCounters) n += c.qwCount.load(std::memory_order_relaxed);
    return n;
}

namespace {

std::mutex g_registryLock;
std::mutex g_faultLock;  // the fault counters, consumed by any thread

DisplaySettings DefaultSettings() {
    return DisplaySettings{DisplayFormatForDepth(32), 0, false};
}

DisplaySettings g_settings = DefaultSettings();
DisplayFaults g_faults{};
std::vector<DisplayDriverDesc> g_defaultDrivers = DisplayDefaultDrivers();
// Display objects and devices keep pointers into the list chosen here, so a list installed by a
// test must outlive those made from it.
const std::vector<DisplayDriverDesc>* g_drivers = &g_defaultDrivers;

}  // namespace

bool DisplayTakeFault(int& count) {
    // Faults are armed by tests before the calls that meet them: none armed, no mutex is taken.
    std::atomic_ref<int> n(count);
    if (n.load(std::memory_order_relaxed) <= 0) return false;
    std::lock_guard<std::mutex> lock(g_faultLock);
    // Read again under the lock, as another thread may have taken the last fault since the check
    // above. A count of 2 makes two calls answer true, whichever threads they come from.
    const int left = n.load(std::memory_order_relaxed);
    if (left <= 0) return false;
    n.store(left - 1, std::memory_order_relaxed);
    return true;
}

namespace {

// The check of DisplayTakeFault inlined: none armed is the common case.
inline bool TakeFault(int& count) {
    return std::atomic_ref<int>(count).load(std::memory_order_relaxed) > 0 && DisplayTakeFault(count);
}

// Rounds up to whole bytes: 24 bits give 31 / 8 = 3.
uint32_t BytesPerPixel(const DisplayPixelFormat& f) { return (f.dwBitCount + 7) / 8; }

bool RectInside(const DisplayRect& r, const DisplaySurface* s) {
    // Right and bottom are exclusive, so they may equal the width and height. Widening to 64 bits
    // keeps the comparison signed.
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
    // Equal edges pass: an empty rectangle is valid, and the callers decide what it means for
    // them.
    if (in->left > in->right || in->top > in->bottom || !RectInside(*in, s)) return DISPLAYERR_INVALIDRECT;
    *out = *in;
    return DISPLAY_OK;
}

// A missing surface or pixel block is reported before a lost one, so callers may use the surface's
// fields after DISPLAY_OK.
int32_t CheckUsable(DisplaySurface* s) {
    if (!s || !s->bits) return DISPLAYERR_INVALIDOBJECT;
    if (s->bLost) return DISPLAYERR_SURFACELOST;
    return DISPLAY_OK;
}

// The caller holds g_registryLock. An attached back buffer goes first; the owner cannot be deleted
// during that inner call, because this surface still counts as live.
void FreeSurfaceLocked(DisplaySurface* s) {
    if (s->attached) {
        FreeSurfaceLocked(s->attached);
        s->attached = nullptr;
    }
    DisplayObject* owner = s->owner;
    if (owner) {
        // Gives back exactly what NewSurfaceLocked charged for this surface.
        owner->qwVideoFree += s->qwVideoBytes;
        auto& list = owner->surfaces;
        list.erase(std::remove(list.begin(), list.end(), s), list.end());
    }
    // The release must match how the block was made: guarded blocks go back by their base address,
    // and others need the same 64-byte alignment they were allocated with.
    if (s->guardBase) VirtualMemoryRelease(s->guardBase, s->guardSize);
    else ::operator delete[](s->bits, std::align_val_t{64});
    delete s;
    if (owner) {
        --owner->dwLive;
        // The last surface takes the display object with it when that was released earlier.
        if (owner->dwRefs == 0 && owner->dwLive == 0) delete owner;
    }
}

// Rows and the extra padding are each rounded up to 4 bytes. Five pixels of 3 bytes take 15,
// rounded to 16; a padding of 5 adds 8, which makes a pitch of 24.
uint64_t SurfacePitch(uint32_t width, const DisplayPixelFormat& format) {
    return (static_cast<uint64_t>(width) * BytesPerPixel(format) + 3) / 4 * 4 + (g_settings.dwPitchPadding + 3) / 4 * 4;
}

uint64_t SurfaceBytes(uint32_t width, uint32_t height, const DisplayPixelFormat& format) {
    return SurfacePitch(width, format) * height;
}

// The caller holds g_registryLock when dd is given. Returns a surface with one reference that is
// already entered in dd's list, or null with nothing left allocated or charged.
DisplaySurface* NewSurfaceLocked(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps,
                                 uint32_t caps2, const DisplayPixelFormat& format) {
    const uint64_t pitch = SurfacePitch(width, format);
    const uint64_t size = pitch * height;
    // 16384 by 16384 pixels of 4 bytes are 2^30 bytes, so the size limit only matters with a large
    // pitch padding or wider pixels.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || size > (1ull << 31)) return nullptr;
    // Surfaces are also made on the loader thread: no exception may leave here.
    auto* s = new (std::nothrow) DisplaySurface{};
    if (!s) return nullptr;
    if (g_settings.bGuardPages) {
        // The block ends where an inaccessible page begins, and a page before it is inaccessible
        // too: a write past the last row, or well before the first, faults at once.
        constexpr std::size_t kPage = 4096;
        // For 10000 bytes the body is 12288 and the reservation 20480. The pixels start at offset
        // 4096 + 2288 = 6384 and end at 16384, right where the last page begins.
        const std::size_t body = (static_cast<std::size_t>(size) + kPage - 1) / kPage * kPage;
        s->guardSize = body + 2 * kPage;
        s->guardBase = VirtualMemoryReserve(s->guardSize);
        if (s->guardBase && VirtualMemoryCommit(s->guardBase, kPage, body)) {
            s->bits = static_cast<uint8_t*>(s->guardBase) + kPage + (body - static_cast<std::size_t>(size));
        } else if (s->guardBase) {
            // Without committed pages the reservation is undone, and the missing pixel block is
            // then handled below like a failed allocation.
            VirtualMemoryRelease(s->guardBase, s->guardSize);
            s->guardBase = nullptr;
        }
    } else {
        s->bits = new (std::align_val_t{64}, std::nothrow) uint8_t[size ? size : 1];
    }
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
    // Video memory: asked for, it must fit (the caller checked); asked for by nothing, it is taken
    // while it lasts; system memory and managed textures never take it.
    const bool managed = (caps2 & SURFCAPS2_TEXTUREMANAGE) != 0;
    // True when the caller named neither kind of memory and the texture is not managed; such a
    // surface falls back to system memory when the budget is too small.
    const bool anyKind = !(caps & (SURFCAPS_VIDEOMEMORY | SURFCAPS_SYSTEMMEMORY)) && !managed;
    if (dd && ((caps & SURFCAPS_VIDEOMEMORY) || (anyKind && size <= dd->qwVideoFree))) {
        // When both kinds were asked for, video memory wins, and the caps answered later name only
        // that one.
        s->desc.dwCaps = (caps & ~SURFCAPS_SYSTEMMEMORY) | SURFCAPS_VIDEOMEMORY;
        s->qwVideoBytes = size;
        dd->qwVideoFree -= size;
    } else if (!(caps & SURFCAPS_VIDEOMEMORY)) {
        // Managed textures end up here too, so their caps say system memory.
        s->desc.dwCaps |= SURFCAPS_SYSTEMMEMORY;
    }
    s->desc.dwCaps2 = caps2;
    s->size = static_cast<std::size_t>(size ? size : 1);
    // Not cleared: a fixed non-zero pattern, so that nothing relies on zeros.
    // The pattern repeats every 256 bytes, so it is copied a block at a time (the loader makes
    // 640x480 surfaces while frames are drawn).
    static const auto kPattern = [] {
        std::array<uint8_t, 4096> p{};
        // Only the low byte is kept, so the bytes start A5, A2, AB. The block length is a multiple
        // of 256, so copies laid end to end continue the pattern.
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
        return p;
    }();
    for (std::size_t at = 0; at < s->size; at += kPattern.size())
        std::memcpy(s->bits + at, kPattern.data(), std::min(kPattern.size(), s->size - at));
    // This reference belongs to the caller, or for a back buffer to the primary surface it is
    // attached to.
    s->dwRefs = 1;
    if (dd) {
        ++dd->dwLive;
        dd->surfaces.push_back(s);
    }
    return s;
}

// Both public create calls end here. The result pointer is cleared before anything can fail after
// it, and the lock is held to the end, so the budget check and the charge cannot be separated by
// another thread.
int32_t CreateSurfaceImpl(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps, uint32_t caps2,
                          const DisplayPixelFormat& format, DisplaySurface** out) {
    NoteSurfaceChange();
    if (!out) return DISPLAYERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd) return DISPLAYERR_INVALIDOBJECT;
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (TakeFault(g_faults.nCreateFail)) return g_faults.hrCreate ? g_faults.hrCreate : DISPLAYERR_OUTOFMEMORY;
    // A primary surface has the fixed screen size; the width and height passed in are ignored.
    if (caps & SURFCAPS_PRIMARYSURFACE) {
        width = 640;
        height = 480;
    }
    // NewSurfaceLocked refuses these sizes as well, but with a plain null that would be reported
    // as out of memory.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return DISPLAYERR_INVALIDPARAMS;
    if ((caps & SURFCAPS_VIDEOMEMORY) && SurfaceBytes(width, height, format) > dd->qwVideoFree)
        return DISPLAYERR_OUTOFVIDEOMEMORY;
    DisplaySurface* s = NewSurfaceLocked(dd, width, height, caps, caps2, format);
    if (!s) return DISPLAYERR_OUTOFMEMORY;
    if ((caps & SURFCAPS_PRIMARYSURFACE) && (caps & SURFCAPS_FLIP)) {
        // The back buffer names no kind of memory, so it takes video memory if enough is left and
        // system memory otherwise.
        s->attached = NewSurfaceLocked(dd, width, height, SURFCAPS_BACKBUFFER | SURFCAPS_3DDEVICE, 0, format);
        if (!s->attached) {
            // Takes the primary out of the list again and returns its memory to the budget.
            FreeSurfaceLocked(s);
            return DISPLAYERR_OUTOFMEMORY;
        }
        // Marks it as owned by the primary: SurfaceRelease does not free it, even when its count
        // reaches 0.
        s->attached->bImplicit = true;
    }
    *out = s;
    return DISPLAY_OK;
}

}  // namespace

// Depths 15 and 16 both use 16 bits per pixel and differ in the green mask, five bits against six.
// A depth not listed gets the 32-bit format.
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
    // A test may pretend another desktop depth; 0 means the depth of the current settings.
    return g_faults.dwDesktopBpp ? g_faults.dwDesktopBpp : g_settings.format.dwBitCount;
}
DisplayFaults& DisplayGetFaults() { return g_faults; }

// Affects later calls only: display objects already made keep their driver and their remaining
// video memory.
void DisplayResetForTest() {
    g_settings = DefaultSettings();
    g_faults = DisplayFaults{};
    g_drivers = &g_defaultDrivers;
}

namespace {

DisplayDriverDesc PrimaryDriver() {
    DisplayDriverDesc drv{};
    // Without a GUID this is the driver that DisplayObjectCreate finds for a null argument.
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
    return drv;
}

}  // namespace

// This driver has no video memory, so surfaces that leave the choice open go to system memory and
// explicit requests for video memory are refused.
std::vector<DisplayDriverDesc> DisplaySoftwareOnlyDrivers() { return {PrimaryDriver()}; }

// The software driver with a video memory budget and a second device that accepts textures. The
// order matters to code that takes the first device.
std::vector<DisplayDriverDesc> DisplayDefaultDrivers() {
    DisplayDriverDesc drv = PrimaryDriver();
    drv.qwVideoMemory = DISPLAY_VIDEO_MEMORY;
    Display3DDeviceDesc dev{};
    std::strcpy(dev.szName, "Textured rasterizer");
    dev.guid = DISPLAY_TEXTURED_DEVICE_GUID;
    dev.dwDevCaps = DEVCAPS_HWRASTERIZATION | DEVCAPS_DRAWPRIMTLVERTEX | DEVCAPS_TLVERTEXSYSTEMMEMORY |
                    DEVCAPS_TEXTUREVIDEOMEMORY;
    dev.dwRenderDepths = RENDERDEPTH_16 | RENDERDEPTH_24 | RENDERDEPTH_32;
    dev.textureFormats = {DisplayFormatForDepth(16), DisplayFormatForDepth(15), DisplayFormatForDepth(24),
                          DisplayFormatForDepth(32)};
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
        // A null GUID matches only a driver without one, and a given GUID only a driver that has
        // the same; the first match is used.
        if ((!driver && !d.bHasGuid) || (driver && d.bHasGuid && d.guid == *driver)) {
            found = &d;
            break;
        }
    }
    if (!found) return DISPLAYERR_GENERIC;
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto* dd = new DisplayObject{};
    dd->dwRefs = 1;
    // A pointer into the driver list, not a copy.
    dd->driver = found;
    dd->mode = DisplayModeDesc{640, 480, g_settings.format, 60};
    // Only the bit count follows the desktop depth; the channel masks stay those of the settings.
    dd->mode.pixelFormat.dwBitCount = DisplayGetDesktopBpp();
    dd->qwVideoFree = found->qwVideoMemory;
    *out = dd;
    return DISPLAY_OK;
}

// Returns the number of surfaces still alive, not the remaining references. While that is not 0
// the object stays, and FreeSurfaceLocked deletes it with the last surface.
uint32_t DisplayObjectRelease(DisplayObject* dd) {
    if (!dd) return 0;
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (dd->dwRefs) --dd->dwRefs;
    // Copied first, because the object may be gone by the time it is returned.
    uint32_t live = dd->dwLive;
    if (dd->dwRefs == 0 && live == 0) delete dd;
    return live;
}

int32_t DisplayObjectSetCooperation(DisplayObject* dd, DisplayWindow* window, bool bExclusive) {
    if (!dd) return DISPLAYERR_INVALIDOBJECT;
    // The window is only remembered here; presents, flips and fills of the primary surface pass it
    // on.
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
    // The depth is asked anew, so it may differ from the one stored by DisplayObjectSetMode.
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

int32_t DisplayObjectRestoreAll(DisplayObject* dd) {
    if (!dd) return DISPLAYERR_INVALIDOBJECT;
    // The list must not change during the walk, and surfaces can be made or freed on another
    // thread.
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (DisplaySurface* s : dd->surfaces) s->bLost = false;  // the pixels are kept
    return DISPLAY_OK;
}

uint64_t DisplayObjectVideoMemoryFree(DisplayObject* dd) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    return dd ? dd->qwVideoFree : 0;
}

void DisplayObjectSetVideoMemoryFreeForTest(DisplayObject* dd, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (dd) dd->qwVideoFree = bytes;
}

// Marks only surfaces in video memory, so those in system memory stay usable.
// DisplayObjectRestoreAll or SurfaceRestore clears the mark.
void DisplayObjectLoseVideoMemoryForTest(DisplayObject* dd) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (!dd) return;
    for (DisplaySurface* s : dd->surfaces)
        if (s->desc.dwCaps & SURFCAPS_VIDEOMEMORY) s->bLost = true;
}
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
// Back buffers made along with a primary are counted too, so one flipping primary counts as 2.
uint32_t DisplayObjectLiveSurfaces(DisplayObject* dd) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    return dd ? dd->dwLive : 0;
}

int32_t SurfaceCreate(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps, uint32_t caps2,
                      DisplaySurface** out) {
    // Takes the format from the settings at this moment; changing it later does not touch existing
    // surfaces.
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

// Returns the references left. At 0 the surface is freed under the same lock, and with it possibly
// its display object.
uint32_t SurfaceRelease(DisplaySurface* s) {
    NoteSurfaceChange();
    if (!s) return 0;
    std::lock_guard<std::mutex> lock(g_registryLock);
    // Reached by a back buffer whose count already ran out while its primary lives on; without
    // this test the count would wrap around.
    if (s->dwRefs == 0) return 0;
    uint32_t left = --s->dwRefs;
    if (left == 0 && !s->bImplicit) FreeSurfaceLocked(s);
    return left;
}

// No reference is added. The pointer is good for as long as the primary surface exists.
DisplaySurface* SurfaceGetAttached(DisplaySurface* s) { return s ? s->attached : nullptr; }

int32_t SurfaceGetDesc(DisplaySurface* s, DisplaySurfaceDesc* out) {
    if (!s || !out) return DISPLAYERR_INVALIDPARAMS;
    *out = s->desc;
    return DISPLAY_OK;
}

namespace {

// Both locks in one body, so that a lock is one call (a fade locks each of its rows).
inline int32_t LockSurface(DisplaySurface* s, const DisplayRect* rect, const uint8_t** bits, int32_t* pitch) {
    if (!bits) return DISPLAYERR_INVALIDPARAMS;
    *bits = nullptr;
    int32_t hr = CheckUsable(s);
    if (hr < 0) return hr;
    if (TakeFault(g_faults.nLockFail)) return g_faults.hrLock ? g_faults.hrLock : DISPLAYERR_SURFACEBUSY;
    // The address is that of the rectangle's first pixel. On an unpadded 640-pixel surface of 4
    // bytes a pixel, left 10 and top 2 give 2 * 2560 + 40 = 5160 bytes from the start.
    DisplayRect r;
    hr = ResolveRect(s, rect, &r);
    if (hr < 0) return hr;
    // Locks are counted and not exclusive, so a surface may be locked again before it is unlocked,
    // and each lock needs its own unlock.
    ++s->nLocks;
    *bits = s->bits + static_cast<std::size_t>(r.top) * s->desc.lPitch +
            static_cast<std::size_t>(r.left) * BytesPerPixel(s->desc.pixelFormat);
    if (pitch) *pitch = s->desc.lPitch;
    return DISPLAY_OK;
}

}  // namespace

int32_t SurfaceLock(DisplaySurface* s, const DisplayRect* rect, uint8_t** bits, int32_t* pitch) {
    // Counted when the lock is taken, before the caller writes, and also when the lock fails.
    NoteChange();
    // Goes through a pointer of the const type that LockSurface fills. A null bits is passed on as
    // null, so that it is refused there.
    const uint8_t* read = nullptr;
    const int32_t hr = LockSurface(s, rect, bits ? &read : nullptr, pitch);
    if (bits) *bits = const_cast<uint8_t*>(read);
    return hr;
}

// Does not raise the change count. Pixels written through such a lock would go unnoticed by
// whoever watches the count.
int32_t SurfaceLockRead(DisplaySurface* s, const DisplayRect* rect, const uint8_t** bits, int32_t* pitch) {
    return LockSurface(s, rect, bits, pitch);
}

int32_t SurfaceUnlock(DisplaySurface* s) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    // Only the count matters here, so a surface lost while it was locked can still be unlocked.
    if (s->nLocks <= 0) return DISPLAYERR_NOTLOCKED;
    --s->nLocks;
    return DISPLAY_OK;
}

int32_t SurfaceSetColorKey(DisplaySurface* s, bool bKey) {
    NoteSurfaceChange();
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    // Keying is just on or off for a surface; no colour is stored with it.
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
    NoteSurfaceChange();
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    // The pixels were kept while the surface was lost, so clearing the flag is enough.
    s->bLost = false;
    return DISPLAY_OK;
}

void SurfaceSetLostForTest(DisplaySurface* s, bool bLost) {
    NoteSurfaceChange();
    if (s) s->bLost = bLost;
}

int32_t SurfaceGetBltStatus(DisplaySurface* s) {
    if (!s) return DISPLAYERR_INVALIDOBJECT;
    // A count of 3 makes three polls answer that drawing goes on, and the fourth reports it done.
    if (TakeFault(g_faults.nStillDrawing)) return DISPLAYERR_WASSTILLDRAWING;
    return DISPLAY_OK;
}

uint8_t* SurfaceBits(DisplaySurface* s) { return s ? s->bits : nullptr; }

uint32_t DisplayPixelToRgb32(const DisplayPixelFormat& f, uint32_t pixel) {
    auto channel = [&](uint32_t mask) -> uint32_t {
        // Also protects the next step, as __builtin_ctz is undefined for 0.
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        int bits = __builtin_popcount(mask);
        uint32_t v = (pixel & mask) >> shift;
        // Channels wider than 8 bits keep their top eight.
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        // Widen by repeating the high bits.
        uint32_t out = 0;
        int filled = 0;
        // For a 5-bit value of 16 the passes give 16 and then 528 with 10 bits filled; dropping
        // the lowest 2 leaves 132. A full 31 becomes 255.
        while (filled < 8) {
            out = (out << bits) | v;
            filled += bits;
        }
        return (out >> (filled - 8)) & 0xFF;
    };
    return channel(f.dwRBitMask) << 16 | channel(f.dwGBitMask) << 8 | channel(f.dwBBitMask);
}

// A primary destination is presented in the window; other destinations get a software copy that
// can scale, mirror and skip keyed pixels. Both rectangles must lie inside their surfaces, because
// nothing is clipped.
int32_t SurfaceBlt(DisplaySurface* dst, const DisplayRect* dstRect, DisplaySurface* src, const DisplayRect* srcRect,
                   uint32_t options) {
    NoteSurfaceChange();
    int32_t hr = CheckUsable(dst);
    if (hr < 0) return hr;
    hr = CheckUsable(src);
    if (hr < 0) return hr;
    if (TakeFault(g_faults.nBusy)) return DISPLAYERR_SURFACEBUSY;
    if (TakeFault(g_faults.nBltFail)) return g_faults.hrBlt ? g_faults.hrBlt : DISPLAYERR_GENERIC;
    if (dst->desc.dwCaps & SURFCAPS_PRIMARYSURFACE) {
        // The present: the window shows the source rectangle of the back buffer.
        if (TakeFault(g_faults.nPresentFail)) return g_faults.hrPresent ? g_faults.hrPresent : DISPLAYERR_GENERIC;
        // The destination rectangle and the options play no part in a present.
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
    // Nothing to draw counts as success, even between different depths. An empty source must stop
    // here, since scaling it up would read pixels outside its rectangle.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return DISPLAY_OK;
    // Only the pixel size has to match, because the rows are copied without converting channels.
    if (dst->desc.pixelFormat.dwBitCount != src->desc.pixelFormat.dwBitCount) return DISPLAYERR_UNSUPPORTED;
    const uint32_t bpp = BytesPerPixel(src->desc.pixelFormat);
    // The bits that carry colour. In the 32-bit format this leaves out the top byte.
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
    // Without the copy, overlapping rectangles would read pixels this blit had already
    // overwritten. The copy is packed, so its pitch is the bare row length.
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
    // One map per thread, so blits on different threads do not disturb each other, and the memory
    // is reused by later blits.
    thread_local std::vector<uint32_t> cols;
    thread_local std::vector<uint8_t> sampled;  // one source row taken through the column map
    if (scaledX) {
        cols.resize(static_cast<std::size_t>(dw));
        int64_t q = 0, rem = 0;
        for (int64_t i = 0; i < dw; ++i) {
            cols[static_cast<std::size_t>(i)] = static_cast<uint32_t>(mirrorX ? sw - 1 - q : q);
            // From 3 columns to 5 the map becomes 0, 0, 1, 1, 2, or 2, 2, 1, 1, 0 when mirrored.
            for (rem += sw; rem >= dw; rem -= dw) ++q;
        }
        sampled.resize(static_cast<std::size_t>(dw) * bpp);
    }
    const std::size_t n = static_cast<std::size_t>(dw);
    // No source row has the number -1, so the first row is sampled in any case.
    int64_t rq = 0, rrem = 0, lastRow = -1;
    for (int64_t j = 0; j < dh; ++j) {
        const int64_t r = mirrorY ? sh - 1 - rq : rq;  // floor(j * sh / dh), stepped like the columns
        // The step comes after r is taken, so destination row 0 uses quotient 0. From 2 rows to 4
        // the source rows are 0, 0, 1, 1, and only two are sampled.
        for (rrem += sh; rrem >= dh; rrem -= dh) ++rq;
        const uint8_t* srow = sbase + static_cast<std::size_t>(r) * spitch;
        uint8_t* drow = dst->bits + static_cast<std::size_t>(dr.top + j) * dst->desc.lPitch +
                        static_cast<std::size_t>(dr.left) * bpp;
        if (scaledX) {
            // Rows that repeat a source row reuse its sampled copy.
            if (r != lastRow) {
                RowSample(sampled.data(), srow, cols.data(), n, bpp);
                lastRow = r;
            }
            // The column map has already mirrored the row, so the copy must not mirror it again.
            RowCopy(drow, sampled.data(), n, bpp, rgbMask, keyed, false);
        } else {
            RowCopy(drow, srow, n, bpp, rgbMask, keyed, mirrorX);
        }
    }
    return DISPLAY_OK;
}

// The value is a raw pixel in the surface's own format, not an RGB colour. The rectangle must lie
// inside the surface, unlike in SurfaceAlphaRect, which clips.
int32_t SurfaceColorFill(DisplaySurface* dst, const DisplayRect* rect, uint32_t value) {
    NoteSurfaceChange();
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
    // Only the bytes a pixel really has are compared: at 2 bytes, 0x7B7B passes and 0x7BEF does
    // not.
    for (uint32_t k = 1; k < bpp; ++k) sameBytes = sameBytes && ((value >> (8 * k)) & 0xFF) == (value & 0xFF);
    if (sameBytes) {
        const std::size_t rows = static_cast<std::size_t>(r.bottom - r.top);
        // The row length equals the pitch only for full-width rows without padding; then the rows
        // form one block and no byte beside the rectangle is touched.
        if (rowBytes == pitch) std::memset(first, static_cast<int>(value & 0xFF), rowBytes * rows);
        else
            for (std::size_t y = 0; y < rows; ++y) std::memset(first + y * pitch, static_cast<int>(value & 0xFF), rowBytes);
        return DISPLAY_OK;
    }
    // Otherwise the first row is filled pixel by pixel, the others are copies of it.
    if (bpp == 4) std::fill_n(reinterpret_cast<uint32_t*>(first), r.right - r.left, value);
    else
        for (int32_t x = 0; x < r.right - r.left; ++x) PixelWrite(first + static_cast<std::size_t>(x) * bpp, bpp, value);
    // The first row is complete by now and serves as the source for the rest.
    for (int32_t y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(dst->bits + static_cast<std::size_t>(y) * dst->desc.lPitch + static_cast<std::size_t>(r.left) * bpp, first,
                    rowBytes);
    return DISPLAY_OK;
}

int32_t SurfaceAlphaRect(DisplaySurface* dst, const DisplayRect* rect, uint32_t argb) {
    NoteSurfaceChange();
    int32_t hr = CheckUsable(dst);
    if (hr < 0) return hr;
    DisplayRect r = rect ? *rect
                         : DisplayRect{0, 0, static_cast<int32_t>(dst->desc.dwWidth),
                                       static_cast<int32_t>(dst->desc.dwHeight)};
    // Clips to the surface instead of refusing: columns -10 to 50 become 0 to 50. A rectangle
    // wholly outside ends up with its edges crossed and draws nothing.
    r.left = std::max<int32_t>(r.left, 0);
    r.top = std::max<int32_t>(r.top, 0);
    r.right = std::min<int64_t>(r.right, dst->desc.dwWidth);
    r.bottom = std::min<int64_t>(r.bottom, dst->desc.dwHeight);
    if (r.left >= r.right || r.top >= r.bottom) return DISPLAY_OK;
    const PixelChannels ch = PixelChannelsOf(dst->desc.pixelFormat);
    // Blends row by row in place, so applying the same colour twice has a stronger effect than
    // once.
    for (int32_t y = r.top; y < r.bottom; ++y)
        RowBlendSolid(dst->bits + static_cast<std::size_t>(y) * dst->desc.lPitch + static_cast<std::size_t>(r.left) * ch.bpp,
                      static_cast<std::size_t>(r.right - r.left), ch, argb);
    return DISPLAY_OK;
}

int32_t SurfacePrimaryBltAt(DisplaySurface* primary, const DisplayRect& dst, DisplaySurface* src,
                            const DisplayRect& srcRect) {
    NoteSurfaceChange();
    int32_t hr = CheckUsable(primary);
    if (hr < 0) return hr;
    hr = CheckUsable(src);
    if (hr < 0) return hr;
    // Only a primary surface has a window behind it to draw to.
    if (!(primary->desc.dwCaps & SURFCAPS_PRIMARYSURFACE)) return DISPLAYERR_INVALIDPARAMS;
    DisplayRect sr;
    hr = ResolveRect(src, &srcRect, &sr);
    if (hr < 0) return hr;
    // The destination must be non-empty and inside the 640x480 screen; it is not clipped.
    if (dst.left < 0 || dst.top < 0 || dst.right > 640 || dst.bottom > 480 || dst.right <= dst.left ||
        dst.bottom <= dst.top)
        return DISPLAYERR_INVALIDRECT;
    // Nothing is scaled: a source 160 wide for a destination 100 wide is cropped to its left 100
    // columns, and a smaller source leaves the rest of the destination as it was.
    sr.right = std::min(sr.right, sr.left + (dst.right - dst.left));
    sr.bottom = std::min(sr.bottom, sr.top + (dst.bottom - dst.top));
    DisplayWindowPresentAt(primary->owner ? primary->owner->window : nullptr, src, sr, dst.left, dst.top);
    return DISPLAY_OK;
}

int32_t SurfacePrimaryFill(DisplaySurface* primary, uint32_t rgb) {
    NoteSurfaceChange();
    const int32_t hr = CheckUsable(primary);
    if (hr < 0) return hr;
    if (!(primary->desc.dwCaps & SURFCAPS_PRIMARYSURFACE)) return DISPLAYERR_INVALIDPARAMS;
    // The colour goes to the window as it is; the primary surface's own pixel block is not
    // written.
    DisplayWindowFill(primary->owner ? primary->owner->window : nullptr, rgb);
    return DISPLAY_OK;
}

// Shows the back buffer without exchanging the two surfaces, so pointers to the back buffer stay
// valid and its pixels remain for the next frame.
int32_t SurfaceFlip(DisplaySurface* primary) {
    NoteSurfaceChange();
    int32_t hr = CheckUsable(primary);
    if (hr < 0) return hr;
    // Only a primary surface created with SURFCAPS_FLIP has a back buffer to show.
    if (!primary->attached) return DISPLAYERR_INVALIDOBJECT;
    if (TakeFault(g_faults.nPresentFail)) return g_faults.hrPresent ? g_faults.hrPresent : DISPLAYERR_GENERIC;
    DisplayWindowPresent(primary->owner ? primary->owner->window : nullptr, primary->attached,
                         DisplayRect{0, 0, 640, 480});
    return DISPLAY_OK;
}
