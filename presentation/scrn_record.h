// Screen composition records of the game data.
#pragma once

#include <cstdint>

// The 728-byte record of a composition, or NULL when the number is out of range, the record is
// shorter or its kind is -1.
const uint8_t* GetScrnRecord(int32_t nNumber);
// A map spot's name: "＜月历＞" for -2, an empty text without a spot record, "未设定" for a
// record whose name is missing.
const char* GetSpotName(int32_t nNumber);
// The name and number as "%s[%04d]" into the buffer of dwSize bytes (cut, terminated); without a
// spot record "＜月历＞" for -2 and "未设定" otherwise.
char* FormatSpotName(int32_t nSpot, char* lpBuffer, uint32_t dwSize);
