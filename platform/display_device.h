// The display device: one driver with two 3D devices (a software device without capabilities and a
// textured device, a rasterizer of exactly the textured quads the program draws), display objects
// (one per display generation) with a fixed amount of video memory, memory surfaces at 16 (5-6-5,
// 5-5-5), 24 and 32 bits per pixel, and the exact blit, fill, colour-key and alpha-rectangle rules
// of the program's drawing.
//
// Results are 32-bit codes: 0 for success, a negative display error code for failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DisplayMaterial {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};

struct DisplayViewport {
    uint32_t dwX, dwY, dwWidth, dwHeight;
    float fMinZ, fMaxZ;
};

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
inline constexpr uint32_t DEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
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

// The video memory of the driver with the textured device.
inline constexpr uint64_t DISPLAY_VIDEO_MEMORY = 16ull << 20;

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
    uint64_t qwVideoMemory;  // bytes of video memory each display object of the driver has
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
    bool bGuardPages;           // pixel blocks end against an inaccessible page, with one before them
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
    // The 3D device.
    int nStateFail;         // SetRenderState fails
    int nStateReadFail;     // GetRenderState fails
    int nSetTextureFail;
    int nBeginSceneFail;
    int nDrawStillDrawing;  // DrawPrimitive answers WASSTILLDRAWING this many times
    int nDrawFail;
    int32_t hrDraw;
    int nCapsFail;
};
DisplayFaults& DisplayGetFaults();
// Restores the default settings, the default device list and no faults.
void DisplayResetForTest();

// ---- drivers and devices ----

const std::vector<DisplayDriverDesc>& DisplayGetDrivers();
// Replaces the device list (NULL restores the default list).
void DisplaySetDriversForTest(const std::vector<DisplayDriverDesc>* drivers);
// The device list of the layer: one primary driver (no GUID, desktop-compatible, with video
// memory) with the software device "HEL" and the textured device.
std::vector<DisplayDriverDesc> DisplayDefaultDrivers();
// One primary driver with only the software device and no video memory.
std::vector<DisplayDriverDesc> DisplaySoftwareOnlyDrivers();
inline constexpr DisplayGuid DISPLAY_TEXTURED_DEVICE_GUID = {0x53465452, 0x0001, 0x0002, {'T', 'E', 'X', 0, 0, 0, 0, 1}};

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
// Video memory left to the object (under the registry lock: the loader makes surfaces too).
uint64_t DisplayObjectVideoMemoryFree(DisplayObject* dd);
void DisplayObjectSetVideoMemoryFreeForTest(DisplayObject* dd, uint64_t bytes);
// A lost device: every video-memory surface of the object is lost at once.
void DisplayObjectLoseVideoMemoryForTest(DisplayObject* dd);

int32_t Display3DDeviceCreate(DisplayObject* dd, const DisplayGuid& device, DisplaySurface* target,
                              Display3DDevice** out);
// Releasing drops the device's hold on its texture.
uint32_t Display3DDeviceRelease(Display3DDevice* device);
const Display3DDeviceDesc* Display3DDeviceGetDesc(Display3DDevice* device);
int32_t Display3DDeviceGetCaps(Display3DDevice* device, uint32_t* devCaps);

// Render states, texture-stage states and constants of the 3D device (the platform's public values).
enum : uint32_t {
    RS_TEXTUREPERSPECTIVE = 4,
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_COLORKEYENABLE = 41,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_COLORKEYBLENDENABLE = 144,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
};
enum : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESS = 12,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_MAXANISOTROPY = 21,
};
enum : uint32_t {
    BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6,
    CMP_LESSEQUAL = 4, CMP_ALWAYS = 8,
    CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3,
    FILL_SOLID = 3, SHADE_GOURAUD = 2,
    TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_MODULATE = 4,
    TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2,
    TADDRESS_WRAP = 1,
    TFILTER_POINT = 1, TFILTER_LINEAR = 2, TFILTER_MIPNONE = 1,
    STENCILOP_KEEP = 1,
    PRIMTYPE_TRIANGLELIST = 4, PRIMTYPE_TRIANGLESTRIP = 5,
    VERTEXFORMAT_TLVERTEX = 0x1C4,  // position with rhw, diffuse, specular, one texture pair
    TRANSFORM_WORLD = 1, TRANSFORM_VIEW = 2, TRANSFORM_PROJECTION = 3,
};

// The pre-transformed vertex of format VERTEXFORMAT_TLVERTEX.
struct DisplayTLVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(DisplayTLVertex) == 32);

int32_t Display3DDeviceSetRenderState(Display3DDevice* device, uint32_t state, uint32_t value);
int32_t Display3DDeviceGetRenderState(Display3DDevice* device, uint32_t state, uint32_t* value);
int32_t Display3DDeviceSetTextureStageState(Display3DDevice* device, uint32_t stage, uint32_t type, uint32_t value);
int32_t Display3DDeviceGetTextureStageState(Display3DDevice* device, uint32_t stage, uint32_t type, uint32_t* value);
// Any surface of the display format; the device holds a reference until another (or none) is set.
int32_t Display3DDeviceSetTexture(Display3DDevice* device, uint32_t stage, DisplaySurface* texture);
DisplaySurface* Display3DDeviceGetTexture(Display3DDevice* device);
int32_t Display3DDeviceSetTransform(Display3DDevice* device, uint32_t type, const float matrix[16]);
int32_t Display3DDeviceGetTransform(Display3DDevice* device, uint32_t type, float matrix[16]);
int32_t Display3DDeviceSetMaterial(Display3DDevice* device, const DisplayMaterial& material);
int32_t Display3DDeviceSetViewport(Display3DDevice* device, const DisplayViewport& viewport);
int32_t Display3DDeviceBeginScene(Display3DDevice* device);
int32_t Display3DDeviceEndScene(Display3DDevice* device);
// Draws axis-aligned quads of pre-transformed vertices onto the target: a triangle list of 6 per
// quad or a strip of 4, in the order (left, top), (left, bottom), (right, top) [, (left, bottom),
// (right, top)], (right, bottom). Anything else answers UNSUPPORTED and draws nothing.
int32_t Display3DDeviceDrawPrimitive(Display3DDevice* device, DisplaySurface* target, uint32_t type, uint32_t format,
                                     const void* vertices, uint32_t count, uint32_t flags);
// Tests see every call of the device: its name and its first two arguments.
using Display3DCallRecorder = void (*)(const char* call, uint32_t a, uint32_t b);
void Display3DSetCallRecorderForTest(Display3DCallRecorder recorder);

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
// A lock for reading only: the caller writes nothing through it (not counted as a change).
int32_t SurfaceLockRead(DisplaySurface* s, const DisplayRect* rect, const uint8_t** bits, int32_t* pitch);
int32_t SurfaceUnlock(DisplaySurface* s);
// A count that moves on with every change that may alter what any surface shows: creation and
// release, a lock for writing, blits, fills, drawing, flips, colour keys and restores. Any thread.
uint64_t SurfaceChangeCount();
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
