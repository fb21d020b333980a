/*
 * Moves packed dates and clock times one unit at a time, and builds spans, date differences,
 * nth-weekday dates and equinox tests around the same calendar rules. Single date steps leave the
 * weekday bits stale; NextDay and the span functions refresh them at the end through
 * UpdateWeekday. Date steps return 1 on success and 0 at the limits, years 1 and 9999, while clock
 * steps return 1 when they pass midnight, which the span code turns into a day step. Adding and
 * subtracting share that code through two tables of steps.
 */
#include "foundation/gamedate.h"

namespace {

constexpr uint32_t kMaxYear = 9999;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The weekday sits in the low five bits, so UpdateWeekday can replace it without unpacking the
// rest of the date.
constexpr PACKDATE kWeekdayMask = 0x1F;

// Replaces year, month and day, keeping the weekday bits.
void SetYmd(PACKDATE* lpDate, uint32_t year, uint32_t month, uint32_t day) {
    *lpDate = PackDate(year, month, day, DateWeekday(*lpDate));
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// Gives 0 for a year below 1 or a month outside 1 to 12. IncDay relies on this: no day fits a
// month of length 0, so it moves on to the next month.
int GetDaysOfMonth(int nYear, int nMonth) {
    if (nYear <= 0 || nMonth < 1 || nMonth > 12) return 0;
    if (nMonth == 2 && IsLeapYear(nYear)) return 29;
    return kMonthDays[nMonth - 1];
}

int GetDaysInMonth(const PACKDATE* lpDate) {
    return GetDaysOfMonth(static_cast<int>(DateYear(*lpDate)), static_cast<int>(DateMonth(*lpDate)));
}

int GetWeekday(int nYear, int nMonth, int nDay) {
    int64_t y = nYear, m = nMonth, d = nDay;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // The result 0 is Sunday. For 2000-01-01, m is 13 and y is 1999: 1 + 35 + 1999 + 499 - 19 + 4
    // = 2519, and 2519 % 7 = 6, a Saturday.
    int64_t w = (d + (13 * m + 8) / 5 + y + y / 4 - y / 100 + y / 400) % 7;
    // Only a date outside the calendar (year 0, month 0) can make the sum negative.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

void UpdateWeekday(PACKDATE* lpDate) {
    int w = GetWeekday(static_cast<int>(DateYear(*lpDate)), static_cast<int>(DateMonth(*lpDate)),
                       static_cast<int>(DateDay(*lpDate)));
    *lpDate = (*lpDate & ~kWeekdayMask) | static_cast<PACKDATE>(w);
}

int IncYear(PACKDATE* lpDate) {
    uint32_t y = DateYear(*lpDate);
    if (y >= kMaxYear) return 0;
    SetYmd(lpDate, y + 1, DateMonth(*lpDate), DateDay(*lpDate));
    return 1;
}

int DecYear(PACKDATE* lpDate) {
    uint32_t y = DateYear(*lpDate);
    if (y <= 1) return 0;
    SetYmd(lpDate, y - 1, DateMonth(*lpDate), DateDay(*lpDate));
    return 1;
}

// The day number is kept even when the new month is shorter: January 31 becomes February 31. From
// there IncDay gives March 1 and DecDay gives January 31.
int IncMonth(PACKDATE* lpDate) {
    uint32_t m = DateMonth(*lpDate);
    if (m >= 12) {
        // A failed year step returns before anything is written, so a date in December 9999 stays
        // as it was.
        if (!IncYear(lpDate)) return 0;
        SetYmd(lpDate, DateYear(*lpDate), 1, DateDay(*lpDate));
        return 1;
    }
    SetYmd(lpDate, DateYear(*lpDate), m + 1, DateDay(*lpDate));
    return 1;
}

int DecMonth(PACKDATE* lpDate) {
    uint32_t m = DateMonth(*lpDate);
    if (m <= 1) {
        if (!DecYear(lpDate)) return 0;
        SetYmd(lpDate, DateYear(*lpDate), 12, DateDay(*lpDate));
        return 1;
    }
    SetYmd(lpDate, DateYear(*lpDate), m - 1, DateDay(*lpDate));
    return 1;
}

int IncDay(PACKDATE* lpDate) {
    uint32_t day = DateDay(*lpDate);
    if (day + 1 <= static_cast<uint32_t>(GetDaysInMonth(lpDate))) {
        SetYmd(lpDate, DateYear(*lpDate), DateMonth(*lpDate), day + 1);
        return 1;
    }
    // The day goes to 1 only after the month step has succeeded; otherwise 9999-12-31 would fall
    // back to 9999-12-01.
    if (!IncMonth(lpDate)) return 0;
    SetYmd(lpDate, DateYear(*lpDate), DateMonth(*lpDate), 1);
    return 1;
}

int DecDay(PACKDATE* lpDate) {
    uint32_t day = DateDay(*lpDate);
    // Day 1 (or 0), or a day still past the month's end after the step, goes to the month before.
    if (day > 1 && day - 1 <= static_cast<uint32_t>(GetDaysInMonth(lpDate))) {
        SetYmd(lpDate, DateYear(*lpDate), DateMonth(*lpDate), day - 1);
        return 1;
    }
    if (!DecMonth(lpDate)) return 0;
    // The length is asked for after DecMonth, so it is that of the month just reached: 2024-03-01
    // gives 2024-02-29.
    SetYmd(lpDate, DateYear(*lpDate), DateMonth(*lpDate), static_cast<uint32_t>(GetDaysInMonth(lpDate)));
    return 1;
}

// The weekday is refreshed even when the date stands at its upper limit and 0 is returned.
int NextDay(PACKDATE* lpDate) {
    int r = IncDay(lpDate);
    UpdateWeekday(lpDate);
    return r;
}

// Returns the carry, not success: 1 means the clock went round to 0 and the caller still owes the
// date a day step.
int IncHour(PACKTIME* lpTime) {
    uint32_t h = TimeHour(*lpTime);
    if (h >= 23) {
        *lpTime = PackTime(0, TimeMinute(*lpTime));
        return 1;
    }
    *lpTime = PackTime(h + 1, TimeMinute(*lpTime));
    return 0;
}

int DecHour(PACKTIME* lpTime) {
    uint32_t h = TimeHour(*lpTime);
    if (h == 0) {
        *lpTime = PackTime(23, TimeMinute(*lpTime));
        return 1;
    }
    *lpTime = PackTime(h - 1, TimeMinute(*lpTime));
    return 0;
}

int IncMinute(PACKTIME* lpTime) {
    uint32_t m = TimeMinute(*lpTime);
    if (m >= 59) {
        *lpTime = PackTime(TimeHour(*lpTime), 0);
        // Passes on the hour's carry, so a minute step reports 1 only at midnight, not at each
        // full hour.
        return IncHour(lpTime);
    }
    *lpTime = PackTime(TimeHour(*lpTime), m + 1);
    return 0;
}

int DecMinute(PACKTIME* lpTime) {
    uint32_t m = TimeMinute(*lpTime);
    if (m == 0) {
        *lpTime = PackTime(TimeHour(*lpTime), 59);
        return DecHour(lpTime);
    }
    *lpTime = PackTime(TimeHour(*lpTime), m - 1);
    return 0;
}

namespace {

// The single steps one direction of a span uses.
struct StepSet {
    // The two clock steps return a midnight carry, the three date steps return success; StepHours
    // depends on that difference.
    int (*lpMinute)(PACKTIME*);
    int (*lpHour)(PACKTIME*);
    int (*lpDay)(PACKDATE*);
    int (*lpMonth)(PACKDATE*);
    int (*lpYear)(PACKDATE*);
};

constexpr StepSet kForward = {IncMinute, IncHour, IncDay, IncMonth, IncYear};
constexpr StepSet kBackward = {DecMinute, DecHour, DecDay, DecMonth, DecYear};

// Hour steps, each day carry or borrow one day step. Once a day step fails the date stands at its
// limit for good; the clock then only goes round, so whole days of remaining steps are skipped.
void StepHours(const StepSet& s, PACKDATE* lpDate, PACKTIME* lpTime, uint32_t dwCount) {
    for (uint32_t i = 0; i < dwCount; ++i) {
        if (s.lpHour(lpTime) && !s.lpDay(lpDate)) {
            // Every 24 hour steps bring the clock back to the same hour, so only the remainder
            // matters. Going 100 hours forward from 22:00 on 9999-12-31 fails at i = 1, and 98 %
            // 24 = 2 leaves the clock at 02:00.
            uint32_t left = (dwCount - i - 1) % 24;
            for (uint32_t k = 0; k < left; ++k) s.lpHour(lpTime);
            return;
        }
    }
}

// count steps of a date unit; once one fails the date stands at its limit and the rest would too.
void StepDates(int (*lpStep)(PACKDATE*), PACKDATE* lpDate, uint64_t qwCount) {
    for (uint64_t i = 0; i < qwCount; ++i)
        if (!lpStep(lpDate)) return;
}

void StepDateTime(const StepSet& s, PACKDATE* lpDate, PACKTIME* lpTime, int nUnit, uint32_t dwCount) {
    switch (nUnit) {
    case TSU_MINUTE:
        // Only the minutes beyond whole hours are stepped singly. For 150 minutes from 23:50, 30
        // minute steps give 00:20 and one day step, then 2 hour steps give 02:20.
        for (uint32_t i = 0; i < dwCount % 60; ++i)
            if (s.lpMinute(lpTime)) s.lpDay(lpDate);
        StepHours(s, lpDate, lpTime, dwCount / 60);
        break;
    case TSU_HOUR:
        StepHours(s, lpDate, lpTime, dwCount);
        break;
    case TSU_DAY:
        StepDates(s.lpDay, lpDate, dwCount);
        break;
    case TSU_WEEK:
        // The product is formed in 64 bits, since seven times a large 32-bit count would wrap.
        StepDates(s.lpDay, lpDate, uint64_t{7} * dwCount);
        break;
    case TSU_MONTH:
        StepDates(s.lpMonth, lpDate, dwCount);
        break;
    case TSU_YEAR:
        StepDates(s.lpYear, lpDate, dwCount);
        break;
    default:
        break;
    }
    // One refresh after all steps is enough because no step reads the weekday; an unknown unit
    // changes nothing else.
    UpdateWeekday(lpDate);
}

}  // namespace

void AddDateTimeUnits(PACKDATE* lpDate, PACKTIME* lpTime, int nUnit, uint32_t dwCount) {
    StepDateTime(kForward, lpDate, lpTime, nUnit, dwCount);
}

void SubDateTimeUnits(PACKDATE* lpDate, PACKTIME* lpTime, int nUnit, uint32_t dwCount) {
    StepDateTime(kBackward, lpDate, lpTime, nUnit, dwCount);
}

void AddDateTime(PACKDATE* lpDate, PACKTIME* lpTime, const TIMESPAN* lpSpan) {
    AddDateTimeUnits(lpDate, lpTime, lpSpan->byUnit, lpSpan->byCount);
}

void SubDateTime(PACKDATE* lpDate, PACKTIME* lpTime, const TIMESPAN* lpSpan) {
    SubDateTimeUnits(lpDate, lpTime, lpSpan->byUnit, lpSpan->byCount);
}

// A count of 0 leaves everything alone, even the weekday bits.
void ShiftDateTime(PACKDATE* lpDate, PACKTIME* lpTime, int nUnit, int nCount) {
    if (nCount > 0) {
        AddDateTimeUnits(lpDate, lpTime, nUnit, static_cast<uint32_t>(nCount));
    } else if (nCount < 0) {
        // The magnitude in unsigned arithmetic, so that INT_MIN does not overflow.
        SubDateTimeUnits(lpDate, lpTime, nUnit, 0u - static_cast<uint32_t>(nCount));
    }
}

void DiffDate(const PACKDATE* lpA, const PACKDATE* lpB, int* lpYears, int* lpMonths, int* lpDays) {
    PACKDATE a = *lpA, b = *lpB;
    if (a == b) {
        *lpYears = *lpMonths = *lpDays = 0;
        return;
    }
    int sign = a > b ? 1 : -1;
    // The packed values are compared as plain numbers, which needs year, month and day to be
    // packed in that order from the top. The difference is taken as later minus earlier, and the
    // sign is applied at the end.
    PACKDATE later = a > b ? a : b;
    PACKDATE earlier = a > b ? b : a;
    int ly = static_cast<int>(DateYear(later)), lm = static_cast<int>(DateMonth(later));
    int years = ly - static_cast<int>(DateYear(earlier));
    int months = lm - static_cast<int>(DateMonth(earlier));
    if (months < 0) {
        months += 12;
        years -= 1;
    }
    // From 2023-12-25 to 2024-03-10 the months are 3 - 12 + 12 = 3 and the years 0. The days are
    // 10 - 25 = -15, plus the 29 of February = 14, which leaves 2 months and 14 days.
    int days = static_cast<int>(DateDay(later)) - static_cast<int>(DateDay(earlier));
    if (days < 0) {
        // One borrow of the length of the month before the later date's month.
        days += lm == 1 ? GetDaysOfMonth(ly - 1, 12) : GetDaysOfMonth(ly, lm - 1);
        months -= 1;
        if (months < 0) {
            months += 12;
            years -= 1;
        }
    }
    *lpYears = years * sign;
    *lpMonths = months * sign;
    *lpDays = days * sign;
}

// The rule holds the weekday in bits 0 to 4, the week number in bits 5 to 7 and the month in bits
// 8 to 11; the year comes from the date. A bad month leaves the date untouched, but the later
// failures leave it on the first of the month.
int SetNthWeekday(PACKDATE* lpDate, const NTHWEEKDAY* lpRule) {
    uint32_t w = *lpRule & 0x1F;
    uint32_t n = (*lpRule >> 5) & 0x07;
    uint32_t month = (*lpRule >> 8) & 0x0F;
    if (month < 1 || month > 12) return 0;
    uint32_t year = DateYear(*lpDate);
    int w1 = GetWeekday(static_cast<int>(year), static_cast<int>(month), 1);
    *lpDate = PackDate(year, month, 1, static_cast<uint32_t>(w1));
    // Week 0 has no day in the month.
    if (n == 0) return 0;
    // A weekday before that of the 1st first occurs a week later. January 2024 starts on a Monday
    // (w1 = 1): the second Monday is 7 + 1 - 1 + 1 = 8, the first Sunday 7 + 0 - 1 + 1 = 7. A
    // fifth Sunday would be day 35 and is refused below.
    int64_t day = static_cast<int64_t>(w) >= w1 ? (int64_t{n} - 1) * 7 + w - w1 + 1 : int64_t{n} * 7 + w - w1 + 1;
    if (day < 1 || day > GetDaysOfMonth(static_cast<int>(year), static_cast<int>(month))) return 0;
    *lpDate = PackDate(year, month, static_cast<uint32_t>(day), static_cast<uint32_t>(w1));
    return 1;
}

namespace {

int IsEquinoxDay(const PACKDATE* lpDate, uint32_t month, double dFactor, double dOffset) {
    int64_t y = DateYear(*lpDate);
    if (y < 1900 || y > 2099 || DateMonth(*lpDate) != month) return 0;
    // The integer division y / 4 takes out the leap days, and the cast drops the fraction. For
    // March 2024: 490.658 - 506 + 35.84 = 20.498, so day 20. The constants are used for 1900 to
    // 2099 only; other years give 0.
    int day = static_cast<int>(dFactor * static_cast<double>(y) - static_cast<double>(y / 4) + dOffset);
    return static_cast<int>(DateDay(*lpDate)) == day ? 1 : 0;
}

}  // namespace

int IsVernalEquinoxDay(const PACKDATE* lpDate) { return IsEquinoxDay(lpDate, 3, 0.24242, 35.84); }

int IsAutumnalEquinoxDay(const PACKDATE* lpDate) { return IsEquinoxDay(lpDate, 9, 0.24204, 39.01); }
