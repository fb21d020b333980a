// Game dates and times: steps, spans, differences, weekday rules and equinoxes; the calendar
// against the C++20 <chrono> calendar (proleptic Gregorian).
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <random>
#include <string>

#include "foundation/gamedate.h"

namespace {

namespace chr = std::chrono;

// Checks the packed date and time functions in two ways: hand-written tables of inputs with
// expected results, and sweeps that put the same calendar day through the <chrono> types. The
// table tests wrap an operation in an Op, and RunSteps applies it to copies of a start date and
// time, then compares both packed values and, where there is one, the return value. The sweeps
// turn a day count into a packed date through FromChrono, which leaves the weekday field 0, so
// they either mask that field, fill it in first or rely on steps that leave it alone. The tests
// share no mutable state and can run in any order.
constexpr PACKDATE D(uint32_t y, uint32_t m, uint32_t d, uint32_t w = 0) { return PackDate(y, m, d, w); }
// Takes fields outside the clock's range too: HostileFields builds hours up to 1023 and minutes up
// to 63 with it.
constexpr PACKTIME T(uint32_t h, uint32_t m) { return PackTime(h, m); }

// Prints the stored weekday after "w" without recomputing it, so a stale one shows: March 4, 2001
// holding weekday 4 prints as "2001/3/4 w4".
std::string DateText(PACKDATE d) {
    return std::to_string(DateYear(d)) + "/" + std::to_string(DateMonth(d)) + "/" + std::to_string(DateDay(d)) +
           " w" + std::to_string(DateWeekday(d));
}
// Minutes are not padded, so 9:05 prints as "9:5". The text serves comparison and failure messages
// only.
std::string TimeText(PACKTIME t) { return std::to_string(TimeHour(t)) + ":" + std::to_string(TimeMinute(t)); }

using Op = std::function<int(PACKDATE*, PACKTIME*)>;
// The step functions are expected to return 0 or 1, so -1 cannot be confused with a real result,
// and RunSteps skips the result check when a case holds it.
constexpr int kNoResult = -1;

// Adapts a function that works on the date alone. The time passes through untouched, so such a
// case must give the same time in and out.
Op DateStep(int (*f)(PACKDATE*)) {
    return [f](PACKDATE* d, PACKTIME*) { return f(d); };
}
// The counterpart for the clock. The date is ignored, which is why these cases can use 0 as the
// date on both sides.
Op TimeStep(int (*f)(PACKTIME*)) {
    return [f](PACKDATE*, PACKTIME* t) { return f(t); };
}
// The count is unsigned, so a case can pass UINT32_MAX. The wrapped call's return value is not
// examined, hence kNoResult.
Op Add(int unit, uint32_t n) {
    return [=](PACKDATE* d, PACKTIME* t) { AddDateTimeUnits(d, t, unit, n); return kNoResult; };
}
Op Sub(int unit, uint32_t n) {
    return [=](PACKDATE* d, PACKTIME* t) { SubDateTimeUnits(d, t, unit, n); return kNoResult; };
}
// Goes through a TIMESPAN, whose two values are handed over as bytes here, so a case can ask for
// at most 255 units. The span is built inside the lambda and lives just for the call.
Op AddSpan(uint8_t unit, uint8_t n) {
    return [=](PACKDATE* d, PACKTIME* t) { TIMESPAN s{unit, n}; AddDateTime(d, t, &s); return kNoResult; };
}
Op SubSpan(uint8_t unit, uint8_t n) {
    return [=](PACKDATE* d, PACKTIME* t) { TIMESPAN s{unit, n}; SubDateTime(d, t, &s); return kNoResult; };
}
// The sign of n picks the direction: -3 days moves back three days. Zero is a case of its own,
// because it must leave even a stale weekday as it was.
Op Shift(int unit, int n) {
    return [=](PACKDATE* d, PACKTIME* t) { ShiftDateTime(d, t, unit, n); return kNoResult; };
}

// One row of a step table. The date and time are both checked after the operation, so a row also
// proves that the half it isn't about stayed put.
struct StepCase {
    const char* name;
    Op op;
    PACKDATE dateIn;
    PACKTIME timeIn;
    PACKDATE dateOut;  // weekday included
    PACKTIME timeOut;
    int result;  // kNoResult for the span operations
};

// Works on copies, so a failing case cannot disturb the next one. The EXPECT checks let the
// remaining rows run after a failure, and the case name in the message tells which row it was.
void RunSteps(const std::vector<StepCase>& cases) {
    for (const StepCase& c : cases) {
        PACKDATE d = c.dateIn;
        PACKTIME t = c.timeIn;
        int r = c.op(&d, &t);
        // The text comparison comes first to give a readable message; the comparison of the packed
        // values below it covers the whole word.
        EXPECT_EQ(DateText(d), DateText(c.dateOut)) << c.name;
        EXPECT_EQ(d, c.dateOut) << c.name;
        EXPECT_EQ(TimeText(t), TimeText(c.timeOut)) << c.name;
        // Span operations carry kNoResult, as there is no return value to compare for them.
        if (c.result != kNoResult) {
            EXPECT_EQ(r, c.result) << c.name;
        }
    }
}

// Three rules run through the table. Span operations recompute the weekday, while IncDay and the
// month and year steps leave it stale. A month or year step keeps the day number even if the month
// is too short, and the weekday then counts on past the month's end: February 31, 2001 gets
// weekday 6, that of March 3. At the first and last date the calendar stops but the clock keeps
// turning: 22:00 plus 1000 hours is 1022 hours, and 1022 mod 24 leaves 14:00.
TEST(GameDate, StepsAndSpans) {
    const PACKTIME noon = T(12, 0);
    // The UINT32_MAX rows can be checked by remainder: 4294967295 mod 24 is 15, so 5:00 becomes
    // 20:00, and mod 1440 it is 255 minutes, so 10:05 becomes 14:20. INT_MIN has no positive
    // counterpart in int, so that row pins a shift whose size can't be had by plain negation. For
    // the clock steps a result of 1 means that midnight was crossed and the date has to follow; 0
    // means the day is unchanged.
    RunSteps({
        {"day after the year end", Add(TSU_DAY, 1), D(2001, 12, 31, 1), noon, D(2002, 1, 1, 2), noon, kNoResult},
        {"day before March 1", Sub(TSU_DAY, 1), D(2001, 3, 1), noon, D(2001, 2, 28, 3), noon, kNoResult},
        {"90 minutes over midnight and a month end", Add(TSU_MINUTE, 90), D(2001, 1, 31), T(23, 45),
         D(2001, 2, 1, 4), T(1, 15), kNoResult},
        {"90 minutes back over midnight", Sub(TSU_MINUTE, 90), D(2001, 2, 1), T(1, 15), D(2001, 1, 31, 3),
         T(23, 45), kNoResult},
        {"month keeps the day number", Add(TSU_MONTH, 1), D(2001, 1, 31), noon, D(2001, 2, 31, 6), noon, kNoResult},
        {"day after an over-long day", Add(TSU_DAY, 1), D(2001, 2, 31), noon, D(2001, 3, 1, 4), noon, kNoResult},
        {"day before an over-long day", Sub(TSU_DAY, 1), D(2001, 2, 31), noon, D(2001, 1, 31, 3), noon, kNoResult},
        {"no day after the last date", Add(TSU_DAY, 1), D(9999, 12, 31), noon, D(9999, 12, 31, 5), noon, kNoResult},
        {"no day before the first date", Sub(TSU_DAY, 1), D(1, 1, 1), noon, D(1, 1, 1, 1), noon, kNoResult},
        {"the clock moves on at the last date", Add(TSU_HOUR, 1), D(9999, 12, 31), T(23, 30), D(9999, 12, 31, 5),
         T(0, 30), kNoResult},
        {"hours past the last date keep turning the clock", Add(TSU_HOUR, 1000), D(9999, 12, 30), T(22, 0),
         D(9999, 12, 31, 5), T(14, 0), kNoResult},
        {"hours before the first date", Sub(TSU_HOUR, 1000), D(1, 1, 2), T(3, 0), D(1, 1, 1, 1), T(11, 0),
         kNoResult},
        {"the largest hour count", Add(TSU_HOUR, UINT32_MAX), D(9999, 12, 31), T(5, 0), D(9999, 12, 31, 5),
         T(20, 0), kNoResult},
        {"the largest minute count", Add(TSU_MINUTE, UINT32_MAX), D(9999, 12, 31), T(10, 5), D(9999, 12, 31, 5),
         T(14, 20), kNoResult},
        {"a week", AddSpan(TSU_WEEK, 2), D(2001, 2, 20), noon, D(2001, 3, 6, 2), noon, kNoResult},
        {"hours over a day", AddSpan(TSU_HOUR, 25), D(2001, 1, 31), T(23, 0), D(2001, 2, 2, 5), T(0, 0), kNoResult},
        {"years stop at the limit", AddSpan(TSU_YEAR, 5), D(9997, 6, 1), noon, D(9999, 6, 1, 2), noon, kNoResult},
        {"months back over a year", SubSpan(TSU_MONTH, 14), D(2001, 2, 10), noon, D(1999, 12, 10, 5), noon,
         kNoResult},
        {"unknown unit only updates the weekday", Add(9, 5), D(2001, 1, 1, 6), noon, D(2001, 1, 1, 1), noon,
         kNoResult},
        {"shift back three days", Shift(TSU_DAY, -3), D(2001, 3, 2), noon, D(2001, 2, 27, 2), noon, kNoResult},
        {"shift forward", Shift(TSU_MINUTE, 30), D(2001, 3, 2), T(23, 40), D(2001, 3, 3, 6), T(0, 10), kNoResult},
        {"shift by 0 keeps a stale weekday", Shift(TSU_DAY, 0), D(2001, 3, 2, 0), noon, D(2001, 3, 2, 0), noon,
         kNoResult},
        {"shift by INT_MIN years stops at year 1", Shift(TSU_YEAR, INT_MIN), D(3, 3, 3), noon, D(1, 3, 3, 6), noon,
         kNoResult},

        {"IncDay leaves the weekday stale", DateStep(IncDay), D(2001, 1, 1, 1), noon, D(2001, 1, 2, 1), noon, 1},
        {"NextDay updates it", DateStep(NextDay), D(2001, 1, 1, 1), noon, D(2001, 1, 2, 2), noon, 1},
        {"NextDay at the limit", DateStep(NextDay), D(9999, 12, 31, 0), noon, D(9999, 12, 31, 5), noon, 0},
        {"IncDay at the limit", DateStep(IncDay), D(9999, 12, 31, 3), noon, D(9999, 12, 31, 3), noon, 0},
        {"DecDay at the limit", DateStep(DecDay), D(1, 1, 1, 3), noon, D(1, 1, 1, 3), noon, 0},
        {"IncMonth over the year", DateStep(IncMonth), D(2001, 12, 15, 6), noon, D(2002, 1, 15, 6), noon, 1},
        {"IncMonth at the limit", DateStep(IncMonth), D(9999, 12, 15), noon, D(9999, 12, 15), noon, 0},
        {"DecMonth at the limit", DateStep(DecMonth), D(1, 1, 15), noon, D(1, 1, 15), noon, 0},
        {"DecMonth over the year", DateStep(DecMonth), D(2001, 1, 31), noon, D(2000, 12, 31), noon, 1},
        {"IncYear at the limit", DateStep(IncYear), D(9999, 2, 3), noon, D(9999, 2, 3), noon, 0},
        {"IncYear keeps Feb 29", DateStep(IncYear), D(2000, 2, 29), noon, D(2001, 2, 29), noon, 1},
        {"DecYear at the limit", DateStep(DecYear), D(1, 2, 3), noon, D(1, 2, 3), noon, 0},
        {"IncHour wraps", TimeStep(IncHour), 0, T(23, 7), 0, T(0, 7), 1},
        {"IncHour", TimeStep(IncHour), 0, T(22, 7), 0, T(23, 7), 0},
        {"DecHour wraps", TimeStep(DecHour), 0, T(0, 7), 0, T(23, 7), 1},
        {"IncMinute carries into the hour", TimeStep(IncMinute), 0, T(10, 59), 0, T(11, 0), 0},
        {"IncMinute carries into the day", TimeStep(IncMinute), 0, T(23, 59), 0, T(0, 0), 1},
        {"DecMinute borrows from the hour", TimeStep(DecMinute), 0, T(11, 0), 0, T(10, 59), 0},
        {"DecMinute borrows from the day", TimeStep(DecMinute), 0, T(0, 0), 0, T(23, 59), 1},
    });
}

// Values from save files and game data can hold any bits: each gets a defined result, every field
// stays within its width, and nothing reads outside the month table.
TEST(GameDate, HostileFields) {
    // Month numbers outside 1 to 12 have length 0, so a day step leaves them at once: day 31 of
    // month 15 goes on to January 1 of the next year, and day 9 of month 0 to January 1 of the
    // same year. Overlarge clock fields carry as if at their limit, so 5:63 plus a minute is 6:00.
    // Adding 0 days still recomputes the weekday, unlike a shift by 0.
    RunSteps({
        {"month 13 wraps like 12", DateStep(IncMonth), D(2001, 13, 5), 0, D(2002, 1, 5), 0, 1},
        {"month 0 steps back like 1", DateStep(DecMonth), D(2001, 0, 5), 0, D(2000, 12, 5), 0, 1},
        {"month 15 has no days", DateStep(IncDay), D(2001, 15, 31, 31), 0, D(2002, 1, 1, 31), 0, 1},
        {"month 0 has no days", DateStep(IncDay), D(2001, 0, 9), 0, D(2001, 1, 1), 0, 1},
        {"day 0 goes to the month before", DateStep(DecDay), D(2001, 3, 0), 0, D(2001, 2, 28), 0, 1},
        {"year 0 cannot step back", DateStep(DecDay), D(0, 1, 1), 0, D(0, 1, 1), 0, 0},
        {"year above the limit", DateStep(IncYear), D(20000, 1, 1), 0, D(20000, 1, 1), 0, 0},
        {"year above the limit in a month step", DateStep(IncMonth), D(20000, 12, 1), 0, D(20000, 12, 1), 0, 0},
        {"hour 1023 wraps", TimeStep(IncHour), 0, T(1023, 5), 0, T(0, 5), 1},
        {"hour 24 wraps", TimeStep(IncHour), 0, T(24, 5), 0, T(0, 5), 1},
        {"minute 63 carries", TimeStep(IncMinute), 0, T(5, 63), 0, T(6, 0), 0},
        {"minute 60 steps down", TimeStep(DecMinute), 0, T(5, 60), 0, T(5, 59), 0},
        {"weekday 31 is recomputed", Add(TSU_DAY, 0), D(2001, 1, 1, 31), 0, D(2001, 1, 1, 1), 0, kNoResult},
    });
    // A length of 0 is the answer for a month or year that doesn't exist. Code that divides by the
    // length or indexes with it has to allow for that.
    EXPECT_EQ(GetDaysOfMonth(2001, 0), 0);
    EXPECT_EQ(GetDaysOfMonth(2001, 13), 0);
    EXPECT_EQ(GetDaysOfMonth(0, 1), 0);
    EXPECT_EQ(GetDaysOfMonth(-4, 2), 0);
    // The last value has every field at its maximum, which sets all 32 bits: 18 for the year, 4
    // for the month, 5 for the day and 5 for the weekday.
    for (PACKDATE d : {D(0, 0, 0), D(0, 1, 1), D(0, 15, 31), D(262143, 15, 31, 31)}) {
        PACKDATE u = d;
        UpdateWeekday(&u);
        // Even where the date is meaningless the weekday has to come out as 0 to 6, so that it can
        // serve as an index.
        EXPECT_LE(DateWeekday(u), 6u) << DateText(d);
        // The weekday sits in the low five bits. Masking them off on both sides shows that the
        // update spilled nothing into the day, month or year.
        EXPECT_EQ(u & ~0x1Fu, d & ~0x1Fu) << DateText(d);
    }
}

// The years cover the three leap rules: 2004 is divisible by 4, 1900 and 2100 by 100 but not by
// 400, and 2000 by 400. The same lengths are asked for by number and through a packed date, so the
// two functions can't drift apart.
TEST(GameDate, MonthLengths) {
    struct {
        int y, m, days;
    } cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2004, 2, 29}, {2100, 2, 28}, {2001, 4, 30}, {2001, 12, 31}};
    for (auto& c : cases) {
        EXPECT_EQ(GetDaysOfMonth(c.y, c.m), c.days) << c.y << "/" << c.m;
        PACKDATE d = D(c.y, c.m, 1);
        EXPECT_EQ(GetDaysInMonth(&d), c.days) << c.y << "/" << c.m;
    }
    // Year 0 lies before the first supported year, so February there has no days rather than 28 or
    // 29.
    PACKDATE none = D(0, 2, 1);
    EXPECT_EQ(GetDaysInMonth(&none), 0);
}

// c_encoding counts from Sunday as 0 to Saturday as 6, the numbering the game dates use, so the
// values compare directly.
int ChronoWeekday(const chr::year_month_day& ymd) {
    return static_cast<int>(chr::weekday(chr::sys_days(ymd)).c_encoding());
}
// The weekday field is left 0. A caller that compares whole packed values must have 0 there on the
// other side as well, or call UpdateWeekday on both.
PACKDATE FromChrono(const chr::year_month_day& ymd) {
    return D(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

TEST(GameDateCalendar, SweepAgainstChrono) {
    const chr::sys_days first = chr::sys_days(chr::year(1) / 1 / 1);
    const chr::sys_days last = chr::sys_days(chr::year(9999) / 12 / 31);
    // Weekday and month length of every day.
    int failures = 0;
    // The sweep covers 3,652,059 days. It gives up after ten failures, so that one wrong rule
    // doesn't flood the output; the count is shared by the three loops.
    for (chr::sys_days day = first; day <= last && failures < 10; day += chr::days(1)) {
        chr::year_month_day ymd(day);
        int y = static_cast<int>(ymd.year());
        unsigned m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
        int w = GetWeekday(y, static_cast<int>(m), static_cast<int>(d));
        if (w != ChronoWeekday(ymd)) {
            ADD_FAILURE() << "weekday of " << y << "/" << m << "/" << d << ": " << w;
            ++failures;
        }
        // The length belongs to the month, so asking once, on its first day, is enough.
        if (d == 1) {
            unsigned len = static_cast<unsigned>(chr::year_month_day_last(ymd.year() / ymd.month() / chr::last).day());
            if (GetDaysOfMonth(y, static_cast<int>(m)) != static_cast<int>(len)) {
                ADD_FAILURE() << "length of " << y << "/" << m;
                ++failures;
            }
        }
    }
    // IncDay walks forward one calendar day at a time, DecDay back.
    PACKDATE p = FromChrono(chr::year_month_day(first));
    // Stops one day short of the last date, because the body looks at the day after. The
    // comparison takes in the weekday bits, which stay 0 since IncDay doesn't touch them.
    for (chr::sys_days day = first; day < last && failures < 10; day += chr::days(1)) {
        PACKDATE expected = FromChrono(chr::year_month_day(day + chr::days(1)));
        if (IncDay(&p) != 1 || p != expected) {
            ADD_FAILURE() << "IncDay gave " << DateText(p) << ", expected " << DateText(expected);
            ++failures;
            // Puts the walk back on the right day after a mismatch. Without this a single bad step
            // would make the following days fail too.
            p = expected;
        }
    }
    // The walk has reached December 31, 9999, where a further step is refused. The date must stay
    // there, as the backward loop starts from this same value.
    EXPECT_EQ(IncDay(&p), 0);
    for (chr::sys_days day = last; day > first && failures < 10; day -= chr::days(1)) {
        PACKDATE expected = FromChrono(chr::year_month_day(day - chr::days(1)));
        if (DecDay(&p) != 1 || p != expected) {
            ADD_FAILURE() << "DecDay gave " << DateText(p) << ", expected " << DateText(expected);
            ++failures;
            p = expected;
        }
    }
    // Likewise at January 1 of year 1, the lower end of the range.
    EXPECT_EQ(DecDay(&p), 0);
    EXPECT_EQ(failures, 0);
}

// Code may compare packed dates as plain integers. That holds because the year occupies the
// highest bits, then month, day and weekday, so the weekday can't outweigh a difference in the
// day. The fixed seed makes a failure repeatable.
TEST(GameDateCalendar, PackedOrderIsDateOrder) {
    std::mt19937 rng(20010831);
    // The difference between the two end dates, 3,652,058 days. The distribution includes both its
    // ends, so the first and the last date can both be drawn.
    const int span = (chr::sys_days(chr::year(9999) / 12 / 31) - chr::sys_days(chr::year(1) / 1 / 1)).count();
    std::uniform_int_distribution<int> pick(0, span);
    const chr::sys_days first = chr::sys_days(chr::year(1) / 1 / 1);
    for (int i = 0; i < 200000; ++i) {
        chr::sys_days a = first + chr::days(pick(rng));
        // Every seventh pair lies within 40 days, so that close dates are compared too.
        chr::sys_days b = i % 7 == 0 ? a + chr::days(pick(rng) % 40) : first + chr::days(pick(rng));
        // A close pair near the upper end can run past the last supported date, and such a pair is
        // skipped.
        if (b > first + chr::days(span)) continue;
        PACKDATE pa = FromChrono(chr::year_month_day(a)), pb = FromChrono(chr::year_month_day(b));
        // Both weekdays are filled in, since equal days with different weekday fields would not
        // compare equal. Close pairs may be 0 days apart, so equality gets tested as well as
        // order.
        UpdateWeekday(&pa);
        UpdateWeekday(&pb);
        ASSERT_EQ(pa < pb, a < b) << DateText(pa) << " " << DateText(pb);
        ASSERT_EQ(pa == pb, a == b) << DateText(pa) << " " << DateText(pb);
    }
}

// The later date minus the earlier, with borrows. For March 10 minus January 20, 10 - 20 is -10;
// adding the 28 days of February, the month before the later date's, gives 18, and the month count
// drops from 2 to 1. There is one borrow at most, so March 1 minus January 31 is 1 - 31 + 28 = -2
// days: the day count can be negative in a positive difference.
TEST(GameDate, DiffDate) {
    struct {
        PACKDATE a, b;
        int years, months, days;
    } cases[] = {
        {D(2001, 3, 10), D(2001, 1, 20), 0, 1, 18},   // the borrow takes February's 28 days
        {D(2001, 3, 1), D(2001, 1, 31), 0, 1, -2},    // a single borrow only
        {D(2001, 3, 1), D(2001, 3, 1), 0, 0, 0},
        {D(2002, 1, 5), D(2001, 12, 20), 0, 0, 16},   // over the year end, December's 31 days
        {D(2003, 2, 1), D(2001, 3, 15), 1, 10, 17},
        {D(2001, 1, 1), D(1, 1, 1), 2000, 0, 0},
        {D(9999, 12, 31), D(1, 1, 1), 9998, 11, 30},
    };
    for (auto& c : cases) {
        // 99 matches none of the expected values, so an output that is not written shows up, zeros
        // included.
        int y = 99, m = 99, d = 99;
        DiffDate(&c.a, &c.b, &y, &m, &d);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.years, c.months, c.days}))
            << DateText(c.a) << " - " << DateText(c.b);
        // With the arguments swapped every part changes sign, also the odd -2 days, which become
        // 2. The borrow therefore still follows the later date and not the first argument.
        DiffDate(&c.b, &c.a, &y, &m, &d);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{-c.years, -c.months, -c.days}))
            << DateText(c.b) << " - " << DateText(c.a);
    }
}

// Weekday in bits 0 to 4, week in bits 5 to 7, month from bit 8 up. The second Monday of January
// is 1 | 2 << 5 | 1 << 8 = 321. Values are not masked, so a week above 7 would run into the month.
constexpr NTHWEEKDAY Rule(uint32_t weekday, uint32_t week, uint32_t month) {
    return static_cast<NTHWEEKDAY>(weekday | week << 5 | month << 8);
}

// The year comes from the date; month, week and weekday come from the rule. The date is first
// moved to the 1st of the rule's month: March 1, 2001 is a Thursday (4), so the first Friday is
// one day later and the second is March 9. The weekday field keeps the 4 of the 1st, so a caller
// who needs the right one must update it. When no such day exists the date stays on the 1st, but
// an invalid month leaves it untouched.
TEST(GameDate, SetNthWeekday) {
    struct {
        const char* name;
        PACKDATE dateIn;
        NTHWEEKDAY rule;
        int result;
        PACKDATE dateOut;
    } cases[] = {
        {"second Monday of January", D(2001, 6, 15), Rule(1, 2, 1), 1, D(2001, 1, 8, 1)},
        {"second Friday keeps the first day's weekday", D(2001, 6, 15), Rule(5, 2, 3), 1, D(2001, 3, 9, 4)},
        {"first Sunday before the first day's weekday", D(2001, 6, 15), Rule(0, 1, 3), 1, D(2001, 3, 4, 4)},
        {"no fifth Monday in February", D(2001, 6, 15), Rule(1, 5, 2), 0, D(2001, 2, 1, 4)},
        {"week 0", D(2001, 6, 15), Rule(1, 0, 3), 0, D(2001, 3, 1, 4)},
        {"week 0 with a weekday past the week", D(2001, 6, 15), Rule(20, 0, 3), 0, D(2001, 3, 1, 4)},
        {"weekday 31", D(2001, 6, 15), Rule(31, 4, 3), 0, D(2001, 3, 1, 4)},
        {"month 13 leaves the date", D(2001, 6, 15, 5), Rule(1, 1, 13), 0, D(2001, 6, 15, 5)},
        {"month 0 leaves the date", D(2001, 6, 15, 5), Rule(1, 1, 0), 0, D(2001, 6, 15, 5)},
        {"year 0 has no days", D(0, 6, 15), Rule(1, 1, 3), 0, D(0, 3, 1, 3)},
    };
    for (auto& c : cases) {
        PACKDATE d = c.dateIn;
        NTHWEEKDAY r = c.rule;
        int result = SetNthWeekday(&d, &r);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(DateText(d), DateText(c.dateOut)) << c.name;
    }
}

TEST(GameDateCalendar, NthWeekdayAgainstChrono) {
    for (int y = 1990; y <= 2030; ++y)
        for (unsigned m = 1; m <= 12; ++m)
            for (unsigned w = 0; w <= 6; ++w)
                for (unsigned n = 1; n <= 5; ++n) {
                    // Indexing the weekday gives "the nth such day of the month", and ok() is
                    // false when the month has no fifth one.
                    chr::year_month_weekday ref = chr::year(y) / chr::month(m) / chr::weekday(w)[n];
                    // Starts on July 20, so for most rules the month and day have to be replaced
                    // to match.
                    PACKDATE d = D(y, 7, 20);
                    NTHWEEKDAY rule = Rule(w, n, m);
                    int result = SetNthWeekday(&d, &rule);
                    ASSERT_EQ(result, ref.ok() ? 1 : 0) << y << "/" << m << " weekday " << w << " week " << n;
                    // A rule without a matching day still moves the date, to the 1st of the month,
                    // and the caller has just the return value to tell the two outcomes apart.
                    PACKDATE expected = ref.ok() ? FromChrono(chr::year_month_day(chr::sys_days(ref)))
                                                 : D(y, m, 1);
                    // The weekday bits are masked off because SetNthWeekday leaves those of the
                    // 1st, while the expected date has 0 there.
                    ASSERT_EQ(d & ~0x1Fu, expected) << y << "/" << m << " weekday " << w << " week " << n;
                }
}

TEST(GameDate, EquinoxDays) {
    struct {
        PACKDATE date;
        int vernal, autumnal;
    } cases[] = {
        {D(2000, 3, 20), 1, 0}, {D(1900, 3, 21), 1, 0}, {D(2000, 9, 23), 0, 1}, {D(2024, 9, 22), 0, 1},
        {D(2000, 3, 21), 0, 0}, {D(2000, 9, 20), 0, 0}, {D(2092, 3, 19), 1, 0}, {D(1903, 3, 22), 1, 0},
        {D(1979, 9, 24), 0, 1}, {D(2000, 4, 20), 0, 0},
    };
    // Both functions are asked about every date, so a spring date must also be refused by the
    // autumn test and the other way round.
    for (auto& c : cases) {
        EXPECT_EQ(IsVernalEquinoxDay(&c.date), c.vernal) << DateText(c.date);
        EXPECT_EQ(IsAutumnalEquinoxDay(&c.date), c.autumnal) << DateText(c.date);
    }
    // One of each in every year of 1900-2099, on the expected days; none outside that range.
    for (int y = 1899; y <= 2100; ++y) {
        std::vector<PACKDATE> vernal, autumnal;
        // Walks from January 1 until IncDay carries the date into the next year.
        for (PACKDATE d = D(y, 1, 1); DateYear(d) == static_cast<uint32_t>(y);) {
            if (IsVernalEquinoxDay(&d)) vernal.push_back(d);
            if (IsAutumnalEquinoxDay(&d)) autumnal.push_back(d);
            // A refused step leaves the date unchanged, so without this exit the loop could not
            // end on the last supported date.
            if (!IncDay(&d)) break;
        }
        if (y == 1899 || y == 2100) {
            EXPECT_TRUE(vernal.empty() && autumnal.empty()) << y;
            continue;
        }
        // These have to be ASSERTs, as the lines below read element 0.
        ASSERT_EQ(vernal.size(), 1u) << y;
        ASSERT_EQ(autumnal.size(), 1u) << y;
        // The formula follows the sun: March 19-22 and September 22-24 over the two centuries.
        EXPECT_TRUE(vernal[0] >= D(y, 3, 19) && vernal[0] <= D(y, 3, 22)) << DateText(vernal[0]);
        // The bounds are exact because the collected dates still have weekday 0, as IncDay doesn't
        // set it. With a filled-in weekday, September 24 would compare greater than D(y, 9, 24).
        EXPECT_TRUE(autumnal[0] >= D(y, 9, 22) && autumnal[0] <= D(y, 9, 24)) << DateText(autumnal[0]);
    }
}

}  // namespace
