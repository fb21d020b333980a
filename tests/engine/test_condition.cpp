// Conditions: every kind against a fixture game, the percent draws, the ignore flags and the
// nesting bound that stops conditions from asking themselves through the game data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/condition.h"
#include "foundation/buffer.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "tests/support/debug_capture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"

using namespace gamefile;

namespace {

using Bytes = gamefile::Bytes;

// The sink installed in SetUp is a lambda without captures, because it has to convert to a plain
// function pointer and so cannot hold the fixture. This pointer is its only way to the fixture's
// log. It is valid only between SetUp and TearDown.
std::string* s_log = nullptr;

class ConditionTest : public ::testing::Test {
protected:
    // The order matters: s_log is set before the sink that dereferences it, and the hooks and
    // buffers are in place before a test body loads a game. A failed ASSERT here skips the test
    // body, but googletest still runs TearDown, so the previous sink and hooks come back in that
    // case too.
    void SetUp() override {
        s_log = &log;
        m_previousSink = SetDebugLogSink([](const char* text) { *s_log += text; });
        // The remaining hooks stay null through value initialisation. This one lets the game data
        // evaluate conditions, which affection levels need: a COND_AFFECTION_LEVEL check asks for
        // a level, and the level in turn asks its own conditions.
        GAMEDATAHOOKS hooks{};
        hooks.CheckConditions = CheckConditionsPercent;
        m_previousGameData = SetGameDataHooks(hooks);
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep tests that run in parallel processes from
        // writing the same file.
        m_path = (std::filesystem::temp_directory_path() /
                  ("condition_" + std::to_string(getpid()) + "_" + info->name() + ".mvr"))
                     .string();
    }
    // Data is released in the reverse order of its creation while the capturing sink is still
    // installed, so messages written during the release still reach log. The pointer is cleared
    // only after the previous sink is back; the other way round, a late message would dereference
    // null.
    void TearDown() override {
        FreeGameFileData();
        FreePlayData();
        FreeWorkBuffers();
        SetGameDataHooks(m_previousGameData);
        SetDebugLogSink(m_previousSink);
        s_log = nullptr;
        std::error_code ec;
        // The overload with an error code does not throw, so a test that never wrote its file
        // still tears down normally.
        std::filesystem::remove(m_path, ec);
    }
    // Writes the built game to the test's own path and loads it from there, so the data passes
    // through the real loader. The tests require the result 1 before they check anything.
    int Load(const Builder& b) {
        b.WriteTo(m_path);
        return LoadGameFileData(m_path.c_str());
    }
    // Writes straight into the play data, which exists only after CreatePlayData has succeeded. No
    // game time passes, so a test can jump to any date or back again between two checks.
    void SetClock(uint32_t date, uint16_t time) {
        GetPlayData()->dwDate = date;
        GetPlayData()->wTime = time;
    }

    std::string log;
    DebugCapture debug;
    MessageBoxRecorder boxes;
    FakeBracket bracket;

private:
    std::string m_path;
    // What the Set calls returned in SetUp; TearDown hands both values back so that one test's
    // sink and hooks do not leak into the next.
    DEBUGLOGSINK m_previousSink = nullptr;
    GAMEDATAHOOKS m_previousGameData{};
};

Bytes U32Bytes(uint32_t v) {
    Bytes b(4, 0);
    PutU32(b, 0, v);
    return b;
}
// A special-day record: rule, flags, weather code, rule data, and a condition (none: kind 0).
Bytes HolidayRecord(uint8_t rule, uint8_t flags, uint8_t weather, const Bytes& data, const Bytes& condition = {}) {
    // The rule data starts at byte 8 and the condition at byte 20. Without a condition the bytes
    // from 20 on stay zero, which is kind 0, and the kind table expects kind 0 to hold; such a day
    // therefore applies unconditionally.
    Bytes r(60, 0);
    r[0] = rule;
    r[1] = flags;
    r[2] = weather;
    PutBytes(r, 8, data);
    if (!condition.empty()) PutBytes(r, 20, condition);
    return r;
}

// The cast keeps the bit pattern, so -3 is stored as 0xFFFFFFFD and the signed comparisons can be
// tested with negative constants.
Bytes I32(int32_t v) {
    Bytes b(4, 0);
    PutU32(b, 0, static_cast<uint32_t>(v));
    return b;
}
// The right operand of several kinds, with a meaning that depends on the kind: first and last
// date, a mask and a signed shift, a mask and a character number, or an unused first half and the
// percent bound.
Bytes Pair32(uint32_t a, uint32_t b) {
    Bytes r(8, 0);
    PutU32(r, 0, a);
    PutU32(r, 4, b);
    return r;
}
// The time windows use two 16-bit values, from and to, so they fill four bytes where a date range
// fills eight.
Bytes Pair16(uint16_t a, uint16_t b) {
    Bytes r(4, 0);
    PutU16(r, 0, a);
    PutU16(r, 2, b);
    return r;
}
// References a single variable by number. The second argument of Ref is the addressing: 0 here,
// while the range cases below pass 1. A number the game does not define, such as 999, gives an
// unresolved reference.
Bytes VarRef(uint32_t n) { return Ref(0, 0, n); }
Bytes ChrRef(uint32_t n, uint32_t c) { return Ref(2, 0, n, c); }

// Builds the condition through the same encoder that writes game files and then copies the bytes
// into the engine's struct, so a row has the layout a loaded condition would have. The encoded
// bytes must cover at least the size of CONDITION. Kinds that look at no parameter leave the left
// reference out.
CONDITION Make(uint8_t kind, uint8_t operandKind, const Bytes& right, const Bytes& left = {}) {
    Condition c;
    c.kind = kind;
    c.operandKind = operandKind;
    c.right = right;
    c.left = left;
    const Bytes b = c.Encode();
    CONDITION out;
    std::memcpy(&out, b.data(), sizeof out);
    return out;
}

// The one game behind the condition tests. Their expected results are worked out from these
// numbers, so changing a value, a date or a string here means going through the rows that use it.
Builder ConditionGame() {
    Builder b;
    b.Sys().startDate = Date(2001, 4, 1);
    b.Sys().startTime = Time(8, 0);
    b.Sys().endDate = Date(2002, 3, 31);
    b.Sys().endTime = Time(18, 0);
    // Months are counted from 1, so index 0 is left alone. The third band runs past midnight, from
    // 22:00 to 05:59, which lets the band rows check an hour on either side of it.
    for (int m = 1; m <= 12; ++m) b.Sys().bands[m] = {{Time(6, 0), Time(17, 59)}, {Time(18, 0), Time(21, 59)}, {Time(22, 0), Time(5, 59)}};
    b.Variable(5, SwitchParam(1));
    b.Variable(6, SwitchParam(0));
    b.Variable(1000, NumberParam(INT32_MIN, INT32_MAX, 10));
    // A negative value tells signed from unsigned comparison: -3 < 5 holds, whereas the same bits
    // read as unsigned would be far above 5.
    b.Variable(1001, NumberParam(INT32_MIN, INT32_MAX, -3));
    b.Variable(2000, StringParam(131, "abc"));
    b.Variable(2001, StringParam(131, "abd"));
    // The rows expect this parameter to equal Date(2001, 4, 1) and not to equal the same day with
    // weekday 5, so the stored weekday must not decide the comparison.
    b.Variable(3000, DateParam(DateWithWeekday(2001, 4, 1, 5)));  // a Sunday stored with a wrong weekday
    b.Variable(3001, DateParam(Date(2001, 4, 2)));
    b.Variable(3100, TimeParam(Time(12, 30)));
    b.Variable(3101, TimeParam(Time(9, 0)));
    // Seen from the rows' clock of 1 April 2001, one day after 1 March has long passed, while 100
    // days after it is 9 June and still ahead.
    b.Variable(3200, CounterParam(TSU_DAY, 1, Time(8, 0), Date(2001, 3, 1)));  // due
    b.Variable(3201, CounterParam(TSU_DAY, 100, Time(8, 0), Date(2001, 3, 1)));  // running
    b.Variable(3202, CounterParam(TSU_DAY, 0, Time(8, 0), Date(2001, 3, 1)));    // stopped
    b.CharParam(16, NumberParam(0, 999, 0));
    // Level 0 at an affection of 100 or more, level 1 at 0 or more.
    Character c;
    Condition atLeast100;
    atLeast100.kind = COND_NUM_GE;
    atLeast100.right = I32(100);
    // The reference names character 0, yet characters 1 and 2 get the same conditions. The rows
    // expect level 1 for character 1, whose value is 50; judged by character 0's 150 it would be
    // level 0. A level must therefore be tested on the value of the character it belongs to.
    atLeast100.left = ChrRef(16, 0);
    Condition atLeast0 = atLeast100;
    atLeast0.right = I32(0);
    // The order decides the level. A value of 150 meets both conditions and is expected to give
    // level 0, the first that holds; 50 fails the first and gives level 1.
    c.levels = {{atLeast100}, {atLeast0}};
    Character c0 = c, c1 = c, c2 = c;
    // Characters 0 and 2 tie at 150 and character 1 is alone at 50. Both tied characters are
    // expected to count as the highest, and only character 1 as the lowest.
    c0.values[16] = NumberParam(0, 999, 150);
    c1.values[16] = NumberParam(0, 999, 50);
    c2.values[16] = NumberParam(0, 999, 150);
    b.AddCharacter(0, c0).AddCharacter(1, c1).AddCharacter(2, c2);
    // Entry 2 is a real empty string, so an unresolved string can be compared with it as well as
    // with ids outside the list, such as 99 or -1, which also read as empty.
    b.ConditionStrings({"abc", "xyz", ""});
    // Entry 0 differs from entry 0 of the condition strings, so the same id gives another answer
    // once this list is passed in.
    b.Block(kBlockHolidayNames, StringList({"abd"}));
    // Weather: February and April very sunny, May sunny; 2001-04-02 (a Monday) a holiday.
    b.Sys().weather[2] = {0, 100, 0, 0, 0};
    // The whole 100 stands in one column, and that column's index is the weather code the rows
    // expect: 1 for April and 0 for May. The weather rows therefore do not depend on the random
    // generator.
    b.Sys().weather[4] = {0, 100, 0, 0, 0};
    b.Sys().weather[5] = {100, 0, 0, 0, 0};
    // Makes a working weekday a rest day. On this Monday the mask 0x100 is expected to hold, and
    // 0x80 | 0x02 to fail although the Monday bit is set.
    b.AddHoliday(HolidayRecord(0, 0x01, 0, U32Bytes(Date(2001, 4, 2))));
    return b;
}

// One expected answer. Rows that do not care about the clock or the percent take the defaults,
// noon on 1 April 2001 and 50. A percent other than -1 keeps the check from drawing its own.
struct Row {
    const char* what;
    CONDITION c;
    int holds;
    uint32_t today = Date(2001, 4, 1);
    uint16_t now = Time(12, 0);
    int32_t percent = 50;
};

}  // namespace

// Gives the rows access to the fixture's clock.
class ConditionKinds : public ConditionTest {
public:
    // SetClock is protected and RunRows is a free function, so it needs this public way in.
    void GetPlayData_SetClock(uint32_t date, uint16_t time) { SetClock(date, time); }
};

namespace {
// Sets the clock for each row and checks it twice. The checks are EXPECTs under a trace with the
// row's name, so a failure is reported by name and the later rows still run.
void RunRows(ConditionKinds* t, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        t->GetPlayData_SetClock(r.today, r.now);
        EXPECT_EQ(CheckCondition(&r.c, r.percent, nullptr, 0), r.holds);
        CONDITION g = r.c;
        // Works on a copy with the unused bytes filled. If the engine ever read them, the answer
        // could differ from the first check, where they hold what the encoder wrote.
        std::memset(g.abyUnused, 0xA5, sizeof g.abyUnused);
        EXPECT_EQ(CheckCondition(&g, r.percent, nullptr, 0), r.holds) << "with garbage in bytes 28-39";
    }
}
}  // namespace

// Covers the kinds that read parameters, the clock and the given percent. Where a window's start
// is later than its end it crosses midnight: 22:00 to 02:00 holds at 23:30 and at 01:00 but not at
// 02:01.
TEST_F(ConditionKinds, ParametersClockAndCalendar) {
    ASSERT_EQ(Load(ConditionGame()), 1);
    // The operand kind decides how the right side is read. With P, VarRef(1001) stands for that
    // variable's -3; with K, the bytes of the same reference are taken as a plain number, which is
    // not 10.
    const uint8_t K = 0, P = 2;  // operand kinds: constant, parameter
    // The number -1 differs from an undefined number: both "switch on" and "switch off" hold for
    // it, while "switch on" for the undefined 999 fails.
    const Bytes none = Ref(0, 0, 0xFFFFFFFFu);
    // The left reference given as a range: it resolves to its first number.
    Bytes rangeLeft = Ref(0, 1, 1000);
    // Some rows pin down signedness and limits. The date row against -1 holds only if dates
    // compare as signed, since 0xFFFFFFFF would otherwise exceed the date. The probability bound
    // is exclusive: 29 passes a bound of 30 and 30 does not. A percent of -2 is used as given,
    // because only -1 asks for a draw.
    std::vector<Row> rows = {
        {"switch on", Make(COND_SWITCH_ON, K, {}, VarRef(5)), 1},
        {"switch on, off", Make(COND_SWITCH_ON, K, {}, VarRef(6)), 0},
        {"switch off", Make(COND_SWITCH_OFF, K, {}, VarRef(6)), 1},
        {"switch off, on", Make(COND_SWITCH_OFF, K, {}, VarRef(5)), 0},
        {"switch on, number -1", Make(COND_SWITCH_ON, K, {}, none), 1},
        {"switch off, number -1", Make(COND_SWITCH_OFF, K, {}, none), 1},
        {"switch on, unresolved", Make(COND_SWITCH_ON, K, {}, VarRef(999)), 0},
        {"number =", Make(COND_NUM_EQ, K, I32(10), VarRef(1000)), 1},
        {"number = other", Make(COND_NUM_EQ, K, I32(11), VarRef(1000)), 0},
        {"number !=", Make(COND_NUM_NE, K, I32(11), VarRef(1000)), 1},
        {"number >", Make(COND_NUM_GT, K, I32(9), VarRef(1000)), 1},
        {"number > equal", Make(COND_NUM_GT, K, I32(10), VarRef(1000)), 0},
        {"number < signed", Make(COND_NUM_LT, K, I32(5), VarRef(1001)), 1},
        {"number >= signed", Make(COND_NUM_GE, K, I32(-3), VarRef(1001)), 1},
        {"number <=", Make(COND_NUM_LE, K, I32(9), VarRef(1000)), 0},
        {"number > parameter", Make(COND_NUM_GT, P, VarRef(1001), VarRef(1000)), 1},
        {"number, a reference read as a constant", Make(COND_NUM_EQ, K, VarRef(1001), VarRef(1000)), 0},
        {"number, range-addressed left", Make(COND_NUM_EQ, K, I32(10), rangeLeft), 1},
        {"number, unresolved is 0", Make(COND_NUM_EQ, K, I32(0), VarRef(1999)), 1},
        {"string = list entry", Make(COND_STR_EQ, K, I32(0), VarRef(2000)), 1},
        {"string = other entry", Make(COND_STR_EQ, K, I32(1), VarRef(2000)), 0},
        {"string != other entry", Make(COND_STR_NE, K, I32(1), VarRef(2000)), 1},
        {"string = parameter", Make(COND_STR_EQ, P, VarRef(2001), VarRef(2000)), 0},
        {"string != parameter", Make(COND_STR_NE, P, VarRef(2001), VarRef(2000)), 1},
        {"string id beyond the list is empty", Make(COND_STR_EQ, K, I32(99), VarRef(2000)), 0},
        {"unresolved string is empty", Make(COND_STR_EQ, K, I32(2), VarRef(2999)), 1},
        {"unresolved against id beyond", Make(COND_STR_EQ, K, I32(-1), VarRef(2999)), 1},
        {"unresolved parameter operand", Make(COND_STR_NE, P, VarRef(2999), VarRef(2000)), 1},
        {"date = with its weekday", Make(COND_DATE_EQ, K, I32(static_cast<int32_t>(Date(2001, 4, 1))), VarRef(3000)), 1},
        {"date = other weekday bits", Make(COND_DATE_EQ, K, I32(static_cast<int32_t>(DateWithWeekday(2001, 4, 1, 5))), VarRef(3000)), 0},
        {"date <", Make(COND_DATE_LT, P, VarRef(3001), VarRef(3000)), 1},
        {"date >=", Make(COND_DATE_GE, P, VarRef(3001), VarRef(3000)), 0},
        {"missing date is 0", Make(COND_DATE_EQ, K, I32(0), VarRef(3099)), 1},
        {"date > signed", Make(COND_DATE_GT, K, I32(-1), VarRef(3000)), 1},
        {"time =", Make(COND_TIME_EQ, K, I32(Time(12, 30)), VarRef(3100)), 1},
        {"time >", Make(COND_TIME_GT, P, VarRef(3101), VarRef(3100)), 1},
        {"time <=", Make(COND_TIME_LE, P, VarRef(3101), VarRef(3100)), 0},
        {"counter due", Make(COND_COUNTER_DUE, K, {}, VarRef(3200)), 1},
        {"counter running, due", Make(COND_COUNTER_RUNNING, K, {}, VarRef(3200)), 0},
        {"counter running", Make(COND_COUNTER_RUNNING, K, {}, VarRef(3201)), 1},
        {"counter with count 0 is never due", Make(COND_COUNTER_DUE, K, {}, VarRef(3202)), 0},
        {"date in", Make(COND_DATE_IN, K, Pair32(Date(2001, 3, 1), Date(2001, 4, 30))), 1},
        {"date in, after", Make(COND_DATE_IN, K, Pair32(Date(2001, 3, 1), Date(2001, 3, 31))), 0},
        {"date out", Make(COND_DATE_OUT, K, Pair32(Date(2001, 3, 1), Date(2001, 3, 31))), 1},
        {"window 22-02 at 23:30", Make(COND_TIME_IN, K, Pair16(Time(22, 0), Time(2, 0))), 1, Date(2001, 4, 1), Time(23, 30)},
        {"window 22-02 at 01:00", Make(COND_TIME_IN, K, Pair16(Time(22, 0), Time(2, 0))), 1, Date(2001, 4, 1), Time(1, 0)},
        {"window 22-02 at 02:01", Make(COND_TIME_IN, K, Pair16(Time(22, 0), Time(2, 0))), 0, Date(2001, 4, 1), Time(2, 1)},
        {"outside 22-02 at 02:01", Make(COND_TIME_OUT, K, Pair16(Time(22, 0), Time(2, 0))), 1, Date(2001, 4, 1), Time(2, 1)},
        {"month = on the 31st", Make(COND_MONTH_EQ, K, I32(1)), 1, Date(2001, 1, 31)},
        {"month > on the 1st", Make(COND_MONTH_GT, K, I32(1)), 1, Date(2001, 2, 1)},
        {"month <= December", Make(COND_MONTH_LE, K, I32(11)), 0, Date(2001, 12, 31)},
        {"month != ", Make(COND_MONTH_NE, K, I32(12)), 0, Date(2001, 12, 1)},
        {"day = 31", Make(COND_DAY_EQ, K, I32(31)), 1, Date(2001, 1, 31)},
        {"day >= 29 in a leap February", Make(COND_DAY_GE, K, I32(29)), 1, Date(2024, 2, 29)},
        {"day < 1", Make(COND_DAY_LT, K, I32(1)), 0, Date(2001, 3, 1)},
        {"minute = 59", Make(COND_MINUTE_EQ, K, I32(59)), 1, Date(2001, 4, 1), Time(23, 59)},
        {"minute < 1 at midnight", Make(COND_MINUTE_LT, K, I32(1)), 1, Date(2001, 4, 1), Time(0, 0)},
        {"minute > 58", Make(COND_MINUTE_GT, K, I32(58)), 0, Date(2001, 4, 1), Time(12, 58)},
        {"probability below the bound", Make(COND_PROBABILITY, K, Pair32(0, 30)), 1, Date(2001, 4, 1), Time(12, 0), 29},
        {"probability at the bound", Make(COND_PROBABILITY, K, Pair32(0, 30)), 0, Date(2001, 4, 1), Time(12, 0), 30},
        {"percent -2 under bound -1", Make(COND_PROBABILITY, K, Pair32(0, 0xFFFFFFFFu)), 1, Date(2001, 4, 1), Time(12, 0), -2},
        {"percent -2 under bound -2", Make(COND_PROBABILITY, K, Pair32(0, 0xFFFFFFFEu)), 0, Date(2001, 4, 1), Time(12, 0), -2},
        {"kind 0 holds", Make(0x00, K, I32(1)), 1},
        {"unlisted 0x12 holds", Make(0x12, K, I32(1)), 1},
        {"unlisted 0x7F holds", Make(0x7F, K, I32(1)), 1},
        {"unlisted 0xC7 holds", Make(0xC7, K, I32(1)), 1},
        {"unlisted 0xFE holds", Make(0xFE, K, I32(1)), 1},
        {"0xFF never holds", Make(COND_FALSE, K, I32(1)), 0},
    };
    RunRows(this, rows);
    // No condition at all counts as met.
    EXPECT_EQ(CheckCondition(nullptr, 50, nullptr, 0), 1);
}

TEST_F(ConditionKinds, DayShiftsWeatherBandsAndAffection) {
    ASSERT_EQ(Load(ConditionGame()), 1);
    const uint8_t K = 0;
    // Puts the mask first and the shift second. Only the low byte of the shift counts, read as
    // signed: 300 is 0x12C, whose low byte 0x2C is 44, and -300 ends in 0xD4, which is -44. In the
    // weekday mask bit 0 is Sunday, and 0x80 and 0x100 restrict it to work days or rest days.
    auto shifted = [](uint32_t mask, int32_t shift) { return Pair32(mask, static_cast<uint32_t>(shift)); };
    // 2001-04-01 is a Sunday. +300 days is taken as +44 (2001-05-15, a Tuesday), -300 as -44
    // (2001-02-16, a Friday).
    std::vector<Row> rows = {
        {"weekday mask Sunday", Make(COND_WEEKDAY, K, shifted(0x01, 0)), 1},
        {"weekday mask Monday", Make(COND_WEEKDAY, K, shifted(0x02, 0)), 0},
        {"weekday Monday tomorrow", Make(COND_WEEKDAY, K, shifted(0x02, 1)), 1},
        {"weekday +300 is +44", Make(COND_WEEKDAY, K, shifted(0x04, 300)), 1},
        {"weekday -300 is -44", Make(COND_WEEKDAY, K, shifted(0x20, -300)), 1},
        {"rest days only: Sunday", Make(COND_WEEKDAY, K, shifted(0x100, 0)), 1},
        {"rest days only: a holiday Monday", Make(COND_WEEKDAY, K, shifted(0x100, 1)), 1},
        {"work days only: a holiday Monday", Make(COND_WEEKDAY, K, shifted(0x80 | 0x02, 1)), 0},
        {"work days only: Tuesday", Make(COND_WEEKDAY, K, shifted(0x80 | 0x04, 2)), 1},
        // Weather codes of the months: April 1, May 0, February 1.
        {"weather today (1)", Make(COND_WEATHER, K, shifted(1u << 1, 0)), 1},
        {"weather today, other codes", Make(COND_WEATHER, K, shifted(0x1D, 0)), 0},
        {"weather +300 days (May: 0)", Make(COND_WEATHER, K, shifted(1u << 0, 300)), 1},
        {"weather -300 days (February: 1)", Make(COND_WEATHER, K, shifted(1u << 1, -300)), 1},
        // Bands: 0 06:00-17:59, 1 18:00-21:59, 2 22:00-05:59; now 23:00.
        {"band now", Make(COND_TIMEBAND, K, shifted(1u << 2, 0)), 1, Date(2001, 4, 1), Time(23, 0)},
        {"band +300 hours is +44 (19:00)", Make(COND_TIMEBAND, K, shifted(1u << 1, 300)), 1, Date(2001, 4, 1), Time(23, 0)},
        {"band -300 hours is -44 (03:00)", Make(COND_TIMEBAND, K, shifted(1u << 2, -300)), 1, Date(2001, 4, 1), Time(23, 0)},
        {"band +7 hours (06:00)", Make(COND_TIMEBAND, K, shifted(1u << 0, 7)), 1, Date(2001, 4, 1), Time(23, 0)},
        {"band mask without it", Make(COND_TIMEBAND, K, shifted(0x03, 0)), 0, Date(2001, 4, 1), Time(23, 0)},
        // Affection 150, 50, 150: levels 0, 1, 0; a missing character has level 9.
        {"level of character 0", Make(COND_AFFECTION_LEVEL, K, Pair32(1u << 0, 0)), 1},
        {"level of character 1", Make(COND_AFFECTION_LEVEL, K, Pair32(1u << 0, 1)), 0},
        {"level 1 of character 1", Make(COND_AFFECTION_LEVEL, K, Pair32(1u << 1, 1)), 1},
        {"level of a missing character", Make(COND_AFFECTION_LEVEL, K, Pair32(1u << 9, 7)), 1},
        {"highest, tied first", Make(COND_AFFECTION_HIGHEST, K, Pair32(0, 0)), 1},
        {"highest, tied second", Make(COND_AFFECTION_HIGHEST, K, Pair32(0, 2)), 1},
        {"highest, lower", Make(COND_AFFECTION_HIGHEST, K, Pair32(0, 1)), 0},
        {"lowest", Make(COND_AFFECTION_LOWEST, K, Pair32(0, 1)), 1},
        {"lowest, higher", Make(COND_AFFECTION_LOWEST, K, Pair32(0, 2)), 0},
    };
    RunRows(this, rows);

    // The ignore flags hold their kind without looking.
    SetClock(Date(2001, 4, 1), Time(12, 0));
    // Asks for a Monday on a Sunday, so it holds only through its own flag. The second check
    // passes the other kind's flag, to show that a flag does not reach beyond its kind.
    const CONDITION never = Make(COND_WEEKDAY, K, shifted(0x02, 0));
    EXPECT_EQ(CheckCondition(&never, 50, nullptr, CONDIGNORE_WEEKDAY), 1);
    EXPECT_EQ(CheckCondition(&never, 50, nullptr, CONDIGNORE_WEATHER), 0);
    // Weather code 3 cannot occur in this April, where the code is 1, so again only the matching
    // flag makes it hold.
    const CONDITION rain = Make(COND_WEATHER, K, shifted(1u << 3, 0));
    EXPECT_EQ(CheckCondition(&rain, 50, nullptr, CONDIGNORE_WEATHER), 1);
    EXPECT_EQ(CheckCondition(&rain, 50, nullptr, CONDIGNORE_WEEKDAY), 0);
}

TEST_F(ConditionKinds, LastDayOfTheMonthAgreesWithTheStandardCalendar) {
    ASSERT_EQ(Load(ConditionGame()), 1);
    using namespace std::chrono;
    const CONDITION last = Make(COND_LASTDAY, 0, {});
    // February is the hard case: 2000 and 2024 are leap years, 1900 and 2100 are not although they
    // divide by 4. The 28th is therefore the last day in 2100 but not in 2000.
    const year_month_day days[] = {
        2024y / 2 / 29, 2024y / 2 / 28, 2023y / 2 / 28, 2100y / 2 / 28, 2000y / 2 / 29, 2000y / 2 / 28,
        2001y / 4 / 30, 2001y / 4 / 29, 2001y / 12 / 31, 2001y / 1 / 31, 2001y / 6 / 30, 1900y / 2 / 28,
    };
    for (const year_month_day& d : days) {
        const unsigned m = static_cast<unsigned>(d.month());
        SCOPED_TRACE(std::to_string(static_cast<int>(d.year())) + "-" + std::to_string(m) + "-" +
                     std::to_string(static_cast<unsigned>(d.day())));
        // The expected answer comes from the standard library and not from a table of month
        // lengths, so the engine is compared with an independent calendar.
        const year_month_day_last end{d.year(), month_day_last{d.month()}};
        // The chrono day and month types convert explicitly to unsigned, hence the casts in two
        // steps.
        SetClock(Date(static_cast<int>(d.year()), static_cast<int>(m), static_cast<int>(static_cast<unsigned>(d.day()))),
                 Time(12, 0));
        EXPECT_EQ(CheckCondition(&last, 50, nullptr, 0), d.day() == end.day() ? 1 : 0);
    }
    // A clock without a date is never at a month's end.
    SetClock(0, 0);
    EXPECT_EQ(CheckCondition(&last, 50, nullptr, 0), 0);
}

TEST_F(ConditionKinds, APassedStringListReplacesTheConditionStrings) {
    ASSERT_EQ(Load(ConditionGame()), 1);
    // Id 0 is "abc" in the condition strings, so the check fails with no list passed. In the
    // holiday names id 0 is "abd", so it holds there. CheckConditions is expected to hand the list
    // on to its conditions.
    const CONDITION c = Make(COND_STR_EQ, 0, I32(0), VarRef(2001));  // "abd"
    EXPECT_EQ(CheckCondition(&c, 50, nullptr, 0), 0);
    EXPECT_EQ(CheckCondition(&c, 50, &g_GameDataBlock[GF_BLOCK_SYS_HOLINAME], 0), 1);
    EXPECT_EQ(CheckConditions(&c, 1, &g_GameDataBlock[GF_BLOCK_SYS_HOLINAME], 0), 1);
}

namespace {

// The number of draws fn makes: the position of the next draw in the sequence from a fixed seed.
template <typename F>
int DrawsMadeBy(F fn) {
    // After fn has run, the next value is looked up in a replay from the same seed, and its index
    // is the number of draws fn used. If fn drew once, the next value is the sequence's second and
    // is found at k = 1. This relies on the value not occurring earlier in the sequence, since the
    // first match wins.
    constexpr uint32_t kSeed = 20260101;
    SeedRandom(kSeed);
    fn();
    const int32_t next = DrawRandom();
    SeedRandom(kSeed);
    for (int k = 0; k < 64; ++k)
        if (DrawRandom() == next) return k;
    // The value was not among the first 64, so fn drew more often than the replay covers.
    return -1;
}

// A seed whose first draw gives the percent.
uint32_t SeedForPercent(int32_t percent) {
    // Tries the seeds in turn from 0. The percent must be one that DrawRandomPercent can return,
    // otherwise the loop has no end. The draw that matched is already used up on return, so the
    // caller has to seed again with the result.
    for (uint32_t s = 0;; ++s) {
        SeedRandom(s);
        if (DrawRandomPercent() == percent) return s;
    }
}

}  // namespace

TEST_F(ConditionKinds, OnePercentIsDrawnPerCallOrPerList) {
    ASSERT_EQ(Load(ConditionGame()), 1);
    const CONDITION number = Make(COND_NUM_EQ, 0, I32(10), VarRef(1000));
    const CONDITION chance = Make(COND_PROBABILITY, 0, Pair32(0, 50));
    // The list needs a percent twice, with bounds 50 and 30, and starts with a condition that
    // needs none.
    const CONDITION list[3] = {number, chance, Make(COND_PROBABILITY, 0, Pair32(0, 30))};
    // With -1 the percent is drawn up front, even for a number comparison that never looks at it.
    // A given percent or a null condition draws nothing. This count matters because an additional
    // draw would shift the results of later random calls.
    EXPECT_EQ(DrawsMadeBy([&] { CheckCondition(&number, -1, nullptr, 0); }), 1);
    EXPECT_EQ(DrawsMadeBy([&] { CheckCondition(&chance, -1, nullptr, 0); }), 1);
    EXPECT_EQ(DrawsMadeBy([&] { CheckCondition(&chance, 10, nullptr, 0); }), 0);
    EXPECT_EQ(DrawsMadeBy([&] { CheckCondition(nullptr, -1, nullptr, 0); }), 0);
    // One draw serves the whole list, and an empty or null list draws nothing and holds.
    EXPECT_EQ(DrawsMadeBy([&] { CheckConditions(list, 3, nullptr, 0); }), 1);
    EXPECT_EQ(DrawsMadeBy([&] { CheckConditions(list, 0, nullptr, 0); }), 0);
    EXPECT_EQ(DrawsMadeBy([&] { CheckConditions(nullptr, 3, nullptr, 0); }), 0);
    EXPECT_EQ(CheckConditions(nullptr, 3, nullptr, 0), 1);
    EXPECT_EQ(CheckConditions(list, 0, nullptr, 0), 1);

    // Bounds 50 and 30 in one list see the same percent: they hold together for 0..29 only.
    for (int32_t p = 0; p < 100; ++p) {
        // Seeds again, because the search for the seed has already consumed the draw that gives p.
        // The list's single draw is then exactly p: 29 passes both bounds, 30 passes 50 but fails
        // 30. Separate draws for each condition would not give this sharp edge.
        SeedRandom(SeedForPercent(p));
        EXPECT_EQ(CheckConditions(list, 3, nullptr, 0), p < 30 ? 1 : 0) << p;
    }
    // A list stops at its first failing condition.
    const CONDITION stops[2] = {Make(COND_FALSE, 0, {}), Make(COND_PROBABILITY, 0, Pair32(0, 50))};
    EXPECT_EQ(CheckConditions(stops, 2, nullptr, 0), 0);
}

TEST_F(ConditionKinds, ConditionsThatAskThemselvesReturnAtTheBound) {
    // The extra character has to be added before Load, since the game is read from the written
    // file.
    Builder b = ConditionGame();
    // Character 3's first level tests character 3's own level.
    Character self;
    Condition ownLevel;
    ownLevel.kind = COND_AFFECTION_LEVEL;
    // The mask holds only level 9, the same answer a missing character gives. The condition is
    // therefore met only if the nested question ends with 9 instead of going round again.
    ownLevel.right = Pair32(1u << 9, 3);
    self.levels = {{ownLevel}};
    b.AddCharacter(3, self);
    ASSERT_EQ(Load(b), 1);
    SetClock(Date(2001, 4, 2), Time(12, 0));
    // The self-testing level: the re-entry answers 9, which the mask holds, so the level is 0.
    EXPECT_EQ(GetAffectionLevel(3), 0);
    // Asks the same question from outside, through a condition, so the chain starts one step
    // earlier. It has to end at the same level 0.
    const CONDITION level0 = Make(COND_AFFECTION_LEVEL, 0, Pair32(1u << 0, 3));
    EXPECT_EQ(CheckCondition(&level0, 50, nullptr, 0), 1);
}

namespace {

// Seeds of the condition fuzz target: a control byte, a condition, a parameter command and one
// more condition for a list, over the parameters of the target's own game.
TEST(ConditionFuzzSeeds, WriteWhenAsked) {
    // Writing is opt-in: without the variable the test reports itself as skipped and touches no
    // files. It does not need the fixture, because the conditions are only encoded here and never
    // evaluated.
    const char* root = std::getenv("PLAYER_WRITE_FUZZ_SEEDS");
    if (!root) GTEST_SKIP() << "set PLAYER_WRITE_FUZZ_SEEDS to the fuzz corpus folder to write the seeds";
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(root) / "fuzz_condition";
    fs::create_directories(folder);
    // Lays out a 36-byte command that carries its own length at byte 2. The target reference
    // starts at byte 4 and the operand at byte 24.
    auto command = [](uint16_t code, const Bytes& target, uint8_t op, uint8_t kind, uint8_t part, const Bytes& operand) {
        Bytes c(36, 0);
        PutU16(c, 0, code);
        PutU16(c, 2, 36);
        PutBytes(c, 4, target);
        PutU32(c, 16, 0xFFFFFFFFu);
        c[20] = op;
        c[21] = kind;
        c[22] = part;
        Bytes o = operand;
        // Pads a shorter operand with zeros, so that it fills bytes 24 to 35 and the command ends
        // exactly at its stated length.
        o.resize(12);
        PutBytes(c, 24, o);
        return c;
    };
    const Bytes range = [] {
        Bytes r = Ref(0, 1, 1000);
        return r;
    }();
    struct Seed {
        const char* name;
        uint8_t control;
        CONDITION c;
        Bytes cmd;
    } seeds[] = {
        {"switch", 50, Make(COND_SWITCH_ON, 0, {}, VarRef(5)), command(0x1100, VarRef(6), 0x80, 2, 0, VarRef(5))},
        {"number", 0x3F, Make(COND_NUM_GT, 2, VarRef(1001), VarRef(1000)), command(0x1101, VarRef(1000), 0x84, 0, 0, I32(-1))},
        {"string", 10, Make(COND_STR_EQ, 0, I32(2), VarRef(2001)), command(0x1102, VarRef(2000), 0x81, 2, 0, VarRef(2001))},
        {"date", 10, Make(COND_DATE_LT, 2, VarRef(3001), VarRef(3000)), command(0x1103, VarRef(3000), 0x81, 0, 3, I32(300))},
        {"time", 10, Make(COND_TIME_IN, 0, Pair16(Time(22, 0), Time(2, 0))), command(0x1104, VarRef(3100), 0x80, 0, 1, I32(24))},
        {"counter", 10, Make(COND_COUNTER_DUE, 0, {}, VarRef(3200)), command(0x1105, VarRef(3200), 0x82, 0, 1, I32(5))},
        {"memo", 10, Make(COND_LASTDAY, 0, {}), command(0x1107, VarRef(3300), 0x81, 0, 0, I32(1))},
        {"weather", 0x80 | 10, Make(COND_WEATHER, 0, Pair32(0x08, 300)), command(0x1101, range, 0x81, 1, 0, Pair32(INT32_MIN, INT32_MAX))},
        {"weather-cycle", 10, Make(COND_WEATHER, 0, Pair32(0x08, 0)), command(0x1100, Ref(3, 0, 0xFFFFFFFEu), 0x90, 2, 0, VarRef(5))},
        {"affection", 10, Make(COND_AFFECTION_LEVEL, 0, Pair32(1, 0)), command(0x1101, ChrRef(16, 0xFFFFFFFEu), 0x81, 0, 0, I32(5))},
        {"highest", 10, Make(COND_AFFECTION_HIGHEST, 0, Pair32(0, 1)), command(0x1107, ChrRef(48, 0), 0x80, 0, 0, I32(1))},
        {"band", 0x40 | 10, Make(COND_TIMEBAND, 0, Pair32(7, 0xFFFFFED4u)), command(0x1101, Ref(0, 2, 1000), 0x80, 3, 0, I32(1))},
        {"probability", 0x3F, Make(COND_PROBABILITY, 0, Pair32(0, 50)), command(0x1101, VarRef(1000), 0x80, 2, 4, VarRef(3000))},
    };
    // Each seed becomes one file: the control byte, the condition, the command and a second
    // condition, without separators. Whatever reads the seeds has to split them in this order and
    // with these sizes, so a change here must be matched there.
    for (const Seed& s : seeds) {
        Bytes bytes{s.control};
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&s.c);
        bytes.insert(bytes.end(), c, c + sizeof(CONDITION));
        bytes.insert(bytes.end(), s.cmd.begin(), s.cmd.end());
        // The second condition is the same in every file, a probability with bound 30. Together
        // with the "probability" seed's bound of 50 it gives a list in which two conditions look
        // at one percent.
        const CONDITION more = Make(COND_PROBABILITY, 0, Pair32(0, 30));
        const uint8_t* m = reinterpret_cast<const uint8_t*>(&more);
        bytes.insert(bytes.end(), m, m + sizeof(CONDITION));
        // Binary mode keeps bytes that look like line ends unchanged. The temporary stream is
        // closed at the end of the statement, so each file is complete before the next begins, and
        // an existing seed of the same name is replaced.
        std::ofstream(folder / s.name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace
