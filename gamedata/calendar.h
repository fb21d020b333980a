// The calendar rules shared by the clock, the conditions, the appointment commands and the weather:
// stamps, date ranges and time windows, the special days of the game's calendar, the appointments
// and the search of an event list for the first event that may run now.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

#pragma pack(push, 1)
// An appointment (save block 35): character, map spot, date (weekday kept correct), time.
struct APPOINTMENT {
    uint32_t dwCharacter;
    uint32_t dwSpot;
    uint32_t dwDate;  // PACKDATE
    uint32_t dwTime;  // PACKTIME in a u32
};
#pragma pack(pop)
static_assert(sizeof(APPOINTMENT) == 16);

inline constexpr uint32_t APPOINTMENT_MAX = 256;
// The appointments in the order of registration (made by the game preparation).
extern VBUFFER g_Appointments;
int CreateAppointments();

// Flags of a special-day record.
enum : uint8_t {
    HOLIDAY_REST = 0x01,
    HOLIDAY_WEATHER = 0x04,
};

// Stamps: 1 when a is later, -1 when earlier, 0 when equal (dates as whole u32 values, then times).
int CompareDateTime(uint32_t dwDateA, uint16_t wTimeA, uint32_t dwDateB, uint16_t wTimeB);
int IsTimeInWindow(const TIMEWINDOW* lpWindow, uint16_t wTime);
// The date without its weekday bits inside the range (both ends, also without weekday bits) and,
// with a window, the time inside it.
int IsEventDateValid(const DATERANGE* lpRange, const TIMEWINDOW* lpWindow, uint32_t dwDate, uint16_t wTime);
// The date's month-day value (month << 5 | day) inside the range, both ends included; no wrap.
int IsDayInYearRange(const uint16_t* lpRange, uint32_t dwDate);
// first <= date <= second, after the weekdays of all three are recomputed.
int IsDateInRange(uint32_t dwFirst, uint32_t dwSecond, uint32_t dwDate);

// The first special-day record whose flags share a bit with the mask, whose condition holds and
// whose rule matches the date; NULL when none or for year 0. A search started while another search
// sharing a mask bit runs finds nothing (a weather day and a rest day asking each other).
const HOLIDAY* FindHoliday(uint32_t dwDate, uint32_t dwMask);
int IsHoliday(uint32_t dwDate);
// 1 for a Sunday, else IsHoliday.
int IsRestDay(uint32_t dwDate);

void ClearAppointments();
// 1 after appending; 0 when 256 exist or the character or the spot is not valid.
int RegisterAppointment(uint32_t dwCharacter, uint32_t dwSpot, uint32_t dwDate, uint16_t wTime);
// The first appointment of the character (-1 any) matching the stamp: exact, its date equal and,
// with a time, its time equal; else strictly earlier. With bRemove the match is copied into a
// static record, deleted from the list and the copy returned.
const APPOINTMENT* FindAppointment(int32_t nCharacter, uint32_t dwDate, const uint16_t* lpTime, int bExact,
                                   int bRemove);

// The first schedule of the event list for the owner and spot (-1 any) that may run at the stamp.
EVTSCHDL* SearchEventList(uint32_t dwList, int32_t nOwner, int32_t nSpot, uint32_t dwDate, uint16_t wTime);
