/*
 * Runs the actions once outside the normal drawing, renders what they queued and can copy the back
 * buffer into system surface 2, which a handler can later show as a full-screen background. The
 * order is fixed: hide, run, draw and clear, put back, copy. Caption windows are set up
 * separately, with their text held in static buffers.
 */
#include "presentation/screen_snapshot.h"

#include <cstring>

#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "display/effects.h"
#include "engine/game_main.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/message_page.h"
#include "presentation/text_window.h"

namespace {

constexpr DisplayRect kScreen{0, 0, 640, 480};

// What the capture leaves out, put back afterwards.
struct Hidden {
    int bMessage;
    uint32_t a, b, c;
    uint8_t byCursorShown;
};

// The hide flags are saved even when bHideParts is 0, so PutBack can restore them without knowing
// which case ran.
Hidden HideForCapture(int bHideParts) {
    Hidden h{GetMessageDrawEnable(), g_bHidePartsA, g_bHidePartsB, g_bHidePartsC, 0};
    if (auto* c = reinterpret_cast<ACTCURSOR*>(FindAction(ACTST_CURSOR))) {
        h.byCursorShown = c->byShown;
        c->byShown = 0;
    }
    SetMessageDrawEnable(0);
    if (bHideParts) g_bHidePartsA = g_bHidePartsB = g_bHidePartsC = 1;
    return h;
}

void PutBack(const Hidden& h) {
    // Looked up again rather than kept from the hiding step, because the actions run in between
    // and the record may have gone.
    if (auto* c = reinterpret_cast<ACTCURSOR*>(FindAction(ACTST_CURSOR))) c->byShown = h.byCursorShown;
    SetMessageDrawEnable(h.bMessage);
    g_bHidePartsA = h.a;
    g_bHidePartsB = h.b;
    g_bHidePartsC = h.c;
}

// The table is emptied before the buffer is reset, so no slot still leads to a primitive whose
// memory is about to be reused. Primitives queued earlier in the frame are drawn into the capture
// and dropped too.
void DrawAndClear() {
    DrawOTag(g_OrderTable, 0);
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
}

void CopyBackToSnapshot(int bDarken) {
    CheckDrawSurfaces();
    auto* snapshot = static_cast<DisplaySurface*>(GetSystemSurface(2));
    if (!snapshot || !g_lpDDSBack) return;
    BltSurface(snapshot, &kScreen, g_lpDDSBack, &kScreen, DDBLT_WAIT, nullptr);
    // Only the copy is darkened; the back buffer keeps its brightness.
    if (bDarken) Eff_Darken(snapshot, &kScreen);
}

// The caption's text lives as long as its window: one per key kept here.
char g_szCaption[2][256];

}  // namespace

void RedrawAllActions(int bCopy, int bDarken, int bHideParts) {
    const Hidden h = HideForCapture(bHideParts);
    ExecuteAllActions();
    DrawAndClear();
    PutBack(h);
    if (bCopy) CopyBackToSnapshot(bDarken);
}

void RenderProfileSnapshot() {
    const Hidden h = HideForCapture(0);
    ExecuteAllCaptureActions();
    DrawAndClear();
    PutBack(h);
    CopyBackToSnapshot(0);
}

void ActBgSnapshot(ACTWALK* lpWalk) {
    uint32_t key;
    std::memcpy(&key, lpWalk->lpCurrent->abyWork, 4);
    if (key > 3) return;
    auto* p = static_cast<SURFACEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SURFACEPRIM)));
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    p->head.byType = PRIM_SURFACE;
    p->rcSource = kScreen;
    p->dwSurface = key;
    p->rcDest = kScreen;
    AddPrim(g_OrderTable, 1, p);
}

int ShowCaptionItem(uint16_t wKey, const char* lpText, int bTop) {
    ACTION* a = GetTextWindowAction(wKey);
    if (!a) return 0;
    // The lowest key bit picks the buffer, so two captions shown together need one even and one
    // odd key, or the later text replaces the earlier.
    char* text = g_szCaption[wKey & 1];
    std::snprintf(text, sizeof g_szCaption[0], "%s", lpText ? lpText : "");
    const size_t len = std::strlen(text);
    TEXTWINDOW tw{};
    tw.wKey = wKey;
    tw.wFlags = 0;
    // A column holds two bytes, rounded up: 5 bytes give 3 columns, and x = 320 - 36 = 284 centres
    // the 72-pixel line.
    tw.byColumns = static_cast<uint8_t>((len + 1) / 2);
    tw.byRows = 1;
    tw.nX = static_cast<int16_t>(320 - 12 * tw.byColumns);
    tw.nY = static_cast<int16_t>(bTop ? 24 : 432);
    tw.byFont = 2;
    tw.lpText = text;
    tw.nClipX = 0;
    tw.nClipY = 0;
    tw.nClipWidth = 640;
    tw.nClipHeight = 480;
    std::memcpy(a->abyWork, &tw, sizeof tw);
    return 1;
}
