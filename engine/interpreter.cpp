/*
 * Runs one event command of the active task and moves that task through its event records.
 * ExecuteEventCommand checks the task and the record, applies the skips for parallel tasks and
 * scene changes, lets a pressed key trigger jump, then hands the command to the branch code or to
 * its table handler. JumpEvent enters an event or moves to a label, and EventEndCommand undoes a
 * call by popping the frame. The state they share is the active task: its frame stack, event and
 * command pointers and command index, which must change together. The EVRET value returned tells
 * the caller how to go on, while a broken record or a requested exit yields without a further
 * command.
 */
#include "engine/interpreter.h"

#include <cstring>

#include "engine/branch.h"
#include "engine/engine_hooks.h"
#include "engine/event_commands.h"
#include "engine/map_screen.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "gamedata/evcmd.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/simple_event.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"

namespace {

// Without play data the mode counts as normal, so key triggers are still checked.
uint32_t CurrentPlayMode() {
    const PLAYDATA* p = GetPlayData();
    return p ? p->dwPlayMode : PLAYMODE_NORMAL;
}

// Moves the active task to a cursor position inside its current event.
void MoveTaskTo(const CMDCURSOR& c) {
    // Pointer and index describe the same position, so both are set here; the event itself stays
    // the same.
    TASK* t = g_lpActiveTask;
    SetTaskPointers(t, GetTaskEvent(t), c.lpCommand);
    t->dwIndex = c.dwIndex;
}

int RunBranchWord(const uint8_t* lpCommand, uint16_t wCode) {
    TASK* t = g_lpActiveTask;
    CMDCURSOR here{t->dwIndex, lpCommand, EventRecordEnd(GetTaskEvent(t))};
    switch (wCode & BRANCHROLE_MASK) {
    case BRANCHROLE_BEGIN: {
        const uint32_t dwArm = SelectBranchItem();
        // A broken block or an exit asked for during a choice: the task stays where it is.
        if (g_dwAppExit.load() != 0) return EVRET_YIELD;
        // An index outside the arms, or an arm without a command, means no arm was chosen: the
        // whole block is skipped.
        if (dwArm < BRANCH_ARMS && GetBranchItemCommand(dwArm) != nullptr) {
            // The arm's word and index are known from the collection: no walk from the event's start.
            MoveTaskTo(CMDCURSOR{GetBranchItemIndex(dwArm), GetBranchItemCommand(dwArm), here.lpEnd});
            // Steps past the arm word itself. If the task stayed on it, the next call would take
            // the BRANCHROLE_ARM case and skip the block without running the arm.
            NextTaskCommand();
        } else {
            CMDCURSOR end;
            if (SkipToBlockEnd(&end, &here)) MoveTaskTo(end);
        }
        g_bFrameCatchUp.store(0);
        return EVRET_NEXT;
    }
    case BRANCHROLE_ARM: {
        // Reached only by running off the end of the arm that was taken.
        CMDCURSOR end;
        if (SkipToBlockEnd(&end, &here)) MoveTaskTo(end);
        return EVRET_NEXT;
    }
    default:
        // The end word, and role 0x80, which no command has: step.
        NextTaskCommand();
        return EVRET_NEXT;
    }
}

// The key trigger of the top frame before a command: fires when pressed, else counts down.
// Returns -1 when nothing fired, else the jump's result.
int CheckKeyTrigger() {
    TASK* t = g_lpActiveTask;
    TASK_FRAME* top = GetTopFrame(t);
    // A trigger belongs to its frame: while a called event is on top, the caller's trigger neither
    // counts nor fires.
    if (top == nullptr || top->dwKind != TASKFRAME_EVENT) return -1;
    const uint16_t wLow = top->wKeyCount & KEYTRIGGER_COUNT_MASK;
    if (wLow == 0) return -1;
    if (top->byKeyPressed) {
        // Count and press are cleared before the jump so that the trigger fires once; the bits
        // outside the mask are kept.
        top->wKeyCount &= static_cast<uint16_t>(~KEYTRIGGER_COUNT_MASK);
        top->byKeyPressed = 0;
        DebugTrace("%s", "发动按键机关\n"_cp936);
        // Mode 1 with the task's own event makes this a move to a label inside the loaded record,
        // with no new frame.
        return JumpEvent(t->dwEvent, top->nKeyLabel, 1);
    }
    // One command uses up one count: 3 becomes 2, and 1 becomes 0, which disarms the trigger. The
    // top bit is carried over, and an unlimited count is left alone.
    if (wLow != KEYTRIGGER_UNLIMITED) top->wKeyCount = static_cast<uint16_t>((top->wKeyCount & 0x8000) | (wLow - 1));
    return -1;
}

// Finds the command index of a label in an event record: -1 the first command, -2 the end command.
// Returns 1 and the index, 0 when the label is missing, -1 for a broken stream.
int FindLabelIndex(const uint8_t* lpEvent, int32_t nLabel, uint32_t* lpIndex) {
    if (nLabel == JUMPLABEL_FIRST) {
        *lpIndex = 0;
        return 1;
    }
    CMDCURSOR c{0, lpEvent + EVENT_SCRIPT_OFFSET, EventRecordEnd(lpEvent)};
    if (c.lpEnd == nullptr) return -1;
    for (;;) {
        // The record's size is checked before its code is read, so a damaged stream ends the
        // search with -1 instead of running past the record's end.
        if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return -1;
        const uint16_t wCode = CommandCode(c.lpCommand);
        if (wCode == EVCMD_EVENT_END) {
            // The end command stops the search. An ordinary label not met by then is missing, and
            // the caller's index is left unset.
            if (nLabel != JUMPLABEL_END) return 0;
            *lpIndex = c.dwIndex;
            return 1;
        }
        if (wCode == EVCMD_LABEL) {
            // The label number lies behind the command's head, so the record must prove long
            // enough before it is read.
            if (!CheckRecordTableSize(c.lpCommand)) return -1;
            if (LoadI32(c.lpCommand + 4) == nLabel) {
                *lpIndex = c.dwIndex;
                return 1;
            }
        }
        if (!NextCommand(&c)) return -1;
    }
}

// The composition of the level a main-task event starts on.
uint32_t ChooseEventScrn(uint32_t dwEvent, int32_t nPrevious) {
    // The schedule's attribute comes first, then the icon, then the composition already shown.
    // With nPrevious 7, a schedule whose attribute is -1 gives 7; with nPrevious -1 as well, the
    // result is 0.
    const uint32_t dwFallback = nPrevious == -1 ? 0 : static_cast<uint32_t>(nPrevious);
    if (const EVTSCHDL* s = FindEventSchedule(dwEvent)) {
        const int32_t nAttr = GetEventAttrInherited(s);
        return nAttr != -1 ? static_cast<uint32_t>(nAttr) : dwFallback;
    }
    // An event called by a command icon's key takes the icon's first composition, else its second.
    if (const uint8_t* icon = FindIcon(dwEvent)) {
        const VBUFFER* b = GetGameBlock(GF_BLOCK_SCRN_ICON);
        // The copy below reads a full ICONRECORD, so a block with smaller items is passed over and
        // the fallback is used.
        if (b && b->dwItemSize >= ICONRECORD_BYTES) {
            ICONRECORD r;
            std::memcpy(&r, icon, sizeof r);
            if (r.nScrn1 != -1) return static_cast<uint32_t>(r.nScrn1);
            if (r.nScrn2 != -1) return static_cast<uint32_t>(r.nScrn2);
            // An icon with neither composition gives 0, not the previous composition.
            return 0;
        }
    }
    return dwFallback;
}

}  // namespace

// The top bit means no wait: 0x8005 goes straight on, while 0x0005 stores a count of 5 and yields.
// A duration of 0 still enters TASKST_WAIT and yields.
int CommandWait(uint16_t wDuration) {
    if (wDuration & 0x8000) return EVRET_NEXT;
    TASK* t = g_lpActiveTask;
    t->wWaitCount = wDuration & 0x7FFF;
    t->byWaitSkippable = 0;
    t->dwState = TASKST_WAIT;
    return EVRET_YIELD;
}

int IsSceneChangePending() {
    // A prepared scene change uses a change variant (low byte 2 or more) of the transition word.
    const auto* a = reinterpret_cast<const ACTTRANSITION*>(FindAction(ACTST_TRANSITION));
    // Just the low byte of wKind counts: 0x0102 is a pending change, 0x0201 is not.
    return a != nullptr && a->work.dwSetting == 1 && (a->work.setting.wKind & 0xFF) >= 2;
}

int ExecuteEventCommand() {
    // An exit already asked for: no further command, and no further request.
    if (g_dwAppExit.load() != 0) return EVRET_YIELD;
    TASK* t = g_lpActiveTask;
    // A task without a frame, event or command cannot be stepped, so the program is asked to exit
    // instead of reading through a null pointer.
    if (t == nullptr || t->nStackTop < 0 || GetTaskEvent(t) == nullptr || GetTaskCommand(t) == nullptr) {
        AppExit(3);
        return EVRET_YIELD;
    }
    const uint8_t* command = GetTaskCommand(t);
    const uint8_t* end = EventRecordEnd(GetTaskEvent(t));
    const uint32_t dwSize = end == nullptr ? 0 : CheckedRecordSize(command, end);
    // A record that fails the check leaves the task where it is.
    if (dwSize == 0) return EVRET_YIELD;
    const uint16_t wCode = CommandCode(command);
    const CMDINFO* info = GetCommandInfo(wCode);
    const uint32_t dwFlags = info ? info->dwFlags : 0;

    // Index 0 and up is a parallel slot, below 0 the main task. These skips come before the key
    // trigger check, so a skipped command uses up none of its count.
    if (GetActiveTaskIndex() >= 0) {
        if (dwFlags & CMDF_NOPARALLEL) {
            NextTaskCommand();
            return EVRET_NEXT;
        }
        if (dwFlags & CMDF_NOPARALLELBLOCK) {
            SkipTaskCommandBlock();
            return EVRET_NEXT;
        }
    }
    const uint32_t dwMode = CurrentPlayMode();
    // In these two modes the key trigger is not checked at all; its count stands still until
    // another mode returns.
    if (dwMode == PLAYMODE_TRANSITION || dwMode == PLAYMODE_SCENEPREP) {
        if (dwFlags & CMDF_NOSCENECHANGE) {
            NextTaskCommand();
            return EVRET_NEXT;
        }
        if (dwFlags & CMDF_NOSCENECHANGEBLOCK) {
            SkipTaskCommandBlock();
            return EVRET_NEXT;
        }
        if (wCode == EVCMD_EVENT_JUMP && IsSceneChangePending()) {
            // A parallel task waits for the main task's scene change; the main task's own jump
            // there is refused so its event reaches the execute command.
            if (GetActiveTaskIndex() >= 0) return EVRET_YIELD;
            DebugLog(5, "[WARNING] event command 0x%04X refused while a scene change is prepared\n", wCode);
            NextTaskCommand();
            return EVRET_NEXT;
        }
    } else {
        const int r = CheckKeyTrigger();
        // The jump may have moved the task or freed the copy that command points into, so the
        // command fetched above must not run after it.
        if (r >= 0) return r;
    }

    EngineLogEventCommand(command, dwSize);

    if (IsBranchWord(wCode)) {
        // The branch code reads the record's table, so its size is verified first, as it is for
        // ordinary handlers further down.
        if (!CheckRecordTableSize(command)) return EVRET_YIELD;
        return RunBranchWord(command, wCode);
    }
    const EVENTCOMMANDROW* row = FindEventCommandRow(wCode);
    if (row == nullptr) {
        DebugLog(5, "[警告] 不正确的事件命令＜0x%08x＞%s\n"_cp936, wCode, "");
        NextTaskCommand();
        return EVRET_NEXT;
    }
    if (!CheckRecordTableSize(command)) return EVRET_YIELD;
    // The step comes before the handler, which still gets the old record. A handler that jumps
    // sets a new position; stepping afterwards would skip the first command at the target. Rows
    // with bStepsItself do this on their own.
    if (!row->bStepsItself) NextTaskCommand();
    // The step can itself ask for an exit, and then the handler must not run.
    if (g_dwAppExit.load() != 0) return EVRET_YIELD;
    return row->lpfnHandler(command);
}

int EventEndCommand(const uint8_t* /*lpCommand*/) {
    TASK* t = g_lpActiveTask;
    // Kept from before the pop, because the frame below is compared with the event that ended.
    const uint32_t dwEnded = t->dwEvent;
    EngineUpdateBackgroundTimeWeather();
    PopTaskFrame();
    TASK_FRAME* top = GetTopFrame(t);
    // The last frame is gone: the main task goes back to the clock, while a parallel task gives up
    // its slot.
    if (top == nullptr) {
        const int nSlot = GetActiveTaskIndex();
        if (nSlot < 0) {
            t->dwState = TASKST_CLOCK;
            return EVRET_CLOCK;
        }
        ClearAsyncTask(nSlot);
        DebugLog(5, " # 并列事件(ID %02u)结束\n"_cp936, static_cast<unsigned>(nSlot));
        return EVRET_YIELD;
    }
    if (top->dwKind != TASKFRAME_EVENT || top->dwEvent != dwEnded) EngineOnBufferingDataFree(1, 1);
    const PLAYDATA* play = GetPlayData();
    // Compares the present date and time with those stored in the frame returned to. Without play
    // data the clock counts as unmoved.
    const bool bClockMoved =
        play != nullptr && (play->dwDate != GetFrameDate(top) || play->wTime != GetFrameTime(top));
    switch (top->dwKind) {
    case TASKFRAME_EVENT:
        EngineSetupScrnActions(EngineGetCurrentScrn());
        return EVRET_NEXT;
    case TASKFRAME_CMDINPUT:
        // If time has passed, the command input goes on from a later state; otherwise its screen
        // is set up again as it was.
        if (bClockMoved) t->dwState = TASKST_CMDINPUT + 2;
        else EngineSetupScrnActions(EngineGetCurrentScrn());
        return EVRET_DISPATCH;
    case TASKFRAME_MAP:
        if (bClockMoved) {
            t->dwState = TASKST_MAPSCREEN_END;
        } else {
            const SCRN_STATE* s = GetCurrentScrnState();
            CallMapScreen(nullptr, s ? s->dwScrn : 0, 0);
        }
        return EVRET_DISPATCH;
    case TASKFRAME_TITLE:
        // An event called from the title does not return into the old frame: game data and tasks
        // are set up anew.
        return StartFromTitle();
    default:
        return EVRET_DISPATCH;
    }
}

// Mode 0 calls the event on a new frame; other modes replace the top frame's event. Mode 1 to the
// event already running just moves to the label and keeps the loaded record, while mode 2 to the
// same event looks it up again. A main task with an empty stack is treated as mode 0 whatever was
// asked.
int JumpEvent(uint32_t dwEvent, int32_t nLabel, uint32_t dwMode) {
    TASK* t = g_lpActiveTask;
    if (t == nullptr) return EVRET_PUMP;
    const bool bMain = t == g_lpMainTask;
    const bool bFromEmpty = bMain && t->nStackTop < 0;
    const uint32_t dwStateBefore = t->dwState;
    int32_t nPrevScrn = -1;
    bool bNoReload = false;
    if (bFromEmpty) {
        // Set before the frame is built, so dwRestoreState receives this state. The failure paths
        // below put the earlier state back, but not the deleted actions.
        t->dwState = TASKST_EVENTSTART;
        EngineOnBufferingDataFree(1, 1);
        EngineUpdateInput();
        EngineInitCursor(1);
        EngineSetTextSkip(0);
        EngineDeleteAllActions();
        dwMode = 0;
    } else {
        if (t->nStackTop < 0) return EVRET_PUMP;
        if (const SCRN_STATE* s = GetCurrentScrnState()) nPrevScrn = static_cast<int32_t>(s->dwScrn);
        if (dwMode == 1 && dwEvent == t->dwEvent && GetTaskEvent(t) != nullptr) {
            bNoReload = true;
        } else if (dwMode != 0) {
            // The depth is tested before the lookup, so a refused call has made no event copy.
            // nStackTop is the index of the top frame: at TASK_STACK_MAX - 1 the stack is full.
            EngineOnBufferingDataFree(1, 1);
        } else if (t->nStackTop + 1 >= TASK_STACK_MAX) {
            QuestionBox(ERRID_JUMPDEPTH, "", "");
            return EVRET_NEXT;
        }
    }

    // The event: the current record, or a fresh lookup (a generated event gets its copy).
    TASK_FRAME* top = GetTopFrame(t);
    uint32_t dwCopySize = 0;
    const uint8_t* event;
    if (bNoReload) {
        event = GetTaskEvent(t);
        dwCopySize = top ? top->dwCopySize : 0;
    } else {
        event = GetEvtForRun(dwEvent, 1, &dwCopySize);
    }
    uint32_t dwIndex = 0;
    const int nFound = event ? FindLabelIndex(event, nLabel, &dwIndex) : 0;
    const uint8_t* command = nFound == 1 ? GetScript(event, dwIndex) : nullptr;
    if (command == nullptr) {
        // A copy made for this jump is taken back. Without a reload the copy belongs to the
        // running frame and must stay.
        if (!bNoReload) PopTaskEventCopy(dwCopySize);
        if (bFromEmpty) t->dwState = dwStateBefore;
        if (g_dwAppExit.load() != 0) return EVRET_YIELD;  // a broken stream
        ErrorBox(ERRID_JUMPTARGET, "", "");
        return EVRET_PUMP;
    }

    if (dwMode == 0) {
        TASK_FRAME f{};
        f.dwKind = TASKFRAME_EVENT;
        f.dwRestoreState = t->dwState;
        f.dwEvent = dwEvent;
        f.dwIndex = dwIndex;
        f.dwCopySize = dwCopySize;
        f.nKeyLabel = -1;
        if (!PushTaskFrame(&f)) {
            PopTaskEventCopy(dwCopySize);
            if (bFromEmpty) t->dwState = dwStateBefore;
            QuestionBox(ERRID_JUMPDEPTH, "", "");
            return EVRET_NEXT;
        }
        top = GetTopFrame(t);
    } else if (!bNoReload && top != nullptr) {
        // The replaced event's copy goes; a new copy takes its place at the end of the buffer.
        const uint32_t dwOldSize = top->dwCopySize;
        // The top frame must still name the old event here; it is overwritten further down.
        const EVTRECORDHEAD* oldHead = GetEvtRecord(top->dwEvent);
        if (dwOldSize != 0 && oldHead != nullptr && IsSimpleEventKind(oldHead->wSimpleKind)) {
            VBUFFER* b = GetTaskGenBuffer(t);
            if (b != nullptr && b->dwUsed >= dwOldSize + dwCopySize) {
                // The new copy lies directly behind the old one. With 300 bytes used, an old copy
                // of 40 and a new one of 100, the new copy moves from 200 to 160 and 260 bytes
                // remain used. The two ranges overlap, hence memmove.
                uint8_t* oldStart = b->lpBase + (b->dwUsed - dwCopySize - dwOldSize);
                if (dwCopySize != 0) {
                    const ptrdiff_t nCommand = command - event;
                    std::memmove(oldStart, oldStart + dwOldSize, dwCopySize);
                    event = oldStart;
                    // The event has moved, so the command pointer is rebuilt from its offset in
                    // the record.
                    command = event + nCommand;
                }
                b->dwUsed -= dwOldSize;
            }
        }
    }

    t->dwEvent = dwEvent;
    t->dwIndex = dwIndex;
    SetTaskPointers(t, event, command);
    // Needed when the event was replaced: the frame would otherwise keep the old event and the
    // size of a copy already removed, and the next replacement would cut the wrong bytes.
    if (top != nullptr) {
        top->dwEvent = dwEvent;
        top->dwIndex = dwIndex;
        top->dwCopySize = dwCopySize;
    }

    // Sets the event's own switch on each successful jump, including a move to a label within the
    // same event.
    PARAMREF done{PARAMKIND_EVENT, PARAMADDR_SINGLE, 0, dwEvent, 0xFFFFFFFFu, 0xFFFFFFFFu};
    SetSwitchParam(&done, 1);

    if (bMain) {
        const EVTSCHDL* s = FindEventSchedule(dwEvent);
        if (s != nullptr && (s->dwInherit & INHERIT_OWNER) == 0x300) {
            const PLAYDATA* play = GetPlayData();
            SetCharacterContact(s->dwOwner, play ? play->dwDate : 0);
        }
        // A parallel task or a label move leaves the screen alone. The composition is stored in
        // the current level, where the next jump reads it as the previous one.
        if (!bNoReload) {
            const uint32_t dwScrn = ChooseEventScrn(dwEvent, nPrevScrn);
            if (SCRN_STATE* level = GetCurrentScrnState()) level->dwScrn = dwScrn;
            EngineChangeScrn(dwScrn);
            EngineUpdateMenusIfWindowed();
        }
    }
    return t->dwState == TASKST_EVENTSTART ? EVRET_STARTED : EVRET_PUMP;
}

int EventJumpCommand(const uint8_t* lpCommand) {
    TASK* t = g_lpActiveTask;
    const uint8_t byMode = lpCommand[4];
    const uint8_t byFlags = lpCommand[5];
    PARAMREF ref{};
    uint32_t dwEvent;
    // The own-event flag wins over the parameter flag: with flags 0x05 the reference is not read.
    // With 0x06 the event is the current one and the label comes from a parameter.
    if (byFlags & 0x04) {
        dwEvent = t->dwEvent;
    } else if (byFlags & 0x01) {
        std::memcpy(&ref, lpCommand + 8, 12);
        // The command holds just the first 12 bytes of the reference, so the range end is filled
        // in here.
        ref.dwRangeEnd = 0xFFFFFFFFu;
        // The parameter counts events from 1: a value of 1 means event 0, and 0 wraps to
        // 0xFFFFFFFF.
        dwEvent = static_cast<uint32_t>(GetNumberParam(&ref)) - 1u;
    } else {
        dwEvent = LoadU32(lpCommand + 8);
    }
    int32_t nLabel;
    if (byFlags & 0x02) {
        std::memcpy(&ref, lpCommand + 20, 12);
        ref.dwRangeEnd = 0xFFFFFFFFu;
        nLabel = GetNumberParam(&ref);
    } else {
        nLabel = LoadI32(lpCommand + 20);
    }
    // Operands are read first, then the task steps, so a called event returns to the command after
    // this one. A call refused for depth also goes on from there instead of repeating the jump.
    NextTaskCommand();
    if (g_dwAppExit.load() != 0) return EVRET_YIELD;
    return JumpEvent(dwEvent, nLabel, byMode);
}

int KeyTriggerCommand(const uint8_t* lpCommand) {
    TASK_FRAME* top = GetTopFrame(g_lpActiveTask);
    if (top == nullptr || top->dwKind != TASKFRAME_EVENT) return EVRET_NEXT;
    uint16_t wCount = LoadU16(lpCommand + 10);
    // A count of zero means no limit; stored as zero it would mean disarmed. A new trigger
    // overwrites the frame's earlier one.
    if ((wCount & KEYTRIGGER_COUNT_MASK) == 0) wCount |= KEYTRIGGER_UNLIMITED;
    top->nKeyLabel = LoadI32(lpCommand + 4);
    top->wKeySlot = LoadU16(lpCommand + 8);
    top->wKeyCount = wCount;
    top->byKeyPressed = 0;
    return EVRET_NEXT;
}

void PollKeyTrigger() {
    TASK_FRAME* top = GetTopFrame(g_lpActiveTask);
    if (top == nullptr || top->dwKind != TASKFRAME_EVENT) return;
    uint16_t wLow = top->wKeyCount & KEYTRIGGER_COUNT_MASK;
    if (wLow == 0) return;
    // Only the 32 key slots exist.
    if (top->wKeySlot < 32 && EngineIsKeyPressed(top->wKeySlot)) {
        // A press leads to the unlimited count below, so the trigger stays armed until
        // CheckKeyTrigger sees the press before a later command. A count of 1 without a press
        // drops to 0 and the trigger ends.
        wLow = 0;
        top->byKeyPressed = 1;
    }
    if (wLow != KEYTRIGGER_UNLIMITED) wLow = wLow == 0 ? KEYTRIGGER_UNLIMITED : static_cast<uint16_t>(wLow - 1);
    top->wKeyCount = static_cast<uint16_t>((top->wKeyCount & 0x8000) | wLow);
}

int StartOver() {
    DebugLog(5, "%s", "#-------- 从头开始 ------\n"_cp936);
    EngineLogEventCommand(nullptr, 0);  // the descriptions' indentation starts afresh
    InitialGameData(1);
    InitTasks();
    // The same state the main task enters when its last event ends, so play begins at the clock.
    g_lpMainTask->dwState = TASKST_CLOCK;
    return EVRET_CLOCK;
}

int StartFromTitle() {
    DebugLog(5, "%s", "#----- 从标题画面启动 -----\n"_cp936);
    EngineLogEventCommand(nullptr, 0);
    InitialGameData(0);
    InitTasks();
    // The last game's parallel events and their copies end here too.
    ClearAsyncTasks();
    ClearGenEventBuffers();
    // Set once the stacks, parallel tasks and generated copies are reset, so the title starts with
    // no event left from the last game.
    g_lpMainTask->dwState = TASKST_TITLE;
    return EVRET_DISPATCH;
}
