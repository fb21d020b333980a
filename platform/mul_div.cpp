/*
 * Scales an integer by a ratio without intermediate overflow, dividing unsigned magnitudes and
 * restoring the sign last.
 */
#include "platform/mul_div.h"

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    const int64_t d = c;
    const uint64_t up = p < 0 ? 0 - static_cast<uint64_t>(p) : static_cast<uint64_t>(p);
    const uint64_t ud = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
    // Half the divisor is added first: 7 / 2 becomes (7 + 1) / 2 = 4.
    const uint64_t q = (up + ud / 2) / ud;
    if (q > 2147483647u) return -1;
    return ((p < 0) != (d < 0)) ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}
