// The software display device: one driver with one software 3D device, display objects (one per
// display generation), memory surfaces at 16 (5-6-5, 5-5-5), 24 and 32 bits per pixel, and the
// exact blit, fill, colour-key and alpha-rectangle rules of the program's drawing.
//
// Results are 32-bit codes: 0 for success, a negative display error code for failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes the layer answers (values as the program's error-text table knows them).
inline constexpr int32_t DISPLAY_OK = 0;
inline constexpr int32_t DISPLAYERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057);
inline constexpr int32_t DISPLAYERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000E);
inline constexpr int32_t DISPLAYERR_UNSUPPORTED = static_cast<int32_t>(0x80004001);
inline constexpr int32_t DISPLAYERR_GENERIC = static_cast<int32_t>(0x80004005);
inline constexpr int32_t DISPLAYERR_INVALIDOBJECT = static_cast<int32_t>(0x88760082);
inline constexpr int32_t DISPLAYERR_INVALIDRECT = static_cast<int32_t>(0x88760096);
inline constexpr int32_t DISPLAYERR_NOCOLORKEY = static_cast<int32_t>(0x887600D7);
inline constexpr int32_t DISPLAYERR_NOEXCLUSIVEMODE = static_cast<int32_t>(0x887600E1);
inline constexpr int32_t DISPLAYERR_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x8876017C);
inline constexpr int32_t DISPLAYERR_SURFACEBUSY = static_cast<int32_t>(0x887601AE);
inline constexpr int32_t DISPLAYERR_SURFACELOST = static_cast<int32_t>(0x887601C2);
inline constexpr int32_t DISPLAYERR_WASSTILLDRAWING = static_cast<int32_t>(0x8876021C);
inline constexpr int32_t DISPLAYERR_EXCLUSIVEMODEALREADYSET = static_cast<int32_t>(0x88760245);
inline constexpr int32_t DISPLAYERR_NOTLOCKED = static_cast<int32_t>(0x88760248);
inline constexpr int32_t DISPLAYERR_CANTCREATEDC = static_cast<int32_t>(0x88760249);
inline constexpr int32_t DISPLAYERR_WRONGMODE = static_cast<int32_t>(0x8876024B);

// Surface capabilities asked for at creation and kept in the description.
inline constexpr uint32_t SURFCAPS_COMPLEX = 0x00000008;
inline constexpr uint32_t SURFCAPS_FLIP = 0x00000010;
inline constexpr uint32_t SURFCAPS_BACKBUFFER = 0x00000004;
inline constexpr uint32_t SURFCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr uint32_t SURFCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr uint32_t SURFCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr uint32_t SURFCAPS_TEXTURE = 0x00001000;
inline constexpr uint32_t SURFCAPS_3DDEVICE = 0x00002000;
inline constexpr uint32_t SURFCAPS_VIDEOMEMORY = 0x00004000;
inline constexpr uint32_t SURFCAPS2_TEXTUREMANAGE = 0x00000010;

// Blit options.
inline constexpr uint32_t BLTOPT_KEYSRC = 1;            // source pixels whose RGB bits are 0 are skipped
inline constexpr uint32_t BLTOPT_MIRROR_LEFTRIGHT = 2;
inline constexpr uint32_t BLTOPT_MIRROR_UPDOWN = 4;

// Driver capability: the driver can render into a window.
inline constexpr uint32_t DRVCAPS2_CANRENDERWINDOWED = 0x00080000;
// 3D device capabilities.
inline constexpr uint32_t DEVCAPS_TLVERTEXSYSTEMMEMORY = 0x00000040;
inline constexpr uint32_t DEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;
inline constexpr uint32_t DEVCAPS_HWRASTERIZATION = 0x00080000;
// Render depths of a 3D device.
inline constexpr uint32_t RENDERDEPTH_16 = 0x00000400;
inline constexpr uint32_t RENDERDEPTH_24 = 0x00000200;
inline constexpr uint32_t RENDERDEPTH_32 = 0x00000100;

struct DisplayRect {
    int32_t left, top, right, bottom;
};

struct DisplayPixelFormat {
    uint32_t dwFlags;  // PIXFLAG_RGB for every format of this layer
    uint32_t dwBitCount;
    uint32_t dwRBitMask, dwGBitMask, dwBBitMask;
    bool operator==(const DisplayPixelFormat&) const = default;
};
inline constexpr uint32_t PIXFLAG_RGB = 0x40;

struct DisplayGuid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
    bool operator==(const DisplayGuid&) const = default;
};

struct DisplayModeDesc {
    uint32_t dwWidth, dwHeight;
    DisplayPixelFormat pixelFormat;
    uint32_t dwRefreshRate;
};

struct Display3DDeviceDesc {
    char szName[64];
    DisplayGuid guid;
    uint32_t dwDevCaps;
    uint32_t dwRenderDepths;
    std::vector<DisplayPixelFormat> textureFormats;
    bool bFailCreate;  // test-only: building a device of this kind fails
};

struct DisplayDriverDesc {
    bool bHasGuid;  // false: the primary display driver
    DisplayGuid guid;
    char szDescription[64];
    char szIdentifier[64];  // the description the device identifier reports
    uint32_t dwCaps, dwCaps2;
    std::vector<DisplayModeDesc> modes;
    std::vector<Display3DDeviceDesc> devices;
};

// What a display object reports of its driver, for the start-up report: a fixed record of the
// software device, whose description is the driver's identifier.
struct DisplayDeviceIdentifier {
    char szDriver[512];
    char szDescription[512];
    uint32_t dwDriverVersionHigh, dwDriverVersionLow;
    uint32_t dwVendorId, dwDeviceId, dwSubSysId, dwRevision;
    DisplayGuid guidDeviceIdentifier;
    uint32_t dwWHQLLevel;
};

struct DisplaySurfaceDesc {
    uint32_t dwWidth, dwHeight;
    int32_t lPitch;
    DisplayPixelFormat pixelFormat;
    uint32_t dwCaps, dwCaps2;
};

struct DisplayObject;
struct DisplaySurface;
struct Display3DDevice;
struct DisplayWindow;

// ---- layer settings (tests and benchmarks; no user feature) ----

struct DisplaySettings {
    DisplayPixelFormat format;  // the display format that every surface takes
    uint32_t dwPitchPadding;    // bytes added to each row
    bool bAllowVideoMemory;     // a VIDEOMEMORY request succeeds (still plain memory)
    bool bDefaultVideoMemory;   // a surface asked without a memory kind lands in video memory
};
DisplaySettings& DisplayGetSettings();
// The display format for a bit count: 16 = 5-6-5, 15 = 5-5-5 (16 bits), 24, 32.
DisplayPixelFormat DisplayFormatForDepth(uint32_t depth);
void DisplaySetFormat(const DisplayPixelFormat& format);
uint32_t DisplayGetDesktopBpp();

// Fault injection, per kind of call; counts are consumed one per answer.
struct DisplayFaults {
    int nCreateFail;
    int32_t hrCreate;
    int nBusy;           // blits and fills answer SURFACEBUSY this many times
    int nStillDrawing;   // blit status answers WASSTILLDRAWING this many times
    int nBltFail;
    int32_t hrBlt;
    int nLockFail;
    int32_t hrLock;
    int32_t hrCooperative;  // answer of the cooperative-level test
    int nPresentFail;
    int32_t hrPresent;
    int nTextFail;
    uint32_t dwDesktopBpp;  // 0: the display format's depth
};
DisplayFaults& DisplayGetFaults();
// Restores the default settings, the default device list and no faults.
void DisplayResetForTest();

// ---- drivers and devices ----

const std::vector<DisplayDriverDesc>& DisplayGetDrivers();
// Replaces the device list (NULL restores the one software device).
void DisplaySetDriversForTest(const std::vector<DisplayDriverDesc>* drivers);
// The device list of the layer: one primary driver with one software device.
std::vector<DisplayDriverDesc> DisplayDefaultDrivers();

// ---- display objects ----

int32_t DisplayObjectCreate(const DisplayGuid* driver, DisplayObject** out);
// Releases the object; answers how many surfaces made from it are still alive.
uint32_t DisplayObjectRelease(DisplayObject* dd);
int32_t DisplayObjectSetCooperation(DisplayObject* dd, DisplayWindow* window, bool bExclusive);
int32_t DisplayObjectTestCooperation(DisplayObject* dd);
int32_t DisplayObjectGetMode(DisplayObject* dd, DisplayModeDesc* out);
int32_t DisplayObjectSetMode(DisplayObject* dd, const DisplayModeDesc& mode);
int32_t DisplayObjectRestoreAll(DisplayObject* dd);
const DisplayDriverDesc* DisplayObjectDriver(DisplayObject* dd);
int32_t DisplayObjectGetIdentifier(DisplayObject* dd, DisplayDeviceIdentifier* out);
uint32_t DisplayObjectLiveSurfaces(DisplayObject* dd);

int32_t Display3DDeviceCreate(DisplayObject* dd, const DisplayGuid& device, DisplaySurface* target,
                              Display3DDevice** out);
uint32_t Display3DDeviceRelease(Display3DDevice* device);
const Display3DDeviceDesc* Display3DDeviceGetDesc(Display3DDevice* device);

// ---- surfaces ----

// Creates a surface of the display format. A primary surface with SURFCAPS_FLIP also gets one
// attached back buffer of the same size.
int32_t SurfaceCreate(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps, uint32_t caps2,
                      DisplaySurface** out);
// The same with an explicit format (tests make surfaces of other layouts).
int32_t SurfaceCreateWithFormat(DisplayObject* dd, uint32_t width, uint32_t height, uint32_t caps,
                                const DisplayPixelFormat& format, DisplaySurface** out);
uint32_t SurfaceAddRef(DisplaySurface* s);
uint32_t SurfaceRelease(DisplaySurface* s);
DisplaySurface* SurfaceGetAttached(DisplaySurface* s);
int32_t SurfaceGetDesc(DisplaySurface* s, DisplaySurfaceDesc* out);
int32_t SurfaceLock(DisplaySurface* s, const DisplayRect* rect, uint8_t** bits, int32_t* pitch);
int32_t SurfaceUnlock(DisplaySurface* s);
int32_t SurfaceSetColorKey(DisplaySurface* s, bool bKey);
int32_t SurfaceGetColorKey(DisplaySurface* s);  // 0 with a key, NOCOLORKEY without
int32_t SurfaceIsLost(DisplaySurface* s);
int32_t SurfaceRestore(DisplaySurface* s);
void SurfaceSetLostForTest(DisplaySurface* s, bool bLost);
int32_t SurfaceGetBltStatus(DisplaySurface* s);
// Copy, stretch (nearest sample), mirror and source key. NULL rectangles mean the whole surface.
// A blit onto a primary surface presents the source into the surface's window.
int32_t SurfaceBlt(DisplaySurface* dst, const DisplayRect* dstRect, DisplaySurface* src,
                   const DisplayRect* srcRect, uint32_t options);
// A primary surface's own image: the source rectangle written 1:1 at the destination rectangle's
// corner (cut to both sizes), the rest left as it was; and a colour fill (0x00RRGGBB) of the whole.
int32_t SurfacePrimaryBltAt(DisplaySurface* primary, const DisplayRect& dst, DisplaySurface* src,
                            const DisplayRect& srcRect);
int32_t SurfacePrimaryFill(DisplaySurface* primary, uint32_t rgb);
// Stores exactly the low bit-count bits of the value into every pixel of the rectangle.
int32_t SurfaceColorFill(DisplaySurface* dst, const DisplayRect* rect, uint32_t value);
// Blends an ARGB colour over [left, right) x [top, bottom), clipped to the surface.
int32_t SurfaceAlphaRect(DisplaySurface* dst, const DisplayRect* rect, uint32_t argb);
// A flip of a primary surface presents its attached back buffer.
int32_t SurfaceFlip(DisplaySurface* primary);
// Raw access for tests and the present: NULL unless the surface exists.
uint8_t* SurfaceBits(DisplaySurface* s);

// Converts a pixel of a surface to 0x00RRGGBB with 5- and 6-bit channels widened by repeating their
// high bits (the presentation rule).
uint32_t DisplayPixelToRgb32(const DisplayPixelFormat& format, uint32_t pixel);
