/*
 * Draws and runs the input screens for numbers, text, dates, characters, profiles and the map, one
 * handler call per frame. A handler casts the walked action to its own record, draws through the
 * replaceable table g_Calls, and where it takes clicks compares g_Input with fixed screen
 * rectangles. A choice goes into the record, into the game parameter named by a stored reference,
 * or into the state of the owning task. A used click polls the input again, so code that reads
 * g_Input later in the frame no longer sees the press, whereas flags read beforehand keep their
 * value.
 */
#include "presentation/input_screens.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "engine/command_input.h"
#include "engine/map_screen.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "foundation/str_util.h"
#include "engine/condition.h"
#include "gamedata/calendar.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"
#include "media/sound_channel.h"
#include "platform/cp936_text.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/standins.h"
#include "presentation/system_graphic.h"
#include "presentation/text_entry.h"
#include "presentation/text_window.h"

// An entry with nCharacter -1 ends the list, hence the extra element and the initial value, which
// is an empty list.
CHRSCREENENTRY g_ChrScreenList[CHRSCREEN_MAX + 1] = {{-1, 0}};

namespace {

void DefaultCell(uint32_t dwCell, int32_t x, int32_t y, uint32_t dwSlot) { DrawSystemGraphicCell(dwCell, x, y, dwSlot, 0); }
// Stretches the whole picture over the given rectangle. A handle without a slot or without pixels
// draws nothing.
void DefaultSprite(uint32_t dwSlot, uint32_t hPicture, int32_t x, int32_t y, int32_t w, int32_t h) {
    const PICTURE_SLOT* s = GetPictureSlot(hPicture);
    if (!s || !s->base) return;
    InsertSpritePrim(dwSlot, s, x, y, w, h, 0, 0, s->width, s->height, 255, 0, 0, 0);
}
void DefaultSurface(uint32_t dwSurface, uint32_t dwSlot) {
    auto* p = static_cast<SURFACEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SURFACEPRIM)));
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    p->head.byType = PRIM_SURFACE;
    p->rcSource = DisplayRect{0, 0, 640, 480};
    p->dwSurface = dwSurface;
    p->rcDest = DisplayRect{0, 0, 640, 480};
    AddPrim(g_OrderTable, dwSlot, p);
}

// The handlers' way to drawing, sound, cursor and input. An entry may be null: the wrappers and
// handlers then skip that call.
INPUTSCREENCALLS g_Calls = DefaultInputScreenCalls();

void Cell(uint32_t c, int32_t x, int32_t y, uint32_t slot) {
    if (g_Calls.lpfnDrawCell) g_Calls.lpfnDrawCell(c, x, y, slot);
}
void Window(TEXTWINDOW* w, uint32_t slot) {
    if (g_Calls.lpfnDrawTextWindow) g_Calls.lpfnDrawTextWindow(w, slot);
}
void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t slot) {
    if (g_Calls.lpfnAddFill) g_Calls.lpfnAddFill(x, y, w, h, colour, slot);
}
void Sound(int n) {
    if (g_Calls.lpfnPlaySystemSound) g_Calls.lpfnPlaySystemSound(n);
}
// With a null entry g_Input stays as it is, and a used press remains visible to the tests that
// follow.
void Poll() {
    if (g_Calls.lpfnUpdateInput) g_Calls.lpfnUpdateInput();
}
// A used click: sound 1 and the input polled again, so the press is not seen twice.
void UsedClick() {
    Sound(1);
    Poll();
}

int Decide() { return (g_Input.pressed & INPUT_DECIDE) != 0; }
// All four edges belong to the rectangle, so a 48-pixel cell at x = 296 is tested as 296 to 343.
int MouseIn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return g_Input.x >= left && g_Input.x <= right && g_Input.y >= top && g_Input.y <= bottom;
}

// The window is a local and holds lpText as a bare pointer, so the draw call has to finish with
// both before it returns.
void WindowAt(const char* lpText, int32_t x, int32_t y, uint32_t dwColumns, int bHighlight) {
    TEXTWINDOW w = InputTextWindow(lpText, x, y, dwColumns, bHighlight);
    Window(&w, 123);
}

PARAMREF RefOf(const STOREDREF& r) { return OperandRef(r.abyRef); }
// The four bytes at offset 4 of the stored reference decide: 0xFFFFFFFF means that no parameter
// receives the choice. They are copied out because the byte array need not be aligned for a
// uint32_t.
int HasTarget(const STOREDREF& r) {
    uint32_t n;
    std::memcpy(&n, r.abyRef + 4, 4);
    return n != 0xFFFFFFFFu;
}

// Numbers months consecutively across years: December 1999 gives 24000 and January 2000 gives
// 24001.
uint32_t MonthIndex(uint32_t d) { return DateYear(d) * 12 + DateMonth(d); }
// Drops the low five bits, so that dates differing only there compare equal.
uint32_t DayOnly(uint32_t d) { return d & ~0x1Fu; }

// ---------------------------------------------------------------- calendar

constexpr int32_t kPanelBase[2] = {138, 458};

// Both ends of the range count as selectable. In mode 1 a day that already has an appointment is
// refused unless bit 0 of byCalendarFlags is set; missing system settings count as that bit being
// off.
int IsSelectableDay(const ACTCALENDAR* c, uint32_t dwDate) {
    if (DayOnly(dwDate) < DayOnly(c->dwFirst) || DayOnly(dwDate) > DayOnly(c->dwLast)) return 0;
    if (!CheckDayCondition(dwDate, c->wDayCondition)) return 0;
    const SYSSETTING* s = GetSysSetting();
    if (c->dwMode == 1 && !(s && (s->byCalendarFlags & 1)) && FindAppointment(-1, dwDate, nullptr, 1, 0)) return 0;
    return 1;
}

// The year is ignored, so the day recurs annually. A null slot or a date of 0 matches nothing.
int SameMonthDay(const DATESLOT* d, uint32_t dwDate) {
    return d && d->dwDate != 0 && DateMonth(d->dwDate) == DateMonth(dwDate) && DateDay(d->dwDate) == DateDay(dwDate);
}

// The month and day of each existing character's birthday whose switch 58 is on, read once a frame.
std::vector<uint32_t> g_Birthdays;

// Rebuilds the list that DrawMarks searches. Both depend on bit 1 (value 2) of byCalendarDisplay,
// so the list must be gathered before the panels are drawn.
void GatherBirthdays() {
    g_Birthdays.clear();
    const VBUFFER* list = GetGameBlock(GF_BLOCK_CHR_CHRLIST);
    for (uint32_t i = 0; list && i < list->dwCount; ++i) {
        uint32_t len = 0;
        const uint8_t* item = GetBlockItem(list, i, &len);
        if (!item || len < 4) continue;
        uint32_t chr;
        std::memcpy(&chr, item, 4);
        const CHRRECORD* r = GetChrRecord(chr);
        if (!r || r->nUsed == -1) continue;
        const PARAMREF sw = SingleRef(PARAMKIND_CHARACTER, 58, chr);
        const PARAMREF bd = SingleRef(PARAMKIND_CHARACTER, 32, chr);
        const DATESLOT* d = GetDateParam(&bd);
        // Month and day are packed into one number for a quick comparison, the day in the low five
        // bits: 25 December is 12 * 32 + 25 = 409. DrawMarks builds its key in the same way.
        if (GetSwitchParam(&sw) && d && d->dwDate != 0) g_Birthdays.push_back(DateMonth(d->dwDate) << 5 | DateDay(d->dwDate));
    }
}

// Puts the marks of one day at a single spot, so several can lie on top of each other. Which kinds
// appear depends on bits of byCalendarDisplay; the holiday's own mark is drawn regardless of them.
void DrawMarks(uint32_t dwDate, int32_t x, int32_t y) {
    const SYSSETTING* s = GetSysSetting();
    const uint8_t byFlags = s ? s->byCalendarDisplay : 0;
    const int32_t mx = x + 5, my = y + 21;
    if ((byFlags & 4) && FindAppointment(-1, dwDate, nullptr, 1, 0)) Cell(285, mx, my, 113);
    if (byFlags & 2) {
        const uint32_t md = DateMonth(dwDate) << 5 | DateDay(dwDate);
        for (uint32_t b : g_Birthdays)
            if (b == md) Cell(287, mx, my, 113);
    }
    if (byFlags & 1) {
        const PARAMREF bd = SingleRef(PARAMKIND_PLAYER, 40, 0xFFFFFFFFu);
        if (SameMonthDay(GetDateParam(&bd), dwDate)) Cell(286, mx, my, 113);
    }
    // Marks 0-9 are the mark cells; a larger number would name another cell.
    if (const HOLIDAY* h = FindHoliday(dwDate, 8); h && h->byMark <= 9) Cell(285 + h->byMark, mx, my, 113);
}

// Draws one month and handles a click on its days in the same pass. Panel 0 shows dwShown, panel 1
// the month after it, worked out on a copy so that dwShown stays put.
void DrawPanel(ACTCALENDAR* c, int nPanel, int bClicked) {
    const int32_t b = kPanelBase[nPanel];
    uint32_t dwMonth = c->dwShown;
    if (nPanel == 1) IncMonth(&dwMonth);
    TEXTWINDOW frame = InputTextWindow(nullptr, b - 122, 90, 12, 0);
    frame.byRows = 15;
    Window(&frame, 111);
    const uint32_t year = DateYear(dwMonth), month = DateMonth(dwMonth);
    // An invalid month leaves the frame empty. Past this point the month is 1 to 12, which the
    // cell numbers and the calendar functions rely on.
    if (year == 0 || month < 1 || month > 12) return;
    uint32_t y4 = year % 10000;
    // Four digits from right to left, zeros included. For 2005 the first pass draws cell 91 + 5 =
    // 96 at b - 14.
    for (int k = 3; k >= 0; --k) {
        Cell(91 + y4 % 10, b - 50 + 12 * k, 92, 112);
        y4 /= 10;
    }
    Cell(101, b, 92, 112);
    Cell(101 + month, b + 24, 92, 112);
    Cell(114, b + 62, 92, 112);
    for (int d = 0; d < 7; ++d) Cell(180 + d, b - 114 + 38 * d, 118, 112);
    const int days = GetDaysOfMonth(static_cast<int>(year), static_cast<int>(month));
    const int first = GetWeekday(static_cast<int>(year), static_cast<int>(month), 1);
    for (int day = 1; day <= days; ++day) {
        // Position in a grid of seven columns. If the 1st falls on weekday 3, day 10 has p = 12:
        // column 5, row 1, so x = b + 76 and y = 194. The column is also the weekday.
        const int p = first + day - 1;
        const int32_t x = b - 114 + 38 * (p % 7), y = 144 + 50 * (p / 7);
        const int weekday = p % 7;
        const uint32_t dwDate = PackDate(year, month, static_cast<uint32_t>(day), static_cast<uint32_t>(weekday));
        // Three runs of 31 day cells follow each other: ordinary days from 187, Saturdays from
        // 218, Sundays and holidays from 249. A holiday on a Saturday takes the last run.
        uint32_t cell = static_cast<uint32_t>(day - 1) + 187;
        if (weekday == 0 || IsHoliday(dwDate)) cell += 62;
        else if (weekday == 6) cell += 31;
        Cell(cell, x + 1, y + 2, 113);
        uint8_t code = 0;
        if (GetWeatherEx(dwDate, &code) == 1 && code <= 4) Cell(280 + code, x + 17, y + 2, 113);
        DrawMarks(dwDate, x, y);
        const int bSelectable = IsSelectableDay(c, dwDate);
        Cell(bSelectable ? 178 : 179, x, y, 112);
        // bClicked was read before the panels and stays set for both, so byDone is what prevents a
        // second date from being written. Without a target the click is left to ActCalendarScreen.
        if (bClicked && bSelectable && HasTarget(c->target) && !c->byDone && MouseIn(x, y, x + 35, y + 47)) {
            const PARAMREF r = RefOf(c->target);
            SetDateParam(&r, dwDate);
            DebugLog(5, " # 选择：%04u/%02u/%02u\n"_cp936, year, month, static_cast<unsigned>(day));
            UsedClick();
            c->byDone = 1;
        }
    }
}

// ---------------------------------------------------------------- profile

const char* const kMonthTexts[12] = {
    " １ 月"_cp936, " ２ 月"_cp936, " ３ 月"_cp936, " ４ 月"_cp936, " ５ 月"_cp936, " ６ 月"_cp936,
    " ７ 月"_cp936, " ８ 月"_cp936, " ９ 月"_cp936, "１０月"_cp936, "１１月"_cp936, "１２月"_cp936,
};
const char* const kDayTexts[31] = {
    " １ 日"_cp936, " ２ 日"_cp936, " ３ 日"_cp936, " ４ 日"_cp936, " ５ 日"_cp936, " ６ 日"_cp936, " ７ 日"_cp936,
    " ８ 日"_cp936, " ９ 日"_cp936, "１０日"_cp936, "１１日"_cp936, "１２日"_cp936, "１３日"_cp936, "１４日"_cp936,
    "１５日"_cp936, "１６日"_cp936, "１７日"_cp936, "１８日"_cp936, "１９日"_cp936, "２０日"_cp936, "２１日"_cp936,
    "２２日"_cp936, "２３日"_cp936, "２４日"_cp936, "２５日"_cp936, "２６日"_cp936, "２７日"_cp936, "２８日"_cp936,
    "２９日"_cp936, "３０日"_cp936, "３１日"_cp936,
};
const char* const kChoiceTexts[31] = {
    " １ "_cp936, " ２ "_cp936, " ３ "_cp936, " ４ "_cp936, " ５ "_cp936, " ６ "_cp936, " ７ "_cp936, " ８ "_cp936,
    " ９ "_cp936, "１０"_cp936, "１１"_cp936, "１２"_cp936, "１３"_cp936, "１４"_cp936, "１５"_cp936, "１６"_cp936,
    "１７"_cp936, "１８"_cp936, "１９"_cp936, "２０"_cp936, "２１"_cp936, "２２"_cp936, "２３"_cp936, "２４"_cp936,
    "２５"_cp936, "２６"_cp936, "２７"_cp936, "２８"_cp936, "２９"_cp936, "３０"_cp936, "３１"_cp936,
};
// The order is the value of byBloodType and agrees with BloodTypeText: 0 A, 1 B, 2 AB, 3 O.
const char* const kBloodChoices[4] = {" Ａ "_cp936, " Ｂ "_cp936, " AB "_cp936, " Ｏ "_cp936};

// Fields B, A, C on page 0: their index in the record, row and text-entry mode.
struct ProfileRow {
    uint32_t dwFlag;
    int nIndex;
    int32_t nY;
    uint8_t byMode;
};
constexpr ProfileRow kProfileRows[3] = {
    {PROFILE_FIELD_B, 1, 168, 2}, {PROFILE_FIELD_A, 0, 240, 3}, {PROFILE_FIELD_C, 2, 312, 4}};

void ProfilePage0(ACTPROFILEINPUT* p) {
    for (const ProfileRow& row : kProfileRows) {
        if (!(p->dwFields & row.dwFlag)) continue;
        PROFILEFIELD& f = p->fields[row.nIndex];
        // Half the byte length, rounded up, gives 24-pixel columns, and the label is right-aligned
        // to x = 216. A label of 5 bytes takes 3 columns and starts at 216 - 72 = 144.
        const uint32_t cols = (static_cast<uint32_t>(strnlen(f.szLabel, PROFILE_TEXT_BUFFER)) + 1) / 2;
        const int32_t x = 216 - 24 * static_cast<int32_t>(cols);
        const int bHover = g_Input.x >= x - 12 && g_Input.x <= 227 && g_Input.y >= row.nY - 12 && g_Input.y < row.nY + 36;
        WindowAt(f.szLabel, x, row.nY, cols, bHover);
        WindowAt(f.szValue, 252, row.nY, 12, 0);
        // A caret right behind the value, shown on the row whose mode the text entry is currently
        // in.
        if (g_byInputMode == row.byMode) Fill(252 + InputTextWidth(f.szValue), row.nY, 12, 21, 0xFFFFFFFFu, 127);
    }
}

// byChooser selects what lies below the two fields: 3 the grid of months, 4 the grid of days,
// otherwise nothing. The fields' own clicks are tested last, after both grids have returned, so
// they do not react while a grid is open.
void ProfileBirthday(ACTPROFILEINPUT* p) {
    const uint32_t month = DateMonth(p->dwBirthday), day = DateDay(p->dwBirthday);
    const int bMonthOk = month >= 1 && month <= 12, bDayOk = day >= 1 && day <= 31;
    WindowAt("生日"_cp936, 56, 82, 3, 0);
    const int bOnMonth = MouseIn(164, 70, 259, 117), bOnDay = MouseIn(284, 70, 379, 117);
    WindowAt(bMonthOk ? kMonthTexts[month - 1] : "", 176, 82, 3, bOnMonth);
    WindowAt(bDayOk ? kDayTexts[day - 1] : "", 296, 82, 3, bOnDay);
    if (p->byChooser == 3) {
        for (uint32_t i = 0; i < 12; ++i) {
            const int32_t x = static_cast<int32_t>(i % 6) * 96 + 56, y = static_cast<int32_t>(i / 6) * 72 + 132;
            const int bOn = MouseIn(x - 12, y - 12, x + 48 + 11, y + 24 + 11);
            WindowAt(kChoiceTexts[i], x, y, 2, bOn || i + 1 == month);
            if (bOn && Decide()) {
                const int year = static_cast<int>(DateYear(p->dwBirthday));
                // The day is fitted to the new month: 31 January changed to April becomes the
                // 30th, and an unset day 0 becomes 1. The lower bound of 1 keeps the limit usable
                // even if no day count comes back.
                const uint32_t last = static_cast<uint32_t>(std::max(GetDaysOfMonth(year, static_cast<int>(i + 1)), 1));
                p->dwBirthday = PackDate(DateYear(p->dwBirthday), i + 1, std::min(std::max(day, 1u), last));
                // No weekday is passed to PackDate here, so it has to be brought up to date for
                // the new date.
                UpdateWeekday(&p->dwBirthday);
                p->byChooser = 0;
                UsedClick();
            }
        }
        return;
    }
    if (p->byChooser == 4) {
        const int days = bMonthOk ? GetDaysOfMonth(static_cast<int>(DateYear(p->dwBirthday)), static_cast<int>(month)) : 0;
        for (int i = 0; i < days && i < 31; ++i) {
            // Eight days to a row: the 10th has i = 9 and stands at x = 96, y = 186.
            const int32_t x = (i % 8) * 80 + 16, y = (i / 8) * 54 + 132;
            const int bOn = MouseIn(x - 12, y - 12, x + 48 + 11, y + 24 + 11);
            WindowAt(kChoiceTexts[i], x, y, 2, bOn || static_cast<uint32_t>(i + 1) == day);
            if (bOn && Decide()) {
                p->dwBirthday = PackDate(DateYear(p->dwBirthday), month, static_cast<uint32_t>(i + 1));
                UpdateWeekday(&p->dwBirthday);
                p->byChooser = 0;
                UsedClick();
            }
        }
        return;
    }
    if (Decide() && (bOnMonth || bOnDay)) {
        p->byChooser = bOnMonth ? 3 : 4;
        UsedClick();
    }
}

void ProfileBloodType(ACTPROFILEINPUT* p) {
    WindowAt("血型"_cp936, 56, 360, 3, 0);
    for (uint8_t i = 0; i < 4; ++i) {
        const int32_t x = 176 + 96 * i;
        const int bOn = MouseIn(164 + 96 * i, 348, 235 + 96 * i, 395);
        WindowAt(kBloodChoices[i], x, 360, 2, bOn || p->byBloodType == i);
        if (bOn && Decide()) {
            // The polling in UsedClick keeps the remaining choices, and the page button tested
            // later, from reacting to the same press.
            p->byBloodType = i;
            UsedClick();
        }
    }
}

// ---------------------------------------------------------------- character list

int32_t ChrListCount(const ACTCHARASCREEN* c) {
    // The count ends at the -1 entry, at byCount or at CHRSCREEN_MAX, whichever comes first.
    int32_t n = 0;
    while (n < static_cast<int32_t>(CHRSCREEN_MAX) && n < c->byCount && g_ChrScreenList[n].nCharacter != -1) ++n;
    return n;
}

}  // namespace

INPUTSCREENCALLS DefaultInputScreenCalls() {
    INPUTSCREENCALLS c{};
    c.lpfnDrawCell = DefaultCell;
    c.lpfnDrawTextWindow = DrawTextWindow;
    c.lpfnAddFill = AddFillPrim;
    c.lpfnAddSprite = DefaultSprite;
    c.lpfnAddSurface = DefaultSurface;
    c.lpfnPlaySystemSound = PlaySystemSound;
    c.lpfnSetCursorPosition = SetCursorPosition;
    c.lpfnSetCursorOverride = [](int nRow) { SetCursorOverride(nRow); };
    c.lpfnClearCursorOverride = ClearCursorOverride;
    c.lpfnUpdateInput = UpdateInput;
    return c;
}

// Returns the table that was in force, so a caller can put it back with a second call.
INPUTSCREENCALLS SetInputScreenCalls(const INPUTSCREENCALLS& calls) {
    const INPUTSCREENCALLS previous = g_Calls;
    g_Calls = calls;
    return previous;
}

const INPUTSCREENCALLS& GetInputScreenCalls() { return g_Calls; }

// Builds a reference to one parameter. Fields not set here are zero, and the range end is
// 0xFFFFFFFF.
PARAMREF SingleRef(uint8_t byKind, uint32_t dwNumber, uint32_t dwCharacter) {
    PARAMREF r{};
    r.byKind = byKind;
    r.byAddressing = PARAMADDR_SINGLE;
    r.dwNumber = dwNumber;
    r.dwCharacter = dwCharacter;
    r.dwRangeEnd = 0xFFFFFFFFu;
    return r;
}

// The index is what a screen stores in place of a pointer. Null and tasks outside the asynchronous
// ones give -1, which ScreenTask turns into the main task.
int8_t ScreenTaskOf(const TASK* t) {
    for (int32_t i = 0; i < static_cast<int32_t>(ASYNC_TASK_MAX); ++i)
        if (t != nullptr && GetAsyncTask(i) == t) return static_cast<int8_t>(i);
    return -1;
}

// The result can be null, so callers test it before they set a state.
TASK* ScreenTask(int8_t nTask) { return nTask < 0 ? g_lpMainTask : GetAsyncTask(nTask); }

// A one-row window clipped to the 640 x 480 screen. The text is referenced, not copied, and must
// outlive the drawing. Columns are capped at 255 because the field is one byte.
TEXTWINDOW InputTextWindow(const char* lpText, int32_t x, int32_t y, uint32_t dwColumns, int bHighlight) {
    TEXTWINDOW w{};
    w.wFlags = TWFLAG_ALWAYS;
    w.nX = static_cast<int16_t>(x);
    w.nY = static_cast<int16_t>(y);
    w.byColumns = static_cast<uint8_t>(std::min<uint32_t>(dwColumns, 255));
    w.byRows = 1;
    w.byColourRow = bHighlight ? 1 : 0;
    w.byFont = 2;
    w.lpText = lpText;
    w.nClipWidth = 640;
    w.nClipHeight = 480;
    if (bHighlight) SetTextWindowHighlight(&w);
    return w;
}

// Counts 12 pixels per byte, so a two-byte character is 24 wide and a full-width letter followed
// by an ASCII digit gives 36. The loop depends on a character length of at least 1 before the
// terminator.
int32_t InputTextWidth(const char* lpText) {
    int32_t w = 0;
    if (!lpText) return 0;
    for (const char* p = lpText; *p;) {
        const size_t n = Cp936CharLength(p);
        w += 12 * static_cast<int32_t>(n);
        p += n;
    }
    return w;
}

void ActNumberInput(ACTWALK* lpWalk) {
    auto* n = reinterpret_cast<ACTNUMINPUT*>(lpWalk->lpCurrent);
    const int32_t count = std::min<int32_t>(n->byDigits, 10);
    for (int32_t i = 0; i < count; ++i) {
        Cell(4, n->nX + 24 * i, n->nY - 24, 125);
        Cell(5, n->nX + 24 * i, n->nY + 24, 125);
    }
    Cell(n->nValue < 0 ? 73 : 72, n->nX - 24, n->nY, 125);
    // Widened to 64 bits before the sign is dropped, because the smallest 32-bit value has no
    // positive counterpart in 32 bits.
    int64_t v = n->nValue;
    if (v < 0) v = -v;
    // Fills the places from the right, with leading zeros: 45 in three places shows 045. Digits
    // beyond the places are not drawn, so 1234 would show 234.
    for (int32_t i = count - 1; i >= 0; --i) {
        Cell(62 + static_cast<uint32_t>(v % 10), n->nX + 24 * i, n->nY, 125);
        v /= 10;
    }
    Cell(6, 296, n->nY + 72, 125);
    if (auto* c = reinterpret_cast<ACTCURSOR*>(FindAction(ACTST_CURSOR))) c->byShown = 1;
}

void ActStringInput(ACTWALK* lpWalk) {
    auto* s = reinterpret_cast<ACTSTRINPUT*>(lpWalk->lpCurrent);
    // The width loop and the window's text run to a terminator, so one is forced into the last
    // byte before either uses the buffer.
    s->szText[STRINPUT_BUFFER - 1] = '\0';
    WindowAt(s->szText, 32, 216, 24, 0);
    Fill(32 + InputTextWidth(s->szText), 216, 12, 24, 0xFFFFFFFFu, 127);
}

// Turns the pages and decides what a press means for the rest of the frame: one spent on an arrow
// clears byClicked, another decide press sets it for the day cells. It therefore has to run before
// the panels are drawn.
void CalendarNavigation(ACTCALENDAR* c) {
    const int bDecide = Decide();
    int bUsed = 0;
    if (MonthIndex(c->dwShown) > MonthIndex(c->dwFirst)) {
        Cell(2, 24, 48, 111);
        if ((g_Input.pressed & INPUT_LEFT) || (bDecide && MouseIn(24, 48, 47, 71))) {
            DecMonth(&c->dwShown);
            bUsed = 1;
        }
    }
    uint32_t dwNext = c->dwShown;
    IncMonth(&dwNext);
    // The second panel already shows dwNext, so paging stops when that reaches the last month.
    // With June as the last month, April may advance to May, and May, shown beside June, may not.
    if (!bUsed && MonthIndex(dwNext) < MonthIndex(c->dwLast)) {
        Cell(3, 592, 48, 111);
        if ((g_Input.pressed & INPUT_RIGHT) || (bDecide && MouseIn(592, 48, 615, 71))) {
            IncMonth(&c->dwShown);
            bUsed = 1;
        }
    }
    if (bUsed) {
        UsedClick();
        c->byClicked = 0;
    } else {
        c->byClicked = bDecide ? 1 : 0;
    }
}

void ActCalendarScreen(ACTWALK* lpWalk) {
    auto* c = reinterpret_cast<ACTCALENDAR*>(lpWalk->lpCurrent);
    CalendarNavigation(c);
    const SYSSETTING* s = GetSysSetting();
    if (s && (s->byCalendarDisplay & 2)) GatherBirthdays();
    const int bClicked = c->byClicked;
    for (int panel = 0; panel < 2; ++panel) DrawPanel(c, panel, bClicked);
    // With no parameter to fill, the calendar is just being viewed, and a click anywhere but on an
    // arrow closes it.
    if (bClicked && !HasTarget(c->target)) c->byDone = 1;
}

// Shows up to eight characters a page. wSelection counts within the page and is 0xFFFF for none;
// byChosen counts within the whole list. The steps go from keys to paging to rows, because paging
// makes the selection meaningless.
void ActCharacterScreen(ACTWALK* lpWalk) {
    auto* c = reinterpret_cast<ACTCHARASCREEN*>(lpWalk->lpCurrent);
    const int bDecide = Decide();
    const int32_t total = ChrListCount(c);
    // Falls back to the first page when the list is now shorter than the page start, which also
    // keeps n from going negative.
    if (c->byFirst >= total) c->byFirst = 0;
    const int32_t n = std::min(total - c->byFirst, 8);
    int bKeyMoved = 0;
    if (n > 0 && (g_Input.pressed & (INPUT_UP | INPUT_DOWN))) {
        int32_t i = c->wSelection;
        // The first key press selects the top row whichever key it was. After that the selection
        // wraps around at both ends.
        if (c->wSelection == 0xFFFF || i >= n) i = 0;
        else if (g_Input.pressed & INPUT_UP) i = i == 0 ? n - 1 : i - 1;
        else i = i == n - 1 ? 0 : i + 1;
        c->wSelection = static_cast<uint16_t>(i);
        // Puts the cursor at half the height of the selected row. With n = 4 and i = 1 the row's
        // text starts at y = 240 and the cursor goes to 252.
        if (g_Calls.lpfnSetCursorPosition) g_Calls.lpfnSetCursorPosition(320, 300 - 24 * n + 48 * i);
        // g_Input still holds the mouse position from before the cursor was moved, so hovering
        // must not override the key's selection in this frame.
        bKeyMoved = 1;
    }
    int bPaged = 0;
    if (c->byFirst > 0) {
        Cell(2, 24, 36, 123);
        if ((g_Input.pressed & INPUT_LEFT) || (bDecide && MouseIn(24, 36, 47, 59))) {
            c->byFirst = static_cast<uint8_t>(std::max(c->byFirst - 8, 0));
            bPaged = 1;
        }
    }
    if (!bPaged && c->byFirst + 8 < total) {
        Cell(3, 592, 36, 123);
        if ((g_Input.pressed & INPUT_RIGHT) || (bDecide && MouseIn(592, 36, 615, 59))) {
            c->byFirst = static_cast<uint8_t>(c->byFirst + 8);
            bPaged = 1;
        }
    }
    if (bPaged) {
        // A row number of the old page would point at another character on the new one. The rows
        // are drawn again from the next frame on.
        c->wSelection = 0xFFFF;
        UsedClick();
        return;
    }
    // Flag bits 0 and 1 each reserve one column in front of the name.
    const uint32_t marks = (c->byFlags & 1u) + (c->byFlags >> 1 & 1u);
    int bOnEntry = 0;
    for (int32_t i = 0; i < n; ++i) {
        const CHRSCREENENTRY& e = g_ChrScreenList[c->byFirst + i];
        char text[64] = {};
        for (uint32_t k = 0; k < marks; ++k) std::strcat(text, "□"_cp936);
        const PARAMREF r = SingleRef(PARAMKIND_CHARACTER, 3, static_cast<uint32_t>(e.nCharacter));
        const char* name = GetStringParam(&r);
        // The name is cut at a character boundary so that marks and name together take at most 2 *
        // marks + 2 * (18 - marks) = 36 bytes, well within text. A null name counts as empty.
        const size_t keep = Cp936CutLength(name ? name : "", 2 * (18 - marks));
        std::strncat(text, name ? name : "", keep);
        const int32_t cols = 16 + static_cast<int32_t>(marks);
        // Centres the row: two marks make it 432 wide and start it at 104, none 384 and 128. Rows
        // are 48 apart, and the block is centred vertically around y = 300.
        const int32_t x = (640 - (24 * static_cast<int32_t>(marks) + 384)) / 2, y = 288 - 24 * n + 48 * i;
        const int bOn = MouseIn(x - 12, y - 12, x + 24 * cols + 11, y + 24 + 11);
        if (bOn) bOnEntry = 1;
        WindowAt(text, x, y, static_cast<uint32_t>(cols), bOn || c->wSelection == i);
        // Drawn over the first reserved column. Clamping keeps the icon within cells 82 to 90
        // whatever the entry holds.
        if (c->byFlags & 1) Cell(82 + static_cast<uint32_t>(std::clamp(e.nIcon, 0, 8)), x, y, 125);
        if (!bOn) continue;
        if (bDecide) {
            c->byChosen = static_cast<uint8_t>(c->byFirst + i);
            UsedClick();
        } else if (!bKeyMoved && c->wSelection != i) {
            c->wSelection = static_cast<uint16_t>(i);
            Sound(0);
        }
    }
    // bDecide was read at the top, so it still holds after UsedClick has polled. Without a target
    // a decide press anywhere moves the task on to state 142; with one, the press must be on a
    // row, and that character's number is stored first.
    if (!bDecide) return;
    TASK* t = ScreenTask(c->nTask);
    if (!HasTarget(c->target)) {
        if (t) t->dwState = 142;
    } else if (bOnEntry) {
        const PARAMREF r = RefOf(c->target);
        SetNumberParam(&r, IndexToNumber(g_ChrScreenList[c->byChosen].nCharacter));
        if (t) t->dwState = 142;
    }
}

// byPage 0 shows the text fields, 1 the birthday and blood type, and from 2 on the screen draws
// nothing more.
void ActProfileInput(ACTWALK* lpWalk) {
    auto* p = reinterpret_cast<ACTPROFILEINPUT*>(lpWalk->lpCurrent);
    if (p->byPage == 0) {
        ProfilePage0(p);
    } else if (p->byPage == 1) {
        if (p->dwFields & PROFILE_BIRTHDAY) ProfileBirthday(p);
        if (p->dwFields & PROFILE_BLOODTYPE) ProfileBloodType(p);
    }
    if (p->byPage >= 2) return;
    Cell(6, 296, 416, 125);
    // Read after the page's own controls have run, so a click they used does not also press the
    // button.
    const int bLeft = (g_Input.pressed & INPUT_MOUSEL) != 0;
    if (bLeft && MouseIn(296, 416, 343, 439)) {
        p->byPage = (p->byPage == 0 && p->bySecondPage) ? 1 : 2;
        UsedClick();
        return;
    }
    // The second button exists on page 1 alone, and there only with a non-zero byFirstMode. It
    // leaves byPage as it is and hands control to the task through state 161.
    if (p->byPage == 1 && p->byFirstMode != 0) {
        Cell(7, 360, 416, 125);
        if (bLeft && MouseIn(360, 416, 407, 439)) {
            if (TASK* t = ScreenTask(p->nTask)) t->dwState = 161;
            Sound(2);
        }
    }
}

void ActMapScreen(ACTWALK* lpWalk) {
    auto* m = reinterpret_cast<ACTMAPSCREEN*>(lpWalk->lpCurrent);
    // Dropped every frame and set again below while a usable spot is hovered, so the cursor
    // returns to normal as soon as the mouse leaves it.
    if (g_Calls.lpfnClearCursorOverride) g_Calls.lpfnClearCursorOverride();
    const uint8_t* record = GetMapRecordData(m->dwMapRecord);
    if (m->byHovered < MAPSPOT_COUNT && record) {
        const uint8_t* spot = GetWorkingSpot(m->byHovered);
        int32_t rc[4];
        // Spot records are 152 bytes apart after a 4-byte head, so spot 3 is read at offset 460.
        // The copy avoids an unaligned read; the four numbers are used as left, top, right and
        // bottom.
        std::memcpy(rc, record + 4 + 152 * m->byHovered, 16);
        // A spot with bit 0 or bit 2 set in its byte 4 gets neither picture nor cursor change.
        if (spot && !(spot[4] & 5) && MapAreaDrawable(rc)) {
            if (g_Calls.lpfnAddSprite)
                g_Calls.lpfnAddSprite(3, 0x80000000u + m->byHovered, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
            if (g_Calls.lpfnSetCursorOverride) g_Calls.lpfnSetCursorOverride(1);
        }
    }
    // The composition's part groups and widgets stay visible under the map: a plain visit.
    uint32_t* link = &g_lpActionList;
    // link is the address of the field that names the current action, which lets the walk continue
    // after a deletion. The guard ends the loop even if the links should form a circle.
    for (uint32_t guard = 0; guard < ACTION_MAX * 4; ++guard) {
        ACTION* a = ActionFromIndex(*link);
        if (!a) break;
        const uint16_t s = a->wState;
        if (s == ACTST_PARTS_A || s == ACTST_PARTS_B || s == ACTST_PARTS_C || s == ACTST_WIDGET) {
            ACTWALK w{a, link};
            ExecuteAction(&w);
            if (!w.lpCurrent) continue;  // deleted: the link now names the successor
        }
        link = &a->lpNext;
    }
}

// Numbers outside 1 to 3 read as type A, the same default that ReadBloodType falls back on.
const char* BloodTypeText(uint32_t dwType) {
    switch (dwType) {
        case 1: return "Ｂ"_cp936;
        case 2: return "AB";
        case 3: return "Ｏ"_cp936;
        default: return "Ａ"_cp936;
    }
}

// The inverse of BloodTypeText, ignoring case. Null or unknown text gives 0, so a caller can't
// tell it from a real type A.
uint8_t ReadBloodType(const char* lpText) {
    if (!lpText) return 0;
    for (uint8_t i = 0; i < 4; ++i)
        if (Cp936EqualNoCase(lpText, BloodTypeText(i))) return i;
    return 0;
}
