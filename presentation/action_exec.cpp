/*
 * Runs the action list once per call and hands each record to the handler its state has for the
 * chosen variant: main, input or capture. Walk clears the ordering table and the primitive buffer,
 * then steps through the list with an ACTWALK cursor that lets a handler delete its own action
 * midway. The Execute functions look the state up in g_Rows, a changeable copy of the default
 * table, and treat a few states directly. Since each walk starts by clearing, primitives queued by
 * one walk have to be used before the next begins.
 */
#include <cstring>

#include "display/ordering_table.h"
#include "display/render_hooks.h"
#include "foundation/debug_log.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/backlog_review.h"
#include "presentation/chr_display.h"
#include "presentation/display_actions.h"
#include "presentation/input_screens.h"
#include "presentation/screen_composition.h"
#include "presentation/screen_snapshot.h"
#include "presentation/staff_roll.h"
#include "presentation/widgets.h"
#include "presentation/screen_effects.h"
#include "presentation/weather.h"

namespace {

void EmptyHandler(ACTWALK*) {}

// One row per action state: the handler of each variant (NULL: the variant does not run it).
struct HANDLERROW {
    uint16_t wState;
    ACTIONHANDLER lpfn[3];  // main, input, capture
};

constexpr ACTIONHANDLER E = EmptyHandler;
// A null cell means the variant does not run the state, and SetActionHandler refuses to fill it. E
// marks a cell that does nothing by default but accepts a handler, as for ACTST_PROFILE.
const HANDLERROW kDefaultRows[] = {
    {ACTST_CURSOR, {ActCursor, ActCursor, nullptr}},        {ACTST_BACKGROUND, {ActBackground, nullptr, nullptr}},
    {ACTST_PARTS_A, {ActScreenPartA, nullptr, ActScreenPartA}},       {ACTST_PARTS_B, {ActScreenPartB, nullptr, ActScreenPartB}},
    {ACTST_PARTS_C, {ActScreenPartC, nullptr, ActScreenPartC}},       {ACTST_CMDPANEL, {ActCommandPanel, nullptr, ActCommandPanel}},
    {ACTST_WIDGET, {ActWidget, nullptr, ActWidget}},        {ACTST_CHARACTER, {ActCharacter, nullptr, nullptr}},
    {ACTST_TEXT, {ActTextSlot, nullptr, nullptr}},    {ACTST_PICTURE, {ActPicture, nullptr, nullptr}},
    {ACTST_MESSAGE, {ActMessage, ActMessage, nullptr}},       {ACTST_TIMER, {nullptr, nullptr, nullptr}},
    {ACTST_VIEWRECT, {nullptr, nullptr, nullptr}}, {ACTST_TRANSITION, {nullptr, nullptr, nullptr}},
    {ACTST_EFFECT, {ActScreenEffect, nullptr, nullptr}},  {ACTST_SHAKE, {ActShake, ActShake, nullptr}},
    {ACTST_WEATHER, {ActWeather, nullptr, nullptr}}, {ACTST_PARTICLE, {ActParticle, nullptr, nullptr}},
    {ACTST_FACE, {ActFace, nullptr, nullptr}},    {ACTST_FLASH, {ActFlash, nullptr, nullptr}},
    {ACTST_TITLE, {ActTitleButtons, nullptr, nullptr}},   {ACTST_BGSNAPSHOT, {nullptr, ActBgSnapshot, nullptr}},
    {ACTST_TEXTWINDOW, {ActTextWindow, ActTextWindow, ActTextWindow}},          {ACTST_NUMINPUT, {nullptr, ActNumberInput, nullptr}},
    {ACTST_STRINPUT, {nullptr, ActStringInput, nullptr}}, {ACTST_CALENDAR, {nullptr, ActCalendarScreen, nullptr}},
    {ACTST_CHARASCREEN, {nullptr, ActCharacterScreen, nullptr}}, {ACTST_MAPSCREEN, {nullptr, ActMapScreen, nullptr}},
    {ACTST_PROFILEINPUT, {nullptr, ActProfileInput, nullptr}}, {ACTST_PROFILE, {nullptr, E, E}},
    {ACTST_STAFFROLL, {ActStaffRoll, ActStaffRoll, nullptr}},     {ACTST_BACKLOG, {nullptr, ActBacklog, nullptr}},
    {ACTST_WIDGETREFRESH, {nullptr, ActWidgetRefresh, nullptr}},
};
constexpr std::size_t kRowCount = sizeof kDefaultRows / sizeof kDefaultRows[0];
HANDLERROW g_Rows[kRowCount];
bool g_bRowsReady = false;

HANDLERROW* FindRow(uint16_t state) {
    // Filled on first use, so a handler installed before the first walk is not overwritten by a
    // later copy of the defaults.
    if (!g_bRowsReady) ResetActionHandlers();
    for (auto& r : g_Rows)
        if (r.wState == state) return &r;
    return nullptr;
}

// States the main variant passes over without a word.
bool SilentInMain(uint16_t s) {
    // The range runs from 420 to 426, the input screens and ACTST_PROFILE.
    return s == ACTST_TIMER || s == ACTST_TRANSITION || s == ACTST_BGSNAPSHOT ||
           (s >= ACTST_NUMINPUT && s <= ACTST_PROFILE) || s == ACTST_BACKLOG || s == ACTST_WIDGETREFRESH;
}

bool ExitRequested() { return GetRenderHooks().lpfnGetAppExit() != 0; }

// Moves the play data's view rectangle one frame along a straight line from anFrom to anTo. The
// action is not deleted at the end: it keeps writing anTo on each main walk.
void TweenViewRect(ACTION* a) {
    auto* w = reinterpret_cast<ACTVIEWRECT*>(a);
    PLAYDATA* pd = GetPlayData();
    int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        if (w->wRemaining != 0 && w->wTotal != 0) {
            // 64-bit: a restored record may hold more frames remaining than in total, where the
            // 32-bit sum would overflow; wherever it does not, the result is the same.
            int64_t total = w->wTotal, rem = w->wRemaining;
            // With 10 frames in total, 3 remaining, from 0 to 100: (7 * 100 + 3 * 0) / 10 = 70.
            // The first frame, with all 10 remaining, gives anFrom.
            int64_t value = ((total - rem) * w->anTo[i] + rem * w->anFrom[i]) / total;
            // Keeps the low 16 bits as a signed value, so an out-of-range result wraps: 70000
            // becomes 4464.
            v[i] = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
        } else {
            // Also taken when the total is 0, which would otherwise divide by zero.
            v[i] = w->anTo[i];
        }
    }
    if (pd)
        for (int i = 0; i < 4; ++i) pd->rcView[i] = v[i];
    // Counts down even without play data, so the tween still ends on time.
    if (w->wRemaining != 0) --w->wRemaining;
}

// The cursor holds the address of the link word as well as the record, which is what lets a
// handler unlink its own action without searching for the predecessor.
void Walk(void (*variant)(ACTWALK*)) {
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
    ACTWALK walk{nullptr, &g_lpActionList};
    walk.lpCurrent = ActionFromIndex(*walk.lpLink);
    // Every step moves to a record inside the pool; a cycle through reused records is cut off.
    for (uint32_t guard = 0; walk.lpCurrent && guard < ACTION_MAX * 4; ++guard) {
        variant(&walk);
        // After DeleteCurrentAction the current action is null and the link must stay put, because
        // it already leads to the successor. Otherwise the cursor moves on to the record's own
        // link.
        if (walk.lpCurrent) walk.lpLink = &walk.lpCurrent->lpNext;
        walk.lpCurrent = ActionFromIndex(*walk.lpLink);
    }
}

}  // namespace

void ResetActionHandlers() {
    std::memcpy(g_Rows, kDefaultRows, sizeof g_Rows);
    g_bRowsReady = true;
}

// A null handler installs EmptyHandler, so the cell stays non-null and can be replaced again
// later.
ACTIONHANDLER SetActionHandler(uint16_t wState, uint32_t dwVariant, ACTIONHANDLER lpfnHandler) {
    HANDLERROW* r = FindRow(wState);
    if (!r || dwVariant > ACTVAR_CAPTURE || !r->lpfn[dwVariant]) return nullptr;
    ACTIONHANDLER prev = r->lpfn[dwVariant];
    r->lpfn[dwVariant] = lpfnHandler ? lpfnHandler : EmptyHandler;
    return prev;
}

void ExecuteAction(ACTWALK* lpWalk) {
    // Tested for every action, so an exit requested by one handler keeps the handlers after it in
    // the same walk from running.
    if (ExitRequested() || !lpWalk || !lpWalk->lpCurrent) return;
    const uint16_t state = lpWalk->lpCurrent->wState;
    if (state == ACTST_NOT) {
        DebugLog(5, "[WARNING] ExecuteAction : ACTST_NOT\n");
        return;
    }
    // The row for this state has no handlers, so the tween advances only here, in the main walk;
    // input and capture walks leave its countdown alone.
    if (state == ACTST_VIEWRECT) {
        TweenViewRect(lpWalk->lpCurrent);
        return;
    }
    HANDLERROW* r = FindRow(state);
    if (r && r->lpfn[ACTVAR_MAIN]) {
        r->lpfn[ACTVAR_MAIN](lpWalk);
        return;
    }
    if (SilentInMain(state)) return;
    // Reached by states without a main handler that are not on the silent list, such as
    // ACTST_TEMP, which has no row at all.
    DebugLog(5, "[WARNING] ExecuteAction : Unknown Action State (%u)\n", static_cast<unsigned>(state));
}

// States without an input handler are passed over without a log line, since many actions take no
// input.
void ExecuteInputAction(ACTWALK* lpWalk) {
    if (ExitRequested() || !lpWalk || !lpWalk->lpCurrent) return;
    HANDLERROW* r = FindRow(lpWalk->lpCurrent->wState);
    if (r && r->lpfn[ACTVAR_INPUT]) r->lpfn[ACTVAR_INPUT](lpWalk);
}

void ExecuteCaptureAction(ACTWALK* lpWalk) {
    if (ExitRequested() || !lpWalk || !lpWalk->lpCurrent) return;
    const uint16_t state = lpWalk->lpCurrent->wState;
    // Handled before the table lookup, because the row of this state has no capture handler.
    if (state == ACTST_BGSNAPSHOT) {
        // The captured screen lies behind everything the composition draws.
        auto* p = static_cast<SURFACEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SURFACEPRIM)));
        // Without room for the primitive, the snapshot is left out of this walk and the remaining
        // actions still run.
        if (!p) return;
        // Clears the fields that are not set below, as the buffer is reused from walk to walk.
        std::memset(p, 0, sizeof *p);
        p->head.byType = PRIM_SURFACE;
        p->rcSource = DisplayRect{0, 0, 640, 480};
        p->dwSurface = 2;
        p->rcDest = DisplayRect{0, 0, 640, 480};
        AddPrim(g_OrderTable, 1, p);
        return;
    }
    HANDLERROW* r = FindRow(state);
    if (r && r->lpfn[ACTVAR_CAPTURE]) r->lpfn[ACTVAR_CAPTURE](lpWalk);
}

void ExecuteAllActions() { Walk(ExecuteAction); }
void ExecuteAllActionsButCursor() {
    Walk([](ACTWALK* w) {
        // The cursor action is only passed over; it stays in the list for the next walk.
        if (w->lpCurrent && w->lpCurrent->wState != ACTST_CURSOR) ExecuteAction(w);
    });
}
void ExecuteAllInputActions() { Walk(ExecuteInputAction); }
void ExecuteAllCaptureActions() { Walk(ExecuteCaptureAction); }
