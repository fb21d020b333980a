/*
 * Creates a fixed set of textures in one step and lends them out one at a time, tracked by a use
 * flag beside each pointer. The pool is complete or inactive: a failure during creation releases
 * what was already made. Lent textures still belong to the pool and ReleaseTexturePool releases
 * them as well, so borrowers must stop using theirs before it runs.
 */
#include "display/texture_pool.h"

namespace {

DisplaySurface* g_lpPoolTextures[TEXTURE_POOL_SIZE];
uint32_t g_dwPoolUse[TEXTURE_POOL_SIZE];
uint32_t g_bPoolActive = 0;

}  // namespace

int CreateTexturePool() {
    uint32_t caps = 0;
    if (Display3DDeviceGetCaps(g_lpD3DDevice, &caps) < 0 || !(caps & DEVCAPS_TEXTUREVIDEOMEMORY)) {
        ReleaseTexturePool();
        return 0;
    }
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) {
        g_lpPoolTextures[i] =
            Dxg_CreateSurface(TEXTURE_POOL_SIDE, TEXTURE_POOL_SIDE, 1, SURFCAPS_TEXTURE | SURFCAPS_VIDEOMEMORY);
        if (!g_lpPoolTextures[i]) {
            ReleaseTexturePool();
            return 0;
        }
    }
    for (uint32_t& u : g_dwPoolUse) u = 0;
    g_bPoolActive = 1;
    return 1;
}

void ReleaseTexturePool() {
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) {
        if (g_lpPoolTextures[i]) SurfaceRelease(g_lpPoolTextures[i]);
        g_lpPoolTextures[i] = nullptr;
        g_dwPoolUse[i] = 0;
    }
    g_bPoolActive = 0;
}

int IsTexturePoolActive() { return static_cast<int>(g_bPoolActive); }

DisplaySurface* AcquirePoolTexture() {
    if (!g_bPoolActive) return nullptr;
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) {
        if (g_dwPoolUse[i]) continue;
        g_dwPoolUse[i] = 1;
        return g_lpPoolTextures[i];
    }
    return nullptr;
}

void ReleasePoolTexture(DisplaySurface* lpSurface) {
    if (!lpSurface) return;
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) {
        // Only a texture that is marked as lent matches, so giving the same one back twice does
        // nothing.
        if (!g_dwPoolUse[i] || g_lpPoolTextures[i] != lpSurface) continue;
        g_dwPoolUse[i] = 0;
        // Restored at once, so the next borrower is not handed a surface known to be lost.
        if (SurfaceIsLost(lpSurface) == DISPLAYERR_SURFACELOST) SurfaceRestore(lpSurface);
        return;
    }
}

DisplaySurface* GetPoolTexture(uint32_t i) { return i < TEXTURE_POOL_SIZE ? g_lpPoolTextures[i] : nullptr; }
uint32_t GetPoolTextureUse(uint32_t i) { return i < TEXTURE_POOL_SIZE ? g_dwPoolUse[i] : 0; }
