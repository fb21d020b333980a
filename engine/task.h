// Tasks: the main task and the 20 parallel slots, each with a stack of 256 frames, the per-level
// screen states of the main task, the generated-event copies and the event lookups by number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

inline constexpr uint32_t ASYNC_TASK_MAX = 20;
inline constexpr int32_t TASK_STACK_MAX = 256;
inline constexpr uint32_t SCRN_STATE_COUNT = 256;

// Frame kinds.
enum : uint32_t {
    TASKFRAME_EVENT = 0,
    TASKFRAME_CMDINPUT = 1,
    TASKFRAME_MAP = 2,
    TASKFRAME_TITLE = 3,
    TASKFRAME_EMPTY = 4,
};

// Task states.
enum : uint32_t {
    TASKST_START = 0,
    TASKST_CLOCK = 1,
    TASKST_CMDINPUT = 2,
    TASKST_EVENTSTART = 8,
    TASKST_EVENT = 9,
    TASKST_MSGWAIT = 10,
    TASKST_WAIT = 12,
    TASKST_KEYWAIT = 13,
    TASKST_MSGPAGE = 15,
    TASKST_SPLASH = 33,
    TASKST_TIMERWAIT = 50,
    TASKST_LOADWAIT = 51,
    TASKST_TRANSITION = 60,
    TASKST_MAPSCREEN = 150,
    TASKST_MAPSCREEN_END = 152,
    TASKST_INSTANTEFFECT = 190,
    TASKST_TITLE = 300,
    TASKST_MOVIE = 900,
    TASKST_GAMEOVER = 999,
    TASKST_HALT = 1000,
};

// Key-trigger countdown: bits 0-14 the count (0x7FFF no limit, 0 no trigger), bit 15 carried.
inline constexpr uint16_t KEYTRIGGER_COUNT_MASK = 0x7FFF;
inline constexpr uint16_t KEYTRIGGER_UNLIMITED = 0x7FFF;

// A 60-byte stack frame. The fields from byte 8 are the event frame's payload; the other kinds
// read the same bytes their own way (see the accessors below).
struct TASK_FRAME {
    uint32_t dwKind;          // TASKFRAME_*
    uint32_t dwRestoreState;  // state set by PopTaskFrame when this frame is the top again
    uint32_t dwEvent;         // 8: event number (command input, map: PACKDATE)
    uint32_t dwIndex;         // 12: command index (command input, map: PACKTIME at 12)
    uint32_t dwCopySize;      // 16: size of the generated copy, 0 for an ordinary event
    int32_t nKeyLabel;        // 20: key-trigger label id, -1 none
    uint16_t wKeySlot;        // 24
    uint16_t wKeyCount;       // 26: countdown
    uint8_t byKeyPressed;     // 28
    uint8_t abyUnused[31];
};
static_assert(sizeof(TASK_FRAME) == 60);
static_assert(offsetof(TASK_FRAME, dwEvent) == 8 && offsetof(TASK_FRAME, nKeyLabel) == 20 &&
              offsetof(TASK_FRAME, wKeyCount) == 26 && offsetof(TASK_FRAME, byKeyPressed) == 28);

// Stamp of a command-input or map frame: date at 8, time at 12; map: called-by-clock byte at 14.
uint32_t GetFrameDate(const TASK_FRAME* f);
uint16_t GetFrameTime(const TASK_FRAME* f);
void SetFrameStamp(TASK_FRAME* f, uint32_t dwDate, uint16_t wTime);

// The execution context of one task (15404 bytes, stored as it is in save blocks 80 and 81).
struct TASK {
    uint32_t dwGenBuffer;     // 0: which generated-event buffer holds this task's copies
    uint32_t dwReserved;
    int32_t nStackTop;        // 8: -1 empty, at most 255
    TASK_FRAME TaskStack[TASK_STACK_MAX];
    uint32_t dwEventWord;     // 15372: 1 while the task has an event, else 0 (never an address)
    uint32_t dwCommandWord;   // 15376: 0 (never an address)
    uint32_t dwEvent;         // 15380
    uint32_t dwIndex;         // 15384
    uint32_t dwState;         // 15388
    uint16_t wWaitCount;      // 15392
    uint8_t byWaitSkippable;  // 15394
    uint8_t byPad15395;
    uint16_t wTimer;          // 15396
    uint16_t wPad15398;
    uint32_t dwTimerTarget;   // 15400
};
static_assert(sizeof(TASK) == 15404);
static_assert(offsetof(TASK, TaskStack) == 12 && offsetof(TASK, dwEventWord) == 15372 &&
              offsetof(TASK, dwEvent) == 15380 && offsetof(TASK, dwState) == 15388 &&
              offsetof(TASK, wWaitCount) == 15392 && offsetof(TASK, wTimer) == 15396 &&
              offsetof(TASK, dwTimerTarget) == 15400);

// The screen state of one stack level of the main task (1456 bytes, save block 82).
struct SCRN_STATE {
    uint32_t dwReserved;
    uint32_t dwScrn;               // 4: current screen composition
    uint8_t abyScrnRecord[728];    // 8
    uint32_t dwFrameless;          // 736
    uint16_t wPanelUnused;         // 740
    uint16_t wPageCount;           // 742
    uint8_t abyPages[8][72];       // 744
    uint32_t dwCurrentPage;        // 1320
    uint32_t dwHoverTag;           // 1324
    uint32_t adwTags[32];          // 1328
};
static_assert(sizeof(SCRN_STATE) == 1456);
static_assert(offsetof(SCRN_STATE, dwFrameless) == 736 && offsetof(SCRN_STATE, wPageCount) == 742 &&
              offsetof(SCRN_STATE, abyPages) == 744 && offsetof(SCRN_STATE, dwCurrentPage) == 1320 &&
              offsetof(SCRN_STATE, adwTags) == 1328);

// Header of a generated copy (same layout as an event record's head).
using GENEVENTHEAD = EVTRECORDHEAD;
inline constexpr uint32_t GENEVENT_HEAD_SIZE = 20;

extern VBUFFER g_MainTaskBuffer;   // one TASK
extern VBUFFER g_AsyncTaskBuffer;  // 20 TASKs, slot n is item n
extern VBUFFER g_ScrnStateBuffer;  // 256 SCRN_STATEs
extern TASK* g_lpMainTask;
extern SCRN_STATE* g_lpScrnState;
extern TASK* g_lpActiveTask;

// Creates the three task buffers, clears the main task and every slot. Returns 1 on success.
int CreateTaskBuffers();
void FreeTaskBuffers();

// Task set.
void InitTasks();
void ClearAsyncTask(int32_t nSlot);
void ClearAsyncTasks();
void ResetAsyncTasks();
void StartAsyncEvent(int32_t nSlot, uint32_t dwEvent);
void SelectMainTask();
int SelectNextTask();
int GetActiveTaskIndex();
TASK* GetAsyncTask(int32_t nSlot);  // NULL outside 0..19
int IsTaskInUse(const TASK* lpTask);
// Empties the 21 generated-event buffers.
void ClearGenEventBuffers();
// The generated-event buffer of a task (NULL when its buffer word names none).
VBUFFER* GetTaskGenBuffer(const TASK* lpTask);

// The live pointers of a task, held beside the stored record.
const uint8_t* GetTaskEvent(const TASK* lpTask);
const uint8_t* GetTaskCommand(const TASK* lpTask);
void SetTaskPointers(TASK* lpTask, const uint8_t* lpEvent, const uint8_t* lpCommand);
// The active task's top frame, NULL with an empty stack.
TASK_FRAME* GetTopFrame(TASK* lpTask);

// Stack of the active task.
int PushTaskFrame(const TASK_FRAME* lpFrame);
void PopTaskFrame();
void ReleaseTopFrameCopy();
void ResumeTopFrame();
void SaveTopFrame();
void SaveTaskTopFrame(TASK* lpTask);
void RestoreTaskTopFrame(TASK* lpTask);
void SaveAllTaskFrames();
void RestoreAllTaskFrames();

// The screen state of a level; NULL outside 0..255. The current level is the main task's stack top.
SCRN_STATE* GetScrnState(int32_t nLevel);
SCRN_STATE* GetCurrentScrnState();

// Commands of the active task.
void NextTaskCommand();
void SkipTaskCommandBlock();
int SetCommandIndex(uint32_t dwIndex);

// Events.
const uint8_t* GetScript(const uint8_t* lpEvent, uint32_t dwIndex);
const uint8_t* GetEvtForRun(uint32_t dwEvent, int bGenerate, uint32_t* lpSize);
const uint8_t* ExpandGeneratedEvent(uint32_t dwEvent, uint32_t* lpSize);
const uint8_t* GetTaskEventCopy(uint32_t dwSize);
int PopTaskEventCopy(uint32_t dwSize);
const char* GetEvtString(int32_t nEvent, int32_t nId);
// Views the string list of the event (-1: the active task's event) without copying; 0 and an empty
// view when it has none. GetEvtString's texts are its items.
int GetEvtStringList(int32_t nEvent, VBUFFER* lpView);

// Checks the loaded task blocks (main task, slots, screen states) with the generated-event buffers
// before RestoreAllTaskFrames. Returns 1, or 0 after error 176.
int CheckLoadedTaskBlocks();
// The same check over given buffers (the main task, the slots, the screen states and the 21
// generated-event buffers), changing nothing and showing no box. Returns 1 when they may be restored.
int CheckTaskBlocks(const VBUFFER* lpMain, const VBUFFER* lpAsync, const VBUFFER* lpScrn, const VBUFFER* lpGen);
