// The check of the task blocks read from a save file, made before any task pointer is rebuilt from
// them: a value read from a file is never used as an address or an unchecked index.
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/error_report.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "gamedata/simple_event.h"

namespace {

// Count, item size and used bytes must match exactly, so that the casts to TASK and SCRN_STATE
// stay within the block.
bool HoldsRecords(const VBUFFER& b, uint32_t dwCount, uint32_t dwItemSize) {
    return b.lpBase != nullptr && b.dwItemSize == dwItemSize && b.dwCount == dwCount &&
           b.dwUsed == dwCount * dwItemSize && b.dwCommitted >= b.dwUsed;
}

// A copied stream whose every record lies inside the copy and which reaches an end command.
bool IsStreamWellFormed(const uint8_t* lpCopy, uint32_t dwSize) {
    const uint8_t* p = lpCopy + EVENT_SCRIPT_OFFSET;
    const uint8_t* end = lpCopy + dwSize;
    while (end - p >= 4) {
        const uint32_t dwRecord = LoadU16(p + 2);
        // A size below 4 could not cover the record's own code and size words, and 0 would keep
        // the loop on the same spot.
        if (dwRecord < 4 || dwRecord > static_cast<uint64_t>(end - p)) return false;
        if (CommandCode(p) == EVCMD_EVENT_END) return true;
        p += dwRecord;
    }
    return false;
}

// Walks the frames from the top down and the copies from the end of the buffer back, the order in
// which pops release them. With 300 bytes used and a top copy of 120, that copy must start at 180
// and the next one must end there.
bool IsTaskWellFormed(const TASK* t, uint32_t dwOwnBuffer, bool bParallel, const VBUFFER* lpGen) {
    if (t->nStackTop < -1 || t->nStackTop >= TASK_STACK_MAX) return false;
    // Also bounds the index into lpGen on the next line.
    if (t->dwGenBuffer != 0 && t->dwGenBuffer != dwOwnBuffer) return false;
    const VBUFFER& b = lpGen[t->dwGenBuffer];
    uint64_t qwEnd = b.lpBase != nullptr ? b.dwUsed : 0;
    for (int32_t i = t->nStackTop; i >= 0; --i) {
        const TASK_FRAME& f = t->TaskStack[i];
        if (f.dwKind > TASKFRAME_EMPTY) return false;
        if (bParallel && f.dwKind != TASKFRAME_EVENT) return false;
        if (f.dwKind != TASKFRAME_EVENT) continue;
        const EVTRECORDHEAD* head = GetEvtRecord(f.dwEvent);
        if (head == nullptr) return false;
        if (!IsSimpleEventKind(head->wSimpleKind)) {
            // An ordinary event runs from its stored record, so a copy size here would contradict
            // it.
            if (f.dwCopySize != 0) return false;
            continue;
        }
        const uint32_t dwSize = f.dwCopySize;
        // The upper limit keeps the subtraction below from going under zero.
        if (dwSize < EVENT_RECORD_MIN || dwSize > qwEnd) return false;
        const uint8_t* copy = b.lpBase + (qwEnd - dwSize);
        // These are the header values ExpandGeneratedEvent writes, so another event's copy is
        // refused.
        if (LoadU32(copy) != dwSize || LoadU32(copy + 4) != GENEVENT_HEAD_SIZE || LoadU16(copy + 8) != 0 ||
            LoadU32(copy + 12) != f.dwEvent || !IsStreamWellFormed(copy, dwSize))
            return false;
        qwEnd -= dwSize;
    }
    return true;
}

}  // namespace

int CheckTaskBlocks(const VBUFFER* lpMain, const VBUFFER* lpAsync, const VBUFFER* lpScrn, const VBUFFER* lpGen) {
    if (!HoldsRecords(*lpMain, 1, sizeof(TASK)) || !HoldsRecords(*lpAsync, ASYNC_TASK_MAX, sizeof(TASK)) ||
        !HoldsRecords(*lpScrn, SCRN_STATE_COUNT, sizeof(SCRN_STATE)))
        return 0;
    if (!IsTaskWellFormed(reinterpret_cast<const TASK*>(lpMain->lpBase), 0, false, lpGen)) return 0;
    const TASK* slots = reinterpret_cast<const TASK*>(lpAsync->lpBase);
    for (uint32_t i = 0; i < ASYNC_TASK_MAX; ++i) {
        // Free slots are skipped, as RestoreAllTaskFrames only clears their pointers.
        if (slots[i].dwEventWord != 0 && !IsTaskWellFormed(&slots[i], i + 1, true, lpGen)) return 0;
    }
    return 1;
}

int CheckLoadedTaskBlocks() {
    if (!CheckTaskBlocks(&g_MainTaskBuffer, &g_AsyncTaskBuffer, &g_ScrnStateBuffer, g_GenEventBuffers)) {
        ErrorExit(ERRID_SAVEBROKEN, "", "");
        return 0;
    }
    // Taken from the buffers only once their contents have passed.
    g_lpMainTask = reinterpret_cast<TASK*>(g_MainTaskBuffer.lpBase);
    g_lpScrnState = reinterpret_cast<SCRN_STATE*>(g_ScrnStateBuffer.lpBase);
    return 1;
}
