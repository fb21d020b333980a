// Message markup: "$" inserts values (parameters, names), "\" inserts the two-byte codes of icons,
// symbols, sound effects and waits. The layout recognises the codes (0x85 0x40-0x8E) in the
// expanded text and makes runs of them.
#pragma once

#include <cstdint>

#include "gamedata/records.h"

// Kinds of a special code.
enum : uint16_t {
    MSGKIND_TEXT = 0,
    MSGKIND_ICON = 1,
    MSGKIND_SYMBOL = 2,
    MSGKIND_SOUND = 3,
    MSGKIND_WAIT = 4,
};

struct MSGCODE {
    uint16_t wCode;   // high byte first in the text: 0x855C is the bytes 0x85, 0x5C
    uint16_t wKind;   // MSGKIND_*
    uint16_t wXorN;   // icon cell x, symbol number, sound number or wait frames
    uint16_t wY;      // icon cell y
};
static_assert(sizeof(MSGCODE) == 8);

inline constexpr uint32_t MSGCODE_ROWS = 55;
extern const MSGCODE g_MsgCodeTable[MSGCODE_ROWS];

// The row of the two-byte character (lead, trail), or NULL when it is no code.
const MSGCODE* FindMsgCode(uint8_t byLead, uint8_t byTrail);

// Expands one line of text into the destination (zero-filled first), keeping at most size - 1
// bytes and never ending in half a double-byte character. Size 0 writes nothing.
void ExpandMessageText(char* lpDest, const char* lpSource, uint32_t dwSize);

// Reads count arguments "[a,b,...]" at an opening square bracket into out; the text behind the
// closing bracket, or NULL when the list is malformed.
const char* ParseBracketArgs(const char* lpText, uint32_t dwCount, int32_t* lpOut);

// Number value of a parameter, 0x80000000 when it does not resolve; text value or NULL.
int32_t GetValueNumber(const PARAMREF* lpRef);
const char* GetValueString(const PARAMREF* lpRef);

// The decimal number at the start of the first length bytes: leading white space, an optional sign,
// digits; other text gives 0. Saturates at the i32 limits.
int32_t MessageAtol(const char* lpText, uint32_t dwLength);
