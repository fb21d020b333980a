// The calendar rules: every day of the range against the standard calendar of <chrono> and the
// equinox table of tools/equinox_table.py, the special-day rules and their conditions, stamps,
// windows, ranges and the appointments.
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/gamedate.h"
#include "gamedata/param.h"
#include "tests/engine/calendar_fixture.h"

using namespace gamefile;
using namespace std::chrono;

namespace {

uint32_t FromChrono(const year_month_day& d) {
    const weekday w{sys_days{d}};
    return PackDate(static_cast<uint32_t>(static_cast<int>(d.year())), static_cast<unsigned>(d.month()),
                    static_cast<unsigned>(d.day()), w.c_encoding());
}

// The equinox days of tools/equinox_table.py: (year, month) -> day.
std::map<std::pair<int, unsigned>, unsigned> EquinoxTable() {
    std::ifstream in(std::string(PLAYER_SOURCE_DIR) + "/tests/engine/data/equinox_days.txt");
    std::map<std::pair<int, unsigned>, unsigned> days;
    std::string line;
    while (std::getline(in, line)) {
        int y = 0;
        unsigned m = 0, d = 0, w = 0;
        if (std::sscanf(line.c_str(), "%d-%u-%u %u", &y, &m, &d, &w) == 4) days[{y, m}] = d;
    }
    return days;
}

Bytes MonthDay(unsigned month, unsigned day) {
    Bytes b(2, 0);
    PutU16(b, 0, static_cast<uint16_t>(month << 5 | day));
    return b;
}

class Calendar : public CalendarGame {};

// One special day of each rule, all holidays.
Builder EveryRule() {
    Builder b = CalendarBase();
    b.Variable(3000, DateParam(Date(2001, 7, 20)));
    Bytes nth(2, 0);
    PutU16(nth, 0, static_cast<uint16_t>(1 << 8 | 2 << 5 | 1));  // January, week 2, Monday
    b.AddHoliday(Holiday(0, 0x01, 0, U32Bytes(Date(2000, 1, 1))));
    b.AddHoliday(Holiday(1, 0x01, 0, MonthDay(3, 21)));
    b.AddHoliday(Holiday(2, 0x01, 0, nth));
    b.AddHoliday(Holiday(3, 0x01, 0, Pair32(Date(2000, 4, 29), Date(2000, 5, 5))));
    b.AddHoliday(Holiday(4, 0x01, 0, Ref(0, 0, 3000)));
    b.AddHoliday(Holiday(5, 0x01, 0, {}));
    b.AddHoliday(Holiday(6, 0x01, 0, {}));
    return b;
}

}  // namespace

TEST_F(Calendar, EveryDayOfTheRangeAgreesWithTheStandardCalendar) {
    ASSERT_EQ(Load(EveryRule()), 1);
    const auto equinox = EquinoxTable();
    ASSERT_EQ(equinox.size(), 400u) << "tools/equinox_table.py > tests/engine/data/equinox_days.txt";
    EXPECT_EQ(equinox.at({2092, 3}), 19u);
    EXPECT_EQ(equinox.at({1979, 9}), 24u);
    EXPECT_EQ(equinox.at({1917, 9}), 24u);  // 24.00068
    EXPECT_EQ(equinox.at({2074, 9}), 23u);  // 23.00096
    size_t holidays = 0;
    for (sys_days day = sys_days{year{1} / 1 / 1}; day <= sys_days{year{9999} / 12 / 31}; day += days{1}) {
        const year_month_day d{day};
        const int y = static_cast<int>(d.year());
        const unsigned m = static_cast<unsigned>(d.month()), dd = static_cast<unsigned>(d.day());
        const weekday w{day};
        const auto eq = equinox.find({y, m});
        const bool expected = (y == 2000 && m == 1 && dd == 1) || (m == 3 && dd == 21) ||
                              (m == 1 && w == Monday && (dd - 1) / 7 == 1) ||
                              (y == 2000 && ((m == 4 && dd >= 29) || (m == 5 && dd <= 5))) ||
                              (y == 2001 && m == 7 && dd == 20) || (eq != equinox.end() && eq->second == dd);
        const uint32_t packed = FromChrono(d);
        // The stored weekday bits do not matter: a wrong one is recomputed.
        const uint32_t stale = (packed & ~0x1Fu) | ((w.c_encoding() + 3) % 7);
        const int holiday = IsHoliday(stale);
        if (holiday != (expected ? 1 : 0)) {
            ADD_FAILURE() << y << "-" << m << "-" << dd;
            break;
        }
        holidays += holiday;
        ASSERT_EQ(IsRestDay(packed), w == Sunday || expected ? 1 : 0) << y << "-" << m << "-" << dd;
        ASSERT_EQ(GetCommandScheduleDayKind(stale), w != Sunday && expected ? 7u : w.c_encoding())
            << y << "-" << m << "-" << dd;
    }
    EXPECT_GT(holidays, 9999u * 2);
    // 1899 and 2100 have no equinox days.
    for (uint32_t d : {Date(1899, 3, 21), Date(2100, 3, 20), Date(1899, 9, 23), Date(2100, 9, 23)})
        EXPECT_EQ(IsVernalEquinoxDay(&d) || IsAutumnalEquinoxDay(&d), 0) << d;
}

TEST_F(Calendar, SpecialDayRulesAndTheirConditions) {
    Builder b = CalendarBase();
    Bytes week0(2, 0), weekday9(2, 0), fifth(2, 0), month13(2, 0);
    PutU16(week0, 0, static_cast<uint16_t>(1 << 8 | 0 << 5 | 1));
    PutU16(weekday9, 0, static_cast<uint16_t>(1 << 8 | 1 << 5 | 9));
    PutU16(fifth, 0, static_cast<uint16_t>(2 << 8 | 5 << 5 | 1));  // a fifth Monday of February
    PutU16(month13, 0, static_cast<uint16_t>(13 << 8 | 1 << 5 | 1));
    b.AddHoliday(Holiday(7, 0x01, 0, U32Bytes(Date(2000, 6, 1))));      // unknown rule
    b.AddHoliday(Holiday(2, 0x01, 0, week0));
    b.AddHoliday(Holiday(2, 0x01, 0, weekday9));
    b.AddHoliday(Holiday(2, 0x01, 0, fifth));
    b.AddHoliday(Holiday(2, 0x01, 0, month13));
    b.AddHoliday(Holiday(3, 0x01, 0, Pair32(Date(2000, 7, 10), Date(2000, 7, 1))));  // inverted
    b.AddHoliday(Holiday(4, 0x01, 0, Ref(0, 0, 3999)));                            // unresolved
    // A holiday whose condition is a weekday condition (Mondays only) on a Wednesday.
    const Condition mondays = MakeCondition(0xE0, Pair32(0x02, 0));
    b.AddHoliday(Holiday(0, 0x01, 0, U32Bytes(Date(2000, 6, 7)), &mondays));
    // A probability bound of 0 holds for the percent of the special days (-2).
    const Condition chance0 = MakeCondition(0x90, Pair32(0, 0));
    b.AddHoliday(Holiday(0, 0x01, 0, U32Bytes(Date(2000, 6, 8)), &chance0));
    // A switch that is off keeps its day from being a holiday.
    b.Variable(5, SwitchParam(0));
    Condition on;
    on.kind = 0x10;
    on.left = Ref(0, 0, 5);
    b.AddHoliday(Holiday(0, 0x01, 0, U32Bytes(Date(2000, 6, 9)), &on));
    // A fixed-weather day whose condition is a weather condition: the condition is not asked.
    const Condition rain = MakeCondition(0xE1, Pair32(1u << 3, 0));
    b.AddHoliday(Holiday(0, 0x04, 2, U32Bytes(Date(2000, 6, 10)), &rain));
    ASSERT_EQ(Load(b), 1);
    for (int day = 1; day <= 29; ++day) EXPECT_EQ(IsHoliday(Date(2000, 2, day)), 0) << day;
    for (int day = 1; day <= 31; ++day) {
        EXPECT_EQ(IsHoliday(Date(2000, 1, day)), 0) << day;
        EXPECT_EQ(IsHoliday(Date(2000, 7, day)), 0) << day;
    }
    EXPECT_EQ(IsHoliday(Date(2000, 6, 1)), 0);
    EXPECT_EQ(IsHoliday(Date(2000, 6, 7)), 1);
    EXPECT_EQ(IsHoliday(Date(2000, 6, 8)), 1);
    EXPECT_EQ(IsHoliday(Date(2000, 6, 9)), 0);
    EXPECT_EQ(IsHoliday(0), 0);
    EXPECT_EQ(GetWeather(Date(2000, 6, 10)), 2);
    EXPECT_EQ(IsHoliday(Date(2000, 6, 10)), 0);  // not a holiday: only its weather is fixed
}

TEST_F(Calendar, SundaysAreRestDaysWithoutAnyCondition) {
    Builder b = CalendarBase();
    b.AddHoliday(Holiday(1, 0x01, 0, MonthDay(4, 30)));
    ASSERT_EQ(Load(b), 1);
    s_conditionLists = 0;
    EXPECT_EQ(IsRestDay(Date(2000, 4, 30)), 1);  // a Sunday
    EXPECT_EQ(s_conditionLists, 0);
    EXPECT_EQ(IsRestDay(Date(2000, 5, 1)), 0);
    EXPECT_EQ(s_conditionLists, 1);
}

// A fixed-weather day asking for rest days and a holiday asking for rain ask each other: the
// search that is already running finds nothing, so each call ends after a few evaluations.
TEST_F(Calendar, TheWeatherAndRestDayCycleEndsAtOnce) {
    Builder b = CalendarBase();
    const Condition restDay = MakeCondition(0xE0, Pair32(0x100, 0));
    const Condition rain = MakeCondition(0xE1, Pair32(1u << 3, 0));
    b.AddHoliday(Holiday(0, 0x04, 3, U32Bytes(Date(2000, 5, 2)), &restDay));
    b.AddHoliday(Holiday(0, 0x01, 0, U32Bytes(Date(2000, 5, 2)), &rain));
    ASSERT_EQ(Load(b), 1);
    SetClock(Date(2000, 5, 2), 0);  // the conditions ask about today
    log.clear();
    s_conditionLists = 0;
    const int weather = GetWeather(Date(2000, 5, 2));
    EXPECT_LE(s_conditionLists, 4);
    EXPECT_EQ(LogCount("[WARNING]"), 0u) << log;
    s_conditionLists = 0;
    const int rest = IsRestDay(Date(2000, 5, 2));
    EXPECT_LE(s_conditionLists, 4);
    EXPECT_EQ(LogCount("[WARNING]"), 0u) << log;
    // Each question, asked again inside itself, finds nothing there: the weather's rest-day question
    // sees no holiday (its rain question finds no fixed day), so the day is drawn (no rows: 0);
    // the rest day's rain question sees no fixed day likewise.
    EXPECT_EQ(weather, 0);
    EXPECT_EQ(rest, 0);
}

// A holiday whose weather condition asks about a fixed-weather day sees the fixed code.
TEST_F(Calendar, AHolidaySeesTheFixedWeatherOfItsDay) {
    Builder b = CalendarBase();
    const Condition snow = MakeCondition(0xE1, Pair32(1u << 4, 0));
    b.AddHoliday(Holiday(0, 0x04, 4, U32Bytes(Date(2000, 5, 3))));
    b.AddHoliday(Holiday(0, 0x01, 0, U32Bytes(Date(2000, 5, 3)), &snow));
    ASSERT_EQ(Load(b), 1);
    SetClock(Date(2000, 5, 3), 0);
    EXPECT_EQ(IsHoliday(Date(2000, 5, 3)), 1);
}

TEST_F(Calendar, WindowsRangesAndStamps) {
    const TIMEWINDOW night{PackTime(22, 0), PackTime(2, 0)};
    EXPECT_EQ(IsTimeInWindow(&night, PackTime(23, 59)), 1);
    EXPECT_EQ(IsTimeInWindow(&night, PackTime(0, 0)), 1);
    EXPECT_EQ(IsTimeInWindow(&night, PackTime(2, 1)), 0);
    EXPECT_EQ(IsTimeInWindow(&night, PackTime(21, 59)), 0);
    const DATERANGE range{DateWithWeekday(2000, 4, 1, 5), DateWithWeekday(2000, 4, 30, 2)};
    EXPECT_EQ(IsEventDateValid(&range, nullptr, DateWithWeekday(2000, 4, 30, 6), 0), 1);
    EXPECT_EQ(IsEventDateValid(&range, nullptr, DateWithWeekday(2000, 4, 1, 0), 0), 1);
    EXPECT_EQ(IsEventDateValid(&range, nullptr, Date(2000, 5, 1), 0), 0);
    EXPECT_EQ(IsEventDateValid(&range, &night, Date(2000, 4, 5), PackTime(12, 0)), 0);
    EXPECT_EQ(IsDateInRange(DateWithWeekday(2000, 4, 1, 6), DateWithWeekday(2000, 4, 30, 0),
                            DateWithWeekday(2000, 4, 30, 6)),
              1);
    const uint16_t spring[2] = {3 << 5 | 21, 6 << 5 | 20};
    EXPECT_EQ(IsDayInYearRange(spring, Date(1999, 6, 20)), 1);
    EXPECT_EQ(IsDayInYearRange(spring, Date(1999, 6, 21)), 0);
    EXPECT_EQ(CompareDateTime(Date(2000, 1, 1), 5, Date(2000, 1, 1), 4), 1);
    EXPECT_EQ(CompareDateTime(Date(2000, 1, 1), 5, Date(2000, 1, 2), 4), -1);
    EXPECT_EQ(CompareDateTime(7, 5, 7, 5), 0);
}

TEST_F(Calendar, Appointments) {
    Builder b = CalendarBase();
    b.AddCharacter(0, Character{});
    b.AddCharacter(2, Character{});
    b.AddSpot(0, Spot(0));
    b.AddSpot(1, Spot(0xFFFFFFFFu));
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(RegisterAppointment(1, 0, Date(2000, 5, 1), PackTime(10, 0)), 0);  // no character 1
    EXPECT_EQ(RegisterAppointment(500, 0, Date(2000, 5, 1), PackTime(10, 0)), 0);
    EXPECT_EQ(RegisterAppointment(0, 1, Date(2000, 5, 1), PackTime(10, 0)), 0);  // spot unused
    EXPECT_EQ(RegisterAppointment(0, static_cast<uint32_t>(-7), Date(2000, 5, 1), PackTime(10, 0)), 0);
    // The weekday is recomputed on registration.
    ASSERT_EQ(RegisterAppointment(0, 0, DateWithWeekday(2000, 5, 1, 6), PackTime(10, 0)), 1);
    ASSERT_EQ(RegisterAppointment(2, 0, Date(2000, 5, 2), PackTime(9, 0)), 1);
    ASSERT_EQ(RegisterAppointment(0, 0, Date(2000, 5, 3), PackTime(8, 0)), 1);
    const uint16_t at1000 = PackTime(10, 0), at1001 = PackTime(10, 1);
    // Strictly earlier: 10:00 is found at 10:01, not at 10:00.
    EXPECT_NE(FindAppointment(0, Date(2000, 5, 1), &at1001, 0, 0), nullptr);
    EXPECT_EQ(FindAppointment(0, Date(2000, 5, 1), &at1000, 0, 0), nullptr);
    EXPECT_EQ(FindAppointment(0, Date(2000, 5, 1), nullptr, 0, 0), nullptr);
    // Exact, with and without a time.
    EXPECT_NE(FindAppointment(0, Date(2000, 5, 1), &at1000, 1, 0), nullptr);
    EXPECT_EQ(FindAppointment(0, Date(2000, 5, 1), &at1001, 1, 0), nullptr);
    EXPECT_NE(FindAppointment(0, Date(2000, 5, 3), nullptr, 1, 0), nullptr);
    EXPECT_EQ(FindAppointment(-1, Date(2000, 5, 2), nullptr, 1, 0)->dwCharacter, 2u);
    // Removing hands back a copy and keeps the order of the rest.
    const APPOINTMENT* removed = FindAppointment(2, Date(2000, 5, 2), nullptr, 1, 1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->dwCharacter, 2u);
    EXPECT_EQ(removed->dwTime, PackTime(9, 0));
    ASSERT_EQ(g_Appointments.dwCount, 2u);
    EXPECT_EQ(static_cast<const APPOINTMENT*>(GetArrayPointer(&g_Appointments, 0))->dwDate, Date(2000, 5, 1));
    EXPECT_EQ(static_cast<const APPOINTMENT*>(GetArrayPointer(&g_Appointments, 1))->dwDate, Date(2000, 5, 3));
    // At most 256.
    while (g_Appointments.dwCount < APPOINTMENT_MAX) ASSERT_EQ(RegisterAppointment(0, 0, Date(2000, 5, 9), 0), 1);
    EXPECT_EQ(RegisterAppointment(0, 0, Date(2000, 5, 9), 0), 0);
    EXPECT_EQ(g_Appointments.dwCount, APPOINTMENT_MAX);
    ClearAppointments();
    EXPECT_EQ(g_Appointments.dwCount, 0u);
}
