// Screen composition records of the game data.
#pragma once

#include <cstdint>

// The 728-byte record of a composition, or NULL when the number is out of range, the record is
// shorter or its kind is -1.
const uint8_t* GetScrnRecord(int32_t nNumber);
