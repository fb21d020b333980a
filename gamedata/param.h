// The parameter store: typed parameters of variables, the player, the characters and the events,
// defined by the sheet blocks of the game file and held in the runtime value copies.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

// Value types.
enum : uint32_t {
    PARAMTYPE_SWITCH = 0,
    PARAMTYPE_NUMBER = 1,
    PARAMTYPE_STRING = 2,
    PARAMTYPE_DATE = 3,
    PARAMTYPE_TIME = 4,
    PARAMTYPE_COUNTER = 5,
    PARAMTYPE_MEMO = 7,
};

inline constexpr uint32_t PARAM_STRING_SLOT = 132;     // bytes of a string slot
inline constexpr uint32_t PARAM_STRING_MAX = 131;      // text bytes a slot holds
inline constexpr uint32_t SAFESTRCOPY_MAX = 519;
inline constexpr uint32_t SYSVAR_BASE = 3400;

// Character parameters the run time itself uses.
enum : uint32_t {
    CHRPARAM_AFFECTION = 16,
    CHRPARAM_AGE = 24,
    CHRPARAM_BIRTHDAY = 32,
    CHRPARAM_CONTACTDATE = 36,
    CHRPARAM_PERIODDATE = 37,
    CHRPARAM_APPOINTMENT = 59,
};

// Type and offset of a sheet entry.
inline uint32_t ParamDefType(const PARAMDEF* d) { return d->dwTypeOffset >> 24 & 0x1F; }
inline uint32_t ParamDefOffset(const PARAMDEF* d) { return d->dwTypeOffset & 0x00FFFFFF; }

// Bytes of a value of the type, 0 for a type that matches nothing.
uint32_t GetParamTypeSize(uint32_t dwType);

struct PARAMRANGE {
    uint32_t dwBase;
    uint32_t dwCount;
};
extern const PARAMRANGE g_VarNumberRange[8];
extern const PARAMRANGE g_PlayerParamRange[8];
extern const PARAMRANGE g_CharParamRange[8];

// Four buffers per owner kind: sheet, names, runtime values, runtime memo list (NULL: none).
enum : uint32_t { PARAMSTORE_SHEET = 0, PARAMSTORE_NAMES = 1, PARAMSTORE_VALUES = 2, PARAMSTORE_MEMO = 3 };
extern VBUFFER* const g_ParamStoreTable[16];

// Sheets and names.
const PARAMDEF* FindSheetEntry(uint32_t dwNumber, const VBUFFER* lpSheet);
const PARAMDEF* GetVarParamDef(uint32_t dwNumber);
const PARAMDEF* GetPlayerParamDef(uint32_t dwNumber);
const PARAMDEF* GetCharParamDef(uint32_t dwNumber);
const char* GetVarParamName(uint32_t dwNumber);
const char* GetPlayerParamName(uint32_t dwNumber);
const char* GetCharParamName(uint32_t dwNumber);
int32_t VarIndexToNumber(uint32_t dwIndex, uint32_t dwType);
int32_t PlayerIndexToNumber(uint32_t dwIndex, uint32_t dwType);
int32_t VarNumberToIndex(uint32_t dwNumber);
const PARAMDEF* GetParamRefDef(const PARAMREF* lpRef);

// Core. GetParamSlot finds the slot of a value of the type for an owner, number and character
// (characters only), fills computed values, and returns it, or NULL; lppItem and lppDef, when
// given, receive the value item and the sheet entry.
uint8_t* GetParamSlot(uint32_t dwType, uint32_t dwKind, uint32_t dwNumber, uint32_t dwCharacter,
                      uint8_t** lppItem = nullptr, const PARAMDEF** lppDef = nullptr);
// The effective number (and character) of a reference asked as the type; -1 when it does not resolve.
int32_t ResolveParamRef(uint32_t dwType, const PARAMREF* lpRef, int32_t* lpCharacter);
uint8_t* GetParamValuePtr(uint32_t dwType, const PARAMREF* lpRef, uint8_t** lppItem = nullptr,
                          const PARAMDEF** lppDef = nullptr);

// Typed access; a reference that does not resolve reads as 0 or NULL and writes nothing.
int GetSwitchParam(const PARAMREF* lpRef);
void SetSwitchParam(const PARAMREF* lpRef, int bOn);
int32_t GetNumberParam(const PARAMREF* lpRef);
void SetNumberParam(const PARAMREF* lpRef, int32_t nValue);
const char* GetStringParam(const PARAMREF* lpRef);
void SetStringParam(const PARAMREF* lpRef, const char* lpszText);
DATESLOT* GetDateParam(const PARAMREF* lpRef);
void SetDateParam(const PARAMREF* lpRef, uint32_t dwDate);
TIMESLOT* GetTimeParam(const PARAMREF* lpRef);
COUNTERVALUE* GetCounterParam(const PARAMREF* lpRef);
int IsCounterParamDue(const PARAMREF* lpRef);
const char* GetMemoParamText(const PARAMREF* lpRef);
VBUFFER* GetParamMemoList(const PARAMREF* lpRef);

// Counters.
int IsCounterDue(COUNTERVALUE* lpCounter);
int RestartCounter(COUNTERVALUE* lpCounter);

// Text copies that never split a double-byte character.
int IsMemoryOverlap(const void* a, uint32_t dwLengthA, const void* b, uint32_t dwLengthB);
char* SafeStrCopy(char* lpDest, const char* lpSource, int32_t nMax);

// The date with its weekday recomputed (0, no date, stays 0).
uint32_t PackDateWithWeekday(uint32_t dwDate);
