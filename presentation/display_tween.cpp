// The start of a display tween and one frame of a tween between two settings.
#include <cstring>

#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"

namespace {

// The size a setting's symbolic position is resolved with: its own where set, else the picture's.
void SizeFor(const PICTURESETTING& s, int32_t w, int32_t h, int32_t* ow, int32_t* oh) {
    *ow = s.wWidth ? s.wWidth : w;
    *oh = s.wHeight ? s.wHeight : h;
}

// Gives the coordinates a setting stands at while leaving the setting itself untouched, so that a
// symbolic position and a plain one can be compared as numbers.
void Resolved(const PICTURESETTING& s, int32_t w, int32_t h, int32_t* x, int32_t* y) {
    int32_t sw = 0, sh = 0;
    SizeFor(s, w, h, &sw, &sh);
    ResolveDisplayPos(&s, x, y, sw, sh);
}

// Turns a setting into the far end of an entrance or exit. Kinds 1 to 4 shift it by one 640 x 480
// screen, 5 takes the zoom to 0, and other non-zero kinds, 129 among them, make it fully
// transparent (100). The shift is added straight to nX or nY, so the position must be resolved
// first: kind 1 takes nX 100 to -540.
void MoveByKind(PICTURESETTING* s, uint16_t kind) {
    switch (kind) {
        case 0: break;
        case 1: s->nX = static_cast<int16_t>(s->nX - 640); break;
        case 2: s->nX = static_cast<int16_t>(s->nX + 640); break;
        case 3: s->nY = static_cast<int16_t>(s->nY - 480); break;
        case 4: s->nY = static_cast<int16_t>(s->nY + 480); break;
        case 5: s->wZoomX = s->wZoomY = 0; break;
        default: s->byTransparency = 100; break;
    }
}

// Linear blend driven by a countdown: remaining == total gives from, 0 gives to. From 100 to 0
// with total 10 and remaining 4 gives (100 * 4 + 0 * 6) / 10 = 40. A total of 0 means the tween is
// already over and also avoids the division by zero.
int64_t Tween(int64_t from, int64_t to, int64_t total, int64_t remaining) {
    if (total == 0) return to;
    return (from * remaining + to * (total - remaining)) / total;
}

}  // namespace

// Completes a new setting from the old one. A handle of 0xFFFFFFFF means "same picture":
// everything then comes from o except variant, transparency, zoom, mirroring, slot and position,
// and the last two also come from o when their keep flag is set. With a real handle, o supplies
// just what the keep flags ask for.
void MergeSetting(PICTURESETTING* n, const PICTURESETTING* o) {
    if (!n || !o) return;
    const uint16_t keep = n->wFlags & (PSFLAG_KEEPSLOT | PSFLAG_KEEPPOS);
    if (n->dwHandle == 0xFFFFFFFFu) {
        const PICTURESETTING own = *n;
        *n = *o;
        n->wVariant = own.wVariant;
        n->byTransparency = own.byTransparency;
        n->wZoomX = own.wZoomX;
        n->wZoomY = own.wZoomY;
        n->wFlags = static_cast<uint16_t>((o->wFlags & ~(PSFLAG_MIRRORX | PSFLAG_MIRRORY | PSFLAG_SYMBOLIC)) |
                                          (own.wFlags & (PSFLAG_MIRRORX | PSFLAG_MIRRORY)));
        if (!(keep & PSFLAG_KEEPSLOT)) n->bySlot = own.bySlot;
        const PICTURESETTING& pos = (keep & PSFLAG_KEEPPOS) ? *o : own;
        n->nX = pos.nX;
        n->nY = pos.nY;
        // The symbolic flag says how nX and nY are to be read, so it must come from the same
        // setting as the position.
        n->wFlags |= pos.wFlags & PSFLAG_SYMBOLIC;
    } else {
        if (keep & PSFLAG_KEEPSLOT) n->bySlot = o->bySlot;
        if (keep & PSFLAG_KEEPPOS) {
            n->nX = o->nX;
            n->nY = o->nY;
            n->wFlags = static_cast<uint16_t>((n->wFlags & ~PSFLAG_SYMBOLIC) | (o->wFlags & PSFLAG_SYMBOLIC));
        }
    }
    // The requests are now fulfilled. The result may be stored as inEnd and serve as the old
    // setting of the next merge, so they must not linger.
    n->wFlags &= static_cast<uint16_t>(~(PSFLAG_KEEPSLOT | PSFLAG_KEEPPOS));
}

// Fills the two pairs of w: "in" is the setting that arrives or stays, "out" the one that leaves.
// Returns 1 when the pairs were set, 0 when w is null or a setting comes without a transition.
int StartDisplayTransition(DISPWORK* w, const PICTURESETTING* s, int bMove, const DISPTRANSITION* t, int32_t nW,
                           int32_t nH) {
    if (!w) return 0;
    PICTURESETTING out;
    if (!s) {
        if (!t || t->wKind == 0) {
            w->outStart = w->inEnd;
            w->outEnd = w->inEnd;
            w->outEnd.byTransparency = 100;
            w->inStart = w->inEnd = EmptySetting();
            return 1;
        }
        // Removal with a movement: the current setting, moved away by kind, becomes the target of
        // an ordinary move. It is resolved first because MoveByKind shifts plain coordinates.
        out = w->inEnd;
        int32_t sw = 0, sh = 0;
        SizeFor(out, nW, nH, &sw, &sh);
        ApplyDisplayPos(&out, sw, sh);
        MoveByKind(&out, t->wKind);
        s = &out;
        bMove = 1;
    }
    if (!t) return 0;
    // A fresh appearance: whatever was leaving is dropped, and the setting travels from its
    // displaced copy to its own place.
    if (!bMove) {
        w->outStart = w->outEnd = EmptySetting();
        w->inStart = w->inEnd = *s;
        int32_t sw = 0, sh = 0;
        SizeFor(w->inStart, nW, nH, &sw, &sh);
        ApplyDisplayPos(&w->inStart, sw, sh);
        MoveByKind(&w->inStart, t->wKind);
        return 1;
    }

    // The comparisons are made on the setting as it will stand, its keep requests filled in.
    PICTURESETTING merged = *s;
    MergeSetting(&merged, &w->inEnd);
    const PICTURESETTING& old = w->inEnd;
    int32_t px = 0, py = 0, ox = 0, oy = 0;
    Resolved(merged, nW, nH, &px, &py);
    Resolved(old, nW, nH, &ox, &oy);
    // The handle is tested on s, where 0xFFFFFFFF still says that the old picture stays. The
    // variant is tested on the merged setting.
    const bool pictureChanged =
        (s->dwHandle != 0xFFFFFFFFu && (s->wKind != old.wKind || s->dwHandle != old.dwHandle)) ||
        merged.wVariant != old.wVariant;
    const bool geometryChanged = px != ox || py != oy || merged.nSrcX != old.nSrcX || merged.nSrcY != old.nSrcY ||
                                 merged.wWidth != old.wWidth || merged.wHeight != old.wHeight ||
                                 merged.wZoomX != old.wZoomX || merged.wZoomY != old.wZoomY;
    // Two pictures are needed when the picture changes, or when kind 129 meets a changed geometry:
    // that kind fades both in place instead of sliding one.
    if (pictureChanged || (t->wKind == 129 && geometryChanged)) {
        // old is a reference to w->inEnd, so it must be copied out before inEnd is overwritten
        // below.
        w->outStart = old;
        w->outEnd = old;
        w->outEnd.byTransparency = 100;
        w->inEnd = merged;
        w->inStart = merged;
        w->inStart.byTransparency = 100;
        if (t->wKind != 129) {
            // Both travel from the old place to the new one: the new picture starts where the old
            // stood, the old one ends at the new picture's resolved end position.
            w->inStart.nX = w->outStart.nX;
            w->inStart.nY = w->outStart.nY;
            w->inStart.wFlags = static_cast<uint16_t>((w->inStart.wFlags & ~PSFLAG_SYMBOLIC) |
                                                      (w->outStart.wFlags & PSFLAG_SYMBOLIC));
            // px and py are already resolved, so the symbolic flag has to go with them, or they
            // would be resolved a second time.
            w->outEnd.nX = static_cast<int16_t>(px);
            w->outEnd.nY = static_cast<int16_t>(py);
            w->outEnd.wFlags &= static_cast<uint16_t>(~PSFLAG_SYMBOLIC);
        }
        return 1;
    }
    w->inStart = old;
    w->inEnd = merged;
    w->outStart = w->outEnd = EmptySetting();
    return 1;
}

// Draws one frame between two settings. Numbers are blended, while kind, picture, slot, variant
// and flags come from to, so a change in those shows at once.
void DrawSettingTween(ACTION* a, uint32_t dwKey, uint32_t total, uint32_t remaining, const PICTURESETTING* from,
                      const PICTURESETTING* to, uint16_t* lpCounter) {
    if (!from || !to || to->wKind == 0 || to->dwHandle == 0xFFFFFFFFu) return;
    const int64_t T = total, R = remaining;
    PICTURESETTING cur = *to;
    cur.nX = static_cast<int16_t>(Tween(from->nX, to->nX, T, R));
    cur.nY = static_cast<int16_t>(Tween(from->nY, to->nY, T, R));
    cur.wZoomX = static_cast<uint16_t>(Tween(from->wZoomX, to->wZoomX, T, R));
    cur.wZoomY = static_cast<uint16_t>(Tween(from->wZoomY, to->wZoomY, T, R));
    cur.byTransparency = static_cast<uint8_t>(Tween(from->byTransparency, to->byTransparency, T, R));
    if (to->wKind == PSKIND_PICTURE) {
        ITEMRECT r{};
        if (!GetPanelItemRect(to, cur.wZoomX, cur.wZoomY, &r)) return;
        const int64_t dw = int64_t{r.nRight} - r.nLeft, dh = int64_t{r.nBottom} - r.nTop;
        int64_t sx, sy, sw, sh;
        // An animated picture takes its source rectangle from the current cell and stores the
        // advanced counter for the next frame. Without a counter it falls back to blending the
        // source rectangles.
        if ((to->wFlags & PSFLAG_ANIMATED) && lpCounter) {
            CELLRECT c{};
            *lpCounter = GetAnimCellRect(&c, from, *lpCounter);
            sx = c.nX, sy = c.nY, sw = c.nWidth, sh = c.nHeight;
        } else {
            sx = Tween(from->nSrcX, to->nSrcX, T, R);
            sy = Tween(from->nSrcY, to->nSrcY, T, R);
            sw = Tween(from->wWidth, to->wWidth, T, R);
            sh = Tween(from->wHeight, to->wHeight, T, R);
        }
        // Tested after the counter is stored, so an animation goes on running while its rectangle
        // is empty.
        if (dw <= 0 || dh <= 0) return;
        AddSpritePrim(to->bySlot, to->dwHandle, cur.nX, cur.nY, static_cast<int32_t>(dw), static_cast<int32_t>(dh),
                      static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sw),
                      static_cast<int32_t>(sh), TransparencyToAlpha(cur.byTransparency), SpriteVariant(to->wVariant),
                      to->dwCarried, 0, static_cast<uint8_t>(to->wFlags & 3));
    } else if (to->wKind == PSKIND_TEXTBOX && a) {
        DrawDisplayTextBox(a, dwKey, &cur);
    }
}
