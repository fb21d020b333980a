/*
 * Runs the command input screen, on which the player picks icons from up to eight pages, as a
 * small state machine on the active task. State 2 pushes a frame, 3 clears the display, 6 sets up
 * a page, 7 waits while a caption is shown, 5 takes the player's choice and 4 leaves the screen.
 * After a choice the machine goes back to 6 for the next page or on to 4. The states share the
 * current screen state, which holds the page, the tags of the icons present and the tag under the
 * pointer. The cursor and hit-test functions below work from the panel actions and the pointer
 * position in g_Input.
 */
#include "engine/command_input.h"

#include <cstring>

#include "display/input_state.h"
#include "display/pixel_format.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/str_util.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/screen_snapshot.h"
#include "presentation/text_window.h"

namespace {

// Marks both the unused end of the tag list and the absence of an icon under the pointer.
constexpr uint32_t kNoTag = 0xFFFFFFFFu;
constexpr uint32_t kPages = 8;
constexpr uint32_t kPageBytes = 72;
constexpr uint32_t kPageScrnOffset = 12;
constexpr uint32_t kPageCaptionOffset = 56;
constexpr uint32_t kCaptionBytes = 16;
constexpr uint32_t kTags = 32;

ACTCURSOR* Cursor() { return reinterpret_cast<ACTCURSOR*>(GetAction(ACTST_CURSOR)); }

// Sets the cursor's fields; the animation restarts only when what it shows changes.
void SetCursorFields(ACTCURSOR* c, uint8_t byShown, uint8_t byOverride, uint8_t byRow, uint8_t byOverrideRow) {
    const auto shown = [](const ACTCURSOR* k) { return k->byOverride ? k->byOverrideRow : k->byRow; };
    // The old values must be taken before the fields are overwritten, or the comparison below
    // would find no change.
    const uint8_t before = shown(c), beforeShown = c->byShown, beforeOverride = c->byOverride;
    c->byShown = byShown;
    c->byOverride = byOverride;
    c->byRow = byRow;
    c->byOverrideRow = byOverrideRow;
    if (before != shown(c) || beforeShown != c->byShown || beforeOverride != c->byOverride) c->wCounter = 0;
}

ACTCMDPANEL* Panel(ACTION* a) { return reinterpret_cast<ACTCMDPANEL*>(a); }

// Copied out rather than cast, because the item is a plain byte array that promises no alignment.
PICTURESETTING ItemSetting(const uint8_t* lpItem, uint32_t dwOffset) {
    PICTURESETTING s;
    std::memcpy(&s, lpItem + dwOffset, sizeof s);
    return s;
}

// The command-panel actions, newest first.
template <typename F>
void ForEachPanel(F f) {
    // The callback returns false to stop the walk. The link to the next action is read after the
    // callback has run, so a callback must not delete the action it is given. The guard ends the
    // walk even if the links form a loop.
    uint32_t guard = 0;
    for (ACTION* a = ActionFromIndex(g_lpActionList); a && guard < ACTION_MAX; a = ActionFromIndex(a->lpNext), ++guard)
        if (a->wState == ACTST_CMDPANEL && !f(Panel(a))) return;
}

ACTCMDPANEL* PanelByTag(uint32_t dwTag) {
    // Without this test the cast to a byte would turn kNoTag into tag 255 and 256 into tag 0.
    if (dwTag > 255) return nullptr;
    return Panel(FindActionByTag(static_cast<uint8_t>(dwTag), ACTST_CMDPANEL));
}

// Does no range check; callers compare the page with PageLimit first.
const uint8_t* PageOf(const SCRN_STATE* s, uint32_t dwPage) { return s->abyPages[dwPage]; }

// Pages that exist: below the page count and at most eight.
uint32_t PageLimit(const SCRN_STATE* s) { return s->wPageCount < kPages ? s->wPageCount : kPages; }

void SetPlayMode(uint32_t dwMode) {
    if (PLAYDATA* p = GetPlayData()) p->dwPlayMode = dwMode;
}

int Decide() { return (g_Input.pressed & INPUT_DECIDE) != 0; }

// Moves the selection by the arrow keys and warps the pointer onto the selected icon.
void KeyboardSelect(SCRN_STATE* s) {
    const bool up = (g_Input.pressed & INPUT_UP) != 0, down = (g_Input.pressed & INPUT_DOWN) != 0;
    if (!up && !down) return;
    // The tags in use stand together at the front of the list, so the first empty slot gives their
    // number.
    uint32_t count = 0;
    while (count < kTags && s->adwTags[count] != kNoTag) ++count;
    if (count == 0) return;
    int32_t at = -1;
    for (uint32_t i = 0; i < count; ++i)
        if (s->adwTags[i] == s->dwHoverTag) at = static_cast<int32_t>(i);
    uint32_t next;
    // The selection wraps round: with four icons, up from the first goes to the fourth and down
    // from the fourth to the first. With nothing selected, either key picks the first. Up wins
    // when both are pressed.
    if (up) next = at < 0 ? 0 : (at == 0 ? count - 1 : static_cast<uint32_t>(at) - 1);
    else next = at < 0 || static_cast<uint32_t>(at) + 1 >= count ? 0 : static_cast<uint32_t>(at) + 1;
    s->dwHoverTag = s->adwTags[next];
    ACTCMDPANEL* p = PanelByTag(s->dwHoverTag);
    if (!p) return;
    PICTURESETTING n = ItemSetting(p->abyItem, CMDITEM_OFS_NORMAL);
    ITEMRECT r{};
    if (!GetPanelItemRect(&n, n.wZoomX, n.wZoomY, &r)) return;
    // The pointer has to follow, because PanelHitTest clears the hover tag and sets it again from
    // the pointer's position. An icon spanning 100 to 140 puts the pointer at 120.
    SetCursorPosition(r.nLeft + (r.nRight - r.nLeft) / 2, r.nTop + (r.nBottom - r.nTop) / 2);
}

int State2(TASK* t) {
    TASK_FRAME f{};
    f.dwKind = TASKFRAME_CMDINPUT;
    // The frame restores to state 3, which rebuilds the display; going back to 2 would push
    // another frame.
    f.dwRestoreState = 3;
    const PLAYDATA* p = GetPlayData();
    SetFrameStamp(&f, p ? p->dwDate : 0, p ? p->wTime : 0);
    if (!PushTaskFrame(&f)) {
        t->dwState = TASKST_CLOCK;
        return 1;
    }
    t->dwState = 3;
    return 1;
}

int State3(TASK* t) {
    DeleteAllActions();
    ClearCursorOverride();
    EngineUpdateInput();
    EngineUpdateMenusIfWindowed();
    t->dwState = 6;
    return 1;
}

// Sets up the current page, and is entered again for each further page. With no screen state or no
// page left it goes straight to leaving.
int State6(TASK* t) {
    SCRN_STATE* s = GetCurrentScrnState();
    InitCursor(2);
    EngineUpdateInput();
    if (!s || s->dwCurrentPage >= PageLimit(s)) {
        t->dwState = 4;
        return 1;
    }
    const uint8_t* page = PageOf(s, s->dwCurrentPage);
    uint32_t dwScrn;
    std::memcpy(&dwScrn, page + kPageScrnOffset, 4);
    // Kept so that State5 and State4 can put this screen back later.
    s->dwScrn = dwScrn;
    EngineChangeScrn(dwScrn);
    // The list is rebuilt after the screen change, so that it matches the panels now present. Gaps
    // close up: panels with tags 2, 5 and 9 fill the first three slots.
    for (uint32_t& tag : s->adwTags) tag = kNoTag;
    uint32_t n = 0;
    for (uint32_t tag = 0; tag < kTags; ++tag)
        if (PanelByTag(tag)) s->adwTags[n++] = tag;
    // One byte longer than the field, which leaves room for the terminator when all 16 bytes are
    // used.
    char caption[kCaptionBytes + 1];
    StrCopyField(caption, sizeof caption, reinterpret_cast<const char*>(page + kPageCaptionOffset), kCaptionBytes);
    if (caption[0] != 0) {
        RedrawAllActions(1, 1, 0);
        GetSnapshotAction();
        SetPlayMode(PLAYMODE_INPUTSCREEN);
        if (ShowCaptionItem(0x100, caption, 1)) {
            if (ACTION* w = FindTextWindowAction(0x100)) {
                TEXTWINDOW tw;
                std::memcpy(&tw, w->abyWork, sizeof tw);
                tw.nY = 216;
                std::memcpy(w->abyWork, &tw, sizeof tw);
            }
        }
        t->dwState = 7;
    } else {
        t->dwState = 5;
    }
    return 1;
}

int State7(TASK* t) {
    if (!Decide()) return 0;
    EngineUpdateInput();
    DeleteActionRange(400, 499);
    SetPlayMode(PLAYMODE_NORMAL);
    t->dwState = 5;
    return 1;
}

int State5(TASK* t) {
    SCRN_STATE* s = GetCurrentScrnState();
    if (!s) {
        t->dwState = 4;
        return 1;
    }
    // Runs before the hit test, since it steps on from the hover tag left by the previous pass,
    // which the hit test is about to clear.
    KeyboardSelect(s);
    const uint8_t* item = nullptr;
    // Fails only when there are no panels at all. A pointer that rests on no icon still succeeds,
    // with a null item, and the screen stays open.
    if (!PanelHitTest(&item)) {
        DebugTrace("%s", "指令输入画面：没有有效的指令图示。\n"_cp936);
        t->dwState = 4;
        return 1;
    }
    if (item && Decide()) {
        DebugLog(5, "被选择的嵌板编号：%u\n"_cp936, s->dwHoverTag);
        CMDITEM ci;
        std::memcpy(&ci, item, sizeof ci);
        // Kind 0 answers the page with a value: it goes into the parameter named by the page's
        // first 12 bytes, and the next page follows.
        if (ci.wKind == 0) {
            if (s->dwCurrentPage < PageLimit(s)) {
                PARAMREF ref{};
                std::memcpy(&ref, PageOf(s, s->dwCurrentPage), 12);
                ref.dwRangeEnd = 0xFFFFFFFFu;
                // Stored plus one and computed in 64 bits, so that INT32_MAX stays at the limit
                // instead of overflowing. A value of 0 is stored as 1.
                const int64_t v = int64_t{static_cast<int32_t>(ci.dwValue)} + 1;
                SetNumberParam(&ref, static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v));
            }
            s->dwCurrentPage += 1;
            // With two pages, an answer on page 0 leads to state 6 for page 1, and an answer there
            // leads to state 4.
            t->dwState = s->dwCurrentPage >= PageLimit(s) ? 4 : 6;
            return 1;
        }
        // Kind 1 calls an event and leaves the page number as it is. An unknown event number has
        // no effect beyond using up this press.
        if (ci.wKind == 1) {
            if (GetEvtRecord(ci.dwValue) != nullptr) {
                EngineChangeScrn(s->dwScrn);
                CallEvent(ci.dwValue);
            }
            return 0;
        }
    }
    return ServePanelButtons();
}

int State4(TASK* t) {
    DeleteTextWindowAction(0);
    InitCursor(1);
    // The frame is popped before the stack is examined. An empty stack means the clock opened this
    // screen, so control returns there; otherwise the event below resumes, with the screen of its
    // own level put back.
    PopTaskFrame();
    if (t->nStackTop < 0) {
        t->dwState = TASKST_CLOCK;
    } else {
        if (const SCRN_STATE* s = GetCurrentScrnState()) EngineChangeScrn(s->dwScrn);
        t->dwState = TASKST_EVENT;
    }
    return 1;
}

}  // namespace

void InitCursor(int nRow) {
    EngineUpdateInput();
    if (ACTCURSOR* c = Cursor()) SetCursorFields(c, 1, 0, 0, static_cast<uint8_t>(nRow));
}

// Returns the override row stored before, even if no override was active, and 0 when there is no
// cursor. The normal row is kept, so ClearCursorOverride can bring it back.
int SetCursorOverride(int nRow) {
    ACTCURSOR* c = Cursor();
    if (!c) return 0;
    const int previous = c->byOverrideRow;
    SetCursorFields(c, c->byShown, 1, c->byRow, static_cast<uint8_t>(nRow));
    return previous;
}

void ClearCursorOverride() {
    if (ACTCURSOR* c = Cursor()) SetCursorFields(c, c->byShown, 0, c->byRow, c->byOverrideRow);
}

// Tests the rectangle first and the picture's pixels only after that, so the transparent parts of
// an icon do not react. The right and bottom edges lie outside.
int HitTestPanelItem(const PICTURESETTING* lpSetting, int32_t x, int32_t y) {
    if (!lpSetting) return 0;
    ITEMRECT r{};
    if (!GetPanelItemRect(lpSetting, lpSetting->wZoomX, lpSetting->wZoomY, &r)) return 0;
    if (x < r.nLeft || x >= r.nRight || y < r.nTop || y >= r.nBottom) return 0;
    PICTURE_SLOT* slot = LoadPictureEntry(lpSetting->dwHandle, VariantFlag(lpSetting->wVariant));
    if (!slot) return 0;
    DisplaySurface* surfaces[] = {slot->base, slot->grey, slot->sepia, slot->dark, slot->white};
    // Relies on SpriteVariant giving an index from 0 to 4. A variant that has no surface is tested
    // against the base picture.
    DisplaySurface* surface = surfaces[SpriteVariant(lpSetting->wVariant)];
    if (!surface) surface = slot->base;
    // The point is mapped back through the zoom onto the picture's own pixels.
    const int64_t zx = lpSetting->wZoomX ? lpSetting->wZoomX : 100, zy = lpSetting->wZoomY ? lpSetting->wZoomY : 100;
    // At zoom 200, with the left edge at 100 and a source offset of 16, x = 130 maps to 16 + 30 *
    // 100 / 200 = 31. A zoom of 0 counts as 100.
    const int64_t px = lpSetting->nSrcX + (int64_t{x} - r.nLeft) * 100 / zx;
    const int64_t py = lpSetting->nSrcY + (int64_t{y} - r.nTop) * 100 / zy;
    if (px < 0 || py < 0 || px > INT32_MAX || py > INT32_MAX) return 0;
    return IsSurfacePixelSet(surface, static_cast<int>(px), static_cast<int>(py)) > 0;
}

int PanelHitTest(const uint8_t** lplpItem) {
    if (lplpItem) *lplpItem = nullptr;
    bool any = false;
    // A first walk clears the hover mark on all panels, so that at most one carries it afterwards,
    // and also finds out whether there are any.
    ForEachPanel([&](ACTCMDPANEL* p) {
        any = true;
        p->byHover = 0;
        return true;
    });
    if (!any) return 0;
    SCRN_STATE* s = GetCurrentScrnState();
    if (s) s->dwHoverTag = kNoTag;
    ACTCMDPANEL* found = nullptr;
    // Stops at the first hit, so where icons overlap the newest one is chosen.
    ForEachPanel([&](ACTCMDPANEL* p) {
        PICTURESETTING n = ItemSetting(p->abyItem, CMDITEM_OFS_NORMAL);
        if (!HitTestPanelItem(&n, g_Input.x, g_Input.y)) return true;
        found = p;
        return false;
    });
    // Row 2 applies while no icon is under the pointer; an icon brings its own cursor row.
    uint8_t row = 2;
    if (found) {
        found->byHover = 1;
        if (s) s->dwHoverTag = found->byIcon;
        if (lplpItem) *lplpItem = found->abyItem;
        row = found->abyItem[CMDITEM_OFS_CURSOR];
    }
    if (ACTCURSOR* c = Cursor()) SetCursorFields(c, 1, found ? 1 : 0, 0, row);
    return 1;
}

int CommandInputState() {
    TASK* t = g_lpActiveTask;
    if (!t) return 0;
    switch (t->dwState) {
        case 2: return State2(t);
        case 3: return State3(t);
        case 4: return State4(t);
        case 5: return State5(t);
        case 6: return State6(t);
        case 7: return State7(t);
        default: return 0;
    }
}
