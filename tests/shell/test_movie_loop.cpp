// A movie under the real main loop: while it plays the game stands still and the loop only wakes
// for the movie's notifications, never spinning.
#include <gtest/gtest.h>

#include <atomic>

#include "display/frame_timer.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "media/movie.h"
#include "platform/message_queue.h"
#include "platform/sys_clock.h"
#include "platform/window_messages.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"
#include "tests/support/display_fixture.h"
#include "tests/support/temp_tree.h"

namespace {

// A decoder of 60 grey 16x16 frames, 5 ms apart.
constexpr int kFrames = 60;
// The decoder's whole state. It travels through the API as an opaque MovieDecoder pointer:
// FakeOpen allocates it, each callback that needs it casts it back, and FakeClose deletes it. k is
// the index of the next frame to hand out.
struct Fake {
    int k = 0;
};
int32_t FakeOpen(const MOVIESOURCE*, const MOVIEOPTIONS*, MovieDecoder** out) {
    *out = reinterpret_cast<MovieDecoder*>(new Fake);
    return 0;
}
void FakeSize(MovieDecoder*, uint32_t* w, uint32_t* h) { *w = *h = 16; }
// Returns 1 with a frame's start and duration, or 0 once all frames are handed out. Frame k starts
// at k * 5, so the first starts at 0, the last (k = 59) at 295, and the movie ends at 300.
int32_t FakeNext(MovieDecoder* d, int64_t* t, int64_t* dur) {
    Fake* f = reinterpret_cast<Fake*>(d);
    if (f->k >= kFrames) return 0;
    *t = f->k++ * 5;
    *dur = 5;
    return 1;
}
int32_t FakeConvert(MovieDecoder*, uint8_t* bits, int32_t pitch) {
    // Rows are stepped by pitch, which may exceed the 64 bytes that 16 four-byte pixels fill.
    for (int y = 0; y < 16; ++y) std::memset(bits + y * pitch, 0x80, 16 * 4);
    return 0;
}
void FakeAudio(MovieDecoder*, uint32_t* r, uint32_t* c) { *r = *c = 0; }
uint32_t FakeRead(MovieDecoder*, void*, uint32_t) { return 0; }
void FakeClose(MovieDecoder* d) { delete reinterpret_cast<Fake*>(d); }
const MOVIEDECODEROPS kFake = {FakeOpen, FakeSize, FakeNext, FakeConvert, FakeAudio, FakeRead, FakeClose};

int g_notifications = 0;
int64_t Proc(WindowId, uint32_t uMsg, uint64_t, int64_t) {
    if (uMsg == WM_MOVIENOTIFY) {
        ++g_notifications;
        OnMovieNotify();
    }
    return 0;
}

TASK g_task{};
std::string g_path;
int g_frame = 0;
uint32_t g_idleAtStart = 0, g_idleAtEnd = 0;
int g_notificationsAtStart = 0;
// The game's frames: the first plays the movie, state 900 takes its bracket, and the first frame
// after it ends the run.
int MovieGame() {
    ++g_frame;
    if (g_frame == 1) {
        g_nResumeTaskState = TASKST_EVENT;
        // The state changes only if the movie started. Otherwise frame 2 would fall through to the
        // quit below and g_frame would stop at 2, which the test's first assertion catches.
        if (PlayMovie(g_path.c_str(), 0, 0)) g_task.dwState = TASKST_MOVIE;
        // Both baselines are read after PlayMovie returns, so passes and notifications from before
        // that point are not charged to playback.
        g_idleAtStart = LoopIdlePassCount();
        g_notificationsAtStart = g_notifications;
        return 1;
    }
    if (g_task.dwState == TASKST_MOVIE) return MovieTakeModalBracket() ? 0 : 1;
    g_idleAtEnd = LoopIdlePassCount();
    PostQuitMessage(0);
    return 1;
}
uint32_t NoInput() { return 0; }
void NoIdle(uint32_t) {}
WindowId MainWindow() { return g_hWnd; }

class MovieLoopTest : public DisplayFixture {
protected:
    void SetUp() override {
        BuildDisplay(32);
        // Playback has to take real time here, because the test measures how often the loop wakes
        // meanwhile.
        ClockUseReal();
        ResetFrameTimerForTest();
        ResetAppExitForTest();
        MessageQueueResetForTest();
        g_hWnd = MessageQueueRegisterWindow(Proc);
        SetMovieDecoder(&kFake);
        MOVIEHOOKS h{};
        h.lpfnBeginModal = BeginModal;
        h.lpfnEndModal = EndModal;
        h.lpfnMainWindow = MainWindow;
        m_hooks = SetMovieHooks(h);
        m_calls = SetLoopCalls(LOOPCALLS{NoInput, MovieGame, NoIdle, nullptr, nullptr});
        m_tree.Write("a.mpg", "not read by the fake decoder");
        g_path = m_tree.Internal("a.mpg");
        g_task = TASK{};
        g_task.dwState = TASKST_EVENT;
        g_lpActiveTask = &g_task;
        g_frame = 0;
        g_notifications = 0;
    }
    // The movie is reset first, while its decoder, hooks and window are still in place; the saved
    // calls and hooks go back after that.
    void TearDown() override {
        ResetMovieForTest();
        SetLoopCalls(m_calls);
        SetMovieHooks(m_hooks);
        SetMovieDecoder(nullptr);
        MessageQueueResetForTest();
        g_hWnd = 0;
        g_lpActiveTask = nullptr;
        ResetFrameTimerForTest();
        ResetAppExitForTest();
        DisplayFixture::TearDown();
    }
    MOVIEHOOKS m_hooks{};
    LOOPCALLS m_calls{};
    TempTree m_tree;
};

TEST_F(MovieLoopTest, TheLoopWakesOnlyForTheMoviesNotifications) {
    ::Run();
    ASSERT_GT(g_frame, 2) << "the movie ran and the game went on after it";
    EXPECT_EQ(g_task.dwState, TASKST_EVENT);
    EXPECT_EQ(g_bMoviePlaying, 0);
    const int notifications = g_notifications - g_notificationsAtStart;
    EXPECT_GE(notifications, 1);
    // At most one notification per frame plus one more: 61 for 60 frames.
    EXPECT_LE(notifications, kFrames + 1);
    // Idle passes are tied to notifications, with 3 to spare: 61 notifications allow 64 passes. A
    // loop that spun during the movie would far exceed that.
    EXPECT_LE(g_idleAtEnd - g_idleAtStart, static_cast<uint32_t>(notifications) + 3);
}

}  // namespace
