// The textured path's makers: vertex primitives of textured quads on a 256x256 texture, and the
// system graphic's tiles that cells and window frames are drawn from.
#pragma once

#include <cstdint>

#include "display/dxg.h"
#include "display/ordering_table.h"

// One quad of a maker: a source rectangle of the texture, a destination on the screen, an alpha.
struct TEXQUAD {
    DisplayRect rcSource;
    DisplayRect rcDest;
    uint8_t byAlpha;
};

// A vertex primitive of one item (triangle list, format 0x1C4) on texture id with the quads in
// order, not additive, linked at the head of the slot. NULL when it does not fit.
VERTEXPRIM* AddTexturedQuads(uint32_t dwTextureId, const TEXQUAD* lpQuads, uint32_t dwCount, uint32_t dwSlot);
// The same primitive from vertices already built (a multiple of 6, as AddTexturedQuads makes them).
VERTEXPRIM* AddTexturedVertices(uint32_t dwTextureId, const DXGVERTEX* lpVertices, uint32_t dwVertexCount,
                                uint32_t dwSlot);
// Allocates a vertex primitive with room for dwItems items and dwVertices vertices (8-byte
// aligned, the size counted in 64 bits); its items and vertices are zeroed. NULL when too large.
VERTEXPRIM* AllocVertexPrim(uint32_t dwItems, uint64_t qwVertices);
DXGPRIMITEM* GetVertexPrimItems(const VERTEXPRIM* lpPrim);

// The tile of row n (240 pixels each) of the current composition's system graphic, cut on first
// use; NULL without a composition, its system graphic, a picture or a texture for it.
DisplaySurface* GetSystemGraphicTile(uint32_t n);
// The system graphic's tile size on the textured path.
inline constexpr uint32_t SYSGRAPHIC_TILE = 240;

// The textured form of one weather frame of built-in picture dwPicture (its texture id is
// 0x82000000 + picture): 1 when the primitive was made, 0 when the picture has no texture now, so
// that the caller draws the sprite instead and the drop still shows.
int AddWeatherFrameQuad(uint32_t dwPicture, const DisplayRect& rcSource, const DisplayRect& rcDest, uint8_t byAlpha,
                        uint32_t dwSlot);
