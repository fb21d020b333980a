/*
 * Builds vertex primitives in g_PrimBuffer, links them into g_OrderTable, and cuts the system
 * graphic into tiles when one is first needed. A primitive is one block of header, items and
 * vertices. Quads become triangle lists of six vertices each, and vertices already built can be
 * queued again without that step. When an adding function gives null or 0, nothing was queued, and
 * the caller may draw in another way.
 */
#include "presentation/textured_quads.h"

#include <cstring>

#include "display/prim_buffer.h"
#include "display/tile_pool.h"
#include "engine/game_main.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_composition.h"

namespace {

constexpr uint64_t kItemsOffset = VERTEXPRIM_ITEMS_OFFSET;

// The slot and frame of the last failed cut: a frame of many cells tries it once.
const PICTURE_SLOT* g_lpFailedSlot = nullptr;
// Once g_dwFrameCounter moves on, the cut is tried again.
uint32_t g_dwFailedFrame = 0;

// The primitive with its items and vertices; the vertices are zeroed only with bZeroVertices.
VERTEXPRIM* NewVertexPrim(uint32_t dwItems, uint64_t qwVertices, bool bZeroVertices) {
    const uint64_t items = kItemsOffset + uint64_t{dwItems} * sizeof(DXGPRIMITEM);
    // The end of the items is rounded up to a multiple of 8 so the vertices start aligned: an end
    // at 52 becomes 56.
    const uint64_t size = (items + 7) / 8 * 8 + qwVertices * sizeof(DXGVERTEX);
    // Tested in 64 bits, before the size is cut to 32 for AllocPrim.
    if (size > PRIMBUFFER_RESERVE) return nullptr;
    auto* p = static_cast<uint8_t*>(AllocPrim(&g_PrimBuffer, static_cast<uint32_t>(size)));
    if (!p) return nullptr;
    std::memset(p, 0, static_cast<std::size_t>(bZeroVertices ? size : (items + 7) / 8 * 8));
    auto* prim = reinterpret_cast<VERTEXPRIM*>(p);
    prim->head.byType = PRIM_VERTEX;
    prim->dwItemCount = dwItems;
    auto* item = GetVertexPrimItems(prim);
    auto* verts = reinterpret_cast<DXGVERTEX*>(p + (items + 7) / 8 * 8);
    // Only the first item is given its vertices; a caller with several items must set the pointers
    // of the others.
    if (dwItems) item[0].lpVertices = verts;
    return prim;
}

// A triangle-list primitive of one item with room for the vertices, which the caller writes whole.
VERTEXPRIM* NewTriangleList(uint32_t dwTextureId, uint64_t qwVertices) {
    if (qwVertices > 0xFFFFFFFFu) return nullptr;
    VERTEXPRIM* prim = NewVertexPrim(1, qwVertices, false);
    if (!prim) return nullptr;
    DXGPRIMITEM* item = GetVertexPrimItems(prim);
    item->dwTextureId = dwTextureId;
    item->dwPrimType = PRIMTYPE_TRIANGLELIST;
    item->dwVertexFormat = VERTEXFORMAT_TLVERTEX;
    item->dwVertexCount = static_cast<uint32_t>(qwVertices);
    return prim;
}

}  // namespace

// The result isn't on the ordering table yet: the caller fills it and adds it.
VERTEXPRIM* AllocVertexPrim(uint32_t dwItems, uint64_t qwVertices) { return NewVertexPrim(dwItems, qwVertices, true); }

DXGPRIMITEM* GetVertexPrimItems(const VERTEXPRIM* lpPrim) { return VertexPrimItems(lpPrim); }

VERTEXPRIM* AddTexturedVertices(uint32_t dwTextureId, const DXGVERTEX* lpVertices, uint32_t dwVertexCount,
                                uint32_t dwSlot) {
    if (!lpVertices || dwVertexCount == 0 || dwSlot >= OT_SLOTS) return nullptr;
    VERTEXPRIM* prim = NewTriangleList(dwTextureId, dwVertexCount);
    if (!prim) return nullptr;
    std::memcpy(GetVertexPrimItems(prim)->lpVertices, lpVertices, sizeof(DXGVERTEX) * dwVertexCount);
    AddPrim(g_OrderTable, dwSlot, prim);
    return prim;
}

VERTEXPRIM* AddTexturedQuads(uint32_t dwTextureId, const TEXQUAD* lpQuads, uint32_t dwCount, uint32_t dwSlot) {
    if (!lpQuads || dwCount == 0 || dwSlot >= OT_SLOTS) return nullptr;
    // Every byte of every vertex is written below.
    VERTEXPRIM* prim = NewTriangleList(dwTextureId, uint64_t{dwCount} * 6);
    if (!prim) return nullptr;
    DXGPRIMITEM* item = GetVertexPrimItems(prim);
    const DisplayRect texture{0, 0, 256, 256};
    for (uint32_t i = 0; i < dwCount; ++i) {
        DXGVERTEX* v = item->lpVertices + 6 * uint64_t{i};
        if (!Dxg_BuildTexturedQuad(&texture, &lpQuads[i].rcSource, &lpQuads[i].rcDest, PRIMTYPE_TRIANGLELIST, v))
            std::memset(v, 0, 6 * sizeof(DXGVERTEX));
        for (int k = 0; k < 6; ++k) {
            v[k].z = 1.0f;
            v[k].rhw = 1.0f;
            // The alpha goes in the top byte over white: 127 gives 0x7FFFFFFF.
            v[k].diffuse = uint32_t{lpQuads[i].byAlpha} << 24 | 0xFFFFFF;
            v[k].specular = 0;
        }
    }
    AddPrim(g_OrderTable, dwSlot, prim);
    return prim;
}

DisplaySurface* GetSystemGraphicTile(uint32_t n) {
    const uint8_t* scrn = GetCurrentScrn();
    if (!scrn) return nullptr;
    const uint32_t handle = GetScrnSystemGraphic(scrn);
    if (handle == 0xFFFFFFFFu) return nullptr;
    PICTURE_SLOT* slot = LoadPictureEntry(handle, PICFLAG_BASE);
    if (!slot || !slot->base || !(slot->flags & PICFLAG_BASE)) return nullptr;
    if (!slot->tiles.next) {
        // After a failed cut the other cells of the same frame get null at once, and so are drawn
        // as sprites.
        if (slot == g_lpFailedSlot && g_dwFrameCounter == g_dwFailedFrame) return nullptr;
        if (!SplitSurfaceIntoTiles(slot->base, &slot->tiles, SYSGRAPHIC_TILE)) {
            g_lpFailedSlot = slot;
            g_dwFailedFrame = g_dwFrameCounter;
            return nullptr;
        }
    }
    const uint64_t columns = (uint64_t{slot->width} + SYSGRAPHIC_TILE - 1) / SYSGRAPHIC_TILE;
    // n counts tile rows, and the index passed on starts at 1: a sheet 240 wide has one column, so
    // row 2 is index 3; at 480 wide it would be 5.
    const uint64_t at = uint64_t{n} * columns + 1;
    if (at > 0xFFFFFFFFu) return nullptr;
    return GetTileSurface(&slot->tiles, static_cast<uint32_t>(at));
}

int AddWeatherFrameQuad(uint32_t dwPicture, const DisplayRect& rcSource, const DisplayRect& rcDest, uint8_t byAlpha,
                        uint32_t dwSlot) {
    // The pool goes in the top byte and the picture in the low 24 bits. Without a texture for that
    // id nothing is queued.
    const uint32_t id = (PICPOOL_SYSTEM << 24) + (dwPicture & 0xFFFFFF);
    if (!Dxg_GetAppHooks().lpfnGetTexture(id)) return 0;
    const TEXQUAD q{rcSource, rcDest, byAlpha};
    return AddTexturedQuads(id, &q, 1, dwSlot) ? 1 : 0;
}
