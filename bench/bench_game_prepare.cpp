// Building the event lists and the whole game preparation for a game of 5,000 events and
// schedules in 1,000 groups (a tree up to 8 deep), kinds and priorities mostly inherited, with many
// ties, and 100 characters. Yardstick: a plain reference that computes each schedule's keys once,
// takes the schedules in tree order and record order and sorts each list with std::stable_sort
// (its result is checked equal to the lists once). Target: the lists within 2x of the yardstick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <vector>

#include "foundation/buffer.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "tests/support/gamefile_builder.h"

namespace {

using namespace gamefile;

// Builds and loads the game once per process and keeps the result, so after a failed load every
// benchmark here skips. The fixed seed gives the same game on each run of the program.
bool LoadBigGame() {
    static bool loaded = [] {
        std::mt19937 rng(5000);
        Builder b;
        b.Title("big");
        b.Sys().startDate = Date(2000, 1, 1);
        b.Sys().endDate = Date(2001, 1, 1);
        for (uint32_t c = 0; c < 100; ++c) b.AddCharacter(c, Character{});
        uint32_t depth = 0;
        for (uint32_t g = 0; g < 1000; ++g) {
            // A node goes at most one level below the node before it, so no level is skipped, but
            // it may climb back any distance. After depth 3 the choice is 0 to 4; after 7 it stays
            // 0 to 7, which gives the 8 levels.
            depth = g == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, std::min(depth + 1, 7u))(rng);
            b.TreeNode(depth, g);
            Group grp;
            // The low four bits hold an own kind from 1 to 6, or 0 to inherit it, and 0x10 marks
            // an own priority. About three groups in four therefore inherit each of the two.
            grp.inherit = (rng() % 4 == 0 ? 1 + rng() % 6 : 0) | (rng() % 4 == 0 ? 0x10 : 0) | (rng() % 5 == 0 ? 0x200 : 0);
            grp.priority = rng() % 3;
            grp.owner = rng() % 100;
            b.AddGroup(g, grp);
        }
        Group top;  // the first group gives the calendar kind and a priority to those that inherit
        top.inherit = 0x11;
        top.priority = 1;
        b.AddGroup(0, top);
        for (uint32_t e = 0; e < 5000; ++e) {
            b.AddEvent(e, Event{});
            Schedule s;
            s.event = e;
            s.group = rng() % 1000;
            s.inherit = (rng() % 10 == 0 ? 1 + rng() % 6 : 0) | (rng() % 10 == 0 ? 0x10 : 0);
            // Only three priorities for 5,000 schedules, so the order among equals is tested
            // heavily.
            s.priority = rng() % 3;
            b.AddSchedule(s);
        }
        const std::string path = "/tmp/bench_game_prepare_" + std::to_string(getpid()) + ".mvr";
        b.WriteTo(path);
        CreateWorkBuffers();
        CreatePlayData();
        const int ok = LoadGameFileData(path.c_str());
        // The file can go at once, as the benchmarks work on the loaded data.
        std::remove(path.c_str());
        return ok == 1;
    }();
    return loaded;
}

// Works in three passes: keys by group, groups in tree order into one list per kind, then a sort
// of each list. The pointers returned point into the loaded game data and hold only while it stays
// loaded.
std::vector<std::vector<const EVTSCHDL*>> Reference() {
    struct Key {
        const EVTSCHDL* s;
        int32_t kind;
        uint32_t priority;
    };
    std::vector<std::vector<Key>> byGroup(EVENT_GROUP_MAX);
    const VBUFFER* schedules = &g_GameDataBlock[GF_BLOCK_EVT_EVTSCHDL];
    for (uint32_t i = 0; i < schedules->dwCount; ++i) {
        const auto* s = reinterpret_cast<const EVTSCHDL*>(GetBlockItem(schedules, i, nullptr));
        // The group is tested first because it indexes byGroup on the next line. Schedules whose
        // event has no record are left out.
        if (s->dwGroup >= EVENT_GROUP_MAX || GetEvtRecord(s->dwEvent) == nullptr) continue;
        byGroup[s->dwGroup].push_back(
            {s, GetEventKindInherited(s), static_cast<uint32_t>(GetEventPriorityInherited(s))});
    }
    std::vector<std::vector<Key>> lists(EVTLIST_COUNT);
    const VBUFFER* tree = &g_GameDataBlock[GF_BLOCK_EVT_EVTTREE];
    for (uint32_t n = 0; n < tree->dwCount; ++n) {
        const auto* node = reinterpret_cast<const EVTTREENODE*>(GetBlockItem(tree, n, nullptr));
        // Kinds 1 to 6 go to lists 0 to 5 and any other kind is dropped. A group that no tree node
        // names adds nothing.
        for (const Key& k : byGroup[node->dwGroup])
            if (k.kind >= 1 && k.kind <= 6) lists[k.kind - 1].push_back(k);
    }
    std::vector<std::vector<const EVTSCHDL*>> out(EVTLIST_COUNT);
    for (uint32_t k = 0; k < EVTLIST_COUNT; ++k) {
        // Highest priority first. Stability keeps tree and record order among equals: priorities
        // 1, 2, 1, 0 become 2, first 1, second 1, 0. The keys are unsigned, so a negative priority
        // would sort ahead of the rest.
        std::stable_sort(lists[k].begin(), lists[k].end(), [](const Key& a, const Key& b) { return a.priority > b.priority; });
        for (const Key& key : lists[k]) out[k].push_back(key.s);
    }
    return out;
}

// Compares the lists with the reference before timing, by pointer, so the same schedules must
// stand in the same order. A mismatch skips the benchmark instead of reporting a time for wrong
// lists.
void BM_BuildEventLists(benchmark::State& state) {
    if (!LoadBigGame()) {
        state.SkipWithError("the game did not load");
        return;
    }
    BuildEventLists();
    const auto expected = Reference();
    for (uint32_t k = 0; k < EVTLIST_COUNT; ++k) {
        std::vector<const EVTSCHDL*> got;
        for (uint32_t i = 0; i < GetEventListCount(k); ++i) got.push_back(GetEventListItem(k, i));
        if (got != expected[k]) {
            state.SkipWithError("the lists differ from the reference");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(BuildEventLists());
    size_t n = 0;
    for (uint32_t k = 0; k < EVTLIST_COUNT; ++k) n += GetEventListCount(k);
    state.counters["listed"] = static_cast<double>(n);
}

// Computing the keys and allocating and freeing the vectors are all part of the yardstick's time.
void BM_ReferenceLists(benchmark::State& state) {
    if (!LoadBigGame()) {
        state.SkipWithError("the game did not load");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Reference());
}

void BM_GameInitial(benchmark::State& state) {
    if (!LoadBigGame()) {
        state.SkipWithError("the game did not load");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameInitial());
        // The release is timed together with the preparation. The game is not loaded again, so
        // each pass prepares from the data of the single load.
        ReleaseGame(1);
    }
}

}  // namespace

BENCHMARK(BM_BuildEventLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameInitial)->Unit(benchmark::kMillisecond);
