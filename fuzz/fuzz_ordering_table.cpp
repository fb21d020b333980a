// A random ordering table of sprite, fill, surface, effect and vertex primitives with random
// geometry and a random view rectangle, drawn onto the real back buffer of either device. Each vertex item is also
// drawn alone first: what the device accepts must equal the plain reference, and what it refuses
// or skips must leave the back buffer as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"
#include "tests/support/raster_reference.cpp"

namespace {

// Stands in for a picture slot: sprites carry a FuzzSlot pointer cast to PICTURE_SLOT, and
// FuzzGetSlot casts it back. The pointer must therefore reach surfaces through that hook alone;
// reading it as a real PICTURE_SLOT would interpret the wrong memory.
struct FuzzSlot {
    SLOTSURFACES s;
};
// Slot 0 is 64x48 with a base and variant 1; slot 1 is 700x500, larger than the 640x480 screen,
// with a base alone. Sprites ask for variants 0-5, so many requests name a variant that has no
// surface.
FuzzSlot g_slots[2];
int FuzzGetSlot(const PICTURE_SLOT* slot, SLOTSURFACES* out) {
    *out = reinterpret_cast<const FuzzSlot*>(slot)->s;
    return 1;
}

// 256x256 keyed textures of the display format; the last one is lost.
DisplaySurface* g_textures[3];
// Captions of the failed results since the last clear. MakeVertexPrim clears it before each lone
// draw and takes an empty list to mean that the device accepted the item.
std::vector<std::string> g_checked;
// Records a failure but hands the result back unchanged, so the caller still takes its own error
// path.
HRESULT32 FuzzCheck(HRESULT32 hr, const char* caption) {
    if (hr < 0) g_checked.push_back(caption);
    return hr;
}
HRESULT32 FuzzNoHook() { return 0; }
// Ids 0-2 are the three textures, 0x82000004 is a second name for texture 0, and other ids give
// null, which MakeVertexPrim counts as not drawn.
DisplaySurface* FuzzTexture(uint32_t id) {
    if (id < 3) return g_textures[id];
    if (id == 0x82000004u) return g_textures[0];
    return nullptr;
}
const DXGAPPHOOKS kFuzzHooks = {FuzzNoHook, FuzzNoHook, FuzzNoHook, FuzzNoHook, FuzzCheck, FuzzTexture};

void MakeTextures() {
    for (auto*& t : g_textures) {
        t = Dxg_CreateSurface(256, 256, 1, SURFCAPS_TEXTURE | SURFCAPS_VIDEOMEMORY);
        if (!t) t = Dxg_CreateSurface(256, 256, 1, 0);
        DisplaySurfaceDesc d;
        SurfaceGetDesc(t, &d);
        // Rounds up to whole bytes: 15 bits give (15 + 7) / 8 = 2, and 24 bits give 3.
        const uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8;
        const uint32_t rgb = d.pixelFormat.dwRBitMask | d.pixelFormat.dwGBitMask | d.pixelFormat.dwBBitMask;
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                // Cells of 8x8 pixels whose cell numbers add up to a multiple of 5 are zero, the
                // others a hash cut to the colour bits. At x = 8, y = 32 the sum is 1 + 4 = 5, so
                // that cell is zero.
                const uint32_t v = ((x / 8 + y / 8) % 5 == 0) ? 0 : ((x * 2654435761u) ^ (y * 40503u)) & rgb;
                std::memcpy(SurfaceBits(t) + y * d.lPitch + x * bpp, &v, bpp);
            }
    }
    // Comes after the fill, which still needs to write the pixels of all three.
    SurfaceSetLostForTest(g_textures[2], true);
}

// One value in sixteen (k below 16) is a chosen special; the others are raw bit patterns, which
// may themselves be NaN, infinite or denormal.
float RawFloat(FuzzReader& r) {
    static const float specials[] = {NAN, INFINITY, -INFINITY, 1e30f, 1e-40f, -0.0f, 0.5f, 16777217.0f};
    const uint8_t k = r.U8();
    if (k < 16) return specials[k % 8];
    uint32_t bits = r.U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// One vertex primitive of 1-3 items; each item is first drawn alone and checked.
VERTEXPRIM* MakeVertexPrim(FuzzReader& r) {
    const uint32_t items = 1 + r.U8() % 3;
    uint32_t counts[3];
    uint64_t total = 0;
    for (uint32_t i = 0; i < items; ++i) total += counts[i] = r.U8() % 65;
    const uint64_t size = VERTEXPRIM_ITEMS_OFFSET + items * sizeof(DXGPRIMITEM) + total * sizeof(DXGVERTEX);
    // Header, items and vertices share one block, so its size has to be known first: that is why
    // all the counts are read before anything else. Each count is 0-64, giving at most 192
    // vertices.
    auto* p = static_cast<uint8_t*>(AllocPrim(&g_PrimBuffer, static_cast<uint32_t>(size)));
    if (!p) return nullptr;
    std::memset(p, 0, static_cast<size_t>(size));
    auto* prim = reinterpret_cast<VERTEXPRIM*>(p);
    prim->head.byType = PRIM_VERTEX;
    prim->dwItemCount = items;
    prim->bAdditive = r.U8() & 1;
    DXGPRIMITEM* item = VertexPrimItems(prim);
    auto* verts = reinterpret_cast<DXGVERTEX*>(p + VERTEXPRIM_ITEMS_OFFSET + items * sizeof(DXGPRIMITEM));
    static const uint32_t ids[] = {0, 1, 2, 3, 0x82000004u};
    // The step raises i first, so counts[i - 1] is the item just finished. Counts of 5, 0 and 12
    // put the items' vertices at offsets 0, 5 and 5.
    for (uint32_t i = 0; i < items; ++i, verts += counts[i - 1]) {
        DXGPRIMITEM& it = item[i];
        const uint8_t idPick = r.U8();
        it.dwTextureId = idPick < 250 ? ids[idPick % 5] : r.U32();
        const uint8_t typePick = r.U8();
        it.dwPrimType = typePick < 120 ? PRIMTYPE_TRIANGLELIST : typePick < 240 ? PRIMTYPE_TRIANGLESTRIP : uint32_t{typePick};
        it.dwVertexFormat = r.U8() < 245 ? VERTEXFORMAT_TLVERTEX : r.U32();
        it.lpVertices = counts[i] ? verts : nullptr;
        it.dwVertexCount = counts[i];
        const bool raw = r.U8() < 40;
        // An unknown primitive type is built like a list, six vertices to a quad. Vertices that
        // don't fill a quad stay zero: a list of 10 gets one quad and four zero vertices.
        const uint32_t per = it.dwPrimType == PRIMTYPE_TRIANGLESTRIP ? 4 : 6;
        for (uint32_t v = 0; v + per <= counts[i] && !raw; v += per) {
            const DisplayRect tex{0, 0, 256, 256};
            // Dividing by 64 gives -512 to 511, so source rectangles can lie inside the 256x256
            // texture, cross its edges or be reversed.
            const DisplayRect src{r.I16() / 64, r.I16() / 64, r.I16() / 64, r.I16() / 64};
            const DisplayRect dst{r.I16(), r.I16(), r.I16(), r.I16()};
            const uint32_t diffuse = r.U8() < 128 ? 0xFFFFFFFFu : r.U32();
            Dxg_BuildTexturedQuad(&tex, &src, &dst, per == 4 ? PRIMTYPE_TRIANGLESTRIP : PRIMTYPE_TRIANGLELIST, verts + v);
            for (uint32_t k = 0; k < per; ++k) {
                verts[v + k].z = verts[v + k].rhw = 1.0f;
                verts[v + k].diffuse = diffuse;
            }
        }
        if (raw) {
            for (uint32_t v = 0; v < counts[i]; ++v) {
                DXGVERTEX& x = verts[v];
                x = DXGVERTEX{RawFloat(r), RawFloat(r), 1.0f, 1.0f, r.U32(), 0, RawFloat(r), RawFloat(r)};
                // Most vertices repeat the one before except for x, which makes degenerate and
                // nearly regular shapes frequent. The first has no predecessor, so v is tested
                // before a byte is read.
                if (v && r.U8() < 200) x = verts[v - 1], x.x = RawFloat(r);
            }
        }
        // Alone on the back buffer: accepted, it equals the reference; otherwise nothing changed.
        DisplaySurfaceDesc bd;
        SurfaceGetDesc(g_lpDDSBack, &bd);
        std::vector<uint8_t> before(SurfaceBits(g_lpDDSBack), SurfaceBits(g_lpDDSBack) + size_t(bd.lPitch) * bd.dwHeight);
        g_checked.clear();
        Dxg_SetTexture(nullptr);
        Dxg_DrawPrimitives(&it, 1, prim->bAdditive);
        DisplaySurface* t = FuzzTexture(it.dwTextureId);
        // The lost texture, a missing texture, a reported failure or an item without vertices all
        // mean that the back buffer must be untouched.
        const bool drawn = t && t != g_textures[2] && g_checked.empty() && it.lpVertices;
        if (drawn) {
            DisplaySurfaceDesc td;
            SurfaceGetDesc(t, &td);
            const RefTarget rt{before.data(), bd.lPitch, bd.dwWidth, bd.dwHeight, bd.pixelFormat};
            const RefTexture rx{SurfaceBits(t), td.lPitch, td.dwWidth, td.dwHeight, true};
            // Draws into the copy taken before the device's draw, turning it into the expected
            // picture. If this is skipped the copy is still the old picture, so the one comparison
            // below serves both cases.
            ReferenceDrawQuads(rt, &rx, it.lpVertices, it.dwPrimType, it.dwVertexCount, prim->bAdditive != 0);
        }
        if (std::memcmp(before.data(), SurfaceBits(g_lpDDSBack), before.size()) != 0) std::abort();
    }
    return prim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    static const uint32_t depths[4] = {16, 15, 24, 32};
    const uint8_t display = r.U8();  // bits 0-1 the depth, bit 2 the device
    const uint32_t depth = depths[display & 3], device = (display >> 2) & 1;
    static uint32_t madeFor = 0;
    // The key joins depth and device, so depth 32 on device 1 is 0x120. A depth is never zero,
    // which leaves 0 free to mean that no surfaces exist.
    if (madeFor != (depth | device << 8)) {
        // The target's own surfaces go before their display object does.
        for (auto& s : g_slots) {
            SurfaceRelease(s.s.lpBase);
            SurfaceRelease(s.s.lpVariant[1]);
            s.s = SLOTSURFACES{};
        }
        for (auto*& t : g_textures) {
            SurfaceRelease(t);
            t = nullptr;
        }
        // Cleared before the display is brought up: if that fails and the function returns, the
        // next input knows that it must make the surfaces again.
        madeFor = 0;
    }
    if (!FuzzDisplayUp(depth, device)) return 0;
    // Must be in place before the first vertex item is drawn, as FuzzTexture supplies its texture
    // and FuzzCheck reports its refusal.
    Dxg_SetAppHooks(&kFuzzHooks);
    static RENDERHOOKS hooks;
    // Starts from the current hooks and replaces just the slot lookup. The struct is static, so
    // the pointer passed on stays valid after this function returns.
    hooks = GetRenderHooks();
    hooks.lpfnGetSlotSurfaces = FuzzGetSlot;
    SetRenderHooks(&hooks);
    if (!madeFor) {
        MakeTextures();
        g_slots[0].s.lpBase = Dxg_CreateSurface(64, 48, 1, 0);
        g_slots[0].s.lpVariant[1] = Dxg_CreateSurface(64, 48, 1, 0);
        g_slots[0].s.wWidth = 64;
        g_slots[0].s.wHeight = 48;
        g_slots[1].s.lpBase = Dxg_CreateSurface(700, 500, 1, 0);
        g_slots[1].s.wWidth = 700;
        g_slots[1].s.wHeight = 500;
        for (auto& s : g_slots) FillSurfaceRect(s.s.lpBase, nullptr, 0x3366AA);
        madeFor = depth | device << 8;
    }
    PLAYDATA* pd = GetPlayData();
    for (int i = 0; i < 4; ++i) pd->rcView[i] = static_cast<int16_t>(r.U16());
    // The table links to primitives inside the buffer, so both are emptied together; old links
    // would otherwise lead into memory being reused.
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
    for (int k = 0; k < 64 && r.n; ++k) {
        uint8_t kind = r.U8() % 5;
        uint32_t slot = r.U8();
        if (kind == 0) {
            auto* p = static_cast<SPRITEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SPRITEPRIM)));
            // A full buffer ends the building, but what has been linked so far is still drawn.
            if (!p) break;
            std::memset(p, 0, sizeof *p);
            p->head.byType = PRIM_SPRITE;
            p->nX = r.I16(), p->nY = r.I16(), p->wWidth = r.U16(), p->wHeight = r.U16();
            p->nSrcX = r.I16(), p->nSrcY = r.I16(), p->wSrcWidth = r.U16(), p->wSrcHeight = r.U16();
            p->byAlpha = r.U8();
            p->lpSlot = reinterpret_cast<const PICTURE_SLOT*>(&g_slots[r.U8() & 1]);
            p->byBlendMode = r.U8();
            p->byVariant = r.U8() % 6;
            p->byMirror = r.U8() & 3;
            p->bySurface = r.U8() % 3;
            AddPrim(g_OrderTable, slot, p);
        } else if (kind == 1) {
            auto* p = static_cast<FILLPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(FILLPRIM)));
            if (!p) break;
            std::memset(p, 0, sizeof *p);
            p->head.byType = PRIM_FILL;
            p->head.byGreen = r.U8();
            // Width and height are signed here, so negative sizes occur as well as rectangles off
            // the screen.
            p->nX = r.I16(), p->nY = r.I16(), p->nWidth = r.I16(), p->nHeight = r.I16();
            p->byAlpha = r.U8();
            AddPrim(g_OrderTable, slot, p);
        } else if (kind == 2) {
            auto* p = static_cast<SURFACEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SURFACEPRIM)));
            if (!p) break;
            std::memset(p, 0, sizeof *p);
            p->head.byType = PRIM_SURFACE;
            // Surface primitives are made by the program with screen rectangles; keep them inside.
            int16_t x = static_cast<int16_t>(r.U16() % 640), y = static_cast<int16_t>(r.U16() % 480);
            // The size is limited by what remains beyond the corner: x = 600 allows widths 1-40,
            // and x = 639 allows 1. The destination has the same size, so nothing is stretched.
            int16_t w = static_cast<int16_t>(r.U16() % (640 - x) + 1), h = static_cast<int16_t>(r.U16() % (480 - y) + 1);
            p->rcSource = DisplayRect{x, y, x + w, y + h};
            p->rcDest = DisplayRect{0, 0, w, h};
            p->dwSurface = r.U8() % 6;
            AddPrim(g_OrderTable, slot, p);
        } else if (kind == 4) {
            // By the time this is linked its items have already been drawn alone, so DrawOTag
            // draws them a second time, among the other primitives.
            if (VERTEXPRIM* p = MakeVertexPrim(r)) AddPrim(g_OrderTable, slot, p);
            else break;
        } else {
            auto* p = static_cast<EFFECTPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(EFFECTPRIM)));
            if (!p) break;
            std::memset(p, 0, sizeof *p);
            p->head.byType = r.U8() < 8 ? 77 : PRIM_EFFECT;  // now and then an unknown type
            p->wEffectA = r.U8() % 7, p->wEffectB = r.U8() % 7, p->byStrength = r.U8();
            AddPrim(g_OrderTable, slot, p);
        }
    }
    // No reference picture exists for the mixed table; this run looks for crashes and bad memory
    // accesses.
    DrawOTag(g_OrderTable, 1);
    Dxg_SetAppHooks(nullptr);
    return 0;
}
