/*
 * Advances one unlocked global state for the shared draws; it starts at 1, so unseeded runs repeat
 * the same sequence.
 */
#include "foundation/random.h"

namespace {
uint32_t g_dwRandomState = 1;
}

void SeedRandom(uint32_t dwSeed) { g_dwRandomState = dwSeed; }

int32_t StepRandom(uint32_t* lpState) {
    *lpState = *lpState * 214013u + 2531011u;
    return static_cast<int32_t>((*lpState >> 16) & 0x7FFF);
}

int32_t DrawRandom() { return StepRandom(&g_dwRandomState); }

int32_t DrawRandomPercent() { return DrawRandom() * 100 / 32768; }
