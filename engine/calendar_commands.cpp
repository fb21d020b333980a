// The game-system commands that open no screen: a character met, appointments made and kept, a
// phone call, the weather of a day changed, and the staff roll started. Every parameter reference of a record is resolved first;
// one that does not resolve ends the command without effect.
#include <cstring>

#include "engine/event_commands.h"
#include "engine/engine_hooks.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "gamedata/calendar.h"
#include "gamedata/game_init.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"
#include "presentation/action.h"
#include "presentation/staff_roll.h"

namespace {

// A record stores 12 bytes of a reference, so the range end is not among them and must be filled
// in here; otherwise it would hold whatever was on the stack.
PARAMREF RefAt(const uint8_t* p) {
    PARAMREF r;
    std::memcpy(&r, p, 12);
    r.dwRangeEnd = 0xFFFFFFFFu;
    return r;
}

// A character, spot or event: the constant, or the number parameter's value minus one.
bool NumberField(const uint8_t* lpField, bool bFromParam, uint32_t* lpOut) {
    if (!bFromParam) {
        *lpOut = LoadU32(lpField);
        return true;
    }
    // The lookup serves only as a test that the reference resolves; GetNumberParam then reads the
    // value. A parameter holding 5 gives index 4, and one holding 0 gives 0xFFFFFFFF.
    const PARAMREF r = RefAt(lpField);
    if (GetParamValuePtr(PARAMTYPE_NUMBER, &r) == nullptr) return false;
    *lpOut = static_cast<uint32_t>(GetNumberParam(&r) - 1);
    return true;
}

// A date parameter is taken as it stands, without the minus one of NumberField. As in the other
// two readers, lpOut is written only on success, so callers must return on false before using
// their variable.
bool DateField(const uint8_t* lpField, bool bFromParam, uint32_t* lpOut) {
    if (!bFromParam) {
        *lpOut = LoadU32(lpField);
        return true;
    }
    const PARAMREF r = RefAt(lpField);
    const DATESLOT* d = GetDateParam(&r);
    if (d == nullptr) return false;
    *lpOut = d->dwDate;
    return true;
}

// The constant form reads two bytes of the field, while the parameter form reads a full 12-byte
// reference from the same place.
bool TimeField(const uint8_t* lpField, bool bFromParam, uint16_t* lpOut) {
    if (!bFromParam) {
        *lpOut = LoadU16(lpField);
        return true;
    }
    const PARAMREF r = RefAt(lpField);
    const TIMESLOT* t = GetTimeParam(&r);
    if (t == nullptr) return false;
    *lpOut = t->wTime;
    return true;
}

}  // namespace

// Marks the character as met on the game's present date. Without play data nothing is recorded and
// the script simply goes on.
int CmdChrAppearCheck(const uint8_t* lpCommand) {
    uint32_t dwCharacter;
    if (!NumberField(lpCommand + 8, lpCommand[4] & 0x01, &dwCharacter)) return EVRET_NEXT;
    const PLAYDATA* play = GetPlayData();
    if (play) SetCharacterContact(dwCharacter, play->dwDate);
    return EVRET_NEXT;
}

// Each of the four fields takes 12 bytes, whether it holds a constant or a reference, hence the
// offsets 8, 20, 32 and 44. Flag bits 0 to 3 choose the form in that same order. The appointment
// is registered only after all four have resolved, so a failure halfway leaves no partial entry.
int CmdRegisterAppointment(const uint8_t* lpCommand) {
    const uint8_t f = lpCommand[4];
    uint32_t dwCharacter, dwSpot, dwDate;
    uint16_t wTime;
    if (!NumberField(lpCommand + 8, f & 0x01, &dwCharacter) || !NumberField(lpCommand + 20, f & 0x02, &dwSpot) ||
        !DateField(lpCommand + 32, f & 0x04, &dwDate) || !TimeField(lpCommand + 44, f & 0x08, &wTime))
        return EVRET_NEXT;
    RegisterAppointment(dwCharacter, dwSpot, dwDate, wTime);
    return EVRET_NEXT;
}

// Works in two ways. With a result parameter it only reports which event belongs to the
// appointment and leaves the clock alone; without one it moves the game to the appointment's date
// and time and jumps into the event.
int CmdExecuteAppointment(const uint8_t* lpCommand) {
    const uint32_t f = LoadU32(lpCommand + 4);
    const PARAMREF result = RefAt(lpCommand + 8);
    const bool bResult = result.dwNumber != 0xFFFFFFFFu;
    uint32_t dwCharacter, dwDate;
    // Tested before the search, so that a result reference that does not resolve ends the command
    // before FindAppointment is called.
    if (bResult && GetParamValuePtr(PARAMTYPE_NUMBER, &result) == nullptr) return EVRET_NEXT;
    // The flag bits match those of CmdRegisterAppointment. Bit 0x02, the spot there, is not read
    // here because the spot comes from the appointment that is found.
    if (!NumberField(lpCommand + 20, f & 0x01, &dwCharacter) || !DateField(lpCommand + 32, f & 0x04, &dwDate))
        return EVRET_NEXT;
    const APPOINTMENT* found =
        FindAppointment(static_cast<int32_t>(dwCharacter), PackDateWithWeekday(dwDate), nullptr, 1, (f & 0x8000) ? 1 : 0);
    if (found == nullptr) return EVRET_NEXT;
    // Copied by value so that the calls below work on fixed values, whatever happens to the entry
    // behind the pointer.
    const APPOINTMENT a = *found;
    const uint16_t wTime = static_cast<uint16_t>(a.dwTime);
    const EVTSCHDL* s = SearchEventList(EVTLIST_APPOINTMENT, static_cast<int32_t>(a.dwCharacter),
                                        static_cast<int32_t>(a.dwSpot), a.dwDate, wTime);
    if (s == nullptr) return EVRET_NEXT;
    if (bResult) {
        // Stored plus one to match NumberField, which subtracts one: event 0 is written as 1,
        // which leaves 0 free to mean no event.
        SetNumberParam(&result, static_cast<int32_t>(s->dwEvent + 1));
        return EVRET_NEXT;
    }
    PLAYDATA* play = GetPlayData();
    // The clock must not run backwards, so an appointment earlier than the present stamp is
    // ignored. One at exactly the present stamp still runs.
    if (play == nullptr || CompareDateTime(a.dwDate, wTime, play->dwDate, play->wTime) < 0) return EVRET_NEXT;
    SetEventNextRun(s->dwEvent, &a.dwDate, &wTime, 0xFFFFFFFFu);
    // The stamp moves before the jump, so the event already starts at the appointment's date and
    // time.
    play->dwDate = a.dwDate;
    play->wTime = wTime;
    return JumpEvent(s->dwEvent, -1, 0);
}

// Looks for a phone event of this character that fits the present stamp. Unlike an appointment it
// does not move the clock, and it passes the schedule's own repeat code on for the next run.
int CmdExecutePhone(const uint8_t* lpCommand) {
    uint32_t dwCharacter;
    if (!NumberField(lpCommand + 8, lpCommand[4] & 0x01, &dwCharacter)) return EVRET_NEXT;
    const PLAYDATA* play = GetPlayData();
    if (play == nullptr) return EVRET_NEXT;
    const uint32_t dwDate = play->dwDate;
    const uint16_t wTime = play->wTime;
    const EVTSCHDL* s = SearchEventList(EVTLIST_PHONE, static_cast<int32_t>(dwCharacter), -1, dwDate, wTime);
    if (s == nullptr) return EVRET_NEXT;
    SetEventNextRun(s->dwEvent, &dwDate, &wTime, s->byRepeat);
    return JumpEvent(s->dwEvent, -1, 0);
}

// The offset is signed and counts days from today: 0 is today, 1 tomorrow, and 0xFFFF reads as -1,
// yesterday. The display is refreshed even when there is no play data to change.
int CmdChangeWeather(const uint8_t* lpCommand) {
    const int16_t nOffset = static_cast<int16_t>(LoadU16(lpCommand + 4));
    const int8_t nCode = static_cast<int8_t>(lpCommand[6]);
    const PLAYDATA* play = GetPlayData();
    if (play) SetWeather(AddDays(play->dwDate, nOffset), nCode == -1 ? 255 : static_cast<uint8_t>(nCode));
    EngineUpdateBackgroundTimeWeather();
    return EVRET_NEXT;
}

int CmdStaffCredits(const uint8_t* lpCommand) {
    const uint32_t dwLength = GetStaffRollLength();
    if (dwLength == 0) return EVRET_DISPATCH;
    // The action is obtained before anything is deleted, so on failure the picture on screen and
    // the task's state stay as they were.
    auto* w = reinterpret_cast<ACTSTAFFROLL*>(GetAction(ACTST_STAFFROLL));
    if (w == nullptr) return EVRET_DISPATCH;
    w->nCharacter = static_cast<int32_t>(LoadU32(lpCommand + 4));
    w->nTotal = static_cast<int32_t>(dwLength);
    w->nRemaining = static_cast<int32_t>(dwLength);
    w->byRectKept = 0;
    // Clears the kinds of action that make up the normal scene. The staff roll's own kind is not
    // in the list, so the action set up above survives.
    for (uint16_t st : {ACTST_BACKGROUND, ACTST_CHARACTER, ACTST_TEXT, ACTST_PICTURE, ACTST_EFFECT, ACTST_WEATHER,
                        ACTST_PARTICLE})
        DeleteAction(st);
    constexpr uint32_t kStaffRollState = 310;
    if (g_lpActiveTask) g_lpActiveTask->dwState = kStaffRollState;
    return EVRET_DISPATCH;
}
