// One search of the game clock to the next due event, from a restored play state, in a game of
// 1,000 calendar events with 8 conditions each, 30 special days, 100 characters, the
// missed-appointment flag and 256 appointments (the first in the past, with no missed-appointment
// event for its character). (a) A quiet week: the events lie outside their date ranges and an
// hourly schedule makes the clock step by hours. (b) A week in which every event is inside its
// window for an hour a day and its conditions fail, so the clock steps by minutes there.
// Yardstick: the same number of passes of bare work, a loop of CheckConditions over the 1,000
// records and a scan of the 256 appointments per pass. Target: within 2x of the yardstick.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/clock.h"
#include "engine/condition.h"
#include "engine/task.h"
#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "gamedata/calendar.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "tests/support/gamefile_builder.h"

namespace {

using namespace gamefile;

struct Saved {
    std::vector<uint8_t> play, runtime, appointments;
    uint32_t next, windowEnd, lastDate;
    uint16_t lastTime;
};
Saved g_saved;

void Save() {
    const auto* p = reinterpret_cast<const uint8_t*>(GetPlayData());
    g_saved.play.assign(p, p + PLAYDATA_SIZE);
    g_saved.runtime.assign(g_EventRuntime.lpBase, g_EventRuntime.lpBase + g_EventRuntime.dwUsed);
    g_saved.appointments.assign(g_Appointments.lpBase, g_Appointments.lpBase + g_Appointments.dwUsed);
    g_saved.next = g_NextCalendarCheck;
    g_saved.windowEnd = g_CalendarWindowEnd;
    g_saved.lastDate = g_LastClockDate;
    g_saved.lastTime = g_LastClockTime;
}

void Restore() {
    std::memcpy(GetPlayData(), g_saved.play.data(), PLAYDATA_SIZE);
    std::memcpy(g_EventRuntime.lpBase, g_saved.runtime.data(), g_saved.runtime.size());
    std::memcpy(g_Appointments.lpBase, g_saved.appointments.data(), g_saved.appointments.size());
    g_Appointments.dwCount = static_cast<uint32_t>(g_saved.appointments.size() / sizeof(APPOINTMENT));
    g_Appointments.dwUsed = static_cast<uint32_t>(g_saved.appointments.size());
    g_NextCalendarCheck = g_saved.next;
    g_CalendarWindowEnd = g_saved.windowEnd;
    g_LastClockDate = g_saved.lastDate;
    g_LastClockTime = g_saved.lastTime;
    InitTasks();
    g_lpMainTask->dwState = TASKST_CLOCK;
}

// bInWindow: (b), else (a).
bool Prepare(bool bInWindow) {
    static bool once = [] {
        CreateWorkBuffers();
        CreatePlayData();
        CreateTaskBuffers();
        GAMEDATAHOOKS hooks{};
        hooks.CheckConditions = CheckConditionsPercent;
        SetGameDataHooks(hooks);
        return true;
    }();
    (void)once;
    FreeEventLists();
    FreeBuffer(&g_Appointments);
    FreeGameFileData();
    Builder b;
    b.Title("clock");
    b.Sys().startDate = Date(2000, 4, 2);
    b.Sys().startTime = Time(0, 0);
    b.Sys().endDate = Date(2001, 1, 1);
    b.Sys().patches.push_back({776, Bytes{0x02}});
    b.Variable(1000, NumberParam(0, 99, 0));
    b.CharParam(16, NumberParam(0, 999, 10));
    for (uint32_t c = 0; c < 100; ++c) b.AddCharacter(c, Character{});
    b.AddSpot(0, Spot(0));
    b.AddGroup(0, Group{});
    b.TreeNode(0, 0);
    for (int d = 0; d < 30; ++d) {
        Bytes day(4, 0);
        PutU32(day, 0, Date(2000, 7, 1 + d));
        b.AddHoliday(Holiday(0, 0x01, 0, day));
    }
    Condition holds;
    holds.kind = 0x24;  // variable 1000 >= 0
    holds.right = Bytes(4, 0);
    holds.left = Ref(0, 0, 1000);
    Condition fails = holds;
    fails.kind = 0x20;  // variable 1000 == 1
    PutU32(fails.right, 0, 1);
    for (uint32_t e = 0; e < 1001; ++e) {
        b.AddEvent(e, Event{});
        Schedule s;
        s.event = e;
        s.group = 0;
        s.inherit = 0x11 | 0x200;
        s.owner = e % 100;
        s.priority = 1 + e % 3;
        s.repeat = 2;
        s.conditions = {holds, holds, holds, holds, holds, holds, holds, fails};
        if (e == 1000) {  // the event that ends the week
            s.dateStart = s.dateEnd = Date(2000, 4, 9);
            s.timeStart = Time(10, 0);
            s.timeEnd = Time(10, 59);
            s.conditions.clear();
        } else if (bInWindow) {
            s.dateStart = Date(2000, 4, 1);
            s.dateEnd = Date(2000, 4, 30);
            s.timeStart = Time(10, 0);
            s.timeEnd = Time(10, 59);
        } else {
            s.dateStart = Date(2000, 6, 1);
            s.dateEnd = Date(2000, 6, 30);
            s.timeStart = Time(10, 0);
            s.timeEnd = Time(10, 59);
        }
        b.AddSchedule(s);
    }
    if (!bInWindow)
        for (uint32_t k = 0; k < 8; ++k) b.CommandSchedule(k, 3, ScheduleEvent(0, Ref(0, 0, 1000)));
    const std::string path = "/tmp/bench_clock_" + std::to_string(getpid()) + ".mvr";
    b.WriteTo(path);
    const int ok = LoadGameFileData(path.c_str());
    std::remove(path.c_str());
    if (!ok) return false;
    CreateAppointments();
    BuildEventLists();
    InitialGameData(1);
    // 256 appointments, the first in the past, for a character without a missed-appointment event.
    for (uint32_t i = 0; i < APPOINTMENT_MAX; ++i)
        RegisterAppointment(i % 100, 0, i == 0 ? Date(2000, 4, 1) : Date(2000, 12, 1), Time(12, 0));
    Save();
    return true;
}

void Search(benchmark::State& state, bool bInWindow) {
    if (!Prepare(bInWindow)) {
        state.SkipWithError("the game did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Restore();
        state.ResumeTiming();
        ClockCheckCommandType();
    }
    if (g_lpMainTask->dwEvent != 1000) state.SkipWithError("the search did not end at the week's event");
    state.counters["passes"] = GetClockPassCount();
}

void Yardstick(benchmark::State& state, bool bInWindow) {
    if (!Prepare(bInWindow)) {
        state.SkipWithError("the game did not load");
        return;
    }
    Restore();
    ClockCheckCommandType();
    const uint32_t passes = GetClockPassCount();
    std::vector<const EVTSCHDL*> records;
    for (uint32_t i = 0; i < GetEventListCount(EVTLIST_CALENDAR); ++i) records.push_back(GetEventListItem(EVTLIST_CALENDAR, i));
    const uint16_t now = Time(12, 0);
    for (auto _ : state) {
        int held = 0;
        for (uint32_t p = 0; p < passes; ++p) {
            for (const EVTSCHDL* s : records) held += CheckConditions(s->aCondition, EVTSCHDL_CONDITIONS, nullptr, 0);
            for (uint32_t a = 0; a < g_Appointments.dwCount; ++a) {
                const auto* ap = static_cast<const APPOINTMENT*>(GetArrayPointer(&g_Appointments, a));
                held += ap->dwDate < Date(2000, 4, 5) || (ap->dwDate == Date(2000, 4, 5) && ap->dwTime < now);
            }
        }
        benchmark::DoNotOptimize(held);
    }
    state.counters["passes"] = passes;
}

void BM_ClockQuietWeek(benchmark::State& state) { Search(state, false); }
void BM_YardstickQuietWeek(benchmark::State& state) { Yardstick(state, false); }
void BM_ClockWindowWeek(benchmark::State& state) { Search(state, true); }
void BM_YardstickWindowWeek(benchmark::State& state) { Yardstick(state, true); }

}  // namespace

BENCHMARK(BM_ClockQuietWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickQuietWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockWindowWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickWindowWeek)->Unit(benchmark::kMillisecond);
