// Game data in words, for the debug window's description of each executed command: list texts with
// the built-in labels, dates, times, spans and ranges, parameter references and parameter
// operations. Every function writes a zero-terminated code-page-936 text into the caller's buffer of
// the given size, cut at a character boundary, and returns the buffer. They read game data and sheet
// entries only, never a parameter's value, and change nothing.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "foundation/gamedate.h"
#include "gamedata/param_ops.h"
#include "gamedata/records.h"

// -1 gives "未设定"; an id with bit 31 set gives built-in label id & 0x7FFFFFFF (NULL past the last
// label); any other id the list's text at that index, NULL when there is none.
const char* GetListItemText(const VBUFFER* lpList, int32_t nId);

// Style 0 in words ("2002 年 5 月 7 日", "9 时 5 分"), style 1 in digits ("2002/05/07", "09:05");
// any other style gives an empty text.
char* FormatDate(PACKDATE date, char* lpBuffer, uint32_t dwSize, int nStyle);
char* FormatTime(PACKTIME time, char* lpBuffer, uint32_t dwSize, int nStyle);
// "清除" for a count of 0, else the count and the unit's word ("2 周之内").
char* FormatTimeSpan(TIMESPAN span, char* lpBuffer, uint32_t dwSize);
// From the first date to the second; a time range gives its start time only.
char* FormatDateRange(const PACKDATE adwDates[2], char* lpBuffer, uint32_t dwSize, int nStyle);
char* FormatTimeRange(const PACKTIME awTimes[2], char* lpBuffer, uint32_t dwSize, int nStyle);

// Names of parameters: "%04d：name" for a variable (its number within its type), "主角：name" for
// the player, "character：name" for a character's parameter, "event：已执行" for an event's flag;
// "未设定" without a sheet entry (or for an event that does not exist).
char* FormatVarParamName(uint32_t dwNumber, char* lpBuffer, uint32_t dwSize);
char* FormatPlayerParamName(uint32_t dwNumber, char* lpBuffer, uint32_t dwSize);
char* FormatCharParamName(uint32_t dwNumber, int32_t nCharacter, char* lpBuffer, uint32_t dwSize);
char* FormatEventDone(int32_t nEvent, char* lpBuffer, uint32_t dwSize);

// A parameter reference by its addressing and owner.
char* FormatParamRef(const PARAMREF* lpRef, char* lpBuffer, uint32_t dwSize);
// "[target] part-word", the operator and the operand of a parameter operation on a value of the type;
// texts of constants come from the string list.
char* FormatParamOperation(uint32_t dwType, const PARAMREF* lpTarget, const PARAMOPREC* lpOperation,
                           char* lpBuffer, uint32_t dwSize, const VBUFFER* lpStringList);

// 1 when the reference is incomplete (a placeholder text stands for it in the descriptions).
int IsParamRefUnset(const PARAMREF* lpRef);
