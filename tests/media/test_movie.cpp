// Movies on the game's side: the placement, the worker's protocol, the hand-over of frames on the
// scripted clock and the end that gives the game back its state, with a decoder of known frames.
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/input_state.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "media/movie.h"
#include "presentation/action.h"
#include "platform/sound_device.h"
#include "platform/sys_clock.h"
#include "tests/support/debug_capture.h"
#include "tests/support/display_fixture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/movie_files.h"
#include "tests/support/sound_fixture.h"
#include "tests/support/temp_tree.h"

namespace {

// The fake decoder: frames of one colour each, at a fixed rate, failures on demand.
struct FakeConfig {
    uint32_t w = 320, h = 240;
    int frames = 5;
    int64_t frameMs = 100;
    int failAt = -1;        // NextFrame fails at this frame
    // Any value but 0 is handed back by FakeOpen before a decoder is allocated.
    int32_t openResult = 0;
};
// The decoder functions read this while a movie runs, so a test changes it before it starts one.
// SetUp puts the defaults back.
FakeConfig g_cfg;
// Atomic because the worker counts in FakeNext while the test thread reads the total.
std::atomic<int> g_nextCalls{0};

// k is the number of frames handed out so far, so the current frame is k - 1.
struct FakeDecoder {
    int k = 0;
};
FakeDecoder* Fake(MovieDecoder* d) { return reinterpret_cast<FakeDecoder*>(d); }
// Frame 0 is 0x102030 and frame 1 is 0x1A2B3C. With the default five frames no channel carries
// into the next, the colours differ, and none is the black of the fill.
uint32_t FrameColour(int k) { return 0x102030u + static_cast<uint32_t>(k) * 0x0A0B0Cu; }

int32_t FakeOpen(const MOVIESOURCE*, const MOVIEOPTIONS*, MovieDecoder** out) {
    if (g_cfg.openResult != 0) return g_cfg.openResult;
    *out = reinterpret_cast<MovieDecoder*>(new FakeDecoder);
    return 0;
}
void FakeSize(MovieDecoder*, uint32_t* w, uint32_t* h) {
    *w = g_cfg.w;
    *h = g_cfg.h;
}
// Answers 1 with a frame, 0 at the end and MOVIEERR_READ at failAt. The failure is tested first,
// and the default -1 can't match because k starts at 0 and grows. Frame 3 of the default movie
// starts at 3 * 100 = 300 ms.
int32_t FakeNext(MovieDecoder* md, int64_t* t, int64_t* dur) {
    FakeDecoder* d = Fake(md);
    g_nextCalls.fetch_add(1);
    if (d->k == g_cfg.failAt) return MOVIEERR_READ;
    if (d->k >= g_cfg.frames) return 0;
    *t = d->k * g_cfg.frameMs;
    *dur = g_cfg.frameMs;
    ++d->k;
    return 1;
}
int32_t FakeConvert(MovieDecoder* md, uint8_t* bits, int32_t pitch) {
    FakeDecoder* d = Fake(md);
    for (uint32_t y = 0; y < g_cfg.h; ++y) {
        // pitch is in bytes and may be larger than w * 4, so the row is found in bytes before the
        // cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * pitch);
        // FakeNext has already raised k, so the frame being converted is k - 1. A call before the
        // first FakeNext would have no frame to paint.
        for (uint32_t x = 0; x < g_cfg.w; ++x) row[x] = FrameColour(d->k - 1);
    }
    return 0;
}
// A rate and a channel count of 0 describe a movie without sound, which matches FakeRead giving no
// data.
void FakeAudio(MovieDecoder*, uint32_t* r, uint32_t* c) { *r = *c = 0; }
uint32_t FakeRead(MovieDecoder*, void*, uint32_t) { return 0; }
void FakeClose(MovieDecoder* d) { delete Fake(d); }
// The entries are matched by position, so their order must follow the members of MOVIEDECODEROPS.
const MOVIEDECODEROPS kFake = {FakeOpen, FakeSize, FakeNext, FakeConvert, FakeAudio, FakeRead, FakeClose};

// Note and Count take this lock around g_calls.
std::mutex g_callLock;
std::vector<std::string> g_calls;
void Note(const char* s) {
    std::lock_guard<std::mutex> lk(g_callLock);
    g_calls.emplace_back(s);
}
std::vector<QImage> g_presented;
// copy() makes a deep copy, so a stored picture keeps its pixels whatever is drawn afterwards.
void OnPresent(void*, const QImage& img) { g_presented.push_back(img.copy()); }

// Plays movies by hand. Play starts one, the scripted clock decides which frame is due, and Pump
// serves the notifications. The worker is a real thread, so waiting for it takes real time, while
// movie time stands still until a test moves the clock.
class MovieTest : public DisplayFixture {
protected:
    void SetUp() override {
        BuildDisplay(32);
        // Movie time is read from this clock, so it must be scripted before a movie starts.
        ClockUseScripted(10000);
        g_cfg = FakeConfig{};
        g_nextCalls.store(0);
        g_calls.clear();
        g_presented.clear();
        SetMovieDecoder(&kFake);
        MOVIEHOOKS h{};
        h.lpfnUpdateMenus = [] { Note("UpdateMenus"); };
        h.lpfnUpdateMenusIfWindowed = [] { Note("UpdateMenusIfWindowed"); };
        h.lpfnEnableFullscreenMenu = [] { Note("EnableFullscreenMenu"); };
        h.lpfnBeginModal = [] { Note("BeginModal"); };
        h.lpfnEndModal = [] { Note("EndModal"); };
        // SetMovieHooks returns the hooks it replaces; TearDown puts them back.
        m_hooks = SetMovieHooks(h);
        DisplaySetPresentHook(OnPresent, nullptr);
        m_task = TASK{};
        m_task.dwState = TASKST_EVENT;
        g_lpActiveTask = &m_task;
        // The end of a movie gives the task this state, so the tests look for TASKST_EVENT after
        // it.
        g_nResumeTaskState = TASKST_EVENT;
        m_tree.Write("Movie/a.mpg", "not read by the fake decoder");
        m_path = m_tree.Internal("Movie/a.mpg");
    }
    void TearDown() override {
        // The movie is reset first, while the decoder and hooks it uses are still in place.
        ResetMovieForTest();
        DisplaySetPresentHook(nullptr, nullptr);
        SetMovieHooks(m_hooks);
        SetMovieDecoder(nullptr);
        g_lpActiveTask = nullptr;
        g_nFullscreenLock = 1;
        ClockUseReal();
        DisplayFixture::TearDown();
    }
    // Plays as the play-movie command does: the task waits in 900 and the state takes the bracket.
    int Play(int skippable = 0, int stretch = 0) {
        const int r = PlayMovie(m_path.c_str(), skippable, stretch);
        // A refused movie leaves the task's state alone and takes no bracket, so there is nothing
        // to balance afterwards.
        if (r) {
            m_task.dwState = TASKST_MOVIE;
            MovieTakeModalBracket();
        }
        return r;
    }
    // Serves notifications until the count of presents grows or the movie ends (a real-time bound).
    bool Pump(size_t presents) {
        // 4000 turns with a sleep of 1 ms give the worker at least four seconds. True means either
        // that the count was reached or that the movie ended, so callers check which. A count of
        // SIZE_MAX can't be reached and so waits for the end.
        for (int i = 0; i < 4000; ++i) {
            OnMovieNotify();
            if (g_presented.size() >= presents || !g_bMoviePlaying) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The mask drops the alpha byte, so the result compares directly with FrameColour. At least
    // one picture must have been presented, since back() needs an element.
    uint32_t Shown(int x, int y) const { return g_presented.back().pixel(x, y) & 0xFFFFFF; }
    size_t Count(const char* s) const {
        std::lock_guard<std::mutex> lk(g_callLock);
        return static_cast<size_t>(std::count(g_calls.begin(), g_calls.end(), std::string(s)));
    }
    TASK m_task{};
    MOVIEHOOKS m_hooks{};
    TempTree m_tree;
    std::string m_path;
    DebugCapture debug;
    MessageBoxRecorder boxes;
    FakeBracket bracket;
};

TEST_F(MovieTest, PlacementCentresClipsAndStretches) {
    struct Row {
        uint32_t w, h;
        int stretch;
        DisplayRect view, dest, source;
        int ok;
    };
    // The movie is centred on the 640x480 screen and then cut to the view. 320 wide gives left =
    // 320 - 160 = 160; the odd 321 gives 159..480. 800x600 would start at -80, -60, so the source
    // loses 80 columns and 60 rows on either side. Stretching ignores the view. The 100x100 movie
    // lands at 270, 190, outside its small view, and is refused.
    const Row rows[] = {
        {320, 240, 0, {0, 0, 640, 480}, {160, 120, 480, 360}, {0, 0, 320, 240}, 1},
        {321, 241, 0, {0, 0, 640, 480}, {159, 119, 480, 360}, {0, 0, 321, 241}, 1},
        {800, 600, 0, {0, 0, 640, 480}, {0, 0, 640, 480}, {80, 60, 720, 540}, 1},
        {640, 480, 0, {0, 40, 640, 440}, {0, 40, 640, 440}, {0, 40, 640, 440}, 1},
        {320, 240, 1, {0, 40, 640, 440}, {0, 0, 640, 480}, {0, 0, 640, 480}, 1},
        {100, 100, 0, {0, 0, 100, 100}, {270, 190, 100, 100}, {0, 0, 100, 100}, 0},
        {0, 0, 0, {0, 0, 640, 480}, {320, 240, 320, 240}, {0, 0, 0, 0}, 0},
    };
    for (const Row& r : rows) {
        SetView(r.view.left, r.view.top, r.view.right, r.view.bottom);
        DisplayRect s{}, d{};
        EXPECT_EQ(GetMoviePlacement(r.w, r.h, r.stretch, &s, &d), r.ok) << r.w << "x" << r.h;
        // For a refused placement the rectangles are not compared; the answer 0 is the whole
        // result.
        if (!r.ok) continue;
        EXPECT_EQ(std::vector<int>({d.left, d.top, d.right, d.bottom}),
                  std::vector<int>({r.dest.left, r.dest.top, r.dest.right, r.dest.bottom}))
            << r.w << "x" << r.h;
        EXPECT_EQ(std::vector<int>({s.left, s.top, s.right, s.bottom}),
                  std::vector<int>({r.source.left, r.source.top, r.source.right, r.source.bottom}));
    }
    // The view is shared state that outlives the loop, so the full screen is put back.
    SetView(0, 0, 640, 480);
}

TEST_F(MovieTest, EachFrameIsShownAtItsTimeAndTheEndGivesTheGameBack) {
    ASSERT_EQ(Play(), 1);
    EXPECT_EQ(g_bMoviePlaying, 1);
    EXPECT_EQ(g_nFullscreenLock, 2u);
    const std::string out = debug.Text();
    EXPECT_NE(out.find("Step1\n"), std::string::npos);
    EXPECT_NE(out.find("Step2\n"), std::string::npos);
    EXPECT_NE(out.find("Step3\n"), std::string::npos);
    EXPECT_EQ(Count("BeginModal"), 1u);
    // The scripted clock hasn't moved since Play, so this is the movie's start, and frame k is due
    // at start + k * 100.
    const uint32_t start = timeGetTime();
    for (int k = 0; k < g_cfg.frames; ++k) {
        ClockSet(start + static_cast<uint32_t>(k * g_cfg.frameMs));
        const size_t before = g_presented.size();
        ASSERT_TRUE(Pump(before + 1)) << "frame " << k;
        // Pump also returns true when the movie ends early, so the count is checked on its own.
        ASSERT_GT(g_presented.size(), before);
        // The 320x240 picture covers 160..480 by 120..360, so 320, 240 lies inside it and 100, 100
        // outside.
        EXPECT_EQ(Shown(320, 240), FrameColour(k)) << "frame " << k;
        EXPECT_EQ(Shown(100, 100), 0u) << "outside the movie the primary stays black";
        EXPECT_EQ(m_task.dwState, TASKST_MOVIE);
    }
    // The last frame stays until its end time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The clock still stands at start + 400, and the last frame lasts until 500. The real sleep
    // before this gives the worker time to run ahead, which must not end the movie early.
    OnMovieNotify();
    EXPECT_EQ(g_bMoviePlaying, 1);
    ClockSet(start + static_cast<uint32_t>(g_cfg.frames * g_cfg.frameMs));
    ASSERT_TRUE(Pump(SIZE_MAX));
    EXPECT_EQ(g_bMoviePlaying, 0);
    EXPECT_EQ(m_task.dwState, TASKST_EVENT);
    // The lock went from 1 to 2 at the start and must come back to 1, or full screen would stay
    // locked.
    EXPECT_EQ(g_nFullscreenLock, 1u);
    EXPECT_EQ(Count("EndModal"), 1u);
    EXPECT_EQ(Count("EnableFullscreenMenu"), 1u);
    EXPECT_EQ(g_MovieStream.hThread, nullptr) << "joined";
    EXPECT_NE(debug.Text().find("_endthreadex\n"), std::string::npos);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MovieTest, AMovieThatCannotOpenIsErrorAndTheGameGoesOn) {
    struct Row {
        int32_t open;
        bool missing;
    };
    // The first two rows fail in FakeOpen. The third has an open result of 0, so the missing file
    // alone can cause the refusal.
    for (const Row& r : {Row{MOVIEERR_FORMAT, false}, Row{MOVIEERR_SIZE, false}, Row{0, true}}) {
        g_cfg.openResult = r.open;
        g_calls.clear();
        const size_t boxesBefore = boxes.Boxes().size();
        m_task.dwState = TASKST_EVENT;
        const std::string path = r.missing ? m_tree.Internal("Movie/none.mpg") : m_path;
        // PlayMovie is called directly, so the test itself touches neither the task's state nor
        // the bracket, and the checks below see what the refusal did.
        EXPECT_EQ(PlayMovie(path.c_str(), 1, 0), 0);
        ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
        EXPECT_NE(boxes.Boxes().back().strText.find(path), std::string::npos);
        EXPECT_EQ(g_bMoviePlaying, 0);
        EXPECT_EQ(m_task.dwState, TASKST_EVENT);
        EXPECT_EQ(Count("EndModal"), 0u);
        EXPECT_EQ(g_MovieStream.hThread, nullptr);
        EXPECT_EQ(g_nFullscreenLock, 1u);
    }
}

TEST_F(MovieTest, FailuresAndEmptyVideosEndLikeTheStreamsEnd) {
    struct Row {
        int failAt;
        uint32_t w;
        size_t presents;
    };
    // A failure at frame 2 leaves frames 0 and 1 to show, a failure at 0 leaves none, and in the
    // last row the width of 0 makes the video empty.
    for (const Row& r : {Row{2, 320, 2}, Row{0, 320, 0}, Row{-1, 0, 0}}) {
        g_cfg = FakeConfig{};
        g_cfg.failAt = r.failAt;
        g_cfg.w = r.w;
        g_presented.clear();
        g_calls.clear();
        m_task.dwState = TASKST_EVENT;
        ASSERT_EQ(Play(), 1);
        // Ten seconds pass all the frame times in one jump, so the number of presents is checked
        // as an upper bound: at most 1 + 2 = 3 in the first row.
        ClockAdvance(10000);
        ASSERT_TRUE(Pump(SIZE_MAX));
        EXPECT_EQ(g_bMoviePlaying, 0) << r.failAt;
        EXPECT_EQ(m_task.dwState, TASKST_EVENT);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(Count("EndModal"), 1u);
        EXPECT_LE(g_presented.size(), 1 + r.presents) << "the fill, then what decoded";
    }
}

TEST_F(MovieTest, StopMovieAndTheEndRestoreTheGameOnce) {
    ASSERT_EQ(Play(), 1);
    // 150 ms falls inside frame 1, which runs from 100 to 200, so the stop comes in mid-movie.
    ClockAdvance(150);
    ASSERT_TRUE(Pump(2));
    m_task.dwState = TASKST_MOVIE;
    g_nResumeTaskState = TASKST_EVENT;
    EXPECT_EQ(StopMovie(), 1);
    EXPECT_EQ(g_bMoviePlaying, 0);
    EXPECT_EQ(m_task.dwState, TASKST_EVENT);
    EXPECT_EQ(Count("EndModal"), 1u);
    // A notification still queued finds no movie.
    m_task.dwState = 12345;
    OnMovieNotify();
    StopMovie();
    // 12345 is a marker: a second restore would overwrite it with TASKST_EVENT.
    EXPECT_EQ(m_task.dwState, 12345u);
    EXPECT_EQ(Count("EndModal"), 1u);
    EXPECT_EQ(g_MovieStream.hThread, nullptr);
}

TEST_F(MovieTest, TheEndInsideTheBracketsOwnPumpBalancesIt) {
    // A one-frame movie whose end arrives while BeginModal pumps.
    g_cfg.frames = 1;
    MOVIEHOOKS h{};
    // The hook pumps as a modal loop would: a second of movie time passes the one frame's 100 ms,
    // so the movie ends before BeginModal returns.
    h.lpfnBeginModal = [] {
        Note("BeginModal");
        ClockAdvance(1000);
        for (int i = 0; i < 4000 && g_bMoviePlaying; ++i) {
            OnMovieNotify();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    h.lpfnEndModal = [] { Note("EndModal"); };
    SetMovieHooks(h);
    ASSERT_EQ(PlayMovie(m_path.c_str(), 0, 0), 1);
    m_task.dwState = TASKST_MOVIE;
    // The answer is 1 although the movie is already over by then: the bracket was taken, and
    // EndModal must still follow it exactly once.
    EXPECT_EQ(MovieTakeModalBracket(), 1);
    EXPECT_EQ(g_bMoviePlaying, 0);
    EXPECT_EQ(Count("BeginModal"), 1u);
    EXPECT_EQ(Count("EndModal"), 1u);
    EXPECT_EQ(g_nFullscreenLock, 1u);
    EXPECT_EQ(m_task.dwState, TASKST_EVENT);
    // The next frame's state 900 finds no movie: the task goes on.
    EXPECT_EQ(MovieTakeModalBracket(), 0);
    EXPECT_EQ(g_nFullscreenLock, 1u);
}

TEST_F(MovieTest, TheMovieBelongsToTheTaskThatPlayedIt) {
    TASK parallel{};
    parallel.dwState = TASKST_EVENT;
    // The movie is started while this task is active, which makes it the one to be given back its
    // state. It lives on the stack, so the movie has to end before the test returns.
    g_lpActiveTask = &parallel;
    ASSERT_EQ(PlayMovie(m_path.c_str(), 0, 0), 1);
    parallel.dwState = TASKST_MOVIE;
    g_lpActiveTask = &m_task;  // after GameMain the main task is the active one
    m_task.dwState = 10;
    ClockAdvance(10000);
    ASSERT_TRUE(Pump(SIZE_MAX));
    EXPECT_EQ(parallel.dwState, TASKST_EVENT);
    // Restoring whichever task is active at the end would have changed this 10.
    EXPECT_EQ(m_task.dwState, 10u);
}

TEST_F(MovieTest, AStoppedWorkerDecodesNothingUntilACommandArrives) {
    ASSERT_EQ(Play(), 1);
    ASSERT_TRUE(Pump(2));
    EXPECT_EQ(MovieStream_SendCommand(&g_MovieStream, MOVIECMD_STOP, nullptr), 1);
    // The low byte of dwState holds the command the worker has taken up, so it is masked out
    // before comparing.
    EXPECT_EQ(g_MovieStream.dwState.load() & 0xFF, static_cast<uint32_t>(MOVIECMD_STOP));
    const int calls = g_nextCalls.load();
    // With the clock ten seconds on, the remaining frames are overdue, so a worker that was still
    // running would call FakeNext during the 30 ms of real time.
    ClockAdvance(10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(g_nextCalls.load(), calls);
    EXPECT_EQ(MovieStream_SendCommand(&g_MovieStream, MOVIECMD_RUN, nullptr), 1);
    EXPECT_EQ(g_MovieStream.dwState.load() & 0xFF, static_cast<uint32_t>(MOVIECMD_RUN));
    EXPECT_EQ(MovieStream_SendCommand(&g_MovieStream, MOVIECMD_QUIT, nullptr), 1);
    EXPECT_EQ(g_MovieStream.dwState.load() & 0xFF, static_cast<uint32_t>(MOVIECMD_QUIT));
    ThreadClose(g_MovieStream.hThread);
    // A command to an ended worker answers 0 at once.
    EXPECT_EQ(MovieStream_SendCommand(&g_MovieStream, MOVIECMD_RUN, nullptr), 0);
}

// StopMovieWorker joins the thread and clears the playing flag but, unlike StopMovie, leaves the
// task in TASKST_MOVIE. A notification served later must then present nothing.
TEST_F(MovieTest, TheWindowGoingMidMovieJoinsTheWorkerAndRestoresNothing) {
    ASSERT_EQ(Play(), 1);
    ASSERT_TRUE(Pump(2));
    m_task.dwState = TASKST_MOVIE;
    StopMovieWorker();
    EXPECT_EQ(g_MovieStream.hThread, nullptr);
    EXPECT_EQ(g_bMoviePlaying, 0);
    const size_t presents = g_presented.size();
    OnMovieNotify();
    EXPECT_EQ(g_presented.size(), presents);
    EXPECT_EQ(m_task.dwState, TASKST_MOVIE);
}

std::atomic<int> g_polls{0};
std::atomic<uint32_t> g_pressAtPoll{0};  // the bits the poll answers from its n-th call on (0 never)
std::atomic<int> g_pressFrom{1 << 30};
uint32_t FakePoll() {
    // fetch_add returns the old value, so n counts from 1. With g_pressFrom at 3 the first two
    // polls answer 0 and the third gives the bits.
    const int n = g_polls.fetch_add(1) + 1;
    return n >= g_pressFrom.load() ? g_pressAtPoll.load() : 0;
}

TEST_F(MovieTest, OnlyASkippableMovieReadsTheInputAndADecideEndsItAtThatFrame) {
    SetMovieInputPoll(FakePoll);
    struct Row {
        int skippable;
        uint32_t bits;
        bool ends;
    };
    // Decide ends a skippable movie; cancel, the right mouse button and up do not. The last row
    // presses decide in a movie that can't be skipped.
    for (const Row& r : {Row{1, INPUT_DECIDE, true}, Row{1, INPUT_CANCEL | INPUT_MOUSER | INPUT_UP, false},
                         Row{0, INPUT_DECIDE, false}}) {
        g_polls.store(0);
        g_pressAtPoll.store(r.bits);
        g_pressFrom.store(3);  // pressed before the third frame
        g_presented.clear();
        m_task.dwState = TASKST_EVENT;
        ASSERT_EQ(Play(r.skippable), 1);
        const uint32_t start = timeGetTime();
        for (int k = 0; k < g_cfg.frames && g_bMoviePlaying; ++k) {
            ClockSet(start + static_cast<uint32_t>(k * g_cfg.frameMs));
            ASSERT_TRUE(Pump(g_presented.size() + 1));
        }
        if (r.ends) {
            EXPECT_EQ(g_bMoviePlaying, 0);
            // The input is polled once for a frame before it is shown, so the press at the third
            // poll ends the movie before frame 2 appears.
            EXPECT_EQ(g_presented.size(), 1u + 2u) << "the fill and the two frames before the press";
        } else {
            EXPECT_EQ(g_bMoviePlaying, 1);
            // The clock stood at start + 400, so this passes the end at 500 and the movie finishes
            // by itself.
            ClockAdvance(1000);
            ASSERT_TRUE(Pump(SIZE_MAX));
        }
        EXPECT_EQ(m_task.dwState, TASKST_EVENT);
        if (!r.skippable) EXPECT_EQ(g_polls.load(), 0) << "not skippable: never polled";
        else EXPECT_GE(g_polls.load(), 3);
    }
    SetMovieInputPoll(nullptr);
}

TEST_F(MovieTest, PathsThatNameNoRegularFileInTheGameAreError177) {
    m_tree.MakeDir("Movie/dir");
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so a path
    // check that opened or read these could hang. The two-second limit below catches that.
    m_tree.MakeFifo("Movie/fifo");
    m_tree.MakeLink("Movie/zero.mpg", "/dev/zero");
    // The path through dir/.. leads to the existing a.mpg and is refused all the same. The last
    // three are in the form of FFmpeg protocol addresses, not files of the game.
    const std::string paths[] = {
        m_tree.Internal("Movie/missing.mpg"), m_tree.Internal("Movie/dir"), m_tree.Internal("Movie/fifo"),
        m_tree.Internal("Movie/zero.mpg"), m_tree.Internal("Movie/dir/../a.mpg"), "http://x/a.mpg",
        "concat:a.mpg|b.mpg", "pipe:0",
    };
    for (const std::string& p : paths) {
        const size_t before = boxes.Boxes().size();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(PlayMovie(p.c_str(), 1, 0), 0) << p;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << p;
        ASSERT_EQ(boxes.Boxes().size(), before + 1) << p;
        EXPECT_NE(boxes.Boxes().back().strText.find(p), std::string::npos);
        // The counter rises in FakeNext, so 0 means that no frame was asked for.
        EXPECT_EQ(g_nextCalls.load(), 0) << "no decoder opened for " << p;
    }
}

// The mean difference per channel between the presented image's rectangle and a bgr0 frame.
double Difference(const QImage& img, int x0, int y0, const std::vector<uint8_t>& frame, int w, int h) {
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = img.pixel(x0 + x, y0 + y);
            // The frame is packed without padding, four bytes a pixel in the order blue, green,
            // red, unused. Pixel 2, 1 of a 320-wide frame starts at (320 + 2) * 4 = 1288.
            const uint8_t* f = &frame[(static_cast<size_t>(y) * w + x) * 4];
            sum += std::abs(qBlue(p) - f[0]) + std::abs(qGreen(p) - f[1]) + std::abs(qRed(p) - f[2]);
        }
    // The result lies between 0 and 255. w and h must not be 0, as they are the divisor.
    return sum / (3.0 * w * h);
}

TEST_F(MovieTest, ARealMovieShowsEachFrameAtItsTimeAndItsToneOnce) {
    // Null takes the fake decoder out, so a real file is decoded here.
    SetMovieDecoder(nullptr);
    TestSound sound;
    ASSERT_TRUE(sound.started());
    const std::string host = MakeMovie(m_tree.Host("Movie"), MovieFixtures()[0]);
    ASSERT_FALSE(host.empty());
    const ProbedMovie probe = ProbeMovie(host);
    const auto ref = ReferenceFrames(host, "bgr0", 320, 240, 4);
    ASSERT_EQ(int(ref.size()), probe.frames);
    const std::string path = m_tree.Internal("Movie/mpeg1.mpg");
    ASSERT_EQ(PlayMovie(path.c_str(), 0, 0), 1);
    m_task.dwState = TASKST_MOVIE;
    const uint32_t rate = 44100;
    std::vector<int16_t> pcm;
    const uint32_t start = timeGetTime();
    uint32_t rendered = 0;  // ms of sound rendered
    // Sound is rendered up to the same time as the clock, and just the part not yet rendered: from
    // 40 to 73 ms is 33 * 44100 / 1000 = 1455 frames. A time already covered adds nothing.
    auto renderTo = [&](uint32_t ms) {
        if (ms <= rendered) return;
        const std::vector<int16_t> part = sound.Render((ms - rendered) * rate / 1000);
        pcm.insert(pcm.end(), part.begin(), part.end());
        rendered = ms;
    };
    for (int k = 0; k < probe.frames; ++k) {
        const uint32_t t = static_cast<uint32_t>(probe.MillisecondsAfterFirst(k));
        renderTo(t);
        ClockSet(start + t);
        const size_t before = g_presented.size();
        ASSERT_TRUE(Pump(before + 1)) << k;
        ASSERT_GT(g_presented.size(), before) << "frame " << k;
        // The nearest of ffmpeg's frames is this one.
        const double d = Difference(g_presented.back(), 160, 120, ref[k], 320, 240);
        EXPECT_LE(d, 2.0) << "frame " << k;
        // Being nearer to its own reference than to the next one shows that the picture isn't a
        // frame ahead; the last frame has no next one to compare.
        if (k + 1 < probe.frames) EXPECT_LT(d, Difference(g_presented.back(), 160, 120, ref[k + 1], 320, 240));
    }
    const uint32_t end = static_cast<uint32_t>(probe.MillisecondsAfterFirst(probe.times.size() - 1)) + 67;
    renderTo(end);
    ClockSet(start + end + 1);
    ASSERT_TRUE(Pump(SIZE_MAX));
    EXPECT_EQ(g_bMoviePlaying, 0);
    EXPECT_EQ(m_task.dwState, TASKST_EVENT);
    // Half a second more is rendered after the end, so a tone that went on or started again would
    // stretch the measured length.
    renderTo(end + 500);
    // The tone: heard for the movie's length within a frame, at 441 Hz, and not again.
    const WAVEFORMATEX f = SoundDeviceFormat();
    // renderTo and the seconds below assume this rate; another would falsify both the length and
    // the pitch.
    ASSERT_EQ(f.nSamplesPerSec, rate);
    // Crossings counted with a margin, so that coding noise around 0 counts once.
    size_t first = SIZE_MAX, last = 0, crossings = 0;
    int side = 0;
    // Stepping by the channel count reads the first channel, and i / nChannels is the frame's
    // index.
    for (size_t i = 0; i < pcm.size(); i += f.nChannels) {
        if (std::abs(pcm[i]) > 500) {
            first = std::min(first, i / f.nChannels);
            last = i / f.nChannels;
        }
        // A sample between -1000 and 1000 keeps the earlier side: 1200, 300, -200, 1100 counts no
        // crossing, while 1200, -1500 counts one. Side 0 lasts until the first strong sample,
        // which is therefore not counted as a crossing.
        const int now = pcm[i] > 1000 ? 1 : pcm[i] < -1000 ? -1 : side;
        if (side != 0 && now != side) ++crossings;
        side = now;
    }
    ASSERT_NE(first, SIZE_MAX) << "the tone was heard";
    const double seconds = double(last - first) / rate;
    EXPECT_NEAR(seconds, 2.0, 0.07 + 0.03);
    // A cycle has two crossings, so 441 Hz over two seconds gives about 1764, and 1764 / 2 / 2 =
    // 441.
    EXPECT_NEAR(double(crossings) / 2 / seconds, 441.0, 15.0);
}

// The title's time-out movie through GameMain: the file the setting names plays skippable,
// stretched by bit 3 of its flags, and the title comes back after it and plays it again; a file that
// is missing is one box and the action is off for the run; another kind plays nothing.
TEST_F(MovieTest, TheTitleTimeOutPlaysItsMovieAndTheTitleComesBack) {
    struct Row {
        const char* name;
        uint16_t kind, flags;
        bool plays;
        size_t boxes;
    };
    // Flags of 8 set bit 3 and stretch the movie; 0x7 sets the three bits below it and must not.
    // The last row names a file that exists, so its kind of 2 is the reason nothing plays.
    const Row rows[] = {
        {"Movie\\t.mpg", 1, 8, true, 0},
        {"Movie\\t.mpg", 1, 0x7, true, 0},
        {"Movie\\none.mpg", 1, 8, false, 1},
        {"Movie\\t.mpg", 2, 8, false, 0},
    };
    m_tree.Write("Movie/t.mpg", "not read by the fake decoder");
    SetBaseDirectory(m_tree.Internal("\\").c_str());
    for (const Row& r : rows) {
        ResetMovieForTest();
        ResetGameMainForTest();
        ResetAppExitForTest();
        gamefile::Builder b;
        b.Title("t");
        b.Sys().startMode = 0;
        b.Sys().patches.push_back({848, gamefile::Bytes{1}});  // time-out: the movie
        gamefile::Bytes movie(8, 0);
        // The kind and the flags are 16-bit values at offsets 4 and 6 of the eight-byte record.
        gamefile::PutU16(movie, 4, r.kind);
        gamefile::PutU16(movie, 6, r.flags);
        b.Sys().patches.push_back({852, movie});
        b.FileNames({r.name});
        const std::string game = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(game.c_str()), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        SetView(0, 0, 640, 480);
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        g_lpMainTask->dwState = TASKST_START;
        g_lpActiveTask = g_lpMainTask;
        g_calls.clear();
        const size_t boxesBefore = boxes.Boxes().size();
        // The title counts 1800 frames down, from the frame that shows it.
        auto framesUntilMovie = [&](int limit) {
            // Counts the GameMain calls made until a movie starts, or returns the limit if none
            // does.
            int n = 0;
            while (n < limit && !g_bMoviePlaying) {
                GameMain();
                ++n;
            }
            return n;
        };
        EXPECT_EQ(framesUntilMovie(1799), 1799);
        EXPECT_EQ(g_bMoviePlaying, 0) << r.name;
        // The 1800th frame is run alone, so a movie that starts one frame early or late is told
        // apart.
        EXPECT_EQ(framesUntilMovie(1), 1);
        EXPECT_EQ(g_bMoviePlaying != 0, r.plays) << r.name;
        ASSERT_EQ(boxes.Boxes().size(), boxesBefore + r.boxes) << r.name << " " << boxes.Boxes().back().strText;
        if (r.plays) {
            EXPECT_EQ(g_lpMainTask->dwState, TASKST_MOVIE);
            EXPECT_EQ(g_MovieStream.bSkippable, 1);
            EXPECT_EQ(g_MovieStream.bStretch, (r.flags >> 3) & 1) << r.flags;
            EXPECT_EQ(Count("BeginModal"), 1u);
            ClockAdvance(10000);
            ASSERT_TRUE(Pump(SIZE_MAX));
            EXPECT_EQ(g_bMoviePlaying, 0);
            EXPECT_EQ(g_lpMainTask->dwState, 304u);
            EXPECT_EQ(Count("EndModal"), 1u);
            // The title again, whose count-down plays the movie once more.
            EXPECT_EQ(framesUntilMovie(2000), 1800);
            EXPECT_EQ(g_bMoviePlaying, 1);
            // The second movie is ended here, before its task's buffers are freed and the next row
            // begins; this also supplies the EndModal that balances its BeginModal.
            StopMovie();
        } else {
            EXPECT_EQ(g_bTitleMovieFailed, 1);
            GameMain();
            EXPECT_EQ(g_lpMainTask->dwState, 303u) << "the title waits at its buttons";
            // 4000 frames would hold two full count-downs of 1800, so a second attempt would show
            // as a movie or another box.
            EXPECT_EQ(framesUntilMovie(4000), 4000) << "not tried again";
            EXPECT_EQ(boxes.Boxes().size(), boxesBefore + r.boxes) << r.name;
        }
        EXPECT_EQ(Count("EndModal"), Count("BeginModal"));
        // These are freed in the reverse order of their creation above.
        FreeActionPool();
        FreeTaskBuffers();
        FreeGameFileData();
        FreeWorkBuffers();
        // The active task pointed into the buffers just freed, so it goes back to the fixture's
        // own task.
        g_lpActiveTask = &m_task;
    }
    SetBaseDirectory("");
    ResetGameMainForTest();
}

}  // namespace
