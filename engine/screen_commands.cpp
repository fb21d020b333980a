/*
 * Event commands that open the input and profile screens, and the steps that write the player's
 * entries back. A handler reads its operands from the raw command bytes, fills a screen action,
 * sets the active task's state number and returns EVRET_DISPATCH so that the task goes on in that
 * state. If a reference does not resolve or there is nothing to show, it logs that and returns
 * EVRET_NEXT, and the event carries on. Screens that store a result keep the 12-byte target
 * reference in their action, because the answer comes long after the command has returned.
 */
#include "engine/screen_commands.h"

#include <algorithm>
#include <cstring>

#include "display/input_state.h"
#include "engine/condition.h"
#include "engine/engine_hooks.h"
#include "engine/event_commands.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "foundation/str_util.h"
#include "gamedata/calendar.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/chr_view.h"
#include "presentation/display_actions.h"
#include "presentation/input_screens.h"
#include "presentation/screen_snapshot.h"
#include "presentation/scrn_record.h"
#include "presentation/standins.h"
#include "presentation/text_window.h"

namespace {

// A reference is good when it yields a value pointer for the wanted type; handlers ask this before
// they open a screen that must store its result there.
int Resolves(uint32_t dwType, const PARAMREF& r) { return GetParamValuePtr(dwType, &r) != nullptr; }
// A second word of -1 in the 12-byte reference means that no result is stored; the calendar and
// character commands then skip the target check.
int IsNoTarget(const uint8_t* lpRef) { return LoadU32(lpRef + 4) == 0xFFFFFFFFu; }

const char* CaptionText(const uint8_t* c) { return GetEvtString(-1, LoadI32(c + 4)); }

// The hook may be unset, in which case nothing is played.
void Sound(int n) {
    if (auto f = GetInputScreenCalls().lpfnPlaySystemSound) f(n);
}
void Poll() {
    if (auto f = GetInputScreenCalls().lpfnUpdateInput) f();
}

uint32_t Today() {
    const PLAYDATA* p = GetPlayData();
    return p ? p->dwDate : 0;
}

// Opens an input screen over the frozen scene: the snapshot in mode 2, the caption, the state.
int OpenScreen(const uint8_t* c, uint32_t dwState) {
    GetSnapshotAction();
    ShowCaptionItem(256, CaptionText(c), 1);
    if (g_lpActiveTask) g_lpActiveTask->dwState = dwState;
    return EVRET_DISPATCH;
}

// Works in 64 bits, so that an int32 value plus a step of up to 1000000000 cannot wrap before the
// limits are applied. *lpClamped tells the caller that a limit was hit.
int64_t Clamp(int64_t v, int32_t nMin, int32_t nMax, int* lpClamped) {
    // The maximum first, then the minimum, as the parameter store clamps.
    *lpClamped = 0;
    if (v > nMax) {
        v = nMax;
        *lpClamped = 1;
    }
    if (v < nMin) {
        v = nMin;
        *lpClamped = 1;
    }
    return v;
}

// For kind 1 a day that already has an appointment is refused, unless bit 0 of byCalendarFlags
// allows it. Without a settings record the bit counts as clear.
int DayQualifies(uint32_t dwDate, uint16_t wCondition, uint32_t dwKind) {
    if (!CheckDayCondition(dwDate, wCondition)) return 0;
    const SYSSETTING* s = GetSysSetting();
    if (dwKind == 1 && !(s && (s->byCalendarFlags & 1)) && FindAppointment(-1, dwDate, nullptr, 1, 0)) return 0;
    return 1;
}

// Dates are compared without their low five bits, so two words that differ only there count as the
// same day.
uint32_t DateOnly(uint32_t d) { return d & ~0x1Fu; }

// The calendar's date range by kind; kinds other than 1-3 take kind 0's.
void CalendarRange(const uint8_t* c, uint32_t dwKind, uint32_t* lpStart, uint32_t* lpEnd) {
    const SYSSETTING* s = GetSysSetting();
    const uint32_t today = Today();
    uint32_t a = 0, b = 0;
    switch (dwKind) {
        // From tomorrow to today plus the span of the settings. Without settings the end stays
        // today, which lies before the start, so a search over the range finds no day.
        case 1: {
            a = today;
            NextDay(&a);
            b = today;
            uint16_t t = 0;
            if (s) AddDateTime(&b, &t, &s->calendarSpan);
            break;
        }
        case 2:
            a = LoadU32(c + 28);
            b = LoadU32(c + 32);
            break;
        case 3: {
            // Two 12-byte parameter references, at bytes 28 and 40. One that does not resolve is
            // logged and replaced by today, so the command still goes on.
            const PARAMREF ra = OperandRef(c + 28), rb = OperandRef(c + 40);
            const DATESLOT* da = GetDateParam(&ra);
            const DATESLOT* db = GetDateParam(&rb);
            if (da) {
                a = da->dwDate;
            } else {
                DebugTrace("%s", "月历画面：间接指定(开始)不正确。\n"_cp936);
                a = today;
            }
            if (db) {
                b = db->dwDate;
            } else {
                DebugTrace("%s", "月历画面：间接指定(结束)不正确。\n"_cp936);
                b = today;
            }
            break;
        }
        default:
            // Without settings both ends stay 0, and the day search in CmdCalendarScreen refuses
            // such a start.
            if (s) {
                a = s->dwStartDate;
                b = s->dwEndDate;
            }
            break;
    }
    UpdateWeekday(&a);
    UpdateWeekday(&b);
    *lpStart = a;
    *lpEnd = b;
}

// Numbers months without a gap over the turn of the year: December of year y gives 12y + 12 and
// the next January 12y + 13, so "+ 1" is the following month.
uint32_t MonthNumber(uint32_t d) { return DateYear(d) * 12 + DateMonth(d); }

// The character's group word: -1 (or no record) is no character.
int32_t ChrGroupWord(uint32_t dwCharacter) {
    const CHRRECORD* r = GetChrRecord(dwCharacter);
    return r ? r->nUsed : -1;
}

}  // namespace

// The sign is not counted and 0 has one digit: -250 gives 3. The 64-bit copy is needed because
// INT32_MIN cannot be negated in 32 bits.
int CountDigits(int32_t n) {
    int64_t v = n;
    if (v < 0) v = -v;
    int d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

// One update of the number screen: 1 while input goes on, 0 once the value is confirmed or when
// there is no action. The edited value lives in the action only; the parameter changes at the
// confirm button.
int NumberInputUpdate(ACTNUMINPUT* s) {
    if (!s) return 0;
    const int32_t digits = std::clamp<int32_t>(s->byDigits, 1, 10);
    const int32_t x0 = s->nX, y0 = s->nY, x = g_Input.x, y = g_Input.y;
    int32_t step = 0;
    int64_t unit = 1;
    for (int32_t k = 1; k <= digits; ++k, unit *= 10) {
        // Columns are 24 pixels wide and k counts from the right. With 3 digits and nX 284 the
        // ones column starts at 332 and the hundreds column at 284.
        const int32_t left = x0 + 24 * (digits - k);
        if (x < left || x >= left + 24) continue;
        // The 24 rows above the digits step up and the 24 rows below them step down; the digit row
        // itself does nothing. With nY 216 these are rows 192-215 and 240-263.
        if (y >= y0 - 24 && y < y0) step = static_cast<int32_t>(unit);
        else if (y >= y0 + 24 && y < y0 + 48) step = static_cast<int32_t>(-unit);
    }
    const int bHeld = (g_Input.current & INPUT_DECIDE) != 0;
    if (step != 0) {
        int bApply = 0;
        // The signed step also identifies the arrow, so moving to another column or from up to
        // down restarts the hold count. If the button is already down, the new arrow acts at once.
        if (step != s->nHovered) {
            Sound(0);
            s->nHovered = step;
            s->dwHold = 0;
            if (bHeld) {
                s->dwHold = 1;
                bApply = 1;
            }
        } else if (bHeld) {
            s->dwHold += 1;
            // Auto-repeat: a held button acts on update 1, then on 40, 50, 60 and so on.
            bApply = s->dwHold == 1 || (s->dwHold >= 40 && (s->dwHold - 40) % 10 == 0);
        } else {
            s->dwHold = 0;
        }
        if (bApply) {
            int bClamped = 0;
            // At a maximum of 500, 450 plus a step of 100 becomes 500 and the limit sound is
            // played.
            s->nValue = static_cast<int32_t>(Clamp(int64_t{s->nValue} + step, s->nMin, s->nMax, &bClamped));
            if (bClamped) Sound(3);
        }
        return 1;
    }
    if (x >= 296 && x <= 343 && y >= y0 + 72 && y <= y0 + 95) {
        // 2 marks the confirm button. It cannot be mistaken for an arrow, whose steps are plus or
        // minus a power of ten; 0 means nothing is hovered.
        if (s->nHovered != 2) {
            Sound(0);
            s->nHovered = 2;
        }
        s->dwHold = 0;
        // Confirming needs a fresh press, whereas the arrows react to a held button. A button held
        // while moving here from an arrow therefore does not confirm.
        if (g_Input.pressed & INPUT_DECIDE) {
            Sound(1);
            Poll();
            const PARAMREF r = OperandRef(s->target.abyRef);
            SetNumberParam(&r, s->nValue);
            return 0;
        }
        return 1;
    }
    s->nHovered = 0;
    s->dwHold = 0;
    return 1;
}

// Writes back the fields chosen in dwFields, to the same player parameters that CmdInputPlayerInfo
// read them from. Fields that were not asked for keep their parameters untouched.
void StoreProfileInput(const ACTPROFILEINPUT* p) {
    if (!p) return;
    static constexpr struct {
        uint32_t dwFlag;
        int nIndex;
        // nIndex is the slot in the action and dwParam the player parameter. They differ for B and
        // A: B sits in slot 1 but is parameter 0.
        uint32_t dwParam;
    } kFields[3] = {{PROFILE_FIELD_B, 1, 0}, {PROFILE_FIELD_A, 0, 1}, {PROFILE_FIELD_C, 2, 2}};
    for (const auto& f : kFields) {
        if (!(p->dwFields & f.dwFlag)) continue;
        const PARAMREF r = SingleRef(PARAMKIND_PLAYER, f.dwParam);
        char text[PROFILE_TEXT_BUFFER];
        // The whole buffer is copied and its last byte forced to zero, so the setter gets a
        // terminated string whatever the field holds. szValue must be at least PROFILE_TEXT_BUFFER
        // bytes long.
        std::memcpy(text, p->fields[f.nIndex].szValue, sizeof text);
        text[PROFILE_TEXT_BUFFER - 1] = '\0';
        SetStringParam(&r, text);
    }
    if (p->dwFields & PROFILE_BIRTHDAY) {
        const PARAMREF r = SingleRef(PARAMKIND_PLAYER, 40);
        SetDateParam(&r, p->dwBirthday);
    }
    if (p->dwFields & PROFILE_BLOODTYPE) {
        const PARAMREF r = SingleRef(PARAMKIND_PLAYER, 4);
        SetStringParam(&r, BloodTypeText(p->byBloodType));
    }
}

int CmdInputNumber(const uint8_t* c) {
    RedrawAllActions(1, 1, 0);
    const PARAMREF r = OperandRef(c + 8);
    if (!Resolves(PARAMTYPE_NUMBER, r)) {
        DebugTrace("%s", "数值输入画面：储存目标档案位置不正确。\n"_cp936);
        return EVRET_NEXT;
    }
    const PARAMDEF* def = GetParamRefDef(&r);
    // Without a definition the full int32 range is allowed.
    const int32_t nMin = def ? def->nMin : INT32_MIN, nMax = def ? def->nMax : INT32_MAX;
    // Storing the value back makes the parameter store clamp it, so the second read starts the
    // screen within the limits.
    SetNumberParam(&r, GetNumberParam(&r));
    const int32_t value = GetNumberParam(&r);
    auto* s = reinterpret_cast<ACTNUMINPUT*>(CreateAction(ACTST_NUMINPUT));
    if (s) {
        // Room for the longer of the two limits: -5 to 1200 needs 4 digits. The row is then
        // centred on x 320, here from 272 to 367.
        const int digits = std::max(CountDigits(nMin), CountDigits(nMax));
        s->nValue = s->nStart = value;
        s->nMin = nMin;
        s->nMax = nMax;
        s->byDigits = static_cast<uint8_t>(digits);
        s->nTask = ScreenTaskOf(g_lpActiveTask);
        s->nX = static_cast<int16_t>(320 - 12 * digits);
        s->nY = 216;
        std::memcpy(s->target.abyRef, c + 8, 12);
    }
    return OpenScreen(c, 100);
}

int CmdInputString(const uint8_t* c) {
    RedrawAllActions(1, 1, 0);
    const PARAMREF r = OperandRef(c + 8);
    if (!Resolves(PARAMTYPE_STRING, r)) {
        DebugTrace("%s", "文字列输入画面：储存目标档案位置不正确。\n"_cp936);
        return EVRET_NEXT;
    }
    const PARAMDEF* def = GetParamRefDef(&r);
    if (auto* s = reinterpret_cast<ACTSTRINPUT*>(CreateAction(ACTST_STRINPUT))) {
        // Without a definition the maximum is 0 here, while the player information screen falls
        // back to 12.
        s->nMax = def ? def->nMax : 0;
        s->nTask = ScreenTaskOf(g_lpActiveTask);
        std::memcpy(s->target.abyRef, c + 8, 12);
        const char* text = GetStringParam(&r);
        StrCopyLimit(s->szText, text ? text : "", STRINPUT_BUFFER);
    }
    return OpenScreen(c, 110);
}

// Picks the month the calendar opens on. If the range touches at least two months, the chosen
// month and the one after it both lie inside it. For January to March, a today in February gives
// February, in March also February, and in May January. A range within one month gives that month.
uint32_t CalendarFirstMonth(uint32_t dwToday, uint32_t dwStart, uint32_t dwEnd) {
    const uint32_t t = MonthNumber(dwToday), s = MonthNumber(dwStart), e = MonthNumber(dwEnd);
    uint32_t d = dwStart;
    if (t >= s && t + 1 <= e) d = dwToday;
    else if (t == e && s < t) {
        d = dwToday;
        DecMonth(&d);
    }
    // Only year and month matter from here, so the day becomes 1 and the weekday is worked out
    // anew.
    d = PackDate(DateYear(d), DateMonth(d), 1);
    UpdateWeekday(&d);
    return d;
}

int CmdCalendarScreen(const uint8_t* c) {
    uint32_t dwKind = LoadU16(c + 20);
    // Unknown kinds become 0 here as well, so the action's dwMode agrees with the range that
    // CalendarRange chose.
    if (dwKind > 3) dwKind = 0;
    const uint16_t wFlags = LoadU16(c + 22), wCondition = LoadU16(c + 24);
    uint32_t dwStart = 0, dwEnd = 0;
    CalendarRange(c, dwKind, &dwStart, &dwEnd);
    const PARAMREF target = OperandRef(c + 8);
    const int bTarget = !IsNoTarget(c + 8);
    if (bTarget && !Resolves(PARAMTYPE_DATE, target)) {
        DebugTrace("%s", "月历画面：储存目标档案位置不正确。\n"_cp936);
        return EVRET_NEXT;
    }
    // With flag bit 0 the screen is skipped when exactly one day of the range qualifies: that day
    // is stored and the event goes on.
    if (bTarget && (wFlags & 1)) {
        uint32_t found = 0, count = 0, d = dwStart;
        // A start without a year or with a month outside 1-12 cannot be walked; the count stays 0
        // and the screen opens.
        if (DateYear(d) != 0 && DateMonth(d) >= 1 && DateMonth(d) <= 12) {
            for (;;) {
                if (DateOnly(d) > DateOnly(dwEnd)) break;
                // Only the first hit is kept. The second one ends the walk, since the choice is
                // then the player's.
                if (DayQualifies(d, wCondition, dwKind) && ++count == 1) found = d;
                if (count >= 2) break;
                const uint32_t before = d;
                NextDay(&d);
                if (d == before) break;  // the date limit
            }
        }
        if (count == 1) {
            SetDateParam(&target, found);
            return EVRET_NEXT;
        }
    }
    RedrawAllActions(1, 1, 0);
    if (auto* a = reinterpret_cast<ACTCALENDAR*>(CreateAction(ACTST_CALENDAR))) {
        std::memcpy(a->target.abyRef, c + 8, 12);
        a->dwFirst = dwStart;
        a->dwLast = dwEnd;
        a->dwMode = dwKind;
        a->wDayCondition = wCondition;
        a->dwShown = CalendarFirstMonth(Today(), dwStart, dwEnd);
        a->nTask = ScreenTaskOf(g_lpActiveTask);
    }
    return OpenScreen(c, 120);
}

int CmdCallCharacterScreen(const uint8_t* c) {
    RedrawAllActions(1, 1, 0);
    const uint32_t dwMask = LoadU32(c + 20);
    const int32_t nSwitch = LoadI32(c + 24);
    uint32_t n = 0;
    const VBUFFER* list = GetGameBlock(GF_BLOCK_CHR_CHRLIST);
    // The list stops at CHRSCREEN_MAX characters, and the end entry is written after them, so
    // g_ChrScreenList needs one element more than that.
    for (uint32_t i = 0; list && i < list->dwCount && n < CHRSCREEN_MAX; ++i) {
        uint32_t len = 0;
        const uint8_t* item = GetBlockItem(list, i, &len);
        if (!item || len < 4) continue;
        const uint32_t chr = LoadU32(item);
        const int32_t group = ChrGroupWord(chr);
        // -1 has to be tested by itself: with all its bits set it would pass any nonzero mask. A
        // mask of 0 matches nobody.
        if (group == -1 || (static_cast<uint32_t>(group) & dwMask) == 0) continue;
        if (nSwitch != -1) {
            // The switch is read for this character, so the same switch number can admit one and
            // drop another. -1 asks for no switch.
            const PARAMREF sw = SingleRef(PARAMKIND_CHARACTER, static_cast<uint32_t>(nSwitch), chr);
            if (!GetSwitchParam(&sw)) continue;
        }
        g_ChrScreenList[n++] = CHRSCREENENTRY{static_cast<int32_t>(chr), GetAffectionLevel(chr)};
    }
    // An entry with character -1 ends the list.
    g_ChrScreenList[n] = CHRSCREENENTRY{-1, 0};
    if (n == 0) {
        DebugLog(5, "%s", "角色画面：没有显示对象角色。\n"_cp936);
        return EVRET_NEXT;
    }
    const int bTarget = !IsNoTarget(c + 8);
    const PARAMREF target = OperandRef(c + 8);
    // Bit 0 of byte 30 skips the screen when a single character is left, and stores that character
    // directly.
    if (bTarget && (c[30] & 1) && n == 1) {
        // Parameters hold the character's number, not its index; CmdShowProfile turns it back with
        // NumberToIndex.
        SetNumberParam(&target, IndexToNumber(g_ChrScreenList[0].nCharacter));
        DebugLog(5, "%s", "角色画面：只显示一位对象角色。\n"_cp936);
        return EVRET_NEXT;
    }
    if (bTarget && !Resolves(PARAMTYPE_NUMBER, target)) {
        DebugTrace("%s", "角色画面：储存目标档案位置不正确。\n"_cp936);
        return EVRET_NEXT;
    }
    if (auto* a = reinterpret_cast<ACTCHARASCREEN*>(CreateAction(ACTST_CHARASCREEN))) {
        std::memcpy(a->target.abyRef, c + 8, 12);
        a->byFlags = c[28] & 3;
        a->byCount = static_cast<uint8_t>(n);
        a->wSelection = 0xFFFF;
        a->nTask = ScreenTaskOf(g_lpActiveTask);
    }
    return OpenScreen(c, 140);
}

int CmdInputPlayerInfo(const uint8_t* c) {
    const uint32_t dwFields = LoadU32(c + 8) & 0x1F;
    // No field chosen: the task's state is left alone and no action is created.
    if (dwFields == 0) return EVRET_DISPATCH;
    RedrawAllActions(1, 1, 0);
    if (auto* p = reinterpret_cast<ACTPROFILEINPUT*>(CreateAction(ACTST_PROFILEINPUT))) {
        p->dwFields = dwFields;
        // Fields B, A, C: the player's text parameters 0, 1, 2 and the modes 2, 3, 4.
        static constexpr struct {
            uint32_t dwFlag;
            int nIndex;
            uint32_t dwParam;
            uint8_t byMode;
        } kFields[3] = {{PROFILE_FIELD_B, 1, 0, 2}, {PROFILE_FIELD_A, 0, 1, 3}, {PROFILE_FIELD_C, 2, 2, 4}};
        int nOrder = 0;
        for (const auto& f : kFields) {
            if (!(dwFields & f.dwFlag)) continue;
            PROFILEFIELD& field = p->fields[f.nIndex];
            const char* label = GetPlayerParamName(f.dwParam);
            StrCopyLimit(field.szLabel, label ? label : "", PROFILE_TEXT_LIMIT + 1);
            const PARAMREF r = SingleRef(PARAMKIND_PLAYER, f.dwParam);
            const char* text = GetStringParam(&r);
            StrCopyLimit(field.szValue, text ? text : "", PROFILE_TEXT_LIMIT + 1);
            const PARAMDEF* def = Resolves(PARAMTYPE_STRING, r) ? GetParamRefDef(&r) : nullptr;
            // A parameter that does not resolve to a string, or has no definition, gets a maximum
            // of 12.
            field.nMax = def ? def->nMax : 12;
            p->abyOrder[nOrder++] = f.byMode;
        }
        p->abyOrder[nOrder] = 0;
        p->byFirstMode = p->abyOrder[0];
        // Builds the chain of text fields, indexed by mode - 2 and ended by 0. With A and C chosen
        // the order is 3, 4, 0, so the first mode is 3, abyFollow[1] is 4 and abyFollow[2] is 0.
        for (int i = 0; i < nOrder; ++i) p->abyFollow[p->abyOrder[i] - 2] = p->abyOrder[i + 1];
        p->byTextFields = nOrder > 0;
        p->bySecondPage = (dwFields & (PROFILE_BIRTHDAY | PROFILE_BLOODTYPE)) != 0;
        const PARAMREF birthday = SingleRef(PARAMKIND_PLAYER, 40);
        const DATESLOT* d = GetDateParam(&birthday);
        const SYSSETTING* s = GetSysSetting();
        // Without a stored birthday the start date of the settings is offered, and 0 if there are
        // no settings either.
        p->dwBirthday = d ? d->dwDate : (s ? s->dwStartDate : 0);
        const PARAMREF blood = SingleRef(PARAMKIND_PLAYER, 4);
        p->byBloodType = ReadBloodType(GetStringParam(&blood));
        p->nTask = ScreenTaskOf(g_lpActiveTask);
    }
    return OpenScreen(c, 160);
}

int CmdShowProfile(const uint8_t* c) {
    int32_t chr;
    // Bit 0 of the word at byte 4 says how the character is given: through a number parameter, or
    // as an index at byte 8.
    if (LoadU32(c + 4) & 1) {
        const PARAMREF r = OperandRef(c + 8);
        if (!Resolves(PARAMTYPE_NUMBER, r)) {
            DebugTrace("%s", "个人资料画面：角色指定设定(以数值型参数指定)不正确。\n"_cp936);
            return EVRET_NEXT;
        }
        chr = NumberToIndex(GetNumberParam(&r));
    } else {
        chr = LoadI32(c + 8);
    }
    // A negative index is refused before the cast, which would otherwise make it a huge character
    // number.
    const int32_t group = chr >= 0 ? ChrGroupWord(static_cast<uint32_t>(chr)) : -1;
    if (group == -1) {
        DebugTrace("个人资料画面：角色指定设定(ID:%u)不正确。\n"_cp936, static_cast<unsigned>(chr));
        return EVRET_NEXT;
    }
    // The lowest set bit of the group's bits 0-2 decides which profile composition is used: group
    // 6 gives 1, the second one. With none of the three set it is the first.
    const int nth = (group & 1) ? 0 : (group & 2) ? 1 : (group & 4) ? 2 : 0;
    int32_t scrn = -1;
    const VBUFFER* block = GetGameBlock(GF_BLOCK_SCRN_SCRN);
    for (int32_t i = 0, seen = 0; block && static_cast<uint32_t>(i) < block->dwCount; ++i) {
        const uint8_t* r = GetScrnRecord(i);
        if (!r || LoadU32(r) != 4) continue;
        // Only compositions whose first word is 4 are counted, and the count is compared before it
        // goes up, so nth 0 takes the first of them.
        if (seen++ == nth) {
            scrn = i;
            break;
        }
    }
    if (scrn < 0) {
        DebugTrace("%s", "个人资料画面：找不到所指定的画面构成。\n"_cp936);
        return EVRET_NEXT;
    }
    RedrawAllActions(1, 1, 0);
    GetSnapshotAction();
    if (auto* p = reinterpret_cast<ACTPROFILE*>(CreateAction(ACTST_PROFILE))) {
        p->nCharacter = chr;
        // The hide flags are copied here because they are cleared below, before the composition
        // changes.
        p->abyHide[0] = static_cast<uint8_t>(g_bHidePartsA);
        p->abyHide[1] = static_cast<uint8_t>(g_bHidePartsB);
        p->abyHide[2] = static_cast<uint8_t>(g_bHidePartsC);
        CHR_STATUS* st = GetChrStatus(chr);
        // The current expression must be saved before the next line replaces it with the one
        // FindChrExpr gives.
        p->nExpression = st ? st->nExpression : 0;
        if (st) st->nExpression = FindChrExpr(chr, 0);
    }
    g_bHidePartsA = g_bHidePartsB = g_bHidePartsC = 0;
    EngineChangeScrn(static_cast<uint32_t>(scrn));
    FindChrView(chr, 1);
    // Rendered last, once the new composition and the character's view are in place.
    RenderProfileSnapshot();
    // Set directly and not through OpenScreen, since this command has no caption: byte 4 holds its
    // flags.
    if (g_lpActiveTask) g_lpActiveTask->dwState = 170;
    return EVRET_DISPATCH;
}
