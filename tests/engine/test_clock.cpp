// The game clock: a reference clock written here, stepping minute by minute, against the clock over
// random small games; then the cases of its choice, its steps, its schedule and its end.
#include <chrono>
#include <random>
#include <set>

#include "engine/clock_standins.h"
#include "engine/engine_hooks.h"
#include "foundation/cp936.h"
#include "foundation/gamedate.h"
#include "gamedata/param.h"
#include "tests/engine/calendar_fixture.h"

using namespace gamefile;
using namespace std::chrono;

namespace {

// Fixture that drives the clock directly through ClockCheckCommandType, with no main loop around
// it, so every test must put the task state to TASKST_CLOCK itself before asking again.
class Clock : public CalendarGame {
protected:
    // Runs the clock until the game ends (at most nChoices choices); after each choice the stack is
    // emptied and the clock asked again. Returns (event, stamp) of each choice.
    std::vector<std::pair<uint32_t, uint64_t>> RunToEnd(size_t nChoices = 100000) {
        std::vector<std::pair<uint32_t, uint64_t>> choices;
        g_lpMainTask->dwState = TASKST_CLOCK;
        while (choices.size() < nChoices) {
            ClockCheckCommandType();
            // A state other than TASKST_EVENTSTART ends the loop: the game is over, or the clock
            // opened a map or the command input. Callers that expect the game's end therefore
            // check for TASKST_GAMEOVER themselves.
            if (g_lpMainTask->dwState != TASKST_EVENTSTART) break;
            const PLAYDATA* play = GetPlayData();
            choices.push_back({g_lpMainTask->dwEvent, uint64_t{play->dwDate & ~0x1Fu} << 16 | play->wTime});
            // InitTasks drops the event just started, so it never runs. The state must be set
            // again afterwards, or the next check would not be made from the clock state.
            InitTasks();
            g_lpMainTask->dwState = TASKST_CLOCK;
        }
        return choices;
    }
};

// The low five bits of a packed date hold the weekday and are cleared, so two stamps are equal
// whenever day and minute are, even if one side carries another weekday. RunToEnd builds its
// stamps in the same way.
uint64_t Stamp(uint32_t date, uint16_t time) { return uint64_t{date & ~0x1Fu} << 16 | time; }

// --- The reference -------------------------------------------------------------------------------

struct RefEvent {
    // Also the key of the next-run table in RefRun, so an event may appear only once in the list.
    uint32_t event;
    sys_days first, last;
    // Both ends belong to the window. A start greater than the end means that the window runs over
    // midnight.
    int windowStart, windowEnd;  // minutes of the day
    // 1 hour, 2 day, 3 week, 4 month, 5 year, 6 minute; any other value runs once. See RefNextRun.
    uint8_t repeat;
    // Bits 0 to 6 are the weekdays from Sunday, 0x80 excludes rest days and 0x100 admits nothing
    // but rest days.
    uint16_t dayCondition;
    int32_t owner;     // -1, -3, -4 or a character
    uint32_t priority;
};

// The same game as the builder's, in plain chrono days and minutes, so that the reference shares
// none of the clock's packed date arithmetic while it searches.
struct RefGame {
    sys_days start, end;
    int startMinute, endMinute;
    std::vector<RefEvent> events;
    std::set<sys_days> holidays;
    // Kind-2 schedule entries: (day kind, hour) -> event.
    std::map<std::pair<int, int>, uint32_t> hourly;
    // A character missing here is an invalid owner, as number 7 is in the random games.
    std::map<int32_t, int32_t> affection;  // valid characters
    std::vector<int32_t> listOrder;        // character list
};

uint32_t Pack(sys_days d) {
    const year_month_day y{d};
    return PackDate(static_cast<uint32_t>(static_cast<int>(y.year())), static_cast<unsigned>(y.month()),
                    static_cast<unsigned>(y.day()), weekday{d}.c_encoding());
}
uint16_t PackMinute(int m) { return PackTime(static_cast<uint32_t>(m / 60), static_cast<uint32_t>(m % 60)); }

// A holiday that falls on a Sunday changes nothing here; it is a rest day already.
bool RefRestDay(const RefGame& g, sys_days d) { return weekday{d} == Sunday || g.holidays.count(d); }

// The weekday mask and the rest-day bits must both hold. 0x41 admits Sundays and Saturdays, while
// 0x7F | 0x100 leaves the weekday open but needs a rest day. A mask of 0 means any weekday, just
// as 0x7F does.
bool RefDayCondition(const RefGame& g, sys_days d, uint16_t c) {
    const unsigned mask = c & 0x7F;
    if (mask != 0 && mask != 0x7F && !(mask & (1u << weekday{d}.c_encoding()))) return false;
    const unsigned rest = c & 0x180;
    if (rest == 0x80 && RefRestDay(g, d)) return false;
    if (rest == 0x100 && !RefRestDay(g, d)) return false;
    return true;
}

// For a window from 22:30 (1350) to 2:00 (120) the second form applies: 23:00 (1380) and 1:00 (60)
// are inside, 2:01 (121) is outside.
bool RefInWindow(int s, int e, int t) { return s <= e ? s <= t && t <= e : t <= e || t >= s; }

constexpr int64_t kNever = INT64_MAX;
// Minutes since the chrono epoch on one continuous scale. A minute of 1440 is therefore midnight
// of the next day, which RefNextRun relies on for runs in the last hour or minute of a day.
int64_t At(sys_days d, int minute) { return d.time_since_epoch().count() * 1440 + minute; }

// The next allowed run after a run at the stamp, by the repeat kind.
int64_t RefNextRun(sys_days d, int minute, uint8_t repeat) {
    int64_t next;
    switch (repeat) {
    // The top of the next hour, not sixty minutes later: a run at 9:25 (565) gives 565 / 60 * 60 +
    // 60 = 600, which is 10:00.
    case 1: next = At(d, minute / 60 * 60 + 60); break;
    case 2: next = At(d + days{1}, 0); break;
    case 3: {
        // The search starts at the following day, so a run on a Sunday waits for the Sunday a week
        // later.
        sys_days n = d + days{1};
        while (weekday{n} != Sunday) n += days{1};
        next = At(n, 0);
        break;
    }
    case 4: {
        const year_month_day y{d};
        // The day is set to 1 before the month is added; January 31 plus one month would otherwise
        // name a day that does not exist.
        next = At(sys_days{(y.year() / y.month() / 1) + months{1}}, 0);
        break;
    }
    case 5: next = At(sys_days{(year_month_day{d}.year() + years{1}) / 1 / 1}, 0); break;
    case 6: next = At(d, minute + 1); break;
    default: next = kNever; break;
    }
    return next <= At(d, minute) ? kNever : next;
}

// Walks through every minute of the game and returns its choices in order. It takes no shortcuts
// by day or hour, which makes it slow but leaves little to get wrong; the clock must find the same
// list with its larger steps.
std::vector<std::pair<uint32_t, uint64_t>> RefRun(const RefGame& g) {
    std::vector<std::pair<uint32_t, uint64_t>> choices;
    std::map<uint32_t, int64_t> next;
    // The first run is held back to the window start of the first day. With a window from 22:30 to
    // 2:00 the event does not run at 0:30 on its first day, although that minute lies in the
    // window.
    for (const RefEvent& e : g.events) next[e.event] = At(e.first, e.windowStart);
    // Stamp of the last hourly entry that ran. It keeps that entry from being chosen again and
    // again in the same minute; -1 matches no minute of these games.
    int64_t lastActed = -1;
    const auto valid = [&](int32_t owner) { return owner >= 0 && g.affection.count(owner); };
    const auto place = [&](int32_t owner) {
        return static_cast<int32_t>(std::find(g.listOrder.begin(), g.listOrder.end(), owner) - g.listOrder.begin());
    };
    for (sys_days d = g.start;; d += days{1}) {
        for (int m = d == g.start ? g.startMinute : 0; m < 1440; ++m) {
            // The end minute itself is still played; the game is over once the minute is past it.
            if (At(d, m) > At(g.end, g.endMinute)) return choices;
            // The loop ends because each choice bars itself: an event's next run moves past this
            // minute and an hourly entry sets lastActed.
            for (;;) {  // the same minute may choose several times
                const RefEvent* best = nullptr;
                // Starting from priority 0 and no owner means that an ownerless event of priority
                // 0 can never be taken, while one with a valid owner, -3 or -4 can.
                uint32_t bestPriority = 0;
                int32_t bestOwner = -1, bestAffection = INT32_MIN, bestPlace = -1;
                // Events are tried in list order and replace the best only when a rule says so, so
                // a full tie stays with the earlier one.
                for (const RefEvent& e : g.events) {
                    if (d < e.first || d > e.last || !RefInWindow(e.windowStart, e.windowEnd, m)) continue;
                    if (!RefDayCondition(g, d, e.dayCondition) || next[e.event] > At(d, m)) continue;
                    bool take = false;
                    // Priority decides before any owner rule and is compared unsigned, so
                    // 0xFFFFFFFF is the highest. An event with an invalid owner can win here, but
                    // not at equal priority.
                    if (e.priority != bestPriority) {
                        // From here priorities are equal. An owner of -3 already chosen gives way
                        // to nobody; -4 gives way to a valid character or to -3.
                        take = e.priority > bestPriority;
                    } else if (bestOwner == -3) {
                    } else if (bestOwner == -4) {
                        take = valid(e.owner) || e.owner == -3;
                    } else if (e.owner == -3) {
                        take = true;
                    } else if (e.owner == -4) {
                        take = !valid(bestOwner);
                    } else if (valid(e.owner)) {
                        // Higher affection wins, and equal affection goes to the earlier place in
                        // the character list. Against a best without a valid character any
                        // affection wins, because bestAffection is then INT32_MIN.
                        const int32_t a = g.affection.at(e.owner);
                        take = a > bestAffection || (a == bestAffection && place(e.owner) < bestPlace);
                    }
                    if (!take) continue;
                    best = &e;
                    bestPriority = e.priority;
                    bestOwner = e.owner;
                    bestAffection = valid(e.owner) ? g.affection.at(e.owner) : INT32_MIN;
                    bestPlace = valid(e.owner) ? place(e.owner) : -1;
                }
                if (best) {
                    choices.push_back({best->event, Stamp(Pack(d), PackMinute(m))});
                    // The next run counts from the minute really chosen, not from when the event
                    // became due. A repeat kind above 6 is treated as 0, which never runs again.
                    next[best->event] = RefNextRun(d, m, best->repeat > 6 ? 0 : best->repeat);
                    continue;
                }
                // The hourly schedule is asked only on the full hour and only when no calendar
                // event wants the minute, so events due at that minute come first.
                if (m % 60 == 0 && lastActed != At(d, m)) {
                    // A holiday on a Sunday keeps day kind 0; kind 7 is for holidays on the other
                    // six days.
                    const bool holiday = weekday{d} != Sunday && g.holidays.count(d);
                    const int kind = holiday ? 7 : static_cast<int>(weekday{d}.c_encoding());
                    const auto it = g.hourly.find({kind, m / 60});
                    if (it != g.hourly.end()) {
                        choices.push_back({it->second, Stamp(Pack(d), PackMinute(m))});
                        lastActed = At(d, m);
                        continue;
                    }
                }
                break;
            }
        }
    }
}

// --- Random games --------------------------------------------------------------------------------

struct Made {
    Builder builder;
    RefGame ref;
};

// Every draw goes into both the builder and the reference. A value changed on one side alone would
// show up as a false difference in the clock.
Made RandomGame(std::mt19937& rng) {
    Made made;
    RefGame& g = made.ref;
    Builder& b = made.builder;
    b.Title("random");
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Days stop at 28 so that every drawn month has the day.
    g.start = sys_days{year{2000} / pick(1, 12) / pick(1, 28)};
    g.end = g.start + days{60};
    g.startMinute = pick(0, 1439);
    g.endMinute = pick(0, 1439);
    b.Sys().startMode = 7;
    b.Sys().startDate = Pack(g.start);
    b.Sys().startTime = PackMinute(g.startMinute);
    b.Sys().endDate = Pack(g.end);
    b.Sys().endTime = PackMinute(g.endMinute);
    b.AddGroup(0, Group{});
    b.TreeNode(0, 0);
    // Characters 0-2 with affection values (some equal), listed in a shuffled order.
    b.CharParam(16, NumberParam(-1000, 1000, 0));
    g.listOrder = {0, 1, 2};
    std::shuffle(g.listOrder.begin(), g.listOrder.end(), rng);
    for (int32_t c = 0; c < 3; ++c) {
        Character ch;
        // Just three values, 0, 10 and 20, for three characters, so ties that the list order must
        // settle are frequent.
        g.affection[c] = pick(0, 2) * 10;
        ch.values[16] = NumberParam(-1000, 1000, g.affection[c]);
        b.AddCharacter(static_cast<uint32_t>(c), ch);
    }
    b.CharacterList(std::vector<uint32_t>(g.listOrder.begin(), g.listOrder.end()));
    for (int i = 0; i < pick(0, 3); ++i) {
        const sys_days h = g.start + days{pick(0, 60)};
        // The same day drawn twice is one entry in the set but two holidays in the builder; the
        // answer for the day is the same.
        g.holidays.insert(h);
        b.AddHoliday(Holiday(0, 0x01, 0, U32Bytes(Pack(h))));
    }
    const uint32_t nEvents = static_cast<uint32_t>(pick(1, 8));
    const uint16_t dayConditions[] = {0, 0, 0x7F, 0x02 | 0x08, 0x41, 0x80, 0x100, 0x7F | 0x100};
    // Owner 7 has no character and tests the invalid case; -1 is no owner.
    const int32_t owners[] = {-1, -3, -4, 0, 1, 2, 7};
    const uint32_t priorities[] = {0, 1, 1, 2, 0xFFFFFFFFu};
    // The two events past nEvents get no calendar schedule and are left for the hourly entries
    // below.
    for (uint32_t e = 0; e < nEvents + 2; ++e) {
        Event ev;
        ev.name = "e" + std::to_string(e);
        b.AddEvent(e, ev);
    }
    for (uint32_t e = 0; e < nEvents; ++e) {
        RefEvent r;
        r.event = e;
        // Events may begin up to five days before the game and last beyond its end, so both
        // borders of the game cut through some of them.
        r.first = g.start + days{pick(-5, 50)};
        r.last = r.first + days{pick(0, 30)};
        r.windowStart = pick(0, 1439);
        // About one window in four gets a free end and may run over midnight. The others last at
        // most 300 minutes and are cut at 23:59, so they never wrap.
        r.windowEnd = pick(0, 3) == 0 ? pick(0, 1439) : std::min(1439, r.windowStart + pick(0, 300));
        r.repeat = static_cast<uint8_t>(pick(0, 7));
        r.dayCondition = dayConditions[pick(0, 7)];
        r.owner = owners[pick(0, 6)];
        r.priority = priorities[pick(0, 4)];
        g.events.push_back(r);
        Schedule s;
        s.event = e;
        s.group = 0;
        s.dateStart = Pack(r.first);
        s.dateEnd = Pack(r.last);
        s.timeStart = PackMinute(r.windowStart);
        s.timeEnd = PackMinute(r.windowEnd);
        s.repeat = r.repeat;
        s.dayCondition = r.dayCondition;
        // The owner kind sits in its own nibble of the inherit word: 0x100 for -3, 0x400 for -4,
        // 0x200 for a character, 0 for none. The owner number is stored only for a character.
        const uint32_t ownerNibble = r.owner == -3 ? 0x100 : r.owner == -4 ? 0x400 : r.owner >= 0 ? 0x200 : 0;
        s.inherit = 0x1 | 0x10 | ownerNibble;
        s.owner = r.owner >= 0 ? static_cast<uint32_t>(r.owner) : 0;
        s.priority = r.priority;
        b.AddSchedule(s);
    }
    // Kind-2 entries naming events without a schedule through a variable each.
    for (int i = 0; i < pick(0, 3); ++i) {
        const uint32_t event = nEvents + static_cast<uint32_t>(pick(0, 1));
        const uint32_t var = 1000 + event;
        // The variable holds the event number plus one, since 0 stands for no event: event 9 is
        // stored as 10.
        b.Variable(var, NumberParam(0, 99, static_cast<int32_t>(event + 1)));
        const int kind = pick(0, 7), hour = pick(0, 23);
        g.hourly[{kind, hour}] = event;
        // With flag 0 the variable keeps its value after the run, so the entry acts again on each
        // later day of its kind, as the reference expects.
        b.CommandSchedule(static_cast<uint32_t>(kind), static_cast<uint32_t>(hour), ScheduleEvent(0, Ref(0, 0, var)));
    }
    return made;
}

}  // namespace

TEST_F(Clock, RandomGamesChooseAsTheMinuteByMinuteReference) {
    // The fixed seed gives the same draws in every run with the same library, so a failing round
    // can be repeated.
    std::mt19937 rng(1219);
    size_t total = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Made m = RandomGame(rng);
        ASSERT_EQ(Load(m.builder), 1);
        const auto expected = RefRun(m.ref);
        // The limit is five above the expected count: a clock that chooses too often stops soon
        // and fails on the size, instead of running on.
        const auto actual = RunToEnd(expected.size() + 5);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // Packed times are hour * 64 + minute, so 9:30 is 606, and 606 / 64 and 606 & 63 give
            // back 9 and 30.
            ASSERT_EQ(actual[i], expected[i]) << "choice " << i << " at " << (expected[i].second & 0xFFFF) / 64 << ":"
                                              << (expected[i].second & 63);
        }
        EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
        total += expected.size();
        // The fixture cleans up only at the end of the test, so each round releases its own game
        // before the next one is loaded.
        FreeEventLists();
        FreeGameFileData();
        ClearAppointments();
    }
    // Guards against games so empty that the comparison would prove nothing.
    EXPECT_GT(total, 200u);
}

namespace {

// One calendar event of group 0: daily, the whole game, in the window.
Schedule Daily(uint32_t event, uint16_t from, uint16_t to, uint32_t inherit = 0x11, uint32_t priority = 1,
               uint32_t owner = 0) {
    Schedule s;
    s.event = event;
    s.group = 0;
    s.dateStart = Date(2000, 4, 1);
    s.dateEnd = Date(2000, 6, 30);
    s.timeStart = from;
    s.timeEnd = to;
    // After a run the next one is allowed from 0:00 of the following day, which means once a day,
    // at the first minute of the window that the clock reaches.
    s.repeat = 2;
    s.inherit = inherit;
    s.priority = priority;
    s.owner = owner;
    return s;
}

// Adds events 0 to n - 1 without any schedule; unless a test adds one, nothing starts them.
Builder WithEvents(Builder b, uint32_t n) {
    for (uint32_t e = 0; e < n; ++e) {
        Event ev;
        ev.name = "ev" + std::to_string(e);
        b.AddEvent(e, ev);
    }
    return b;
}

// At namespace scope because the pump hook is a plain function pointer, and a lambda that captures
// cannot become one.
int64_t g_pumps = 0;
std::vector<uint32_t> g_pumpDates;

}  // namespace

TEST_F(Clock, TheEndStampAndTheStartEventOnlyMode) {
    Builder b = WithEvents(CalendarBase(), 1);
    ASSERT_EQ(Load(b), 1);
    // Every check cuts the debug window's text back first, but not when an exit is requested.
    static int s_nLimits;
    s_nLimits = 0;
    // The current hooks are copied and one is replaced, so the others keep working; the old set is
    // put back at the end for the tests that follow.
    ENGINEHOOKS hooks = g_EngineHooks;
    hooks.lpfnLimitDebugWindowText = [] { ++s_nLimits; };
    const ENGINEHOOKS previous = SetEngineHooks(hooks);
    // Exactly at the end the search goes on (to the next step, which passes it).
    SetClock(Date(2000, 5, 31), Time(23, 58));
    g_GameEndDate = Date(2000, 5, 31);
    g_GameEndTime = Time(23, 59);
    ClockCheckCommandType();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
    EXPECT_EQ(LogCount("已到达游戏结束时刻。\n"_cp936), 1u);
    EXPECT_EQ(GetClockPassCount(), 2u);  // 23:58, then the next day: past the end
    // The start-event-only mode ends at the first check.
    SetClock(Date(2000, 4, 28), Time(8, 0));
    g_bStartEventOnly = 1;
    // The check before left the task in TASKST_GAMEOVER. The pass count, by contrast, starts anew
    // with every check.
    g_lpMainTask->dwState = TASKST_CLOCK;
    ClockCheckCommandType();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
    EXPECT_EQ(GetClockPassCount(), 1u);
    // The last stamp of all dates with nothing due: the game ends instead of spinning.
    g_bStartEventOnly = 0;
    SetClock(Date(9999, 12, 30), Time(12, 0));
    g_GameEndDate = Date(9999, 12, 31);
    g_GameEndTime = Time(23, 59);
    g_lpMainTask->dwState = TASKST_CLOCK;
    ClockCheckCommandType();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
    EXPECT_LE(GetClockPassCount(), 3u);
    // One call for each of the three checks above, however many passes each of them needed.
    EXPECT_EQ(s_nLimits, 3);
    g_dwAppExit = 1;
    g_lpMainTask->dwState = TASKST_CLOCK;
    ClockCheckCommandType();
    EXPECT_EQ(s_nLimits, 3);
    // The exit request is global and would end the searches of later tests as well.
    g_dwAppExit = 0;
    SetEngineHooks(previous);
}

TEST_F(Clock, OwnersOfEqualPriority) {
    // Characters 0 (affection 50) and 1 (affection 50, earlier in the list), 2 (affection 80).
    struct Row {
        const char* what;
        // The position in the list is the event number: the first pair belongs to event 0, the
        // second to event 1.
        std::vector<std::pair<uint32_t, uint32_t>> owners;  // inherit owner nibble, owner
        uint32_t expected;  // the event chosen; 99 none
    } rows[] = {
        {"higher affection", {{0x200, 0}, {0x200, 2}}, 1},
        {"equal affection: earlier in the list", {{0x200, 0}, {0x200, 1}}, 1},
        {"equal affection, listed first already", {{0x200, 1}, {0x200, 0}}, 0},
        {"-3 first keeps its place", {{0x100, 0}, {0x200, 2}}, 0},
        {"-3 later takes it from a character", {{0x200, 2}, {0x100, 0}}, 1},
        {"-4 first, a character takes it", {{0x400, 0}, {0x200, 0}}, 1},
        {"-4 first, -4 again keeps", {{0x400, 0}, {0x400, 0}}, 0},
        {"-4 later does not take from a character", {{0x200, 0}, {0x400, 0}}, 0},
        {"-4 later takes from no owner", {{0x000, 0}, {0x400, 0}}, 1},
        {"an invalid owner never takes", {{0x200, 0}, {0x200, 7}}, 0},
        {"no owner: the higher priority of the first", {{0x000, 0}, {0x000, 0}}, 0},
    };
    for (const Row& r : rows) {
        for (bool reversedList : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (reversedList ? " (list 2, 0, 1)" : ""));
            // Each row needs a fresh game, but the fixture is set up only once per test, so it is
            // torn down and set up by hand.
            TearDown();
            SetUp();
            Builder b = WithEvents(CalendarBase(), 2);
            b.CharParam(16, NumberParam(0, 999, 0));
            for (uint32_t c = 0; c < 3; ++c) {
                Character ch;
                ch.values[16] = NumberParam(0, 999, c == 2 ? 80 : 50);
                b.AddCharacter(c, ch);
            }
            b.CharacterList(reversedList ? std::vector<uint32_t>{2, 0, 1} : std::vector<uint32_t>{1, 0, 2});
            for (uint32_t e = 0; e < 2; ++e)
                b.AddSchedule(Daily(e, Time(9, 0), Time(9, 30), 0x11 | r.owners[e].first, 3, r.owners[e].second));
            ASSERT_EQ(Load(b), 1);
            ClockCheckCommandType();
            ASSERT_EQ(g_lpMainTask->dwState, TASKST_EVENTSTART);
            uint32_t expected = r.expected;
            // With the list reversed, character 0 is listed before character 1.
            if (reversedList && std::string(r.what).rfind("equal affection", 0) == 0) expected = 1 - expected;
            EXPECT_EQ(g_lpMainTask->dwEvent, expected);
        }
    }
    // An ownerless event of priority 0 never runs: the game goes to its end.
    TearDown();
    SetUp();
    Builder b = WithEvents(CalendarBase(), 1);
    b.AddSchedule(Daily(0, Time(9, 0), Time(9, 30), 0x11, 0));
    ASSERT_EQ(Load(b), 1);
    ClockCheckCommandType();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
}

TEST_F(Clock, AWrappingWindowIsReachedByHourThenByMinute) {
    Builder b = WithEvents(CalendarBase(), 1);
    b.AddSchedule(Daily(0, Time(22, 30), Time(2, 0)));
    ASSERT_EQ(Load(b), 1);
    // The first run of the new game waits for the window of the first day.
    SetClock(Date(2000, 4, 28), Time(21, 45));
    ClockCheckCommandType();
    ASSERT_EQ(g_lpMainTask->dwState, TASKST_EVENTSTART);
    EXPECT_EQ(GetPlayData()->wTime, Time(22, 30));
    // One pass at 21:45, one at 22:00 and thirty from 22:01 to 22:30 make 32.
    EXPECT_EQ(GetClockPassCount(), 32u);  // 21:45, 22:00, then every minute to 22:30
    EXPECT_EQ(LogCount(" #  现在时刻：2000/04/28(五)-22:30\n"_cp936), 1u) << log;
    // Starting an event sets all three flags; the map move in the next test leaves them at 0.
    EXPECT_EQ(g_bHidePartsA + g_bHidePartsB + g_bHidePartsC, 3u);
    // The runtime moved to the next day.
    const EVTRUNTIME* rt = GetEventRuntime(0);
    EXPECT_EQ(rt->dwLastDate & ~0x1Fu, Date(2000, 4, 28) & ~0x1Fu);
    EXPECT_EQ(rt->dwNextDate & ~0x1Fu, Date(2000, 4, 29) & ~0x1Fu);
    // The weather window follows today.
    EXPECT_EQ(GetPlayData()->dwWeatherBase & ~0x1Fu, Date(2000, 3, 27) & ~0x1Fu);
}

TEST_F(Clock, TheCommandSchedule) {
    Builder b = WithEvents(CalendarBase(), 3);
    b.Variable(1000, NumberParam(0, 99, 2));   // event 1
    b.Variable(1001, NumberParam(0, 99, 0));   // no event
    // 50 would be event 49, but only events 0 to 2 exist.
    b.Variable(1002, NumberParam(0, 99, 50));  // beyond the events
    const uint32_t friday = 5, saturday = 6;
    b.CommandSchedule(friday, 9, ScheduleEvent(0x01, Ref(0, 0, 1001)));
    b.CommandSchedule(friday, 10, ScheduleEvent(0x01, Ref(0, 0, 1002)));
    b.CommandSchedule(friday, 11, ScheduleEvent(0x00, Ref(0, 0, 3999)));  // unresolved
    // Flag 0x01 has the variable set to 0 once its event is taken, which is checked below.
    b.CommandSchedule(friday, 12, ScheduleEvent(0x01, Ref(0, 0, 1000)));
    b.CommandSchedule(friday, 14, ScheduleMapMove(3));
    b.CommandSchedule(saturday, 8, ScheduleMapMove(4));
    b.CommandSchedule(saturday, 9, ScheduleCommandInput(Bytes(580, 0x5A)));
    ASSERT_EQ(Load(b), 1);
    // Kind 2 entries that name no event are passed by; the one at 12:00 names event 1 and is cleared.
    ClockCheckCommandType();
    ASSERT_EQ(g_lpMainTask->dwState, TASKST_EVENTSTART);
    EXPECT_EQ(g_lpMainTask->dwEvent, 1u);
    EXPECT_EQ(GetPlayData()->wTime, Time(12, 0));
    const PARAMREF var = {PARAMKIND_VARIABLE, 0, 0, 1000, 0, 0xFFFFFFFFu};
    EXPECT_EQ(GetNumberParam(&var), 0);
    EXPECT_EQ(g_LastClockTime, Time(12, 0));
    // Coming back within the same hour does not run it again: the map move at 14:00 is next.
    InitTasks();
    g_lpMainTask->dwState = TASKST_CLOCK;
    ClockCheckCommandType();
    // The state does not carry the map number: this entry names map 3, and one that names map 2
    // ends in the same state.
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_MAPSCREEN + 4);
    EXPECT_EQ(GetPlayData()->wTime, Time(14, 0));
    EXPECT_EQ(StandInCallCount("CallMapScreen"), 1u);
    EXPECT_EQ(LogCount("启动地图移动画面。\n"_cp936), 1u);
    EXPECT_EQ(g_bHidePartsA + g_bHidePartsB + g_bHidePartsC, 0u);
    // A map that does not open ends the game.
    SetCallMapScreenResultForTest(0);
    g_lpMainTask->dwState = TASKST_CLOCK;
    ClockCheckCommandType();
    SetCallMapScreenResultForTest(1);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
    EXPECT_EQ(GetPlayData()->dwDate & ~0x1Fu, Date(2000, 4, 29) & ~0x1Fu);
    // The command input copies the panel into the next level's screen state.
    SetClock(Date(2000, 4, 29), Time(8, 30));
    g_lpMainTask->dwState = TASKST_CLOCK;
    ClockCheckCommandType();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_CMDINPUT);
    EXPECT_EQ(GetPlayData()->wTime, Time(9, 0));
    const SCRN_STATE* st = GetScrnState(0);
    // The panel's 580 bytes start at offset 740 and end at 740 + 580 - 1 = 1319, so the first and
    // the last byte are checked.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(st)[740], 0x5A);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(st)[1319], 0x5A);
    EXPECT_EQ(st->dwCurrentPage, 0u);
    EXPECT_EQ(LogCount("启动指令输入画面。\n"_cp936), 1u);
}

TEST_F(Clock, MissedAppointments) {
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        TearDown();
        SetUp();
        Builder b = WithEvents(CalendarBase(), 2);
        if (flag) b.Sys().patches.push_back({776, Bytes{0x02}});
        b.AddCharacter(0, Character{});
        b.AddSpot(0, Spot(0));
        // With 0x14 in place of the usual 0x11 the open window alone does not start the event:
        // without the patched flag it never runs, although its window covers the whole day.
        Schedule missed = Daily(1, Time(0, 0), Time(23, 59), 0x14 | 0x200, 1, 0);
        missed.repeat = 0;
        b.AddSchedule(missed);
        ASSERT_EQ(Load(b), 1);
        // One minute past the appointment, because an appointment counts as missed only when it is
        // strictly earlier than now.
        SetClock(Date(2000, 4, 28), Time(10, 1));
        ASSERT_EQ(RegisterAppointment(0, 0, Date(2000, 4, 28), Time(10, 0)), 1);
        ClockCheckCommandType();
        if (flag) {
            ASSERT_EQ(g_lpMainTask->dwState, TASKST_EVENTSTART);
            EXPECT_EQ(g_lpMainTask->dwEvent, 1u);
            EXPECT_EQ(GetPlayData()->wTime, Time(10, 1));
            // Starting the event uses up the appointment, so it cannot be missed a second time.
            EXPECT_EQ(g_Appointments.dwCount, 0u);
        } else {
            EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
            EXPECT_EQ(g_Appointments.dwCount, 1u);
        }
    }
}

TEST_F(Clock, RepeatKindsAboveSixRunOnceAndStaleWeekdaysAreMended) {
    Builder b = WithEvents(CalendarBase(), 1);
    Schedule s = Daily(0, Time(9, 0), Time(9, 30));
    s.repeat = 9;
    b.AddSchedule(s);
    ASSERT_EQ(Load(b), 1);
    // 2000/04/29 is a Saturday; the play record says Wednesday.
    SetClock(DateWithWeekday(2000, 4, 29, 3), Time(8, 0));
    const auto choices = RunToEnd();
    // Daily spans many days with the window open on each, so a single choice shows that kind 9
    // does not repeat.
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(LogCount(" #  现在时刻：2000/04/29(六)-09:00\n"_cp936), 1u) << log;
    EXPECT_EQ(DateWeekday(GetPlayData()->dwDate) < 7, true);
}

TEST_F(Clock, AnExitRequestedInThePumpEndsTheSearch) {
    Builder b = WithEvents(CalendarBase(), 1);
    // A character whose affection grows by 1 a day.
    b.CharParam(16, NumberParam(0, 100, 0));
    b.CharParam(36, DateParam());
    b.CharParam(37, DateParam());
    Character c;
    c.flags = 0x02;
    c.periodicChange = 1;
    c.periodUnit = TSU_DAY;
    c.periodCount = 1;
    b.AddCharacter(0, c);
    ASSERT_EQ(Load(b), 1);
    const PARAMREF affection = {PARAMKIND_CHARACTER, 0, 0, 16, 0, 0xFFFFFFFFu};
    const PARAMREF period = {PARAMKIND_CHARACTER, 0, 0, 37, 0, 0xFFFFFFFFu};
    // The last update is set to the day before the start, so one step per update brings it to 4/28
    // and then to 4/29.
    SetDateParam(&period, Date(2000, 4, 27));
    GAMEMAINHOOKS hooks{};
    g_pumps = 0;
    g_pumpDates.clear();
    hooks.lpfnPumpMessage = []() -> int64_t {
        // The date is read inside the pump to show that the clock writes the play record before it
        // pumps messages.
        g_pumpDates.push_back(GetPlayData()->dwDate);
        if (++g_pumps == 3) AppExit(0);
        return 0;
    };
    const GAMEMAINHOOKS previous = SetGameMainHooks(hooks);
    ClockCheckCommandType();
    SetGameMainHooks(previous);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
    EXPECT_EQ(g_pumps, 3);
    ASSERT_EQ(g_pumpDates.size(), 3u);
    EXPECT_EQ(g_pumpDates[0], Date(2000, 4, 29));  // the new date, with its weekday
    EXPECT_EQ(g_pumpDates[2], Date(2000, 5, 1));
    EXPECT_EQ(LogCount("现在时刻"_cp936), 0u);
    // The periodic update ran after the first two pumps, for 4/29 and 4/30: one step each.
    EXPECT_EQ(GetNumberParam(&affection), 2);
    EXPECT_EQ(GetDateParam(&period)->dwDate, Date(2000, 4, 29));
}

TEST_F(Clock, PassesOfAQuietWeek) {
    // Nothing due: day steps; with an hourly schedule, hour steps.
    for (bool hourly : {false, true}) {
        SCOPED_TRACE(hourly);
        TearDown();
        SetUp();
        Builder b = WithEvents(CalendarBase(), 1);
        b.Sys().endDate = Date(2000, 5, 4);  // a week from the start
        b.Sys().endTime = Time(23, 59);
        // The entry names no event, since its variable does not exist, yet its presence alone
        // makes the clock go by hours.
        if (hourly) b.CommandSchedule(3, 5, ScheduleEvent(0, Ref(0, 0, 3999)));
        ASSERT_EQ(Load(b), 1);
        ClockCheckCommandType();
        EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
        // Day steps need at most seven passes for the days and one past the end. Hour steps need
        // at most 7 * 24 + 1 = 169.
        EXPECT_LE(GetClockPassCount(), hourly ? 7u * 24 + 1 : 8u);
    }
}

TEST_F(Clock, ScheduleEntriesThatAreTooShortOrOutOfRange) {
    Builder b = WithEvents(CalendarBase(), 1);
    Bytes shortInput = ScheduleCommandInput();
    shortInput.resize(300);
    // The size field at offset 0 is cut along with the data, so the entry is consistent but too
    // short for its kind.
    PutU32(shortInput, 0, 300);
    Bytes shortEvent = ScheduleEvent(0, Ref(0, 0, 1000));
    shortEvent.resize(20);
    PutU32(shortEvent, 0, 20);
    Bytes kind9 = ScheduleMapMove(0);
    // The kind is stored at offset 4; 9 is none that the clock knows.
    PutU32(kind9, 4, 9);
    b.CommandSchedule(5, 9, shortInput);
    b.CommandSchedule(5, 10, shortEvent);
    b.CommandSchedule(5, 11, kind9);
    b.CommandSchedule(5, 12, ScheduleMapMove(2));
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(FindCommandSchedule(Date(2000, 4, 28), Time(9, 0)), nullptr);
    EXPECT_EQ(FindCommandSchedule(Date(2000, 4, 28), Time(10, 0)), nullptr);
    EXPECT_EQ(FindCommandSchedule(Date(2000, 4, 28), Time(11, 0)), nullptr);
    EXPECT_NE(FindCommandSchedule(Date(2000, 4, 28), Time(12, 0)), nullptr);
    // Hour 24 lies outside the day and must give no entry rather than reach into another slot.
    EXPECT_EQ(FindCommandSchedule(Date(2000, 4, 28), PackTime(24, 0)), nullptr);
    EXPECT_EQ(LogCount("[WARNING] command schedule entry"), 1u) << log;  // once for the run
    // The search passes them by and stops at the map move at 12:00.
    ClockCheckCommandType();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_MAPSCREEN + 4);
    EXPECT_EQ(GetPlayData()->wTime, Time(12, 0));
}
