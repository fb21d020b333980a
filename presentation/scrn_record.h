// Screen composition records of the game data.
#pragma once

#include <cstdint>

inline constexpr uint32_t SCRN_RECORD_SIZE = 728;
inline constexpr uint32_t SCRN_COLOURPAIRS = 116;  // 12 pairs {u32 text, u32 shadow}, bytes R, G, B, 0
inline constexpr uint32_t SCRN_COLOURPAIR_COUNT = 12;

// The record of a composition, or NULL when the number is out of range, the record is shorter than
// its size or its kind is -1.
const uint8_t* GetScrnRecord(int32_t nNumber);
