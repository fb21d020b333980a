// The check of the task blocks read from a save file, made before any task pointer is rebuilt from
// them: a value read from a file is never used as an address or an unchecked index.
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/error_report.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "gamedata/simple_event.h"

namespace {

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
        if (dwRecord < 4 || dwRecord > static_cast<uint64_t>(end - p)) return false;
        if (CommandCode(p) == EVCMD_EVENT_END) return true;
        p += dwRecord;
    }
    return false;
}

bool IsTaskWellFormed(const TASK* t, uint32_t dwOwnBuffer, bool bParallel) {
    if (t->nStackTop < -1 || t->nStackTop >= TASK_STACK_MAX) return false;
    if (t->dwGenBuffer != 0 && t->dwGenBuffer != dwOwnBuffer) return false;
    const VBUFFER& b = g_GenEventBuffers[t->dwGenBuffer];
    uint64_t qwEnd = b.lpBase != nullptr ? b.dwUsed : 0;
    for (int32_t i = t->nStackTop; i >= 0; --i) {
        const TASK_FRAME& f = t->TaskStack[i];
        if (f.dwKind > TASKFRAME_EMPTY) return false;
        if (bParallel && f.dwKind != TASKFRAME_EVENT) return false;
        if (f.dwKind != TASKFRAME_EVENT) continue;
        const EVTRECORDHEAD* head = GetEvtRecord(f.dwEvent);
        if (head == nullptr) return false;
        if (!IsSimpleEventKind(head->wSimpleKind)) {
            if (f.dwCopySize != 0) return false;
            continue;
        }
        const uint32_t dwSize = f.dwCopySize;
        if (dwSize < EVENT_RECORD_MIN || dwSize > qwEnd) return false;
        const uint8_t* copy = b.lpBase + (qwEnd - dwSize);
        if (LoadU32(copy) != dwSize || LoadU32(copy + 4) != GENEVENT_HEAD_SIZE || LoadU16(copy + 8) != 0 ||
            LoadU32(copy + 12) != f.dwEvent || !IsStreamWellFormed(copy, dwSize))
            return false;
        qwEnd -= dwSize;
    }
    return true;
}

}  // namespace

int CheckLoadedTaskBlocks() {
    bool ok = HoldsRecords(g_MainTaskBuffer, 1, sizeof(TASK)) &&
              HoldsRecords(g_AsyncTaskBuffer, ASYNC_TASK_MAX, sizeof(TASK)) &&
              HoldsRecords(g_ScrnStateBuffer, SCRN_STATE_COUNT, sizeof(SCRN_STATE));
    if (ok) {
        g_lpMainTask = reinterpret_cast<TASK*>(g_MainTaskBuffer.lpBase);
        g_lpScrnState = reinterpret_cast<SCRN_STATE*>(g_ScrnStateBuffer.lpBase);
        ok = IsTaskWellFormed(g_lpMainTask, 0, false);
        for (int32_t i = 0; ok && i < static_cast<int32_t>(ASYNC_TASK_MAX); ++i) {
            const TASK* t = GetAsyncTask(i);
            if (t->dwEventWord != 0) ok = IsTaskWellFormed(t, static_cast<uint32_t>(i) + 1, true);
        }
    }
    if (!ok) {
        ErrorExit(ERRID_SAVEBROKEN, "", "");
        return 0;
    }
    return 1;
}
