#include "presentation/staff_roll.h"

#include <algorithm>
#include <cstring>

#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/effects.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "presentation/closeup.h"
#include "presentation/text_window.h"

namespace {

constexpr DisplayRect kScreen{0, 0, 640, 480};
// The font table's cells and half widths (fonts 0-6).
constexpr int64_t kLineHeight[7] = {12, 16, 24, 36, 48, 72, 96};
constexpr int64_t kHalfWidth[7] = {6, 8, 12, 16, 24, 36, 48};
constexpr uint32_t kTextSlot = 125;
constexpr uint32_t kCloseupSlot = 1;
constexpr uint32_t kTextMax = 48;

// The link word that leads to the action, or NULL when it is not listed.
uint32_t* LinkTo(const ACTION* lpAction) {
    const uint32_t index = ActionToIndex(lpAction);
    uint32_t* link = &g_lpActionList;
    for (uint32_t guard = 0; index && guard <= ACTION_MAX * 2; ++guard) {
        if (*link == index) return link;
        ACTION* a = ActionFromIndex(*link);
        if (!a) break;
        link = &a->lpNext;
    }
    return nullptr;
}

// Unlinks every released record (state 0) from the list.
void UnlinkReleased() {
    uint32_t* link = &g_lpActionList;
    for (uint32_t guard = 0; guard <= ACTION_MAX * 2; ++guard) {
        ACTION* a = ActionFromIndex(*link);
        if (!a) break;
        if (a->wState == ACTST_NOT) *link = a->lpNext;
        else link = &a->lpNext;
    }
}

// Runs the character's close-ups of one sequence number through a scratch record, in registration
// order. The scratch keeps its own link and no release callback, so the live list, its order and
// its callbacks stay as they are.
void ReplayCloseups(int32_t nCharacter, uint32_t dwSequence) {
    ACTION* scratch = nullptr;
    const uint32_t n = GetCloseupCount();
    for (uint32_t i = 0; i < n; ++i) {
        const CLOSEUP* c = GetCloseup(i);
        if (c->wCharacter != nCharacter || c->wSequence != dwSequence) continue;
        if (!scratch) scratch = CreateAction(ACTST_TEMP);
        if (!scratch || !ActionToIndex(scratch)) return;
        const uint32_t dwNext = scratch->lpNext;
        std::memcpy(scratch, &c->action, sizeof(ACTION));
        scratch->lpNext = dwNext;
        scratch->lpfnOnDelete = ACTCB_NONE;
        if (scratch->wState == ACTST_PARTICLE) {
            auto* p = reinterpret_cast<ACTPARTICLE*>(scratch);
            if (p->wRemaining == 0) p->wRemaining = 1;
        }
        ACTWALK walk{scratch, LinkTo(scratch)};
        if (!walk.lpLink) return;
        ExecuteAction(&walk);
        if (!walk.lpCurrent) scratch = nullptr;  // the handler deleted it: the next entry gets a fresh one
    }
    if (scratch) {
        scratch->lpfnOnDelete = ACTCB_NONE;
        scratch->wState = ACTST_NOT;
    }
    UnlinkReleased();
}

// Renders close-up dwSequence into system surface 2, filtered, and keeps its rectangle. The slot
// words of the primitives already inserted this frame are set aside and put back, so the frame's
// other actions are drawn as usual and none of them into the close-up.
void RenderCloseup(ACTSTAFFROLL* lpWork, uint32_t dwSequence, uint32_t dwFlags) {
    if (!CheckDrawSurfaces()) return;
    DisplaySurface* s2 = GetSystemDisplaySurface(2);
    if (!s2) return;
    uintptr_t saved[OT_SLOTS];
    std::memcpy(saved, g_OrderTable, sizeof saved);
    ClearOTag(g_OrderTable, OT_SLOTS);
    ReplayCloseups(lpWork->nCharacter, dwSequence);
    DrawOTag(g_OrderTable, 0);
    BltSurface(s2, &kScreen, g_lpDDSBack, &kScreen, DDBLT_WAIT, nullptr);
    DisplayRect r{};
    GetCloseupRect(&r, dwFlags);
    lpWork->anRect[0] = r.left;
    lpWork->anRect[1] = r.top;
    lpWork->anRect[2] = r.right;
    lpWork->anRect[3] = r.bottom;
    lpWork->byRectKept = 1;
    // The whole surface is filtered: it is shown shrunk into the rectangle.
    const uint32_t dwEffect = dwFlags & SRF_EFFECT_MASK;
    if (dwEffect == 1) Eff_Mono(s2, &kScreen);
    else if (dwEffect == 2) Eff_Sepia(s2, &kScreen);
    if (dwFlags & SRF_DARKEN) Eff_Darken(s2, &kScreen);
    std::memcpy(g_OrderTable, saved, sizeof saved);
}

void AddCloseupPrim(const ACTSTAFFROLL* lpWork) {
    DisplayRect src = kScreen;
    DisplayRect dst{lpWork->anRect[0], lpWork->anRect[1], lpWork->anRect[2], lpWork->anRect[3]};
    ClipRectToView(&src, &dst, 0);
    if (dst.right <= dst.left || dst.bottom <= dst.top) return;
    auto* p = static_cast<SURFACEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SURFACEPRIM)));
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    p->head.byType = PRIM_SURFACE;
    p->rcSource = src;
    p->dwSurface = 2;
    p->rcDest = dst;
    AddPrim(g_OrderTable, kCloseupSlot, p);
}

const CREDITLINE* CreditLine(uint32_t i) {
    const uint8_t* p = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SYS_CRDTLIST], i, nullptr);
    return reinterpret_cast<const CREDITLINE*>(p);
}

}  // namespace

const STAFFROLLSETTING* GetStaffRollSetting() {
    const SYSSETTING* s = GetSysSetting();
    return s ? reinterpret_cast<const STAFFROLLSETTING*>(s->abyStaffRoll) : nullptr;
}

uint32_t GetStaffRollLength() {
    const STAFFROLLSETTING* s = GetStaffRollSetting();
    return s ? s->wLength & 0x7FFFu : 0;
}

void GetCloseupRect(DisplayRect* lpOut, uint32_t dwFlags) {
    if (!lpOut) return;
    if (!(dwFlags & SRF_SMALL)) {
        *lpOut = kScreen;
        return;
    }
    const uint32_t dwPlace = (dwFlags >> SRF_PLACE_SHIFT) & 3;
    const bool bRandom = (dwFlags & SRF_RANDOM) != 0;
    int32_t x = 160;
    if (dwPlace == 1) x = 0;
    else if (dwPlace == 2) x = 320;
    else if (bRandom) x = DrawRandom() % 320;
    const int32_t y = bRandom ? DrawRandom() % 240 : 120;
    *lpOut = DisplayRect{x, y, x + 320, y + 240};
}

int64_t StaffRollTextWidth(const char* lpText, int64_t nHalfWidth) {
    int64_t halves = 0;
    for (const auto* p = reinterpret_cast<const uint8_t*>(lpText); p && *p;) {
        if (*p >= 0x81 && *p <= 0xFE && p[1] != 0) {
            halves += 2;
            p += 2;
        } else {
            halves += 1;
            p += 1;
        }
    }
    return halves * nHalfWidth;
}

void DrawStaffRollText(uint32_t dwFlags, const ACTSTAFFROLL* lpWork) {
    if (!lpWork || lpWork->nTotal <= 0) return;
    int64_t left = 48, right = 592;
    const uint32_t dwColumn = (dwFlags >> SRF_COLUMN_SHIFT) & 3;
    if (dwColumn == 1) right = 272;
    else if (dwColumn == 2) left = 368;
    const VBUFFER* lines = &g_GameDataBlock[GF_BLOCK_SYS_CRDTLIST];
    const VBUFFER* texts = &g_GameDataBlock[GF_BLOCK_SYS_CRDTSTR];
    const uint32_t n = lines->dwCount;
    // 64 bits: a long list of blank screens times a long roll passes 32 bits.
    int64_t h = 480;
    for (uint32_t i = 0; i < n; ++i) {
        const CREDITLINE* c = CreditLine(i);
        if (!c) break;
        if (c->nText == -1) h += 480;
        else if (c->byFont < 7) h += kLineHeight[c->byFont];
    }
    const int64_t elapsed = static_cast<int64_t>(lpWork->nTotal) - lpWork->nRemaining;
    int64_t y = 480 - h * (elapsed - 1) / lpWork->nTotal;
    for (uint32_t i = 0; i < n && y <= 479; ++i) {
        const CREDITLINE* c = CreditLine(i);
        if (!c) break;
        if (c->nText == -1) {
            y += 480;
            continue;
        }
        if (c->byFont >= 7) continue;
        const int64_t lineHeight = kLineHeight[c->byFont];
        const char* text = c->nText >= 0 ? GetBlockItemText(texts, static_cast<uint32_t>(c->nText)) : "";
        if (*text && y >= -lineHeight) {
            const int64_t w = StaffRollTextWidth(text, kHalfWidth[c->byFont]);
            int64_t x = left;
            if (c->byAlign == 1) x = (left + right) / 2 - w / 2;
            else if (c->byAlign == 2) x = right - w;
            AddTextPrim(text, static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0, 640, 480, c->byFont,
                        c->byColourRow, kTextSlot, kTextMax);
        }
        y += lineHeight;
    }
}

void ActStaffRoll(ACTWALK* lpWalk) {
    if (!lpWalk || !lpWalk->lpCurrent) return;
    auto* w = reinterpret_cast<ACTSTAFFROLL*>(lpWalk->lpCurrent);
    const STAFFROLLSETTING* s = GetStaffRollSetting();
    const bool bCharacter = w->nCharacter != -1;
    const uint32_t dwFlags = s ? (bCharacter ? s->dwCharacterFlags : s->dwPlainFlags) : 0;
    if (w->nTotal <= 0) return;
    const uint32_t n = bCharacter && w->nCharacter >= 0 && w->nCharacter < static_cast<int32_t>(CLOSEUP_CHARACTERS)
                           ? NextCloseupNumber(w->nCharacter)
                           : 0;
    if (n > 0) {
        const int64_t segment = std::max<int64_t>(w->nTotal / n, 1);
        const int64_t elapsed = static_cast<int64_t>(w->nTotal) - w->nRemaining;
        // Close-up k at the elapsed values 1 + k * segment; one past the last renders nothing and
        // surface 2 keeps the last one.
        if (elapsed >= 1 && (elapsed - 1) % segment == 0 && (elapsed - 1) / segment < n)
            RenderCloseup(w, static_cast<uint32_t>((elapsed - 1) / segment), dwFlags);
        if (w->byRectKept) AddCloseupPrim(w);
    }
    DrawStaffRollText(dwFlags, w);
}
