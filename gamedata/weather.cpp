// Weather codes: the draw from the month's percentages and the 64-day window of the play record.
#include "gamedata/weather.h"

#include <cstring>

#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/calendar.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"

namespace {

// The low five bits of a packed date are masked off before dates are compared, so a date with its
// weekday filled in equals the same day without it.
constexpr uint32_t kWeekdayBits = 0x1F;
// The window moves so that it starts this many days before the current date.
constexpr uint8_t kWindowLead = 32;
// A shift further than this clears the window.
constexpr uint32_t kShiftMax = 62;

// The month's five percentages, or NULL (no settings, or a month outside 1-12).
const uint8_t* MonthPercentages(uint32_t dwDate) {
    const uint32_t m = DateMonth(dwDate);
    const SYSSETTING* sys = GetSysSetting();
    if (sys == nullptr || m < 1 || m > 12) return nullptr;
    return sys->aMonth[m - 1].abyWeather;
}

// The code the percentages choose for one draw, or 255 when they add up to too little.
int DrawFromPercentages(const uint8_t* p) {
    // Each share is subtracted until the draw falls inside one. With shares 50, 20 and 30, a draw
    // of 60 is not below 50, becomes 10, is below 20 and gives code 1.
    int32_t r = DrawRandomPercent();
    for (int i = 0; i < 5; ++i) {
        if (r < p[i]) return i;
        r -= p[i];
    }
    return WEATHER_UNDRAWN;
}

// Days from a to b (a <= b expected) stepping a forward, at most nMax steps; -1 when not reached.
int CountDays(uint32_t a, uint32_t b, int nMax) {
    a &= ~kWeekdayBits;
    b &= ~kWeekdayBits;
    // The bound is inclusive, so a distance of exactly nMax is still found.
    for (int d = 0; d <= nMax; ++d) {
        if (a == b) return d;
        PACKDATE next = a;
        if (!IncDay(&next)) return -1;
        // The mask is applied again after every step because the equality test works on bare
        // dates.
        a = next & ~kWeekdayBits;
    }
    return -1;
}

}  // namespace

int DrawWeather(uint32_t dwDate) {
    if (const HOLIDAY* h = FindHoliday(dwDate, HOLIDAY_WEATHER)) return h->byWeather;
    const uint8_t* p = MonthPercentages(dwDate);
    if (p == nullptr) return 0;
    const int code = DrawFromPercentages(p);
    // A missing table or shares that add up to too little end as 0 here, whereas SetWeather stores
    // 255 in those cases.
    return code == WEATHER_UNDRAWN ? 0 : code;
}

int GetWeatherDayIndex(uint32_t dwDate, uint32_t dwFirst) {
    const uint32_t d = dwDate & ~kWeekdayBits, f = dwFirst & ~kWeekdayBits;
    // This relies on a later date being the larger packed number; the count then always steps
    // forward from the earlier one.
    if (d >= f) {
        const int n = CountDays(f, d, 64);
        return n < 0 ? 64 : n;
    }
    const int n = CountDays(d, f, 64);
    return n < 0 ? -64 : -n;
}

int IsInWeatherWindow(uint32_t dwDate) {
    const PLAYDATA* play = GetPlayData();
    if (play == nullptr) return 0;
    const int i = GetWeatherDayIndex(dwDate, play->dwWeatherBase);
    return i >= 0 && i < static_cast<int>(WEATHER_WINDOW_DAYS) ? 1 : 0;
}

int SetWeather(uint32_t dwDate, uint8_t byCode) {
    PLAYDATA* play = GetPlayData();
    if (play == nullptr) return 0;
    const int i = GetWeatherDayIndex(dwDate, play->dwWeatherBase);
    if (i < 0 || i >= static_cast<int>(WEATHER_WINDOW_DAYS)) return 0;
    // A redraw uses the month's shares alone and does not look for a special day. Without shares
    // the day stays undrawn.
    if (byCode == WEATHER_UNDRAWN) {
        const uint8_t* p = MonthPercentages(dwDate);
        byCode = p ? static_cast<uint8_t>(DrawFromPercentages(p)) : WEATHER_UNDRAWN;
    }
    play->abyWeather[i] = byCode;
    return 1;
}

int GetWeatherEx(uint32_t dwDate, uint8_t* lpCode) {
    uint8_t code;
    int bHeld = 1;
    if (const HOLIDAY* h = FindHoliday(dwDate, HOLIDAY_WEATHER)) {
        code = h->byWeather;
    } else {
        const PLAYDATA* play = GetPlayData();
        // Without a play record the index is -1, which leads to the free draw below.
        const int i = play ? GetWeatherDayIndex(dwDate, play->dwWeatherBase) : -1;
        if (i >= 0 && i < static_cast<int>(WEATHER_WINDOW_DAYS)) {
            code = play->abyWeather[i];
            if (code == WEATHER_UNDRAWN) {
                code = static_cast<uint8_t>(DrawWeather(dwDate));
                // The first question about a day stores its draw, so later questions get the same
                // answer while the day stays in the window.
                SetWeather(dwDate, code);
            }
        } else {
            code = static_cast<uint8_t>(DrawWeather(dwDate));
            bHeld = 0;
        }
    }
    if (lpCode) *lpCode = code;
    return bHeld;
}

int GetWeather(uint32_t dwDate) {
    uint8_t code = 0;
    // GetWeatherEx hands the date to FindHoliday as it is, so the weekday is filled in first.
    GetWeatherEx(PackDateWithWeekday(dwDate), &code);
    return code;
}

void ShiftWeatherCache(uint32_t dwNewFirst) {
    PLAYDATA* play = GetPlayData();
    if (play == nullptr) return;
    const uint32_t o = play->dwWeatherBase & ~kWeekdayBits, n = dwNewFirst & ~kWeekdayBits;
    if (o == n) return;
    play->dwWeatherBase = dwNewFirst;
    uint8_t* codes = play->abyWeather;
    // The count always runs from the earlier start to the later. Past 62 days it gives -1 and no
    // old code is kept.
    const int d = n < o ? CountDays(n, o, kShiftMax) : CountDays(o, n, kShiftMax);
    if (d < 0) {
        ClearWeatherCache(codes);
        return;
    }
    const size_t keep = WEATHER_WINDOW_DAYS - static_cast<size_t>(d);
    if (n < o) {
        // A start 3 days earlier moves entry 0 to entry 3 and leaves entries 0-2 undrawn. The
        // ranges overlap, hence memmove.
        std::memmove(codes + d, codes, keep);
        std::memset(codes, WEATHER_UNDRAWN, static_cast<size_t>(d));
    } else {
        // A start 3 days later moves entry 3 to entry 0 and leaves entries 61-63 undrawn.
        std::memmove(codes, codes + d, keep);
        std::memset(codes + keep, WEATHER_UNDRAWN, static_cast<size_t>(d));
    }
}

void UpdateWeatherDate(uint32_t dwDate) {
    PACKDATE first = dwDate;
    PACKTIME time = 0;
    // The current date lands on entry 32, with 32 days before it and 31 after it in the window.
    const TIMESPAN span{TSU_DAY, kWindowLead};
    SubDateTime(&first, &time, &span);
    ShiftWeatherCache(first);
}

void ResetWeather() {
    PLAYDATA* play = GetPlayData();
    if (play == nullptr) return;
    // The codes are cleared before the window moves, so the shift can only carry undrawn entries
    // along.
    ClearWeatherCache(play->abyWeather);
    UpdateWeatherDate(play->dwDate);
}

void ClearWeatherCache(uint8_t* lpCodes) {
    if (lpCodes) std::memset(lpCodes, WEATHER_UNDRAWN, WEATHER_WINDOW_DAYS);
}
