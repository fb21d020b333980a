// The message queue on the main thread of an offscreen Qt application: a post and peek round trip,
// and how late a wait ends after another thread posts (the wake-up of the waiting loop) against how
// late a wait for a deadline ends.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/message_queue.h"
#include "platform/sys_clock.h"

namespace {

int64_t NullProc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

void EnsureApp() {
    static int argc = 1;
    static char arg0[] = "bench";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

void BM_PostAndPeek(benchmark::State& state) {
    EnsureApp();
    WindowId w = MessageQueueRegisterWindow(&NullProc);
    WindowMessage m;
    for (auto _ : state) {
        PostWindowMessage(w, WM_USER, 1, 2);
        benchmark::DoNotOptimize(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE));
    }
    MessageQueueUnregisterWindow(w);
}
BENCHMARK(BM_PostAndPeek);

// Microseconds from another thread's post to the end of the main thread's wait.
void BM_WakeFromAnotherThread(benchmark::State& state) {
    EnsureApp();
    WindowId w = MessageQueueRegisterWindow(&NullProc);
    std::atomic<int64_t> postedAt{0};
    double total = 0;
    for (auto _ : state) {
        std::thread t([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            postedAt = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
            PostWindowMessage(w, WM_USER, 0, 0);
        });
        WaitWindowMessage();
        const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        total += static_cast<double>(now - postedAt.load());
        t.join();
        WindowMessage m;
        PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE);
    }
    state.counters["wake_us"] = benchmark::Counter(total / static_cast<double>(state.iterations()));
    MessageQueueUnregisterWindow(w);
}
BENCHMARK(BM_WakeFromAnotherThread)->Iterations(200)->UseRealTime();

// Milliseconds by which a wait for a deadline 5 ms away ends late.
void BM_WaitUntilDeadline(benchmark::State& state) {
    EnsureApp();
    double late = 0;
    for (auto _ : state) {
        const uint32_t deadline = timeGetTime() + 5;
        WaitWindowMessageUntil(deadline);
        late += static_cast<double>(static_cast<int32_t>(timeGetTime() - deadline));
    }
    state.counters["late_ms"] = benchmark::Counter(late / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WaitUntilDeadline)->Iterations(200)->UseRealTime();

}  // namespace
