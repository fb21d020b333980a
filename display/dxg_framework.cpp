/*
 * Finds the display devices, builds and releases the display objects on the chosen one, and brings
 * each 640x480 frame to the screen. Enumeration fills the device table, selection hands out one of
 * its records, and initialisation builds from the record in g_lpDxgDevice, falling back from
 * hardware to software. A mode change releases everything and builds it again, calling the
 * program's hooks before the release and after the build. g_bDxgReady is down during a switch or a
 * pause. A mode change that fails shows an error box and asks the window to close.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "display/dxg.h"
#include "platform/message_box.h"
#include "platform/qt_display.h"

const DisplayGuid IID_TnLHalDevice = {0xf5049e78, 0x4861, 0x11d2, {0xa4, 0x07, 0x00, 0xa0, 0xc9, 0x06, 0x29, 0xa8}};
const DisplayGuid IID_RefDevice = {0x50936643, 0x13e9, 0x11d1, {0x89, 0xaa, 0x00, 0xa0, 0xc9, 0x05, 0x41, 0x29}};

// Records point into themselves through lpDeviceGUID and lpDriverGUID, so a copied record would
// still refer to the GUIDs of the original. Each owns its lpModes array until Dxg_FreeDevices.
DXGDEVICEINFO g_DxgDevices[DXG_MAX_DEVICES];
// Counts every device reported, kept or not, while g_dwDxgDeviceCount counts the usable records.
// Dxg_EnumerateDevices needs both to choose its error code.
uint32_t g_dwDxgDevicesSeen = 0;
uint32_t g_dwDxgDeviceCount = 0;
DXGDEVICEINFO* g_lpDxgDevice = nullptr;
const char* g_szDxgDeviceKind = nullptr;
DisplayObject* g_lpDD = nullptr;
int32_t g_bD3DReady = 0;
Display3DDevice* g_lpD3DDevice = nullptr;
DisplaySurface* g_lpDDSPrimary = nullptr;
DisplaySurface* g_lpDDSBack = nullptr;
DisplaySurfaceDesc g_ddsdBackBuffer;
DisplayWindow* g_hDxgWnd = nullptr;
// Where on the screen the back buffer is copied to; its size may differ from 640x480, in which
// case the copy scales.
DisplayRect g_rcScreenRect;
uint32_t g_dwRenderWidth = 0, g_dwRenderHeight = 0;
uint32_t g_dwDesktopBpp = 0;
int32_t g_bDxgFullscreen = 0;
int32_t g_bDxgActive = 0;
int32_t g_bDxgReady = 0;
// While this is 0, even a full-screen frame is copied to the primary surface instead of flipped.
int32_t g_bFlipEnabled = 0;
int32_t g_bWaitVBlank = 0;
int g_nDxgPauseCount = 0;
DisplayFont* g_hDxgFont = nullptr;
DisplayRect g_rcSavedWindow;
// The mode last applied to the window itself, so that Dxg_Change3DEnvironment restyles it only
// when the mode really changes.
int32_t g_bLastWindowed = 1;

namespace {

DXGCONFIRMFN g_lpfnConfirm = nullptr;

HRESULT32 NoHook() { return 0; }
// Hands the code back unchanged, so without a program hook a failure still reaches the caller.
HRESULT32 NoCheck(HRESULT32 hr, const char*) { return hr; }
DisplaySurface* NoTexture(uint32_t) { return nullptr; }
const DXGAPPHOOKS kDefaultHooks = {NoHook, NoHook, NoHook, NoHook, NoCheck, NoTexture};
const DXGAPPHOOKS* g_lpHooks = &kDefaultHooks;

// strncpy adds no terminator when the source has 39 characters or more, so the last byte is set by
// hand.
void CopyName(char (&out)[40], const char* in) {
    std::strncpy(out, in, 39);
    out[39] = '\0';
}

// Orders by width, then height, then depth: 640x480 at 16 bits, 640x480 at 32 bits, 800x600 at 16
// bits.
bool ModeLess(const DisplayModeDesc& a, const DisplayModeDesc& b) {
    if (a.dwWidth != b.dwWidth) return a.dwWidth < b.dwWidth;
    if (a.dwHeight != b.dwHeight) return a.dwHeight < b.dwHeight;
    return a.pixelFormat.dwBitCount < b.pixelFormat.dwBitCount;
}

// One device of a driver: fills the next record, or leaves it unkept.
void DeviceEnumCallback(const DisplayDriverDesc& drv, const std::vector<DisplayModeDesc>& modes,
                        const Display3DDeviceDesc& dev) {
    ++g_dwDxgDevicesSeen;
    if (g_dwDxgDeviceCount >= DXG_MAX_DEVICES) return;  // further devices are counted and ignored
    // The record is filled in place but becomes part of the table only when the count is raised at
    // the end. After an early return the next device overwrites the same slot.
    DXGDEVICEINFO& rec = g_DxgDevices[g_dwDxgDeviceCount];
    rec = DXGDEVICEINFO{};
    rec.bHardware = (dev.dwDevCaps & DEVCAPS_HWRASTERIZATION) ? 1 : 0;
    rec.d3dDesc = dev;
    // Only a driver without a GUID, the one opened by passing NULL, can serve the desktop, and
    // only if it can render into a window.
    rec.bDesktopCompatible = (!drv.bHasGuid && (drv.dwCaps2 & DRVCAPS2_CANRENDERWINDOWED)) ? 1 : 0;
    rec.ddDriverCaps = drv.dwCaps;
    rec.ddDriverCaps2 = drv.dwCaps2;
    rec.guidDevice = dev.guid;
    rec.lpDeviceGUID = &rec.guidDevice;
    if (drv.bHasGuid) {
        rec.guidDriver = drv.guid;
        rec.lpDriverGUID = &rec.guidDriver;
        CopyName(rec.szDesc, drv.szDescription);
    } else {
        rec.lpDriverGUID = nullptr;
        CopyName(rec.szDesc, dev.szName);
    }
    if (drv.bHasGuid && !rec.bHardware) return;  // software device of a secondary driver
    if (g_lpfnConfirm && g_lpfnConfirm(&drv, &dev) < 0) return;
    // Sized for the full mode list, since the filter below can only drop entries.
    rec.lpModes = new DisplayModeDesc[modes.size() ? modes.size() : 1];
    rec.dwModeCount = 0;
    for (const DisplayModeDesc& m : modes) {
        uint32_t bits = m.pixelFormat.dwBitCount;
        // Keeps the modes whose depth this device can render to; any depth other than 16, 24 or 32
        // is dropped.
        bool ok = (bits == 32 && (dev.dwRenderDepths & RENDERDEPTH_32)) ||
                  (bits == 24 && (dev.dwRenderDepths & RENDERDEPTH_24)) ||
                  (bits == 16 && (dev.dwRenderDepths & RENDERDEPTH_16));
        if (ok) rec.lpModes[rec.dwModeCount++] = m;
    }
    if (rec.dwModeCount == 0) {
        // Freed here because the slot will be reset for the next device, which would lose the
        // pointer.
        delete[] rec.lpModes;
        rec.lpModes = nullptr;
        return;
    }
    // Looks for 640x480 at the desktop's depth as the full-screen mode; the last match wins.
    // g_dwDesktopBpp must be set before enumeration, because with 0 no mode can match and the
    // full-screen mode stays as the reset above left it.
    for (uint32_t i = 0; i < rec.dwModeCount; ++i) {
        const DisplayModeDesc& m = rec.lpModes[i];
        if (m.dwWidth == 640 && m.dwHeight == 480 && m.pixelFormat.dwBitCount == g_dwDesktopBpp) {
            rec.ddsdFullscreenMode = m;
            rec.dwCurrentMode = i;
        }
    }
    rec.bWindowed = rec.bDesktopCompatible;
    ++g_dwDxgDeviceCount;
}

}  // namespace

const DXGAPPHOOKS& Dxg_GetAppHooks() { return *g_lpHooks; }

// The table is not copied, so it must stay alive while installed. The returned pointer can be
// passed back later to restore the earlier hooks.
const DXGAPPHOOKS* Dxg_SetAppHooks(const DXGAPPHOOKS* lpHooks) {
    const DXGAPPHOOKS* prev = g_lpHooks;
    g_lpHooks = lpHooks ? lpHooks : &kDefaultHooks;
    return prev;
}

// Adds to the table and counters as they stand. Fails with one code when no device was reported at
// all and with another when devices were reported but none was kept.
HRESULT32 Dxg_EnumerateDevices(DXGCONFIRMFN lpfnConfirm) {
    g_lpfnConfirm = lpfnConfirm;
    for (const DisplayDriverDesc& drv : DisplayGetDrivers()) {
        DisplayObject* dd = nullptr;
        // The object is only a probe: a driver that cannot be opened is skipped, and the object is
        // released once its devices are recorded.
        if (DisplayObjectCreate(drv.bHasGuid ? &drv.guid : nullptr, &dd) < 0) continue;
        std::vector<DisplayModeDesc> modes = drv.modes;
        std::stable_sort(modes.begin(), modes.end(), ModeLess);
        for (const Display3DDeviceDesc& dev : drv.devices) DeviceEnumCallback(drv, modes, dev);
        DisplayObjectRelease(dd);
    }
    if (g_dwDxgDevicesSeen == 0) return DXGERR_ENUMFAILED;
    if (g_dwDxgDeviceCount == 0) return DXGERR_SUGGESTREFRAST;
    return 0;
}

void Dxg_GetDevices(DXGDEVICEINFO** lplpDevices, uint32_t* lpdwCount) {
    if (lplpDevices) *lplpDevices = g_DxgDevices;
    if (lpdwCount) *lpdwCount = g_dwDxgDeviceCount;
}

// Chooses among the desktop-compatible records only; of several of the same kind the last one
// wins. Bit 0 of dwFlags limits the choice to software devices, which is how
// Dxg_Initialize3DEnvironment falls back. On failure *lplpDevice is left alone.
HRESULT32 Dxg_SelectDefaultDevice(DXGDEVICEINFO** lplpDevice, uint32_t dwFlags) {
    if (!lplpDevice) return DXG_E_INVALIDARG;
    DXGDEVICEINFO *tnl = nullptr, *hal = nullptr, *hel = nullptr, *ref = nullptr;
    for (uint32_t i = 0; i < g_dwDxgDeviceCount; ++i) {
        DXGDEVICEINFO& d = g_DxgDevices[i];
        if (!d.bDesktopCompatible) continue;
        if (d.bHardware) {
            if (d.guidDevice == IID_TnLHalDevice) tnl = &d;
            else hal = &d;
        } else {
            if (d.guidDevice == IID_RefDevice) ref = &d;
            else hel = &d;
        }
    }
    DXGDEVICEINFO* pick = nullptr;
    const char* kind = nullptr;
    if (dwFlags & 1) {
        if (hel) pick = hel, kind = "HEL";
        else if (ref) pick = ref, kind = "Ref";
    } else {
        if (tnl) pick = tnl, kind = "TnL";
        else if (hal) pick = hal, kind = "HAL";
        else if (hel) pick = hel, kind = "HEL";
        else if (ref) pick = ref, kind = "Ref";
    }
    if (!pick) return DXGERR_NOCOMPATIBLEDEVICES;
    // Selection resets the record to windowed, so a caller that wants to keep full screen must
    // save the mode first and put it back.
    pick->bWindowed = 1;
    g_szDxgDeviceKind = kind;
    *lplpDevice = pick;
    return 0;
}

void Dxg_FreeDevices() {
    // Walks all slots rather than the count; deleting a null list does nothing, and clearing the
    // pointers lets this run twice. The records themselves remain.
    for (uint32_t i = 0; i < DXG_MAX_DEVICES; ++i) {
        delete[] g_DxgDevices[i].lpModes;
        g_DxgDevices[i].lpModes = nullptr;
    }
}

// Builds the objects in order of dependence: display object, cooperation level, primary surface,
// back buffer, 3D device, viewport. Bit 0 of dwFlags asks for full screen, which needs lpMode.
// Once building has begun, each failure releases what exists so far.
HRESULT32 Dxg_Initialize(const DisplayGuid* lpDriverGUID, const DisplayGuid* lpDeviceGUID,
                         const DisplayModeDesc* lpMode, uint32_t dwFlags) {
    const bool full = (dwFlags & 1) != 0;
    if (!lpDeviceGUID || (full && !lpMode)) return DXG_E_INVALIDARG;
    g_bDxgFullscreen = full ? 1 : 0;
    HRESULT32 hr = 0;
    // Ignores the result of the release, so the caller sees the original cause.
    auto fail = [&](HRESULT32 code) {
        Dxg_DestroyObjects();
        return code;
    };
    if (DisplayObjectCreate(lpDriverGUID, &g_lpDD) < 0) return fail(DXGERR_NODIRECTDRAW2);
    if (DisplayObjectSetCooperation(g_lpDD, g_hDxgWnd, full) < 0) return fail(DXGERR_COOPLEVEL);
    DisplayModeDesc current;
    // Refuses palette depths: 8 bits fails and 16 passes. The mode tested is the one in force
    // before any full-screen switch.
    if (DisplayObjectGetMode(g_lpDD, &current) < 0 || current.pixelFormat.dwBitCount < 9)
        return fail(DXGERR_INVALIDMODE);
    if (full) {
        g_rcScreenRect = DisplayRect{0, 0, static_cast<int32_t>(lpMode->dwWidth), static_cast<int32_t>(lpMode->dwHeight)};
        if (DisplayObjectSetMode(g_lpDD, *lpMode) < 0) return fail(DXGERR_BADDISPLAYMODE);
        hr = SurfaceCreate(g_lpDD, 0, 0, SURFCAPS_PRIMARYSURFACE | SURFCAPS_FLIP | SURFCAPS_COMPLEX | SURFCAPS_3DDEVICE,
                           0, &g_lpDDSPrimary);
        // Lack of video memory keeps its own code; other failures become the general one for this
        // step.
        if (hr < 0) return fail(hr == DISPLAYERR_OUTOFVIDEOMEMORY ? hr : DXGERR_NOPRIMARY);
        g_lpDDSBack = SurfaceGetAttached(g_lpDDSPrimary);
        if (!g_lpDDSBack) return fail(DXGERR_NOBACKBUFFER);
        // The attached back buffer gets a reference of its own because Dxg_DestroyObjects releases
        // it separately from the primary, just as it does with the windowed one.
        SurfaceAddRef(g_lpDDSBack);
    } else {
        g_rcScreenRect = DisplayWindowClientRect(g_hDxgWnd);
        hr = SurfaceCreate(g_lpDD, 0, 0, SURFCAPS_PRIMARYSURFACE, 0, &g_lpDDSPrimary);
        if (hr < 0) return fail(hr == DISPLAYERR_OUTOFVIDEOMEMORY ? hr : DXGERR_NOPRIMARY);
        // The back buffer is always 640x480, whatever the client size.
        hr = SurfaceCreate(g_lpDD, 640, 480, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_3DDEVICE, 0, &g_lpDDSBack);
        if (hr < 0) return fail(hr == DISPLAYERR_OUTOFVIDEOMEMORY ? hr : DXGERR_NOBACKBUFFER);
    }
    g_dwRenderWidth = 640;
    g_dwRenderHeight = 480;
    g_bD3DReady = 1;
    if (Display3DDeviceCreate(g_lpDD, *lpDeviceGUID, g_lpDDSBack, &g_lpD3DDevice) < 0) return fail(DXGERR_NO3DDEVICE);
    const DisplayViewport vp{0, 0, g_dwRenderWidth, g_dwRenderHeight, 0.0f, 1.0f};
    if (Display3DDeviceSetViewport(g_lpD3DDevice, vp) < 0) return fail(DXGERR_NOVIEWPORT);
    return 0;
}

// Builds on g_lpDxgDevice, which must be selected beforehand. A NULL hWnd keeps the window of the
// previous call, as a mode change does.
HRESULT32 Dxg_Initialize3DEnvironment(DisplayWindow* hWnd) {
    g_lpCurrentTexture = nullptr;
    if (hWnd) g_hDxgWnd = hWnd;
    // Created once and kept across mode changes.
    if (!g_hDxgFont) g_hDxgFont = DisplayFontCreate("FixedSys", 18, 400);
    for (;;) {
        if (!g_lpDxgDevice) return DXGERR_NOCOMPATIBLEDEVICES;
        HRESULT32 hr = Dxg_Initialize(g_lpDxgDevice->lpDriverGUID, g_lpDxgDevice->lpDeviceGUID,
                                      &g_lpDxgDevice->ddsdFullscreenMode, g_lpDxgDevice->bWindowed ? 0 : 1);
        if (hr >= 0) {
            SurfaceGetDesc(g_lpDDSBack, &g_ddsdBackBuffer);
            // The states, and the cache read from the device, must be in place before the reset,
            // which goes through that cache. The program's hook comes last and so finds a finished
            // device.
            Dxg_InitDeviceStates();
            g_bDxgFullscreen = g_lpDxgDevice->bWindowed ? 0 : 1;
            Dxg_ResetRenderStates();
            g_lpHooks->lpfnOnCreateDevice();
            return 0;
        }
        if (g_lpDxgDevice->bHardware) {
            // The software device keeps the mode that was asked for: a switch to full screen that
            // falls back ends full screen.
            const int32_t windowed = g_lpDxgDevice->bWindowed;
            // Only software devices can be picked here, so a second failure does not come back to
            // this branch and the loop ends after two attempts. With no software device the first
            // failure is returned.
            if (Dxg_SelectDefaultDevice(&g_lpDxgDevice, 1) < 0) return hr;
            g_lpDxgDevice->bWindowed = windowed;
            continue;  // once more, on the software device
        }
        Dxg_ResetRenderStates();
        return hr;
    }
}

// Copes with a half-built set, since each pointer is tested before use. Returns an error when the
// device or the display object still has references, but clears the pointers even then.
HRESULT32 Dxg_DestroyObjects() {
    g_lpCurrentTexture = nullptr;  // the device drops its own hold when it is released
    // Gives up full-screen cooperation while the display object still exists.
    if (g_lpDD) DisplayObjectSetCooperation(g_lpDD, g_hDxgWnd, false);
    uint32_t devRefs = 0, ddRefs = 0;
    // The device goes before the surfaces it draws to, and the display object goes last.
    if (g_lpD3DDevice) devRefs = Display3DDeviceRelease(g_lpD3DDevice);
    if (g_lpDDSBack) SurfaceRelease(g_lpDDSBack);
    if (g_lpDDSPrimary) SurfaceRelease(g_lpDDSPrimary);
    if (g_lpDD) ddRefs = DisplayObjectRelease(g_lpDD);
    g_lpD3DDevice = nullptr;
    g_lpDDSBack = nullptr;
    g_lpDDSPrimary = nullptr;
    g_bD3DReady = 0;
    g_lpDD = nullptr;
    return (devRefs || ddRefs) ? DXGERR_NONZEROREFCOUNT : 0;
}

HRESULT32 Dxg_Change3DEnvironment() {
    // The program has to drop its own surfaces first, since a reference left on the device or
    // display object makes the release below fail and ends the switch.
    g_lpHooks->lpfnOnReleaseDevice();
    HRESULT32 hr = Dxg_DestroyObjects();
    if (hr >= 0) {
        // The window is restyled between release and rebuild, while no display objects depend on
        // it.
        if (g_lpDxgDevice && g_lpDxgDevice->bWindowed != g_bLastWindowed) {
            DisplayWindowSetFullscreen(g_hDxgWnd, !g_lpDxgDevice->bWindowed);
            g_bLastWindowed = g_lpDxgDevice->bWindowed;
        }
        hr = Dxg_Initialize3DEnvironment(nullptr);
        if (hr >= 0) {
            Dxg_ResetRenderStates();
            return 0;
        }
    }
    // Reached both when references were left over and when the rebuild failed.
    Dxg_DisplayError(hr);
    // The close request goes through the event queue, so no shutdown runs inside the switch.
    DisplayWindowPostClose(g_hDxgWnd);
    return hr;
}

// Does nothing and reports success while inactive, paused or without a device. g_bDxgReady is down
// during the switch, so Dxg_OnMove ignores moves caused by the restyled window, and it stays down
// if the switch fails.
HRESULT32 Dxg_ToggleFullscreen() {
    if (!g_bDxgActive || !g_bDxgReady || !g_lpDxgDevice) return 0;
    g_bDxgReady = 0;
    g_lpDxgDevice->bWindowed = !g_lpDxgDevice->bWindowed;
    HRESULT32 hr = Dxg_Change3DEnvironment();
    if (hr >= 0) g_bDxgReady = 1;
    return hr;
}

void Dxg_Cleanup3DEnvironment() {
    g_bDxgActive = 0;
    g_bDxgReady = 0;
    // The hook runs while the device still exists, so the program can release what it made on it.
    g_lpHooks->lpfnOnReleaseDevice();
    Dxg_DestroyObjects();
    Dxg_FreeDevices();
}

void Dxg_OnDestroy() { Dxg_Cleanup3DEnvironment(); }


HRESULT32 Dxg_ShowFrame() {
    if (!g_lpDDSPrimary) return DXGERR_NOTINITIALIZED;
    // The result of a flip is returned directly, without passing through the check hook.
    if (g_bDxgFullscreen && g_bDxgReady && g_bFlipEnabled) return SurfaceFlip(g_lpDDSPrimary);
    // Waiting for the vertical blank is a no-op: pacing belongs to the frame timer.
    DisplayRect src{0, 0, 640, 480};
    HRESULT32 hr = SurfaceBlt(g_lpDDSPrimary, &g_rcScreenRect, g_lpDDSBack, &src, 0);
    // Lost surfaces are restored by the caller and the frame dropped; only other failures are fatal.
    if (hr == DISPLAYERR_SURFACELOST) return hr;
    return g_lpHooks->lpfnCheckResult(hr, "Front Blt");
}

// Runs one frame: tests the cooperation level, lets the program draw, then presents. Without a
// display object it does nothing.
HRESULT32 Dxg_Render3DEnvironment() {
    if (!g_lpDD) return 0;
    HRESULT32 hr = DisplayObjectTestCooperation(g_lpDD);
    if (hr < 0) {
        // Another program holds the screen exclusively, so this frame is skipped without an error.
        if (hr == DISPLAYERR_NOEXCLUSIVEMODE || hr == DISPLAYERR_EXCLUSIVEMODEALREADYSET) return 0;
        // The desktop mode changed under a window, so the surfaces no longer fit and everything is
        // built anew.
        if (hr == DISPLAYERR_WRONGMODE && !g_bDxgFullscreen) return Dxg_Change3DEnvironment();
        return hr;
    }
    hr = g_lpHooks->lpfnOnRender();
    if (hr < 0) return hr;
    hr = Dxg_ShowFrame();
    if (hr == DISPLAYERR_SURFACELOST) {
        // Restoring brings back the memory but not the pictures, so the program's hook follows to
        // fill them again. This frame is dropped.
        DisplayObjectRestoreAll(g_lpDD);
        g_lpHooks->lpfnOnRestoreSurfaces();
        return 0;
    }
    return hr;
}

HRESULT32 Dxg_ClearBackBuffer(uint32_t dwColor) {
    if (!g_lpDDSBack) return 0;
    DisplayRect r{0, 0, 640, 480};
    return SurfaceColorFill(g_lpDDSBack, &r, dwColor);
}

// Sets a target of exactly the render size, so frames are copied unscaled: position (100, 50)
// gives (100, 50) to (740, 530). Full screen keeps its rectangle.
void Dxg_SetScreenPos(int x, int y) {
    if (g_bDxgFullscreen) return;
    g_rcScreenRect = DisplayRect{x, y, x + static_cast<int32_t>(g_dwRenderWidth), y + static_cast<int32_t>(g_dwRenderHeight)};
}

void Dxg_OnMove(int x, int y) {
    if (g_bDxgActive && g_bDxgReady && g_lpDxgDevice && g_lpDxgDevice->bWindowed) Dxg_SetScreenPos(x, y);
}

uint32_t Dxg_OnQuerySuspend() { return BROADCAST_QUERY_DENY; }

// Dialogs show over the window, so there is no surface to switch to.
HRESULT32 Dxg_FlipToGDISurface(int32_t) { return 0; }

// Pauses nest: after two pauses and one resume the count is 1 and g_bDxgReady is still 0. Only the
// outermost pause calls the surface switch.
void Dxg_Pause() {
    ++g_nDxgPauseCount;
    g_bDxgReady = g_nDxgPauseCount == 0;
    if (g_nDxgPauseCount == 1) Dxg_FlipToGDISurface(1);
}

void Dxg_Resume() {
    // A resume without a matching pause leaves the count at 0, so it cannot cancel a later pause.
    if (g_nDxgPauseCount > 0) --g_nDxgPauseCount;
    g_bDxgReady = g_nDxgPauseCount == 0;
}

const char* Dxg_GetErrorText(HRESULT32 hrCode) {
    // The codes are negative as HRESULT32, so they are compared as unsigned to match the
    // hexadecimal labels.
    switch (static_cast<uint32_t>(hrCode)) {
    case 0x8007000E: return "Not enough memory!";
    case 0x81000001: return "Could not create DirectDraw!";
    case 0x81000002: return "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted";
    case 0x81000003:
        return "Could not find any compatible devices.\n\nTry enabling the reference rasterizer using\nEnableRefRast.reg.";
    case 0x81000004: return "Could not find any compatible Direct3D\ndevices.";
    case 0x82000000: return "Generic initialization error.\n\nEnable debug output for detailed information.";
    case 0x82000001: return "No DirectDraw";
    case 0x82000002: return "Could not set Cooperative Level";
    case 0x82000003: return "No Direct3D";
    case 0x82000004: return "Could not create the Direct3DDevice object.";
    case 0x82000005: return "No ZBuffer";
    case 0x82000006: return "Invalid Z-buffer depth. Try switching modes\nfrom 16- to 32-bit (or vice versa)";
    case 0x82000007: return "No Viewport";
    case 0x82000008: return "No primary";
    case 0x82000009: return "No Clipper";
    case 0x8200000A: return "Bad display mode";
    case 0x8200000B: return "No backbuffer";
    case 0x8200000C:
        return "A DDraw object has a non-zero reference\ncount (meaning it was not properly cleaned up).";
    case 0x8200000D: return "No render target";
    case 0x8200000E:
        return "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease switch your "
               "desktop settings accordingly.";
    case 0x8876017C: return "There was insufficient video memory to use the\nhardware device.";
    default: return "Generic application error.\n\nEnable debug output for detailed information.";
    }
}

// Only shows the box; closing is up to the caller, as in Dxg_Change3DEnvironment.
void Dxg_DisplayError(HRESULT32 hrCode) {
    std::string text = Dxg_GetErrorText(hrCode);
    text += "\n\nThis application will now exit.";
    MessageBoxShow(text.c_str(), "DarOri Report", MSGBOX_ICONSTOP);
}
