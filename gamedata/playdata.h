// The play record and the small accessors over game data that the clock, the conditions and the
// screens share.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/calendar.h"
#include "gamedata/records.h"

// The play record: an array buffer of one PLAYDATA item.
extern VBUFFER g_PlayData;
int CreatePlayData();
void FreePlayData();
// Item 0 of g_PlayData, or NULL when it does not exist.
PLAYDATA* GetPlayData();

// Clock globals.
extern uint32_t g_GameEndDate;
extern uint16_t g_GameEndTime;
extern uint32_t g_LastClockDate;
extern uint16_t g_LastClockTime;
extern uint32_t g_NextCalendarCheck;
extern uint32_t g_CalendarWindowEnd;

// Event lists (filled by the game preparation): items are EVTSCHDL pointers of this process.
enum : uint32_t {
    EVTLIST_CALENDAR = 0,
    EVTLIST_MAPMOVE = 1,
    EVTLIST_APPOINTMENT = 2,
    EVTLIST_MISSEDAPPOINTMENT = 3,
    EVTLIST_PHONE = 4,
    EVTLIST_ENDING = 5,
    EVTLIST_COUNT = 6,
};
extern VBUFFER g_EventList[EVTLIST_COUNT];
inline constexpr uint32_t EVENT_GROUP_MAX = 1000;
extern int32_t g_EventGroupParent[EVENT_GROUP_MAX];

// Play state.
void InitGameClock();
void InitialGameData(int bResetClock);
// Copies the values and memos of the three sheets back from the blocks into the runtime copies.
void ResetPlayData();
void ZeroBufferData(VBUFFER* lpBuffer);
void* GetSystemSurface(int i);
int SetSystemSurface(int i, void* lpSurface);
// Cursor row n of the play record (a 48-byte picture setting); NULL for n of 12 or more or without
// a play record.
const uint8_t* GetCursorSetting(uint32_t n);
struct DISPWORK;
DISPWORK* GetPictureAction(int nSlot);
DISPWORK* GetCharacterAction(int nCharacter);
DISPWORK* GetTextAction(int nSlot);

// Events.
EVTRUNTIME* GetEventRuntime(uint32_t dwEvent);
int CheckDayCondition(uint32_t dwDate, uint16_t wCondition);
// lpTiming: the repeat kind and day condition of a schedule (its bytes 28-31).
int CheckEventTiming(uint32_t dwEvent, const uint32_t* lpDate, const uint16_t* lpTime, const uint8_t* lpTiming);
int SetEventNextRun(uint32_t dwEvent, const uint32_t* lpDate, const uint16_t* lpTime, uint32_t dwRepeat);
int32_t GetEventGroupParent(uint32_t dwGroup);
int32_t GetEventKindInherited(const EVTSCHDL* lpSchedule);
int32_t GetEventSpotInherited(const EVTSCHDL* lpSchedule);
int32_t GetEventPriorityInherited(const EVTSCHDL* lpSchedule);
int32_t GetEventOwnerInherited(const EVTSCHDL* lpSchedule);
int32_t GetEventAttrInherited(const EVTSCHDL* lpSchedule);

// Characters and time.
inline constexpr uint32_t CHARACTER_MAX = 100;
int32_t GetAffection(uint32_t dwCharacter);
int GetAffectionLevel(uint32_t dwCharacter);
int32_t FindMostAffectionate();
int32_t FindLeastAffectionate();
int GetTimeBand(uint32_t dwDate, uint16_t wTime);
uint32_t AddDays(uint32_t dwDate, int32_t nDays);
void OffsetDateTime(uint32_t* lpDate, uint16_t* lpTime, int32_t nCount, uint32_t dwUnit);

// Contacts of the characters: both contact dates become the game's end date.
void InitCharacterContact(uint32_t dwCharacter);
void InitAllCharacterContacts();
