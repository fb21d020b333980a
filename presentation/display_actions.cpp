/*
 * Draws the display actions: each Act function receives the walk, reads the current action's
 * record and adds sprites or text windows for it. Countdowns and animation counters live in the
 * record and move on as it is drawn, so calling a handler twice advances its transition twice.
 * Pictures and text slots share one scheme, in which incoming and outgoing settings are tweened
 * while the countdown runs and the incoming one is then drawn at rest. MarkDisplayedPictures reads
 * the same records without drawing, to flag the picture files and views in use.
 */
#include "presentation/message_page.h"
#include "presentation/message_layout.h"
#include "presentation/display_actions.h"

#include <algorithm>
#include <cstring>

#include "display/dxg.h"
#include "display/input_state.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "presentation/screen_composition.h"
#include "presentation/standins.h"
#include "presentation/text_window.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Either a kind of 0 or a handle with all bits set means there is nothing to draw.
int HasPicture(const PICTURESETTING& s) { return s.wKind != 0 && s.dwHandle != kNone; }

// The four settings with their symbolic positions resolved, each with its own display size.
void ResolvedCopies(const DISPWORK* w, DISPWORK* c, int bWithSize) {
    *c = *w;
    // Only the copy is changed, so the action keeps its symbolic positions and they are resolved
    // afresh on each draw. Without bWithSize, as for text slots, they are resolved with a size of
    // 0 by 0.
    for (PICTURESETTING* s : {&c->inStart, &c->inEnd, &c->outStart, &c->outEnd}) {
        int32_t dw = 0, dh = 0;
        if (bWithSize) GetDisplaySize(s, &dw, &dh);
        ApplyDisplayPos(s, dw, dh);
    }
}

uint32_t MainTaskState() { return g_lpMainTask ? g_lpMainTask->dwState : 0; }

int32_t Clamp255(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

// The picture of a kind-1 setting drawn at its place with the size of its item rectangle.
void DrawPictureAtRest(const PICTURESETTING& s, uint16_t* lpCounter) {
    ITEMRECT r{};
    if (!GetPanelItemRect(&s, s.wZoomX, s.wZoomY, &r)) return;
    const int64_t dw = int64_t{r.nRight} - r.nLeft, dh = int64_t{r.nBottom} - r.nTop;
    int32_t sx = s.nSrcX, sy = s.nSrcY, sw = s.wWidth, sh = s.wHeight;
    // An animated picture takes its source cell from the counter. The counter is stored before the
    // size test below, so it is updated even when the rectangle is empty and no sprite is added.
    if (s.wFlags & PSFLAG_ANIMATED) {
        CELLRECT c{};
        *lpCounter = GetAnimCellRect(&c, &s, *lpCounter);
        sx = c.nX, sy = c.nY, sw = c.nWidth, sh = c.nHeight;
    }
    if (dw <= 0 || dh <= 0) return;
    AddSpritePrim(s.bySlot, s.dwHandle, s.nX, s.nY, static_cast<int32_t>(dw), static_cast<int32_t>(dh), sx, sy, sw, sh,
                  TransparencyToAlpha(s.byTransparency), SpriteVariant(s.wVariant), s.dwCarried, 0,
                  static_cast<uint8_t>(s.wFlags & 3));
}

// String ids are looked up in the event the main task is running; without such an event there is
// no text and the result is NULL.
const char* RunningEventString(uint32_t dwId) {
    if (!g_lpMainTask || !GetTaskEvent(g_lpMainTask)) return nullptr;
    return GetEvtString(static_cast<int32_t>(g_lpMainTask->dwEvent), static_cast<int32_t>(dwId));
}

}  // namespace

// These accessors pass NULL through, which lets FindDisplayWork wrap a failed search without a
// test of its own.
DISPWORK* PictureDisplay(ACTION* a) {
    return a ? reinterpret_cast<DISPWORK*>(reinterpret_cast<ACTPICTURE*>(a)->abyDisplay) : nullptr;
}
DISPWORK* TextDisplay(ACTION* a) {
    return a ? reinterpret_cast<DISPWORK*>(reinterpret_cast<ACTTEXT*>(a)->abyDisplay) : nullptr;
}
DISPWORK* CharacterDisplay(ACTION* a) {
    return a ? reinterpret_cast<DISPWORK*>(reinterpret_cast<ACTCHARACTER*>(a)->abyDisplay) : nullptr;
}

DISPWORK* FindDisplayWork(uint32_t dwKind, uint32_t dwKey) {
    switch (dwKind) {
        case GDACTION_PICTURE: return PictureDisplay(FindActionByKey(dwKey, ACTST_PICTURE));
        case GDACTION_TEXT: return TextDisplay(FindActionByKey(dwKey, ACTST_TEXT));
        case GDACTION_CHARACTER: return CharacterDisplay(FindChrAction(dwKey));
        default: return nullptr;
    }
}

ACTION* GetSnapshotAction() {
    ACTION* a = GetAction(ACTST_BGSNAPSHOT);
    if (a) {
        // Written on every successful call, so the first four work bytes hold 2 whatever was there
        // before.
        const uint32_t surface = 2;
        std::memcpy(a->abyWork, &surface, 4);
    }
    return a;
}

// These three tests look at the active task, whereas MainTaskState reads the main task. With no
// active task they give 0.
int IsTaskState200To203() { return g_lpActiveTask && g_lpActiveTask->dwState >= 200 && g_lpActiveTask->dwState <= 203; }
int IsTaskState210To213() { return g_lpActiveTask && g_lpActiveTask->dwState >= 210 && g_lpActiveTask->dwState <= 213; }
int IsTaskState180To184() { return g_lpActiveTask && g_lpActiveTask->dwState >= 180 && g_lpActiveTask->dwState <= 184; }

void ActCursor(ACTWALK* lpWalk) {
    auto* c = reinterpret_cast<ACTCURSOR*>(lpWalk->lpCurrent);
    if (!c->byShown || !g_bDxgActive) return;
    // An override replaces the normal row without overwriting it, so the normal cursor returns
    // once the override flag is cleared.
    const uint32_t row = c->byOverride ? c->byOverrideRow : c->byRow;
    if (row >= CURSOR_ROWS) {
        ErrorExit(ERRID_PROGRAM, "游标资料错误"_cp936, "");
        return;
    }
    const uint8_t* raw = GetCursorSetting(row);
    if (!raw) return;
    PICTURESETTING s;
    std::memcpy(&s, raw, sizeof s);
    if (!HasPicture(s)) return;
    if (s.wKind != PSKIND_PICTURE) {
        ErrorExit(ERRID_GAMEFILEBROKEN, "游标画像种类不正确。"_cp936, "");
        return;
    }
    CELLRECT cell{};
    c->wCounter = GetAnimCellRect(&cell, &s, c->wCounter);
    // The sprite's corner lies 32 pixels left of and above the pointer: a pointer at (100, 80)
    // draws from (68, 48).
    AddSpritePrim(126, s.dwHandle, g_Input.x - 32, g_Input.y - 32, cell.nWidth, cell.nHeight, cell.nX, cell.nY,
                  cell.nWidth, cell.nHeight, 255, SpriteVariant(s.wVariant), s.dwCarried, 0, 0);
}

// Without scroll or tile this is a still picture or a cross-fade from the previous one; otherwise
// one picture moves between two points, drawn once or repeated over the screen.
void ActBackground(ACTWALK* lpWalk) {
    auto* b = reinterpret_cast<ACTBACKGROUND*>(lpWalk->lpCurrent);
    PICTURESETTING cur, prev;
    std::memcpy(&cur, b->abySetting, sizeof cur);
    std::memcpy(&prev, b->abyPrevious, sizeof prev);
    const int64_t total = b->wTotal, rem = b->wRemaining;
    if (!b->byScroll && !b->byTile) {
        cur.bySlot = 1;
        if (rem == 0) {
            if (IsPictureKind(cur.wKind) && cur.dwHandle != kNone) AddPictureSprite(b->nX, b->nY, &cur);
        } else {
            // p is the percentage of the fade already done. With a total of 10 and 4 remaining it
            // is 60: the old picture is drawn 60 percent transparent and the new one 40.
            const int64_t p = total == 0 ? 100 : std::clamp<int64_t>((total - rem) * 100 / total, 0, 100);
            prev.bySlot = 1;
            prev.byTransparency = static_cast<uint8_t>(p);
            if (IsPictureKind(prev.wKind) && prev.dwHandle != kNone)
                AddPictureSprite(b->anPrevPicture[0], b->anPrevPicture[1], &prev);
            // The fade value goes into a second copy, so the intermediate transparency is not
            // written back with cur below.
            PICTURESETTING c = cur;
            c.byTransparency = static_cast<uint8_t>(100 - p);
            if (IsPictureKind(c.wKind) && c.dwHandle != kNone) AddPictureSprite(b->nX, b->nY, &c);
            --b->wRemaining;
            // The last step leaves the stored setting fully opaque for the draws at rest that
            // follow.
            if (b->wRemaining == 0) cur.byTransparency = 0;
        }
        std::memcpy(b->abySetting, &cur, sizeof cur);
        return;
    }
    int32_t w = 0, h = 0;
    GetDisplaySize(&cur, &w, &h);
    // A zero width or height means the picture's own, taken for each dimension separately; if the
    // picture cannot be loaded that dimension becomes 0.
    if (cur.wWidth == 0 || cur.wHeight == 0) {
        const PICTURE_SLOT* slot = LoadPictureEntry(cur.dwHandle, PICFLAG_BASE);
        if (cur.wWidth == 0) w = slot ? slot->width : 0;
        if (cur.wHeight == 0) h = slot ? slot->height : 0;
    }
    int64_t x = b->anScrollTo[0], y = b->anScrollTo[1];
    if (total != 0) {
        // Starts at anScrollFrom when all steps remain and reaches anScrollTo at 0. From 0 to 640
        // with a total of 64 and 16 remaining, x is (640 * 48 + 16 * 0) / 64 = 480. A total of 0
        // stays at anScrollTo.
        x = (int64_t{b->anScrollTo[0]} * (total - rem) + rem * b->anScrollFrom[0]) / total;
        y = (int64_t{b->anScrollTo[1]} * (total - rem) + rem * b->anScrollFrom[1]) / total;
    }
    b->nX = static_cast<int32_t>(x);
    b->nY = static_cast<int32_t>(y);
    if (b->byTile) {
        // Sizes must be positive: a zero would divide by zero in the remainders and keep the loops
        // from advancing.
        if (w > 0 && h > 0) {
            // From the copy at or left of and above the screen's corner to the right and bottom edges.
            const int64_t sx = ((int64_t{b->nX} % w) + w) % w - (b->nX % w != 0 ? w : 0);
            // For a height of 480, nY = 100 starts at -380 and nY = -100 at -100, while an exact
            // multiple starts at 0, so no strip at the top stays uncovered.
            const int64_t sy = ((int64_t{b->nY} % h) + h) % h - (b->nY % h != 0 ? h : 0);
            for (int64_t ty = sy; ty < 480; ty += h)
                for (int64_t tx = sx; tx < 640; tx += w)
                    AddSpritePrim(1, cur.dwHandle, static_cast<int32_t>(tx), static_cast<int32_t>(ty), w, h, 0, 0, w, h,
                                  255, 0, 0, 0, 0);
        }
    } else {
        AddSpritePrim(1, cur.dwHandle, b->nX, b->nY, w, h, 0, 0, w, h, 255, 0, 0, 0, 0);
    }
    // The position was drawn before this count, so the end point itself is shown once before a
    // repeat reloads the countdown. A repeat value of 255 is not lowered and goes on without end;
    // a value of 2 allows two more runs.
    if (b->wRemaining != 0) {
        --b->wRemaining;
    } else if (b->byRepeat != 0) {
        b->wRemaining = b->wTotal;
        if (b->byRepeat != 255) --b->byRepeat;
    }
}

void ActPicture(ACTWALK* lpWalk) {
    ACTION* a = lpWalk->lpCurrent;
    auto* p = reinterpret_cast<ACTPICTURE*>(a);
    DISPWORK* w = PictureDisplay(a);
    // Returns before the countdown is touched, so a transition waits for as long as its incoming
    // picture has no slot.
    if (w->inEnd.wKind == PSKIND_PICTURE && !GetPictureSlot(w->inEnd.dwHandle)) return;
    DISPWORK c;
    ResolvedCopies(w, &c, 1);
    const uint32_t key = static_cast<uint32_t>(p->nSlot);
    if (p->wRemaining != 0) {
        uint16_t counter = p->wCounter;
        if (HasPicture(c.inEnd)) DrawSettingTween(a, key, p->wTotal, p->wRemaining, &c.inStart, &c.inEnd, &counter);
        // The outgoing picture gets no counter: the record has a single one, and it belongs to the
        // incoming picture.
        if (HasPicture(c.outEnd)) DrawSettingTween(a, key, p->wTotal, p->wRemaining, &c.outStart, &c.outEnd, nullptr);
        p->wCounter = counter;
        --p->wRemaining;
        return;
    }
    // Reached only once the countdown is 0, so the outgoing transition plays to its end before the
    // action goes. The flag is cleared while the record is still in the list, and nothing may use
    // the record after the deletion.
    if (p->byEraseWhenDone) {
        p->byEraseWhenDone = 0;
        DeleteCurrentAction(lpWalk);
        return;
    }
    if (c.inEnd.wKind == PSKIND_PICTURE) {
        uint16_t counter = p->wCounter;
        DrawPictureAtRest(c.inEnd, &counter);
        p->wCounter = counter;
    } else if (c.inEnd.wKind == PSKIND_TEXTBOX) {
        DrawDisplayTextBox(a, key, &c.inEnd);
    }
}

// Follows the same stages as ActPicture, but passes no animation counter and leaves the message
// page unchanged until the transition is over.
void ActTextSlot(ACTWALK* lpWalk) {
    ACTION* a = lpWalk->lpCurrent;
    auto* t = reinterpret_cast<ACTTEXT*>(a);
    DISPWORK c;
    ResolvedCopies(TextDisplay(a), &c, 0);
    const uint32_t key = static_cast<uint32_t>(t->nSlot);
    if (t->wRemaining != 0) {
        if (HasPicture(c.inEnd)) DrawSettingTween(a, key, t->wTotal, t->wRemaining, &c.inStart, &c.inEnd, nullptr);
        if (HasPicture(c.outEnd)) DrawSettingTween(a, key, t->wTotal, t->wRemaining, &c.outStart, &c.outEnd, nullptr);
        --t->wRemaining;
        return;
    }
    if (t->byEraseWhenDone) {
        t->byEraseWhenDone = 0;
        DeleteCurrentAction(lpWalk);
        return;
    }
    if (c.inEnd.wKind == PSKIND_TEXTBOX && c.inEnd.dwHandle != kNone) {
        DrawDisplayTextBox(a, key, &c.inEnd);
        // Only keys 0 to 9 have a page. It is advanced after the box is drawn, so the progress
        // shows on the next call.
        MSGPAGE* page = key < 10 ? GetTextSlotPage(key) : nullptr;
        if (page && !IsMessagePageDone(page)) AdvanceMessagePage(page);
    }
}

void DrawDisplayTextBox(ACTION* a, uint32_t dwKey, const PICTURESETTING* s) {
    if (!a || !s) return;
    const bool framed = (s->wFlags & PSFLAG_FRAMED) != 0;
    // A frame takes 12 pixels on each side, which is why positions move by 12 and sizes shrink by
    // 24.
    const int32_t in = framed ? 12 : 0;
    TEXTWINDOW tw;
    std::memset(&tw, 0, sizeof tw);
    tw.byColourRow = s->abyTextAttr[0];
    tw.byFont = s->abyTextAttr[1];
    tw.abyCarried[0] = s->abyTextAttr[2];
    tw.abyCarried[1] = s->abyTextAttr[3];
    tw.byNoFrame = framed ? 0 : 1;
    SetTextWindowHighlight(&tw);
    // For a picture action the text window itself carries the string, and the clip rectangle
    // follows the setting's source rectangle, so a partial source shows part of the text.
    if (a->wState == ACTST_PICTURE) {
        int32_t cols = 0, rows = 0;
        GetTextBoxCells(s, &cols, &rows);
        tw.wKey = static_cast<uint16_t>(dwKey);
        tw.nX = static_cast<int16_t>(s->nX + in);
        tw.nY = static_cast<int16_t>(s->nY + in);
        tw.byColumns = static_cast<uint8_t>(std::min(cols, 255));
        tw.byRows = static_cast<uint8_t>(std::min(rows, 255));
        tw.lpText = RunningEventString(s->dwHandle);
        tw.nClipX = static_cast<int16_t>(s->nSrcX + in);
        tw.nClipY = static_cast<int16_t>(s->nSrcY + in);
        tw.nClipWidth = static_cast<int16_t>(s->wWidth - 2 * in);
        tw.nClipHeight = static_cast<int16_t>(s->wHeight - 2 * in);
        DrawTextWindow(&tw, 123);
        return;
    }
    if (a->wState != ACTST_TEXT) return;
    // For a text slot this window supplies only the frame, its lpText still NULL from the memset;
    // the characters come from the message page drawn afterwards.
    if (framed) {
        tw.wKey = static_cast<uint16_t>(dwKey);
        tw.wFlags = TWFLAG_ALWAYS;
        tw.nX = static_cast<int16_t>(s->nX + 12);
        tw.nY = static_cast<int16_t>(s->nY + 12);
        // Rounds the inner width up to whole 24-pixel cells: 264 gives 239 / 24 + 1 = 10 columns,
        // and 265 gives 11. The clamp keeps the count within its byte field.
        tw.byColumns = static_cast<uint8_t>(Clamp255((int32_t{s->wWidth} - 25) / 24 + 1));
        tw.byRows = static_cast<uint8_t>(Clamp255((int32_t{s->wHeight} - 25) / 24 + 1));
        tw.nClipWidth = 640;
        tw.nClipHeight = 480;
        DrawTextWindow(&tw, 123);
    }
    // The right and bottom edges are coordinates, not sizes: a framed box at x 40 and 264 wide
    // gives 52 to 292.
    const MSGRECT r{static_cast<int16_t>(s->nX + in), static_cast<int16_t>(s->nY + in),
                    static_cast<int16_t>(s->nX + s->wWidth - in), static_cast<int16_t>(s->nY + s->wHeight - in)};
    if (dwKey < 10) DrawMessagePage(GetTextSlotPage(dwKey), &r, 0, nullptr, -1);
}

void ActMessage(ACTWALK* lpWalk) {
    if (IsTaskState200To203() || IsTaskState210To213() || g_bHidePartsB) return;
    auto* m = reinterpret_cast<ACTMESSAGE*>(lpWalk->lpCurrent);
    int32_t left = m->nLeft, top = m->nTop;
    int32_t right = left + m->nWidth, bottom = top + m->nHeight;
    const SCRN_STATE* st = GetCurrentScrnState();
    // The text makes room for the face by starting 192 pixels further right while the right edge
    // stays put. A missing screen state counts as framed, and a box narrower than the shift
    // becomes empty instead of inverted.
    if ((!st || st->dwFrameless == 0) && FindAction(ACTST_FACE)) {
        left += 192;
        if (right < left) right = left;
    }
    const MSGRECT r{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                    static_cast<int16_t>(bottom)};
    const uint32_t state = MainTaskState();
    MSGPAGE* page = GetBacklogPage(GetBacklogPosition());
    DrawMessagePage(page, &r, state == TASKST_MSGWAIT || state == 184, nullptr, -1);
    if (page && !IsMessagePageDone(page)) {
        // The decide key completes an unfinished page at once; otherwise the page moves on by one
        // step per call.
        if (g_Input.pressed & INPUT_DECIDE) FinishMessagePage(page);
        else AdvanceMessagePage(page);
    }
}

// The face is shown only alongside both a message action and the parts-B action, whose panel it is
// placed against.
void ActFace(ACTWALK* lpWalk) {
    if (IsTaskState200To203() || IsTaskState210To213()) return;
    if (!FindAction(ACTST_MESSAGE)) return;
    ACTION* part = FindAction(ACTST_PARTS_B);
    if (!part) return;
    auto* f = reinterpret_cast<ACTFACE*>(lpWalk->lpCurrent);
    PICTURESETTING s, ps;
    std::memcpy(&s, f->abySetting, sizeof s);
    std::memcpy(&ps, reinterpret_cast<ACTSCREENPART*>(part)->abySetting, sizeof ps);
    CELLRECT cell{};
    // Only the low byte of the counter is kept, so it wraps after 255.
    f->wCounter = static_cast<uint16_t>(GetAnimCellRect(&cell, &s, f->wCounter) & 0xFF);
    if (!LoadPictureEntry(s.dwHandle, PICFLAG_BASE)) return;
    int32_t fw = 0, fh = 0, pw = 0, ph = 0;
    GetDisplaySize(&s, &fw, &fh);
    GetDisplaySize(&ps, &pw, &ph);
    // Aligns the face with the panel's bottom left corner: a panel at y 360 and 120 high with a
    // face 200 high gives y 280.
    const int64_t y = int64_t{ps.nY} + ph - fh;
    AddSpritePrim(119, s.dwHandle, ps.nX, static_cast<int32_t>(y), fw, fh, cell.nX, cell.nY, cell.nWidth, cell.nHeight,
                  255, 0, s.dwCarried, 0, 0);
}

void ActTextWindow(ACTWALK* lpWalk) {
    TEXTWINDOW tw;
    static_assert(sizeof(TEXTWINDOW) <= ACTION_SIZE - 12);
    // The window is drawn from a copy that is then written back whole, so whatever state the draw
    // calls change in it carries over to the next call.
    std::memcpy(&tw, lpWalk->lpCurrent->abyWork, sizeof tw);
    DrawTextWindow(&tw, 123);
    if (tw.wKey & TWKEY_CHOICE) DrawTextWindowPage(&tw);
    std::memcpy(lpWalk->lpCurrent->abyWork, &tw, sizeof tw);
}

void MarkDisplayedPictures(const ACTION* a, uint8_t* files, uint32_t dwFiles, uint8_t* views, uint32_t dwViews) {
    if (!a) return;
    auto markFile = [&](const uint8_t* raw) {
        PICTURESETTING s;
        std::memcpy(&s, raw, sizeof s);
        // The top byte of a handle names its pool. For the file pool the handle serves directly as
        // the index, so it is checked against the table's length; a NULL table skips the marking.
        if (IsPictureKind(s.wKind) && (s.dwHandle >> 24) == PICPOOL_FILE && s.dwHandle < dwFiles && files)
            files[s.dwHandle] = 1;
    };
    auto* work = const_cast<ACTION*>(a);
    switch (a->wState) {
        case ACTST_CURSOR: {
            const auto* c = reinterpret_cast<const ACTCURSOR*>(a);
            // Must choose the row the same way as ActCursor, or the picture marked would differ
            // from the one drawn.
            const uint32_t row = c->byOverride ? c->byOverrideRow : c->byRow;
            if (const uint8_t* raw = row < CURSOR_ROWS ? GetCursorSetting(row) : nullptr) markFile(raw);
            break;
        }
        case ACTST_BACKGROUND: markFile(reinterpret_cast<const ACTBACKGROUND*>(a)->abySetting); break;
        case ACTST_PICTURE: {
            const DISPWORK* w = PictureDisplay(work);
            // The outgoing picture counts as well, since ActPicture goes on drawing it until the
            // transition ends.
            markFile(reinterpret_cast<const uint8_t*>(&w->inEnd));
            markFile(reinterpret_cast<const uint8_t*>(&w->outEnd));
            break;
        }
        case ACTST_FACE: markFile(reinterpret_cast<const ACTFACE*>(a)->abySetting); break;
        case ACTST_CHARACTER: {
            // Characters are marked by view number rather than by picture file; a negative view
            // marks nothing.
            const int32_t view = reinterpret_cast<const ACTCHARACTER*>(a)->nView;
            if (view >= 0 && static_cast<uint32_t>(view) < dwViews && views) views[view] = 1;
            break;
        }
        default: break;
    }
}
