// Descriptions of executed event commands for the debug window: one line per command, "＞  ", two
// spaces per block level (at most 8 levels), the command's name and its arguments in words taken from
// the game data. Descriptions read the game data and never change it or any parameter.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

inline constexpr uint32_t DESCRIBE_ARGS_MAX = 511;  // bytes of the argument text
inline constexpr uint32_t DESCRIBE_LINE_MAX = 518;  // bytes of a line, so that its LF fits the log
inline constexpr int32_t DESCRIBE_LEVEL_MAX = 1 << 20;  // the stored level saturates here

// Logs the line of the command (the interpreter's checked record of dwLength bytes) at level 5 with
// the indentation state of the active task. NULL resets the state of every task. Nothing happens
// while the log has no sink (an ordinary run).
void LogEventCommand(const uint8_t* lpCommand, uint32_t dwLength);

// Builds the line of the command into lpOut (DESCRIBE_LINE_MAX + 1 bytes), updating the level and
// the pending increase; texts of the command are items of the string list. Reads nothing outside the
// record: a field past its end leaves its part of the text empty.
char* DescribeEventCommand(char* lpOut, const uint8_t* lpCommand, uint32_t dwLength, int32_t* lpLevel,
                           int32_t* lpPending, const VBUFFER* lpStrings);

// The text of one condition (dwLength bytes of it are readable); lpszString, when given, is the text
// of a string comparison, else the game's condition strings are used. An unknown kind gives "".
char* DescribeCondition(const uint8_t* lpCondition, uint32_t dwLength, const char* lpszString, char* lpOut,
                        uint32_t dwSize);

// Names of settings, written into dst (dwSize bytes).
char* GetDisplayFileName(char* lpDst, uint32_t dwSize, const char* lpszPath);
char* GetPictureSettingName(const uint8_t* lpSetting, uint32_t dwLength, char* lpDst, uint32_t dwSize);
char* GetSoundSettingName(const uint8_t* lpOrder, uint32_t dwLength, char* lpDst, uint32_t dwSize);
char* GetMovieSettingName(const uint8_t* lpSetting, uint32_t dwLength, char* lpDst, uint32_t dwSize);
char* GetCDDATrackName(uint32_t dwTrack, char* lpDst, uint32_t dwSize);
const char* GetUnsetSettingName();
const char* GetStopSettingName();

// The name tables of the descriptions ("" or "无" for values without a name, as each table says).
const char* GetScreenEffectName(int32_t nEffect);
const char* GetTransitionName(int32_t nTransition);
const char* GetKeySlotName(int32_t nSlot);
const char* GetCursorRowName(uint32_t dwRow);
const char* GetPositionName(uint16_t wCode);
