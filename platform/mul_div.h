// a × b / c with a 64-bit product, rounded half away from zero; -1 for c = 0 or a result that does
// not fit ±2147483647.
#pragma once

#include <cstdint>

int32_t MulDiv(int32_t a, int32_t b, int32_t c);
