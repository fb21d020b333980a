// Parameter operations: the operation of every value type with its operands, clamps, cuts and
// warnings, and the expansion of targets over ranges, characters and events.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/param_ops.h"
#include "gamedata/playdata.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/iconv_ref.h"

using namespace gamefile;

namespace {

// The log sink and the operation hooks are lambdas without captures, so everything they reach has
// to live at file scope. SetUp points this at the fixture's m_log before the sink is installed,
// because the sink dereferences it without a check, and TearDown clears it only after the old sink
// is back.
std::string* s_log = nullptr;
// The text hook returns this for whatever two numbers it is called with, so a constant operand of
// 1 or 3 in the text tests makes no difference. It hands out c_str(), so the pointer holds only
// until the next assignment.
std::string s_eventText;
// Ids handed to the redraw hook, in call order and with repeats kept, so a test can check both the
// order and that nothing extra was redrawn.
std::vector<uint32_t> s_redrawn;

// An omitted character or range end is filled with 0xFFFFFFFF. The range tests pass that same
// value explicitly to show that a range with such an end runs nothing.
PARAMREF R(uint8_t kind, uint8_t addressing, uint32_t number, uint32_t character = 0xFFFFFFFFu,
           uint32_t rangeEnd = 0xFFFFFFFFu) {
    return PARAMREF{kind, addressing, 0, number, character, rangeEnd};
}
PARAMREF Var(uint32_t n) { return R(PARAMKIND_VARIABLE, PARAMADDR_SINGLE, n); }
PARAMREF Player(uint32_t n) { return R(PARAMKIND_PLAYER, PARAMADDR_SINGLE, n); }
// The parameter number comes first and the character second. The character 0xFFFFFFFE stands for
// every listed character, as the target test uses it.
PARAMREF Chr(uint32_t n, uint32_t c) { return R(PARAMKIND_CHARACTER, PARAMADDR_SINGLE, n, c); }
// The event itself goes into the number field, as no parameter number is needed to reach its
// switch; 0xFFFFFFFE addresses every event.
PARAMREF Evt(uint32_t e) { return R(PARAMKIND_EVENT, PARAMADDR_SINGLE, e); }

// The record starts zeroed, so operand bytes beyond the first four stay 0 unless the caller fills
// them. The parts default to 0, which means the whole value for a date, a time or a counter span.
PARAMOPREC Op(uint8_t op, uint8_t kind, int32_t operand, uint8_t targetPart = 0, uint8_t operandPart = 0) {
    PARAMOPREC r{};
    r.byOperation = op;
    r.byOperandKind = kind;
    r.byTargetPart = targetPart;
    r.byOperandPart = operandPart;
    std::memcpy(r.abyOperand, &operand, 4);
    return r;
}
// An operation whose operand is a parameter reference (its first 12 bytes).
PARAMOPREC RefOp(uint8_t op, const PARAMREF& ref, uint8_t targetPart = 0, uint8_t operandPart = 0) {
    // The range end is the last field of the reference and lies beyond the 12 copied bytes, so an
    // operand carries kind, addressing, number and character but no range.
    PARAMOPREC r = Op(op, PARAMOPND_PARAM, 0, targetPart, operandPart);
    std::memcpy(r.abyOperand, &ref, 12);
    return r;
}
// The two bounds sit side by side in the operand: low in bytes 0 to 3, high in bytes 4 to 7.
PARAMOPREC RandomOp(int32_t low, int32_t high) {
    PARAMOPREC r = Op(PARAMOP_SET, PARAMOPND_RANDOM, low);
    std::memcpy(r.abyOperand + 4, &high, 4);
    return r;
}

// Reads the stored bytes directly. A variable that does not resolve gives 0, so a test that cares
// about existence must not rely on this result alone.
int32_t RawNumber(uint32_t n) {
    const PARAMREF r = Var(n);
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, &r);
    int32_t v = 0;
    if (p) std::memcpy(&v, p, 4);
    return v;
}
// Writes past the range of the sheet on purpose: a case can start from a value that no operation
// would store, such as 0 in variable 1002, whose minimum is 10. The ASSERT leaves only this
// helper; the calling test runs on.
void PutRawNumber(uint32_t n, int32_t v) {
    const PARAMREF r = Var(n);
    uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, &r);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &v, 4);
}
// An unresolved reference gives 0xDEAD, which can be mistaken for neither off (0) nor on (1).
uint32_t RawSwitch(const PARAMREF& r) {
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_SWITCH, &r);
    uint32_t v = 0xDEAD;
    if (p) std::memcpy(&v, p, 4);
    return v;
}
// The number must name a loaded date variable, because the returned pointer is dereferenced
// directly.
uint32_t DateOf(uint32_t n) {
    const PARAMREF r = Var(n);
    return GetDateParam(&r)->dwDate;
}
void PutDate(uint32_t n, uint32_t d) {
    const PARAMREF r = Var(n);
    SetDateParam(&r, d);
}
uint16_t TimeOf(uint32_t n) {
    const PARAMREF r = Var(n);
    return GetTimeParam(&r)->wTime;
}

// The line break belongs to the searched text, so only a complete warning line counts. The log
// holds CP936 bytes, which is why the fixture converts this text once and searches for the
// converted form.
const char kWarning[] = "[WARNING] 请将此项操作的结果设定为有效的参数范围。\n";

// Captures the debug log and replaces the operation hooks around each test, on top of the game
// loading of the base fixture. The previous sink and hooks are kept and put back, since both are
// process-wide and would otherwise leak into the next test.
class ParamOpsTest : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        s_log = &m_log;
        m_previousSink = SetDebugLogSink([](const char* text) { *s_log += text; });
        s_eventText.clear();
        s_redrawn.clear();
        // The timer hook stays null here, which is the state the timer test starts from before it
        // installs its own.
        m_previousHooks = SetParamOpHooks(PARAMOPHOOKS{
            [](int32_t, int32_t) -> const char* { return s_eventText.c_str(); },
            nullptr,
            [](uint32_t id) { s_redrawn.push_back(id); },
        });
    }
    void TearDown() override {
        SetParamOpHooks(m_previousHooks);
        SetDebugLogSink(m_previousSink);
        s_log = nullptr;
        GameDataTest::TearDown();
    }
    // Counts the warning lines logged since the last call.
    int TakeWarnings() {
        // Clears the whole log and not just the warnings, so other lines must be checked before
        // this call. The table tests call it once before an operation to drop leftovers and once
        // after it to count.
        int n = 0;
        for (size_t at = m_log.find(kWarningBytes); at != std::string::npos; at = m_log.find(kWarningBytes, at + 1)) ++n;
        m_log.clear();
        return n;
    }

    std::string m_log;
    const std::string kWarningBytes = IconvUtf8ToCp936(kWarning);

private:
    DEBUGLOGSINK m_previousSink = nullptr;
    PARAMOPHOOKS m_previousHooks{};
};

// The common game for these tests. Numbers are grouped by type: switches from 5, numbers from
// 1000, strings from 2000, dates from 3000, times from 3100, counters from 3200 and memos from
// 3300. Gaps such as 1999, 2999 and 3099 serve as unresolved operands, so filling them changes
// what those tests prove.
Builder OpsGame() {
    Builder b = BasicGame();
    b.Variable(5, SwitchParam(1));
    b.Variable(6, SwitchParam(0));
    b.Variable(7, SwitchParam(1));
    // The range is the full 32 bits, so a clamp seen on this variable comes from the limits of the
    // type and not from a narrower sheet.
    b.Variable(1000, NumberParam(INT32_MIN, INT32_MAX, 0));
    b.Variable(1001, NumberParam(-999999, 999999, 0));
    b.Variable(1002, NumberParam(10, 5, 0));  // minimum above maximum
    for (uint32_t n = 1003; n <= 1006; ++n) b.Variable(n, NumberParam(-1000, 1000, 0));
    // The four strings differ in their sheet maximum: equal to the 131 bytes a slot can hold,
    // below it, above it, and negative.
    b.Variable(2000, StringParam(131, "abc"));
    b.Variable(2001, StringParam(20, ""));
    b.Variable(2002, StringParam(500, ""));
    b.Variable(2003, StringParam(-1, "x"));
    b.Variable(3000, DateParam(Date(2001, 4, 1)));
    b.Variable(3001, DateParam(Date(2024, 2, 29)));
    b.Variable(3100, TimeParam(Time(23, 0)));
    b.Variable(3101, TimeParam(Time(0, 10)));
    b.Variable(3200, CounterParam(TSU_DAY, 3, Time(8, 0), Date(2001, 4, 1)));
    b.Variable(3300, MemoParam("memo"));
    b.Variable(3301, MemoParam("second"));
    b.PlayerParam(52, MemoParam("player memo"));
    b.PlayerParam(8, NumberParam(0, 100, 1));
    b.CharParam(16, NumberParam(0, 999, 0));
    b.CharParam(48, MemoParam(""));
    Character c;
    // Each character starts with 10 in place of the sheet's 0, so an untouched character reads 10
    // and one that received the +5 reads 15.
    c.values[16] = NumberParam(0, 999, 10);
    b.AddCharacter(0, c).AddCharacter(1, c).AddCharacter(2, c).AddCharacter(4, c);
    b.CharacterList({4, 0, 2});  // character 1 exists but is not listed
    // Number 2 is left out so that an operation on every event has to step over a gap and still
    // reach event 3.
    for (uint32_t e : {0u, 1u, 3u}) b.AddEvent(e, Event{});
    return b;
}

// Numbers.

TEST_F(ParamOpsTest, NumberOperationsComputeWideAndClamp) {
    ASSERT_EQ(Load(OpsGame()), 1);
    // The result has to be computed wider than 32 bits before it is clamped: INT32_MAX + 1 would
    // wrap to INT32_MIN, yet INT32_MAX is expected. A zero divisor stores 0 and does not leave the
    // 17 in place. With minimum 10 above maximum 5, the minimum decides, so setting 7 gives 10.
    struct Case {
        const char* what;
        uint32_t variable;
        int32_t before;
        uint8_t op;
        int32_t operand;
        int32_t after;
    } cases[] = {
        {"set", 1000, 3, PARAMOP_SET, -8, -8},
        {"add", 1000, 3, PARAMOP_ADD, 4, 7},
        {"sub", 1000, 3, PARAMOP_SUB, 4, -1},
        {"div truncates toward zero", 1000, -7, PARAMOP_DIV, 2, -3},
        {"div by zero", 1000, 17, PARAMOP_DIV, 0, 0},
        {"mod by zero", 1000, 17, PARAMOP_MOD, 0, 0},
        {"mod keeps the sign of the value", 1000, -7, PARAMOP_MOD, 3, -1},
        {"mod by a negative", 1000, 7, PARAMOP_MOD, -3, 1},
        {"INT32_MIN div -1 clamps", 1000, INT32_MIN, PARAMOP_DIV, -1, INT32_MAX},
        {"INT32_MIN mod -1", 1000, INT32_MIN, PARAMOP_MOD, -1, 0},
        {"add past INT32_MAX", 1000, INT32_MAX, PARAMOP_ADD, 1, INT32_MAX},
        {"sub past INT32_MIN", 1000, INT32_MIN, PARAMOP_SUB, 1, INT32_MIN},
        {"mul overflowing 32 bits", 1001, 100000, PARAMOP_MUL, 100000, 999999},
        {"mul to below the minimum", 1001, -100000, PARAMOP_MUL, 100000, -999999},
        {"mul INT32_MIN by -1", 1000, INT32_MIN, PARAMOP_MUL, -1, INT32_MAX},
        {"minimum above maximum", 1002, 0, PARAMOP_SET, 7, 10},
        {"unknown operation", 1000, 3, 0x86, 4, 3},
        {"switch operation on a number", 1000, 3, PARAMOP_ON, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start value is written raw, so only the operation under test can have clamped the
        // result.
        PutRawNumber(c.variable, c.before);
        const PARAMREF target = Var(c.variable);
        const PARAMOPREC op = Op(c.op, PARAMOPND_CONST, c.operand);
        ExecuteNumberParamOp(&target, &op);
        EXPECT_EQ(RawNumber(c.variable), c.after);
    }
}

TEST_F(ParamOpsTest, NumberOperandsFromOtherTypesAndTheirParts) {
    Builder b = OpsGame();
    b.Variable(3002, DateParam(DateWithWeekday(2001, 4, 29, 3)));  // a Sunday stored with a wrong weekday
    b.Variable(3102, TimeParam(Time(13, 45)));
    b.Variable(3201, CounterParam(TSU_DAY, 42, 0, Date(2001, 4, 1)));
    b.Variable(1500, StringParam(10, "text"));
    Bytes holiday = Holiday(0, 0x01, 0, {});
    // The day's date is stored at byte 8 of the record. It is the day after the Sunday in variable
    // 3002, so the table below sees an ordinary day and only the last check meets the holiday.
    PutU32(holiday, 8, Date(2001, 4, 30));
    b.AddHoliday(holiday);
    ASSERT_EQ(Load(b), 1);
    hooks.holdFromLevel = 0;  // the special day's condition holds
    struct Case {
        const char* what;
        PARAMREF operand;
        uint8_t part;
        int32_t after;  // INT32_MIN: unchanged
    } cases[] = {
        {"number", Var(1003), 0, 250},
        {"date year", Var(3002), 1, 2001},
        {"date month", Var(3002), 2, 4},
        {"date day", Var(3002), 3, 29},
        {"date weekday recomputed", Var(3002), 4, 0},
        {"date part 0 is no part", Var(3002), 0, INT32_MIN},
        {"time hour", Var(3102), 1, 13},
        {"time minute", Var(3102), 2, 45},
        {"time part 3", Var(3102), 3, INT32_MIN},
        {"counter count", Var(3201), 1, 42},
        {"counter part 0", Var(3201), 0, INT32_MIN},
        {"string", Var(1500), 0, INT32_MIN},
        {"unresolved", Var(1999), 0, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutRawNumber(1003, 250);
        // The target starts at -5, a value no operand in the table yields. A weekday of 0 can
        // therefore be told from an operand that was refused, and INT32_MIN in the table is
        // translated back to this -5.
        PutRawNumber(1000, -5);
        const PARAMREF target = Var(1000);
        const PARAMOPREC op = RefOp(PARAMOP_SET, c.operand, 0, c.part);
        ExecuteNumberParamOp(&target, &op);
        EXPECT_EQ(RawNumber(1000), c.after == INT32_MIN ? -5 : c.after);
    }
    // A holiday adds 7 to the weekday: 2001-04-30 is a Monday.
    PutDate(3002, Date(2001, 4, 30));
    const PARAMREF target = Var(1000);
    // Part 4 is the weekday with Sunday as 0, so Monday gives 1, and the holiday raises it to 1 +
    // 7 = 8.
    const PARAMOPREC op = RefOp(PARAMOP_SET, Var(3002), 0, 4);
    ExecuteNumberParamOp(&target, &op);
    EXPECT_EQ(RawNumber(1000), 8);
}

// Without a timer hook the operation must leave the target alone and log a line that mentions the
// timer. With one, the hook's return value decides whether its number is used.
TEST_F(ParamOpsTest, TimerOperandWaitsForItsHookAndSaysSo) {
    ASSERT_EQ(Load(OpsGame()), 1);
    PutRawNumber(1003, 9);
    const PARAMREF target = Var(1003);
    const PARAMOPREC op = Op(PARAMOP_SET, PARAMOPND_TIMER, 2);
    ExecuteNumberParamOp(&target, &op);
    EXPECT_EQ(RawNumber(1003), 9);
    EXPECT_NE(m_log.find("timer"), std::string::npos);

    // Starts from the installed hooks, since setting them replaces the whole set and the text and
    // redraw hooks would be lost. TearDown restores what SetUp saved, so nothing has to be undone
    // here.
    PARAMOPHOOKS hooks = g_ParamOpHooks;
    // The elapsed value is written even when the timer is refused. Timer 2 gives 2 * 100 + 7 = 207
    // with result 1, while timer 3 writes 307 with result 0, so a caller that ignored the result
    // would store 307 and fail the last check.
    hooks.GetTimerElapsed = [](uint32_t timer, int32_t* elapsed) -> int {
        *elapsed = static_cast<int32_t>(timer) * 100 + 7;
        return timer == 2;
    };
    SetParamOpHooks(hooks);
    ExecuteNumberParamOp(&target, &op);
    EXPECT_EQ(RawNumber(1003), 207);
    const PARAMOPREC none = Op(PARAMOP_SET, PARAMOPND_TIMER, 3);
    ExecuteNumberParamOp(&target, &none);
    EXPECT_EQ(RawNumber(1003), 207);
}

// The draw is passed in, so this test needs neither a loaded game nor a seed. The value is low +
// draw * (high - low + 1) / 32768, truncated toward zero. For 6..1 the factor is -4: draw 0 gives
// 6 and draw 32767 gives 6 - 3 = 3, so 1 and 2 are never reached.
TEST(ParamOpsRandom, RangesByTheFormulaOverEveryDraw) {
    struct Case {
        int32_t low, high, min, max;
    } cases[] = {
        {1, 6, 1, 6},
        {6, 1, 3, 6},  // a reversed range keeps the formula's result
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
        {-5, -5, -5, -5},
        {0, 99, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        std::set<int32_t> seen;
        for (int32_t draw = 0; draw <= RANDOM_MAX; ++draw) {
            const int32_t v = RandomInRange(c.low, c.high, draw);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
            // The difference is taken in 64 bits because INT32_MAX - INT32_MIN does not fit in 32.
            // Only narrow ranges are collected: 32768 draws can reach every value of 0..99 but not
            // every value of the full range.
            if (c.max - static_cast<int64_t>(c.min) < 200) seen.insert(v);
        }
        if (c.max - static_cast<int64_t>(c.min) < 200) {
            EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min + 1));
        }
    }
    EXPECT_EQ(RandomInRange(INT32_MIN, INT32_MAX, 0), INT32_MIN);
    // The full range has 2^32 values, so neighbouring draws lie 131072 apart. The last draw gives
    // INT32_MIN + 32767 * 131072, which is 131071 short of INT32_MAX.
    EXPECT_EQ(RandomInRange(INT32_MIN, INT32_MAX, RANDOM_MAX), INT32_MAX - 131071);
}

TEST_F(ParamOpsTest, RandomOperandDrawsFromTheGameGenerator) {
    ASSERT_EQ(Load(OpsGame()), 1);
    SeedRandom(1);  // first draw 41: 1 + 41 * 6 / 32768 = 1
    const PARAMREF target = Var(1003);
    const PARAMOPREC op = RandomOp(1, 6);
    std::set<int32_t> seen;
    // The seed is fixed, so these 10000 draws are the same in every run and the check for all six
    // values cannot fail by chance.
    for (int i = 0; i < 10000; ++i) {
        ExecuteNumberParamOp(&target, &op);
        seen.insert(RawNumber(1003));
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    // Seeding again returns to the start of the sequence. The second operation must meet the
    // second draw, 18467, and give 1 + 110802 / 32768 = 4, which shows that one operation takes
    // exactly one draw.
    SeedRandom(1);
    ExecuteNumberParamOp(&target, &op);
    EXPECT_EQ(RawNumber(1003), 1);
    ExecuteNumberParamOp(&target, &op);  // 18467
    EXPECT_EQ(RawNumber(1003), 1 + 18467 * 6 / 32768);
}

// Switches.

TEST_F(ParamOpsTest, SwitchesActOnlyWithASwitchOperand) {
    ASSERT_EQ(Load(OpsGame()), 1);
    // A switch changes only if the operand resolves to a switch, even for the operations that
    // ignore its value. Only set copies that value. Not inverts the target and not the operand:
    // variable 5 is on in both such cases, yet the target goes from 1 to 0 and from 0 to 1.
    struct Case {
        const char* what;
        PARAMOPREC op;
        uint32_t before, after;
    } cases[] = {
        {"constant set", Op(PARAMOP_SET, PARAMOPND_CONST, 1), 0, 0},
        {"constant on", Op(PARAMOP_ON, PARAMOPND_CONST, 1), 0, 0},
        {"constant not", Op(PARAMOP_NOT, PARAMOPND_CONST, 0), 1, 1},
        {"set copies an on switch", RefOp(PARAMOP_SET, Var(5)), 0, 1},
        {"set copies an off switch", RefOp(PARAMOP_SET, Var(6)), 1, 0},
        {"on ignores the operand's value", RefOp(PARAMOP_ON, Var(6)), 0, 1},
        {"off", RefOp(PARAMOP_OFF, Var(5)), 1, 0},
        {"not of on", RefOp(PARAMOP_NOT, Var(5)), 1, 0},
        {"not of off", RefOp(PARAMOP_NOT, Var(5)), 0, 1},
        {"a number operand", RefOp(PARAMOP_SET, Var(1003)), 0, 0},
        {"an unresolved operand", RefOp(PARAMOP_ON, Var(999)), 0, 0},
        {"arithmetic", RefOp(PARAMOP_ADD, Var(5)), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PARAMREF target = Var(7);
        SetSwitchParam(&target, static_cast<int>(c.before));
        ExecuteSwitchParamOp(&target, &c.op);
        EXPECT_EQ(RawSwitch(target), c.after);
    }
}

// Dates.

TEST_F(ParamOpsTest, DatePartsSetAndStepWithWarningsAndMaxima) {
    ASSERT_EQ(Load(OpsGame()), 1);
    // Steps use only the low byte of the operand's size: 300 becomes 300 - 256 = 44 days, and
    // INT32_MIN becomes 0. A set outside the range warns and stores the maximum, even from below,
    // so day 0 becomes 31. The length of the month is not checked when a day is set or months are
    // added, which leaves 31 February and 30 February as stored dates.
    struct Case {
        const char* what;
        uint32_t before;
        uint8_t op, part;
        int32_t operand;
        uint32_t after;
        int warnings;
    } cases[] = {
        {"day add 300 adds 44", Date(2001, 4, 1), PARAMOP_ADD, 3, 300, Date(2001, 5, 15), 0},
        {"set month 13", Date(2001, 4, 1), PARAMOP_SET, 2, 13, Date(2001, 12, 1), 1},
        {"set day 0", Date(2001, 4, 1), PARAMOP_SET, 3, 0, Date(2001, 4, 31), 1},
        {"set day 31 of February is stored", Date(2001, 2, 1), PARAMOP_SET, 3, 31, Date(2001, 2, 31), 0},
        {"set year 10000", Date(2001, 4, 1), PARAMOP_SET, 1, 10000, Date(9999, 4, 1), 1},
        {"set year 0", Date(2001, 4, 1), PARAMOP_SET, 1, 0, Date(9999, 4, 1), 1},
        {"set year", Date(2001, 4, 1), PARAMOP_SET, 1, 1999, Date(1999, 4, 1), 0},
        {"negative sub adds", Date(2001, 4, 1), PARAMOP_SUB, 3, -10, Date(2001, 4, 11), 0},
        {"negative add subtracts", Date(2001, 4, 1), PARAMOP_ADD, 3, -1, Date(2001, 3, 31), 0},
        {"INT32_MIN adds nothing", Date(2001, 4, 1), PARAMOP_ADD, 3, INT32_MIN, Date(2001, 4, 1), 0},
        {"months carry into the year", Date(2001, 11, 30), PARAMOP_ADD, 2, 3, Date(2002, 2, 30), 0},
        {"years back", Date(2001, 4, 1), PARAMOP_SUB, 1, 2, Date(1999, 4, 1), 0},
        {"mul does nothing", Date(2001, 4, 1), PARAMOP_MUL, 3, 2, Date(2001, 4, 1), 0},
        {"part 4 does nothing", Date(2001, 4, 1), PARAMOP_SET, 4, 2, Date(2001, 4, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutDate(3000, c.before);
        // Drops whatever was logged while the start date was put in place, so the count below
        // belongs to the operation alone.
        TakeWarnings();
        const PARAMREF target = Var(3000);
        const PARAMOPREC op = Op(c.op, PARAMOPND_CONST, c.operand, c.part);
        ExecuteDateParamOp(&target, &op);
        const PARAMREF r = Var(3000);
        uint32_t stored = 0;
        std::memcpy(&stored, GetParamValuePtr(PARAMTYPE_DATE, &r), 4);
        // The low five bits are left out here and covered by the next check, where recomputing the
        // weekday on a copy must change nothing.
        EXPECT_EQ(stored & ~0x1Fu, c.after & ~0x1Fu);
        EXPECT_EQ(TakeWarnings(), c.warnings);
        // The stored weekday is the recomputed one.
        PACKDATE expect = stored;
        UpdateWeekday(&expect);
        EXPECT_EQ(stored, expect);
    }
}

TEST_F(ParamOpsTest, WholeDatesAndOperandsFromParameters) {
    ASSERT_EQ(Load(OpsGame()), 1);
    const PARAMREF target = Var(3000);
    // The operand carries weekday 6 although the day is a Tuesday. The comparison covers the whole
    // stored word, so a weekday copied from the operand would show.
    const PARAMOPREC set = Op(PARAMOP_SET, PARAMOPND_CONST, static_cast<int32_t>(DateWithWeekday(2005, 6, 7, 6)));
    ExecuteDateParamOp(&target, &set);
    EXPECT_EQ(DateOf(3000), Date(2005, 6, 7));
    // Part 0 knows only set; adding one whole date to another leaves the target as it was.
    const PARAMOPREC add = Op(PARAMOP_ADD, PARAMOPND_CONST, static_cast<int32_t>(Date(2006, 1, 1)));
    ExecuteDateParamOp(&target, &add);
    EXPECT_EQ(DateOf(3000), Date(2005, 6, 7));
    const PARAMOPREC copy = RefOp(PARAMOP_SET, Var(3001));
    ExecuteDateParamOp(&target, &copy);
    EXPECT_EQ(DateOf(3000), Date(2024, 2, 29));
    PutRawNumber(1003, 40);
    // The target part is 3, so the number is taken as days: 40 days after 29 February 2024 pass 31
    // March at day 31 and end on 9 April.
    const PARAMOPREC days = RefOp(PARAMOP_ADD, Var(1003), 3);
    ExecuteDateParamOp(&target, &days);
    EXPECT_EQ(DateOf(3000), Date(2024, 4, 9));
    const PARAMOPREC unresolved = RefOp(PARAMOP_SET, Var(3099));
    ExecuteDateParamOp(&target, &unresolved);
    EXPECT_EQ(DateOf(3000), Date(2024, 4, 9));
}

TEST_F(ParamOpsTest, DayStepsAgreeWithTheStandardCalendar) {
    ASSERT_EQ(Load(OpsGame()), 1);
    using namespace std::chrono;
    // The starts lie at the joints of the calendar: 2024 and 2000 have a 29 February, 2023 and
    // 2100 do not, and 1999-12-31 crosses the year in one step.
    const year_month_day starts[] = {
        2001y / 4 / 1, 2024y / 2 / 28, 2023y / 2 / 28, 2100y / 2 / 27, 2000y / 2 / 28, 1999y / 12 / 31, 2004y / 1 / 1,
    };
    for (const year_month_day& start : starts) {
        // No step exceeds 255, because a larger one would be cut to its low byte and could not
        // match the standard calendar. Both signs run with both operations, so a negative
        // subtraction is also compared as an addition.
        for (int32_t n : {1, 2, 29, 30, 59, 60, 61, 255, -1, -31, -60, -255}) {
            for (uint8_t op : {PARAMOP_ADD, PARAMOP_SUB}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(start.year())) + "-" +
                             std::to_string(static_cast<unsigned>(start.month())) + "-" +
                             std::to_string(static_cast<unsigned>(start.day())) + " " + std::to_string(n));
                PutDate(3000, Date(static_cast<int>(start.year()), static_cast<int>(static_cast<unsigned>(start.month())),
                                   static_cast<int>(static_cast<unsigned>(start.day()))));
                const PARAMREF target = Var(3000);
                const PARAMOPREC p = Op(op, PARAMOPND_CONST, n, 3);
                ExecuteDateParamOp(&target, &p);
                const int shift = (op == PARAMOP_ADD ? 1 : -1) * n;
                // Going through sys_days makes this a plain count of days, with month lengths and
                // leap years left to the standard library.
                const year_month_day want{sys_days{start} + days{shift}};
                const weekday wd{sys_days{want}};
                // The weekday is part of the compared word. c_encoding counts from Sunday as 0, as
                // the game does.
                EXPECT_EQ(DateOf(3000), DateWithWeekday(static_cast<int>(want.year()),
                                                        static_cast<int>(static_cast<unsigned>(want.month())),
                                                        static_cast<int>(static_cast<unsigned>(want.day())),
                                                        static_cast<int>(wd.c_encoding())));
            }
        }
    }
}

// Times.

TEST_F(ParamOpsTest, TimePartsWrapAroundMidnight) {
    ASSERT_EQ(Load(OpsGame()), 1);
    // Steps wrap and sets are limited. 23:00 plus 90 minutes is 24:30 and becomes 00:30; 300 hours
    // are cut to 44, and 23 + 44 = 67 leaves 19 after two full days. A set outside the range warns
    // and stores the maximum, so hour -1 becomes 23 and not 0.
    struct Case {
        const char* what;
        uint16_t before;
        uint8_t op, part;
        int32_t operand;
        uint16_t after;
        int warnings;
    } cases[] = {
        {"add 90 minutes to 23:00", Time(23, 0), PARAMOP_ADD, 2, 90, Time(0, 30), 0},
        {"sub 30 minutes from 00:10", Time(0, 10), PARAMOP_SUB, 2, 30, Time(23, 40), 0},
        {"add 300 hours adds 44", Time(23, 0), PARAMOP_ADD, 1, 300, Time(19, 0), 0},
        {"negative add of hours subtracts", Time(1, 5), PARAMOP_ADD, 1, -3, Time(22, 5), 0},
        {"set hour 24", Time(8, 15), PARAMOP_SET, 1, 24, Time(23, 15), 1},
        {"set hour -1", Time(8, 15), PARAMOP_SET, 1, -1, Time(23, 15), 1},
        {"set hour", Time(8, 15), PARAMOP_SET, 1, 0, Time(0, 15), 0},
        {"set minute 60", Time(8, 15), PARAMOP_SET, 2, 60, Time(8, 59), 1},
        {"set minute", Time(8, 15), PARAMOP_SET, 2, 7, Time(8, 7), 0},
        {"set whole", Time(8, 15), PARAMOP_SET, 0, Time(12, 34), Time(12, 34), 0},
        {"add whole does nothing", Time(8, 15), PARAMOP_ADD, 0, Time(1, 0), Time(8, 15), 0},
        {"div does nothing", Time(8, 15), PARAMOP_DIV, 1, 2, Time(8, 15), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PARAMREF target = Var(3100);
        GetTimeParam(&target)->wTime = c.before;
        // A time parameter that passes midnight is not the game clock, so the current game date
        // must stay the same in every case.
        const uint32_t clockDate = GetPlayData()->dwDate;
        TakeWarnings();
        const PARAMOPREC op = Op(c.op, PARAMOPND_CONST, c.operand, c.part);
        ExecuteTimeParamOp(&target, &op);
        EXPECT_EQ(TimeOf(3100), c.after);
        EXPECT_EQ(TakeWarnings(), c.warnings);
        EXPECT_EQ(GetPlayData()->dwDate, clockDate);
    }
    const PARAMREF target = Var(3100);
    const PARAMOPREC copy = RefOp(PARAMOP_SET, Var(3101));
    ExecuteTimeParamOp(&target, &copy);
    EXPECT_EQ(TimeOf(3100), Time(0, 10));
}

// Counters.

TEST_F(ParamOpsTest, CounterCountsAndSpans) {
    ASSERT_EQ(Load(OpsGame()), 1);
    const PARAMREF target = Var(3200);
    // Every case starts from 3, and a result outside 0 to 255 warns and becomes 255, also when it
    // is negative: 3 - 5 = -2 gives 255. The operand of a set is not cut to a byte first, or 256
    // would silently store 0.
    struct Case {
        const char* what;
        uint8_t op;
        int32_t operand;
        uint8_t after;
        int warnings;
    } cases[] = {
        {"sub 5 from 3", PARAMOP_SUB, 5, 255, 1},
        {"add 2", PARAMOP_ADD, 2, 5, 0},
        {"add to 256", PARAMOP_ADD, 253, 255, 1},
        {"set 256", PARAMOP_SET, 256, 255, 1},
        {"set -1", PARAMOP_SET, -1, 255, 1},
        {"set 0", PARAMOP_SET, 0, 0, 0},
        {"add INT32_MAX", PARAMOP_ADD, INT32_MAX, 255, 1},
        {"mul does nothing", PARAMOP_MUL, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetCounterParam(&target)->span.byCount = 3;
        TakeWarnings();
        const PARAMOPREC op = Op(c.op, PARAMOPND_CONST, c.operand, 1);
        ExecuteCounterParamOp(&target, &op);
        EXPECT_EQ(GetCounterParam(&target)->span.byCount, c.after);
        EXPECT_EQ(TakeWarnings(), c.warnings);
    }
    // A span set restarts the counter at the game clock.
    GetPlayData()->dwDate = Date(2001, 6, 2);
    // The clock is moved away from the start date in the sheet, so a counter that kept its old
    // start would fail the checks on date and time.
    GetPlayData()->wTime = Time(14, 30);
    PARAMOPREC span = Op(PARAMOP_SET, PARAMOPND_CONST, 0, 0);
    // A span operand is two bytes and not a number: the unit in byte 0, the count in byte 1.
    span.abyOperand[0] = TSU_HOUR;
    span.abyOperand[1] = 5;
    ExecuteCounterParamOp(&target, &span);
    const COUNTERVALUE* c = GetCounterParam(&target);
    EXPECT_EQ(c->span.byUnit, TSU_HOUR);
    EXPECT_EQ(c->span.byCount, 5);
    EXPECT_EQ(c->dwStartDate, Date(2001, 6, 2));
    EXPECT_EQ(c->wStartTime, Time(14, 30));
}

// Texts.

TEST_F(ParamOpsTest, StringsAreCutToTheSheetWithoutSplittingCharacters) {
    ASSERT_EQ(Load(OpsGame()), 1);
    const std::string han = IconvUtf8ToCp936("汉");
    // The expected cuts below depend on this character taking two bytes, so the test stops here if
    // the conversion gives anything else.
    ASSERT_EQ(han.size(), 2u);
    std::string tenHan;
    for (int i = 0; i < 10; ++i) tenHan += han;
    std::string manyHan;
    for (int i = 0; i < 65; ++i) manyHan += han;
    // The limit is the smaller of the sheet maximum and 131, and a character that would straddle
    // it is dropped whole. With maximum 20, "a" plus ten characters is 21 bytes; byte 20 would be
    // half a character, so 1 + 18 = 19 bytes stay. A maximum of -1 empties the string.
    struct Case {
        const char* what;
        uint32_t variable;
        std::string before;
        uint8_t op;
        std::string operand;
        std::string after;
    } cases[] = {
        {"set", 2000, "abc", PARAMOP_SET, "xyz", "xyz"},
        {"add", 2000, "abc", PARAMOP_ADD, "xyz", "abcxyz"},
        // 22 + 120 bytes: the cut at 131 would split a character, so 130 bytes stay.
        {"add past the slot", 2000, "ab" + tenHan, PARAMOP_ADD, manyHan.substr(0, 120), "ab" + tenHan + manyHan.substr(0, 108)},
        {"add past 131 on a boundary", 2000, "a" + tenHan, PARAMOP_ADD, manyHan.substr(0, 120), "a" + tenHan + manyHan.substr(0, 110)},
        {"set past the sheet maximum 20", 2001, "", PARAMOP_SET, "a" + tenHan, "a" + tenHan.substr(0, 18)},
        {"sheet maximum 500 holds 131", 2002, "", PARAMOP_SET, std::string(140, 'q'), std::string(131, 'q')},
        {"add with sheet maximum 500 holds 131", 2002, std::string(100, 'p'), PARAMOP_ADD, std::string(100, 'q'),
         std::string(100, 'p') + std::string(31, 'q')},
        {"sheet maximum -1 holds nothing", 2003, "x", PARAMOP_SET, "abc", ""},
        {"sub does nothing", 2000, "abc", PARAMOP_SUB, "xyz", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PARAMREF target = Var(c.variable);
        uint8_t* slot = GetParamValuePtr(PARAMTYPE_STRING, &target);
        ASSERT_NE(slot, nullptr);
        // Zeroing the slot removes what the previous case left, so the tail check below judges
        // only what this operation wrote.
        std::memset(slot, 0, PARAM_STRING_SLOT);
        std::memcpy(slot, c.before.data(), std::min<size_t>(c.before.size(), PARAM_STRING_MAX));
        // Guard bytes behind the slot stay as they are.
        const uint8_t guard = slot[PARAM_STRING_SLOT];
        s_eventText = c.operand;
        const PARAMOPREC op = Op(c.op, PARAMOPND_CONST, 3);
        ExecuteStringParamOp(&target, &op);
        EXPECT_EQ(std::string(GetStringParam(&target)), c.after);
        EXPECT_EQ(slot[PARAM_STRING_SLOT], guard);
        // The rest of the slot must be zero up to its end, not just the byte after the text.
        for (size_t i = c.after.size(); i < PARAM_STRING_SLOT; ++i) ASSERT_EQ(slot[i], 0) << i;
    }
    // A string parameter as the operand; an unresolved one changes nothing.
    const PARAMREF target = Var(2001);
    // Variable 2000 still holds "abc" from the last case of the table. A new case for that
    // variable added at the end changes what this copy finds.
    const PARAMOPREC copy = RefOp(PARAMOP_SET, Var(2000));
    ExecuteStringParamOp(&target, &copy);
    EXPECT_STREQ(GetStringParam(&target), "abc");
    const PARAMOPREC missing = RefOp(PARAMOP_SET, Var(2999));
    ExecuteStringParamOp(&target, &missing);
    EXPECT_STREQ(GetStringParam(&target), "abc");
}

TEST_F(ParamOpsTest, MemosReplaceTheirListItemUpTo32767Bytes) {
    Builder b = OpsGame();
    b.Variable(3302, MemoParam(std::string(32762, 'm')));
    Param stray = MemoParam("");
    stray.memoText.reset();
    // The text is dropped, so the parameter has no memo of its own and only this number to point
    // with.
    stray.value = 99;  // an index beyond the memo list
    b.Variable(3303, stray);
    ASSERT_EQ(Load(b), 1);
    const std::string han = IconvUtf8ToCp936("汉");

    const PARAMREF memo = Var(3300);
    s_eventText = "new text";
    const PARAMOPREC set = Op(PARAMOP_SET, PARAMOPND_CONST, 1);
    ExecuteMemoParamOp(&memo, &set);
    EXPECT_STREQ(GetMemoParamText(&memo), "new text");
    const PARAMREF second = Var(3301);
    // The new text is longer than the "memo" it replaces, so the neighbouring memo must still be
    // found intact after the list has changed.
    EXPECT_STREQ(GetMemoParamText(&second), "second");
    const PARAMOPREC add = RefOp(PARAMOP_ADD, Var(3301));
    ExecuteMemoParamOp(&memo, &add);
    EXPECT_STREQ(GetMemoParamText(&memo), "new textsecond");

    // 32762 bytes and three double-byte characters: 32766 bytes fit, the next character would not.
    const PARAMREF big = Var(3302);
    s_eventText = han + han + han;
    const PARAMOPREC grow = Op(PARAMOP_ADD, PARAMOPND_CONST, 1);
    ExecuteMemoParamOp(&big, &grow);
    EXPECT_EQ(std::string(GetMemoParamText(&big)), std::string(32762, 'm') + han + han);

    // An index beyond the list writes nothing anywhere.
    const uint32_t used = g_VarMemo.dwUsed;
    const PARAMREF stranger = Var(3303);
    ExecuteMemoParamOp(&stranger, &set);
    EXPECT_EQ(g_VarMemo.dwUsed, used);
    EXPECT_STREQ(GetMemoParamText(&second), "second");
}

TEST_F(ParamOpsTest, ShownMemosOfThePlayerAndCharactersAreRedrawn) {
    ASSERT_EQ(Load(OpsGame()), 1);
    s_eventText = "x";
    const PARAMOPREC set = Op(PARAMOP_SET, PARAMOPND_CONST, 1);
    const PARAMREF player = Player(52);
    ExecuteMemoParamOp(&player, &set);
    EXPECT_STREQ(GetMemoParamText(&player), "x");
    const PARAMREF chr = Chr(48, 0);
    ExecuteMemoParamOp(&chr, &set);
    // The variable's memo is written like the other two but must add no redraw, so the list ends
    // after the entries for the player and the character.
    const PARAMREF variable = Var(3300);
    ExecuteMemoParamOp(&variable, &set);
    EXPECT_EQ(s_redrawn, (std::vector<uint32_t>{0, 4}));
}

// Targets.

TEST_F(ParamOpsTest, TargetsExpandOverRangesCharactersAndEvents) {
    ASSERT_EQ(Load(OpsGame()), 1);
    const PARAMOPREC add = Op(PARAMOP_ADD, PARAMOPND_CONST, 1);
    // Reads all four counters at once. They start at 0 and are never reset between the range
    // steps, so each expected list builds on the one before it.
    auto numbers = [] { return std::vector<int32_t>{RawNumber(1003), RawNumber(1004), RawNumber(1005), RawNumber(1006)}; };

    // Both ends belong to the range, so 1003, 1004 and 1005 are raised and 1006 is the neighbour
    // that must stay.
    const PARAMREF up = R(PARAMKIND_VARIABLE, PARAMADDR_RANGE, 1003, 0, 1005);
    ExecuteNumberParamOp(&up, &add);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 1, 1, 0}));
    // A range with its end below its start runs nothing; it is not walked backwards.
    const PARAMREF down = R(PARAMKIND_VARIABLE, PARAMADDR_RANGE, 1005, 0, 1003);
    ExecuteNumberParamOp(&down, &add);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 1, 1, 0}));
    const PARAMREF unset = R(PARAMKIND_VARIABLE, PARAMADDR_RANGE, 1003, 0, 0xFFFFFFFFu);
    ExecuteNumberParamOp(&unset, &add);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 1, 1, 0}));
    // To the end of the number space: ends at the sheet, at once.
    const PARAMREF huge = R(PARAMKIND_VARIABLE, PARAMADDR_RANGE, 1000, 0, 0x7FFFFFFF);
    ExecuteNumberParamOp(&huge, &add);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{2, 2, 2, 1}));
    // Starting at 0 leads the walk over the switches 5 to 7 and over unused numbers before it
    // reaches 1003, so neither may end it early.
    const PARAMREF whole = R(PARAMKIND_VARIABLE, PARAMADDR_RANGE, 0, 0, 0x7FFFFFFF);
    ExecuteNumberParamOp(&whole, &add);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{3, 3, 3, 2}));
    // A sheet whose count word claims far more entries than it holds still ends the walk there.
    uint32_t dwSheet = 0;
    uint8_t* sheet = GetBlockItem(&g_GameDataBlock[GF_BLOCK_COMM_VARSHEET], 0, &dwSheet);
    ASSERT_NE(sheet, nullptr);
    const uint32_t dwHuge = 0xFFFFFFFFu;
    // This changes the loaded sheet itself, and it is not put back: everything below in this test
    // runs with the false count.
    std::memcpy(sheet + 4, &dwHuge, 4);
    ExecuteNumberParamOp(&whole, &add);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{4, 4, 4, 3}));
    // A range of player parameters runs nothing.
    const PARAMREF playerRange = R(PARAMKIND_PLAYER, PARAMADDR_RANGE, 8, 0, 8);
    ExecuteNumberParamOp(&playerRange, &add);
    const PARAMREF p8 = Player(8);
    EXPECT_EQ(GetNumberParam(&p8), 1);

    // Every listed character, in list order; character 1 is not listed.
    const PARAMREF all = Chr(16, 0xFFFFFFFEu);
    const PARAMOPREC five = Op(PARAMOP_ADD, PARAMOPND_CONST, 5);
    ExecuteNumberParamOp(&all, &five);
    std::vector<int32_t> affection;
    // Reads character 1 as well, whose 10 shows that the operation follows the list and not the
    // set of existing characters.
    for (uint32_t c : {0u, 1u, 2u, 4u}) affection.push_back(GetAffection(c));
    EXPECT_EQ(affection, (std::vector<int32_t>{15, 10, 15, 15}));

    // Every event's executed switch; events 2 and 4 do not exist.
    const PARAMREF events = Evt(0xFFFFFFFEu);
    const PARAMOPREC on = RefOp(PARAMOP_ON, Var(5));
    ExecuteSwitchParamOp(&events, &on);
    for (uint32_t e : {0u, 1u, 3u}) EXPECT_EQ(RawSwitch(Evt(e)), 1u) << e;
    // A number operation on an event does nothing.
    const PARAMOPREC off = RefOp(PARAMOP_OFF, Var(5));
    const PARAMREF e1 = Evt(1);
    ExecuteSwitchParamOp(&e1, &off);
    EXPECT_EQ(RawSwitch(e1), 0u);
    const PARAMREF e3 = Evt(3);
    ExecuteSwitchParamOp(&e3, &on);
    // The switch is on at this point, so an addition that did reach it would leave 2 and not 1.
    ExecuteNumberParamOp(&e3, &add);
    EXPECT_EQ(RawSwitch(e3), 1u);

    // An indirect reference is resolved at the operation: variable 1003 (now 3) names variable 1003.
    PutRawNumber(1003, 3);
    // The same reference runs twice and finds its target anew each time. The first run, through
    // the value 3, overwrites the very variable it was read from with 10, so the second run looks
    // for 1000 + 10.
    const PARAMREF indirect = R(PARAMKIND_VARIABLE, PARAMADDR_INDIRECT, 1003);
    const PARAMOPREC setTen = Op(PARAMOP_SET, PARAMOPND_CONST, 10);
    ExecuteNumberParamOp(&indirect, &setTen);
    EXPECT_EQ(RawNumber(1003), 10);
    ExecuteNumberParamOp(&indirect, &setTen);  // now names variable 1010, which does not exist
    EXPECT_EQ(RawNumber(1003), 10);
}

TEST_F(ParamOpsTest, ABadAddressingValueIsABrokenGameFile) {
    ASSERT_EQ(Load(OpsGame()), 1);
    // The addressing value 3 is none of the forms used elsewhere here. The operation must leave
    // variable 1003 at 0 and report the game file as broken in a message box.
    const PARAMREF bad = R(PARAMKIND_VARIABLE, 3, 1003);
    const PARAMOPREC add = Op(PARAMOP_ADD, PARAMOPND_CONST, 1);
    ExecuteNumberParamOp(&bad, &add);
    EXPECT_EQ(RawNumber(1003), 0);
    // The first box is read right after this, and front() on an empty list is undefined, so the
    // test has to stop here if none was shown.
    ASSERT_FALSE(BoxTexts().empty());
    const char* detail = "参数资讯不正确。"_cp936;
    EXPECT_EQ(BoxTexts().front(), BrokenGameBox(detail));
}

}  // namespace
