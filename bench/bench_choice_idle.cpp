// The player waiting in a choice: a fixture game whose start event shows a background and asks a
// choice of three items without a time limit, run by the whole program in process on the real
// clock, drawing and presenting through the offscreen window. Once the choice is up the process's
// processor time is taken over 10 s of wall time, against the main loop with an empty frame
// function over the same time in the same run (the first case).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/frame_timer.h"
#include "display/input_state.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "platform/main_thread.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/module_path.h"
#include "platform/qt_app.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"
#include "tests/support/event_builder.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/picture_files.h"
#include "tests/support/screen_builder.h"
#include "tests/support/temp_tree.h"

namespace {

constexpr uint32_t kSeconds = 10;

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void Environment(const TempTree& tree) {
    ::mkdir(tree.Host("run").c_str(), 0700);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("XDG_RUNTIME_DIR", tree.Host("run").c_str(), 1);
    ::unsetenv("PLAYER_TEST_ANSWERS");
    MainThreadMark();
    QtEnsureApplication();
}

// The reference: the waiting main loop with an empty frame function.
uint32_t NoInput() { return 0; }
uint32_t g_dwEnd = 0;
int EmptyFrame() {
    if (timeGetTime() >= g_dwEnd) PostQuitMessage(0);
    return 1;
}
void NoIdle(uint32_t) {}
int64_t NoPump() { return 0; }
int64_t NoProc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

void BM_EmptyLoopIdle(benchmark::State& state) {
    TempTree tree;
    Environment(tree);
    ClockUseReal();
    MessageQueueResetForTest();
    g_hWnd = MessageQueueRegisterWindow(NoProc);
    g_bDxgActive = g_bDxgReady = 1;
    SetLoopCalls(LOOPCALLS{NoInput, EmptyFrame, NoIdle, NoPump, nullptr});
    double cpu = 0;
    for (auto _ : state) {
        ResetFrameTimerForTest();
        ResetAppExitForTest();
        g_dwEnd = timeGetTime() + kSeconds * 1000;
        const double c0 = ProcessCpuSeconds();
        Run();
        cpu += ProcessCpuSeconds() - c0;
    }
    state.counters["cpu_s_in_10s"] = cpu;
    state.counters["core_percent"] = cpu / kSeconds * 100;
    SetLoopCalls(LOOPCALLS{});
    g_bDxgActive = g_bDxgReady = 0;
    MessageQueueResetForTest();
    g_hWnd = 0;
}

// The fixture game: a 640 x 480 background, then the choice over it in framed windows.
std::string WriteGame(const TempTree& tree) {
    std::vector<uint32_t> sheet = screens::CellColourSheet();
    tree.Write("Picture/sheet.bmp", picfile::Bmp(240, 640, 24, sheet));
    std::vector<uint32_t> bg(640 * 480);
    for (uint32_t i = 0; i < bg.size(); ++i) bg[i] = (i % 640) * 0x000100u / 3 + (i / 640) / 2;
    tree.Write("Bgd/bg.bmp", picfile::Bmp(640, 480, 24, bg));
    gamefile::Builder b;
    b.Sys().startMode = 2;
    b.Sys().startEvent = 0;
    b.Sys().startDate = gamefile::Date(2000, 4, 28);
    b.Sys().endDate = gamefile::Date(2000, 5, 31);
    b.Sys().startTime = gamefile::Time(8, 0);
    b.Sys().endTime = gamefile::Time(23, 59);
    b.FileNames({"Picture\\sheet.bmp", "Bgd\\bg.bmp"});
    screens::ScreenSet set;
    set.names = {"版面"_cp936};
    screens::Composition board;
    board.systemGraphic = 0;
    board.useSystemGraphic = 1;
    board.colours[0] = {0xFFFFFF, 0};
    board.colours[1] = {0xFFD060, 0};
    set.compositions.push_back(board);
    set.Apply(b);
    gamefile::Event start;
    start.name = "开始"_cp936;
    gamefile::Command background;  // the change of background: its setting, no cross-fade
    background.code = 0x1830;
    background.fields = gamefile::Bytes(64, 0);
    screens::Setting bg0 = screens::Picture(1, 0, 0);
    bg0.slot = 1;
    gamefile::PutBytes(background.fields, 4, bg0.Encode());
    evb::Seq s;
    s << background << evb::BranchBegin(0x1000, 0);
    for (uint8_t k = 0; k < 3; ++k) {
        start.strings.push_back(std::string("选项"_cp936) + char('1' + k));
        s << evb::ChoiceArm(k, k) << evb::Comment();
    }
    s << evb::BranchEnd(0x1000);
    start.commands = s.commands;
    b.AddEvent(0, start);
    return b.WriteTo(tree.Host("game.mvr"));
}

struct Wait {
    bool bUp = false;
    uint32_t dwEnd = 0;
    uint32_t dwFrames = 0;
    double cpu0 = 0, cpu = 0;
} g_wait;

// The loop's input poll: from the first frame with the choice up, 10 s are timed, then the run ends.
uint32_t TimedInput() {
    if (!g_wait.bUp && FindTextWindowAction(514)) {
        g_wait.bUp = true;
        g_wait.dwEnd = timeGetTime() + kSeconds * 1000;
        g_wait.cpu0 = ProcessCpuSeconds();
    }
    if (g_wait.bUp && g_wait.cpu == 0) {
        ++g_wait.dwFrames;
        if (timeGetTime() >= g_wait.dwEnd) {
            g_wait.cpu = ProcessCpuSeconds() - g_wait.cpu0;
            AppExit(0);
        }
    }
    // A choice that never comes up ends the run after a minute.
    static const uint32_t dwGiveUp = timeGetTime() + 60000;
    if (!g_wait.bUp && timeGetTime() > dwGiveUp) AppExit(0);
    return UpdateInput();
}

int QuietBox(const char* t, const char*, uint32_t) { std::fprintf(stderr, "box: %s\n", t); return MSGBOX_ANSWER_OK; }
void QuietLog(const char* t) { if (std::getenv("BENCH_LOG")) std::fputs(t, stderr); }

void BM_ChoiceIdle(benchmark::State& state) {
    TempTree tree;
    Environment(tree);
    std::string game = WriteGame(tree);
    MessageBoxSetHandler(QuietBox);
    SetDebugLogSink(QuietLog);
    LOOPCALLS calls{};
    calls.lpfnUpdateInput = TimedInput;
    SetLoopCalls(calls);
    for (auto _ : state) {
        char arg0[] = "player";
        char* argv[] = {arg0, game.data(), nullptr};
        std::string commandLine;
        CommandLineFromArguments(2, argv, &commandLine);
        WinMain(commandLine.c_str());
    }
    if (!g_wait.bUp) state.SkipWithError("the choice did not come up");
    state.counters["cpu_s_in_10s"] = g_wait.cpu;
    state.counters["core_percent"] = g_wait.cpu / kSeconds * 100;
    state.counters["frames"] = g_wait.dwFrames;
    SetLoopCalls(LOOPCALLS{});
}

}  // namespace

BENCHMARK(BM_EmptyLoopIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The whole program runs once per process.
BENCHMARK(BM_ChoiceIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
