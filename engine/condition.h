// Conditions: the 40-byte tests of the game file that branch arms, calendar and appointment events,
// holidays, map spots, command icons, affection levels and screen parts depend on. They read
// parameters, the game clock, the weather and the characters' affection, and change nothing.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

// A parameter reference as command and condition records store it: its 12 bytes; no range end.
PARAMREF OperandRef(const uint8_t* p);

// Condition kinds (byte 0). Every kind not listed holds.
enum : uint8_t {
    COND_SWITCH_ON = 0x10,
    COND_SWITCH_OFF = 0x11,
    COND_NUM_EQ = 0x20,
    COND_NUM_NE = 0x21,
    COND_NUM_GT = 0x22,
    COND_NUM_LT = 0x23,
    COND_NUM_GE = 0x24,
    COND_NUM_LE = 0x25,
    COND_STR_EQ = 0x30,
    COND_STR_NE = 0x31,
    COND_DATE_EQ = 0x40,
    COND_DATE_NE = 0x41,
    COND_DATE_GT = 0x42,
    COND_DATE_LT = 0x43,
    COND_DATE_GE = 0x44,
    COND_DATE_LE = 0x45,
    COND_TIME_EQ = 0x50,
    COND_TIME_NE = 0x51,
    COND_TIME_GT = 0x52,
    COND_TIME_LT = 0x53,
    COND_TIME_GE = 0x54,
    COND_TIME_LE = 0x55,
    COND_COUNTER_DUE = 0x60,
    COND_COUNTER_RUNNING = 0x61,
    COND_PROBABILITY = 0x90,
    COND_DATE_IN = 0xA0,
    COND_DATE_OUT = 0xA1,
    COND_TIME_IN = 0xA2,
    COND_TIME_OUT = 0xA3,
    COND_MONTH_EQ = 0xB0,
    COND_MONTH_NE = 0xB1,
    COND_MONTH_GT = 0xB2,
    COND_MONTH_LT = 0xB3,
    COND_MONTH_GE = 0xB4,
    COND_MONTH_LE = 0xB5,
    COND_DAY_EQ = 0xC0,
    COND_DAY_NE = 0xC1,
    COND_DAY_GT = 0xC2,
    COND_DAY_LT = 0xC3,
    COND_DAY_GE = 0xC4,
    COND_DAY_LE = 0xC5,
    COND_LASTDAY = 0xC6,
    COND_MINUTE_EQ = 0xD0,
    COND_MINUTE_NE = 0xD1,
    COND_MINUTE_GT = 0xD2,
    COND_MINUTE_LT = 0xD3,
    COND_MINUTE_GE = 0xD4,
    COND_MINUTE_LE = 0xD5,
    COND_WEEKDAY = 0xE0,
    COND_WEATHER = 0xE1,
    COND_TIMEBAND = 0xE2,
    COND_AFFECTION_LEVEL = 0xF0,
    COND_AFFECTION_HIGHEST = 0xF1,
    COND_AFFECTION_LOWEST = 0xF2,
    COND_FALSE = 0xFF,
};

// Operand kind (byte 1): the right operand is a parameter reference; anything else is a constant.
inline constexpr uint8_t CONDOPND_PARAM = 2;

// Ignore flags: the weekday (day condition) kind, the weather kind hold without looking.
enum : uint32_t {
    CONDIGNORE_WEEKDAY = 0x01,
    CONDIGNORE_WEATHER = 0x02,
};

// The percent argument that asks for a fresh draw.
inline constexpr int32_t COND_PERCENT_DRAW = -1;

// Conditions reached through game data (a holiday testing the weather, a weather day testing rest
// days, ...) may nest; one reached deeper than this holds without being looked at.
inline constexpr int32_t CONDITION_DEPTH_MAX = 16;

// 1 when the condition holds. A null condition holds. nPercent -1 draws a percent once on entry;
// any other value is used as it is. lpStrings NULL: the game file's condition strings.
int CheckCondition(const CONDITION* lpCondition, int32_t nPercent, const VBUFFER* lpStrings, uint32_t dwIgnore);

// 1 when every one of dwCount conditions (40 bytes apart) holds; a null array or a count of 0
// holds. One percent is drawn for the whole list, before the first condition.
int CheckConditions(const CONDITION* lpConditions, uint32_t dwCount, const VBUFFER* lpStrings, uint32_t dwIgnore);

// CheckConditions with a given percent (-1: one is drawn for the list).
int CheckConditionsPercent(const CONDITION* lpConditions, uint32_t dwCount, int32_t nPercent, const VBUFFER* lpStrings,
                           uint32_t dwIgnore);
