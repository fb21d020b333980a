// The game clock: between events it advances the game by minutes, hours or days until something is
// due (a missed appointment, a calendar event, the hourly command schedule, a map move) and starts
// it, or ends the game past its end stamp.
#pragma once

#include <cstdint>

#include "gamedata/records.h"

// Sets the main task's next state (event start, command input, map screen or game over).
void ClockCheckCommandType();
// 1 when the stamp is before the end, -1 when equal, 0 when after; the out stamp gets the earlier.
int CheckGameEnd(uint32_t dwEndDate, uint16_t wEndTime, uint32_t dwDate, uint16_t wTime, uint32_t* lpOutDate,
                 uint16_t* lpOutTime);
// The command-schedule entry for the date's day kind and the time's hour, or NULL.
const uint8_t* FindCommandSchedule(uint32_t dwDate, uint16_t wTime);
// Item i of the schedule block (NULL beyond the items or for an empty item).
const uint8_t* GetCommandScheduleEntry(uint32_t dwIndex);
// The day kind of the schedule: 7 for a holiday that is not a Sunday, else the weekday.
uint32_t GetCommandScheduleDayKind(uint32_t dwDate);
// The step an event needs before it can become due: 0 a minute, 1 an hour, 2 a day.
int GetEventTimeStep(const EVTSCHDL* lpSchedule, int bTimingOk, int bDateOk);
// The character's position in the character list, -1 for an invalid character.
int32_t GetChrListPlace(uint32_t dwCharacter);

// Tests and fuzzing: a bound on the passes of one search (0: none; reaching it ends the search as
// a game over) and the passes of the last search.
void SetClockPassLimit(uint32_t dwPasses);
uint32_t GetClockPassCount();
// Tests: the once-per-run warnings and the pass bound as at start.
void ResetClockForTest();
