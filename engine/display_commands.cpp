// The message command and the show, move and erase commands of pictures, texts and characters.
// They never draw: they fill the display actions, start their tweens and set the task to wait.
#include <cstring>
#include <vector>

#include "presentation/chr_frames.h"
#include "presentation/chr_view.h"
#include "presentation/message_page.h"
#include "presentation/message_layout.h"
#include "engine/character_animation.h"
#include "engine/display_commands.h"
#include "engine/event_commands.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/screen_composition.h"
#include "presentation/screen_snapshot.h"
#include "presentation/standins.h"

int32_t g_nPrevSpeaker = -1;

namespace {

// Marks an absent handle, composition or system graphic; it is the unsigned form of -1.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The state ShowMessage gives the task when the screen has the message window part but not the
// board part.
constexpr uint32_t kDescriptionState = 180;

// Record fields are read through memcpy, so the record needs no particular alignment.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The command wait of a frames word; a count of 0 goes on at once.
int WaitFor(uint16_t wFrames) {
    // Bit 15 means the command does not wait, and the low 15 bits are the frame count. With 0x8010
    // the transition still runs for 16 frames while the next command starts at once; with 0x0010
    // the task waits.
    if ((wFrames & 0x8000) || (wFrames & 0x7FFF) == 0) return EVRET_NEXT;
    return CommandWait(wFrames);
}

uint32_t MainLevelScrn() {
    SCRN_STATE* s = GetCurrentScrnState();
    return s ? s->dwScrn : kNone;
}

// Gives the colour pair in two forms: as two values for the action's fields, and packed for the
// layout functions with text in bytes 0-3 and shadow in bytes 4-7.
void ColoursOf(const uint8_t* scrn, uint32_t row, uint32_t* text, uint32_t* shadow, uint8_t out[8]) {
    GetScrnColourPair(scrn, row, text, shadow);
    std::memcpy(out, text, 4);
    std::memcpy(out + 4, shadow, 4);
}

int32_t RunningEvent() { return g_lpActiveTask ? static_cast<int32_t>(g_lpActiveTask->dwEvent) : -1; }

// The displays an erase command names: one by key, or every one of the state for -1.
std::vector<ACTION*> ErasedDisplays(int32_t nNumber, uint16_t wState) {
    std::vector<ACTION*> list;
    if (nNumber != -1) {
        ACTION* a = wState == ACTST_CHARACTER ? FindChrAction(static_cast<uint32_t>(nNumber))
                                              : FindActionByKey(static_cast<uint32_t>(nNumber), wState);
        if (a) list.push_back(a);
        return list;
    }
    // Actions are linked by index, so a list that loops would never end; the guard stops the walk
    // after twice ACTION_MAX steps. Collecting the matches first also lets the caller delete
    // actions without disturbing this walk.
    uint32_t guard = 0;
    for (ACTION* a = ActionFromIndex(g_lpActionList); a && guard < ACTION_MAX * 2; a = ActionFromIndex(a->lpNext), ++guard)
        if (a->wState == wState) list.push_back(a);
    return list;
}

enum class Kind { Picture, Text, Character };

// The record holds the display number at byte 4 and the transition at byte 8. A timed erase starts
// the transition and marks the display to go when it is done; an erase of 0 frames deletes the
// displays before returning.
int EraseDisplays(const uint8_t* rec, Kind kind) {
    const int32_t number = static_cast<int32_t>(U32(rec + 4));
    DISPTRANSITION tr;
    std::memcpy(&tr, rec + 8, sizeof tr);
    // The state must agree with the kind, because the loop below casts each action to the matching
    // structure by kind alone.
    const uint16_t state = kind == Kind::Picture ? ACTST_PICTURE : kind == Kind::Text ? ACTST_TEXT : ACTST_CHARACTER;
    const std::vector<ACTION*> list = ErasedDisplays(number, state);
    if (list.empty()) return EVRET_NEXT;
    const uint16_t frames = tr.wFrames & 0x7FFF;
    for (ACTION* a : list) {
        int32_t w = 0, h = 0;
        DISPWORK* work = nullptr;
        if (kind == Kind::Picture) {
            auto* p = reinterpret_cast<ACTPICTURE*>(a);
            p->wTotal = p->wRemaining = frames;
            work = PictureDisplay(a);
            if (work->inEnd.wKind == PSKIND_PICTURE) {
                PICTURE_SLOT* slot = GetPictureSlot(work->inEnd.dwHandle);
                ReleasePictureRef(slot);
                if (slot) w = slot->width, h = slot->height;
            }
            p->byEraseWhenDone = frames ? 1 : 0;
        } else if (kind == Kind::Text) {
            auto* t = reinterpret_cast<ACTTEXT*>(a);
            t->wTotal = t->wRemaining = frames;
            work = TextDisplay(a);
            t->byEraseWhenDone = frames ? 1 : 0;
        } else {
            auto* c = reinterpret_cast<ACTCHARACTER*>(a);
            c->wTotal = c->wRemaining = frames;
            work = CharacterDisplay(a);
            // The size comes from the view's base picture; if none can be had, width and height
            // stay 0 and the transition still starts.
            if (const PICTURE_SLOT* slot = AcquireChrViewPicture(static_cast<uint32_t>(c->nView), PICFLAG_BASE, 0, 0))
                w = slot->width, h = slot->height;
            c->byEraseWhenDone = frames ? 1 : 0;
        }
        // An erase has no target setting in its record, so null is passed and the call is made as
        // a move. Texts have no picture to measure and pass a size of 0 by 0.
        StartDisplayTransition(work, nullptr, 1, &tr, w, h);
    }
    if (frames == 0) {
        for (ACTION* a : list) {
            if (a->wState != state) continue;  // already gone with an earlier key
            // Characters are deleted by character number, pictures and texts by the slot number in
            // the first four bytes of their work area. One call can remove several list entries
            // with the same key, hence the state test above.
            if (kind == Kind::Character) DeleteActionsByKey(static_cast<uint32_t>(reinterpret_cast<ACTCHARACTER*>(a)->nCharacter), state);
            else DeleteActionsByKey(U32(a->abyWork), state);
        }
    }
    // The unmasked word is passed on, since WaitFor needs bit 15 to decide whether to wait.
    return WaitFor(tr.wFrames);
}

}  // namespace

// The record holds the setting at byte 4, the slot number at byte 52 and the transition at byte
// 56; ShowText and ShowChr read the same layout. A show may create the display, while a move needs
// one that exists.
int ShowPicture(const uint8_t* rec, int bMove) {
    NextTaskCommand();
    const uint32_t number = U32(rec + 52);
    // Slots run from 0 to 99. The number is unsigned, so a stored -1 is refused here as well.
    if (number >= 100) {
        DebugLog(5, "%s", "图像编号错误\n"_cp936);
        return EVRET_NEXT;
    }
    PICTURESETTING s;
    std::memcpy(&s, rec + 4, sizeof s);
    DISPTRANSITION tr;
    std::memcpy(&tr, rec + 56, sizeof tr);
    ACTION* a = FindActionByKey(number, ACTST_PICTURE);
    if (!a && bMove) return EVRET_NEXT;
    int32_t w = 0, h = 0;
    // A move with handle -1 keeps the display's picture: that one is made ready and measured.
    const bool keep = s.dwHandle == kNone && a;
    const uint32_t handle = keep ? PictureDisplay(a)->inEnd.dwHandle : s.dwHandle;
    const uint16_t kind = keep ? PictureDisplay(a)->inEnd.wKind : s.wKind;
    if (kind == PSKIND_PICTURE) {
        PICTURE_SLOT* slot = GetPictureSlot(handle);
        // A picture that names no slot leaves the display as it was.
        if (!slot) return WaitFor(tr.wFrames);
        AcquirePicture(slot, handle, VariantFlag(s.wVariant), bMove ? 0 : 1);
        w = slot->width;
        h = slot->height;
    }
    // The action is created after the picture lookup, so a picture that names no slot leaves no
    // empty display behind.
    if (!a) a = CreateAction(ACTST_PICTURE);
    if (!a) return EVRET_NEXT;
    auto* p = reinterpret_cast<ACTPICTURE*>(a);
    p->nSlot = static_cast<int32_t>(number);
    // Clears the mark of an earlier timed erase; otherwise a display shown again during that erase
    // would still vanish at the end.
    p->byEraseWhenDone = 0;
    // Both counters start at the full length without the no-wait bit, so 0x8010 gives 16 frames.
    p->wTotal = p->wRemaining = tr.wFrames & 0x7FFF;
    StartDisplayTransition(PictureDisplay(a), &s, bMove, &tr, w, h);
    return WaitFor(tr.wFrames);
}

int ShowText(const uint8_t* rec, int bMove) {
    NextTaskCommand();
    const uint32_t number = U32(rec + 52);
    // Texts have ten slots, 0 to 9, and the slot number is also passed to LayoutTextSlot below.
    if (number >= 10) {
        DebugLog(5, "%s", "图像编号错误\n"_cp936);
        return EVRET_NEXT;
    }
    PICTURESETTING s;
    std::memcpy(&s, rec + 4, sizeof s);
    DISPTRANSITION tr;
    std::memcpy(&tr, rec + 56, sizeof tr);
    ACTION* a = FindActionByKey(number, ACTST_TEXT);
    if (!a && bMove) return EVRET_NEXT;
    if (!a) a = CreateAction(ACTST_TEXT);
    if (!a) return EVRET_NEXT;
    auto* t = reinterpret_cast<ACTTEXT*>(a);
    t->nSlot = static_cast<int32_t>(number);
    t->byEraseWhenDone = 0;
    t->wTotal = t->wRemaining = tr.wFrames & 0x7FFF;
    DISPWORK* work = TextDisplay(a);
    StartDisplayTransition(work, &s, bMove, &tr, 0, 0);

    // Bound after the transition has been set up, so the size and text attributes below come from
    // the display's end setting, not straight from the record.
    const PICTURESETTING& cur = work->inEnd;
    const uint8_t* scrn = GetCurrentScrn();
    const bool framed = (s.wFlags & PSFLAG_FRAMED) != 0;
    t->nEvent = RunningEvent();
    t->nString = static_cast<int32_t>(s.dwHandle);
    // Left and top are 0 because the text is laid out relative to its own display; width and
    // height follow.
    t->anLayout[0] = t->anLayout[1] = 0;
    t->anLayout[2] = static_cast<int16_t>(cur.wWidth);
    t->anLayout[3] = static_cast<int16_t>(cur.wHeight);
    for (int i = 0; i < 4; ++i) t->adwTextAttr[i] = cur.abyTextAttr[i];
    t->dwComposition = MainLevelScrn();
    t->dwSystemGraphic = scrn ? U32(scrn + SCRN_OFS_SYSGRAPHIC) : kNone;
    uint8_t colours[8];
    ColoursOf(scrn, cur.abyTextAttr[0], &t->dwTextColor, &t->dwShadowColor, colours);
    t->byFramed = framed ? 1 : 0;
    // With kind 0 or no string there is nothing to lay out, so LayoutTextSlot is not called,
    // though the transition still runs.
    if (s.wKind != 0 && s.dwHandle != kNone) {
        // A frame takes 12 pixels on each side, and the rectangle is given by its edges. A framed
        // text of 200 by 60 is laid out from (12, 12) to (188, 48).
        const int16_t in = framed ? 12 : 0;
        const MSGRECT r{in, in, static_cast<int16_t>(cur.wWidth - in), static_cast<int16_t>(cur.wHeight - in)};
        LayoutTextSlot(GetEvtString(-1, static_cast<int32_t>(s.dwHandle)), &r, cur.abyTextAttr[0], cur.abyTextAttr[1],
                       cur.abyTextAttr[2], cur.abyTextAttr[3], static_cast<int32_t>(t->dwComposition),
                       t->dwSystemGraphic, colours, number);
    }
    return WaitFor(tr.wFrames);
}

int ShowChr(const uint8_t* rec, int bMove) {
    NextTaskCommand();
    const uint32_t number = U32(rec + 52);
    // Both lookups must succeed before going on: the status is dereferenced further down for the
    // expression without another test.
    if (!GetChrRecord(number) || !GetChrStatus(static_cast<int32_t>(number))) {
        ErrorExit(ERRID_GAMEFILEBROKEN, "发现不正确的角色编号。"_cp936, "");
        return EVRET_NEXT;
    }
    PICTURESETTING s;
    std::memcpy(&s, rec + 4, sizeof s);
    DISPTRANSITION tr;
    std::memcpy(&tr, rec + 56, sizeof tr);
    ACTION* a = FindChrAction(number);
    // A move that names no view keeps the one on display, so handle and kind are copied together
    // before the check below judges them.
    if (bMove && (s.wKind == 0 || s.dwHandle == kNone)) {
        if (!a) return EVRET_NEXT;
        const PICTURESETTING& cur = CharacterDisplay(a)->inEnd;
        s.dwHandle = cur.dwHandle;
        s.wKind = cur.wKind;
    }
    // Kind 4 is accepted as it stands; kind 64 also needs a handle for which a view status exists.
    if (!(s.wKind == 4 || (s.wKind == 64 && GetChrViewStatus(static_cast<int32_t>(s.dwHandle))))) {
        ErrorExit(ERRID_GAMEFILEBROKEN, s.wKind != 64 ? "未设定角色显示资讯。"_cp936 : "发现不正确的角色显示设定。"_cp936, "");
        return EVRET_PUMP;
    }
    // Reached by a move that names a valid view for a character that is not on display; it must
    // not create one.
    if (!a && bMove) return EVRET_NEXT;
    if (!a) a = CreateAction(ACTST_CHARACTER);
    if (!a) return EVRET_NEXT;
    auto* c = reinterpret_cast<ACTCHARACTER*>(a);
    c->nCharacter = static_cast<int32_t>(number);
    c->nView = static_cast<int32_t>(s.dwHandle);
    c->nExpression = GetChrStatus(static_cast<int32_t>(number))->nExpression;
    c->byEraseWhenDone = 0;
    c->wTotal = c->wRemaining = tr.wFrames & 0x7FFF;
    // Stored after the handle and kind have been filled in, so a move that kept its view saves the
    // real handle and not -1.
    std::memcpy(c->abySetting, &s, sizeof s);
    std::memcpy(c->abyTransition, &tr, sizeof tr);
    int32_t w = 0, h = 0;
    if (const PICTURE_SLOT* slot = AcquireChrViewPicture(s.dwHandle, VariantFlag(s.wVariant), 0, 0))
        w = slot->width, h = slot->height;
    StartDisplayTransition(CharacterDisplay(a), &s, bMove, &tr, w, h);
    return WaitFor(tr.wFrames);
}

int ErasePictures(const uint8_t* rec) { return EraseDisplays(rec, Kind::Picture); }
int EraseTexts(const uint8_t* rec) { return EraseDisplays(rec, Kind::Text); }
int EraseChrs(const uint8_t* rec) { return EraseDisplays(rec, Kind::Character); }

int ShowMessage(const uint8_t* rec) {
    // Reset ahead of everything else, so it takes effect even when no message action can be had.
    g_bHidePartsB = 0;
    // The record holds the text number at byte 4, flags at 8, four style bytes at 12 and the
    // speaker at 16.
    const uint32_t id = U32(rec + 4), flags = U32(rec + 8);
    const uint8_t* style = rec + 12;
    int32_t speaker = static_cast<int32_t>(U32(rec + 16));
    const char* text = GetEvtString(-1, static_cast<int32_t>(id));

    const uint8_t* scrn = GetCurrentScrn();
    // Used when the screen has no window part: the text area then runs from (8, 30) to (632, 450).
    int16_t left = 8, top = 30, width = 624, height = 420;
    const SCRN_PART* window = FindScrnPart(scrn, SCRN_OFS_GROUP_B, 1);
    const SCRN_PART* board = FindScrnPart(scrn, SCRN_OFS_GROUP_B, 0);
    if (window) {
        left = window->setting.nX;
        top = window->setting.nY;
        width = window->setting.nRectWidth;
        height = window->setting.nRectHeight;
    }
    auto* m = reinterpret_cast<ACTMESSAGE*>(GetAction(ACTST_MESSAGE));
    if (!m) return EVRET_NEXT;
    m->nLeft = left;
    m->nTop = top;
    m->nWidth = width;
    m->nHeight = height;
    for (int i = 0; i < 4; ++i) m->adwTextAttr[i] = style[i];
    m->dwComposition = MainLevelScrn();
    m->dwSystemGraphic = scrn ? U32(scrn + SCRN_OFS_SYSGRAPHIC) : kNone;
    uint8_t colours[8];
    ColoursOf(scrn, style[0], &m->dwTextColor, &m->dwShadowColor, colours);
    // MSGRECT takes right and bottom edges, not a size, so 8 + 624 gives 632. The sum is formed in
    // 32 bits and then narrowed to the 16-bit field.
    const MSGRECT r{left, top, static_cast<int16_t>(int32_t{left} + width), static_cast<int16_t>(int32_t{top} + height)};
    LayoutMessage(text, &r, style[0], style[1], style[2], style[3], static_cast<int32_t>(m->dwComposition),
                  m->dwSystemGraphic, colours, flags & 1);

    const int32_t recordSpeaker = speaker;
    // Speaker -2 repeats the previous speaker. The resolved number is stored, never -2 itself, so
    // after speaker 3 any run of -2 messages stays with 3.
    if (speaker == -2) speaker = g_nPrevSpeaker;
    g_nPrevSpeaker = speaker;
    // Tests the record's own value, because speaker has been replaced by now. A repeated speaker
    // leaves the widget as it is, while -1 does update it.
    if (recordSpeaker != -2)
        if (auto* widget = reinterpret_cast<ACTWIDGET*>(FindWidgetAction(5, 2, 0))) {
            widget->nOwner = speaker;
            widget->nValue = style[0];
        }
    m->nSpeaker = speaker;
    m->byMouth = 0;
    // The mouth moves when the flag asks for it and the resolved speaker is on display. The sign
    // test comes first, since -1 cast to unsigned would be looked up as a huge character number.
    if ((flags & 0x10000) && speaker >= 0 && FindChrAction(static_cast<uint32_t>(speaker))) {
        SetMouthAnimation(static_cast<uint32_t>(speaker), 1);
        m->byMouth = 1;
    }

    // With a window but no board, everything is redrawn before the snapshot action is requested,
    // and the task is dispatched again at once in its new state. Otherwise the message page state
    // takes over after a yield.
    if (window && !board) {
        RedrawAllActions(1, 1, 1);
        GetSnapshotAction();
        // Zeroed so that the refresh starts from a clear work area whether the action is new or
        // already existed.
        if (ACTION* refresh = GetAction(ACTST_WIDGETREFRESH)) std::memset(refresh->abyWork, 0, sizeof refresh->abyWork);
        g_lpActiveTask->dwState = kDescriptionState;
        return EVRET_DISPATCH;
    }
    g_lpActiveTask->dwState = TASKST_MSGPAGE;
    return EVRET_YIELD;
}
