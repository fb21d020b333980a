// Movies: the cost of the decoding path, and playback through the real main loop.
//
// BM_MoviePath: a 640x480, 30 fps, 10 s movie (testsrc with a sine track) opened, demuxed, decoded,
// converted into the display's pixel format and its sound resampled, unpaced, as the processor time
// of the whole process (user + system, the decoder's own threads included). In the same run the
// ffmpeg program decodes the same file (`ffmpeg -benchmark -i F -f null -`, its user + system time)
// as the yardstick; `ratio` is ours over ffmpeg's. Rows: MPEG-1/MP2 program stream at 32 bpp and at
// 5-6-5, Cinepak/PCM AVI and WMV2/WMA2 ASF at 32 bpp.
//
// BM_MoviePlayback: the MPEG-1 file through PlayMovie and the real main loop, in real time, for 5 s,
// offscreen and silent. Reported per second of movie: the main thread's processor time against one
// frame's present times the frame rate (measured here) plus 0.01 s, and the worker's own thread and
// the worker with the decoder's threads against 1.2x the path's cost per second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/pixel_format.h"
#include "display/frame_timer.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "gamedata/playdata.h"
#include "media/movie.h"
#include "platform/display_device.h"
#include "platform/host_path.h"
#include "platform/message_queue.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"
#include "platform/sys_clock.h"
#include "platform/timers.h"
#include "platform/window_messages.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"
#include "tests/support/movie_files.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kFps = 30;
constexpr double kSeconds = 10.0;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }
double ProcessCpu() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}
double ClockCpu(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The folder of the benchmark's movies, made once per run with the ffmpeg program and removed at
// the end of the run.
std::string g_folder;
void RemoveFolder() {
    if (!g_folder.empty()) RunProgram({"rm", "-rf", "--", g_folder});
}
const std::string& Folder() {
    if (g_folder.empty()) {
        char tmpl[] = "/tmp/bench_movie_XXXXXX";
        if (mkdtemp(tmpl)) {
            g_folder = tmpl;
            std::atexit(RemoveFolder);
        }
    }
    return g_folder;
}
// The fixture of the row (0 MPEG-1, 1 Cinepak, 4 WMV2), made at 640x480, 30 fps, 10 s.
const std::string& Movie(size_t row) {
    static std::map<size_t, std::string> made;
    auto it = made.find(row);
    if (it == made.end())
        it = made.emplace(row, Folder().empty() ? std::string()
                                                : MakeMovie(Folder(), MovieFixtures()[row], kWidth, kHeight, kFps, kSeconds))
                 .first;
    return it->second;
}

// Our whole path over the file: the frames decoded and converted.
int DecodeAll(const std::string& path, uint32_t format, int bpp) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    const MOVIEDECODEROPS& ops = GetFFmpegMovieDecoder();
    MOVIESOURCE src{fd, nullptr, 0};
    MOVIEOPTIONS opt{format, 0, 1, nullptr, nullptr};
    MovieDecoder* d = nullptr;
    int frames = 0;
    if (ops.lpfnOpen(&src, &opt, &d) == 0) {
        const int32_t pitch = (kWidth * bpp + 63) / 64 * 64;
        std::vector<uint8_t> bits(static_cast<size_t>(pitch) * kHeight);
        std::vector<uint8_t> pcm(1 << 16);
        int64_t t = 0, dur = 0;
        while (ops.lpfnNextFrame(d, &t, &dur) == 1) {
            ops.lpfnConvert(d, bits.data(), pitch);
            while (ops.lpfnReadAudio(d, pcm.data(), static_cast<uint32_t>(pcm.size()))) {
            }
            ++frames;
        }
        ops.lpfnClose(d);
    }
    close(fd);
    return frames;
}

double FfmpegCpu(const std::string& path) {
    double cpu = 0;
    RunProgram({"ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-i", path, "-f", "null", "-"}, "", &cpu);
    return cpu;
}

// The path's processor time per second of movie, measured by the MPEG-1 row at 32 bpp (for the
// playback row's yardstick).
double g_dPathPerSecond = 0;

void BM_MoviePath(benchmark::State& state) {
    const size_t row = static_cast<size_t>(state.range(0));
    const int bpp = static_cast<int>(state.range(1));
    const std::string& path = Movie(row);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const uint32_t format = bpp == 4 ? MOVIEPIX_BGR0 : MOVIEPIX_RGB565;
    std::vector<double> ours, theirs;
    int frames = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpu();
        frames = DecodeAll(path, format, bpp);
        ours.push_back(ProcessCpu() - c0);
        state.PauseTiming();
        theirs.push_back(FfmpegCpu(path));
        state.ResumeTiming();
    }
    // The least of each: the run that the other work on the machine disturbed least.
    const double o = *std::min_element(ours.begin(), ours.end());
    const double f = *std::min_element(theirs.begin(), theirs.end());
    if (row == 0 && bpp == 4) g_dPathPerSecond = o / kSeconds;
    state.counters["frames"] = frames;
    state.counters["cpu_s"] = o;
    state.counters["ffmpeg_cpu_s"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
    state.SetLabel(MovieFixtures()[row].name);
}

// --- playback -----------------------------------------------------------------------------------

constexpr uint32_t kStopTimer = 77;
constexpr uint32_t kPlayMs = 5000;
DisplayWindow* g_window = nullptr;
TASK g_task{};
double g_dWorkerCpu = 0, g_dMainAtStop = 0, g_dProcessAtStop = 0;
int g_nNotifications = 0;

int64_t Proc(WindowId, uint32_t uMsg, uint64_t wParam, int64_t) {
    if (uMsg == WM_MOVIENOTIFY) {
        ++g_nNotifications;
        OnMovieNotify();
    } else if (uMsg == WM_TIMER && wParam == kStopTimer) {
        KillWindowTimer(g_hWnd, kStopTimer);
        if (g_MovieStream.hThread) {
            clockid_t id{};
            if (pthread_getcpuclockid(g_MovieStream.hThread->thread.native_handle(), &id) == 0) g_dWorkerCpu = ClockCpu(id);
        }
        g_dMainAtStop = ClockCpu(CLOCK_THREAD_CPUTIME_ID);
        g_dProcessAtStop = ProcessCpu();
        StopMovie();
        PostQuitMessage(0);
    }
    return 0;
}

// The game's frame while the movie plays: state 900 takes the movie's bracket.
int MovieFrame() { return MovieTakeModalBracket() ? 0 : 1; }
uint32_t NoInput() { return 0; }
void NoIdle(uint32_t) {}
WindowId MainWindow() { return g_hWnd; }

void Up() {
    if (g_window) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
    CreatePlayData();
    PLAYDATA* pd = GetPlayData();
    pd->rcView[0] = pd->rcView[1] = 0;
    pd->rcView[2] = 640;
    pd->rcView[3] = 480;
    g_window = DisplayWindowCreate(nullptr);
    DisplaySetFormat(DisplayFormatForDepth(32));
    g_dwDesktopBpp = DisplayGetDesktopBpp();
    Dxg_EnumerateDevices(nullptr);
    Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0);
    Dxg_Initialize3DEnvironment(g_window);
    DetectPixelFormat(0);
    g_bDxgActive = g_bDxgReady = 1;
}

// One frame's present: a 640x480 frame surface put on the primary, as the notification does.
double PresentSeconds() {
    DisplaySurface* s = nullptr;
    if (SurfaceCreate(g_lpDD, kWidth, kHeight, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_SYSTEMMEMORY, 0, &s) < 0) return 0;
    const DisplayRect r{0, 0, kWidth, kHeight};
    constexpr int n = 200;
    const double c0 = ClockCpu(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < n; ++i) SurfacePrimaryBltAt(g_lpDDSPrimary, r, s, r);
    const double each = (ClockCpu(CLOCK_THREAD_CPUTIME_ID) - c0) / n;
    SurfaceRelease(s);
    return each;
}

void BM_MoviePlayback(benchmark::State& state) {
    const std::string& host = Movie(0);
    if (host.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    Up();
    if (g_dPathPerSecond == 0) g_dPathPerSecond = [&] {
        const double c0 = ProcessCpu();
        DecodeAll(host, MOVIEPIX_BGR0, 4);
        return (ProcessCpu() - c0) / kSeconds;
    }();
    const double present = PresentSeconds();
    std::string path;
    HostPathToInternal(host.c_str(), &path);
    ClockUseReal();
    MessageQueueResetForTest();
    g_hWnd = MessageQueueRegisterWindow(Proc);
    MOVIEHOOKS hooks{};
    hooks.lpfnBeginModal = BeginModal;
    hooks.lpfnEndModal = EndModal;
    hooks.lpfnMainWindow = MainWindow;
    const MOVIEHOOKS previous = SetMovieHooks(hooks);
    SetLoopCalls(LOOPCALLS{NoInput, MovieFrame, NoIdle, nullptr, nullptr});
    double mainCpu = 0, workerCpu = 0, workerAll = 0, seconds = 0;
    int notes = 0;
    for (auto _ : state) {
        ResetFrameTimerForTest();
        ResetAppExitForTest();
        g_task = TASK{};
        g_task.dwState = TASKST_EVENT;
        g_lpActiveTask = &g_task;
        g_nResumeTaskState = TASKST_EVENT;
        g_nNotifications = 0;
        g_dWorkerCpu = 0;
        const double m0 = ClockCpu(CLOCK_THREAD_CPUTIME_ID), p0 = ProcessCpu();
        const uint32_t t0 = timeGetTime();
        if (!PlayMovie(path.c_str(), 0, 0)) {
            state.SkipWithError("the movie did not start");
            break;
        }
        g_task.dwState = TASKST_MOVIE;
        SetWindowTimer(g_hWnd, kStopTimer, kPlayMs);
        Run();
        seconds += static_cast<double>(timeGetTime() - t0) / 1000.0;
        mainCpu += g_dMainAtStop - m0;
        workerCpu += g_dWorkerCpu;
        workerAll += (g_dProcessAtStop - p0) - (g_dMainAtStop - m0);
        notes += g_nNotifications;
    }
    SetLoopCalls(LOOPCALLS{});
    SetMovieHooks(previous);
    MessageQueueResetForTest();
    g_hWnd = 0;
    g_lpActiveTask = nullptr;
    const double n = seconds > 0 ? seconds : 1;
    state.counters["notifications_per_s"] = notes / n;
    state.counters["main_cpu_per_s"] = mainCpu / n;
    state.counters["main_target_per_s"] = present * kFps + 0.01;
    state.counters["present_x_fps"] = present * kFps;
    state.counters["waiting_loop_per_s"] = 0.0065;
    state.counters["worker_cpu_per_s"] = workerCpu / n;
    state.counters["worker_and_decoder_cpu_per_s"] = workerAll / n;
    state.counters["path_cpu_per_s"] = g_dPathPerSecond;
    state.counters["worker_target_per_s"] = 1.2 * g_dPathPerSecond;
}

}  // namespace

BENCHMARK(BM_MoviePath)
    ->Args({0, 4})
    ->Args({0, 2})
    ->Args({1, 4})
    ->Args({4, 4})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoviePlayback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
