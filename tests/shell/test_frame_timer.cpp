// The frame timer on the scripted clock.
#include <gtest/gtest.h>

#include "display/frame_timer.h"
#include "platform/sys_clock.h"

namespace {

// Steps the frame timer with a hand-set clock and compares its answers and counters with worked
// values. Start writes a state directly, and CheckAt moves the clock and asks once: 0 means a
// frame is due, -1 not yet. The expected values follow from 60 frames a second kept in whole
// numbers: a frame is due once elapsed milliseconds times 6 reach counted frames times 100. Each
// test resets the timer on the scripted clock and again before the real clock returns.
class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClockUseScripted(0);
        ResetFrameTimerForTest();
    }
    void TearDown() override {
        ResetFrameTimerForTest();
        ClockUseReal();
    }
    // Base at dwBase with dwFrames counted.
    void Start(uint32_t dwBase, uint32_t dwFrames) {
        SetFrameTimerState(FRAMETIMERSTATE{1, dwBase, dwFrames, 0, 0});
    }
    int CheckAt(uint32_t dwNow) {
        ClockSet(dwNow);
        return CheckFrameTime(0);
    }
};

TEST_F(FrameTimerTest, AnswersAndStateByTheTable) {
    // In the last row 715827883 * 6 is 4294967298, which wraps to 2 in 32 bits and would fall
    // short of 42949672 * 100 = 4294967200. In the re-based row 40 * 6 = 240 is past even the
    // second frame's 200, so counting restarts at 1 from now.
    constexpr uint32_t T = 100000;
    struct Row {
        uint32_t dwBase, dwFrames, dwAt;
        int nAnswer;
        uint32_t dwBaseAfter, dwFramesAfter;
    } rows[] = {
        {T, 1, T + 10, -1, T, 1},                          // 60 < 100
        {T, 1, T + 17, 0, T, 2},                           // 102 >= 100
        {T, 1, T + 40, 0, T + 40, 1},                      // more than one frame behind: re-based
        {0xFFFFFFF0u, 1, 0x00000001u, 0, 0xFFFFFFF0u, 2},  // 17 ms across the wrap
        {T, 42949672, T + 715827883, 0, T, 42949673},      // 32-bit products would say not due
    };
    for (const Row& r : rows) {
        Start(r.dwBase, r.dwFrames);
        EXPECT_EQ(CheckAt(r.dwAt), r.nAnswer) << r.dwBase << "+" << r.dwFrames << " at " << r.dwAt;
        const FRAMETIMERSTATE s = GetFrameTimerState();
        EXPECT_EQ(s.dwBase, r.dwBaseAfter) << r.dwAt;
        EXPECT_EQ(s.dwFrames, r.dwFramesAfter) << r.dwAt;
    }
}

TEST_F(FrameTimerTest, FirstCheckAtClockZeroStartsOnce) {
    EXPECT_EQ(CheckAt(0), 0);
    EXPECT_EQ(CheckAt(10), -1);
    EXPECT_EQ(CheckAt(17), 0);
    EXPECT_EQ(GetFrameTimerState().dwBase, 0u);  // not restarted by the reading 0
    EXPECT_EQ(GetFrameTimerState().dwFrames, 2u);
}

TEST_F(FrameTimerTest, SkippedFramesMoveTheNextDueTime) {
    Start(1000, 0);
    // This check counts frame 1 and the two skips make it 3, due 300 / 6 = 50 ms after the base.
    // At 1049 the product 49 * 6 = 294 still falls short.
    EXPECT_EQ(CheckAt(1000), 0);
    SkipFrameTime();
    SkipFrameTime();
    EXPECT_EQ(CheckAt(1049), -1);
    EXPECT_EQ(FrameTimerNextDue(), 1050u);
    EXPECT_EQ(CheckAt(1050), 0);
}

TEST_F(FrameTimerTest, APauseIsNotMadeUpAfterwards) {
    Start(0, 0);
    ClockSet(0);
    int frames = 0;
    for (uint32_t t = 0; t < 100; ++t) frames += CheckAt(t) == 0;
    PauseFrameTimer();
    ClockSet(3100);
    ResumeFrameTimer();
    frames = 0;
    for (uint32_t t = 3100; t < 3200; ++t) frames += CheckAt(t) == 0;
    EXPECT_LE(frames, 7);
    EXPECT_GE(frames, 5);
}

TEST_F(FrameTimerTest, NestedPausesShiftTheBaseOnceByTheWholeTime) {
    Start(1000, 3);
    ClockSet(1050);  // P1
    PauseFrameTimer();
    ClockSet(1500);  // P2
    PauseFrameTimer();
    ClockSet(2000);
    ResumeFrameTimer();
    EXPECT_EQ(GetFrameTimerState().dwBase, 1000u);  // the inner resume changes nothing
    ClockSet(2600);  // R2
    ResumeFrameTimer();
    // The whole 1550 ms between the outer pause and the outer resume move the base to 2550, and
    // the frame count starts again from 0.
    EXPECT_EQ(GetFrameTimerState().dwBase, 1000u + (2600u - 1050u));
    EXPECT_EQ(GetFrameTimerState().dwFrames, 0u);
}

TEST_F(FrameTimerTest, AResumeWithoutAPauseChangesNothing) {
    Start(1000, 3);
    ClockSet(5000);
    ResumeFrameTimer();
    const FRAMETIMERSTATE s = GetFrameTimerState();
    EXPECT_EQ(s.dwBase, 1000u);
    EXPECT_EQ(s.dwFrames, 3u);
    EXPECT_EQ(s.nPauseDepth, 0);
}

TEST_F(FrameTimerTest, NextDueIsTheFirstMillisecondThatAnswersDue) {
    for (uint32_t frames : {1u, 2u, 3u, 6u, 59u, 60u}) {
        Start(5000, frames);
        const uint32_t due = FrameTimerNextDue();
        // Both probes start from the same state, because an answer of 0 changes the counters. For
        // 59 frames 5900 / 6 rounds up to 984, so 5983 must answer -1 and 5984 must answer 0.
        SetFrameTimerState(FRAMETIMERSTATE{1, 5000, frames, 0, 0});
        EXPECT_EQ(CheckAt(due - 1), -1) << frames;
        SetFrameTimerState(FRAMETIMERSTATE{1, 5000, frames, 0, 0});
        EXPECT_EQ(CheckAt(due), 0) << frames;
    }
}

}  // namespace
