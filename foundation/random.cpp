#include "foundation/random.h"

namespace {
uint32_t g_dwRandomState = 1;
}

void SeedRandom(uint32_t dwSeed) { g_dwRandomState = dwSeed; }

int32_t DrawRandom() {
    g_dwRandomState = g_dwRandomState * 214013u + 2531011u;
    return static_cast<int32_t>((g_dwRandomState >> 16) & 0x7FFF);
}

int32_t DrawRandomPercent() { return DrawRandom() * 100 / 32768; }
