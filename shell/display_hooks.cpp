#include "shell/display_hooks.h"

#include "display/pixel_format.h"
#include "display/texture_pool.h"
#include "presentation/picture_slot.h"
#include "presentation/textured_quads.h"
#include "engine/buffered_data.h"
#include "foundation/debug_log.h"

HRESULT32 App_OnCreateDevice() {
    CreateTexturePool();
    return 0;
}

// Every buffered picture (with its tiles, and then the tile pool) goes before the pool's textures.
HRESULT32 App_OnReleaseDevice() {
    OnBufferingDataFree(1, 0);
    ReleaseTexturePool();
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

// A built-in picture's texture (its base, keyed black), or a tile of the system graphic.
DisplaySurface* App_GetTexture(uint32_t dwId) {
    if ((dwId >> 24) == PICPOOL_SYSTEM) {
        PICTURE_SLOT* slot = GetPictureSlot(dwId);
        if (!slot || !slot->base) return nullptr;
        Dxg_SetColorKey(slot->base);
        return slot->base;
    }
    return GetSystemGraphicTile(dwId);
}

void InstallDisplayHooks() {
    static const DXGAPPHOOKS hooks = {App_OnCreateDevice, App_OnReleaseDevice, App_OnRestoreSurfaces,
                                      App_OnRender,       App_CheckResult,     App_GetTexture};
    Dxg_SetAppHooks(&hooks);
}
