// The texture pool: six 256x256 video-memory textures made with the display objects when the 3D
// device keeps textures in video memory, lent to the tile pool. Whether it exists decides whether
// the program draws its system graphics with textured quads at all.
#pragma once

#include <cstdint>

#include "display/dxg.h"

inline constexpr uint32_t TEXTURE_POOL_SIZE = 6;
inline constexpr uint32_t TEXTURE_POOL_SIDE = 256;

int CreateTexturePool();
void ReleaseTexturePool();
int IsTexturePoolActive();
// The first free texture in pool order, now lent; NULL when inactive or all are lent.
DisplaySurface* AcquirePoolTexture();
// Gives a lent texture back (a lost one is restored); NULL and strangers are ignored.
void ReleasePoolTexture(DisplaySurface* lpSurface);
// Test access: texture i of the pool and its use flag.
DisplaySurface* GetPoolTexture(uint32_t i);
uint32_t GetPoolTextureUse(uint32_t i);
