// The game's random numbers: the sequence of the 15-bit C-runtime generator the game formulas
// expect (state = state * 214013 + 2531011, each draw (state >> 16) & 0x7FFF).
#pragma once

#include <cstdint>

inline constexpr int32_t RANDOM_MAX = 0x7FFF;

// Sets the generator's state.
void SeedRandom(uint32_t dwSeed);
// The next draw, 0..32767.
int32_t DrawRandom();
// A draw turned into a percent 0..99 (r * 100 / 32768).
int32_t DrawRandomPercent();
// The generator's step on a state of the caller's own: fixed tables are made with it without
// touching the game's sequence.
int32_t StepRandom(uint32_t* lpState);
