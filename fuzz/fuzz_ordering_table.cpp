// A random ordering table of sprite, fill, surface and effect primitives with random geometry and a
// random view rectangle, drawn onto the real back buffer.
#include <cstdint>
#include <cstring>

#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"

namespace {

struct FuzzSlot {
    SLOTSURFACES s;
};
FuzzSlot g_slots[2];
int FuzzGetSlot(const PICTURE_SLOT* slot, SLOTSURFACES* out) {
    *out = reinterpret_cast<const FuzzSlot*>(slot)->s;
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    static const uint32_t depths[4] = {16, 15, 24, 32};
    uint32_t depth = depths[r.U8() & 3];
    static uint32_t slotDepth = 0;
    if (!FuzzDisplayUp(depth)) return 0;
    static RENDERHOOKS hooks;
    hooks = GetRenderHooks();
    hooks.lpfnGetSlotSurfaces = FuzzGetSlot;
    SetRenderHooks(&hooks);
    if (slotDepth != depth) {
        for (auto& s : g_slots) {  // surfaces outlive their display: release them here
            SurfaceRelease(s.s.lpBase);
            SurfaceRelease(s.s.lpVariant[1]);
            s.s = SLOTSURFACES{};
        }
        g_slots[0].s.lpBase = Dxg_CreateSurface(64, 48, 1, 0);
        g_slots[0].s.lpVariant[1] = Dxg_CreateSurface(64, 48, 1, 0);
        g_slots[0].s.wWidth = 64;
        g_slots[0].s.wHeight = 48;
        g_slots[1].s.lpBase = Dxg_CreateSurface(700, 500, 1, 0);
        g_slots[1].s.wWidth = 700;
        g_slots[1].s.wHeight = 500;
        for (auto& s : g_slots) FillSurfaceRect(s.s.lpBase, nullptr, 0x3366AA);
        slotDepth = depth;
    }
    PLAYDATA* pd = GetPlayData();
    for (int i = 0; i < 4; ++i) pd->rcView[i] = static_cast<int16_t>(r.U16());
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
    for (int k = 0; k < 64 && r.n; ++k) {
        uint8_t kind = r.U8() & 3;
        uint32_t slot = r.U8();
        if (kind == 0) {
            auto* p = static_cast<SPRITEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SPRITEPRIM)));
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
            int16_t w = static_cast<int16_t>(r.U16() % (640 - x) + 1), h = static_cast<int16_t>(r.U16() % (480 - y) + 1);
            p->rcSource = DisplayRect{x, y, x + w, y + h};
            p->rcDest = DisplayRect{0, 0, w, h};
            p->dwSurface = r.U8() % 6;
            AddPrim(g_OrderTable, slot, p);
        } else {
            auto* p = static_cast<EFFECTPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(EFFECTPRIM)));
            if (!p) break;
            std::memset(p, 0, sizeof *p);
            p->head.byType = r.U8() < 8 ? 77 : PRIM_EFFECT;  // now and then an unknown type
            p->wEffectA = r.U8() % 7, p->wEffectB = r.U8() % 7, p->byStrength = r.U8();
            AddPrim(g_OrderTable, slot, p);
        }
    }
    DrawOTag(g_OrderTable, 1);
    return 0;
}
