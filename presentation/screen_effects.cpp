/*
 * Per-frame handlers that read an action record through lpWalk->lpCurrent, let a helper work out
 * strength, offset or alpha from its frame counts, and queue the result in the ordering table. The
 * colour effect counts its own frames down; the shake and the flash only read theirs.
 */
#include "presentation/screen_effects.h"

#include <algorithm>
#include <cstring>

#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "foundation/app_exit.h"
#include "presentation/action.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"

namespace {

template <typename T>
T* NewPrim(uint8_t type) {
    auto* p = static_cast<T*>(AllocPrim(&g_PrimBuffer, sizeof(T)));
    if (!p) return nullptr;
    std::memset(p, 0, sizeof(T));
    p->head.byType = type;
    return p;
}

}  // namespace

// 5 of 10 frames left gives 1275 / 10 = 127. The cap keeps the result within a byte when more
// frames remain than the total.
uint8_t GetScreenEffectStrength(uint16_t wRemaining, uint16_t wTotal) {
    if (wTotal == 0) return 0;
    return static_cast<uint8_t>(std::min<uint32_t>(uint32_t{wRemaining} * 255 / wTotal, 255));
}

void ActScreenEffect(ACTWALK* lpWalk) {
    auto* e = reinterpret_cast<ACTEFFECT*>(lpWalk->lpCurrent);
    // Counted down before the strength is taken: starting with 10 of 10 left, the first draw has 9
    // * 255 / 10 = 229.
    if (e->wRemaining != 0) --e->wRemaining;
    auto* p = NewPrim<EFFECTPRIM>(PRIM_EFFECT);
    if (!p) return;
    p->wEffectA = e->wEffectA;
    p->wEffectB = e->wEffectB;
    p->byStrength = GetScreenEffectStrength(e->wRemaining, e->wTotal);
    AddPrim(g_OrderTable, 110, p);
}

void GetShakeOffset(uint16_t wKind, uint16_t wTotal, uint16_t wRemaining, int32_t* lpDx, int32_t* lpDy) {
    // A restored or odd record may hold more frames remaining than in total: the amplitude is
    // then negative, and the copy is clipped like any other.
    const int32_t amplitude = wTotal ? (int32_t{wTotal} - wRemaining) * 16 / wTotal : 16;
    // Bit 1 of the remaining count sets the sign, so the direction flips every two counts. With a
    // total of 10, remaining 7 gives -4 and remaining 5 gives 8.
    const int32_t d = (wRemaining & 2) ? -amplitude : amplitude;
    int32_t dx = 0, dy = 0;
    switch (wKind) {
    case 256: dx = d; break;
    case 257: dy = d; break;
    case 258: dx = dy = d; break;
    case 259: dx = d; dy = -d; break;
    default: break;
    }
    *lpDx = dx;
    *lpDy = dy;
}

void ActShake(ACTWALK* lpWalk) {
    const auto* s = reinterpret_cast<const ACTSHAKE*>(lpWalk->lpCurrent);
    if (!GetSystemDisplaySurface(2)) return;
    int32_t dx = 0, dy = 0;
    GetShakeOffset(s->wKind, s->wTotal, s->wRemaining, &dx, &dy);
    DisplayRect src{0, 0, 640, 480};
    DisplayRect dst{dx, dy, 640 + dx, 480 + dy};
    ClipRectToView(&src, &dst, 0);
    if (dst.left >= dst.right || dst.top >= dst.bottom) return;
    auto* p = NewPrim<SURFACEPRIM>(PRIM_SURFACE);
    if (!p) return;
    p->rcSource = src;
    p->dwSurface = 2;
    p->rcDest = dst;
    AddPrim(g_OrderTable, 1, p);
}

// A card takes 81 counts: alpha climbs over 0-9, holds 255 over 10-70 and falls to 0 at 80.
// Counter 152 is step 71 of the second card: picture 2, alpha (20400 - 18105) / 10 = 229. Past
// 323, card 0 repeats.
void GetFlashFrame(uint16_t wCounter, uint32_t* lpPicture, uint32_t* lpAlpha) {
    const uint32_t c = wCounter % 81;
    uint32_t alpha;
    if (c <= 9) alpha = c * 255 / 10;
    else if (c <= 70) alpha = 255;
    else alpha = std::min<uint32_t>((20400 - 255 * c) / 10, 255);
    *lpPicture = 3 - std::min<uint32_t>(wCounter / 81, 3);
    *lpAlpha = alpha;
}

void ActFlash(ACTWALK* lpWalk) {
    const auto* f = reinterpret_cast<const ACTFLASH*>(lpWalk->lpCurrent);
    // Cleared ahead of the alpha test, so blank frames clear it too.
    g_bFrameCatchUp.store(0);
    uint32_t picture = 0, alpha = 0;
    GetFlashFrame(f->wCounter, &picture, &alpha);
    if (alpha == 0) return;
    const PICTURE_HANDLE h = (PICPOOL_SYSTEM << 24) + picture;
    const PICTURE_SLOT* slot = LoadPictureEntry(h, PICFLAG_BASE);
    if (!slot || slot->width == 0 || slot->height == 0) return;
    AddSpritePrim(2, h, 0, 0, slot->width, slot->height, 0, 0, slot->width, slot->height, static_cast<uint8_t>(alpha), 0, 0,
                  0, 0);
}
