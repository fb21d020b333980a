// Parameter operations: the seven parameter commands of an event change one parameter, a range of
// variables, every character's parameter or every event's flag, by an operation with an operand,
// with the rules of the value type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/gamedate.h"
#include "gamedata/evcmd.h"
#include "gamedata/records.h"

// Operations (byte 0 of the operation part). Any other value changes nothing.
enum : uint8_t {
    PARAMOP_SET = 0x80,
    PARAMOP_ADD = 0x81,  // concatenation for strings and memos
    PARAMOP_SUB = 0x82,
    PARAMOP_MUL = 0x83,
    PARAMOP_DIV = 0x84,
    PARAMOP_MOD = 0x85,
    PARAMOP_ON = 0x90,
    PARAMOP_OFF = 0x91,
    PARAMOP_NOT = 0x92,
};

// Operand kinds (byte 1).
enum : uint8_t {
    PARAMOPND_CONST = 0,
    PARAMOPND_RANDOM = 1,
    PARAMOPND_PARAM = 2,
    PARAMOPND_TIMER = 3,
};

// Parts of a date, time or counter (bytes 2 and 3).
enum : uint8_t {
    PARAMPART_WHOLE = 0,
    PARAMPART_YEAR = 1,
    PARAMPART_MONTH = 2,
    PARAMPART_DAY = 3,
    PARAMPART_WEEKDAY = 4,  // operand part only
    PARAMPART_HOUR = 1,
    PARAMPART_MINUTE = 2,
    PARAMPART_COUNT = 1,
};

#pragma pack(push, 1)
// The operation part of a parameter command.
struct PARAMOPREC {
    uint8_t byOperation;    // PARAMOP_*
    uint8_t byOperandKind;  // PARAMOPND_*
    uint8_t byTargetPart;
    uint8_t byOperandPart;
    // A constant (i32, PACKDATE, PACKTIME, TIMESPAN or a text id of the event), a random range
    // {i32 low, i32 high}, the first 12 bytes of a PARAMREF, or a u16 timer number.
    uint8_t abyOperand[12];
};
static_assert(sizeof(PARAMOPREC) == 16);
static_assert(offsetof(PARAMOPREC, abyOperand) == 4);

// A parameter command record (0x1100-0x1105, 0x1107).
struct PARAMCMD {
    CMDHEAD head;
    PARAMREF target;
    PARAMOPREC op;
};
static_assert(sizeof(PARAMCMD) == 36);
static_assert(offsetof(PARAMCMD, target) == 4 && offsetof(PARAMCMD, op) == 20);
#pragma pack(pop)

// Buffers of the operand texts.
inline constexpr uint32_t PARAMOP_STRING_BUFFER = 132;    // a string operand: at most 131 bytes
inline constexpr uint32_t PARAMOP_CONCAT_BUFFER = 264;    // a concatenated string: at most 263 bytes
inline constexpr uint32_t PARAMOP_MEMO_BUFFER = 32768;    // a memo operand or result: at most 32767

// The value handed from the operand to the operation: a number, or a text, date, time or span.
union PARAMOPVALUE {
    int32_t nValue;
    const char* lpszText;
    const uint32_t* lpDate;
    const uint16_t* lpTime;
    const TIMESPAN* lpSpan;
};

// One per command code: evaluate the operand and run the operation over the targets.
void ExecuteSwitchParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);
void ExecuteNumberParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);
void ExecuteStringParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);
void ExecuteDateParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);
void ExecuteTimeParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);
void ExecuteCounterParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);
void ExecuteMemoParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);

// Expands the target (every character, every event, a range of variables, or one reference) and
// calls DispatchParamOp per single parameter.
void OperateParamTargets(uint32_t dwType, const PARAMREF* lpTarget, const PARAMOPREC* lpOp, PARAMOPVALUE value);
// Runs the operation of the value type on one reference (type 6 and others: nothing).
void DispatchParamOp(uint32_t dwType, const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value);

void SwitchParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, int32_t nValue);
void NumberParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, int32_t nValue);
void StringParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, const char* lpszText);
void DateParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value);
void TimeParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value);
void CounterParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value);
void MemoParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, const char* lpszText);

// The random operand: low + (rand() * (high - low + 1)) / 32768, in 64 bits, truncated toward zero.
int32_t RandomInRange(int32_t nLow, int32_t nHigh, int32_t nDraw);

// Calls of the parameter operations into the engine and the screens, installed at start-up. While
// a member is NULL: texts of the event are empty, a timer gives no operand and no widget is
// redrawn.
struct PARAMOPHOOKS {
    // The text with the id in the event's string list (event -1: the active event); never NULL.
    const char* (*GetEvtString)(int32_t nEvent, int32_t nId);
    // 1 and the elapsed milliseconds of the event timer, or 0 when there is none.
    int (*GetTimerElapsed)(uint32_t dwTimer, int32_t* lpElapsed);
    // Lays out the caption of the command-panel widget with the id again.
    void (*RedrawMemoWidget)(uint32_t dwWidgetId);
};
extern PARAMOPHOOKS g_ParamOpHooks;
// Installs the hooks; returns the previous set.
PARAMOPHOOKS SetParamOpHooks(const PARAMOPHOOKS& hooks);
