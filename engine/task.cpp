/*
 * Keeps the main task and the parallel slots as separate event contexts, each with its own frame
 * stack, current event and command position. The stack and command functions act on
 * g_lpActiveTask, so the right task has to be selected before they are called. Stored records hold
 * only event numbers and command indices; the addresses live beside them in g_LiveEvent and
 * g_LiveCommand and are worked out again from the top frame after a pop or a restore. Simple
 * events run from generated copies, which are stacked in the task's buffer in the same order as
 * its frames. CreateTaskBuffers comes first, since the task pointers are null until then.
 */
#include "engine/task.h"

#include <cstring>

#include "engine/branch.h"
#include "engine/task_stream.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "gamedata/simple_event.h"

VBUFFER g_MainTaskBuffer;
VBUFFER g_AsyncTaskBuffer;
VBUFFER g_ScrnStateBuffer;
TASK* g_lpMainTask = nullptr;
SCRN_STATE* g_lpScrnState = nullptr;
// Points at the main task or into g_AsyncTaskBuffer and owns nothing, so it must not outlive those
// buffers.
TASK* g_lpActiveTask = nullptr;

namespace {

// Live pointers beside the stored records: 0 the main task, n + 1 slot n.
const uint8_t* g_LiveEvent[ASYNC_TASK_MAX + 1];
const uint8_t* g_LiveCommand[ASYNC_TASK_MAX + 1];

// Tasks are recognised by address: 0 for the main task, slot + 1 for a parallel one, so slot 4
// gives 5. A TASK held anywhere else gives -1 and has no live pointers.
int TaskNumber(const TASK* t) {
    if (t == nullptr) return -1;
    if (t == g_lpMainTask) return 0;
    auto* slots = reinterpret_cast<TASK*>(g_AsyncTaskBuffer.lpBase);
    if (slots != nullptr && t >= slots && t < slots + ASYNC_TASK_MAX) return static_cast<int>(t - slots) + 1;
    return -1;
}

void TaskTrace(const char* lpText) { DebugTrace("%s", lpText); }

void WarnTaskStack() { TaskTrace("[警告] TaskStack不正确。\n"_cp936); }

// The event's item of the events block and its length; NULL when missing.
const uint8_t* EventItem(uint32_t dwEvent, uint32_t* lpLength) {
    return GetBlockItem(&g_GameDataBlock[GF_BLOCK_EVT_EVT], dwEvent, lpLength);
}

}  // namespace

// ---------------------------------------------------------------- frames and records

uint32_t GetFrameDate(const TASK_FRAME* f) { return f->dwEvent; }
uint16_t GetFrameTime(const TASK_FRAME* f) { return static_cast<uint16_t>(f->dwIndex & 0xFFFF); }
// The time fills only the low 16 bits. The high half is kept because a map frame has its own byte
// at offset 14: stamping 0x0930 over 0x00010800 leaves 0x00010930.
void SetFrameStamp(TASK_FRAME* f, uint32_t dwDate, uint16_t wTime) {
    f->dwEvent = dwDate;
    f->dwIndex = (f->dwIndex & 0xFFFF0000u) | wTime;
}

const uint8_t* GetTaskEvent(const TASK* t) {
    const int n = TaskNumber(t);
    return n < 0 ? nullptr : g_LiveEvent[n];
}
const uint8_t* GetTaskCommand(const TASK* t) {
    const int n = TaskNumber(t);
    return n < 0 ? nullptr : g_LiveCommand[n];
}
// Keeps dwEventWord in step with the live event pointer, so passing a null event also marks a slot
// as free for IsTaskInUse. The stored words never receive the addresses themselves.
void SetTaskPointers(TASK* t, const uint8_t* lpEvent, const uint8_t* lpCommand) {
    const int n = TaskNumber(t);
    if (n < 0) return;
    g_LiveEvent[n] = lpEvent;
    g_LiveCommand[n] = lpCommand;
    t->dwEventWord = lpEvent != nullptr ? 1 : 0;
    t->dwCommandWord = 0;
}

TASK_FRAME* GetTopFrame(TASK* t) {
    if (t == nullptr || t->nStackTop < 0 || t->nStackTop >= TASK_STACK_MAX) return nullptr;
    return &t->TaskStack[t->nStackTop];
}

// The buffer number is part of the stored record, so it is range-checked before it serves as an
// index.
VBUFFER* GetTaskGenBuffer(const TASK* t) {
    if (t == nullptr || t->dwGenBuffer >= GEN_EVENT_BUFFERS) return nullptr;
    return &g_GenEventBuffers[t->dwGenBuffer];
}

// ---------------------------------------------------------------- task set

int CreateTaskBuffers() {
    const uint32_t dwMain = sizeof(TASK);
    const uint32_t dwAsync = sizeof(TASK) * ASYNC_TASK_MAX;
    const uint32_t dwScrn = sizeof(SCRN_STATE) * SCRN_STATE_COUNT;
    if (CreateBuffer(&g_MainTaskBuffer, dwMain, 0, sizeof(TASK), dwMain) == 0 ||
        CreateBuffer(&g_AsyncTaskBuffer, dwAsync, 0, sizeof(TASK), dwAsync) == 0 ||
        CreateBuffer(&g_ScrnStateBuffer, dwScrn, 0, sizeof(SCRN_STATE), dwScrn) == 0) {
        // One failure undoes all three, so the buffers exist together or not at all.
        FreeTaskBuffers();
        return 0;
    }
    SetArrayCount(&g_MainTaskBuffer, 1);
    SetArrayCount(&g_AsyncTaskBuffer, ASYNC_TASK_MAX);
    SetArrayCount(&g_ScrnStateBuffer, SCRN_STATE_COUNT);
    g_lpMainTask = reinterpret_cast<TASK*>(g_MainTaskBuffer.lpBase);
    g_lpScrnState = reinterpret_cast<SCRN_STATE*>(g_ScrnStateBuffer.lpBase);
    // Needs g_lpMainTask and g_lpScrnState set above; without a main task it returns at once.
    InitTasks();
    // Slots are free until started, also in a save made before the first clock step.
    ClearAsyncTasks();
    return 1;
}

void FreeTaskBuffers() {
    FreeBuffer(&g_MainTaskBuffer);
    FreeBuffer(&g_AsyncTaskBuffer);
    FreeBuffer(&g_ScrnStateBuffer);
    g_lpMainTask = nullptr;
    g_lpScrnState = nullptr;
    g_lpActiveTask = nullptr;
    std::memset(g_LiveEvent, 0, sizeof g_LiveEvent);
    std::memset(g_LiveCommand, 0, sizeof g_LiveCommand);
}

// Resets the main task and the screen states only; slots and generated copies have their own
// clearing functions. Zeroing also gives the main task state TASKST_START and generated-event
// buffer 0.
void InitTasks() {
    if (g_lpMainTask == nullptr) return;
    std::memset(g_lpMainTask, 0, sizeof(TASK));
    // Zero would not mean empty: a zeroed frame 0 reads as an event frame for event 0.
    g_lpMainTask->nStackTop = -1;
    SetTaskPointers(g_lpMainTask, nullptr, nullptr);
    if (g_lpScrnState) std::memset(g_lpScrnState, 0, sizeof(SCRN_STATE) * SCRN_STATE_COUNT);
    g_lpActiveTask = g_lpMainTask;
}

TASK* GetAsyncTask(int32_t nSlot) {
    if (nSlot < 0 || nSlot >= static_cast<int32_t>(ASYNC_TASK_MAX) || g_AsyncTaskBuffer.lpBase == nullptr)
        return nullptr;
    return reinterpret_cast<TASK*>(g_AsyncTaskBuffer.lpBase) + nSlot;
}

int IsTaskInUse(const TASK* t) { return t != nullptr && t->dwEventWord != 0; }

void ClearAsyncTask(int32_t nSlot) {
    TASK* t = GetAsyncTask(nSlot);
    if (t == nullptr) return;
    // The slot's own copies go with it; a slot still on buffer 0 (an old save) releases nothing.
    if (t->dwGenBuffer == static_cast<uint32_t>(nSlot) + 1) ClearBuffer(&g_GenEventBuffers[nSlot + 1]);
    // This wipes dwGenBuffer too, so the buffer had to be released before it, and StartAsyncEvent
    // has to set the number again.
    std::memset(t, 0, sizeof(TASK));
    t->nStackTop = -1;
    SetTaskPointers(t, nullptr, nullptr);
}

void ClearAsyncTasks() {
    for (int32_t i = 0; i < static_cast<int32_t>(ASYNC_TASK_MAX); ++i) ClearAsyncTask(i);
}

void ResetAsyncTasks() { ClearAsyncTasks(); }

void ClearGenEventBuffers() {
    for (VBUFFER& b : g_GenEventBuffers) ClearBuffer(&b);
}

// Replaces whatever the slot was running. The event is checked first, so a missing or malformed
// one leaves the slot as it was; a failure after the clearing below leaves the slot free instead.
void StartAsyncEvent(int32_t nSlot, uint32_t dwEvent) {
    TASK* slot = GetAsyncTask(nSlot);
    if (slot == nullptr) return;
    uint32_t dwLength = 0;
    const uint8_t* item = EventItem(dwEvent, &dwLength);
    // An item of four bytes or fewer counts as no event and is passed over quietly; a longer one
    // that is still below EVENT_RECORD_MIN is reported as broken.
    if (item == nullptr || dwLength <= 4) return;
    if (dwLength < EVENT_RECORD_MIN) {
        ReportBrokenEvent();
        return;
    }
    const auto* head = reinterpret_cast<const EVTRECORDHEAD*>(item);
    // A simple event gets its command stream only when expanded, so just the ordinary kind can be
    // probed here.
    if (!IsSimpleEventKind(head->wSimpleKind) && GetScript(item, 0) == nullptr) return;

    // The first copy is made in the slot's own buffer, so the active task is switched for it.
    TASK* caller = g_lpActiveTask;
    ClearAsyncTask(nSlot);
    slot->dwGenBuffer = static_cast<uint32_t>(nSlot) + 1;
    g_lpActiveTask = slot;
    uint32_t dwSize = 0;
    const uint8_t* event = GetEvtForRun(dwEvent, 1, &dwSize);
    const uint8_t* command = event ? GetScript(event, 0) : nullptr;
    // Put back before the result is tested, so both ways out leave the caller's task active.
    g_lpActiveTask = caller;
    if (command == nullptr) {
        ClearAsyncTask(nSlot);
        return;
    }
    slot->dwEvent = dwEvent;
    slot->dwIndex = 0;
    slot->dwState = TASKST_EVENT;
    slot->nStackTop = 0;
    TASK_FRAME& f = slot->TaskStack[0];
    f.dwKind = TASKFRAME_EVENT;
    f.dwRestoreState = 0;
    f.dwEvent = dwEvent;
    f.dwIndex = 0;
    // 0 for an ordinary event; otherwise the exact number of bytes ReleaseTopFrameCopy later takes
    // off the buffer.
    f.dwCopySize = dwSize;
    f.nKeyLabel = -1;
    f.wKeySlot = 0;
    f.wKeyCount = 0;
    f.byKeyPressed = 0;
    // Sets dwEventWord, and from then on SelectNextTask can pick the slot.
    SetTaskPointers(slot, event, command);
    DebugTrace("要求启动非同步执行事件：事件编号 No.%d\n"_cp936, static_cast<int>(dwEvent));
}

void SelectMainTask() { g_lpActiveTask = g_lpMainTask; }

// Since TaskNumber is slot + 1, it is also the first slot to try next: with slot 2 active it is 3,
// and slots 3 to 19 are searched. From the main task the search starts at slot 0. There is no
// wrap-around; returning 0 with the main task active ends the round.
int SelectNextTask() {
    int32_t first = 0;
    const int n = TaskNumber(g_lpActiveTask);
    if (n > 0) first = n;
    for (int32_t i = first; i < static_cast<int32_t>(ASYNC_TASK_MAX); ++i) {
        TASK* t = GetAsyncTask(i);
        if (IsTaskInUse(t)) {
            g_lpActiveTask = t;
            return 1;
        }
    }
    g_lpActiveTask = g_lpMainTask;
    return 0;
}

// -1 covers both the main task and an active pointer that matches no task.
int GetActiveTaskIndex() {
    const int n = TaskNumber(g_lpActiveTask);
    return n <= 0 ? -1 : n - 1;
}

// ---------------------------------------------------------------- stack

int PushTaskFrame(const TASK_FRAME* lpFrame) {
    TASK* t = g_lpActiveTask;
    if (t == nullptr || lpFrame == nullptr || lpFrame->dwKind > TASKFRAME_EMPTY) return 0;
    // The last push allowed is from top 254 into frame 255; from 255 the sum is 256 and the push
    // is refused with the stack unchanged.
    if (t->nStackTop + 1 >= TASK_STACK_MAX || t->nStackTop < -1) return 0;
    // The event being covered keeps its place in its own frame, because the task's dwEvent and
    // dwIndex will serve the new event. PopTaskFrame reads them back from here.
    if (TASK_FRAME* top = GetTopFrame(t); top != nullptr && top->dwKind == TASKFRAME_EVENT) {
        top->dwEvent = t->dwEvent;
        top->dwIndex = t->dwIndex;
    }
    TASK_FRAME* dst = &t->TaskStack[t->nStackTop + 1];
    dst->dwKind = lpFrame->dwKind;
    dst->dwRestoreState = lpFrame->dwRestoreState;
    // Payload bytes are counted from byte 8, so 24 reaches byte 31 and takes in byKeyPressed at
    // 28, while 52 fills the whole frame. Bytes beyond the payload keep what an earlier frame left
    // there, so they must not be read as if set.
    size_t payload = 0;
    switch (lpFrame->dwKind) {
    case TASKFRAME_EVENT: payload = 24; break;
    case TASKFRAME_CMDINPUT:
    case TASKFRAME_MAP: payload = 8; break;
    case TASKFRAME_TITLE: payload = 52; break;
    default: break;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(dst) + 8, reinterpret_cast<const uint8_t*>(lpFrame) + 8, payload);
    // Only the stack changes here; the live pointers, dwEvent, dwIndex and dwState still describe
    // the previous frame until the caller sets them.
    t->nStackTop += 1;
    return 1;
}

namespace {

// The active task's top event frame, whose event and index become the task's, and that event's
// record. NULL when the top is no event frame, or (with the warning) when its event is gone.
const EVTRECORDHEAD* TakeTopEventFrame(TASK_FRAME** lppTop) {
    TASK* t = g_lpActiveTask;
    TASK_FRAME* top = GetTopFrame(t);
    if (top == nullptr || top->dwKind != TASKFRAME_EVENT) return nullptr;
    t->dwEvent = top->dwEvent;
    t->dwIndex = top->dwIndex;
    // The kind has to come from the stored record, since a generated copy carries wSimpleKind 0
    // whatever it was made from.
    const EVTRECORDHEAD* head = GetEvtRecord(top->dwEvent);
    if (head == nullptr) WarnTaskStack();
    *lppTop = top;
    return head;
}

}  // namespace

// The top frame's copy is the last one in the buffer, so lowering the used size frees exactly that
// copy. It must run while the frame is still on top, and once per frame: dwCopySize stays set, and
// a second call would cut into the copy beneath.
void ReleaseTopFrameCopy() {
    TASK_FRAME* top = nullptr;
    const EVTRECORDHEAD* head = TakeTopEventFrame(&top);
    if (head == nullptr) return;
    if (IsSimpleEventKind(head->wSimpleKind) && top->dwCopySize != 0) PopTaskEventCopy(top->dwCopySize);
}

// Releases the copy first, then lowers the stack, then resumes the frame beneath, whose own copy
// has by then become the last in the buffer. If no frame remains, the task loses its event, which
// for a slot means it is free.
void PopTaskFrame() {
    TASK* t = g_lpActiveTask;
    if (t == nullptr || t->nStackTop < 0) return;
    ReleaseTopFrameCopy();
    t->nStackTop -= 1;
    if (TASK_FRAME* top = GetTopFrame(t)) {
        // Below a screen frame there is no current event; no pointer is left into a released copy.
        if (top->dwKind != TASKFRAME_EVENT) SetTaskPointers(t, nullptr, nullptr);
        // Does nothing for a screen frame; the restore state below is applied to both kinds.
        ResumeTopFrame();
        t->dwState = top->dwRestoreState;
    } else {
        SetTaskPointers(t, nullptr, nullptr);
    }
}

// Rebuilds the live pointers from the top frame: an ordinary event runs from its record, a simple
// one from the copy at the end of the buffer. Copies belonging to higher frames must therefore be
// gone already.
void ResumeTopFrame() {
    TASK_FRAME* top = nullptr;
    const EVTRECORDHEAD* head = TakeTopEventFrame(&top);
    if (head == nullptr) return;
    const uint8_t* event = reinterpret_cast<const uint8_t*>(head);
    if (IsSimpleEventKind(head->wSimpleKind)) event = GetTaskEventCopy(top->dwCopySize);
    if (event == nullptr) {
        WarnTaskStack();
        return;
    }
    SetTaskPointers(g_lpActiveTask, event, GetScript(event, top->dwIndex));
}

// Running commands advances only the task's dwIndex, so the frame falls behind until this or a
// push brings it up to date.
void SaveTopFrame() {
    TASK* t = g_lpActiveTask;
    TASK_FRAME* top = GetTopFrame(t);
    if (top == nullptr || top->dwKind != TASKFRAME_EVENT) return;
    top->dwEvent = t->dwEvent;
    top->dwIndex = t->dwIndex;
}

// Leaves the given task active; SaveAllTaskFrames selects the main task again at the end.
void SaveTaskTopFrame(TASK* t) {
    g_lpActiveTask = t;
    if (t != nullptr && t->nStackTop >= 0) SaveTopFrame();
}

void RestoreTaskTopFrame(TASK* t) {
    g_lpActiveTask = t;
    if (t == nullptr) return;
    // Old addresses go first, so a failed resume ends with no event instead of a stale pointer.
    // This also zeroes dwEventWord, so RestoreAllTaskFrames has to test that word before calling.
    SetTaskPointers(t, nullptr, nullptr);
    if (t->nStackTop >= 0) ResumeTopFrame();
}

// Top frames are enough, because each event frame below was brought up to date when another was
// pushed over it.
void SaveAllTaskFrames() {
    SaveTaskTopFrame(g_lpMainTask);
    for (int32_t i = 0; i < static_cast<int32_t>(ASYNC_TASK_MAX); ++i) {
        TASK* t = GetAsyncTask(i);
        if (IsTaskInUse(t)) SaveTaskTopFrame(t);
    }
    SelectMainTask();
}

void RestoreAllTaskFrames() {
    RestoreTaskTopFrame(g_lpMainTask);
    for (int32_t i = 0; i < static_cast<int32_t>(ASYNC_TASK_MAX); ++i) {
        TASK* t = GetAsyncTask(i);
        if (t == nullptr) continue;
        // The stored event word tells a slot in use; a free slot stays free whatever else it holds.
        if (t->dwEventWord != 0) {
            RestoreTaskTopFrame(t);
        } else {
            SetTaskPointers(t, nullptr, nullptr);
        }
    }
    SelectMainTask();
}

// ---------------------------------------------------------------- screen states

SCRN_STATE* GetScrnState(int32_t nLevel) {
    if (g_lpScrnState == nullptr || nLevel < 0 || nLevel >= static_cast<int32_t>(SCRN_STATE_COUNT)) return nullptr;
    return &g_lpScrnState[nLevel];
}

SCRN_STATE* GetCurrentScrnState() {
    // Follows the main task even while a slot is active; an empty main stack gives level -1 and so
    // nullptr.
    return g_lpMainTask ? GetScrnState(g_lpMainTask->nStackTop) : nullptr;
}

// ---------------------------------------------------------------- commands

void NextTaskCommand() {
    TASK* t = g_lpActiveTask;
    const uint8_t* event = GetTaskEvent(t);
    const uint8_t* command = GetTaskCommand(t);
    if (command == nullptr) return;
    CMDCURSOR c{t->dwIndex, command, EventRecordEnd(event)};
    // The step is made on a local cursor, so a record that cannot be passed leaves the task on its
    // present command.
    if (c.lpEnd == nullptr || !NextCommand(&c)) return;
    SetTaskPointers(t, event, c.lpCommand);
    t->dwIndex = c.dwIndex;
}

void SkipTaskCommandBlock() {
    TASK* t = g_lpActiveTask;
    const uint8_t* event = GetTaskEvent(t);
    const uint8_t* command = GetTaskCommand(t);
    if (command == nullptr) return;
    CMDCURSOR c{t->dwIndex, command, EventRecordEnd(event)};
    if (c.lpEnd == nullptr || CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return;
    const uint16_t wCode = CommandCode(c.lpCommand);
    // This cursor walks ahead while c keeps the starting point; every failed step returns before
    // the task is changed.
    CMDCURSOR out = c;
    if (IsBranchBegin(wCode)) {
        if (SkipCommandBlock(&out, &c) < 0) return;
    } else if (wCode == EVCMD_PREPARE_SCENE_CHANGE) {
        // To the next execute command of the same level (nested blocks are walked whole), then one further.
        if (!NextCommand(&out)) return;
        for (;;) {
            if (CheckedRecordSize(out.lpCommand, out.lpEnd) == 0) return;
            const uint16_t w = CommandCode(out.lpCommand);
            // The end command is where the task stops; it is not stepped over.
            if (w == EVCMD_EVENT_END) break;
            // With prepare at index 4 and execute directly after it at 5, the task lands on 6.
            if (w == EVCMD_EXECUTE_SCENE_CHANGE) {
                if (!NextCommand(&out)) return;
                break;
            }
            CMDCURSOR next = out;
            if (SkipCommandBlock(&next, &out) < 0) return;
            out = next;
        }
    } else {
        if (!NextCommand(&out)) return;
    }
    SetTaskPointers(t, event, out.lpCommand);
    t->dwIndex = out.dwIndex;
}

// The task moves only when the command is found; otherwise 0 is returned and its position stays.
int SetCommandIndex(uint32_t dwIndex) {
    TASK* t = g_lpActiveTask;
    const uint8_t* event = GetTaskEvent(t);
    if (event == nullptr) return 0;
    const uint8_t* command = GetScript(event, dwIndex);
    if (command == nullptr) return 0;
    SetTaskPointers(t, event, command);
    t->dwIndex = dwIndex;
    return 1;
}

// ---------------------------------------------------------------- events

const uint8_t* GetScript(const uint8_t* lpEvent, uint32_t dwIndex) {
    if (lpEvent == nullptr) return nullptr;
    // Records differ in length, so a command can be reached only by walking from index 0 and
    // checking each record on the way.
    CMDCURSOR c{0, lpEvent + EVENT_SCRIPT_OFFSET, EventRecordEnd(lpEvent)};
    if (c.lpEnd == nullptr) return nullptr;
    while (c.dwIndex < dwIndex) {
        if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return nullptr;
        // An index past the last command yields the end command: if that is number 3, asking for
        // 10 returns number 3.
        if (CommandCode(c.lpCommand) == EVCMD_EVENT_END) {
            DebugLog(5, "%s", "直到缓冲区末端。GetScript\n"_cp936);
            return c.lpCommand;
        }
        if (!NextCommand(&c)) return nullptr;
    }
    // The loop checks only the records it steps over, so the one it lands on, including index 0,
    // is checked here.
    if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return nullptr;
    return c.lpCommand;
}

// Gives either the record inside the events block or, for a simple event with bGenerate set, a new
// copy in the active task's buffer. Every such call adds another copy, and the size reported must
// go into the frame's dwCopySize so that it can be released. The size stays 0 for a stored record.
const uint8_t* GetEvtForRun(uint32_t dwEvent, int bGenerate, uint32_t* lpSize) {
    if (lpSize) *lpSize = 0;
    uint32_t dwLength = 0;
    const uint8_t* item = EventItem(dwEvent, &dwLength);
    if (item == nullptr || dwLength <= 4) return nullptr;
    if (dwLength < EVENT_RECORD_MIN) {
        ReportBrokenEvent();
        return nullptr;
    }
    const auto* head = reinterpret_cast<const EVTRECORDHEAD*>(item);
    if (bGenerate && IsSimpleEventKind(head->wSimpleKind)) return ExpandGeneratedEvent(dwEvent, lpSize);
    return item;
}

// Counts back from the end of the buffer: with 300 bytes used and a size of 120, the copy starts
// at 180. That holds only for the newest copy.
const uint8_t* GetTaskEventCopy(uint32_t dwSize) {
    VBUFFER* b = GetTaskGenBuffer(g_lpActiveTask);
    if (b == nullptr || b->lpBase == nullptr || dwSize == 0 || b->dwUsed < dwSize) return nullptr;
    return b->lpBase + (b->dwUsed - dwSize);
}

// Only the used size drops, from 300 to 180 for a 120-byte copy; the next expansion overwrites
// those bytes, so pointers into them are dead. Size 0 succeeds because an ordinary event has no
// copy.
int PopTaskEventCopy(uint32_t dwSize) {
    if (dwSize == 0) return 1;
    VBUFFER* b = GetTaskGenBuffer(g_lpActiveTask);
    if (b == nullptr || b->dwUsed < dwSize) return 0;
    b->dwUsed -= dwSize;
    return 1;
}

namespace {
// Event names and string lists are both selected by the event number.
uint32_t EventListItem(uint32_t dwEvent) { return dwEvent; }
}  // namespace

int GetEvtStringList(int32_t nEvent, VBUFFER* lpView) {
    *lpView = VBUFFER{};
    uint32_t dwEvent;
    if (nEvent == -1) {
        // A live event is required because dwEvent keeps its last value after the stack has
        // emptied.
        if (g_lpActiveTask == nullptr || GetTaskEvent(g_lpActiveTask) == nullptr) return 0;
        dwEvent = g_lpActiveTask->dwEvent;
    } else {
        dwEvent = static_cast<uint32_t>(nEvent);
    }
    if (GetEvtRecord(dwEvent) == nullptr) return 0;
    if (EventListItem(dwEvent) >= g_GameDataBlock[GF_BLOCK_EVT_EVTSTR].dwCount) return 0;
    const STRINGITEM* item = GetStringHead(&g_GameDataBlock[GF_BLOCK_EVT_EVTSTR], EventListItem(dwEvent));
    if (item == nullptr) return 0;
    return AttachStringList(lpView, item);
}

const char* GetEvtString(int32_t nEvent, int32_t nId) {
    if (nId == -1) return "";
    // Other negative ids are label numbers with the top bit set: 0x80000005 asks for label 5. -1
    // has that bit too, so it must be caught before this line.
    if (nId < 0) return GetSimpleEventLabel(static_cast<uint32_t>(nId) & 0x7FFFFFFFu);
    VBUFFER list;
    if (!GetEvtStringList(nEvent, &list)) return "";
    if (static_cast<uint32_t>(nId) >= list.dwCount) return "";
    const char* text = GetStringBuffer(&list, nId);
    return text ? text : "";
}
