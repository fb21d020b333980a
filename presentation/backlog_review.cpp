/*
 * Keeps selected widget actions running by walking the global action list and executing them from
 * inside another action's handler. ActBacklog runs the message window's widgets except the name
 * plate, then draws the page being shown; ActWidgetRefresh runs every widget except that name
 * plate.
 */
#include "presentation/backlog_review.h"

#include <cstring>

#include "presentation/display_actions.h"
#include "presentation/message_page.h"
#include "presentation/screen_composition.h"

namespace {

// The colour pair of row 2 of a composition.
constexpr uint32_t kRow2Colours = SCRN_OFS_COLOURS + 2 * 8;

uint16_t WidgetGroup(const ACTION* a) {
    uint16_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(a) + WIDGET_GROUP_OFFSET, 2);
    return w;
}
uint8_t WidgetKind(const ACTION* a) { return reinterpret_cast<const uint8_t*>(a)[WIDGET_KIND_OFFSET]; }

// Runs the widget actions that pass the test through their own handler, in list order.
template <typename Test>
void RunWidgets(Test test) {
    // Holds the link that leads to the current action, so a deletion can be followed without the
    // deleted action. The guard ends the walk even if the list loops.
    uint32_t* link = &g_lpActionList;
    for (uint32_t guard = 0; guard <= ACTION_MAX * 2; ++guard) {
        ACTION* a = ActionFromIndex(*link);
        if (!a) break;
        if (a->wState == ACTST_WIDGET && test(a)) {
            ACTWALK walk{a, link};
            ExecuteAction(&walk);
            if (!walk.lpCurrent) continue;  // deleted: the link now leads to the next one
        }
        link = &a->lpNext;
    }
}

}  // namespace

void ActBacklog(ACTWALK* lpWalk) {
    if (!lpWalk || !lpWalk->lpCurrent) return;
    const auto* b = reinterpret_cast<const ACTBACKLOG*>(lpWalk->lpCurrent);
    RunWidgets([](const ACTION* a) { return WidgetGroup(a) == BACKLOG_WIDGET_GROUP && WidgetKind(a) != WIDGET_KIND_NAMEPLATE; });
    // The widget handlers run arbitrary actions and may have ended the review, so the state is
    // tested again before the page is read.
    if (lpWalk->lpCurrent->wState != ACTST_BACKLOG) return;
    const int32_t nShown = b->nShown;
    const uint8_t* scrn = GetCurrentScrn();
    if (MSGPAGE* page = GetBacklogPage(nShown)) DrawMessagePage(page, nullptr, 0, scrn ? scrn + kRow2Colours : nullptr, 2);
}

void ActWidgetRefresh(ACTWALK* lpWalk) {
    if (!lpWalk || !lpWalk->lpCurrent || !IsTaskState180To184()) return;
    RunWidgets([](const ACTION* a) { return !(WidgetGroup(a) == BACKLOG_WIDGET_GROUP && WidgetKind(a) == WIDGET_KIND_NAMEPLATE); });
}
