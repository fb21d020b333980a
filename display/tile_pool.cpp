/*
 * Hands out list nodes that carry textures borrowed from the texture pool, and cuts a surface into
 * a chain of them. InitTilePool threads one committed block into a free list, which AllocTileNode
 * takes from and FreeTileNode returns to at the front. A free node keeps its texture, so textures
 * go back only when found lost or when FreeTilePool runs. Free the tile pool before the texture
 * pool, or its nodes keep pointers to released surfaces.
 */
#include "display/tile_pool.h"

#include <algorithm>

#include "display/pixel_format.h"
#include "display/texture_pool.h"
#include "platform/virtual_memory.h"

namespace {

TILENODE* g_lpTileBlock = nullptr;
TILENODE* g_lpFreeTiles = nullptr;
uint32_t g_dwTileNodes = 0;

constexpr std::size_t kBlockBytes = std::size_t{TILE_POOL_NODES} * sizeof(TILENODE);

// A tile that cannot be used again goes back to the pool (restored when lost).
void DropTile(TILENODE* n) {
    ReleasePoolTexture(n->tile);
    n->tile = nullptr;
}

}  // namespace

int InitTilePool() {
    if (g_lpTileBlock) return 1;
    void* base = VirtualMemoryReserve(kBlockBytes);
    if (!base) return 0;
    if (!VirtualMemoryCommit(base, 0, kBlockBytes)) {
        VirtualMemoryRelease(base, kBlockBytes);
        return 0;
    }
    g_lpTileBlock = static_cast<TILENODE*>(base);
    for (uint32_t i = 0; i < TILE_POOL_NODES; ++i)
        g_lpTileBlock[i] = TILENODE{i + 1 < TILE_POOL_NODES ? &g_lpTileBlock[i + 1] : nullptr, nullptr};
    g_lpFreeTiles = g_lpTileBlock;
    g_dwTileNodes = TILE_POOL_NODES;
    return 1;
}

// Chains still held elsewhere point into this block and must not be used afterwards.
void FreeTilePool() {
    if (!g_lpTileBlock) return;
    for (uint32_t i = 0; i < TILE_POOL_NODES; ++i)
        if (g_lpTileBlock[i].tile) DropTile(&g_lpTileBlock[i]);
    VirtualMemoryRelease(g_lpTileBlock, kBlockBytes);
    g_lpTileBlock = nullptr;
    g_lpFreeTiles = nullptr;
    g_dwTileNodes = 0;
}

TILENODE* AllocTileNode() {
    if (!InitTilePool()) return nullptr;
    TILENODE* n = g_lpFreeTiles;
    if (!n) return nullptr;
    g_lpFreeTiles = n->next;
    n->next = nullptr;
    // A tile that is lost or fails its test is given back; the node takes a texture again.
    if (n->tile && SurfaceIsLost(n->tile) < 0) DropTile(n);
    // Reached with no tile by a fresh node or by one whose lost tile was just dropped. If no
    // texture is free the node returns to the list, so a failed call uses up nothing.
    if (!n->tile) n->tile = AcquirePoolTexture();
    if (!n->tile) {
        FreeTileNode(n);
        return nullptr;
    }
    return n;
}

void FreeTileNode(TILENODE* lpNode) {
    if (!lpNode) return;
    // Pushed at the front, so the texture freed last is the first to be reused.
    lpNode->next = g_lpFreeTiles;
    g_lpFreeTiles = lpNode;
}

TILENODE* FreeTileChain(TILENODE* lpHead) {
    if (!lpHead) return nullptr;
    TILENODE* n = lpHead->next;
    lpHead->next = nullptr;
    while (n) {
        TILENODE* next = n->next;
        FreeTileNode(n);
        n = next;
    }
    return lpHead;
}

DisplaySurface* GetTileSurface(const TILENODE* lpHead, uint32_t n) {
    const TILENODE* p = lpHead;
    for (uint32_t i = 0; p && i < n; ++i) p = p->next;
    return p ? p->tile : nullptr;
}

int SplitSurfaceIntoTiles(DisplaySurface* lpSurface, TILENODE* lpHead, uint32_t dwTileSize) {
    // The head must have no successor, because linking the first tile would orphan an existing
    // chain.
    if (dwTileSize == 0 || dwTileSize > 256 || !lpSurface || !lpHead || lpHead->next) return 0;
    DisplaySurfaceDesc d;
    if (SurfaceGetDesc(lpSurface, &d) < 0) return 0;
    // Rounds up so that a partial tile counts. A 640x480 surface at size 256 gives 3 columns and 2
    // rows, exactly the six textures of the pool; 800x480 would need 8 and is refused.
    const uint64_t cols = (uint64_t{d.dwWidth} + dwTileSize - 1) / dwTileSize;
    const uint64_t rows = (uint64_t{d.dwHeight} + dwTileSize - 1) / dwTileSize;
    // More tiles than the pool has textures can never be cut: refused before any node is taken.
    if (cols == 0 || rows == 0 || cols * rows > TEXTURE_POOL_SIZE) return 0;
    TILENODE* tail = lpHead;
    for (uint64_t ty = 0; ty < rows; ++ty) {
        for (uint64_t tx = 0; tx < cols; ++tx) {
            const int32_t x = static_cast<int32_t>(tx * dwTileSize), y = static_cast<int32_t>(ty * dwTileSize);
            // Tiles on the right and bottom edges take what is left: for 640x480 the last column
            // is 128 wide and the last row 224 high.
            const int32_t w = static_cast<int32_t>(std::min<uint64_t>(dwTileSize, d.dwWidth - x));
            const int32_t h = static_cast<int32_t>(std::min<uint64_t>(dwTileSize, d.dwHeight - y));
            TILENODE* n = AllocTileNode();
            if (!n) {
                // Returns the tiles cut so far, so that the head is left empty and never with half
                // a picture.
                FreeTileChain(lpHead);
                return 0;
            }
            // Nodes are linked row by row, so the tile at column tx and row ty is found by
            // GetTileSurface at step ty * cols + tx + 1.
            tail->next = n;
            tail = n;
            const DisplayRect src{x, y, x + w, y + h}, dst{0, 0, w, h};
            BltSurface(n->tile, &dst, lpSurface, &src, DDBLT_WAIT, nullptr);
        }
    }
    return 1;
}

uint32_t GetFreeTileNodeCount() {
    uint32_t n = 0;
    for (const TILENODE* p = g_lpFreeTiles; p; p = p->next) ++n;
    return n;
}

int InitSurfaceCopies() { return 1; }
void FreeSurfaceCopies() {}
void RestoreSurfaceCopies() {}
