// One calendar frame (two panels, up to 84 days) with 100 characters whose birthday marks are on,
// 20 special days and a full weather window, drawn through a counting table of outside calls;
// against a plain loop doing the same birthday comparisons and holiday look-ups over arrays made
// beforehand.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "tests/support/gamefile_builder.h"

using namespace gamefile;

namespace {

// Measures the calendar screen's own work by calling its draw function directly on a hand-made
// action. Prepare builds and loads a small game once, then installs outside calls that only add to
// g_nCalls, so no real drawing enters the time. CalendarFrame needs that loaded game;
// CalendarYardstick uses none of it and compares packed month and day numbers in plain arrays.
uint64_t g_nCalls = 0;

bool Prepare() {
    // The lambda runs on the first call alone and its result is kept, failure included, so
    // repeated trial runs of the benchmark neither build the file nor load it again.
    static int ok = [] {
        CreateWorkBuffers();
        CreatePlayData();
        Builder b;
        b.Sys().startDate = Date(2000, 4, 1);
        b.Sys().endDate = Date(2000, 12, 31);
        b.Sys().patches.push_back({1028, Bytes{0x07}});  // all three marks
        b.CharParam(32, DateParam());
        b.CharParam(58, SwitchParam(1));
        b.PlayerParam(40, DateParam(Date(1990, 4, 20)));
        for (uint32_t c = 0; c < 100; ++c) {
            Character ch;
            // Character 0 gets 1 April and character 29 gets 2 May. Days repeat after 28
            // characters, so 0, 28, 56 and 84 share 1 April.
            ch.values[32] = DateParam(Date(1985, 4 + c % 2, 1 + c % 28));
            b.AddCharacter(c, ch);
        }
        for (uint32_t h = 0; h < 20; ++h) {
            Bytes md(2, 0);
            // Month above, day in the low five bits: h = 3 gives 5 << 5 | 4 = 164.
            PutU16(md, 0, static_cast<uint16_t>((4 + h % 2) << 5 | (1 + h)));
            b.AddHoliday(Holiday(1, 0x01 | 0x08, 0, md));
        }
        const std::string path = "/tmp/bench_calendar_" + std::to_string(getpid()) + ".mvr";
        b.WriteTo(path);
        const int loaded = LoadGameFileData(path.c_str());
        // Removed before the result is tested, so a failed load leaves no file behind either.
        std::remove(path.c_str());
        if (!loaded) return 0;
        InitialGameData(1);
        if (CreateActionPool() != 1) return 0;
        INPUTSCREENCALLS calls{};
        calls.lpfnDrawCell = [](uint32_t, int32_t, int32_t, uint32_t) { ++g_nCalls; };
        calls.lpfnDrawTextWindow = [](TEXTWINDOW*, uint32_t) { ++g_nCalls; };
        SetInputScreenCalls(calls);
        return 1;
    }();
    return ok != 0;
}

void CalendarFrame(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("the game did not load");
        return;
    }
    InitActionList();
    auto* c = reinterpret_cast<ACTCALENDAR*>(CreateAction(ACTST_CALENDAR));
    std::memset(c->target.abyRef, 0xFF, 12);
    c->dwFirst = PackDateWithWeekday(Date(2000, 4, 1));
    c->dwLast = PackDateWithWeekday(Date(2000, 5, 31));
    c->dwShown = PackDateWithWeekday(Date(2000, 4, 1));
    // Stands in for the position a walk of the action list would pass.
    ACTWALK w{reinterpret_cast<ACTION*>(c), &g_lpActionList};
    for (auto _ : state) ActCalendarScreen(&w);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(g_nCalls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(CalendarFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: 61 days x 100 birthday comparisons and 61 holiday look-ups over arrays.
void CalendarYardstick(benchmark::State& state) {
    std::vector<uint32_t> birthdays(100), holidays(20);
    for (uint32_t c = 0; c < 100; ++c) birthdays[c] = (4 + c % 2) << 5 | (1 + c % 28);
    for (uint32_t h = 0; h < 20; ++h) holidays[h] = (4 + h % 2) << 5 | (1 + h);
    for (auto _ : state) {
        uint32_t marks = 0;
        for (uint32_t m = 4; m <= 5; ++m)
            for (uint32_t d = 1; d <= 31; ++d) {
                const uint32_t md = m << 5 | d;
                // No early exit, since several characters share a day: 129 (1 April) matches four
                // of them.
                for (uint32_t b : birthdays) marks += b == md;
                for (uint32_t h : holidays)
                    if (h == md) {
                        ++marks;
                        break;
                    }
            }
        benchmark::DoNotOptimize(marks);
    }
}
BENCHMARK(CalendarYardstick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
