// Game dates and times: packed calendar dates and clock times, stepped, added, subtracted, compared
// and diffed as the game clock, counters, appointments and holidays expect. Gregorian calendar for
// every year. Values from save files and game data may hold any bits: every operation gives a
// defined result for them and reads nothing outside its tables.
#pragma once

#include <cstdint>

// bits 0-4 weekday (0 Sunday), 5-9 day, 10-13 month, 14-31 year (0: no date). Packed dates compare
// as unsigned integers in date order; 9999/12/31 is the latest date.
typedef uint32_t PACKDATE;
// bits 0-5 minute, 6-15 hour.
typedef uint16_t PACKTIME;
// bits 0-4 weekday (0 Sunday), 5-7 week number (1 = first), 8-11 month.
typedef uint16_t NTHWEEKDAY;

enum {
    TSU_MINUTE = 0,
    TSU_HOUR = 1,
    TSU_DAY = 2,
    TSU_WEEK = 3,
    TSU_MONTH = 4,
    TSU_YEAR = 5,
};

// A span: the unit, then the count.
struct TIMESPAN {
    uint8_t byUnit;
    uint8_t byCount;
};
static_assert(sizeof(TIMESPAN) == 2);

// Field access. Packing keeps each value within its field's width.
constexpr uint32_t DateYear(PACKDATE d) { return d >> 14; }
constexpr uint32_t DateMonth(PACKDATE d) { return (d >> 10) & 0x0F; }
constexpr uint32_t DateDay(PACKDATE d) { return (d >> 5) & 0x1F; }
constexpr uint32_t DateWeekday(PACKDATE d) { return d & 0x1F; }
constexpr PACKDATE PackDate(uint32_t year, uint32_t month, uint32_t day, uint32_t weekday = 0) {
    return (year & 0x3FFFF) << 14 | (month & 0x0F) << 10 | (day & 0x1F) << 5 | (weekday & 0x1F);
}
constexpr uint32_t TimeHour(PACKTIME t) { return t >> 6; }
constexpr uint32_t TimeMinute(PACKTIME t) { return t & 0x3F; }
constexpr PACKTIME PackTime(uint32_t hour, uint32_t minute) {
    return static_cast<PACKTIME>((hour & 0x3FF) << 6 | (minute & 0x3F));
}

// Queries.
int GetDaysInMonth(const PACKDATE* lpDate);  // 0 for year 0 or a month outside 1-12
int GetDaysOfMonth(int nYear, int nMonth);    // likewise
int GetWeekday(int nYear, int nMonth, int nDay);  // 0 Sunday .. 6 Saturday
void UpdateWeekday(PACKDATE* lpDate);
// The signed difference a - b in years, months and days.
void DiffDate(const PACKDATE* lpA, const PACKDATE* lpB, int* lpYears, int* lpMonths, int* lpDays);
// 1 and the date set to the rule's day in the date's year, or 0 (date at day 1 of the rule's month;
// unchanged when the rule's month is outside 1-12).
int SetNthWeekday(PACKDATE* lpDate, const NTHWEEKDAY* lpRule);
int IsVernalEquinoxDay(const PACKDATE* lpDate);
int IsAutumnalEquinoxDay(const PACKDATE* lpDate);

// Single steps: the weekday is left as it was; 1 when the step was made, 0 at the limit.
int IncYear(PACKDATE* lpDate);
int DecYear(PACKDATE* lpDate);
int IncMonth(PACKDATE* lpDate);  // the day number is kept, even past the new month's length
int DecMonth(PACKDATE* lpDate);
int IncDay(PACKDATE* lpDate);
int DecDay(PACKDATE* lpDate);
int NextDay(PACKDATE* lpDate);  // IncDay, then UpdateWeekday
// 1 when the hour wrapped (the day carry or borrow), else 0.
int IncHour(PACKTIME* lpTime);
int DecHour(PACKTIME* lpTime);
// 1 when the step carried or borrowed through the hour into the day, else 0.
int IncMinute(PACKTIME* lpTime);
int DecMinute(PACKTIME* lpTime);

// Spans: count steps of the unit, then UpdateWeekday. A step that meets a date limit stops moving the
// date while the remaining steps run.
void AddDateTimeUnits(PACKDATE* lpDate, PACKTIME* lpTime, int nUnit, uint32_t dwCount);
void SubDateTimeUnits(PACKDATE* lpDate, PACKTIME* lpTime, int nUnit, uint32_t dwCount);
void AddDateTime(PACKDATE* lpDate, PACKTIME* lpTime, const TIMESPAN* lpSpan);
void SubDateTime(PACKDATE* lpDate, PACKTIME* lpTime, const TIMESPAN* lpSpan);
// Adds for a positive count, subtracts its magnitude for a negative one, does nothing for 0.
void ShiftDateTime(PACKDATE* lpDate, PACKTIME* lpTime, int nUnit, int nCount);
