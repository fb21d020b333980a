/*
 * Draws the screen's widgets and applies clicks on the message buttons. ActWidget handles one
 * widget action: it skips suppressed or hidden groups, takes a copy of the stored picture setting
 * and dispatches by group to parameter displays, the name plate and message buttons, the calendar
 * and clock, or the profile character. HitTestWidgetActions leaves a hover or click mark in the
 * record, and DrawButton reads and clears it, so the hit test has to run before the widgets are
 * drawn for a click to count in that pass. Button clicks act on the backlog action, the text skip
 * flag and the active task's state.
 */
#include "presentation/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/input_state.h"
#include "engine/command_input.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/str_util.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"
#include "presentation/action.h"
#include "presentation/chr_display.h"
#include "presentation/chr_frames.h"
#include "presentation/chr_view.h"
#include "presentation/display_actions.h"
#include "presentation/message_page.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_composition.h"
#include "presentation/standins.h"
#include "presentation/system_graphic.h"
#include "presentation/text_window.h"

namespace {

// A last value equal to this is not compared in DrawNumber, so a number without a previous value
// does not show up as a change.
constexpr int32_t kNoValue = static_cast<int32_t>(0x80000000u);
constexpr uint32_t kClip[4] = {0, 0, 640, 480};

// The setting lies in the record as raw bytes, so it is copied out rather than cast. Changes to
// the copy do not reach the widget, which DrawButton relies on.
PICTURESETTING SettingOf(const ACTWIDGET* w) {
    PICTURESETTING s;
    std::memcpy(&s, w->abySetting, sizeof s);
    return s;
}

// Gives 0 without an active task, which matches none of the states tested in this code.
uint32_t ActiveState() { return g_lpActiveTask ? g_lpActiveTask->dwState : 0; }

void Text(const char* lpText, int32_t x, int32_t y, uint32_t dwRow, uint32_t dwSlot, uint32_t dwMax) {
    AddTextPrim(lpText, x, y, kClip[0], kClip[1], kClip[2], kClip[3], 2, dwRow, dwSlot, dwMax);
}

// A reference to one parameter. Player parameters pass -1 as the character, which becomes
// 0xFFFFFFFF here.
PARAMREF Ref(uint8_t byKind, uint32_t dwNumber, int32_t nCharacter) {
    PARAMREF r{};
    r.byKind = byKind;
    r.byAddressing = PARAMADDR_SINGLE;
    r.dwNumber = dwNumber;
    r.dwCharacter = static_cast<uint32_t>(nCharacter);
    r.dwRangeEnd = 0xFFFFFFFFu;
    return r;
}

// A parameter's name into the widget's text: at most 63 bytes, never ending on a lone lead byte.
void NameWidget(ACTWIDGET* w, const char* lpName, const PICTURESETTING& s) {
    StrCopyLimit(w->szText, lpName ? lpName : "", sizeof w->szText);
    // The limit is one less than the buffer, leaving out the terminator.
    Text(w->szText, s.nX, s.nY, s.abyTextAttr[0], 113, sizeof w->szText - 1);
}

// Starts at 1 so that 0 counts as one digit.
uint32_t Digits(uint64_t v) {
    uint32_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Draws a number with a fixed width, an optional label and a different digit set for a while after
// it changes. The record carries the previous value, the direction and the countdown from one draw
// to the next.
void DrawNumber(ACTWIDGET* w, const PICTURESETTING& s, int32_t v, const PARAMDEF* d) {
    if (w->nLastValue != kNoValue && v != w->nLastValue) {
        // 1 marks a fall, 0 a rise. The countdown is used before it is lowered, so the changed
        // digits show for 60 draws including this one; another change starts it again.
        w->byChangeDirection = v < w->nLastValue ? 1 : 0;
        w->nChangeCountdown = 60;
    }
    // The low seven bits cache the width and the top bit the sign. The width comes from the
    // parameter's limits rather than its value, so the number does not shift as it grows. With
    // limits 100 and -5 it is 4 and the byte becomes 0x84. More than 11 cannot occur for 32-bit
    // limits (ten digits and a sign), so such a cache is computed again.
    uint32_t count = w->byDigits & 0x7F;
    if (count == 0 || count > 11) {
        int sign = 0;
        count = CountNumberDigits(d->nMax, d->nMin, &sign);
        w->byDigits = static_cast<uint8_t>(count | (sign ? 0x80 : 0));
    }
    const int bSign = (w->byDigits & 0x80) != 0;
    int32_t x = s.nX;
    const uint32_t kind = s.dwLast & 0xFFFF;
    if (kind >= 1 && kind <= 8) {
        // The label: a terminated copy of the fixed field, never ending on a lone lead byte.
        StrCopyField(w->szText, 13, w->szLabel, sizeof w->szLabel);
        w->nLabelLength = static_cast<int16_t>(std::strlen(w->szText));
        // Two characters take 24 pixels, rounded up to a whole pair by dividing before
        // multiplying: a count of 3 or 4 gives 48.
        w->nLabelOffset = static_cast<int16_t>((count + 1) / 2 * 24);
        // Odd kinds put the label behind the number; even kinds put it in front and move the
        // number right by the label's width, 72 pixels for 5 bytes. Other kinds have no label.
        if (kind % 2 == 1) {
            Text(w->szText, s.nX + w->nLabelOffset, s.nY, s.abyTextAttr[0], 113, 12);
        } else {
            Text(w->szText, s.nX, s.nY, s.abyTextAttr[0], 113, 12);
            x += (w->nLabelLength + 1) / 2 * 24;
        }
    }
    // Three digit sets, 12 cells apart: 26 for an unchanged value, 38 after a fall, 50 after a
    // rise.
    uint32_t first = 26;
    if (w->nChangeCountdown > 0) first = w->byChangeDirection ? 38 : 50;
    DrawCellNumber(first, x, s.nY, 113, count, v, bSign);
    // The countdown stops at 0 (a restored record's negative count counts as 0).
    if (w->nChangeCountdown > 0) --w->nChangeCountdown;
    else w->nChangeCountdown = 0;
    w->nLastValue = v;
}

// The date is packed with the year from bit 14, the month in bits 10-13 and the day in bits 5-9.
// 15 March 2024 is 2024 * 16384 + 3 * 1024 + 15 * 32 = 33164768, plus the low five bits, which are
// ignored here. An unknown kind gives an empty text.
void FormatDate(char* out, size_t size, uint32_t date, uint32_t kind) {
    const uint32_t y = date >> 14, m = date >> 10 & 0xF, d = date >> 5 & 0x1F;
    switch (kind) {
        case 0: std::snprintf(out, size, "%04u 年 %02u 月 %02u 日"_cp936, y, m, d); break;
        case 1: std::snprintf(out, size, "%04u/%02u/%02u", y, m, d); break;
        case 2: std::snprintf(out, size, "%04u 年 %02u 月"_cp936, y, m); break;
        case 3: std::snprintf(out, size, "%04u/%02u", y, m); break;
        case 4: std::snprintf(out, size, "%02u 月 %02u 日"_cp936, m, d); break;
        case 5: std::snprintf(out, size, "%02u/%02u", m, d); break;
        default: out[0] = 0; break;
    }
}

void FormatTime(char* out, size_t size, uint16_t t, uint32_t kind) {
    // Hours lie above the six minute bits: 14:05 is 14 * 64 + 5 = 901. The 12-hour kinds use h %
    // 12, so noon prints as 00 with PM and midnight as 00 with AM.
    const uint32_t h = t >> 6, m = t & 0x3F;
    const bool pm = h >= 12;
    switch (kind) {
        case 0: std::snprintf(out, size, "%02u 时 %02u 分"_cp936, h, m); break;
        case 1: std::snprintf(out, size, "%02u:%02u", h, m); break;
        case 2: std::snprintf(out, size, "%s %02u 时 %02u 分"_cp936, pm ? "下午"_cp936 : "上午"_cp936, h % 12, m); break;
        case 3: std::snprintf(out, size, "%s %02u:%02u", pm ? "PM" : "AM", h % 12, m); break;
        default: out[0] = 0; break;
    }
}

void DrawGroup4(ACTWIDGET* w, const PICTURESETTING& s) {
    // In this group the setting's handle field holds a parameter number. Kinds 1 and 3 draw the
    // parameter's name, 2 and 4 its value; a null definition is turned away in DrawParamWidget.
    const uint32_t n = s.dwHandle;
    switch (w->byKind) {
        case 1: NameWidget(w, GetPlayerParamName(n), s); break;
        case 2: {
            const PARAMREF r = Ref(PARAMKIND_PLAYER, n, -1);
            DrawParamWidget(w, &r, GetPlayerParamDef(n));
            break;
        }
        case 3: NameWidget(w, GetCharParamName(n), s); break;
        case 4: {
            // A character's value needs an owner from 0 to 99; otherwise nothing is drawn.
            if (w->nOwner < 0 || w->nOwner > 99) break;
            const PARAMREF r = Ref(PARAMKIND_CHARACTER, n, w->nOwner);
            DrawParamWidget(w, &r, GetCharParamDef(n));
            break;
        }
        default: break;
    }
}

// The result may be null, so the review branches test it before changing the backlog.
ACTBACKLOG* Backlog() { return reinterpret_cast<ACTBACKLOG*>(FindAction(ACTST_BACKLOG)); }

void DrawNamePlate(ACTWIDGET* w, const PICTURESETTING& s) {
    const uint32_t state = ActiveState();
    if (state == 153 || state == 5 || w->nOwner == -1) return;
    // An owner of -3 takes the name from player parameter 1; other owners take it from their own
    // character parameter 1.
    const PARAMREF r = w->nOwner == -3 ? Ref(PARAMKIND_PLAYER, 1, -1) : Ref(PARAMKIND_CHARACTER, 1, w->nOwner);
    const char* name = GetStringParam(&r);
    // 13 counts the terminator, matching the 12 bytes passed to Text below.
    StrCopyLimit(w->szText, name ? name : "", 13);
    Text(w->szText, s.nX + 24, s.nY + 24, static_cast<uint16_t>(w->nValue), 119, 12);
    // The plate is drawn after the name is known, so an empty name leaves no empty plate on the
    // screen.
    if (w->szText[0] != 0) DrawScreenPart(reinterpret_cast<ACTION*>(w), &s, 118);
}

// Three situations share these buttons: states 153 and 5, the backlog review (states 210 to 213)
// and normal play. DrawButton both draws and reports the click, so it stands first in the
// conditions; behind a null test the button would vanish whenever that test failed.
void DrawMessageButton(ACTWIDGET* w) {
    const uint32_t state = ActiveState();
    const bool review = IsTaskState210To213() != 0;
    const bool panelState = state == 153 || state == 5;
    ACTBACKLOG* b = Backlog();
    switch (w->byKind) {
        case 3:
            if (panelState) {
                DrawButton(w, 0);
            } else if (review) {
                // Disabled at entry 0, so nShown is not lowered past it.
                if (DrawButton(w, b && b->nShown != 0) && b) b->nShown -= 1;
            } else if (DrawButton(w, GetBacklogPosition() != 0)) {
                if (auto* a = reinterpret_cast<ACTBACKLOG*>(GetAction(ACTST_BACKLOG))) {
                    // The review opens one entry before the current position: at position 5,
                    // nNewest is 5 and nShown is 4. The button is enabled just for a non-zero
                    // position.
                    a->nNewest = GetBacklogPosition();
                    a->nShown = GetBacklogPosition() - 1;
                    a->byClosing = 0;
                }
                if (g_lpActiveTask) {
                    // The old state has to be saved before 210 replaces it, or there would be
                    // nothing to resume.
                    g_nResumeTaskState = g_lpActiveTask->dwState;
                    g_lpActiveTask->dwState = 210;
                }
            }
            break;
        case 4:
            if (panelState) {
                DrawButton(w, 0);
            } else if (DrawButton(w, 1)) {
                if (review) {
                    if (b) {
                        // Stepping forward onto nNewest ends the review: from 4 with nNewest 5,
                        // one click closes it.
                        b->nShown += 1;
                        if (b->nShown == b->nNewest) b->byClosing = 1;
                    }
                } else {
                    g_bTextSkip = !g_bTextSkip;
                }
            }
            break;
        case 5:
            if (panelState) {
                DrawButton(w, 0);
            } else if (DrawButton(w, 1)) {
                if (review) {
                    if (b) b->byClosing = 1;
                } else if (g_lpActiveTask) {
                    g_nResumeTaskState = g_lpActiveTask->dwState;
                    // Tested while the task still holds its old state; after the assignment the
                    // range test would no longer match. States 180 to 184 go to 204 and also reset
                    // the play mode, others go to 200.
                    if (IsTaskState180To184()) {
                        g_lpActiveTask->dwState = 204;
                        if (PLAYDATA* p = GetPlayData()) p->dwPlayMode = PLAYMODE_NORMAL;
                    } else {
                        g_lpActiveTask->dwState = 200;
                    }
                }
            }
            break;
        case 6:
        case 7:
            if (panelState) {
                const SYSSETTING* sys = GetSysSetting();
                const uint32_t bit = state == 153 ? 4 : 2;
                // The enabled look follows one system flag, bit value 4 in state 153 and 2 in
                // state 5; without system settings the button looks disabled.
                DrawButton(w, sys && (sys->dwSystemFlags & bit) != 0);
                DrawButton(w, 1);  // drawn once more enabled; the first sprite lies on top
            } else {
                DrawButton(w, !review);
            }
            break;
        default: break;
    }
}

// The cells of the calendar and clock, from the play record's date and time.
void DrawGroup6(const ACTWIDGET* w, const PICTURESETTING& s) {
    const PLAYDATA* p = GetPlayData();
    if (!p) return;
    // Same packing as in FormatDate, with the weekday in the low five bits.
    const uint32_t date = p->dwDate, year = date >> 14, month = date >> 10 & 0xF, day = date >> 5 & 0x1F,
                   weekday = date & 0x1F;
    const uint32_t hour = p->wTime >> 6, minute = p->wTime & 0x3F;
    const int32_t x = s.nX, y = s.nY;
    auto cell = [&](uint32_t c) { DrawSystemGraphicCell(c, x, y, 116, 0); };
    switch (w->byKind) {
        // The remainder keeps the year within the four digits drawn.
        case 1: DrawCellNumber(91, x, y, 116, 4, static_cast<int32_t>(year % 10000), 0); break;
        case 2: cell(101); break;
        // Month cells are 102 to 113 and day cells 115 to 145. The range checks matter because a
        // month of 0 or 13 would pick the neighbouring cells 101 or 114, which belong to kinds 2
        // and 4.
        case 3: if (month >= 1 && month <= 12) cell(101 + month); break;
        case 4: cell(114); break;
        case 5: if (day >= 1 && day <= 31) cell(114 + day); break;
        case 6: cell(146); break;
        case 7: if (weekday <= 6) cell(147 + weekday); break;
        case 8: cell(hour >= 12 ? 155 : 154); break;
        case 9: DrawCellNumber(156, x, y, 116, 2, static_cast<int32_t>(hour % 100), 0); break;
        // Twelve-hour form, so noon and midnight both show 0; kind 8 tells them apart.
        case 10: DrawCellNumber(156, x, y, 116, 2, static_cast<int32_t>(hour % 12), 0); break;
        case 11: cell(166); break;
        case 12: DrawCellNumber(167, x, y, 116, 2, static_cast<int32_t>(minute), 0); break;
        case 13: cell(177); break;
        case 14: {
            const uint32_t weather = GetWeather(date);
            // Weather 0 to 4 uses cells 74 to 78; higher values draw nothing.
            if (weather <= 4) cell(74 + weather);
            break;
        }
        default: break;
    }
}

// Groups without a flag here, such as 8, cannot be hidden this way.
uint32_t HideFlagOf(uint16_t wGroup) {
    switch (wGroup) {
        case 4: return g_bHidePartsA;
        case 5: return g_bHidePartsB;
        case 6: return g_bHidePartsC;
        default: return 0;
    }
}

// The profile character: the owner's view of key 1, base variant, eyes and mouth at cell 0, opaque
// and unzoomed in slot 116. A composed view draws only while its frames can be built.
void DrawProfileCharacter(const ACTWIDGET* w, const PICTURESETTING& s) {
    if (w->nOwner < 0) return;
    const int32_t view = FindChrView(w->nOwner, 1);
    if (view < 0) return;
    const PICTURE_SLOT* frame = AcquireChrViewPicture(static_cast<uint32_t>(view), PictureVariantFlag(0), 0, 0);
    // A view without a usable frame is skipped before anything is queued.
    if (!frame || frame->width == 0) return;
    DrawChrViewSprite(static_cast<uint32_t>(view), s.nX, s.nY, 116, 0, 0, 0, 100, 100, frame);
}

}  // namespace

// The width that fits both limits: 100 and -2500 give 4 digits plus a sign, 5. The limits are
// widened before negation because the lowest int32 has no positive counterpart in 32 bits. lpbSign
// may be null.
uint32_t CountNumberDigits(int32_t nMax, int32_t nMin, int* lpbSign) {
    const int64_t a = nMax < 0 ? -int64_t{nMax} : int64_t{nMax};
    const int64_t b = nMin < 0 ? -int64_t{nMin} : int64_t{nMin};
    const int sign = nMax < 0 || nMin < 0;
    if (lpbSign) *lpbSign = sign;
    return Digits(static_cast<uint64_t>(std::max(a, b))) + (sign ? 1 : 0);
}

// Suppression needs a composition with dwFrameless set. Even then states 180 to 184 show all
// groups, groups 4 and 6 stay visible, and the rest appear in state 213 alone.
int IsWidgetSuppressed(uint16_t wGroup) {
    const SCRN_STATE* level = GetCurrentScrnState();
    if (!level || level->dwFrameless == 0) return 0;
    if (IsTaskState180To184()) return 0;
    if (wGroup == 4 || wGroup == 6) return 0;
    return ActiveState() == 213 ? 0 : 1;
}

// Returns 0 for no hit, 1 for hover and 2 for a press. A suppressed group returns early and keeps
// its old hover marks.
int HitTestWidgetActions(uint16_t wGroup) {
    if (IsWidgetSuppressed(wGroup)) return 0;
    int result = 0;
    bool found = false;
    uint32_t guard = 0;
    // The step limit ends the walk even if the list's links form a loop.
    for (ACTION* a = ActionFromIndex(g_lpActionList); a && guard < ACTION_MAX; a = ActionFromIndex(a->lpNext), ++guard) {
        if (a->wState != ACTST_WIDGET) continue;
        auto* w = reinterpret_cast<ACTWIDGET*>(a);
        if (w->wGroup != wGroup) continue;
        // Cleared before the test for an earlier hit, so the walk goes on after a match to remove
        // old marks from the remaining widgets. Where widgets overlap, the first in the list wins.
        w->byHover = 0;
        if (found) continue;
        const PICTURESETTING s = SettingOf(w);
        if (!HitTestPanelItem(&s, g_Input.x, g_Input.y)) continue;
        found = true;
        w->byHover = (g_Input.pressed & INPUT_DECIDE) ? 2 : 1;
        result = w->byHover;
    }
    return result;
}

// The definition decides which getter and which drawing apply, so r and d must describe the same
// parameter. Missing values draw nothing for strings, dates, times and counters.
void DrawParamWidget(ACTWIDGET* w, const PARAMREF* r, const PARAMDEF* d) {
    if (!w || !r || !d) return;
    const PICTURESETTING s = SettingOf(w);
    switch (ParamDefType(d)) {
        case PARAMTYPE_SWITCH: DrawSystemGraphicCell(GetSwitchParam(r) ? 8 : 9, s.nX, s.nY, 113, 0); break;
        case PARAMTYPE_NUMBER: DrawNumber(w, s, GetNumberParam(r), d); break;
        case PARAMTYPE_STRING: {
            const char* text = GetStringParam(r);
            if (text) Text(text, s.nX, s.nY, s.abyTextAttr[0], 113, 255);
            break;
        }
        case PARAMTYPE_DATE: {
            const DATESLOT* v = GetDateParam(r);
            if (!v) break;
            // The low 16 bits of dwLast choose the text format here, while DrawNumber reads the
            // same bits as the label kind.
            FormatDate(w->szText, sizeof w->szText, v->dwDate, s.dwLast & 0xFFFF);
            Text(w->szText, s.nX, s.nY, s.abyTextAttr[0], 113, sizeof w->szText - 1);
            break;
        }
        case PARAMTYPE_TIME: {
            const TIMESLOT* v = GetTimeParam(r);
            if (!v) break;
            FormatTime(w->szText, sizeof w->szText, v->wTime, s.dwLast & 0xFFFF);
            Text(w->szText, s.nX, s.nY, s.abyTextAttr[0], 113, sizeof w->szText - 1);
            break;
        }
        case PARAMTYPE_COUNTER:
            if (GetCounterParam(r)) DrawSystemGraphicCell(IsCounterParamDue(r) ? 8 : 9, s.nX, s.nY, 113, 0);
            break;
        case PARAMTYPE_MEMO: {
            // Ids 0 to 11 map to text slots 18 to 29; the page is drawn into an area of 528 by 96
            // pixels.
            if (w->nId < 0 || w->nId > 11) break;
            const MSGRECT rect{s.nX, s.nY, static_cast<int16_t>(s.nX + 528), static_cast<int16_t>(s.nY + 96)};
            DrawMessagePage(GetTextSlotPage(18 + static_cast<uint32_t>(w->nId)), &rect, 0, nullptr, -1);
            break;
        }
        default: break;
    }
}

// Picks one of three images 48 pixels apart: 0 normal, 48 under the pointer, 96 disabled. Returns
// 1 for a click on an enabled button. The mark is cleared once used, so one hit test cannot
// trigger two clicks; a disabled button returns 0 and leaves the mark in place.
int DrawButton(ACTWIDGET* w, int bEnabled) {
    PICTURESETTING s = SettingOf(w);
    int clicked = 0;
    if (!bEnabled) {
        s.nSrcX = 96;
    } else if (w->byHover) {
        clicked = w->byHover == 2;
        w->byHover = 0;
        s.nSrcX = 48;
    } else {
        s.nSrcX = 0;
    }
    AddPictureSprite(s.nX, s.nY, &s);
    return clicked;
}

void ActWidget(ACTWALK* lpWalk) {
    auto* w = reinterpret_cast<ACTWIDGET*>(lpWalk->lpCurrent);
    // A skipped widget does not run at all, so a number's change countdown also stands still
    // meanwhile.
    if (IsWidgetSuppressed(w->wGroup) || HideFlagOf(w->wGroup)) return;
    const PICTURESETTING s = SettingOf(w);
    switch (w->wGroup) {
        case 4: DrawGroup4(w, s); break;
        case 5:
            // In group 5, kind 2 is the name plate; other kinds go to the buttons, which ignore
            // those they do not know.
            if (w->byKind == 2) DrawNamePlate(w, s);
            else DrawMessageButton(w);
            break;
        case 6: DrawGroup6(w, s); break;
        case 8: DrawProfileCharacter(w, s); break;
        default: break;
    }
}
