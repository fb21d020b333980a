// The game's generator against the published sequence of the 15-bit C-runtime generator.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/random.h"

namespace {

// Seeding first makes the result independent of any draws made by earlier tests.
TEST(Random, SeedOneGivesThePublishedSequence) {
    SeedRandom(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int32_t e : expected) EXPECT_EQ(DrawRandom(), e);
}

TEST(Random, DrawsAndPercentsStayInRange) {
    for (uint32_t seed : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SeedRandom(seed);
        // Each minimum starts at the top of its range and each maximum at the bottom, so the first
        // draw replaces them.
        int32_t lo = RANDOM_MAX, hi = 0, plo = 99, phi = 0;
        for (int i = 0; i < 100000; ++i) {
            const int32_t r = DrawRandom();
            lo = std::min(lo, r);
            hi = std::max(hi, r);
            const int32_t p = DrawRandomPercent();
            plo = std::min(plo, p);
            phi = std::max(phi, p);
        }
        // Exact equality proves two things: no draw left the range, and both ends were reached.
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, RANDOM_MAX);
        EXPECT_EQ(plo, 0);
        EXPECT_EQ(phi, 99);
    }
}

}  // namespace
