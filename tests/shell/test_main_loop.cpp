// The main loop and its nested twin on the scripted clock, with recorded frame calls.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "display/dxg.h"
#include "display/frame_timer.h"
#include "foundation/app_exit.h"
#include "platform/message_queue.h"
#include "platform/sys_clock.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"

namespace {

// Runs the main loop and LocalRun with recording functions in place of the real input, frame, idle
// and pump calls, then compares the order of calls and the clock at each frame. The recording
// functions are plain functions, so they reach the running test's Recorder through g_rec, which
// must be set before a loop starts. A test scripts how long each frame takes, what it answers and
// what else it does; frame number nQuitAfter posts the quit that normally ends the run. Time
// passes inside a frame only through the scripted clock, so lateness is exact.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, int>> frames;  // (clock, frame number)
    // Work of frame n (from 1): milliseconds it takes, its answer, extra work.
    std::function<uint32_t(int)> duration = [](int) { return 1u; };
    std::function<int(int)> answer = [](int) { return 1; };
    std::function<void(int)> work = [](int) {};
    int nFrames = 0;
    int nQuitAfter = 10;
};
Recorder* g_rec = nullptr;

uint32_t RecUpdateInput() {
    g_rec->calls.push_back("input");
    return 0;
}
int RecFrame() {
    const int n = ++g_rec->nFrames;
    g_rec->calls.push_back("frame");
    g_rec->frames.emplace_back(timeGetTime(), n);
    // The frame's start time is recorded before the clock moves, and work runs after it, so a work
    // function reads the time at which the frame ends.
    ClockAdvance(g_rec->duration(n));
    g_rec->work(n);
    if (n == g_rec->nQuitAfter) PostQuitMessage(0);
    return g_rec->answer(n);
}
int RecCallback(void*) { return RecFrame(); }
// An unexpected flag value is logged as "?", which makes the comparison of the call list fail.
void RecIdle(uint32_t dwFlags) { g_rec->calls.push_back(dwFlags == 0xFFFF ? "draw" : dwFlags == 0xFFFD ? "idle" : "?"); }
// Takes nothing from the queue, so a quit posted by a catch-up frame is still there when the main
// loop looks for it.
int64_t RecPump() {
    g_rec->calls.push_back("pump");
    return 0;
}
std::vector<uint32_t> g_procMessages;
int64_t RecProc(WindowId, uint32_t uMsg, uint64_t, int64_t) {
    g_procMessages.push_back(uMsg);
    return 0;
}

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClockUseScripted(100000);
        ResetFrameTimerForTest();
        ResetAppExitForTest();
        MessageQueueResetForTest();
        g_procMessages.clear();
        g_hWnd = MessageQueueRegisterWindow(RecProc);
        g_bDxgActive = 1;
        g_bDxgReady = 1;
        g_nFrameTime = 0;
        // Drops the scripts as well, so a test that calls SetUp a second time has to set duration,
        // work and nQuitAfter after it.
        rec = Recorder{};
        g_rec = &rec;
        // The previous calls are kept for TearDown. A second SetUp without a TearDown between
        // would save the recording functions here and lose the real ones.
        m_previous = SetLoopCalls(LOOPCALLS{RecUpdateInput, RecFrame, RecIdle, RecPump, nullptr});
        SetLoopWaits(1);
    }
    void TearDown() override {
        SetLoopCalls(m_previous);
        SetLoopWaits(1);
        g_bDxgActive = 0;
        g_bDxgReady = 0;
        g_hWnd = 0;
        MessageQueueResetForTest();
        ResetAppExitForTest();
        ResetFrameTimerForTest();
        ClockUseReal();
        g_rec = nullptr;
    }
    Recorder rec;
    LOOPCALLS m_previous{};
};

TEST_F(LoopTest, CatchUpFramesFollowASlowFrame) {
    // A frame lasts 16 2/3 ms: 16 ms still fits, while 17, 34 and 51 are the first whole
    // milliseconds past one, two and three frames. Catch-up frames end in "idle" and "pump" where
    // the main frame ends in "draw".
    struct Row {
        uint32_t duration;
        int catchUps;
    } rows[] = {{16, 0}, {17, 1}, {34, 2}, {51, 3}};
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        rec.duration = [&](int n) { return n == 1 ? r.duration : 1u; };
        rec.nQuitAfter = 1 + r.catchUps;
        ::Run();
        std::vector<std::string> expected = {"input", "frame", "draw"};
        for (int i = 0; i < r.catchUps; ++i)
            for (const char* c : {"input", "frame", "idle", "pump"}) expected.push_back(c);
        EXPECT_EQ(rec.calls, expected) << r.duration;
    }
}

TEST_F(LoopTest, ACatchUpFrameThatClearsTheFlagIsDrawnAndLast) {
    rec.duration = [](int n) { return n == 1 ? 60u : 1u; };  // three catch-up frames due
    // Frame 2 is the first of the three catch-up frames. Clearing the flag there turns its "idle"
    // into "draw" and drops the other two.
    rec.work = [](int n) {
        if (n == 2) g_bFrameCatchUp.store(0);
    };
    rec.nQuitAfter = 2;
    ::Run();
    const std::vector<std::string> expected = {"input", "frame", "draw", "input", "frame", "draw"};
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(LoopTest, AFlagClearedInTheMainFrameMeansNoCatchUpAndIsSetAgain) {
    rec.duration = [](int n) { return n == 1 ? 60u : 1u; };
    rec.work = [](int n) {
        if (n == 1) g_bFrameCatchUp.store(0);
    };
    rec.nQuitAfter = 1;
    ::Run();
    const std::vector<std::string> expected = {"input", "frame", "draw"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(g_bFrameCatchUp.load(), 1);
}

TEST_F(LoopTest, AFrameAnsweringZeroDrawsNothingAndKeepsTheFrameTime) {
    g_nFrameTime = 7;
    // 40 ms would be enough for two catch-up frames, so their absence shows that an answer of 0
    // cancels them along with the drawing.
    rec.duration = [](int) { return 40u; };
    rec.answer = [](int) { return 0; };
    rec.nQuitAfter = 1;
    ::Run();
    const std::vector<std::string> expected = {"input", "frame"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(g_nFrameTime, 7u);
}

TEST_F(LoopTest, FramesRunAtTheirDueTimes) {
    rec.nQuitAfter = 7;
    ::Run();
    ASSERT_EQ(rec.frames.size(), 7u);
    const uint32_t base = rec.frames[0].first;
    for (size_t i = 0; i < rec.frames.size(); ++i) {
        // Adding 5 before the division by 6 rounds up to a whole millisecond: the offsets are 0,
        // 17, 34, 50, 67, 84 and 100. The rounding does not add up over time.
        const uint32_t due = base + static_cast<uint32_t>((i * 100 + 5) / 6);
        EXPECT_EQ(rec.frames[i].first, due) << i;
    }
}

TEST_F(LoopTest, TheWaitingAndTheBusyLoopRunTheSameFrames) {
    auto script = [](Recorder& r) {
        // Every fifth frame takes 40 ms and forces catch-up; the others take 0 to 6 ms and leave
        // time to wait.
        r.duration = [](int n) { return n % 5 == 0 ? 40u : static_cast<uint32_t>(n % 7); };
        r.nQuitAfter = 40;
    };
    script(rec);
    ::Run();
    // Copied, because the SetUp below empties rec. That SetUp also puts the clock back to 100000,
    // so the recorded times of both runs can be compared directly.
    const auto waiting = rec.frames;

    TearDown();
    SetUp();
    script(rec);
    SetLoopWaits(0);
    // The busy loop polls; each empty pass lets the clock move by a millisecond.
    SetLoopCalls(LOOPCALLS{RecUpdateInput, RecFrame, RecIdle, RecPump, [] { ClockAdvance(1); }});
    ::Run();
    EXPECT_EQ(rec.frames, waiting);
    EXPECT_GE(waiting.size(), 40u);
}

TEST_F(LoopTest, AnInactiveWindowRunsNoFrameAndBlocksUntilAMessage) {
    g_bDxgActive = 0;
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Posted before the quit, so the window procedure must receive it before the loop ends.
        PostWindowMessage(g_hWnd, WM_USER + 1, 0, 0);
        PostQuitMessage(0);
    });
    ::Run();
    poster.join();
    EXPECT_TRUE(rec.frames.empty());
    ASSERT_EQ(g_procMessages.size(), 1u);
    EXPECT_EQ(g_procMessages[0], WM_USER + 1);
}

TEST_F(LoopTest, LocalRunEndsOnExitAndRunAfterTheWindowIsGone) {
    // AppExit inside the callback ends LocalRun at its next pass.
    rec.work = [](int n) {
        if (n == 2) AppExit(0);
    };
    // Keeps the scripted quit out of reach, so the exit request alone ends the loop.
    rec.nQuitAfter = 1000;
    LocalRun(RecCallback, nullptr);
    EXPECT_EQ(rec.nFrames, 2);
    // No window: Run returns at once with the exit requested.
    ::Run();
    EXPECT_EQ(rec.nFrames, 2);
}

TEST_F(LoopTest, WMQuitTakenByLocalRunStillEndsRun) {
    rec.nQuitAfter = 3;
    LocalRun(RecCallback, nullptr);
    EXPECT_EQ(rec.nFrames, 3);
    WindowMessage msg{};
    // LocalRun has to leave the quit in the queue. It is looked at without removal, so that Run
    // can still find it and return before a fourth frame.
    ASSERT_EQ(PeekWindowMessage(&msg, 0, 0, 0, PEEK_NOREMOVE), 1);
    EXPECT_EQ(msg.uMsg, WM_QUIT);
    ::Run();
    EXPECT_EQ(rec.nFrames, 3);
}

TEST_F(LoopTest, ALocalRunCallbackAnsweringZeroIsNotCalledAgain) {
    rec.duration = [](int n) { return n == 2 ? 60u : 1u; };
    rec.answer = [](int n) { return n == 2 ? 0 : 1; };
    LocalRun(RecCallback, nullptr);
    EXPECT_EQ(rec.nFrames, 2);
    // Frame 2 logged "frame" after anything from frame 1, so this "draw" belongs to it: LocalRun
    // draws after an answer of 0, while Run does not.
    EXPECT_EQ(rec.calls.back(), "draw");
}

TEST_F(LoopTest, ALongLocalRunInsideAFrameIsNotFollowedByABurst) {
    // The outer frame runs a ten-second nested loop behind a modal bracket, as a choice does.
    rec.nQuitAfter = 1000;
    // Stop after 100 ms of clock past the long frame.
    uint32_t stopAt = 0;
    rec.work = [&](int n) {
        if (n == 2) {
            BeginModal();
            ClockAdvance(10000);
            g_bFrameCatchUp.store(0);
            EndModal();
            stopAt = timeGetTime() + 100;
        }
        // A stopAt of 0 means the long frame has not run yet. The 10000 ms equal 600 frames, but
        // the 100 ms after them hold about 6, so a limit of 8 leaves some slack and still catches
        // a burst.
        if (stopAt && timeGetTime() >= stopAt) PostQuitMessage(0);
    };
    ::Run();
    EXPECT_LE(rec.nFrames, 2 + 8);
}

TEST_F(LoopTest, PostsFromOtherThreadsEndWaitsAndArriveInOrder) {
    g_bDxgActive = 0;  // waits without deadline
    constexpr int kThreads = 4, kPosts = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([t] {
            for (int i = 0; i < kPosts; ++i) PostWindowMessage(g_hWnd, WM_USER + 1, static_cast<uint64_t>(t), i);
        });
    for (auto& p : posters) p.join();
    // Posted after all the joins, so it stands behind the 800 messages and ends the reading loop
    // once they are taken. Order is checked per thread, since the threads may interleave freely.
    PostQuitMessage(0);
    std::vector<std::vector<int64_t>> seen(kThreads);
    WindowMessage msg{};
    while (GetWindowMessage(&msg, 0, 0, 0)) seen[msg.wParam].push_back(msg.lParam);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts)) << t;
        for (int i = 0; i < kPosts; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

}  // namespace
