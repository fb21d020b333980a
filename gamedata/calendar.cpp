// Stamps, date ranges, special days, appointments and the event search.
#include "gamedata/calendar.h"

#include <cstring>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"

// Decides whether a day, a time or a stored event applies, and keeps the list of appointments.
// Packed dates carry the weekday in their low five bits, so a comparison either masks these bits,
// recomputes them with PackDateWithWeekday, or needs both dates packed alike. Special days and
// scheduled events must also pass conditions checked through a hook. CreateAppointments has to run
// before an appointment can be registered.
VBUFFER g_Appointments;

namespace {

constexpr uint32_t kWeekdayBits = 0x1F;
// The condition percent of the special days: a probability condition holds for any bound above it.
constexpr int32_t kHolidayPercent = -2;

// Mask bits of the special-day searches now running.
uint32_t g_dwHolidaySearchMask = 0;

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Without an installed hook no condition counts as met, so FindHoliday and SearchEventList find
// nothing.
int CheckListConditions(const CONDITION* c, uint32_t n, int32_t nPercent, uint32_t dwIgnore) {
    if (g_GameDataHooks.CheckConditions == nullptr) return 0;
    return g_GameDataHooks.CheckConditions(c, n, nPercent, nullptr, dwIgnore) ? 1 : 0;
}

// dwDate must carry its correct weekday, as rules 0, 2 and 4 compare the whole packed value.
int MatchesRule(const HOLIDAY* h, uint32_t dwDate) {
    const uint8_t* data = h->abyData;
    switch (h->byRule) {
    case 0: return LoadU32(data) == dwDate;
    case 1: {
        uint16_t wDay;
        std::memcpy(&wDay, data, 2);
        // Holds in any year: 29 April is 4 * 32 + 29 = 157.
        return wDay == ((DateMonth(dwDate) << 5) | DateDay(dwDate));
    }
    case 2: {
        NTHWEEKDAY rule;
        std::memcpy(&rule, data, 2);
        if ((rule & 0x1F) > 6) return 0;
        PACKDATE d = dwDate;
        if (!SetNthWeekday(&d, &rule)) return 0;
        UpdateWeekday(&d);
        return d == dwDate;
    }
    case 3: return IsDateInRange(LoadU32(data), LoadU32(data + 4), dwDate);
    case 4: {
        PARAMREF ref;
        std::memcpy(&ref, data, 12);
        ref.dwRangeEnd = 0xFFFFFFFFu;
        const DATESLOT* slot = GetDateParam(&ref);
        return slot != nullptr && slot->dwDate == dwDate;
    }
    case 5: return IsVernalEquinoxDay(&dwDate);
    case 6: return IsAutumnalEquinoxDay(&dwDate);
    default: return 0;
    }
}

}  // namespace

int CreateAppointments() {
    return CreateBuffer(&g_Appointments, 256, 0, sizeof(APPOINTMENT), APPOINTMENT_MAX * sizeof(APPOINTMENT)) ? 1 : 0;
}

// The weekday bits take part, so the same day packed with different weekdays does not compare
// equal.
int CompareDateTime(uint32_t dwDateA, uint16_t wTimeA, uint32_t dwDateB, uint16_t wTimeB) {
    if (dwDateA != dwDateB) return dwDateA > dwDateB ? 1 : -1;
    if (wTimeA != wTimeB) return wTimeA > wTimeB ? 1 : -1;
    return 0;
}

int IsTimeInWindow(const TIMEWINDOW* w, uint16_t wTime) {
    if (w == nullptr) return 0;
    const uint16_t s = w->wStart, e = w->wEnd;
    if (s <= e) return s <= wTime && wTime <= e ? 1 : 0;
    // The window runs past midnight: 22:00 to 02:00 accepts 23:30 and 01:00 but not 12:00.
    return wTime <= e || (s <= wTime && wTime <= PackTime(23, 59)) ? 1 : 0;
}

// The time is tested on the asked date itself, even for a window over midnight: with 1 to 3 April
// and 22:00 to 02:00, 01:00 on 1 April passes and 01:00 on 4 April fails. A null window admits the
// whole day.
int IsEventDateValid(const DATERANGE* lpRange, const TIMEWINDOW* lpWindow, uint32_t dwDate, uint16_t wTime) {
    if (lpRange == nullptr) return 0;
    const uint32_t d = dwDate & ~kWeekdayBits;
    if (d < (lpRange->dwStart & ~kWeekdayBits) || d > (lpRange->dwEnd & ~kWeekdayBits)) return 0;
    if (lpWindow && !IsTimeInWindow(lpWindow, wTime)) return 0;
    return 1;
}

// Both bounds are month * 32 + day and inclusive. A first bound above the second, as from 25
// December (409) to 5 January (37), matches no day.
int IsDayInYearRange(const uint16_t* lpRange, uint32_t dwDate) {
    if (lpRange == nullptr) return 0;
    const uint32_t v = (DateMonth(dwDate) << 5) | DateDay(dwDate);
    return lpRange[0] <= v && v <= lpRange[1] ? 1 : 0;
}

int IsDateInRange(uint32_t dwFirst, uint32_t dwSecond, uint32_t dwDate) {
    const uint32_t a = PackDateWithWeekday(dwFirst), b = PackDateWithWeekday(dwSecond);
    const uint32_t d = PackDateWithWeekday(dwDate);
    return a <= d && d <= b ? 1 : 0;
}

const HOLIDAY* FindHoliday(uint32_t dwDate, uint32_t dwMask) {
    if (DateYear(dwDate) == 0) return nullptr;
    // A condition or rule checked below may search for special days again; a nested search sharing
    // a bit with a running one gives up here, which stops endless recursion.
    if (g_dwHolidaySearchMask & dwMask) return nullptr;
    const uint32_t dwDay = PackDateWithWeekday(dwDate);
    const uint32_t dwOuter = g_dwHolidaySearchMask;
    g_dwHolidaySearchMask |= dwMask;
    const HOLIDAY* found = nullptr;
    const VBUFFER* b = &g_GameDataBlock[GF_BLOCK_SYS_HOLILIST];
    for (uint32_t i = 0; i < b->dwCount && found == nullptr; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(b, i, &dwLength);
        if (p == nullptr || dwLength < sizeof(HOLIDAY)) break;
        const HOLIDAY* h = reinterpret_cast<const HOLIDAY*>(p);
        if ((h->byFlags & dwMask) == 0) continue;
        const uint32_t dwIgnore = ((h->byFlags & HOLIDAY_REST) ? 1u : 0u) | ((h->byFlags & HOLIDAY_WEATHER) ? 2u : 0u);
        if (!CheckListConditions(&h->condition, 1, kHolidayPercent, dwIgnore)) continue;
        if (MatchesRule(h, dwDay)) found = h;
    }
    // Restored rather than cleared, so that an outer search keeps its bits after a nested one
    // ends.
    g_dwHolidaySearchMask = dwOuter;
    return found;
}

int IsHoliday(uint32_t dwDate) { return FindHoliday(dwDate, HOLIDAY_REST) ? 1 : 0; }

int IsRestDay(uint32_t dwDate) {
    if (DateYear(dwDate) != 0 && DateWeekday(PackDateWithWeekday(dwDate)) == 0) return 1;
    return IsHoliday(dwDate);
}

void ClearAppointments() {
    if (g_Appointments.lpBase) ClearBuffer(&g_Appointments);
}

// The checks come before the slot is added, so a refused call leaves the list unchanged.
// Duplicates are not looked for: the same call twice stores two records.
int RegisterAppointment(uint32_t dwCharacter, uint32_t dwSpot, uint32_t dwDate, uint16_t wTime) {
    if (g_Appointments.lpBase == nullptr || g_Appointments.dwCount >= APPOINTMENT_MAX) return 0;
    if (GetChrRecord(dwCharacter) == nullptr || GetSpotRecord(dwSpot) == nullptr) return 0;
    auto* a = static_cast<APPOINTMENT*>(AddArrayPointer(&g_Appointments));
    if (a == nullptr) return 0;
    a->dwCharacter = dwCharacter;
    a->dwSpot = dwSpot;
    a->dwDate = PackDateWithWeekday(dwDate);
    a->dwTime = wTime;
    return 1;
}

// Takes the first match in storage order, not the earliest. With bExact 0 the appointment must lie
// before the given moment: one at 10:00 is found from 10:01 that day, or without lpTime only from
// the next day. dwDate needs its weekday bits, as RegisterAppointment stores them.
const APPOINTMENT* FindAppointment(int32_t nCharacter, uint32_t dwDate, const uint16_t* lpTime, int bExact,
                                   int bRemove) {
    static APPOINTMENT removed;
    const VBUFFER* b = &g_Appointments;
    for (uint32_t i = 0; b->lpBase && i < b->dwCount; ++i) {
        auto* a = static_cast<APPOINTMENT*>(GetArrayPointer(b, i));
        if (a == nullptr) break;
        if (nCharacter != -1 && a->dwCharacter != static_cast<uint32_t>(nCharacter)) continue;
        bool bMatch;
        if (bExact) {
            bMatch = a->dwDate == dwDate && (lpTime == nullptr || a->dwTime == *lpTime);
        } else {
            bMatch = a->dwDate < dwDate || (lpTime && a->dwDate == dwDate && a->dwTime < *lpTime);
        }
        if (!bMatch) continue;
        if (!bRemove) return a;
        // Copied out before the slot is deleted; the returned pointer keeps this record only until
        // the next removal.
        removed = *a;
        DeleteArrayPointer(&g_Appointments, i);
        return &removed;
    }
    return nullptr;
}

// An nOwner or nSpot of -1 leaves that filter out. The first entry to pass wins, so list order
// decides between several that fit, and a null item ends the search.
EVTSCHDL* SearchEventList(uint32_t dwList, int32_t nOwner, int32_t nSpot, uint32_t dwDate, uint16_t wTime) {
    if (dwList >= EVTLIST_COUNT) return nullptr;
    const uint32_t dwCount = GetEventListCount(dwList);
    if (dwList == EVTLIST_MAPMOVE) DebugLog(5, "=>> 检索地图移动事件(%u件)\n"_cp936, dwCount);
    for (uint32_t i = 0; i < dwCount; ++i) {
        EVTSCHDL* s = GetEventListItem(dwList, i);
        if (s == nullptr) break;
        if (nOwner != -1 && GetEventListOwner(dwList, i) != nOwner) continue;
        if (nSpot != -1 && GetEventSpotInherited(s) != nSpot) continue;
        if (!IsEventDateValid(&s->range, &s->window, dwDate, wTime)) continue;
        if (!CheckEventTiming(s->dwEvent, &dwDate, &wTime, &s->byRepeat)) continue;
        if (!CheckListConditions(s->aCondition, EVTSCHDL_CONDITIONS, -1, 0)) continue;
        return s;
    }
    return nullptr;
}
