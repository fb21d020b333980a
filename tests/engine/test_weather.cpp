// The weather window and draws, the affection rules of contacts and periods, and the appointment,
// phone and weather commands.
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "foundation/cp936.h"
#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/param.h"
#include "tests/engine/calendar_fixture.h"

using namespace gamefile;

namespace {

// Each test builds a small game in memory, loads it and calls the engine directly, then reads the
// outcome from the play data, parameters or return codes. Weather codes 0 to 4 are drawn from a
// month's percentages and kept in a window of 64 bytes, where 255 means a day not drawn yet and
// the base date says which day byte 0 stands for. The later tests change character parameters by
// contacts and periods, and feed hand-built command records to the handlers. A test that loads
// several games calls TearDown and SetUp between them, because the engine state is shared.
class Weather : public CalendarGame {};

// The table is indexed by month number, so entry 4 is April. May and June get the same row, which
// lets a test cross month ends without the odds changing.
Builder WeatherGame(std::vector<uint8_t> april) {
    Builder b = CalendarBase();
    b.Sys().weather[4] = april;
    b.Sys().weather[5] = april;
    b.Sys().weather[6] = april;
    return b;
}

// Clears the low five bits of a packed date, so two dates that differ only there compare equal.
uint32_t Day(uint32_t d) { return d & ~0x1Fu; }

// The formula: r = draw * 100 / 32768, then the first code whose percentage exceeds what is left.
int ReferenceDraw(const std::vector<uint8_t>& p, int32_t draw) {
    // Multiplying before dividing keeps the fraction: a draw of 16384 gives 50, and draws below
    // 32768 give 0 to 99. With {30, 20, 20, 20, 10}, 50 loses 30 and then 20, and the remaining 0
    // is below the third 20, so the result is 2.
    int32_t r = draw * 100 / 32768;
    for (int i = 0; i < 5; ++i) {
        if (r < p[static_cast<size_t>(i)]) return i;
        r -= p[static_cast<size_t>(i)];
    }
    // Reached when the percentages add up to less than what was drawn. {10, 10, 20, 10, 10} sums
    // to 60, so 60 to 99 all end as code 0.
    return 0;
}

}  // namespace

TEST_F(Weather, DrawsFollowTheMonthsPercentages) {
    // The rows sum to 100, 60 and 150. The short one exercises the fallback to code 0, and in the
    // long one the third code can never be reached, since the first two already use up the 100.
    for (const std::vector<uint8_t>& p : {std::vector<uint8_t>{30, 20, 20, 20, 10}, std::vector<uint8_t>{10, 10, 20, 10, 10},
                                          std::vector<uint8_t>{50, 50, 50, 0, 0}}) {
        TearDown();
        SetUp();
        ASSERT_EQ(Load(WeatherGame(p)), 1);
        SeedRandom(77);
        std::vector<int> drawn;
        for (int i = 0; i < 10000; ++i) drawn.push_back(DrawWeather(Date(2000, 4, 10)));
        // The same seed replays the same sequence. This only matches if DrawWeather takes exactly
        // one random number per call; an extra one would shift every later comparison.
        SeedRandom(77);
        for (int i = 0; i < 10000; ++i) ASSERT_EQ(drawn[static_cast<size_t>(i)], ReferenceDraw(p, DrawRandom())) << i;
    }
    TearDown();
    SetUp();
    // The first two codes cover all 100 percent, so nothing above 1 may appear.
    ASSERT_EQ(Load(WeatherGame({50, 50, 0, 0, 0})), 1);
    for (int i = 0; i < 2000; ++i) EXPECT_LT(DrawWeather(Date(2000, 4, 10)), 2);
    // Months without a row: nothing read, code 0; SetWeather(255) leaves the day undrawn.
    EXPECT_EQ(DrawWeather(PackDate(2000, 0, 10)), 0);
    EXPECT_EQ(DrawWeather(PackDate(2000, 13, 10)), 0);
}

TEST_F(Weather, ZeroPercentagesAndAGameWithoutSettings) {
    ASSERT_EQ(Load(WeatherGame({0, 0, 0, 0, 0})), 1);
    SetClock(Date(2000, 5, 1), 0);
    UpdateWeatherDate(Date(2000, 5, 1));
    // With only zeros no remainder is below a percentage, so every draw falls through to code 0.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(DrawWeather(Date(2000, 5, 2)), 0);
    EXPECT_EQ(SetWeather(Date(2000, 5, 2), 255), 1);
    EXPECT_EQ(GetPlayData()->abyWeather[GetWeatherDayIndex(Date(2000, 5, 2), GetPlayData()->dwWeatherBase)], 255);
    FreeGameFileData();
    // The play data is still usable after the game data is freed: a draw has no percentages to
    // read and gives 0, and storing into the window still works.
    EXPECT_EQ(DrawWeather(Date(2000, 5, 2)), 0);
    EXPECT_EQ(SetWeather(Date(2000, 5, 2), 255), 1);
    // The base is 30 March, 32 days before 1 May, so 2 May is index 33.
    EXPECT_EQ(GetPlayData()->abyWeather[33], 255);
}

TEST_F(Weather, TheWindowMovesWithTheDate) {
    ASSERT_EQ(Load(WeatherGame({0, 0, 100, 0, 0})), 1);
    PLAYDATA* play = GetPlayData();
    ClearWeatherCache(play->abyWeather);
    UpdateWeatherDate(Date(2000, 5, 1));
    // The base lies 32 days before the current date: 1 May sits at index 32 and 1 June at index
    // 63, the last one. 2 June and 29 March are therefore the first days outside on either side.
    EXPECT_EQ(Day(play->dwWeatherBase), Day(Date(2000, 3, 30)));
    EXPECT_EQ(IsInWeatherWindow(Date(2000, 6, 1)), 1);
    EXPECT_EQ(IsInWeatherWindow(Date(2000, 6, 2)), 0);
    EXPECT_EQ(IsInWeatherWindow(Date(2000, 3, 29)), 0);
    EXPECT_EQ(GetWeatherDayIndex(Date(2000, 4, 2), play->dwWeatherBase), 3);
    ASSERT_EQ(SetWeather(Date(2000, 4, 2), 4), 1);
    // Only the calendar day is counted, so a weekday stored in one of the two dates makes no
    // difference.
    EXPECT_EQ(GetWeatherDayIndex(DateWithWeekday(2000, 4, 2, 6), Date(2000, 4, 2)), 0);
    // Moving the date by one day moves every byte one place down. 2 April goes from index 3 to
    // index 2 with its code, and the day that enters at index 63 is undrawn.
    UpdateWeatherDate(Date(2000, 5, 2));
    EXPECT_EQ(play->abyWeather[2], 4);
    EXPECT_EQ(play->abyWeather[63], 255);
    uint8_t code = 0;
    EXPECT_EQ(GetWeatherEx(Date(2000, 4, 2), &code), 1);
    EXPECT_EQ(code, 4);
    // 40 days ahead lies outside: a fresh draw, not kept.
    EXPECT_EQ(GetWeatherEx(Date(2000, 6, 11), &code), 0);
    // The return value 0 says the code is not from the window, yet the code is still filled in. It
    // is 2 because that code has all 100 percent.
    EXPECT_EQ(code, 2);
    // An undrawn day inside is drawn once and kept.
    EXPECT_EQ(GetWeather(Date(2000, 5, 20)), 2);
    EXPECT_EQ(play->abyWeather[GetWeatherDayIndex(Date(2000, 5, 20), play->dwWeatherBase)], 2);
    // Shifts of 1, 62 and 63 days either way.
    struct Row {
        // At 63 days one day of the old window would still overlap the new one, but the whole
        // window is cleared; 62 is the largest shift that keeps anything.
        int shift;
        bool kept;
    } rows[] = {{1, true}, {-1, true}, {62, true}, {-62, true}, {63, false}, {-63, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shift);
        ClearWeatherCache(play->abyWeather);
        play->dwWeatherBase = Date(2000, 3, 1);
        // Each byte holds its own index, so after a shift its value tells where it came from, and
        // none can be mistaken for 255.
        for (int i = 0; i < 64; ++i) play->abyWeather[i] = static_cast<uint8_t>(i);
        uint32_t target = Date(2000, 3, 1);
        uint16_t t = 0;
        OffsetDateTime(&target, &t, r.shift, TSU_DAY);
        ShiftWeatherCache(target);
        if (!r.kept) {
            for (int i = 0; i < 64; ++i) EXPECT_EQ(play->abyWeather[i], 255) << i;
        } else if (r.shift > 0) {
            // A forward shift of 62 leaves the values 62 and 63 at the front and 255 from index 2
            // on.
            EXPECT_EQ(play->abyWeather[0], r.shift);
            for (int i = 64 - r.shift; i < 64; ++i) EXPECT_EQ(play->abyWeather[i], 255) << i;
        } else {
            // Backward the old first day moves up: after a shift of -1 it is at index 1, and index
            // 0 is undrawn.
            EXPECT_EQ(play->abyWeather[-r.shift], 0);
            for (int i = 0; i < -r.shift; ++i) EXPECT_EQ(play->abyWeather[i], 255) << i;
        }
    }
    // A base that no count reaches (an impossible day) clears the window at the next move.
    play->dwWeatherBase = PackDate(2000, 2, 30);
    play->abyWeather[5] = 1;
    ShiftWeatherCache(Date(2000, 3, 5));
    EXPECT_EQ(play->abyWeather[5], 255);
    // The impossible 2001/02/30 lies inside by comparison but no count reaches it: outside.
    play->dwWeatherBase = Date(2001, 2, 1);
    ClearWeatherCache(play->abyWeather);
    EXPECT_EQ(IsInWeatherWindow(PackDate(2001, 2, 30)), 0);
    EXPECT_EQ(SetWeather(PackDate(2001, 2, 30), 3), 0);
    // The refused write must not have landed on some other day.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(play->abyWeather[i], 255);
    // The window stops at the first date.
    UpdateWeatherDate(Date(1, 1, 20));
    EXPECT_EQ(Day(play->dwWeatherBase), Day(Date(1, 1, 1)));
}

TEST_F(Weather, FixedWeatherWinsOverTheWindow) {
    // Every draw gives 0, so a 3 can only come from the holiday and a 1 only from the window.
    Builder b = WeatherGame({100, 0, 0, 0, 0});
    b.AddHoliday(Holiday(0, 0x04, 3, U32Bytes(Date(2000, 5, 3))));
    ASSERT_EQ(Load(b), 1);
    UpdateWeatherDate(Date(2000, 5, 1));
    ASSERT_EQ(SetWeather(Date(2000, 5, 3), 1), 1);
    uint8_t code = 0;
    EXPECT_EQ(GetWeatherEx(DateWithWeekday(2000, 5, 3, 0), &code), 1);  // weekday bits do not matter
    EXPECT_EQ(code, 3);
    EXPECT_EQ(GetWeather(Date(2000, 5, 3)), 3);
    // The holiday names one date of one year. A year later the day is also outside the window, so
    // the result is a fresh draw and returns 0.
    EXPECT_EQ(GetWeatherEx(Date(2001, 5, 3), &code), 0);
    EXPECT_EQ(code, 0);
}

// --- Affection -----------------------------------------------------------------------------------

namespace {

// The parameter number comes first and the character second: Chr(37, 0) is parameter 37 of
// character 0.
PARAMREF Chr(uint32_t n, uint32_t c) { return PARAMREF{PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 0, n, c, 0xFFFFFFFFu}; }

// Parameter 16 holds the affection, limited to 0 to 100, and 36 and 37 hold dates. The same change
// serves contacts and periods, so the flags alone decide which of them takes effect.
Builder AffectionGame(uint8_t flags, uint8_t unit, uint8_t count, int32_t change, int32_t start = 50) {
    Builder b = CalendarBase();
    b.CharParam(16, NumberParam(0, 100, 0));
    b.CharParam(36, DateParam());
    b.CharParam(37, DateParam());
    Character c;
    c.flags = flags;
    c.contactChange = change;
    c.periodicChange = change;
    c.periodUnit = unit;
    c.periodCount = count;
    c.values[16] = NumberParam(0, 100, start);
    b.AddCharacter(0, c);
    return b;
}

}  // namespace

TEST_F(Weather, ContactsChangeAffectionWhenFlagged) {
    // The last two rows would reach 120 and -20 and are held at the limits of the parameter.
    struct Row {
        uint8_t flags;
        int32_t change, start, expected;
    } rows[] = {{0x01, 7, 50, 57}, {0x00, 7, 50, 50}, {0x01, 70, 50, 100}, {0x01, -70, 50, 0}};
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        ASSERT_EQ(Load(AffectionGame(r.flags, TSU_DAY, 7, r.change, r.start)), 1);
        SetCharacterContact(0, Date(2000, 5, 2));
        const PARAMREF a = Chr(16, 0), c36 = Chr(36, 0), c37 = Chr(37, 0);
        EXPECT_EQ(GetNumberParam(&a), r.expected);
        EXPECT_EQ(GetDateParam(&c36)->dwDate, Date(2000, 5, 2));
        // Both dates are set even when the flag is off. Parameter 37 is also where the periodic
        // walk starts, so a contact restarts the period.
        EXPECT_EQ(GetDateParam(&c37)->dwDate, Date(2000, 5, 2));
    }
}

TEST_F(Weather, PeriodicAffectionSteps) {
    ASSERT_EQ(Load(AffectionGame(0x02, TSU_DAY, 7, 3)), 1);
    const PARAMREF a = Chr(16, 0), p = Chr(37, 0);
    SetDateParam(&p, Date(2000, 5, 1));
    UpdateCharacterPeriodic(0, Date(2000, 5, 20));  // steps to the 8th and the 15th
    EXPECT_EQ(GetNumberParam(&a), 56);
    EXPECT_EQ(GetDateParam(&p)->dwDate, Date(2000, 5, 15));
    // The next step would be 22 May, which is past the 21st, so neither the value nor the date
    // moves.
    UpdateCharacterPeriodic(0, Date(2000, 5, 21));
    EXPECT_EQ(GetNumberParam(&a), 56);
    UpdateCharacterPeriodic(0, Date(2000, 5, 23));  // the 22nd is before the 23rd
    EXPECT_EQ(GetNumberParam(&a), 59);
    EXPECT_EQ(GetDateParam(&p)->dwDate, Date(2000, 5, 22));
    // The walk ends at the last date.
    SetDateParam(&p, Date(9999, 12, 30));
    UpdateCharacterPeriodic(0, Date(9999, 12, 31));
    EXPECT_EQ(GetNumberParam(&a), 59);
    // Clamped at each step.
    TearDown();
    SetUp();
    ASSERT_EQ(Load(AffectionGame(0x02, TSU_DAY, 1, -30, 70)), 1);
    SetDateParam(&p, Date(2000, 5, 1));
    // The value goes 70, 40, 10 and then stays at 0 for the remaining days.
    UpdateCharacterPeriodic(0, Date(2000, 5, 10));
    EXPECT_EQ(GetNumberParam(&a), 0);
    // Count 0, a period in minutes and unit 9 change nothing (the unit once warned).
    for (auto [unit, count] : {std::pair<uint8_t, uint8_t>{TSU_DAY, 0}, {TSU_MINUTE, 30}, {9, 1}}) {
        TearDown();
        SetUp();
        ASSERT_EQ(Load(AffectionGame(0x02, unit, count, 5)), 1);
        SetDateParam(&p, Date(2000, 5, 1));
        UpdateCharacterPeriodic(0, Date(2000, 5, 20));
        EXPECT_EQ(GetNumberParam(&a), 50);
        // The date must stay as well; a walk that moved it without changing the value would lose
        // the elapsed time.
        EXPECT_EQ(GetDateParam(&p)->dwDate, Date(2000, 5, 1));
    }
    // Without flag bit 1 nothing happens.
    TearDown();
    SetUp();
    ASSERT_EQ(Load(AffectionGame(0x01, TSU_DAY, 1, 5)), 1);
    SetDateParam(&p, Date(2000, 5, 1));
    UpdateAllCharactersPeriodic(Date(2000, 5, 20));
    EXPECT_EQ(GetNumberParam(&a), 50);
}

// --- Commands ------------------------------------------------------------------------------------

namespace {

// A command record starts with its 16-bit code and its own size in bytes. The rest stays zero, and
// each test fills in only the fields it needs.
Bytes Record(uint16_t code, size_t size) {
    Bytes r(size, 0);
    PutU16(r, 0, code);
    PutU16(r, 2, static_cast<uint16_t>(size));
    return r;
}

// The schedule covers every minute from April to June, so the appointment's date and time always
// fit it. It leads to event 2, which a field left at zero could not be confused with.
Builder AppointmentGame() {
    Builder b = CalendarBase();
    b.Variable(1000, NumberParam(0, 999, 0));
    b.AddCharacter(0, Character{});
    b.AddSpot(0, Spot(0));
    for (uint32_t e = 0; e < 3; ++e) {
        Event ev;
        ev.name = "e" + std::to_string(e);
        b.AddEvent(e, ev);
    }
    Schedule s;
    s.event = 2;
    s.group = 0;
    s.dateStart = Date(2000, 4, 1);
    s.dateEnd = Date(2000, 6, 1);
    s.timeStart = Time(0, 0);
    s.timeEnd = Time(23, 59);
    s.inherit = 0x13 | 0x200;  // an appointment event of character 0
    s.owner = 0;
    s.spot = 0;
    s.repeat = 2;
    b.AddSchedule(s);
    return b;
}

}  // namespace

TEST_F(Weather, ExecutingAnAppointment) {
    // The cases are an hour early without a result variable, an hour late, and an hour early with
    // a result variable.
    struct Row {
        uint16_t now;
        bool result;
        bool called;
    } rows[] = {{Time(14, 0), false, true}, {Time(16, 0), false, false}, {Time(14, 0), true, false}};
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        ASSERT_EQ(Load(AppointmentGame()), 1);
        Bytes reg = Record(0x1411, 56);
        PutU32(reg, 32, Date(2000, 5, 2));
        PutU32(reg, 44, Time(15, 0));
        EXPECT_EQ(CmdRegisterAppointment(reg.data()), EVRET_NEXT);
        ASSERT_EQ(g_Appointments.dwCount, 1u);
        SetClock(Date(2000, 5, 2), r.now);
        Bytes exec = Record(0x1412, 44);
        PutU32(exec, 4, 0x8000);
        // 0xFFFFFFFF stands for no result variable, and then the command starts the event itself.
        // With variable 1000 it only stores a result and leaves the clock and the event alone.
        PutBytes(exec, 8, r.result ? Ref(0, 0, 1000) : Ref(0, 0, 0xFFFFFFFFu));
        PutU32(exec, 32, Date(2000, 5, 2));
        const int ret = CmdExecuteAppointment(exec.data());
        EXPECT_EQ(g_Appointments.dwCount, 0u);  // removed (bit 15)
        const PARAMREF var = {PARAMKIND_VARIABLE, 0, 0, 1000, 0, 0xFFFFFFFFu};
        if (r.result) {
            EXPECT_EQ(ret, EVRET_NEXT);
            EXPECT_EQ(GetNumberParam(&var), 3);
            EXPECT_EQ(GetPlayData()->wTime, r.now);
        } else if (r.called) {
            // The clock jumps from 14:00 to the appointed 15:00 when the event is called.
            EXPECT_EQ(GetPlayData()->wTime, Time(15, 0));
            EXPECT_EQ(g_lpMainTask->dwEvent, 2u);
            EXPECT_EQ(GetEventRuntime(2)->wNextTime, Time(15, 0));
        } else {
            // At 16:00 the appointment has passed: no event, no clock change and no result, though
            // it is still removed.
            EXPECT_EQ(ret, EVRET_NEXT);
            EXPECT_EQ(GetPlayData()->wTime, r.now);
            EXPECT_EQ(GetNumberParam(&var), 0);
        }
    }
}

TEST_F(Weather, CommandsWithUnresolvedReferencesDoNothing) {
    ASSERT_EQ(Load(AppointmentGame()), 1);
    Bytes reg = Record(0x1411, 56);
    reg[4] = 0x01;  // the character from a parameter that does not exist
    PutBytes(reg, 8, Ref(0, 0, 1999));
    EXPECT_EQ(CmdRegisterAppointment(reg.data()), EVRET_NEXT);
    EXPECT_EQ(g_Appointments.dwCount, 0u);
    // The weather of tomorrow set to rain; -1 draws.
    SetClock(Date(2000, 5, 1), 0);
    UpdateWeatherDate(Date(2000, 5, 1));
    // Offset 4 holds the days ahead and offset 6 the weather code, so with the clock at 1 May this
    // sets 2 May.
    Bytes w = Record(0x1414, 8);
    PutU16(w, 4, 1);
    w[6] = 3;
    EXPECT_EQ(CmdChangeWeather(w.data()), EVRET_NEXT);
    EXPECT_EQ(GetWeather(Date(2000, 5, 2)), 3);
}
