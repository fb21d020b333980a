// The play record, the new-game reset and the accessors over game data shared by the clock, the
// conditions and the screens.
#include "gamedata/playdata.h"

#include <cstring>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/weather.h"

// Keeps the running game's state: the current date and time, when events may next run, and lookups
// of settings, events and characters. GetPlayData gives access to the single play record, which
// InitialGameData and InitGameClock fill from the system settings. InitialGameData also opens the
// calendar events; after that CheckEventTiming decides whether an event may run and
// SetEventNextRun moves its next run on. Event settings that a schedule leaves open are looked up
// through its chain of groups. Engine work goes through g_GameDataHooks, whose members may be
// unset. CreatePlayData has to succeed before the clock can be set.
VBUFFER g_PlayData;
uint32_t g_GameEndDate;
uint16_t g_GameEndTime;
uint32_t g_LastClockDate;
uint16_t g_LastClockTime;
uint32_t g_NextCalendarCheck;
uint32_t g_CalendarWindowEnd;
VBUFFER g_EventList[EVTLIST_COUNT];
int32_t g_EventGroupParent[EVENT_GROUP_MAX];

namespace {

void* g_SystemSurface[4];

// Latest date used for an event that must not repeat; CheckEventTiming refuses the event until the
// game clock gets there.
constexpr uint32_t kNeverDate = PackDate(9999, 12, 31);
constexpr uint16_t kNeverTime = PackTime(23, 59);

// The inheritable settings, laid out alike in schedules (from byte 32) and groups (from byte 8).
#pragma pack(push, 1)
struct INHERITSET {
    // One nibble per setting; a zero nibble leaves the setting to the groups above.
    uint32_t dwInherit;
    uint32_t dwSpot;
    uint32_t dwOwner;
    uint32_t dwPriority;
    uint32_t dwAttribute;
};
#pragma pack(pop)
// ScheduleSet and GroupSet cast into the middle of their records, so both must hold these five
// words in the same order. A field inserted between the first and last one would break the 16-byte
// distance and stop the build.
static_assert(offsetof(EVTSCHDL, dwAttribute) - offsetof(EVTSCHDL, dwInherit) == 16);
static_assert(offsetof(EVTGROUP, dwAttribute) - offsetof(EVTGROUP, dwInherit) == 16);

const INHERITSET* ScheduleSet(const EVTSCHDL* s) {
    return reinterpret_cast<const INHERITSET*>(reinterpret_cast<const uint8_t*>(s) + offsetof(EVTSCHDL, dwInherit));
}
const INHERITSET* GroupSet(const EVTGROUP* g) {
    return reinterpret_cast<const INHERITSET*>(reinterpret_cast<const uint8_t*>(g) + offsetof(EVTGROUP, dwInherit));
}

// The first of the event and its groups (walking up) whose nibble under the mask is set; NULL when
// none. The walk ends at a missing group, and after as many steps as there are groups.
const INHERITSET* FindInheritSource(const EVTSCHDL* s, uint32_t dwMask) {
    if (s == nullptr) return nullptr;
    if (ScheduleSet(s)->dwInherit & dwMask) return ScheduleSet(s);
    uint32_t dwGroup = s->dwGroup;
    // The step limit ends the walk even when the parent numbers form a loop.
    for (uint32_t step = 0; step < EVENT_GROUP_MAX; ++step) {
        const EVTGROUP* g = FindEventGroup(dwGroup);
        if (g == nullptr) return nullptr;
        if (GroupSet(g)->dwInherit & dwMask) return GroupSet(g);
        dwGroup = static_cast<uint32_t>(GetEventGroupParent(dwGroup));
    }
    return nullptr;
}

// The last field is the unset range end, since the reference names a single parameter of one
// character.
PARAMREF CharacterRef(uint32_t dwNumber, uint32_t dwCharacter) {
    return PARAMREF{PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 0, dwNumber, dwCharacter, 0xFFFFFFFFu};
}

// Returns the number of the character with the highest or lowest affection, or -1 when there is no
// character. The comparison is strict, so a tie goes to the lowest number: with 5, 9 and 9 for
// characters 0 to 2, the most is 1 and the least is 0.
int32_t FindAffectionate(bool bMost) {
    const uint32_t dwCount = g_GameDataBlock[GF_BLOCK_CHR_CHR].dwCount;
    int32_t nBest = -1, nBestValue = 0;
    for (uint32_t c = 0; c < dwCount && c < CHARACTER_MAX; ++c) {
        if (GetChrRecord(c) == nullptr) continue;
        const int32_t v = GetAffection(c);
        // The first character found is taken whatever its value, so negative affections are ranked
        // properly too.
        if (nBest == -1 || (bMost ? v > nBestValue : v < nBestValue)) {
            nBest = static_cast<int32_t>(c);
            nBestValue = v;
        }
    }
    return nBest;
}

// Absolute count cut to the one byte that a TIMESPAN holds: -3 gives 3, 300 gives 44, and 256
// gives 0, which OffsetDateTime treats as no change. Negating as unsigned keeps the lowest int32_t
// value from overflowing.
uint32_t SpanMagnitude(int32_t nCount) {
    const uint32_t u = static_cast<uint32_t>(nCount);
    return (nCount < 0 ? 0u - u : u) & 0xFF;
}

// Set while GetAffectionLevel tests a character, so that conditions which ask for the same
// character's level again do not recurse without end.
bool g_LevelInProgress[CHARACTER_MAX];

}  // namespace

int CreatePlayData() {
    if (CreateBuffer(&g_PlayData, PLAYDATA_SIZE, 0, PLAYDATA_SIZE, PLAYDATA_SIZE) == 0) return 0;
    SetArrayCount(&g_PlayData, 1);
    return 1;
}

void FreePlayData() { FreeBuffer(&g_PlayData); }

// An item shorter than the record is refused, so field access cannot run past its end. Callers
// have to check for NULL.
PLAYDATA* GetPlayData() {
    uint32_t dwLength = 0;
    uint8_t* p = GetBlockItem(&g_PlayData, 0, &dwLength);
    if (p == nullptr || dwLength < PLAYDATA_SIZE) return nullptr;
    return reinterpret_cast<PLAYDATA*>(p);
}

void InitGameClock() {
    const SYSSETTING* sys = GetSysSetting();
    PLAYDATA* play = GetPlayData();
    if (play == nullptr) return;
    if (sys == nullptr) {
        // A game without settings starts, and ends, at date 0.
        play->dwDate = 0;
        play->wTime = 0;
        g_GameEndDate = g_LastClockDate = 0;
        g_GameEndTime = g_LastClockTime = 0;
        return;
    }
    // The weekday is worked out again from the stored date instead of being taken from the
    // settings.
    play->dwDate = PackDateWithWeekday(sys->dwStartDate);
    play->wTime = sys->wStartTime;
    g_GameEndDate = PackDateWithWeekday(sys->dwEndDate);
    g_GameEndTime = sys->wEndTime;
    g_LastClockDate = g_GameEndDate;
    g_LastClockTime = sys->wEndTime;
}

void ZeroBufferData(VBUFFER* b) {
    if (b == nullptr || b->lpBase == nullptr) return;
    // The product is formed in 64 bits so that count times size cannot wrap, then limited to the
    // committed bytes, as memory beyond them may not be accessible.
    uint64_t n = static_cast<uint64_t>(b->dwCount) * b->dwItemSize;
    if (n > b->dwCommitted) n = b->dwCommitted;
    std::memset(b->lpBase, 0, static_cast<size_t>(n));
}

// Resets the state for a new game. With bResetClock 0 the clock and the parameter values stay as
// they are, while event flags, calendar runs, contacts, appointments and weather are still reset.
void InitialGameData(int bResetClock) {
    DebugLog(5, "%s", "\n#--- 游戏初始化 ---\n\n"_cp936);
    if (g_GameDataHooks.DeleteAllActions) g_GameDataHooks.DeleteAllActions();
    if (bResetClock) {
        InitGameClock();
        ResetPlayData();
    }
    PLAYDATA* play = GetPlayData();
    if (play) {
        play->rcView[0] = 0;
        play->rcView[1] = 0;
        play->rcView[2] = 640;
        play->rcView[3] = 480;
    }
    ZeroBufferData(&g_EventDoneFlags);

    // These bounds start from the clock, so InitGameClock has to come first. The loop lowers the
    // next check to the earliest range start and raises the window end to the latest range end;
    // starts of 10 April and 5 May before a December game end give 10 April.
    g_NextCalendarCheck = g_GameEndDate;
    g_CalendarWindowEnd = play ? play->dwDate : 0;
    const VBUFFER* list = &g_EventList[EVTLIST_CALENDAR];
    for (uint32_t i = 0; list->lpBase && list->dwItemSize >= sizeof(EVTSCHDL*) && i < list->dwCount; ++i) {
        EVTSCHDL* s;
        std::memcpy(&s, GetArrayPointer(list, i), sizeof s);
        // A null pointer marks the end of the filled entries, even if the count is larger.
        if (s == nullptr) break;
        if (s->range.dwStart < g_NextCalendarCheck) g_NextCalendarCheck = s->range.dwStart;
        if (s->range.dwEnd > g_CalendarWindowEnd) g_CalendarWindowEnd = s->range.dwEnd;
        EVTRUNTIME* rt = GetEventRuntime(s->dwEvent);
        if (rt) {
            rt->dwLastDate = 0;
            rt->wLastTime = 0;
            // The first run is held back until the range and its daily window open.
            rt->dwNextDate = s->range.dwStart;
            rt->wNextTime = s->window.wStart;
        }
    }

    if (g_GameDataHooks.ClearCloseups) g_GameDataHooks.ClearCloseups();
    if (g_GameDataHooks.ClearMessageBuffers) g_GameDataHooks.ClearMessageBuffers();
    if (g_GameDataHooks.ResetChrStatuses) g_GameDataHooks.ResetChrStatuses();
    // Has to follow ResetPlayData, which copies stored parameter values back and would overwrite
    // the contact dates set here.
    InitAllCharacterContacts();
    ClearAppointments();
    ResetWeather();
    if (play) play->dwPlayMode = PLAYMODE_NORMAL;
}

void* GetSystemSurface(int i) { return i >= 0 && i < 4 ? g_SystemSurface[i] : nullptr; }

// An index outside 0 to 3 stores nothing but is still returned. The pointer replaced is not
// released here.
int SetSystemSurface(int i, void* lpSurface) {
    if (i >= 0 && i < 4) g_SystemSurface[i] = lpSurface;
    return i;
}

// Negative keys are refused before the cast, which would turn them into huge unsigned numbers. A
// missing hook gives NULL, just as a key out of range does.
static DISPWORK* FindAction(uint32_t dwKind, int nKey, int nLimit) {
    if (nKey < 0 || nKey >= nLimit || g_GameDataHooks.FindAction == nullptr) return nullptr;
    return g_GameDataHooks.FindAction(dwKind, static_cast<uint32_t>(nKey));
}
const uint8_t* GetCursorSetting(uint32_t n) {
    PLAYDATA* pd = GetPlayData();
    return pd && n < 12 ? pd->abyCursor[n] : nullptr;
}
DISPWORK* GetPictureAction(int nSlot) { return FindAction(GDACTION_PICTURE, nSlot, 100); }
DISPWORK* GetCharacterAction(int nCharacter) { return FindAction(GDACTION_CHARACTER, nCharacter, 100); }
DISPWORK* GetTextAction(int nSlot) { return FindAction(GDACTION_TEXT, nSlot, 10); }

// The event number indexes the runtime block directly, but only numbers that also have an event
// record are accepted.
EVTRUNTIME* GetEventRuntime(uint32_t dwEvent) {
    if (GetEvtRecord(dwEvent) == nullptr) return nullptr;
    uint32_t dwLength = 0;
    uint8_t* p = GetBlockItem(&g_EventRuntime, dwEvent, &dwLength);
    if (p == nullptr || dwLength < sizeof(EVTRUNTIME)) return nullptr;
    return reinterpret_cast<EVTRUNTIME*>(p);
}

// Both parts must hold. Bits 0-6 select weekdays, with none or all of them meaning any day; 0x80
// alone admits only working days and 0x100 alone only rest days, while both or neither admit
// either. For example, 0x102 needs weekday 1 that is also a rest day.
int CheckDayCondition(uint32_t dwDate, uint16_t wCondition) {
    const uint32_t dwDay = PackDateWithWeekday(dwDate);
    const uint32_t dwMask = wCondition & 0x7F;
    if (dwMask != 0 && dwMask != 0x7F && !(dwMask & (1u << DateWeekday(dwDay)))) return 0;
    const uint32_t dwRest = wCondition & 0x180;
    if (dwRest == 0x80 || dwRest == 0x100) {
        const int bRest = IsRestDay(dwDay);
        if (bRest != (dwRest == 0x100 ? 1 : 0)) return 0;
    }
    return 1;
}

// Returns 1 when the event may run. Missing arguments or runtime data do not hold an event back.
int CheckEventTiming(uint32_t dwEvent, const uint32_t* lpDate, const uint16_t* lpTime, const uint8_t* lpTiming) {
    if (dwEvent >= g_GameDataBlock[GF_BLOCK_EVT_EVT].dwCount || lpDate == nullptr || lpTime == nullptr ||
        lpTiming == nullptr)
        return 1;
    const EVTRUNTIME* rt = GetEventRuntime(dwEvent);
    if (rt == nullptr) return 1;
    const PLAYDATA* play = GetPlayData();
    uint16_t wCondition;
    // Bytes 2-3 of the timing are the day condition; they are copied because the record may start
    // at any address.
    std::memcpy(&wCondition, lpTiming + 2, 2);
    // The day condition is tested on the play record's date, the next run below on the date passed
    // in.
    if (play && !CheckDayCondition(play->dwDate, wCondition)) return 0;
    // A next run of all zeros means that no limit has been set.
    if (rt->dwNextDate == 0 && rt->wNextTime == 0) return 1;
    return CompareDateTime(rt->dwNextDate, rt->wNextTime, *lpDate, *lpTime) <= 0 ? 1 : 0;
}

// Records the given moment as the last run and derives the next one from the repeat kind. Returns
// 0, with nothing changed, when a pointer or the runtime record is missing.
int SetEventNextRun(uint32_t dwEvent, const uint32_t* lpDate, const uint16_t* lpTime, uint32_t dwRepeat) {
    if (lpDate == nullptr || lpTime == nullptr) return 0;
    EVTRUNTIME* rt = GetEventRuntime(dwEvent);
    if (rt == nullptr) return 0;
    PACKDATE date = *lpDate;
    PACKTIME time = *lpTime;
    rt->dwLastDate = date;
    rt->wLastTime = time;
    switch (dwRepeat) {
    case 0:
        date = kNeverDate;
        time = kNeverTime;
        break;
    // Start of the next hour: 14:35 gives 15:00, and 23:10 gives 0:00 of the following day.
    case 1:
        time = PackTime(TimeHour(time), 0);
        if (IncHour(&time)) IncDay(&date);
        break;
    case 2:
        IncDay(&date);
        time = 0;
        break;
    // Midnight of the next weekday 0. The day is advanced once before the test, so a run on
    // weekday 0 moves a full week ahead; six further steps are always enough.
    case 3:
        IncDay(&date);
        for (int i = 0; i < 6 && GetWeekday(DateYear(date), DateMonth(date), DateDay(date)) != 0; ++i) IncDay(&date);
        time = 0;
        break;
    // Midnight on the first day of the next month, whatever the day of the run.
    case 4:
        IncMonth(&date);
        date = PackDate(DateYear(date), DateMonth(date), 1);
        time = 0;
        break;
    case 5:
        IncYear(&date);
        date = PackDate(DateYear(date), 1, 1);
        time = 0;
        break;
    case 6:
        if (IncMinute(&time)) IncDay(&date);
        break;
    // Other kinds keep the given moment as the next run, so the event is allowed again at once.
    default: break;
    }
    rt->dwNextDate = dwRepeat <= 6 ? PackDateWithWeekday(date) : date;
    rt->wNextTime = time;
    return 1;
}

int32_t GetEventGroupParent(uint32_t dwGroup) {
    return dwGroup < EVENT_GROUP_MAX ? g_EventGroupParent[dwGroup] : -1;
}

// Yields the nibble itself, unlike the priority and attribute lookups, which yield a stored word.
int32_t GetEventKindInherited(const EVTSCHDL* s) {
    const INHERITSET* src = FindInheritSource(s, INHERIT_KIND);
    return src ? static_cast<int32_t>(src->dwInherit & INHERIT_KIND) : -1;
}
int32_t GetEventSpotInherited(const EVTSCHDL* s) {
    // The spot has no nibble of its own: whoever sets the kind also supplies the spot.
    const INHERITSET* src = FindInheritSource(s, INHERIT_KIND);
    return src ? static_cast<int32_t>(src->dwSpot) : -1;
}
int32_t GetEventPriorityInherited(const EVTSCHDL* s) {
    const INHERITSET* src = FindInheritSource(s, INHERIT_PRIORITY);
    return src ? static_cast<int32_t>(src->dwPriority) : -1;
}
int32_t GetEventAttrInherited(const EVTSCHDL* s) {
    const INHERITSET* src = FindInheritSource(s, INHERIT_ATTRIBUTE);
    return src ? static_cast<int32_t>(src->dwAttribute) : -1;
}
int32_t GetEventOwnerInherited(const EVTSCHDL* s) {
    const INHERITSET* src = FindInheritSource(s, INHERIT_OWNER);
    if (src == nullptr) return -1;
    // The stored owner counts only for 0x200 and 0x300; the other values give fixed negative
    // codes, which callers must not use as character numbers.
    switch (src->dwInherit & INHERIT_OWNER) {
    case 0x100: return -3;
    case 0x200:
    case 0x300: return static_cast<int32_t>(src->dwOwner);
    case 0x400: return -4;
    default: return -1;
    }
}

int32_t GetAffection(uint32_t dwCharacter) {
    const PARAMREF ref = CharacterRef(CHRPARAM_AFFECTION, dwCharacter);
    return GetNumberParam(&ref);
}

// Returns the index of the first level whose conditions hold, so the order of the levels matters.
// The result is 9 for a number out of range, a missing character or a nested call for the same
// character.
int GetAffectionLevel(uint32_t dwCharacter) {
    if (dwCharacter >= CHARACTER_MAX) return 9;
    CHRRECORD* chr = GetChrRecord(dwCharacter);
    if (chr == nullptr || g_LevelInProgress[dwCharacter]) return 9;
    g_LevelInProgress[dwCharacter] = true;
    // Also the result when no level matches or no condition hook is installed.
    int nLevel = 8;
    for (uint32_t i = 0; i < CHR_LEVELS; ++i) {
        // Points the level's first condition at this character. This writes into the character
        // record itself and stays there; the parameter number and the other conditions are kept.
        PARAMREF* left = ConditionLeftRef(&chr->aLevel[i][0]);
        left->byKind = PARAMKIND_CHARACTER;
        left->dwCharacter = dwCharacter;
        if (g_GameDataHooks.CheckConditions &&
            g_GameDataHooks.CheckConditions(chr->aLevel[i], CHR_LEVEL_CONDITIONS, -1, nullptr, 0)) {
            nLevel = static_cast<int>(i);
            // Leaves by break, not return, so that the in-progress flag is cleared below;
            // otherwise every later call would give 9.
            break;
        }
    }
    g_LevelInProgress[dwCharacter] = false;
    return nLevel;
}

int32_t FindMostAffectionate() { return FindAffectionate(true); }
int32_t FindLeastAffectionate() { return FindAffectionate(false); }

int GetTimeBand(uint32_t dwDate, uint16_t wTime) {
    const uint32_t dwMonth = DateMonth(dwDate);
    if (dwMonth < 1 || dwMonth > 12) return 0;
    const SYSSETTING* sys = GetSysSetting();
    if (sys == nullptr) return 0;
    // The first matching window wins where windows overlap. With no match the result is band 0,
    // the same as for an invalid month or missing settings.
    for (int w = 0; w < 3; ++w)
        if (IsTimeInWindow(&sys->aMonth[dwMonth - 1].aBand[w], wTime)) return w;
    return 0;
}

// Moves date and time together, so that a carry past midnight reaches the date. The sign of the
// count picks the direction, since the span holds only a magnitude.
void OffsetDateTime(uint32_t* lpDate, uint16_t* lpTime, int32_t nCount, uint32_t dwUnit) {
    if (lpDate == nullptr || lpTime == nullptr) return;
    const uint32_t dwMagnitude = SpanMagnitude(nCount);
    if (dwMagnitude == 0) return;
    PACKDATE date = *lpDate;
    PACKTIME time = *lpTime;
    const TIMESPAN span{static_cast<uint8_t>(dwUnit), static_cast<uint8_t>(dwMagnitude)};
    if (nCount < 0) SubDateTime(&date, &time, &span);
    else AddDateTime(&date, &time, &span);
    *lpDate = date;
    *lpTime = time;
}

uint32_t AddDays(uint32_t dwDate, int32_t nDays) {
    uint16_t wTime = 0;
    OffsetDateTime(&dwDate, &wTime, nDays, TSU_DAY);
    return dwDate;
}

void InitCharacterContact(uint32_t dwCharacter) {
    if (GetChrRecord(dwCharacter) == nullptr) return;
    const SYSSETTING* sys = GetSysSetting();
    if (sys == nullptr) return;
    for (uint32_t n : {CHRPARAM_CONTACTDATE, CHRPARAM_PERIODDATE}) {
        const PARAMREF ref = CharacterRef(n, dwCharacter);
        // Uses the end date of the settings, so it does not depend on InitGameClock having run.
        SetDateParam(&ref, sys->dwEndDate);
    }
}

void InitAllCharacterContacts() {
    const VBUFFER* list = &g_GameDataBlock[GF_BLOCK_CHR_CHRLIST];
    for (uint32_t i = 0; i < list->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(list, i, &dwLength);
        // The first missing or short entry ends the pass, whereas a listed number without a
        // character record is merely skipped by InitCharacterContact.
        if (p == nullptr || dwLength < sizeof(CHRLISTENTRY)) break;
        uint32_t dwCharacter;
        std::memcpy(&dwCharacter, p, 4);
        InitCharacterContact(dwCharacter);
    }
}
