// The display framework: device selection, building and releasing the display objects, the present,
// the window/full-screen switch, pausing around dialogs, and the drawing calls over the surfaces.
#pragma once

#include <cstdint>

#include "platform/display_device.h"
#include "platform/display_text.h"

struct DisplayWindow;

using HRESULT32 = int32_t;

inline constexpr HRESULT32 DXG_E_OUTOFMEMORY = static_cast<HRESULT32>(0x8007000E);
inline constexpr HRESULT32 DXG_E_INVALIDARG = static_cast<HRESULT32>(0x80070057);
inline constexpr HRESULT32 DXGERR_NODIRECTDRAW = static_cast<HRESULT32>(0x81000001);
inline constexpr HRESULT32 DXGERR_ENUMFAILED = static_cast<HRESULT32>(0x81000002);
inline constexpr HRESULT32 DXGERR_SUGGESTREFRAST = static_cast<HRESULT32>(0x81000003);
inline constexpr HRESULT32 DXGERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT32>(0x81000004);
inline constexpr HRESULT32 DXGERR_GENERIC = static_cast<HRESULT32>(0x82000000);
inline constexpr HRESULT32 DXGERR_NODIRECTDRAW2 = static_cast<HRESULT32>(0x82000001);
inline constexpr HRESULT32 DXGERR_COOPLEVEL = static_cast<HRESULT32>(0x82000002);
inline constexpr HRESULT32 DXGERR_NODIRECT3D = static_cast<HRESULT32>(0x82000003);
inline constexpr HRESULT32 DXGERR_NO3DDEVICE = static_cast<HRESULT32>(0x82000004);
inline constexpr HRESULT32 DXGERR_NOZBUFFER = static_cast<HRESULT32>(0x82000005);
inline constexpr HRESULT32 DXGERR_INVALIDZDEPTH = static_cast<HRESULT32>(0x82000006);
inline constexpr HRESULT32 DXGERR_NOVIEWPORT = static_cast<HRESULT32>(0x82000007);
inline constexpr HRESULT32 DXGERR_NOPRIMARY = static_cast<HRESULT32>(0x82000008);
inline constexpr HRESULT32 DXGERR_NOCLIPPER = static_cast<HRESULT32>(0x82000009);
inline constexpr HRESULT32 DXGERR_BADDISPLAYMODE = static_cast<HRESULT32>(0x8200000A);
inline constexpr HRESULT32 DXGERR_NOBACKBUFFER = static_cast<HRESULT32>(0x8200000B);
inline constexpr HRESULT32 DXGERR_NONZEROREFCOUNT = static_cast<HRESULT32>(0x8200000C);
inline constexpr HRESULT32 DXGERR_NORENDERTARGET = static_cast<HRESULT32>(0x8200000D);
inline constexpr HRESULT32 DXGERR_INVALIDMODE = static_cast<HRESULT32>(0x8200000E);
inline constexpr HRESULT32 DXGERR_NOTINITIALIZED = static_cast<HRESULT32>(0x8200000F);

// The kinds of 3D device GUID the selection knows.
extern const DisplayGuid IID_TnLHalDevice;
extern const DisplayGuid IID_RefDevice;

inline constexpr uint32_t DXG_MAX_DEVICES = 20;

struct DXGDEVICEINFO {
    char szDesc[40];
    DisplayGuid* lpDeviceGUID;
    Display3DDeviceDesc d3dDesc;
    int32_t bHardware;
    DisplayGuid* lpDriverGUID;
    uint32_t ddDriverCaps, ddDriverCaps2;
    uint32_t ddHELCaps;
    DisplayModeDesc ddsdFullscreenMode;
    int32_t bWindowed;
    DisplayGuid guidDevice;
    DisplayGuid guidDriver;
    DisplayModeDesc* lpModes;
    uint32_t dwModeCount;
    uint32_t dwCurrentMode;
    int32_t bDesktopCompatible;
};

extern DXGDEVICEINFO g_DxgDevices[DXG_MAX_DEVICES];
extern uint32_t g_dwDxgDevicesSeen;
extern uint32_t g_dwDxgDeviceCount;
extern DXGDEVICEINFO* g_lpDxgDevice;
extern const char* g_szDxgDeviceKind;
extern DisplayObject* g_lpDD;
extern int32_t g_bD3DReady;  // the 3D object of the current generation exists
extern Display3DDevice* g_lpD3DDevice;
extern DisplaySurface* g_lpDDSPrimary;
extern DisplaySurface* g_lpDDSBack;
extern DisplaySurfaceDesc g_ddsdBackBuffer;
extern DisplayWindow* g_hDxgWnd;
extern DisplayRect g_rcScreenRect;
extern uint32_t g_dwRenderWidth, g_dwRenderHeight;
extern uint32_t g_dwDesktopBpp;
extern int32_t g_bDxgFullscreen;
extern int32_t g_bDxgActive;
extern int32_t g_bDxgReady;
extern int32_t g_bFlipEnabled;
extern int32_t g_bWaitVBlank;
extern int g_nDxgPauseCount;
extern DisplayFont* g_hDxgFont;
extern DisplayRect g_rcSavedWindow;
extern int32_t g_bLastWindowed;

// The six hooks the program supplies; each defaults to a no-op answering 0 (NULL for the texture).
struct DXGAPPHOOKS {
    HRESULT32 (*lpfnOnCreateDevice)();
    HRESULT32 (*lpfnOnReleaseDevice)();
    HRESULT32 (*lpfnOnRestoreSurfaces)();
    HRESULT32 (*lpfnOnRender)();
    HRESULT32 (*lpfnCheckResult)(HRESULT32 hr, const char* lpCaption);
    DisplaySurface* (*lpfnGetTexture)(uint32_t dwId);
};
// Installs the hooks (kept by pointer); NULL restores the defaults. Returns the previous table.
const DXGAPPHOOKS* Dxg_SetAppHooks(const DXGAPPHOOKS* lpHooks);
const DXGAPPHOOKS& Dxg_GetAppHooks();

// Enumeration and selection.
using DXGCONFIRMFN = HRESULT32 (*)(const DisplayDriverDesc* lpDriver, const Display3DDeviceDesc* lpDevice);
HRESULT32 Dxg_EnumerateDevices(DXGCONFIRMFN lpfnConfirm);
void Dxg_GetDevices(DXGDEVICEINFO** lplpDevices, uint32_t* lpdwCount);
HRESULT32 Dxg_SelectDefaultDevice(DXGDEVICEINFO** lplpDevice, uint32_t dwFlags);
void Dxg_FreeDevices();

// Set-up, switch and release.
HRESULT32 Dxg_Initialize3DEnvironment(DisplayWindow* hWnd);
HRESULT32 Dxg_Initialize(const DisplayGuid* lpDriverGUID, const DisplayGuid* lpDeviceGUID,
                         const DisplayModeDesc* lpMode, uint32_t dwFlags);
HRESULT32 Dxg_DestroyObjects();
HRESULT32 Dxg_Change3DEnvironment();
HRESULT32 Dxg_ToggleFullscreen();
void Dxg_Cleanup3DEnvironment();
void Dxg_OnDestroy();
void Dxg_InitDeviceStates();
void Dxg_ResetRenderStates();

// Frame and window.
HRESULT32 Dxg_Render3DEnvironment();
HRESULT32 Dxg_ShowFrame();
HRESULT32 Dxg_ClearBackBuffer(uint32_t dwColor);
void Dxg_SetScreenPos(int x, int y);
void Dxg_OnMove(int x, int y);
inline constexpr uint32_t BROADCAST_QUERY_DENY = 0x424D5144;
uint32_t Dxg_OnQuerySuspend();
HRESULT32 Dxg_FlipToGDISurface(int32_t bRedrawMenu);
void Dxg_Pause();
void Dxg_Resume();
void Dxg_DisplayError(HRESULT32 hrCode);
// The text of the fatal box for a code (without the closing sentence).
const char* Dxg_GetErrorText(HRESULT32 hrCode);

// Surfaces and drawing (the software half).
DisplaySurface* Dxg_CreateSurface(uint32_t dwWidth, uint32_t dwHeight, int32_t bColorKey, uint32_t dwCaps);
HRESULT32 Dxg_SetColorKey(DisplaySurface* lpSurface);
HRESULT32 Dxg_WaitBltDone(DisplaySurface* lpSurface);
DisplaySurface* Dxg_DuplicateSurface(DisplaySurface* lpSurface, uint32_t dwCaps);
HRESULT32 Dxg_FillRect(const DisplayRect* lpRect, uint32_t dwARGB);

struct DXGTEXTROW {
    uint32_t crColor;  // COLORREF 0x00BBGGRR
    int16_t nX, nY;
};
static_assert(sizeof(DXGTEXTROW) == 8);
void Dxg_DrawTextMulti(int x, int y, DisplayFont* hFont, const DisplayRect* lpClip, const int* lpWidths,
                       uint32_t dwWidthCount, const DXGTEXTROW* lpRows, uint32_t dwRowCount, const char* lpText,
                       uint32_t dwLength);
int32_t Dxg_NeedSoftwareBlend();

// The Direct3D half: cached render states, the stage-0 texture, batches of pre-transformed
// textured quads and their texture coordinates.
using DXGVERTEX = DisplayTLVertex;
static_assert(sizeof(DXGVERTEX) == 32);
// One item of a primitive batch; never stored (its vertex pointer is this process's).
struct DXGPRIMITEM {
    uint32_t dwTextureId;  // for App_GetTexture
    uint32_t dwPrimType;
    uint32_t dwVertexFormat;
    DXGVERTEX* lpVertices;
    uint32_t dwVertexCount;
};
extern uint32_t g_RenderStateCache[256];
extern DisplaySurface* g_lpCurrentTexture;
void Dxg_SetRenderState(uint32_t dwState, uint32_t dwValue);
void Dxg_RefreshRenderStateCache();
HRESULT32 Dxg_SetTexture(DisplaySurface* lpSurface);
void Dxg_SetProjectionMatrix(float m[16], float fFov, float fAspect, float fNear, float fFar);
void Dxg_DrawPrimitives(const DXGPRIMITEM* lpItems, uint32_t dwCount, int32_t bAdditive);
int Dxg_ComputeTexCoords(const DisplayRect* lpTexture, const DisplayRect* lpSource, float* u0, float* v0, float* u1,
                         float* v1);
int Dxg_BuildTexturedQuad(const DisplayRect* lpTexture, const DisplayRect* lpSource, const DisplayRect* lpDest,
                          uint32_t dwPrimType, DXGVERTEX* lpVertices);
// The driver report of the start-up, at log level 5, from the device identifier of g_lpDD.
void Dxg_LogDriverReport();
