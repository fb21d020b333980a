// The computer's local date and time, behind a replaceable clock so that tests can fix the time.
#pragma once

#include <cstdint>

struct LOCALCLOCKTIME {
    uint32_t nYear;    // e.g. 2001
    uint32_t nMonth;   // 1-12
    uint32_t nDay;     // 1-31
    uint32_t nHour;    // 0-23
    uint32_t nMinute;  // 0-59
    uint32_t nSecond;  // 0-60
};

// The local time now, from the installed clock.
LOCALCLOCKTIME LocalClockNow();

// Replaces the clock; returns the previous one. NULL restores the real clock.
using LocalClockSource = LOCALCLOCKTIME (*)();
LocalClockSource LocalClockSetSource(LocalClockSource lpfnSource);

// The real clock: the host's local time.
LOCALCLOCKTIME LocalClockReal();
