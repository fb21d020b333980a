// Conditions: one rule per kind byte, reading parameters, the clock, the weather and affection.
#include "engine/condition.h"

#include <cstring>

#include "engine/task_stream.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"

// Exactly 12 bytes must be readable at p; memcpy lets them sit at any alignment inside a record.
// dwRangeEnd is not part of the stored form, so it is set by hand rather than left uninitialised.
PARAMREF OperandRef(const uint8_t* p) {
    PARAMREF r;
    std::memcpy(&r, p, 12);
    r.dwRangeEnd = 0xFFFFFFFFu;
    return r;
}

namespace {

// Nesting of CheckCondition through game data (weather, rest days, affection levels).
int32_t g_nConditionDepth = 0;

// The six comparisons of a kind group, by the low nibble of the kind: = != > < >= <=.
template <typename T>
int Compare(uint32_t dwOp, T left, T right) {
    switch (dwOp) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return left > right;
    case 3: return left < right;
    case 4: return left >= right;
    case 5: return left <= right;
    default: return 1;
    }
}

// The operand kind byte decides how abyRight is read: as a parameter reference that is looked up
// now, or as the number itself.
int32_t RightNumber(const CONDITION* c) {
    if (c->byOperandKind == CONDOPND_PARAM) {
        const PARAMREF r = OperandRef(c->abyRight);
        return GetNumberParam(&r);
    }
    return LoadI32(c->abyRight);
}

// A date parameter that cannot be found counts as date 0, so the comparison still gives an answer.
// The cast to signed matches the constant side, which is read with LoadI32.
int32_t DateValue(const PARAMREF* r) {
    const DATESLOT* d = GetDateParam(r);
    return d ? static_cast<int32_t>(d->dwDate) : 0;
}

uint16_t TimeValue(const PARAMREF* r) {
    const TIMESLOT* t = GetTimeParam(r);
    return t ? t->wTime : 0;
}

// Turns a missing string into an empty one, because strcmp in Evaluate must not receive a null
// pointer from here.
const char* StringValue(const PARAMREF* r) {
    const char* s = GetStringParam(r);
    return s ? s : "";
}

const char* RightString(const CONDITION* c, const VBUFFER* lpStrings) {
    if (c->byOperandKind == CONDOPND_PARAM) {
        const PARAMREF r = OperandRef(c->abyRight);
        return StringValue(&r);
    }
    // A constant string is stored as an item number, not as text, so the block it indexes matters.
    // Callers whose conditions carry their own strings pass that block; null selects the common
    // one.
    if (lpStrings == nullptr) lpStrings = &g_GameDataBlock[GF_BLOCK_COMM_CONDISTR];
    return GetBlockItemText(lpStrings, LoadU32(c->abyRight));
}

// The range test comes before the shift because shifting a 32-bit value by a negative count or by
// 32 and more is undefined. A lookup that answers -1 therefore matches no mask. With mask 0x05,
// bits 0 and 2 match and bit 1 does not.
int MaskHasBit(uint32_t dwMask, int32_t nBit) { return nBit >= 0 && nBit < 32 && (dwMask >> nBit & 1) ? 1 : 0; }

// p is the percent already drawn by the caller. Without play data the date and time count as 0,
// and the kinds that need no clock work as usual.
int Evaluate(const CONDITION* c, int32_t p, const VBUFFER* lpStrings, uint32_t dwIgnore) {
    const PLAYDATA* play = GetPlayData();
    const uint32_t dwToday = play ? play->dwDate : 0;
    const uint16_t wNow = play ? play->wTime : 0;
    const PARAMREF left = OperandRef(c->abyLeft);
    const uint8_t k = c->byKind;
    // The kind's low nibble selects the comparison: COND_NUM_GE is 0x24, so op is 4 and Compare
    // tests left >= right.
    const uint32_t op = k & 0x0F;

    switch (k) {
    case COND_SWITCH_ON:
    case COND_SWITCH_OFF:
        // A condition that names no switch holds for both the ON and the OFF kind, so it never
        // blocks a list.
        if (left.dwNumber == 0xFFFFFFFFu) return 1;
        return GetSwitchParam(&left) == (k == COND_SWITCH_ON ? 1 : 0);
    case COND_NUM_EQ: case COND_NUM_NE: case COND_NUM_GT: case COND_NUM_LT: case COND_NUM_GE: case COND_NUM_LE:
        return Compare<int32_t>(op, GetNumberParam(&left), RightNumber(c));
    case COND_STR_EQ:
    case COND_STR_NE: {
        const int bEqual = std::strcmp(StringValue(&left), RightString(c, lpStrings)) == 0;
        return k == COND_STR_EQ ? bEqual : !bEqual;
    }
    case COND_DATE_EQ: case COND_DATE_NE: case COND_DATE_GT: case COND_DATE_LT: case COND_DATE_GE: case COND_DATE_LE: {
        int32_t right;
        if (c->byOperandKind == CONDOPND_PARAM) {
            const PARAMREF r = OperandRef(c->abyRight);
            right = DateValue(&r);
        } else {
            right = LoadI32(c->abyRight);
        }
        return Compare<int32_t>(op, DateValue(&left), right);
    }
    case COND_TIME_EQ: case COND_TIME_NE: case COND_TIME_GT: case COND_TIME_LT: case COND_TIME_GE: case COND_TIME_LE: {
        uint16_t right;
        if (c->byOperandKind == CONDOPND_PARAM) {
            const PARAMREF r = OperandRef(c->abyRight);
            right = TimeValue(&r);
        } else {
            right = LoadU16(c->abyRight);
        }
        return Compare<uint16_t>(op, TimeValue(&left), right);
    }
    case COND_COUNTER_DUE: return IsCounterParamDue(&left);
    case COND_COUNTER_RUNNING: return !IsCounterParamDue(&left);
    case COND_PROBABILITY: {
        // The bound is the second 32-bit value of the right operand. The test is strict: with a
        // bound of 30, a percent of 29 holds and 30 fails, and a bound of 0 fails for a percent of
        // 0.
        const int32_t nBound = LoadI32(c->abyRight + 4);
        DebugTrace("%s%d/%d\n", "机率比较 "_cp936, p, nBound);
        return p < nBound;
    }
    case COND_DATE_IN:
    case COND_DATE_OUT: {
        DATERANGE range;
        range.dwStart = LoadU32(c->abyRight);
        range.dwEnd = LoadU32(c->abyRight + 4);
        const int bIn = IsEventDateValid(&range, nullptr, dwToday, wNow);
        return k == COND_DATE_IN ? bIn : !bIn;
    }
    case COND_TIME_IN:
    case COND_TIME_OUT: {
        TIMEWINDOW window;
        window.wStart = LoadU16(c->abyRight);
        window.wEnd = LoadU16(c->abyRight + 2);
        const int bIn = IsTimeInWindow(&window, wNow);
        return k == COND_TIME_IN ? bIn : !bIn;
    }
    case COND_MONTH_EQ: case COND_MONTH_NE: case COND_MONTH_GT: case COND_MONTH_LT: case COND_MONTH_GE: case COND_MONTH_LE:
        return Compare<int32_t>(op, static_cast<int32_t>(DateMonth(dwToday)), LoadI32(c->abyRight));
    case COND_DAY_EQ: case COND_DAY_NE: case COND_DAY_GT: case COND_DAY_LT: case COND_DAY_GE: case COND_DAY_LE:
        return Compare<int32_t>(op, static_cast<int32_t>(DateDay(dwToday)), LoadI32(c->abyRight));
    case COND_LASTDAY: {
        const PACKDATE d = dwToday;
        const int nDays = GetDaysInMonth(&d);
        // A month length of 0 makes the condition fail instead of being compared with the day. In
        // a month of 30 days it holds on day 30 alone.
        return nDays != 0 && static_cast<int>(DateDay(d)) == nDays;
    }
    case COND_MINUTE_EQ: case COND_MINUTE_NE: case COND_MINUTE_GT: case COND_MINUTE_LT: case COND_MINUTE_GE: case COND_MINUTE_LE:
        return Compare<int32_t>(op, static_cast<int32_t>(TimeMinute(wNow)), LoadI32(c->abyRight));
    case COND_WEEKDAY:
        if (dwIgnore & CONDIGNORE_WEEKDAY) return 1;
        // The right operand holds a 16-bit day condition and, 4 bytes in, a day offset from today;
        // an offset of 1 tests tomorrow.
        return CheckDayCondition(AddDays(dwToday, LoadI32(c->abyRight + 4)), LoadU16(c->abyRight)) ? 1 : 0;
    case COND_WEATHER: {
        if (dwIgnore & CONDIGNORE_WEATHER) return 1;
        const uint32_t dwDay = AddDays(dwToday, LoadI32(c->abyRight + 4));
        const int nWeather = GetWeather(dwDay);
        // The weather number is used as a bit position, so one condition can accept several kinds
        // of weather. Mask 0x06 holds for weather 1 and 2.
        return MaskHasBit(LoadU32(c->abyRight), nWeather);
    }
    case COND_TIMEBAND: {
        uint32_t dwDate = dwToday;
        uint16_t wTime = wNow;
        // Date and time are both passed by address, on local copies, so an hour offset can carry
        // into another day before the time band is looked up.
        OffsetDateTime(&dwDate, &wTime, LoadI32(c->abyRight + 4), TSU_HOUR);
        return MaskHasBit(LoadU32(c->abyRight), GetTimeBand(dwDate, wTime));
    }
    case COND_AFFECTION_LEVEL:
        return MaskHasBit(LoadU32(c->abyRight), GetAffectionLevel(LoadU32(c->abyRight + 4)));
    case COND_AFFECTION_HIGHEST:
    case COND_AFFECTION_LOWEST: {
        const int32_t nBest = k == COND_AFFECTION_HIGHEST ? FindMostAffectionate() : FindLeastAffectionate();
        if (nBest < 0) return 0;
        // Affection values are compared, not character numbers, so ties count. If the highest
        // value is 80, every character with 80 meets COND_AFFECTION_HIGHEST.
        return GetAffection(LoadU32(c->abyRight + 4)) == GetAffection(static_cast<uint32_t>(nBest));
    }
    case COND_FALSE: return 0;
    default: return 1;
    }
}

}  // namespace

int CheckCondition(const CONDITION* lpCondition, int32_t nPercent, const VBUFFER* lpStrings, uint32_t dwIgnore) {
    if (lpCondition == nullptr) return 1;
    if (nPercent == COND_PERCENT_DRAW) nPercent = DrawRandomPercent();
    // Depth counts the evaluations already under way. Calls entered at depth 0 to 15 are evaluated
    // and one entered at 16 holds at once, which ends a cycle in the game data instead of
    // exhausting the stack.
    if (g_nConditionDepth >= CONDITION_DEPTH_MAX) {
        DebugLog(5, "[WARNING] conditions nested deeper than %d levels: condition 0x%02X held untested\n",
                 CONDITION_DEPTH_MAX, lpCondition->byKind);
        return 1;
    }
    // The increment and decrement must stay paired around Evaluate. A return between them would
    // leave the depth raised for good and make later conditions hold untested too early.
    ++g_nConditionDepth;
    const int bHolds = Evaluate(lpCondition, nPercent, lpStrings, dwIgnore) ? 1 : 0;
    --g_nConditionDepth;
    return bHolds;
}

int CheckConditions(const CONDITION* lpConditions, uint32_t dwCount, const VBUFFER* lpStrings, uint32_t dwIgnore) {
    return CheckConditionsPercent(lpConditions, dwCount, COND_PERCENT_DRAW, lpStrings, dwIgnore);
}

int CheckConditionsPercent(const CONDITION* lpConditions, uint32_t dwCount, int32_t nPercent, const VBUFFER* lpStrings,
                           uint32_t dwIgnore) {
    // An empty list returns before the draw below, so it uses up no random number.
    if (lpConditions == nullptr || dwCount == 0) return 1;
    // Drawing here gives the whole list the same percent, so its probability conditions are not
    // independent. With bounds 30 and 50, both hold exactly when the percent is below 30.
    if (nPercent == COND_PERCENT_DRAW) nPercent = DrawRandomPercent();
    // Stops at the first condition that fails; the ones after it are not evaluated, so the order
    // of a list decides how much work is done.
    for (uint32_t i = 0; i < dwCount; ++i)
        if (!CheckCondition(&lpConditions[i], nPercent, lpStrings, dwIgnore)) return 0;
    return 1;
}
