// The game clock's search: one call steps the game's stamp until something is due and starts it.
#include "engine/clock.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/clock_standins.h"
#include "engine/condition.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "gamedata/calendar.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"
#include "presentation/action.h"

namespace {

// The low five bits of a packed date hold the weekday. Comparisons of days mask them off through
// Day, so two stamps of the same day match even when their weekday bits differ.
constexpr uint32_t kWeekdayBits = 0x1F;
// Serves both as the starting value when looking for the earliest next run and, with kNeverTime,
// as a next run that will not come due again.
constexpr uint32_t kNeverDate = PackDate(9999, 12, 31);
constexpr uint16_t kNeverTime = PackTime(23, 59);
// A schedule block of exactly this size holds no entries.
constexpr uint32_t kEmptyScheduleSize = 768;
constexpr uint32_t kScheduleDayKinds = 8;
// A command-input entry carries its panel data from byte 8 on, 580 bytes long, and it is copied to
// byte 740 of the screen state.
constexpr uint32_t kPanelOffset = 8;
constexpr uint32_t kPanelSize = 580;
constexpr uint32_t kPanelTarget = 740;

// The kind of a schedule entry, read from its second word.
enum : uint32_t { SCHEDULE_CMDINPUT = 1, SCHEDULE_EVENT = 2, SCHEDULE_MAPMOVE = 3 };
// Ordered from fine to coarse, so std::min over several candidates yields the step that skips past
// none of them.
enum : int { STEP_MINUTE = 0, STEP_HOUR = 1, STEP_DAY = 2 };

uint32_t g_dwPassLimit = 0;
uint32_t g_dwPassCount = 0;
// The search can make a great many passes, so each of these messages is given once and then held
// back.
bool g_bInvalidOwnerTraced = false;
bool g_bShortEntryWarned = false;
bool g_bJumpDepthShown = false;

const char* const kWeekdayNames[7] = {"日"_cp936, "一"_cp936, "二"_cp936, "三"_cp936,
                                      "四"_cp936, "五"_cp936, "六"_cp936};

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t Day(uint32_t dwDate) { return dwDate & ~kWeekdayBits; }

// Owners may also be negative markers such as -3 and -4, which are not characters and must not
// reach the record lookup.
int IsValidCharacter(int32_t nOwner) {
    return nOwner >= 0 && static_cast<uint32_t>(nOwner) < CHARACTER_MAX &&
           GetChrRecord(static_cast<uint32_t>(nOwner)) != nullptr;
}

// Picks the largest step that cannot jump over the window's start. For a window from 10:30 to
// 12:00 at 08:15 it gives hour steps to 09:00 and 10:00, then minute steps up to 10:30. From 12:00
// on, the window is over for the day.
int StepTowardsWindow(const TIMEWINDOW& w, uint16_t t) {
    if (w.wStart <= w.wEnd) {
        if (t >= w.wEnd) return STEP_DAY;
        if (t < w.wStart) return TimeHour(t) < TimeHour(w.wStart) ? STEP_HOUR : STEP_MINUTE;
        return STEP_MINUTE;
    }
    // Here the window runs over midnight, for example 22:00 to 02:00. Both ends count as inside,
    // and between them hour steps lead up to the hour of the start, so there is no case for a day
    // step.
    if (t <= w.wEnd || t >= w.wStart) return STEP_MINUTE;
    return TimeHour(t) != TimeHour(w.wStart) ? STEP_HOUR : STEP_MINUTE;
}

int CheckScheduleConditions(const EVTSCHDL* s) {
    return CheckConditions(s->aCondition, EVTSCHDL_CONDITIONS, nullptr, 0);
}

// The search's choice.
struct Choice {
    EVTSCHDL* lpSchedule = nullptr;  // a calendar or missed-appointment event
    uint32_t dwEvent = 0;
    // Needed beside dwEvent because 0 is a valid event number.
    bool bEvent = false;
    uint32_t dwRepeat = 0;
    bool bHasSchedule = false;  // the runtime moves with dwRepeat
    uint32_t dwNextState = 0;   // TASKST_CMDINPUT or 154 instead of an event
    // Makes the clock remember this stamp, so that the same schedule entry does not act twice.
    bool bScheduleActed = false;
};

// Replaces an earlier choice outright; the calendar scan calls it again each time a better
// candidate turns up.
void ChooseSchedule(Choice* c, EVTSCHDL* s) {
    c->lpSchedule = s;
    c->dwEvent = s->dwEvent;
    c->bEvent = true;
    c->dwRepeat = s->byRepeat;
    c->bHasSchedule = true;
}

// Missed appointments: 1 when one was chosen.
int CheckMissedAppointment(uint32_t dwToday, uint16_t wNow, int* lpStep, Choice* c) {
    const APPOINTMENT* a = FindAppointment(-1, dwToday, &wNow, 0, 0);
    if (a == nullptr) return 0;
    EVTSCHDL* s = SearchEventList(EVTLIST_MISSEDAPPOINTMENT, static_cast<int32_t>(a->dwCharacter), -1, dwToday, wNow);
    if (s == nullptr) return 0;
    const int bDate = IsEventDateValid(&s->range, &s->window, dwToday, wNow);
    const int bTiming = CheckEventTiming(s->dwEvent, &dwToday, &wNow, &s->byRepeat);
    const int bChosen = bDate && bTiming && CheckScheduleConditions(s);
    if (bChosen) {
        DebugTrace("%s", "发生爽约事件\n"_cp936);
        ChooseSchedule(c, s);
        // The search is repeated with its last argument set only once the event has been chosen.
        // The pointer from the first search is not used after this.
        FindAppointment(-1, dwToday, &wNow, 0, 1);
    }
    // Worked out even when nothing was chosen, so that the clock does not step past the moment
    // when this event could become due.
    const int nStep = GetEventTimeStep(s, bTiming, bDate);
    if (nStep < STEP_DAY) *lpStep = std::min(*lpStep, nStep);
    return bChosen;
}

// The calendar events: 1 when one was chosen.
int CheckCalendarEvents(uint32_t dwToday, uint16_t wNow, int* lpStep, Choice* c) {
    // Skips the whole list until the day of the next known run, and after the calendar window has
    // ended. The step is then left untouched, so the calendar does not hold back a day step.
    if (Day(g_NextCalendarCheck) > Day(dwToday) || Day(dwToday) > Day(g_CalendarWindowEnd)) return 0;
    uint32_t dwMinNext = kNeverDate;
    uint32_t dwBestPriority = 0;
    int32_t nBestOwner = -1, nBestAffection = INT32_MIN, nBestPlace = -1;
    const uint32_t dwCount = GetEventListCount(EVTLIST_CALENDAR);
    for (uint32_t i = 0; i < dwCount; ++i) {
        EVTSCHDL* s = GetEventListItem(EVTLIST_CALENDAR, i);
        if (s == nullptr) break;
        const int32_t h = GetEventListOwner(EVTLIST_CALENDAR, i);
        const uint32_t l = GetEventListPriority(EVTLIST_CALENDAR, i);
        const int bDate = IsEventDateValid(&s->range, &s->window, dwToday, wNow);
        const int bTiming = bDate ? CheckEventTiming(s->dwEvent, &dwToday, &wNow, &s->byRepeat) : 0;
        if (bDate && bTiming && CheckScheduleConditions(s)) {
            bool bTake = false;
            // A higher priority wins whoever the owner is, even an invalid one. The best priority
            // starts at 0, so a first candidate of priority 0 goes through the tie rules below
            // against owner -1, and an invalid owner loses there.
            if (l > dwBestPriority) {
                bTake = true;
            } else if (l == dwBestPriority) {
                const bool bValidNew = IsValidCharacter(h);
                // At equal priority the owners rank: -3 first, then valid characters, then -4,
                // then invalid owners. Between two characters the higher affection wins, and at
                // equal affection the earlier place in the character list: with 40 against 40,
                // place 2 beats place 5. In a full tie the candidate found first stays.
                if (nBestOwner == -3) {
                    bTake = false;
                } else if (nBestOwner == -4) {
                    bTake = bValidNew || h == -3;
                } else if (h == -3) {
                    bTake = true;
                } else if (h == -4) {
                    bTake = !IsValidCharacter(nBestOwner);
                } else if (bValidNew) {
                    const int32_t nAffection = GetAffection(static_cast<uint32_t>(h));
                    bTake = nAffection > nBestAffection ||
                            (nAffection == nBestAffection && GetChrListPlace(static_cast<uint32_t>(h)) < nBestPlace);
                }
                if (!bValidNew && h != -3 && h != -4 && !g_bInvalidOwnerTraced) {
                    g_bInvalidOwnerTraced = true;
                    DebugTrace("%s", "月历所属事件：属于的角色设定无效。\n"_cp936);
                }
            }
            if (bTake) {
                ChooseSchedule(c, s);
                dwBestPriority = l;
                nBestOwner = h;
                // An owner that is not a character gets the lowest affection, so that a character
                // of the same priority can still replace it.
                if (IsValidCharacter(h)) {
                    nBestAffection = GetAffection(static_cast<uint32_t>(h));
                    nBestPlace = GetChrListPlace(static_cast<uint32_t>(h));
                } else {
                    nBestAffection = INT32_MIN;
                    nBestPlace = -1;
                }
            }
        }
        // Done for each entry, chosen or not, because the result decides how far the clock may
        // move and when the list must be looked at again.
        if (const EVTRUNTIME* rt = GetEventRuntime(s->dwEvent)) dwMinNext = std::min(dwMinNext, Day(rt->dwNextDate));
        *lpStep = std::min(*lpStep, GetEventTimeStep(s, bTiming, bDate));
    }
    // The gate only moves forward. If no entry has a runtime it goes to the never date, and the
    // list is not scanned again while it stays there.
    if (Day(g_NextCalendarCheck) < dwMinNext) g_NextCalendarCheck = dwMinNext;
    return c->bEvent ? 1 : 0;
}

// The command schedule at a full hour: 1 when it ended the search, -1 when the game must end.
int CheckCommandSchedule(uint32_t dwToday, uint16_t wNow, Choice* c) {
    // Entries belong to full hours, so other minutes are passed over. An entry that already acted
    // at this very stamp is skipped too; without that, returning to the clock after the input
    // screen would open the same screen again.
    if (TimeMinute(wNow) != 0) return 0;
    const uint8_t* e = FindCommandSchedule(dwToday, wNow);
    if (e == nullptr || (dwToday == g_LastClockDate && wNow == g_LastClockTime)) return 0;
    switch (LoadU32(e + 4)) {
    case SCHEDULE_CMDINPUT: {
        // The panel data goes to the level above the present stack top, which is the level a frame
        // pushed next will take. The level must therefore be checked against the number of screen
        // states before anything is written.
        const int32_t nLevel = g_lpMainTask ? g_lpMainTask->nStackTop + 1 : -1;
        SCRN_STATE* st = nLevel >= 0 && nLevel < static_cast<int32_t>(SCRN_STATE_COUNT) ? GetScrnState(nLevel) : nullptr;
        if (st == nullptr) {
            if (!g_bJumpDepthShown) {
                g_bJumpDepthShown = true;
                QuestionBox(ERRID_JUMPDEPTH, "", "");
            }
            return 0;
        }
        std::memcpy(reinterpret_cast<uint8_t*>(st) + kPanelTarget, e + kPanelOffset, kPanelSize);
        // A reused level may still hold the page of an earlier screen, so input restarts at the
        // first page.
        st->dwCurrentPage = 0;
        c->dwNextState = TASKST_CMDINPUT;
        c->bScheduleActed = true;
        return 1;
    }
    case SCHEDULE_EVENT: {
        PARAMREF ref;
        // The reference lies at byte 12 and takes 12 bytes, which is why FindCommandSchedule
        // demands 24 for this kind.
        std::memcpy(&ref, e + 12, 12);
        ref.dwRangeEnd = 0xFFFFFFFFu;
        if (GetParamValuePtr(PARAMTYPE_NUMBER, &ref) == nullptr) return 0;
        const int32_t nValue = GetNumberParam(&ref);
        // The parameter holds the event number plus one: 8 means event 7. Zero, a negative value
        // or an unknown event means there is nothing to run, and the clock goes on.
        if (nValue <= 0 || GetEvtRecord(static_cast<uint32_t>(nValue - 1)) == nullptr) return 0;
        c->dwEvent = static_cast<uint32_t>(nValue - 1);
        c->bEvent = true;
        c->lpSchedule = nullptr;
        // An event may have no schedule. It is then still called, but no next run is computed for
        // it.
        const EVTSCHDL* s = FindEventSchedule(c->dwEvent);
        c->bHasSchedule = s != nullptr;
        c->dwRepeat = s ? s->byRepeat : 0;
        // With this bit set the parameter is used up: it returns to 0, so later hours find no
        // event in it. This must come after the value has been read.
        if (e[8] & 0x01) SetNumberParam(&ref, 0);
        c->bScheduleActed = true;
        return 1;
    }
    case SCHEDULE_MAPMOVE:
        DeleteAllActions();
        // The actions are already gone at this point, so a failure cannot fall back to the old
        // display; -1 makes the caller end the game.
        if (!CallMapScreen(nullptr, LoadU32(e + 12), 1)) return -1;
        c->dwNextState = TASKST_MAPSCREEN + 4;
        c->bScheduleActed = true;
        return 1;
    default: return 0;
    }
}

// The ending reached through the clock itself: the end stamp passed, the pass limit, or a stamp
// that can go no further. A program exit sets the state directly, without this log line.
void EndGame(TASK* t) {
    DebugLog(5, "%s", "已到达游戏结束时刻。\n"_cp936);
    t->dwState = TASKST_GAMEOVER;
}

}  // namespace

void SetClockPassLimit(uint32_t dwPasses) { g_dwPassLimit = dwPasses; }
void ResetClockForTest() {
    g_dwPassLimit = g_dwPassCount = 0;
    g_bInvalidOwnerTraced = g_bShortEntryWarned = g_bJumpDepthShown = false;
}
uint32_t GetClockPassCount() { return g_dwPassCount; }

int CheckGameEnd(uint32_t dwEndDate, uint16_t wEndTime, uint32_t dwDate, uint16_t wTime, uint32_t* lpOutDate,
                 uint16_t* lpOutTime) {
    const int n = CompareDateTime(dwDate, wTime, dwEndDate, wEndTime);
    const bool bEarlier = n < 0;
    if (lpOutDate) *lpOutDate = bEarlier ? dwDate : dwEndDate;
    if (lpOutTime) *lpOutTime = bEarlier ? wTime : wEndTime;
    return n < 0 ? 1 : (n == 0 ? -1 : 0);
}

const uint8_t* GetCommandScheduleEntry(uint32_t dwIndex) {
    uint32_t dwLength = 0;
    const uint8_t* p = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SYS_CMDSCHDL], dwIndex, &dwLength);
    // The first word of an entry is its size, counting that word itself, so 4 or less means there
    // is nothing behind it.
    if (p == nullptr || dwLength <= 4 || LoadU32(p) <= 4) return nullptr;
    return p;
}

uint32_t GetCommandScheduleDayKind(uint32_t dwDate) {
    const uint32_t d = PackDateWithWeekday(dwDate);
    const uint32_t w = DateWeekday(d);
    if (w > 6) return 0;  // a date without a year keeps its stored bits: no weekday
    // A holiday on a Wednesday gives 7 instead of 3, while a holiday on a Sunday stays 0.
    return w != 0 && IsHoliday(d) ? 7 : w;
}

const uint8_t* FindCommandSchedule(uint32_t dwDate, uint16_t wTime) {
    const uint32_t dwHour = TimeHour(wTime);
    // A date without a year has no weekday and would otherwise be given kind 0, Sunday's entries.
    if (dwHour > 23 || DateYear(dwDate) == 0) return nullptr;
    const uint32_t dwKind = GetCommandScheduleDayKind(dwDate);
    if (dwKind >= kScheduleDayKinds) return nullptr;
    uint32_t dwLength = 0;
    // Entries lie by kind, then hour: a holiday at 09:00 is item 7 * 24 + 9 = 177, and the last
    // possible one is 191.
    const uint8_t* e = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SYS_CMDSCHDL], dwKind * 24 + dwHour, &dwLength);
    if (e == nullptr || dwLength < 8) return nullptr;
    // The smaller of the real length and the stated size counts, so an overstated size cannot lead
    // a reader beyond the item.
    const uint32_t dwSize = std::min(dwLength, LoadU32(e));
    if (dwSize <= 4) return nullptr;
    uint32_t dwNeed;
    // These sizes cover what CheckCommandSchedule reads for each kind, such as 8 + 580 = 588 bytes
    // for command input. A change to what is read there needs a matching change here.
    switch (LoadU32(e + 4)) {
    case SCHEDULE_CMDINPUT: dwNeed = kPanelOffset + kPanelSize; break;
    case SCHEDULE_EVENT: dwNeed = 24; break;
    case SCHEDULE_MAPMOVE: dwNeed = 16; break;
    default: return nullptr;
    }
    if (dwSize < dwNeed) {
        if (!g_bShortEntryWarned) {
            g_bShortEntryWarned = true;
            DebugLog(5, "[WARNING] command schedule entry %u is shorter than its kind needs\n", dwKind * 24 + dwHour);
        }
        return nullptr;
    }
    return e;
}

// Goes from the coarsest reason to wait to the finest: outside the date range, outside the time
// window, due now, due later today, and last the repeat code. It reads the stamp from the play
// data, which the clock does not change until the checks of a pass are over.
int GetEventTimeStep(const EVTSCHDL* s, int bTimingOk, int bDateOk) {
    if (s == nullptr) return STEP_DAY;
    const PLAYDATA* play = GetPlayData();
    const uint32_t dwToday = play ? play->dwDate : 0;
    const uint16_t wNow = play ? play->wTime : 0;
    if (!bDateOk) {
        if (Day(dwToday) < Day(s->range.dwStart) || Day(dwToday) > Day(s->range.dwEnd)) return STEP_DAY;
        return StepTowardsWindow(s->window, wNow);
    }
    // The event is due but was not started, for instance because its conditions failed, so it is
    // looked at again in the next minute.
    if (bTimingOk) return STEP_MINUTE;
    // A next run later today (the first run of a new game starts at its window): step towards it
    // rather than past it. A day that fails the day condition has nothing more today.
    if (CheckDayCondition(dwToday, s->wDayCondition)) {
        const EVTRUNTIME* rt = GetEventRuntime(s->dwEvent);
        // With a next run at 14:20 and the time 09:05, hour steps lead to 14:00 and minute steps
        // from there.
        if (rt && Day(rt->dwNextDate) == Day(dwToday) && rt->wNextTime > wNow)
            return TimeHour(wNow) < TimeHour(rt->wNextTime) ? STEP_HOUR : STEP_MINUTE;
    }
    switch (s->byRepeat) {
    case 1: return STEP_HOUR;
    case 6: return STEP_MINUTE;
    default: return STEP_DAY;
    }
}

int32_t GetChrListPlace(uint32_t dwCharacter) {
    if (GetChrRecord(dwCharacter) == nullptr) return -1;
    const VBUFFER* list = &g_GameDataBlock[GF_BLOCK_CHR_CHRLIST];
    for (uint32_t i = 0; i < list->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(list, i, &dwLength);
        // A missing or short item ends the walk, so a valid character that is not listed before it
        // also gets -1.
        if (p == nullptr || dwLength < sizeof(CHRLISTENTRY)) break;
        if (LoadU32(p) == dwCharacter) return static_cast<int32_t>(i);
    }
    return -1;
}

// Searches in a loop within a single call and leaves once something is chosen or the game must
// end. What follows the loop runs only for a choice; the other exits set the task's state and
// return.
void ClockCheckCommandType() {
    TASK* t = g_lpActiveTask;
    if (t == nullptr) {
        DebugTrace("%s", "[WARNING] g_lpActiveTask == NULL\n");
        return;
    }
    g_dwPassCount = 0;
    if (g_dwAppExit.load()) {
        t->dwState = TASKST_GAMEOVER;
        return;
    }
    EngineLimitDebugWindowText();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    EngineOnBufferingDataFree(1, 0);
    DebugLog(5, "%s", "\n#--- 时刻确认 ---\n"_cp936);
    PLAYDATA* play = GetPlayData();
    if (play == nullptr) {
        // No game is loaded: there is no clock to advance.
        t->dwState = TASKST_HALT;
        return;
    }
    // A save file may carry stale weekday bits.
    play->dwDate = PackDateWithWeekday(play->dwDate);
    const SYSSETTING* sys = GetSysSetting();
    const bool bHoldsEntries = g_GameDataBlock[GF_BLOCK_SYS_CMDSCHDL].dwUsed != kEmptyScheduleSize &&
                               g_GameDataBlock[GF_BLOCK_SYS_CMDSCHDL].dwCount > 0;

    Choice c;
    for (;;) {
        // Tested before the count goes up, so a limit of 3 allows three full passes.
        if (g_dwPassLimit && g_dwPassCount >= g_dwPassLimit) {
            EndGame(t);
            return;
        }
        ++g_dwPassCount;
        const uint32_t dwToday = play->dwDate;
        const uint16_t wNow = play->wTime;
        int nStep = STEP_DAY;
        // Cleared for each pass, since CheckCalendarEvents reports a find through bEvent and a
        // leftover would count as one.
        c = Choice{};
        // Only a stamp past the end gives 0. A stamp exactly at the end still gets its pass, so
        // something due at that minute can start.
        if (g_bStartEventOnly || CheckGameEnd(g_GameEndDate, g_GameEndTime, dwToday, wNow, nullptr, nullptr) == 0) {
            EndGame(t);
            return;
        }
        // The order of these checks is the order of precedence: missed appointments, then calendar
        // events, then the command schedule. Only the first that finds something acts in this
        // pass.
        if (sys && (sys->byCalendarFlags & 0x02) && CheckMissedAppointment(dwToday, wNow, &nStep, &c)) break;
        if (CheckCalendarEvents(dwToday, wNow, &nStep, &c)) break;
        const int nSchedule = CheckCommandSchedule(dwToday, wNow, &c);
        if (nSchedule < 0) {
            t->dwState = TASKST_GAMEOVER;
            return;
        }
        // Hour steps land on minute 0, where schedule entries act. A day step would jump over the
        // entries of the hours between.
        if (bHoldsEntries) nStep = std::min(nStep, static_cast<int>(STEP_HOUR));
        if (nSchedule > 0) break;

        PACKDATE date = dwToday;
        PACKTIME time = wNow;
        bool bNewDay = false;
        if (nStep == STEP_MINUTE) {
            if (IncMinute(&time)) bNewDay = IncDay(&date) != 0;
        } else if (nStep == STEP_HOUR) {
            // The minutes are cleared first, so that 09:45 becomes 10:00 rather than 10:45.
            time = PackTime(TimeHour(time), 0);
            if (IncHour(&time)) bNewDay = IncDay(&date) != 0;
        } else {
            // A day step lands on midnight, so the new day is searched from its beginning.
            time = 0;
            bNewDay = IncDay(&date) != 0;
        }
        date = PackDateWithWeekday(date);
        // A step that cannot move the stamp later (the last date) ends the game.
        if (CompareDateTime(Day(date), time, Day(dwToday), wNow) <= 0) {
            EndGame(t);
            return;
        }
        play->dwDate = date;
        play->wTime = time;
        // The search may run through many days without returning, so window messages are handled
        // at each change of day, and a request to quit is noticed there. The characters' periodic
        // update comes after the new stamp is in place.
        if (bNewDay) {
            GameMainPumpMessage();
            if (g_dwAppExit.load()) {
                t->dwState = TASKST_GAMEOVER;
                return;
            }
            UpdateAllCharactersPeriodic(date);
        }
    }

    const uint32_t dwToday = play->dwDate;
    const uint16_t wNow = play->wTime;
    // Remembered only when the schedule itself acted. If a calendar event starts at 10:00, the
    // 10:00 entry can still have its turn when the clock comes back at the same stamp.
    if (c.bScheduleActed) {
        g_LastClockDate = dwToday;
        g_LastClockTime = wNow;
    }
    DebugLog(5, " #  现在时刻：%04u/%02u/%02u(%s)-%02u:%02u\n"_cp936, DateYear(dwToday), DateMonth(dwToday),
             DateDay(dwToday), kWeekdayNames[DateWeekday(dwToday) % 7], TimeHour(wNow), TimeMinute(wNow));
    // The next run is set before the event is called, so that the event does not come due again at
    // this stamp.
    if (c.bEvent && c.bHasSchedule) {
        SetEventNextRun(c.dwEvent, &dwToday, &wNow, c.dwRepeat > 6 ? 0 : c.dwRepeat);
        // A next run that is not later than now would choose the event again at once.
        if (EVTRUNTIME* rt = GetEventRuntime(c.dwEvent);
            rt && CompareDateTime(rt->dwNextDate, rt->wNextTime, dwToday, wNow) <= 0) {
            rt->dwNextDate = kNeverDate;
            rt->wNextTime = kNeverTime;
        }
    }
    UpdateWeatherDate(dwToday);
    if (c.bEvent) {
        CallEvent(c.dwEvent);
        g_bHidePartsA = g_bHidePartsB = g_bHidePartsC = 1;
    } else if (c.dwNextState == TASKST_CMDINPUT) {
        DebugLog(5, "%s", "启动指令输入画面。\n"_cp936);
        t->dwState = TASKST_CMDINPUT;
        g_bHidePartsA = g_bHidePartsB = g_bHidePartsC = 0;
    } else {
        DebugLog(5, "%s", "启动地图移动画面。\n"_cp936);
        t->dwState = TASKST_MAPSCREEN + 4;
        g_bHidePartsA = g_bHidePartsB = g_bHidePartsC = 0;
    }
}
