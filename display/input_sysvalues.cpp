// System variables and computed character parameters.
#include "display/input_sysvalues.h"

#include "gamedata/calendar.h"

#include <cstring>

#include "display/input_state.h"
#include "foundation/gamedate.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/records.h"
#include "platform/cp936_text.h"
#include "platform/local_clock.h"

namespace {

SYSVALUEHOOKS g_SysValueHooks = {};

constexpr uint32_t kTitleFieldSize = 32;

// A 4-byte value goes into any slot but a time slot (2 bytes).
void Write32(void* lpSlot, uint32_t dwSize, uint32_t dwValue) {
    // The test goes by slot size, not by variable number. The memcpy asks no alignment of the
    // slot, and bytes past the fourth keep their value.
    if (dwSize >= 4) std::memcpy(lpSlot, &dwValue, 4);
}

// A time value writes its 16 bits; the rest of a larger slot stays.
void Write16(void* lpSlot, uint32_t dwSize, uint16_t wValue) {
    if (dwSize >= 2) std::memcpy(lpSlot, &wValue, 2);
}

// Without play data the answer is 0, so the slot is still written; the game date and time
// variables leave theirs alone in that case.
uint32_t HasAppointmentToday(int32_t nCharacter) {
    const PLAYDATA* play = GetPlayData();
    if (!play) return 0;
    return FindAppointment(nCharacter, play->dwDate, nullptr, 1, 0) ? 1 : 0;
}

// The title field up to its first zero, at most 32 bytes, copied whole characters only: a
// double-byte character that the end of the field cuts in half is dropped.
void CopyTitle(void* lpSlot, uint32_t dwSize) {
    if (dwSize < PARAM_STRING_SLOT || !g_SysValueHooks.pfnGetTitleField) return;
    const char* field = g_SysValueHooks.pfnGetTitleField();
    if (!field) return;
    // The extra byte stays 0, so a field filled up to its 32nd byte still ends in a terminator.
    char title[kTitleFieldSize + 1] = {};
    std::memcpy(title, field, kTitleFieldSize);
    uint32_t i = 0;
    while (i < kTitleFieldSize && title[i] != '\0') {
        // A lead byte at index 31 would have its second byte at index 32, outside the field, so
        // the title ends before it; a pair at 30 and 31 stays whole.
        if (Cp936IsLeadByte(title[i]) && i + 1 == kTitleFieldSize) {
            title[i] = '\0';
            break;
        }
        i += static_cast<uint32_t>(Cp936CharLength(title + i));
    }
    SafeStrCopy(static_cast<char*>(lpSlot), title, kTitleFieldSize);
}

}  // namespace

void SetSystemValueHooks(const SYSVALUEHOOKS& hooks) { g_SysValueHooks = hooks; }

int32_t GetAgeOnDate(uint32_t dwBirthday, uint32_t dwDate) {
    if (dwBirthday == 0) return 0;
    int years = 0, months = 0, days = 0;
    // The date goes first and the birthday second. Months and days are dropped, and a year count
    // below 0 becomes 0 on return.
    DiffDate(&dwDate, &dwBirthday, &years, &months, &days);
    return years > 0 ? years : 0;
}

void UpdateSystemVariable(uint32_t dwNumber, void* lpSlot, uint32_t dwSize) {
    if (!lpSlot) return;
    const PLAYDATA* play = GetPlayData();
    if (dwNumber == SYSVAR_BASE) {
        Write32(lpSlot, dwSize, HasAppointmentToday(-1));
    } else if (dwNumber >= SYSVAR_BASE + 8 && dwNumber < SYSVAR_BASE + 8 + KEYSLOT_COUNT) {
        // Numbers 3408 to 3439 map to key slots 0 to 31: 3409 asks for slot 1, which IsKeyDown
        // also answers from the cancel bit.
        Write32(lpSlot, dwSize, static_cast<uint32_t>(IsKeyDown(dwNumber - (SYSVAR_BASE + 8))));
    } else if (dwNumber == SYSVAR_BASE + 40) {
        Write32(lpSlot, dwSize, static_cast<uint32_t>(g_Input.x));
    } else if (dwNumber == SYSVAR_BASE + 41) {
        Write32(lpSlot, dwSize, static_cast<uint32_t>(g_Input.y));
    } else if (dwNumber == SYSVAR_BASE + 60) {
        CopyTitle(lpSlot, dwSize);
    } else if (dwNumber == SYSVAR_BASE + 80) {
        // Without play data the slot keeps what it held.
        if (play) Write32(lpSlot, dwSize, play->dwDate);
    } else if (dwNumber == SYSVAR_BASE + 81) {
        const LOCALCLOCKTIME now = LocalClockNow();
        PACKDATE date = PackDate(now.nYear, now.nMonth, now.nDay);
        // UpdateWeekday works on the packed date, so it has to run between the packing and the
        // write.
        UpdateWeekday(&date);
        Write32(lpSlot, dwSize, date);
    } else if (dwNumber == SYSVAR_BASE + 100) {
        if (play) Write16(lpSlot, dwSize, play->wTime);
    } else if (dwNumber == SYSVAR_BASE + 101) {
        const LOCALCLOCKTIME now = LocalClockNow();
        Write16(lpSlot, dwSize, PackTime(now.nHour, now.nMinute));
    }
}

void UpdateSpecialVariable(uint32_t dwNumber, uint32_t dwCharacter, void* lpSlot, uint32_t dwSize) {
    if (!lpSlot) return;
    if (dwNumber == CHRPARAM_AGE) {
        const PLAYDATA* play = GetPlayData();
        const uint8_t* birthday =
            GetParamSlot(PARAMTYPE_DATE, PARAMKIND_CHARACTER, CHRPARAM_BIRTHDAY, dwCharacter);
        uint32_t dwBirthday = 0;
        // A missing birthday slot leaves 0 here, which GetAgeOnDate answers with age 0.
        if (birthday) std::memcpy(&dwBirthday, birthday, 4);
        // Missing play data writes 0 here instead of leaving the old age in the slot.
        Write32(lpSlot, dwSize, play ? static_cast<uint32_t>(GetAgeOnDate(dwBirthday, play->dwDate)) : 0);
    } else if (dwNumber == CHRPARAM_APPOINTMENT) {
        Write32(lpSlot, dwSize, HasAppointmentToday(static_cast<int32_t>(dwCharacter)));
    }
}
