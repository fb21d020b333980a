// The tile pool: pictures drawn as textured quads are cut into tiles of at most 256x256 on the
// texture pool's textures. A picture owns a chain of nodes headed by a node of its own that
// carries no tile; the nodes come from one block of 65,536.
#pragma once

#include <cstdint>

#include "display/dxg.h"

struct TILENODE {
    TILENODE* next;
    DisplaySurface* tile;  // kept on the free list, so a node taken again reuses its texture
};

inline constexpr uint32_t TILE_POOL_NODES = 65536;

// 1 when the block exists or was made; 0 when it cannot be committed.
int InitTilePool();
// Gives every node's tile back to the texture pool and releases the block.
void FreeTilePool();
TILENODE* AllocTileNode();
void FreeTileNode(TILENODE* lpNode);
// Puts every node after the head back on the free list; the head keeps no successor.
TILENODE* FreeTileChain(TILENODE* lpHead);
// The tile n steps along the chain (0: the head's own, NULL); NULL past its end.
DisplaySurface* GetTileSurface(const TILENODE* lpHead, uint32_t n);
int SplitSurfaceIntoTiles(DisplaySurface* lpSurface, TILENODE* lpHead, uint32_t dwTileSize);
// Free nodes (tests).
uint32_t GetFreeTileNodeCount();

// The surface copies kept across a window/full-screen switch: nothing is copied.
int InitSurfaceCopies();
void FreeSurfaceCopies();
void RestoreSurfaceCopies();
