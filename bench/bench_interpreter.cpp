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

#include <QCoreApplication>

#include <chrono>

#include "engine/branch.h"
#include "engine/engine_hooks.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "shell/event_description.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/buffer.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/log_window.h"
#include "platform/main_thread.h"
#include "platform/message_queue.h"
#include "platform/qt_app.h"
#include "shell/debug_window.h"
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

// The real debug window of a test play, shown under offscreen Qt, as the log's sink.
bool OpenDebugWindow() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
    MainThreadMark();
    if (!g_hDebugWnd && !CreateDebugWindow(1)) return false;
    QCoreApplication::processEvents();
    return true;
}

// One turn of Qt's event loop: the window's refresh, if anything changed.
void TurnEventLoop() { QCoreApplication::processEvents(); }

// Argument 0: no log sink (the yardstick); 1: every command described into a sink that drops the
// lines; 2: described into the real debug window, each iteration followed by the refresh of the
// frame that ran it.
void BM_TenThousandCommands(benchmark::State& state) {
    const int nMode = static_cast<int>(state.range(0));
    const bool bDescribed = nMode != 0;
    if (nMode == 2 && !OpenDebugWindow()) {
        state.SkipWithError("no debug window");
        return;
    }
    ENGINEHOOKS hooks = g_EngineHooks;
    hooks.lpfnLogEventCommand = bDescribed ? LogEventCommand : nullptr;
    SetEngineHooks(hooks);
    DEBUGLOGSINK previous = nullptr;
    if (nMode != 2) previous = SetDebugLogSink(nMode == 1 ? static_cast<DEBUGLOGSINK>([](const char*) {}) : nullptr);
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
        if (nMode == 2) TurnEventLoop();
    }
    const uint64_t allocations = g_nAllocations.load() - allocationsBefore;
    state.counters["commands"] = static_cast<double>(s.commands.size());
    state.counters["us_per_command"] = benchmark::Counter(static_cast<double>(s.commands.size()),
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    state.counters["allocations_per_command"] =
        static_cast<double>(allocations) / static_cast<double>(s.commands.size() * state.iterations());
    if (nMode != 2) SetDebugLogSink(previous);
    hooks.lpfnLogEventCommand = nullptr;
    SetEngineHooks(hooks);
}
BENCHMARK(BM_TenThousandCommands)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One refresh of the shown debug window after n lines were appended in one frame: the window then
// shows at most about 200 of them, whatever n is.
void BM_DebugWindowRefreshAfterLines(benchmark::State& state) {
    if (!OpenDebugWindow()) {
        state.SkipWithError("no debug window");
        return;
    }
    const int64_t nLines = state.range(0);
    const char* const line = "＞  操作数值型参数[0002：步数]  被加上、1\n"_cp936;
    uint32_t nRefreshes = 0;
    for (auto _ : state) {
        // From an empty window (its clear button), shown empty before the timed frame.
        SendWindowMessage(g_hDebugWnd, WM_COMMAND, IDC_DEBUG_CLEAR, 0);
        TurnEventLoop();
        for (int64_t i = 0; i < nLines; ++i) AppendDebugWindowText(line);
        const uint32_t before = LogWindowRefreshCount(g_hDebugWnd);
        const auto start = std::chrono::steady_clock::now();
        TurnEventLoop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        nRefreshes += LogWindowRefreshCount(g_hDebugWnd) - before;
    }
    state.counters["refreshes_per_iteration"] =
        static_cast<double>(nRefreshes) / static_cast<double>(state.iterations());
    state.counters["lines_shown"] = static_cast<double>(GetDebugWindowLineCount());
}
BENCHMARK(BM_DebugWindowRefreshAfterLines)->Arg(200)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
