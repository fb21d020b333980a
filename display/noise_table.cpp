// The noise filter's fixed table: 128 x 128 signed offsets from -75 to 75 with mean 0 and a
// standard deviation of about 29. The first row begins with sixteen given values; the rest is
// drawn once, from a fixed seed on a state of its own, so the table is the same in every run and
// the game's random sequence is never touched.
#include <array>
#include <cstdlib>

#include "display/effects.h"
#include "foundation/random.h"

namespace {

constexpr int kSide = NOISE_TABLE_SIDE;
constexpr int kCount = kSide * kSide;
constexpr int kLimit = 75;
constexpr int8_t kFirst[16] = {0, 5, -3, -13, 13, 10, -11, 6, -11, -14, 29, 43, -18, -40, 24, 4};

std::array<int8_t, kCount> BuildNoiseTable() {
    std::array<int8_t, kCount> t{};
    uint32_t state = 0x4E6F6973;  // fixed seed
    int64_t sum = 0;
    for (int i = 0; i < kCount; ++i) {
        int v;
        if (i < 16) {
            v = kFirst[i];
        } else {
            // A near-normal value: twelve draws summed, centred and scaled to the deviation.
            int64_t s = 0;
            for (int k = 0; k < 12; ++k) s += StepRandom(&state);
            const int64_t x = (2 * s - 12 * 32767) * 29;
            v = static_cast<int>((x + (x >= 0 ? 32768 : -32768)) / 65536);
            if (v > kLimit) v = kLimit;
            if (v < -kLimit) v = -kLimit;
        }
        t[i] = static_cast<int8_t>(v);
        sum += v;
    }
    // The sum is brought to 0 by single steps over the generated values, from the end.
    for (int i = kCount - 1; sum != 0; i = i > 16 ? i - 1 : kCount - 1) {
        if (sum > 0 && t[i] > -kLimit) {
            --t[i];
            --sum;
        } else if (sum < 0 && t[i] < kLimit) {
            ++t[i];
            ++sum;
        }
    }
    return t;
}

}  // namespace

const int8_t* Eff_GetNoiseTable() {
    static const std::array<int8_t, kCount> table = BuildNoiseTable();
    return table.data();
}
