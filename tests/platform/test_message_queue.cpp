// The message queue: order, filters, merging of paints, windows that go, send and dispatch, waits
// with the scripted and the real clock, and posts from other threads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "platform/sys_clock.h"
#include "test_input_env.h"

namespace {

// Exercises the message queue through its post, peek, get, wait, send and dispatch calls. The
// fixture resets the process-wide queue and registers two windows, both served by RecordingProc,
// which appends a Call to g_Calls whenever a message is sent or dispatched. Posting alone calls no
// procedure, so most tests read the queue back through Drain or single peeks. The later tests
// cover waits on a scripted and a real clock, delivery of Qt events, and posts from other threads.
// g_Calls has no lock; the other threads only post, so it is touched by the test's own thread
// alone.
struct Call {
    WindowId hWnd;
    uint32_t uMsg;
    uint64_t wParam;
    int64_t lParam;
};
std::vector<Call> g_Calls;

int64_t RecordingProc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    g_Calls.push_back(Call{hWnd, uMsg, wParam, lParam});
    // The answer depends on the message and is not 0, so a test can tell that it came back through
    // send or dispatch and not from a refused call.
    return static_cast<int64_t>(uMsg) + 1000;
}

class MessageQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears windows and messages an earlier test may have left before new ids are handed out.
        MessageQueueResetForTest();
        g_Calls.clear();
        a = MessageQueueRegisterWindow(&RecordingProc);
        b = MessageQueueRegisterWindow(&RecordingProc);
    }
    void TearDown() override {
        MessageQueueResetForTest();
        // A scripted clock left in place would carry over to the next test.
        ClockUseReal();
    }
    // The default arguments filter nothing. Messages that do not match stay queued in their order,
    // which lets a test drain in several steps.
    std::vector<uint32_t> Drain(WindowId hWnd = 0, uint32_t lo = 0, uint32_t hi = 0) {
        std::vector<uint32_t> out;
        WindowMessage m;
        while (PeekWindowMessage(&m, hWnd, lo, hi, PEEK_REMOVE)) out.push_back(m.uMsg);
        return out;
    }
    WindowId a = 0, b = 0;
};

TEST_F(MessageQueue, FirstInFirstOutWithEveryField) {
    ASSERT_NE(a, 0u);
    ASSERT_NE(a, b);
    EXPECT_EQ(PostWindowMessage(a, WM_KEYDOWN, 0x71, 0x3C0001), 1);
    EXPECT_EQ(PostWindowMessage(b, WM_MOUSEMOVE, 1, MakePointParam(-5, 300)), 1);
    // The extreme values show that both parameters keep their full 64 bits.
    EXPECT_EQ(PostWindowMessage(a, WM_USER, ~0ull, INT64_MIN), 1);
    WindowMessage m;
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_NOREMOVE), 1);
    EXPECT_EQ(m.uMsg, WM_KEYDOWN);
    EXPECT_EQ(MessageQueueCount(), 3u) << "a peek without removal leaves it";
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 1);
    EXPECT_EQ(m.hWnd, a);
    EXPECT_EQ(m.wParam, 0x71u);
    EXPECT_EQ(m.lParam, 0x3C0001);
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 1);
    EXPECT_EQ(m.hWnd, b);
    EXPECT_EQ(PointParamX(m.lParam), -5);
    EXPECT_EQ(PointParamY(m.lParam), 300);
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 1);
    EXPECT_EQ(m.wParam, ~0ull);
    EXPECT_EQ(m.lParam, INT64_MIN);
    EXPECT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 0);
}

TEST_F(MessageQueue, PeekByWindowAndRange) {
    PostWindowMessage(a, WM_MOUSEMOVE, 0, 0);
    PostWindowMessage(a, WM_KEYDOWN, VK_F2, 0);
    PostWindowMessage(b, WM_KEYUP, VK_F2, 0);
    PostWindowMessage(a, WM_CHAR, 'x', 0);
    PostWindowMessage(a, WM_TIMER, 5, 0);
    PostQuitMessage(3);
    // The key messages of window a, as a full-screen switch drops them.
    EXPECT_EQ(Drain(a, WM_KEYFIRST, WM_KEYLAST), (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR}));
    // WM_QUIT alone, from the end of the queue.
    WindowMessage m;
    // The filter reaches past the mouse, key-up and timer messages queued earlier; the drains
    // below find those still in order.
    ASSERT_EQ(PeekWindowMessage(&m, 0, WM_QUIT, WM_QUIT, PEEK_REMOVE), 1);
    EXPECT_EQ(m.hWnd, 0u);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(PeekWindowMessage(&m, a, WM_QUIT, WM_QUIT, PEEK_NOREMOVE), 0) << "WM_QUIT belongs to no window";
    EXPECT_EQ(Drain(0, WM_MOUSEFIRST, WM_MOUSELAST), (std::vector<uint32_t>{WM_MOUSEMOVE}));
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{WM_KEYUP, WM_TIMER}));
}

TEST_F(MessageQueue, PaintsMergePerWindowAndQuitComesAfterWhatIsQueued) {
    PostWindowMessage(a, WM_PAINT, 0, 0);
    PostWindowMessage(a, WM_KEYDOWN, 0, 0);
    PostWindowMessage(a, WM_PAINT, 0, 0);
    PostWindowMessage(b, WM_PAINT, 0, 0);
    PostQuitMessage(0);
    PostWindowMessage(a, WM_CLOSE, 0, 0);
    // Six posts give five messages: the second paint of a merges into the first, which keeps its
    // place ahead of the key, while b has a paint of its own.
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{WM_PAINT, WM_KEYDOWN, WM_PAINT, WM_QUIT, WM_CLOSE}));
    PostWindowMessage(a, WM_PAINT, 0, 0);
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{WM_PAINT})) << "a new paint once the old one was taken";
}

TEST_F(MessageQueue, AWindowThatIsGoneGetsNothing) {
    PostWindowMessage(a, WM_KEYDOWN, 1, 0);
    PostWindowMessage(b, WM_KEYDOWN, 2, 0);
    PostWindowMessage(a, WM_KEYDOWN, 3, 0);
    // Unregistering also drops what was queued for the window, so of the three keys only number 2
    // is left.
    MessageQueueUnregisterWindow(a);
    EXPECT_EQ(MessageQueueHasWindow(a), 0);
    EXPECT_EQ(PostWindowMessage(a, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(SendWindowMessage(a, WM_CLOSE, 0, 0), 0);
    WindowMessage m;
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 1);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 0);
    WindowId c = MessageQueueRegisterWindow(&RecordingProc);
    EXPECT_NE(c, a) << "ids are not reused";
    EXPECT_EQ(PostWindowMessage(0, WM_CLOSE, 0, 0), 0);
}

TEST_F(MessageQueue, SendCallsAtOnceAndDispatchCallsTheWindowsProcedure) {
    PostWindowMessage(a, WM_KEYDOWN, 7, 8);
    EXPECT_EQ(SendWindowMessage(b, WM_USER, 1, 2), static_cast<int64_t>(WM_USER) + 1000);
    // One call, for b: the send ran the procedure at once, and the message posted earlier to a is
    // still waiting.
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].hWnd, b);
    WindowMessage m;
    ASSERT_EQ(GetWindowMessage(&m, 0, 0, 0), 1);
    EXPECT_EQ(TranslateWindowMessage(&m), 0);
    EXPECT_EQ(DispatchWindowMessage(&m), static_cast<int64_t>(WM_KEYDOWN) + 1000);
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[1].hWnd, a);
    EXPECT_EQ(g_Calls[1].wParam, 7u);
    EXPECT_EQ(g_Calls[1].lParam, 8);
    PostQuitMessage(0);
    // The 0 is what ends a message loop. The message is still filled in, and dispatching it calls
    // no procedure because it has no window.
    ASSERT_EQ(GetWindowMessage(&m, 0, 0, 0), 0) << "WM_QUIT";
    EXPECT_EQ(DispatchWindowMessage(&m), 0);
    EXPECT_EQ(g_Calls.size(), 2u);
}

TEST_F(MessageQueue, WaitUntilWithTheScriptedClock) {
    // The clock starts 16 ms before the 32-bit wrap and the deadline lies 16 ms after it. A plain
    // comparison would take 0x10 for long past; the wrapping difference is 0x20, so 32 ms remain.
    ClockUseScripted(0xFFFFFFF0u);
    // Empty queue: the clock moves to the deadline, across the wrap.
    EXPECT_EQ(WaitWindowMessageUntil(0x00000010u), 0);
    EXPECT_EQ(timeGetTime(), 0x10u);
    // A deadline already passed answers at once and leaves the clock.
    EXPECT_EQ(WaitWindowMessageUntil(0x8u), 0);
    EXPECT_EQ(timeGetTime(), 0x10u);
    // A queued message ends the wait before the deadline.
    PostWindowMessage(a, WM_TIMER, 5, 0);
    EXPECT_EQ(WaitWindowMessageUntil(0x1000u), 1);
    EXPECT_EQ(timeGetTime(), 0x10u);
}

TEST_F(MessageQueue, WaitUntilWithTheRealClock) {
    const uint32_t t0 = timeGetTime();
    EXPECT_EQ(WaitWindowMessageUntil(t0 + 40), 0);
    // Unsigned subtraction gives the right span even if the clock wraps during the wait.
    const uint32_t waited = timeGetTime() - t0;
    EXPECT_GE(waited, 40u);
    EXPECT_LT(waited, 2000u);
}

// Posts from another thread end waits, with and without a Qt application on the main thread.
void PostFromThreadEndsWaits() {
    // The capture registers the window on the calling thread before the new thread starts, so the
    // id is valid when it posts. The 50 ms pause makes it likely that the wait has begun by then.
    std::thread t([this_a = MessageQueueRegisterWindow(&RecordingProc)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostWindowMessage(this_a, WM_CLOSE, 0, 0);
    });
    const auto t0 = std::chrono::steady_clock::now();
    // This wait has no deadline, so a post that failed to wake it would show as a hang.
    WaitWindowMessage();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    t.join();
    WindowMessage m;
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 1);
    EXPECT_EQ(m.uMsg, WM_CLOSE);

    std::thread t2([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostQuitMessage(0);
    });
    EXPECT_EQ(WaitWindowMessageUntil(timeGetTime() + 20000), 1);
    t2.join();
    ASSERT_EQ(GetWindowMessage(&m, 0, 0, 0), 0);
}

TEST_F(MessageQueue, PostFromAnotherThreadEndsAWaitWithoutQt) { PostFromThreadEndsWaits(); }

TEST_F(MessageQueue, PostFromAnotherThreadEndsAWaitInsideQt) {
    InputTestApp();
    PostFromThreadEndsWaits();
}

// Qt's events (here a zero timer whose handler queues a message) are delivered by a peek and by a
// wait, also one whose deadline has passed, but not by a peek of the queue only.
TEST_F(MessageQueue, QtEventsAreDeliveredByPeeksAndWaitsButNotByAPeekOfTheQueueOnly) {
    InputTestApp();
    // The timer only fires when Qt events are run, so the message appears only if the call under
    // test runs them. The number travels in wParam and tells the rounds apart.
    const auto later = [this](uint64_t n) { QTimer::singleShot(0, [this, n] { PostWindowMessage(a, WM_TIMER, n, 0); }); };
    WindowMessage m;
    later(1);
    EXPECT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE | PEEK_QUEUED), 0);
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE), 1);
    EXPECT_EQ(m.wParam, 1u);
    later(2);
    const uint32_t t0 = timeGetTime();
    EXPECT_EQ(WaitWindowMessageUntil(t0 + 5000), 1);
    EXPECT_LT(timeGetTime() - t0, 2000u);
    // PEEK_QUEUED runs no Qt events, so the message must have been queued by the wait itself.
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE | PEEK_QUEUED), 1);
    EXPECT_EQ(m.wParam, 2u);
    later(3);
    EXPECT_EQ(WaitWindowMessageUntil(timeGetTime() - 1), 1);
    ASSERT_EQ(PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE | PEEK_QUEUED), 1);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(WaitWindowMessageUntil(timeGetTime() - 1), 0);
    // A wait inside a handler that a wait runs ends at its own deadline, and the outer one at its.
    bool inner = false;
    // The inner wait runs within the outer one and times out after 30 ms; the outer must still
    // last its full 200 ms.
    QTimer::singleShot(0, [&inner] { inner = WaitWindowMessageUntil(timeGetTime() + 30) == 0; });
    const uint32_t t1 = timeGetTime();
    EXPECT_EQ(WaitWindowMessageUntil(t1 + 200), 0);
    EXPECT_TRUE(inner);
    EXPECT_GE(timeGetTime() - t1, 200u);
    EXPECT_LT(timeGetTime() - t1, 3000u);
}

TEST_F(MessageQueue, PostsFromFourThreadsAllArriveEachInOrder) {
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // Each thread has its own message number and counts up in wParam, so the reader can
            // check the order per thread although the threads interleave freely.
            for (int i = 0; i < kEach; ++i) PostWindowMessage(a, WM_USER + static_cast<uint32_t>(t), i, 0);
        });
    std::vector<int64_t> next(kThreads, 0);
    int got = 0;
    WindowMessage m;
    while (got < kThreads * kEach) {
        ASSERT_EQ(GetWindowMessage(&m, 0, 0, 0), 1);
        const int t = static_cast<int>(m.uMsg - WM_USER);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(static_cast<int64_t>(m.wParam), next[t]) << "thread " << t;
        // Set from the message received and not just incremented, so one gap gives one failure
        // instead of one for every later message.
        next[t] = static_cast<int64_t>(m.wParam) + 1;
        ++got;
    }
    for (auto& th : threads) th.join();
    // Exactly 8000 messages were taken, so anything left over would be a duplicate.
    EXPECT_EQ(MessageQueueCount(), 0u);
}

}  // namespace
