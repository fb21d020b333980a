/*
 * Runs the event commands that act on the task, the clock, the timers and the loaders rather than
 * on messages. A handler reads its operands at fixed byte offsets, changes the play data, an
 * action or the active task's state, and returns a code that tells the task loop how to go on.
 * Handlers that set a new state return EVRET_YIELD or EVRET_DISPATCH, because EVRET_NEXT would put
 * the task back to TASKST_EVENT. Waiting loads and timers leave their condition with the task, and
 * the task loop polls it in later frames.
 */
#include "engine/flow_commands.h"

#include <cstring>

#include "engine/buffered_data.h"
#include "engine/character_animation.h"
#include "engine/map_screen.h"
#include "engine/engine_hooks.h"
#include "engine/event_commands.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "gamedata/calendar.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/save_file.h"
#include "gamedata/weather.h"
#include "media/movie.h"
#include "platform/sys_clock.h"
#include "platform/threads.h"
#include "presentation/action.h"
#include "presentation/async_load.h"
#include "presentation/chr_frames.h"
#include "presentation/chr_view.h"
#include "presentation/closeup.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/standins.h"

namespace {

PLAYDATA* Play() { return GetPlayData(); }

// A preload that asks to wait: the task polls the request's completion in TASKST_LOADWAIT.
int IsLoadDone(void* lpHandle) { return EventWait(static_cast<LOADDONE*>(lpHandle)->event, 0); }
// The counterpart of the new in RequestLoadCommand; it is the close function of the stored wait,
// so whoever drops the wait frees the completion.
void CloseLoadDone(void* lpHandle) { delete static_cast<LOADDONE*>(lpHandle); }

int RequestPicture(const LOADREF* r, uint32_t dwFlags, LOADDONE* d) { return AsyncLoad_RequestPicture(r, dwFlags, d); }
// A release has no use for the flags; the unnamed parameter is there to match LOADREQUESTFN.
int ReleasePicture(const LOADREF* r, uint32_t, LOADDONE* d) { return AsyncLoad_RequestReleasePicture(r, d); }

// A name with a ".." component would leave the folder it is named in.
bool LeavesFolder(const char* lpszName) {
    // A missing name counts as leaving the folder, so the caller refuses it.
    if (!lpszName) return true;
    const char* start = lpszName;
    for (const char* p = lpszName;; ++p) {
        // Both slashes and the terminator end a component, so the last one is tested too. "a/../b"
        // and "a/.." are refused, while "..a" passes because its component is three characters
        // long.
        if (*p == '\\' || *p == '/' || *p == 0) {
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
            if (*p == 0) return false;
            start = p + 1;
        }
    }
}

int GameControlEnding() {
    const PLAYDATA* p = Play();
    if (!p) return EVRET_NEXT;
    // Local copies, because SetEventNextRun takes pointers; the clock in the play data is not
    // written from here.
    uint32_t dwDate = p->dwDate;
    uint16_t wTime = p->wTime;
    const EVTSCHDL* s = SearchEventList(EVTLIST_ENDING, -1, -1, dwDate, wTime);
    if (!s) return EVRET_NEXT;
    // Moved on without a repeat kind: it does not run again, and a second ending goes to the next.
    SetEventNextRun(s->dwEvent, &dwDate, &wTime, 0);
    return JumpEvent(s->dwEvent, -1, 0);
}

}  // namespace

ACTTIMER* GetTimerAction(uint32_t dwTimer) {
    // Timers are keyed by their u16 number, not by the u32 key of the other lookups.
    ACTION* a = ActionFromIndex(g_lpActionList);
    // The guard bounds the walk by the pool size, so a list whose links form a loop still ends.
    for (uint32_t guard = 0; a && guard < ACTION_MAX; ++guard, a = ActionFromIndex(a->lpNext)) {
        auto* t = reinterpret_cast<ACTTIMER*>(a);
        // The state is tested first, since wTimer has a meaning in timer actions alone. The number
        // is cut to 16 bits: 65537 finds timer 1.
        if (a->wState == ACTST_TIMER && t->wTimer == static_cast<uint16_t>(dwTimer)) return t;
    }
    auto* t = reinterpret_cast<ACTTIMER*>(CreateAction(ACTST_TIMER));
    if (t) {
        t->wTimer = static_cast<uint16_t>(dwTimer);
        t->dwStartTime = 0;
    }
    return t;
}

int32_t GetTimerElapsed(uint32_t dwTimer) {
    const ACTTIMER* t = GetTimerAction(dwTimer);
    // The unsigned subtraction survives the wrap of the clock: a start of 0xFFFFFFF0 and a present
    // time of 0x10 give 32 ms. Beyond 0x7FFFFFFF ms the result turns negative.
    return t ? static_cast<int32_t>(timeGetTime() - t->dwStartTime) : 0;
}

int GetTimerElapsedOperand(uint32_t dwTimer, int32_t* lpElapsed) {
    const ACTTIMER* t = GetTimerAction(dwTimer);
    // On 0 the caller's variable is left as it was. The lookup comes first, so the timer may have
    // been created even then.
    if (!t || !lpElapsed) return 0;
    *lpElapsed = static_cast<int32_t>(timeGetTime() - t->dwStartTime);
    return 1;
}

// Works from the date in the play data, so a caller must store the new date and time before it
// calls.
void RefreshClock() {
    const PLAYDATA* p = Play();
    if (!p) return;
    UpdateAllCharactersPeriodic(p->dwDate);
    UpdateWeatherDate(p->dwDate);
    EngineUpdateBackgroundTimeWeather();
}

int RequestLoadCommand(const uint8_t* lpCommand, LOADREQUESTFN lpfnRequest) {
    const uint32_t dwFlags = LoadU32(lpCommand + 4);
    LOADREF ref;
    // Copied rather than cast, because the command stream promises no alignment for the structure.
    std::memcpy(&ref, lpCommand + 8, sizeof ref);
    if ((dwFlags & 1) && g_lpActiveTask) {
        // The wait is held beside the task first, so that the completion always has an owner.
        LOADDONE* lpDone = new LOADDONE{};
        SetTaskLoadWait(g_lpActiveTask, LOADWAIT{IsLoadDone, CloseLoadDone, lpDone});
        // The wait is not stored when the task has no slot. The completion then still belongs to
        // this function, which frees it and goes on to the request without a wait.
        if (!HasTaskLoadWait(g_lpActiveTask)) {
            delete lpDone;
        } else if (lpfnRequest(&ref, dwFlags, lpDone)) {
            // From here StateLoadWait polls the completion, closes it and returns the task to
            // TASKST_EVENT.
            g_lpActiveTask->dwState = TASKST_LOADWAIT;
            return EVRET_YIELD;
        } else {
            // Storing an empty wait runs the close function of the old one, which deletes lpDone;
            // a delete here would free it twice.
            SetTaskLoadWait(g_lpActiveTask, LOADWAIT{});
        }
    }
    lpfnRequest(&ref, dwFlags, nullptr);
    return EVRET_NEXT;
}

int PlayMovieFile(uint32_t dwNumber, int bSkippable, int bStretch) {
    char szPath[260];
    // A name that does not resolve inside the game folder (or is too long) plays nothing.
    if (!ResolveResourceFileName(dwNumber, szPath) || LeavesFolder(GetResourceFileName(dwNumber))) return 0;
    return PlayMovie(szPath, bSkippable, bStretch);
}

int CmdWait(const uint8_t* lpCommand) {
    TASK* t = g_lpActiveTask;
    // The top bit is masked off, so 0x8005 waits 5 frames and the longest wait is 32767. A count
    // of 0 sets no time limit: StateKeyWait then ends on a key alone.
    t->wWaitCount = LoadU16(lpCommand + 4) & 0x7FFF;
    t->byWaitSkippable = lpCommand[6];
    t->dwState = TASKST_KEYWAIT;
    return EVRET_YIELD;
}

int CmdAdvanceTime(const uint8_t* lpCommand) {
    PLAYDATA* p = Play();
    if (!p) return EVRET_NEXT;
    TIMESPAN span;
    std::memcpy(&span, lpCommand + 4, sizeof span);
    PACKDATE dwDate = p->dwDate;
    PACKTIME wTime = p->wTime;
    AddDateTime(&dwDate, &wTime, &span);
    p->dwDate = dwDate;
    p->wTime = wTime;
    // Both values are stored before this call because RefreshClock reads the date back from the
    // play data.
    RefreshClock();
    return EVRET_NEXT;
}

int CmdChrState(const uint8_t* lpCommand) {
    const uint32_t dwChr = LoadU32(lpCommand + 4);
    // The switches come in pairs, and the first bit of a pair wins when both are set. Bits
    // 0x01/0x02 are for the eyes, 0x04/0x08 the mouth, 0x200/0x400 the walk and 0x80/0x100 the
    // balloon; 0x40 sets the expression. A character without an action still gets its status
    // changed.
    const uint16_t wFlags = LoadU16(lpCommand + 8);
    auto* c = reinterpret_cast<ACTCHARACTER*>(FindChrAction(dwChr));
    if (c) {
        if (wFlags & 0x80) {
            std::memcpy(c->abyBalloon, lpCommand + 16, sizeof c->abyBalloon);
            c->wBalloonCounter = 0;
            c->byBalloonSide = lpCommand[10];
        } else if (wFlags & 0x100) {
            PICTURESETTING b;
            std::memcpy(&b, c->abyBalloon, sizeof b);
            // Takes the picture out of the balloon and puts the zoom back to 100; the other fields
            // of the setting stay as they were.
            b.dwHandle = 0xFFFFFFFFu;
            b.wZoomX = b.wZoomY = 100;
            std::memcpy(c->abyBalloon, &b, sizeof b);
        }
    }
    if (wFlags & 0x01) SetEyeAnimation(dwChr, 1);
    else if (wFlags & 0x02) SetEyeAnimation(dwChr, 0);
    if (wFlags & 0x04) SetMouthAnimation(dwChr, 1);
    else if (wFlags & 0x08) SetMouthAnimation(dwChr, 0);
    if (wFlags & 0x200) SetWalkAnimation(dwChr, 1);
    else if (wFlags & 0x400) SetWalkAnimation(dwChr, 0);
    if (wFlags & 0x40) {
        CHR_STATUS* st = dwChr < CHR_STATUS_COUNT ? GetChrStatus(static_cast<int32_t>(dwChr)) : nullptr;
        if (st) {
            int32_t nExpr = LoadI32(lpCommand + 12);
            // An expression of -1 asks for the one that fits the affection: level 2 looks for
            // number 3. When none is found, 0 is used.
            if (nExpr == -1) {
                nExpr = FindChrExpr(static_cast<int32_t>(dwChr), GetAffectionLevel(dwChr) + 1);
                if (nExpr < 0) nExpr = 0;
            }
            st->nExpression = nExpr;
            // The status keeps the expression for later; a character on screen holds its own copy,
            // which has to change with it before the picture is asked for.
            if (c) {
                c->nExpression = nExpr;
                PICTURESETTING s;
                std::memcpy(&s, c->abySetting, sizeof s);
                AcquireChrViewPicture(static_cast<uint32_t>(c->nView), VariantFlag(s.wVariant), 0, 0);
            }
        }
    }
    return EVRET_NEXT;
}

int CmdGameControl(const uint8_t* lpCommand) {
    switch (LoadU32(lpCommand + 4)) {
        case 0: return StartOver();
        case 1: g_lpActiveTask->dwState = TASKST_GAMEOVER; return EVRET_YIELD;
        case 3: return StartFromTitle();
        case 4: return GameControlEnding();
        case 5: SaveGameDialog(); return EVRET_NEXT;
        // After a load the task's state comes from the loaded game. EVRET_DISPATCH leaves it
        // alone, where EVRET_NEXT would overwrite it with TASKST_EVENT.
        case 6: return LoadGameDialog() ? EVRET_DISPATCH : EVRET_NEXT;
        default: return EVRET_NEXT;
    }
}

int CmdRegisterCloseup(const uint8_t* lpCommand) {
    const uint16_t wChr = LoadU16(lpCommand + 4);
    if (wChr < CHR_STATUS_COUNT && GetChrRecord(wChr)) RegisterCloseup(wChr);
    // This handler's row leaves the step to it, so it steps even when the character number is out
    // of range or has no record.
    NextTaskCommand();
    return EVRET_NEXT;
}

int CmdRunCommandSchedule(const uint8_t* lpCommand) {
    switch (LoadU32(lpCommand + 4)) {
        case 1: {
            SCRN_STATE* s = g_lpMainTask ? GetScrnState(g_lpMainTask->nStackTop + 1) : nullptr;
            if (!s) {
                // No level left above the stack's top.
                QuestionBox(ERRID_JUMPDEPTH, "", "");
                return EVRET_NEXT;
            }
            // 580 bytes of the command, from byte 8, are laid over the state from wPanelUnused on,
            // so the field order there must match the command's layout. The page is reset
            // afterwards.
            std::memcpy(reinterpret_cast<uint8_t*>(s) + offsetof(SCRN_STATE, wPanelUnused), lpCommand + 8, 580);
            s->dwCurrentPage = 0;
            g_lpActiveTask->dwState = TASKST_CMDINPUT;
            return EVRET_DISPATCH;
        }
        case 2: {
            PARAMREF ref{};
            std::memcpy(&ref, lpCommand + 12, 12);
            ref.dwRangeEnd = 0xFFFFFFFFu;
            // The parameter holds the event number plus one: 1 starts event 0, and 0 gives -1,
            // which starts nothing. The 64-bit type keeps that -1 from wrapping to a large number.
            const int64_t nEvent = static_cast<int64_t>(GetNumberParam(&ref)) - 1;
            if (nEvent >= 0 && nEvent <= UINT32_MAX && GetEvtRecord(static_cast<uint32_t>(nEvent))) {
                // Bit 0 puts the parameter back to 0, the value for no event, so that the same
                // request is not taken again.
                if (lpCommand[8] & 1) SetNumberParam(&ref, 0);
                JumpEvent(static_cast<uint32_t>(nEvent), -1, 0);
            }
            return EVRET_DISPATCH;
        }
        case 3:
            DeleteAllActions();
            if (CallMapScreen(nullptr, LoadU32(lpCommand + 12), 1)) g_lpActiveTask->dwState = TASKST_MAPSCREEN;
            return EVRET_DISPATCH;
        default: return EVRET_NEXT;
    }
}

int CmdChangeCursor(const uint8_t* lpCommand) {
    const uint8_t byRow = lpCommand[4];
    PLAYDATA* p = Play();
    // There are twelve rows.
    if (!p || byRow >= 12) return EVRET_NEXT;
    std::memcpy(p->abyCursor[byRow], lpCommand + 8, sizeof p->abyCursor[byRow]);
    // Row 0 also restarts the counter of the cursor action, when there is one.
    if (byRow == 0)
        if (auto* c = reinterpret_cast<ACTCURSOR*>(FindAction(ACTST_CURSOR))) c->wCounter = 0;
    return EVRET_NEXT;
}

int CmdToggleFrames(const uint8_t* lpCommand) {
    const uint32_t dwBits = LoadU32(lpCommand + 4);
    // Two bits serve each flag, the lower one clearing and the upper one setting it; neither
    // leaves it alone, and the lower wins over both. 0x24 has bits 2 and 5: the second flag
    // becomes 0, the third 1, the first stays.
    uint32_t* flags[3] = {&g_bHidePartsA, &g_bHidePartsB, &g_bHidePartsC};
    for (int i = 0; i < 3; ++i) {
        if (dwBits & (1u << (2 * i))) *flags[i] = 0;
        else if (dwBits & (2u << (2 * i))) *flags[i] = 1;
    }
    return EVRET_NEXT;
}

int CmdChangeFacePicture(const uint8_t* lpCommand) {
    const uint32_t dwHandle = LoadU32(lpCommand + 4);
    const uint16_t wKind = LoadU16(lpCommand + 8);
    // Kind 0 or the handle 0xFFFFFFFF takes the face picture away.
    if (wKind != 0 && dwHandle != 0xFFFFFFFFu) {
        if (auto* f = reinterpret_cast<ACTFACE*>(GetAction(ACTST_FACE)))
            std::memcpy(f->abySetting, lpCommand + 4, sizeof f->abySetting);
    } else {
        DeleteAction(ACTST_FACE);
    }
    return EVRET_NEXT;
}

int CmdPlayMovie(const uint8_t* lpCommand) {
    // Set before the movie starts, because TASKST_MOVIE gives the task this state back when it
    // ends.
    g_nResumeTaskState = TASKST_EVENT;
    const uint16_t wFlags = LoadU16(lpCommand + 10);
    if (LoadU16(lpCommand + 8) != 1) return EVRET_NEXT;
    // Bit 1 of the flags makes the movie skippable and bit 3 stretches it, so 0x0A does both. A
    // movie that does not start leaves the event running.
    if (!PlayMovieFile(LoadU32(lpCommand + 4), (wFlags >> 1) & 1, (wFlags >> 3) & 1)) return EVRET_NEXT;
    g_lpActiveTask->dwState = TASKST_MOVIE;
    g_bFrameCatchUp.store(0);
    return EVRET_DISPATCH;
}

int CmdResetTimer(const uint8_t* lpCommand) {
    if (ACTTIMER* t = GetTimerAction(LoadU16(lpCommand + 6))) t->dwStartTime = timeGetTime();
    return EVRET_NEXT;
}

int CmdTimerWait(const uint8_t* lpCommand) {
    const uint16_t wTimer = LoadU16(lpCommand + 6);
    const uint32_t dwMs = LoadU32(lpCommand + 8);
    // The operands are read before the step, so they come from this command.
    NextTaskCommand();
    const ACTTIMER* timer = GetTimerAction(wTimer);
    const uint32_t dwNow = timeGetTime();
    // The rest of the wait from now, so that a timer reset long ago (or never) ends at once and no
    // wait is longer than the clock's comparison can tell.
    uint32_t dwRest = 0;
    if (timer) {
        // With a wait of 3000 ms and a timer reset 1000 ms ago, 2000 ms remain. Once the elapsed
        // time reaches the wait, the rest stays 0.
        const uint32_t dwElapsed = dwNow - timer->dwStartTime;
        if (dwElapsed < dwMs) dwRest = dwMs - dwElapsed;
        if (dwRest > 0x7FFFFFFFu) dwRest = 0x7FFFFFFFu;
    }
    TASK* t = g_lpActiveTask;
    t->wTimer = wTimer;
    t->dwTimerTarget = dwNow + dwRest;
    t->dwState = TASKST_TIMERWAIT;
    // The target is tested from the next frame on, so even a rest of 0 costs one frame.
    return EVRET_YIELD;
}

int CmdPreloadPicture(const uint8_t* lpCommand) { return RequestLoadCommand(lpCommand, RequestPicture); }
int CmdUnloadPicture(const uint8_t* lpCommand) { return RequestLoadCommand(lpCommand, ReleasePicture); }
