// Reserve, commit and release on the platform's virtual memory, the guard behind the committed end,
// and the failure seam.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/virtual_memory.h"

TEST(VirtualMemory, CommittedPagesReadZeroAndWrite) {
    const long live = VirtualMemoryLiveReservations();
    auto* p = static_cast<uint8_t*>(VirtualMemoryReserve(65536));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VirtualMemoryLiveReservations(), live + 1);
    ASSERT_TRUE(VirtualMemoryCommit(p, 0, 4096));
    ASSERT_TRUE(VirtualMemoryCommit(p, 4096, 8192));  // grows at the end of the commitment
    for (int i = 0; i < 12288; ++i) ASSERT_EQ(p[i], 0) << i;
    p[0] = 1;
    p[12287] = 2;
    EXPECT_EQ(p[0] + p[12287], 3);
    EXPECT_TRUE(VirtualMemoryRelease(p, 65536));
    EXPECT_EQ(VirtualMemoryLiveReservations(), live);
}

TEST(VirtualMemory, SeamFailsTheNthCallAndCountsStayRight) {
    const long live = VirtualMemoryLiveReservations();
    VirtualMemoryFailReserve(2);
    void* first = VirtualMemoryReserve(65536);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(VirtualMemoryReserve(65536), nullptr);  // the second
    void* third = VirtualMemoryReserve(65536);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(VirtualMemoryLiveReservations(), live + 2);

    VirtualMemoryFailCommit(1);
    EXPECT_FALSE(VirtualMemoryCommit(first, 0, 4096));
    EXPECT_TRUE(VirtualMemoryCommit(first, 0, 4096));

    // A cancelled seam fires no more.
    VirtualMemoryFailCommit(1);
    VirtualMemoryFailCommit(0);
    EXPECT_TRUE(VirtualMemoryCommit(third, 0, 4096));

    EXPECT_TRUE(VirtualMemoryRelease(first, 65536));
    EXPECT_TRUE(VirtualMemoryRelease(third, 65536));
    EXPECT_EQ(VirtualMemoryLiveReservations(), live);
}

TEST(VirtualMemory, RefusesEmptyAndNullRequests) {
    const long live = VirtualMemoryLiveReservations();
    EXPECT_EQ(VirtualMemoryReserve(0), nullptr);
    EXPECT_FALSE(VirtualMemoryCommit(nullptr, 0, 4096));
    EXPECT_FALSE(VirtualMemoryRelease(nullptr, 65536));
    EXPECT_EQ(VirtualMemoryLiveReservations(), live);
}

// The other tests lean on this guard: one byte past the committed end faults at once. Under
// AddressSanitizer the fault ends the child through its SEGV report, which is a death as well.
TEST(VirtualMemoryDeathTest, WritePastCommittedEndFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* p = static_cast<volatile uint8_t*>(VirtualMemoryReserve(65536));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(VirtualMemoryCommit(const_cast<uint8_t*>(p), 0, 4096));
    p[4095] = 1;  // the last committed byte is fine
    EXPECT_DEATH(p[4096] = 1, "");
    VirtualMemoryRelease(const_cast<uint8_t*>(p), 65536);
}
