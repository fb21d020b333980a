#include "shell/display_hooks.h"

#include "display/pixel_format.h"
#include "engine/buffered_data.h"
#include "foundation/debug_log.h"

// The texture pool is never made on the software device; its creation joins here with the pool.
HRESULT32 App_OnCreateDevice() { return 0; }

// Every buffered picture goes before the display objects do; the texture pool joins here once it
// is built.
HRESULT32 App_OnReleaseDevice() {
    OnBufferingDataFree(1, 0);
    return 0;
}

HRESULT32 App_OnRestoreSurfaces() {
    DebugTrace("App_OnRestoreSurfaces\n");
    return 0;
}

HRESULT32 App_OnRender() { return 0; }

HRESULT32 App_CheckResult(HRESULT32 hr, const char* lpCaption) {
    CheckDDResult(hr, lpCaption);
    return hr;
}

// Textured batches are not drawn on the software device.
DisplaySurface* App_GetTexture(uint32_t) { return nullptr; }

void InstallDisplayHooks() {
    static const DXGAPPHOOKS hooks = {App_OnCreateDevice, App_OnReleaseDevice, App_OnRestoreSurfaces,
                                      App_OnRender,       App_CheckResult,     App_GetTexture};
    Dxg_SetAppHooks(&hooks);
}
