// The interpreter against the frame budget of 1/60 s: an event of 10,000 commands that do not yield
// (parameter operations, condition blocks and labels) run whole, and moves to arms near the end of
// a 5,000-command event, where each move walks from the event's start.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "engine/branch.h"
#include "engine/engine_hooks.h"
#include "foundation/debug_log.h"
#include "shell/event_description.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/buffer.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "tests/support/event_builder.h"

using namespace evb;

// Counts every allocation of the program.
std::atomic<uint64_t> g_nAllocationCount{0};
void* operator new(std::size_t n) {
    g_nAllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Game {
    explicit Game(const gamefile::Builder& b) {
        path = (std::filesystem::temp_directory_path() / ("bench_interpreter_" + std::to_string(getpid()) + ".mvr"))
                   .string();
        b.WriteTo(path);
        CreateWorkBuffers();
        CreatePlayData();
        ok = LoadGameFileData(path.c_str()) == 1 && CreateTaskBuffers() == 1;
        InitialGameData(1);
    }
    ~Game() {
        FreeTaskBuffers();
        FreeGameFileData();
        FreePlayData();
        FreeWorkBuffers();
        std::filesystem::remove(path);
    }
    std::string path;
    bool ok = false;
};

// Allocations counted by the program's operator new.
std::atomic<uint64_t>& g_nAllocations = g_nAllocationCount;

void BM_TenThousandCommands(benchmark::State& state) {
    // Argument 1: every command is described into a log sink that drops the lines.
    const bool bDescribed = state.range(0) != 0;
    ENGINEHOOKS hooks = g_EngineHooks;
    hooks.lpfnLogEventCommand = bDescribed ? LogEventCommand : nullptr;
    SetEngineHooks(hooks);
    const DEBUGLOGSINK previous = SetDebugLogSink(bDescribed ? static_cast<DEBUGLOGSINK>([](const char*) {}) : nullptr);
    Seq s;
    for (int i = 0; s.commands.size() < 10000; ++i) {
        switch (i % 4) {
        case 0: s << NumberOp(kCounterVar, 0x81, 1); break;
        case 1: s << Label(static_cast<uint32_t>(i)); break;
        case 2: s << BranchBegin(0) << BranchArm(0, 0, NumberBelow(kCounterVar, 0)) << Comment()
                  << BranchArm(0, 63) << NumberOp(kTrailVar, 0x81, 1) << BranchEnd(0); break;
        default: s << Comment(); break;
        }
    }
    Game game(TrailGame().AddEvent(1, Plain(s)));
    if (!game.ok) {
        state.SkipWithError("game not loaded");
        return;
    }
    const uint64_t allocationsBefore = g_nAllocations.load();
    for (auto _ : state) {
        InitTasks();
        JumpEvent(1, -1, 0);
        g_lpMainTask->dwState = TASKST_EVENT;
        int r;
        do {
            r = ExecuteEventCommand();
        } while (r == EVRET_NEXT || r == EVRET_PUMP);
        benchmark::DoNotOptimize(r);
    }
    const uint64_t allocations = g_nAllocations.load() - allocationsBefore;
    state.counters["commands"] = static_cast<double>(s.commands.size());
    state.counters["us_per_command"] = benchmark::Counter(static_cast<double>(s.commands.size()),
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    state.counters["allocations_per_command"] =
        static_cast<double>(allocations) / static_cast<double>(s.commands.size() * state.iterations());
    SetDebugLogSink(previous);
    hooks.lpfnLogEventCommand = nullptr;
    SetEngineHooks(hooks);
}
BENCHMARK(BM_TenThousandCommands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SetCommandIndexNearTheEnd(benchmark::State& state) {
    Seq s;
    while (s.commands.size() < 4990) s << Comment();
    s << BranchBegin(0) << BranchArm(0, 0) << Comment() << BranchArm(0, 1) << Comment() << BranchEnd(0);
    Game game(TrailGame().AddEvent(1, Plain(s)));
    if (!game.ok) {
        state.SkipWithError("game not loaded");
        return;
    }
    InitTasks();
    JumpEvent(1, -1, 0);
    uint32_t index = 4991;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SetCommandIndex(index));
        index = index == 4991 ? 4993 : 4991;
    }
}
BENCHMARK(BM_SetCommandIndexNearTheEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
