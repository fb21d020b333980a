// The event commands that open the input screens (number, string, calendar, character list,
// protagonist information, profile), the caption every screen shows, and the number screen's input
// and the protagonist's storing that their task states run.
#pragma once

#include <cstdint>

struct ACTNUMINPUT;
struct ACTPROFILEINPUT;

// The decimal digits of |n|, 1 for 0.
int CountDigits(int32_t n);
// One frame of the number screen: 1 while it stays, 0 when confirmed (the value stored).
int NumberInputUpdate(ACTNUMINPUT* lpScreen);
// The enabled fields of the protagonist screen into the player's parameters.
void StoreProfileInput(const ACTPROFILEINPUT* lpScreen);

int CmdInputNumber(const uint8_t* lpCommand);
int CmdInputString(const uint8_t* lpCommand);
int CmdCalendarScreen(const uint8_t* lpCommand);
int CmdCallCharacterScreen(const uint8_t* lpCommand);
int CmdInputPlayerInfo(const uint8_t* lpCommand);
int CmdShowProfile(const uint8_t* lpCommand);

// The first month a calendar shows (day 1) for today and a range.
uint32_t CalendarFirstMonth(uint32_t dwToday, uint32_t dwStart, uint32_t dwEnd);
