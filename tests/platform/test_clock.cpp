// The millisecond clock: the real one against <chrono>, the scripted one standing still until moved.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sys_clock.h"

namespace {

// The destructor brings the real clock back even when an ASSERT leaves the test early, so the next
// test does not start on a scripted one.
struct ScriptedClock {
    explicit ScriptedClock(uint32_t start) { ClockUseScripted(start); }
    ~ScriptedClock() { ClockUseReal(); }
};

// Cutting the count to 32 bits makes it wrap where timeGetTime does.
uint32_t SteadyMs() {
    return static_cast<uint32_t>(static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count()));
}

TEST(RealClock, FollowsTheSteadyClockInMilliseconds) {
    ASSERT_EQ(ClockIsScripted(), 0);
    const uint32_t before = SteadyMs();
    const uint32_t t = timeGetTime();
    const uint32_t after = SteadyMs();
    // Unsigned differences keep the order across a wrap: with before 0xFFFFFFFF, t 1 and after 2,
    // the check is 2 <= 3. It holds only if both clocks count from the same origin.
    EXPECT_LE(static_cast<uint32_t>(t - before), static_cast<uint32_t>(after - before));
    const uint32_t t0 = timeGetTime();
    Sleep(30);
    const uint32_t waited = timeGetTime() - t0;
    EXPECT_GE(waited, 30u);
    // The upper bound is loose so that a busy machine does not fail the test.
    EXPECT_LT(waited, 3000u);
}

TEST(ScriptedClock, StandsStillUntilMovedAndWaitsMoveIt) {
    ScriptedClock clock(1000);
    EXPECT_EQ(ClockIsScripted(), 1);
    EXPECT_EQ(timeGetTime(), 1000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(timeGetTime(), 1000u) << "real time does not move it";
    Sleep(0);
    EXPECT_EQ(timeGetTime(), 1000u) << "Sleep(0) only yields";
    const auto real0 = std::chrono::steady_clock::now();
    Sleep(10000);
    EXPECT_LT(std::chrono::steady_clock::now() - real0, std::chrono::seconds(2)) << "a scripted sleep does not wait";
    EXPECT_EQ(timeGetTime(), 11000u);
    ClockAdvance(17);
    EXPECT_EQ(timeGetTime(), 11017u);
    ClockSet(5);
    EXPECT_EQ(timeGetTime(), 5u);
}

TEST(ScriptedClock, WrapsAsAnUnsigned32BitCount) {
    ScriptedClock clock(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x11 is 0x100000001, which leaves 1 in 32 bits.
    Sleep(0x11);
    EXPECT_EQ(timeGetTime(), 1u);
    // Adding 0xFFFFFFFF modulo 2^32 is the same as going back by one.
    ClockAdvance(0xFFFFFFFFu);
    EXPECT_EQ(timeGetTime(), 0u);
}

TEST(ScriptedClock, MovesOnlyWhileInstalled) {
    ClockUseScripted(100);
    ClockUseReal();
    ClockAdvance(1000000);  // ignored by the real clock
    ClockUseScripted(100);
    EXPECT_EQ(timeGetTime(), 100u);
    ClockUseReal();
    EXPECT_EQ(ClockIsScripted(), 0);
}

}  // namespace
