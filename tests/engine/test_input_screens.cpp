// The input screens' handlers on small games: the calendar's grid against <chrono>, its first month
// and range kinds, the blood type, the character list, the profile's pages, and the map's spots and
// region lookups.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/map_screen.h"
#include "engine/screen_commands.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "presentation/text_entry.h"
#include "tests/support/cp936_decode_check.h"
#include "tests/support/frame_driver.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/input_screen_recorder.h"

namespace {

using gamefile::Builder;
using gamefile::Command;
using gamefile::Event;
namespace chr = std::chrono;

// Fixture for calling one screen handler directly. Pointer and buttons live in the global g_Input,
// and text entry and the map screen keep state of their own, so a test starts with these reset. A
// test sets the input with Press or Hover, calls Run once for each handler call it wants, then
// reads the action's fields or what rec collected.
class HandlerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_Input = INPUTSTATE{};
        ResetTextEntryForTest();
        ResetMapScreenForTest();
    }
    // The screens' state goes first, while the engine set up beneath them still stands.
    void TearDown() override {
        ResetTextEntryForTest();
        ResetMapScreenForTest();
        EngineTest::TearDown();
    }
    // Sets current and pressed alike, so the handler sees a button that went down just now.
    // Nothing here clears it afterwards; a test that wants an idle pointer next has to call Hover.
    void Press(int32_t x, int32_t y, uint32_t bits = INPUT_DECIDE) {
        g_Input.x = x;
        g_Input.y = y;
        g_Input.current = g_Input.pressed = bits;
    }
    void Hover(int32_t x, int32_t y) {
        g_Input.x = x;
        g_Input.y = y;
        g_Input.current = g_Input.pressed = 0;
    }
    // Wraps the action in a walk record on the stack and calls the handler once. The action list
    // itself is not walked here, so a test controls exactly how often the handler runs.
    template <typename Handler>
    void Run(ACTION* a, Handler h) {
        ACTWALK w{a, nullptr};
        h(&w);
    }
    InputScreenRecorder rec;
};

// Creates a calendar action for the range first to last, opened at the month of shown. The dates
// get their weekday here, so callers pass plain PackDate values.
ACTCALENDAR* Calendar(uint32_t first, uint32_t last, uint32_t shown) {
    auto* c = reinterpret_cast<ACTCALENDAR*>(CreateAction(ACTST_CALENDAR));
    // Twelve 0xFF bytes stand for a reference without a target. A test that wants the chosen day
    // stored overwrites them with a real PARAMREF.
    std::memset(c->target.abyRef, 0xFF, 12);
    c->dwFirst = PackDateWithWeekday(first);
    c->dwLast = PackDateWithWeekday(last);
    c->dwShown = PackDateWithWeekday(shown);
    return c;
}

// Recomputes each day's place, weekday and cell number with <chrono> and compares them with the
// recorded drawing calls, so the expected values do not come from the engine's own date code.
TEST_F(HandlerTest, TheCalendarGridPlacesEveryDayAsTheCivilCalendarDoes) {
    ASSERT_EQ(Load(Builder()), 1);
    // Months starting on each weekday, February 2000, 2100 and 2004.
    std::vector<chr::year_month> months;
    // The months of 2001 begin on all seven weekdays between them, from Sunday (April, July) to
    // Saturday (September), so each possible first column is covered.
    for (unsigned m = 1; m <= 12; ++m) months.push_back(chr::year{2001} / chr::month{m});
    months.push_back(chr::year{2000} / chr::February);
    // 2100 is divisible by 100 but not by 400 and has a February of 28 days, while 2000 has 29. A
    // plain divide-by-four rule would pass for 2000 and 2004 but fail here.
    months.push_back(chr::year{2100} / chr::February);
    months.push_back(chr::year{2004} / chr::February);
    for (const chr::year_month& ym : months) {
        InitActionList();
        const uint32_t first = PackDate(static_cast<uint32_t>(int(ym.year())), unsigned(ym.month()), 1);
        // The range encloses the tested months completely, so each day must get the in-range frame
        // 178 and none the frame 179 that marks days outside.
        ACTCALENDAR* c = Calendar(PackDate(1990, 1, 1), PackDate(2200, 1, 1), first);
        rec.Clear();
        Hover(0, 0);
        Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
        // c_encoding counts Sunday as 0, which makes this the column of the 1st in a grid that
        // begins with Sunday.
        const unsigned start = chr::weekday{chr::sys_days{ym / 1}}.c_encoding();
        const unsigned last = unsigned((ym / chr::last).day());
        for (unsigned d = 1; d <= last; ++d) {
            // Places run from 0, left to right and then down, in steps of 38 and 50. In April 2001
            // the 1st is a Sunday, so start is 0 and the 15th has place 14: column 0, row 2, which
            // gives x 24 and y 244.
            const unsigned p = start + d - 1;
            const int32_t x = 138 - 114 + 38 * int32_t(p % 7), y = 144 + 50 * int32_t(p / 7);
            const unsigned wd = chr::weekday{chr::sys_days{ym / chr::day{d}}}.c_encoding();
            // The day numbers come in three runs of 31 cells: weekdays from 187, Saturdays from
            // 218, Sundays from 249. Saturday 2001/04/07 is therefore 6 + 187 + 31 = 224.
            const uint32_t cell = d - 1 + 187 + (wd == 0 ? 62 : wd == 6 ? 31 : 0);
            EXPECT_TRUE(rec.HasCell(cell, x + 1, y + 2, 113)) << int(ym.year()) << "/" << unsigned(ym.month()) << "/" << d;
            EXPECT_TRUE(rec.HasCell(178, x, y, 112)) << d;
        }
        // The month's cell and no day beyond the last.
        EXPECT_TRUE(rec.HasCell(101 + unsigned(ym.month()), 162, 92, 112));
        EXPECT_FALSE(rec.HasCell(last + 187, 0, 0));
    }
}

// Covers a calendar with a target: the range limits both the frames and the clicks, and a valid
// click stores the date and ends the screen.
TEST_F(HandlerTest, ACalendarRangeWithinOneMonthHasNoArrowsAndItsOtherDaysTakeNoClick) {
    Builder b;
    // The target has to be a date variable, because the chosen day is read back through
    // GetDateParam.
    b.Variable(3000, gamefile::DateParam(0));
    ASSERT_EQ(Load(b), 1);
    ACTCALENDAR* c = Calendar(PackDate(2000, 4, 10), PackDate(2000, 4, 20), PackDate(2000, 4, 1));
    const PARAMREF target = SingleRef(PARAMKIND_VARIABLE, 3000);
    std::memcpy(c->target.abyRef, &target, 12);
    Hover(0, 0);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    EXPECT_TRUE(rec.Of("cell").size() > 0);
    // The range begins and ends in April, so there is no month to move to on either side and
    // neither arrow may be drawn.
    EXPECT_FALSE(rec.HasCell(2, 24, 48));
    EXPECT_FALSE(rec.HasCell(3, 592, 48));
    // 2000/04/01 is a Saturday: place 6, frame 179 (outside the range).
    EXPECT_TRUE(rec.HasCell(187 + 31, 24 + 38 * 6 + 1, 146, 113));
    EXPECT_TRUE(rec.HasCell(179, 24 + 38 * 6, 144, 112));
    // A click on the 9th does nothing; on the 15th (Saturday, place 20) it stores with its weekday.
    const int32_t x9 = 24 + 38 * (14 % 7), y9 = 144 + 50 * (14 / 7);
    Press(x9 + 5, y9 + 5);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    EXPECT_EQ(c->byDone, 0);
    const int32_t x15 = 24 + 38 * (20 % 7), y15 = 144 + 50 * (20 / 7);
    rec.Clear();
    // The cell of the 15th starts at x 252, y 244. The press lands 35 and 47 into its 38 by 50
    // area, close to the far corner, so nearly the whole cell must take the click.
    Press(x15 + 35, y15 + 47);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    EXPECT_EQ(c->byDone, 1);
    // The fourth PackDate argument is the weekday, 6 for Saturday. The stored value has to carry
    // it, not just year, month and day.
    EXPECT_EQ(GetDateParam(&target)->dwDate, PackDate(2000, 4, 15, 6));
    EXPECT_EQ(rec.Sounds(), std::vector<int>{1});
    EXPECT_EQ(log.Count(" # 选择：2000/04/15\n"_cp936), 1u);
}

// Birthday marks: a character's with switch 58 on, none with it off; the player's own.
TEST_F(HandlerTest, CalendarMarksBirthdays) {
    Builder b;
    b.Sys().startDate = gamefile::Date(2000, 4, 1);
    b.Sys().patches.push_back({1028, gamefile::Bytes{0x03}});
    b.CharParam(32, gamefile::DateParam());
    b.CharParam(58, gamefile::SwitchParam(0));
    b.PlayerParam(40, gamefile::DateParam(gamefile::Date(1990, 4, 20)));
    gamefile::Character on, off;
    // The birthdays lie in 1985 and 1990 while the calendar shows 2000, so a mark depends on month
    // and day and not on the year.
    on.values[32] = gamefile::DateParam(gamefile::Date(1985, 4, 15));
    on.values[58] = gamefile::SwitchParam(1);
    off.values[32] = gamefile::DateParam(gamefile::Date(1985, 4, 16));
    b.AddCharacter(0, on).AddCharacter(1, off);
    ASSERT_EQ(Load(b), 1);
    ACTCALENDAR* c = Calendar(PackDate(2000, 4, 1), PackDate(2000, 4, 30), PackDate(2000, 4, 1));
    Hover(0, 0);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    // Gives the position of a day's birthday mark, 5 and 21 inside the day's cell. The 15th has
    // place 20, column 6 and row 2, so its mark is at x 257, y 265.
    auto at = [](int day) {
        const int p = 6 + day - 1;  // 2000/04/01 is a Saturday
        return std::pair<int32_t, int32_t>{24 + 38 * (p % 7) + 5, 144 + 50 * (p / 7) + 21};
    };
    EXPECT_TRUE(rec.HasCell(287, at(15).first, at(15).second, 113));
    EXPECT_FALSE(rec.HasCell(287, at(16).first, at(16).second));
    // The player's mark is cell 286, next to the characters' 287, so the two kinds stay
    // distinguishable.
    EXPECT_TRUE(rec.HasCell(286, at(20).first, at(20).second, 113));
    EXPECT_EQ(rec.Of("cell").size() > 0, true);
}

// April has a neighbour in the range on both sides, March and May, so both arrows show. Moving by
// arrow or key must change only the month and leave the screen open.
TEST_F(HandlerTest, CalendarArrowsAndKeysMoveOneMonthWithoutSelecting) {
    ASSERT_EQ(Load(Builder()), 1);
    ACTCALENDAR* c = Calendar(PackDate(2000, 3, 10), PackDate(2000, 8, 1), PackDate(2000, 4, 1));
    Hover(0, 0);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    EXPECT_TRUE(rec.HasCell(2, 24, 48, 111));
    EXPECT_TRUE(rec.HasCell(3, 592, 48, 111));
    Press(30, 50);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    EXPECT_EQ(DateMonth(c->dwShown), 3u);
    EXPECT_EQ(c->byDone, 0);  // no target: only a click off the arrows ends it
    Press(0, 0, INPUT_RIGHT);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    EXPECT_EQ(DateMonth(c->dwShown), 4u);
    EXPECT_EQ(c->byDone, 0);
    // x 300 is right of the day grid, which ends at 24 + 7 * 38 = 290, and also away from the
    // arrows. Without a target such a click is enough to close the calendar.
    Press(300, 300);
    Run(reinterpret_cast<ACTION*>(c), ActCalendarScreen);
    EXPECT_EQ(c->byDone, 1);
}

// Pins the month shown first. A today before the range gives the start's month, and one inside
// normally its own. In the second row today is in the range's last month, June, and the result is
// May; in the last row start and end share April, so it stays April.
TEST(CalendarFirstMonth, ByMonthNumbers) {
    const struct {
        uint32_t today, start, end, month;
    } rows[] = {
        {PackDate(2000, 4, 15), PackDate(2000, 3, 10), PackDate(2000, 6, 1), 4},
        {PackDate(2000, 6, 15), PackDate(2000, 3, 10), PackDate(2000, 6, 20), 5},
        {PackDate(2000, 1, 15), PackDate(2000, 3, 10), PackDate(2000, 6, 1), 3},
        {PackDate(2000, 4, 15), PackDate(2000, 4, 10), PackDate(2000, 4, 20), 4},
    };
    for (const auto& r : rows) {
        const uint32_t d = CalendarFirstMonth(r.today, r.start, r.end);
        EXPECT_EQ(DateMonth(d), r.month);
        EXPECT_EQ(DateDay(d), 1u);
    }
}

// Reading accepts the full-width letters and, for AB, plain letters in the listed spellings.
// Whatever else the table holds, such as a plain B, a full-width ＡＢ, null or an empty text, falls
// back to type 0. An out-of-range type such as 7 is also written as type 0.
TEST(BloodType, ReadAndStoredTexts) {
    const struct {
        const char* text;
        uint8_t type;
    } rows[] = {{"Ａ"_cp936, 0}, {"Ｂ"_cp936, 1}, {"AB", 2}, {"ab", 2}, {"aB", 2}, {"Ｏ"_cp936, 3},
                {"B", 0},        {"ＡＢ"_cp936, 0}, {nullptr, 0}, {"", 0}};
    for (const auto& r : rows) EXPECT_EQ(ReadBloodType(r.text), r.type) << (r.text ? r.text : "NULL");
    EXPECT_EQ(std::string(BloodTypeText(0)), IconvUtf8ToCp936("Ａ"));
    EXPECT_EQ(std::string(BloodTypeText(1)), IconvUtf8ToCp936("Ｂ"));
    EXPECT_EQ(std::string(BloodTypeText(2)), "AB");
    EXPECT_EQ(std::string(BloodTypeText(3)), IconvUtf8ToCp936("Ｏ"));
    EXPECT_EQ(std::string(BloodTypeText(7)), IconvUtf8ToCp936("Ａ"));
    // Reading and writing back normalises the spelling: ab becomes type 2, which is written as AB.
    EXPECT_EQ(std::string(BloodTypeText(ReadBloodType("ab"))), "AB");
}

// Starts from 31 January, a day February lacks. Choosing February must pull the day back to 29 in
// 2000 and 28 in 2001, and the weekday must be packed anew for the corrected date.
TEST_F(HandlerTest, ProfileMonthChoiceLimitsTheDayToTheMonth) {
    ASSERT_EQ(Load(Builder()), 1);
    for (uint32_t year : {2000u, 2001u}) {
        InitActionList();
        auto* p = reinterpret_cast<ACTPROFILEINPUT*>(CreateAction(ACTST_PROFILEINPUT));
        p->dwFields = PROFILE_BIRTHDAY;
        p->byPage = 1;
        p->dwBirthday = PackDateWithWeekday(PackDate(year, 1, 31));
        Press(200, 90);  // the month window opens its chooser
        Run(reinterpret_cast<ACTION*>(p), ActProfileInput);
        ASSERT_EQ(p->byChooser, 3);
        Press(152 + 10, 132 + 10);  // February: i = 1
        Run(reinterpret_cast<ACTION*>(p), ActProfileInput);
        EXPECT_EQ(p->byChooser, 0);
        EXPECT_EQ(p->dwBirthday, PackDateWithWeekday(PackDate(year, 2, year == 2000 ? 29 : 28)));
    }
}

// OK leads to page 1 only if a second page exists, otherwise straight to 2. The back button is
// then tried from page 1, which is why the loop skips it without a second page.
TEST_F(HandlerTest, ProfileOkAndBackButtons) {
    ASSERT_EQ(CreateTaskBuffers(), 1);
    ASSERT_EQ(Load(Builder()), 1);
    SelectMainTask();
    for (int second : {0, 1}) {
        InitActionList();
        auto* p = reinterpret_cast<ACTPROFILEINPUT*>(CreateAction(ACTST_PROFILEINPUT));
        p->dwFields = PROFILE_FIELD_B | (second ? uint32_t{PROFILE_BLOODTYPE} : 0u);
        p->bySecondPage = static_cast<uint8_t>(second);
        p->byFirstMode = 2;
        p->nTask = -1;
        Press(300, 420, INPUT_MOUSEL | INPUT_DECIDE);
        Run(reinterpret_cast<ACTION*>(p), ActProfileInput);
        EXPECT_EQ(p->byPage, second ? 1 : 2);
        if (!second) continue;
        // Back acts on the main task's state, so a known value is set first; the change from 164
        // to 161 can then only come from this press.
        g_lpMainTask->dwState = 164;
        rec.Clear();
        Press(370, 420, INPUT_MOUSEL | INPUT_DECIDE);
        Run(reinterpret_cast<ACTION*>(p), ActProfileInput);
        EXPECT_EQ(g_lpMainTask->dwState, 161u);
        EXPECT_EQ(rec.Sounds(), std::vector<int>{2});
    }
}

// A label is right-aligned to x 216 with 24 per column: two columns start at 216 - 48 = 168. The
// highlighted area reaches 12 beyond the text on each side, from 156 up to but not including 228
// across, and from 156 up to but not including 204 down.
TEST_F(HandlerTest, ProfileLabelsEndAt216AndHighlightWithinTheirEdges) {
    ASSERT_EQ(Load(Builder()), 1);
    auto* p = reinterpret_cast<ACTPROFILEINPUT*>(CreateAction(ACTST_PROFILEINPUT));
    p->dwFields = PROFILE_FIELD_B;
    std::strcpy(p->fields[1].szLabel, "名字"_cp936);  // 4 bytes: 2 columns, x 168
    const struct {
        int32_t x, y;
        int lit;
    } rows[] = {{156, 156, 1}, {155, 168, 0}, {227, 203, 1}, {228, 180, 0}, {200, 204, 0}, {200, 155, 0}};
    for (const auto& r : rows) {
        rec.Clear();
        Hover(r.x, r.y);
        Run(reinterpret_cast<ACTION*>(p), ActProfileInput);
        const std::vector<RecordedCall> w = rec.Of("window");
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w[0].a, 168);
        EXPECT_EQ(w[0].b, 168);
        EXPECT_EQ(w[0].e / 1000, r.lit) << r.x << "," << r.y;
        // The second window stays at x 252, whatever the length of the label before it.
        EXPECT_EQ(w[1].a, 252);
    }
}

// The caret follows the byte length, as a Chinese character takes two bytes and two half-width
// steps. The text has 2 + 4 + 1 = 7 bytes, so the caret stands at 32 + 7 * 12 = 116.
TEST_F(HandlerTest, TheStringCaretStandsAfterTheTextsWidth) {
    ASSERT_EQ(Load(Builder()), 1);
    auto* s = reinterpret_cast<ACTSTRINPUT*>(CreateAction(ACTST_STRINPUT));
    const std::string text = "ab" + IconvUtf8ToCp936("张三") + "c";
    std::memcpy(s->szText, text.data(), text.size());
    Run(reinterpret_cast<ACTION*>(s), ActStringInput);
    const std::vector<RecordedCall> f = rec.Of("fill");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].a, 116);
    EXPECT_EQ(f[0].b, 216);
    EXPECT_EQ(f[0].c, 12);
    EXPECT_EQ(f[0].d, 24);
    EXPECT_EQ(f[0].e >> 32, 127);
}

// The character list: 10 entries page as 8 and 2; keys wrap and warp the pointer.
TEST_F(HandlerTest, CharacterListPagesAndKeys) {
    ASSERT_EQ(CreateTaskBuffers(), 1);
    ASSERT_EQ(Load(Builder()), 1);
    SelectMainTask();
    for (int i = 0; i < 10; ++i) g_ChrScreenList[i] = CHRSCREENENTRY{i, 0};
    // An entry with -1 follows the ten real ones and closes the list.
    g_ChrScreenList[10] = CHRSCREENENTRY{-1, 0};
    auto* c = reinterpret_cast<ACTCHARASCREEN*>(CreateAction(ACTST_CHARASCREEN));
    std::memset(c->target.abyRef, 0xFF, 12);
    c->byCount = 10;
    // 0xFFFF means that no row is selected. The handler also returns to it when the page changes.
    c->wSelection = 0xFFFF;
    Hover(0, 0);
    Run(reinterpret_cast<ACTION*>(c), ActCharacterScreen);
    EXPECT_EQ(rec.Of("window").size(), 8u);
    EXPECT_TRUE(rec.HasCell(3, 592, 36, 123));
    EXPECT_FALSE(rec.HasCell(2, 24, 36));
    // Up from none takes the first, up from the first the last; the pointer follows.
    Press(0, 0, INPUT_UP);
    Run(reinterpret_cast<ACTION*>(c), ActCharacterScreen);
    EXPECT_EQ(c->wSelection, 0);
    // Rows are 48 apart and the first is at 300 - 24 * 8 = 108, so the last of eight is at 108 +
    // 336 = 444.
    EXPECT_EQ(g_Input.y, 300 - 24 * 8);
    rec.Clear();
    // Presses at the place the pointer was just moved to, which is on row 0. Hovering would select
    // row 0 again, so the key has to win over the pointer for the selection to reach 7.
    Press(g_Input.x, g_Input.y, INPUT_UP);
    Run(reinterpret_cast<ACTION*>(c), ActCharacterScreen);
    EXPECT_EQ(c->wSelection, 7);
    EXPECT_EQ(g_Input.y, 300 - 24 * 8 + 48 * 7);
    // The old pointer position did not take the selection back in the same frame.
    EXPECT_TRUE(rec.Sounds().empty());
    Press(0, 0, INPUT_RIGHT);
    Run(reinterpret_cast<ACTION*>(c), ActCharacterScreen);
    EXPECT_EQ(c->byFirst, 8);
    EXPECT_EQ(c->wSelection, 0xFFFF);
    rec.Clear();
    Hover(0, 0);
    Run(reinterpret_cast<ACTION*>(c), ActCharacterScreen);
    EXPECT_EQ(rec.Of("window").size(), 2u);
    EXPECT_TRUE(rec.HasCell(2, 24, 36, 123));
    EXPECT_FALSE(rec.HasCell(3, 592, 36));
    // A page arrow's press never also ends a list without a target.
    g_lpMainTask->dwState = 143;
    // The point is on the left arrow at 24, 36. The list has no target, so a press elsewhere could
    // close it; here only the page may change and the task state must stay 143.
    Press(30, 40);
    Run(reinterpret_cast<ACTION*>(c), ActCharacterScreen);
    EXPECT_EQ(c->byFirst, 0);
    EXPECT_EQ(g_lpMainTask->dwState, 143u);
}

// A region byte counts as a spot only below 32: 31 is returned, 32 and 255 give MAPSPOT_NONE. Both
// coordinates need their own check, since x 640 in row 0 would otherwise address the first byte of
// row 1.
TEST(MapScreen, RegionLookupsStayInsideThePlane) {
    std::vector<uint8_t> plane(640 * 480, 255);
    plane[479 * 640 + 639] = 3;
    plane[10] = 32;
    plane[11] = 31;
    EXPECT_EQ(MapSpotAt(plane.data(), 639, 479), 3u);
    EXPECT_EQ(MapSpotAt(plane.data(), 11, 0), 31u);
    for (auto [x, y] : {std::pair{640, 0}, {0, 480}, {-1, 0}, {0, -1}, {10, 0}, {5, 5}})
        EXPECT_EQ(MapSpotAt(plane.data(), x, y), MAPSPOT_NONE) << x << "," << y;
    EXPECT_EQ(MapSpotAt(nullptr, 1, 1), MAPSPOT_NONE);
}

// The upper row 24 gives way to 432 while the mouse is above y 120, and the lower row 432 gives
// way to 24 from y 360 on. The pairs sit right at both limits.
TEST(MapScreen, CaptionRowsMoveAwayFromTheMouse) {
    EXPECT_EQ(MapCaptionRow(24, 119), 432);
    EXPECT_EQ(MapCaptionRow(24, 120), 24);
    EXPECT_EQ(MapCaptionRow(432, 360), 24);
    EXPECT_EQ(MapCaptionRow(432, 359), 432);
}

// Each row holds left, top, right, bottom and the expected answer. An area needs a positive width
// and height, and its edges must fit signed 16-bit values; the last row shows that the full span
// is still accepted.
TEST(MapScreen, OnlyAreasThePrimitiveHoldsAreDrawn) {
    const int32_t rows[][5] = {{0, 0, 10, 10, 1},          {10, 0, 10, 10, 0},      {0, 10, 10, 10, 0},
                               {-32768, 0, 32767, 5, 1},   {-40000, 0, 10, 10, 0},  {0, 0, 70000, 10, 0},
                               {-32768, -32768, 32767, 32767, 1}};
    for (const auto& r : rows) EXPECT_EQ(MapAreaDrawable(r), r[4]) << r[0] << "," << r[2];
}

// Spots of a composition against a map record: conditions, links one step deep, missing records.
TEST_F(HandlerTest, MapSpotsResolveTheirLinksOneStep) {
    Builder b;
    // Builds a spot record with the fields this test needs: flags at byte 4, where bit 0 disables
    // the spot, the name's number at 12 and the linked spot's number at 20.
    auto spot = [](uint32_t kind, uint16_t flags, uint32_t name, uint32_t linked) {
        gamefile::Bytes s = gamefile::Spot(kind);
        gamefile::PutU16(s, 4, flags);
        gamefile::PutU32(s, 12, name);
        gamefile::PutU32(s, 20, linked);
        return s;
    };
    b.AddSpot(0, spot(1, 0, 0, 0));      // usable
    b.AddSpot(1, spot(1, 1, 1, 1));      // disabled
    b.AddSpot(2, spot(3, 0, 2, 0));      // link to 0: acts as 0 with its own name
    b.AddSpot(3, spot(3, 0, 3, 2));      // link to a link
    b.AddSpot(4, spot(3, 0, 4, 4));      // link to itself
    b.AddSpot(5, spot(3, 0, 5, 1));      // link to an unusable spot
    b.AddSpot(6, spot(3, 0, 6, 99));     // link past the block
    b.Block(gamefile::kBlockSpotNames, gamefile::StringList({"s0", "s1", "s2", "s3", "s4", "s5", "s6"}));
    ASSERT_EQ(Load(b), 1);
    // The composition's spot list begins at byte 600 and has 32 numbers of four bytes, so it ends
    // exactly at 728. Unused places hold -1, and number 40 has no record among the seven added.
    std::vector<uint8_t> scrn(728, 0);
    const int32_t spots[8] = {0, 1, 2, 3, 4, 5, 6, 40};
    for (uint32_t i = 0; i < 32; ++i) {
        const int32_t n = i < 8 ? spots[i] : -1;
        std::memcpy(scrn.data() + 600 + 4 * i, &n, 4);
    }
    std::vector<uint8_t> record(MAP_RECORD_SIZE, 0);
    for (uint32_t i = 0; i < 9; ++i) {
        // Each area gets a right edge above zero, from 5 upwards, so a zero found there afterwards
        // shows that resolving cleared it.
        const int32_t area[4] = {int32_t(10 * i), 0, int32_t(10 * i + 5), 5};
        std::memcpy(record.data() + 4 + 152 * i, area, 16);
    }
    const uint32_t usable = ResolveMapSpots(scrn.data(), record.data());
    EXPECT_EQ(usable, 2u);
    // Slot 2 resolves to spot 0, the target of its link. Slot 3 fails although spot 2 is usable,
    // because spot 2 is itself a link and links are followed one step only.
    const int32_t want[9] = {0, -1, 0, -1, -1, -1, -1, -1, -1};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(GetResolvedSpot(i), want[i]) << i;
        int32_t area[4];
        std::memcpy(area, record.data() + 4 + 152 * i, 16);
        EXPECT_EQ(area[2] != 0, want[i] >= 0) << i;
        if (want[i] < 0) {
            // A slot that does not resolve is also disabled in the working copy, so code that
            // looks only at the flag agrees with the resolved number.
            EXPECT_EQ(GetWorkingSpot(i)[4] & 1, 1) << i;
        }
    }
    // The link keeps its own name.
    EXPECT_EQ(gamefile::GetU32(gamefile::Bytes(GetWorkingSpot(2), GetWorkingSpot(2) + 192), 12), 2u);
    // The count equals the number of failing links, slots 3 to 6. The disabled spot, the missing
    // record and the empty place add no further line.
    EXPECT_EQ(log.Count(" # 地图据点的动作内容不正确。"_cp936), 4u);
}

}  // namespace
