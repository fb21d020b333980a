/*
 * Queues picture, character view and sound requests and serves them one at a time, normally on a
 * single worker thread. A request function checks whether there is work to do, then under the
 * queue mutex fills a slot of a fixed array, links it at the tail and wakes the worker.
 * AsyncLoad_ServeOne takes the work mutex, then the queue mutex, copies the head out and serves it
 * with the queue mutex released, so requests can still be added during a long load. Whoever holds
 * the work mutex knows that no request is in flight.
 */
#include "presentation/chr_frames.h"
#include "presentation/chr_view.h"
#include "media/sound_channel.h"
#include "presentation/async_load.h"

#include <cstring>

#include "engine/buffered_data.h"
#include "foundation/app_exit.h"
#include "foundation/debug_log.h"
#include "gamedata/gamefile.h"
#include "media/movie.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "presentation/standins.h"

namespace {

// Bound on a wait for the queue mutex: on a timeout a request function returns 0 and
// AsyncLoad_ServeOne returns -1, with the queue unchanged.
constexpr uint32_t kQueueWait = 16384;

void DefaultLoadPictureFile(PICTURE_SLOT* lpSlot, const char* lpszName, uint32_t dwFlags) {
    LoadPictureFile(lpSlot, lpszName, dwFlags);
}
void DefaultFreePictureSlot(PICTURE_SLOT* lpSlot) { FreePictureSlot(lpSlot); }
void DefaultPreloadSound(uint32_t dwNumber) { PreloadSound(dwNumber); }
void DefaultResetChrViewStatus(uint32_t dwView) { ResetChrViewStatus(GetChrViewStatus(static_cast<int32_t>(dwView))); }
const void* DefaultGetChrViewRecord(uint32_t dwView) { return GetChrViewRecord(dwView); }
void DefaultBuildChrViewPictures(PICTURE_SLOT* lpFirst, uint32_t dwView, uint32_t dwFlags) {
    BuildChrViewPictures(lpFirst, dwView, dwFlags);
}

const LOADERSTEPS kDefaultSteps = {
    DefaultLoadPictureFile, DefaultBuildChrViewPictures, DefaultPreloadSound, UnloadSound,
    DefaultFreePictureSlot, DefaultResetChrViewStatus, DefaultGetChrViewRecord, ReleaseChrViewPictures,
    GetSoundEntry,          IsSoundPrepared,
};

LOADERSTEPS g_Steps = kDefaultSteps;

LOADREQUEST g_LoadRequests[LOADREQ_SLOTS];
LOADREQUEST* g_lpLoadQueue = nullptr;
TimedMutex g_LoadQueueMutex;
TimedMutex g_LoadWorkMutex;
// Gate of the loader: while it is false, requests return 0 and AsyncLoad_ServeOne returns -1
// without touching a mutex.
std::atomic<bool> g_bLoadMutexes{false};
WORKERTHREAD g_LoadWorker;
LOADDONE g_PictureWaitDone;
LOADDONE g_WaveWaitDone;
// Set on the worker thread alone. Serve and SetTargetFlags take the worker's frame lock only when
// it is true, so serving on another thread does without it.
thread_local bool t_bLoadWorker = false;

// On true the caller owns the queue mutex and must release it, in the request functions through
// Finish.
bool TakeQueue() { return g_bLoadMutexes.load() && g_LoadQueueMutex.Lock(kQueueWait); }

// The work mutex from the main thread: its frame lock is given up while it waits, and retaken
// after (the lock order is work mutex, then frame lock).
void TakeWorkFromMain() {
    // Waiting here with the frame lock held could deadlock: the worker keeps the work mutex while
    // Serve asks for the frame lock.
    int nDepth = FrameLock_Suspend();
    g_LoadWorkMutex.Lock(WAIT_FOREVER);
    FrameLock_Resume(nDepth);
}

// Status is written before the event is signalled, so a woken waiter reads the final value. The
// completion must stay alive until then, as the request holds only a pointer to it.
void SignalDone(LOADREQUEST& r) {
    if (!r.completion) return;
    r.completion->status = 0;
    EventSignal(r.event);
}

// A view beyond the (capped) pool has no slots: its handle would wrap onto another view's.
PICTURE_SLOT* ViewFirstSlot(uint32_t dwView) {
    if (dwView >= g_dwChrViewCount) return nullptr;
    // The pool number goes in the top 8 bits and the slot index in the low 24; view 3 starts at
    // index 3 * PICSLOT_PER_VIEW.
    return GetPictureSlot(PICPOOL_CHRVIEW << 24 | ((dwView * PICSLOT_PER_VIEW) & 0xFFFFFF));
}

// Common frame of the requests: fills the first free slot and appends it at the tail. The queue
// mutex is held by the caller.
int Enqueue(uint16_t wKind, uint32_t dwFlags, LOADDONE* lpDone, const LOADREF* lpRef, void* lpTarget,
            const char* lpszName) {
    LOADREQUEST* lp = nullptr;
    for (LOADREQUEST& r : g_LoadRequests)
        if (r.kind == 0) {
            lp = &r;
            break;
        }
    // With every slot in use the request is refused before an event is created, so lpDone is left
    // untouched.
    if (!lp) return 0;
    lp->next = nullptr;
    lp->kind = wKind;
    lp->done = 0;
    lp->flags = dwFlags;
    lp->completion = lpDone;
    lp->subject = *lpRef;
    lp->target = lpTarget;
    // Only the pointer is kept, so the name must stay valid until the request is served.
    lp->fileName = lpszName;
    lp->event = nullptr;
    if (lpDone) {
        lpDone->event = EventCreate();
        lp->event = lpDone->event;
    }
    // Walking the links rather than the nodes lets an empty queue and a tail append share the same
    // store.
    LOADREQUEST** lpp = &g_lpLoadQueue;
    while (*lpp) lpp = &(*lpp)->next;
    *lpp = lp;
    return 1;
}

// Ends a request function that holds the queue mutex. The mutex is released before the wake, so
// the worker does not start by blocking on it.
int Finish(int bQueued) {
    g_LoadQueueMutex.Unlock();
    if (bQueued) SignalWorkerThread(&g_LoadWorker, 1);
    return bQueued;
}

void SetTargetFlags(void* lpTarget, uint32_t dwFlags, bool bReplace) {
    auto* lpSlot = static_cast<PICTURE_SLOT*>(lpTarget);
    if (t_bLoadWorker) FrameLock_TakeWorker();
    lpSlot->flags = bReplace ? dwFlags : lpSlot->flags | dwFlags;
    if (t_bLoadWorker) FrameLock_ReleaseWorker();
}

void Serve(const LOADREQUEST& r) {
    // A load skipped at exit still gets its completion signalled by AsyncLoad_ServeOne, so nobody
    // waiting for it hangs.
    bool bLoad = r.kind == LOADREQ_PICTURE || r.kind == LOADREQ_CHARACTER || r.kind == LOADREQ_WAVE;
    // At exit only releases are served: a stop waits for at most the request in flight.
    if (bLoad && g_dwAppExit.load() != 0) return;
    auto* lpSlot = static_cast<PICTURE_SLOT*>(r.target);
    switch (r.kind) {
        case LOADREQ_PICTURE:
            g_Steps.lpfnLoadPictureFile(lpSlot, r.fileName, r.flags);
            // The new flags are added to those already set, so a slot loaded with 1 and then 2
            // ends with 3 and later requests for either are refused as already done.
            SetTargetFlags(lpSlot, r.flags, false);
            break;
        case LOADREQ_CHARACTER:
            g_Steps.lpfnBuildChrViewPictures(lpSlot, r.subject.id, r.flags);
            SetTargetFlags(lpSlot, r.flags, false);
            break;
        case LOADREQ_WAVE:
            if (r.subject.type == 2) g_Steps.lpfnPreloadSound(r.subject.id);
            break;
        case LOADREQ_FREEPICTURE:
            // Clearing the flags and freeing the slot happen under one hold of the frame lock, so
            // code that holds the lock does not meet a half-freed slot.
            if (t_bLoadWorker) FrameLock_TakeWorker();
            lpSlot->flags = 0;
            g_Steps.lpfnFreePictureSlot(lpSlot);
            if (t_bLoadWorker) FrameLock_ReleaseWorker();
            break;
        case LOADREQ_FREECHARACTER:
            if (t_bLoadWorker) FrameLock_TakeWorker();
            // The flags of the first slot stand for the whole view, but the pictures lie in
            // PICSLOT_PER_VIEW consecutive slots and each is freed.
            lpSlot->flags = 0;
            for (uint32_t i = 0; i < PICSLOT_PER_VIEW; ++i) g_Steps.lpfnFreePictureSlot(lpSlot + i);
            g_Steps.lpfnResetChrViewStatus(r.subject.id);
            if (t_bLoadWorker) FrameLock_ReleaseWorker();
            break;
        case LOADREQ_FREEWAVE:
            if (r.subject.type == 2) g_Steps.lpfnUnloadSound(r.subject.id);
            break;
        default: break;
    }
}

// Marks the queued requests that the one just served has done. Every queued request is behind it;
// the scan stops at a request of another kind for the same target (a release or a load between).
void MarkDuplicates(const LOADREQUEST& served) {
    for (LOADREQUEST* lp = g_lpLoadQueue; lp; lp = lp->next) {
        if (lp->target != served.target) continue;
        if (lp->kind != served.kind) break;
        // A request counts as done only if it asks for no flag beyond those served: after serving
        // 3, a queued 1 gives 1 & ~3 = 0 and is marked, while a queued 4 stays.
        if (lp->done || (lp->flags & ~served.flags) != 0) continue;
        // The request keeps its place in the queue; the mark makes AsyncLoad_ServeOne discard it
        // later without serving or signalling it again.
        lp->done = 1;
        SignalDone(*lp);
    }
}

}  // namespace

// ---- worker thread records ----

namespace {
struct ThreadStartArgs {
    WORKERTHREAD* lpRecord;
    int32_t (*lpfnProc)(WORKERTHREAD*);
};
// Static because the new thread may read it after StartWorkerThread has returned.
ThreadStartArgs g_StartArgs;

void ThreadEntry(void* lpArg) {
    auto* args = static_cast<ThreadStartArgs*>(lpArg);
    WORKERTHREAD* lpRecord = args->lpRecord;
    lpRecord->exitCode = args->lpfnProc(lpRecord);
}
}  // namespace

int StartWorkerThread(WORKERTHREAD* lpRecord, int32_t (*lpfnProc)(WORKERTHREAD*), uint32_t dwUserValue) {
    CloseWorkerThread(lpRecord);
    // The event must exist before the thread starts, since the thread may wait on it at once.
    lpRecord->wake = EventCreate();
    lpRecord->userValue = dwUserValue;
    g_StartArgs = {lpRecord, lpfnProc};
    lpRecord->thread = ThreadStart(ThreadEntry, &g_StartArgs, &lpRecord->threadId);
    if (!lpRecord->thread) {
        CloseWorkerThread(lpRecord);
        return 0;
    }
    return 1;
}

void SignalWorkerThread(WORKERTHREAD* lpRecord, int32_t nCommand) {
    // The command is stored before the event is signalled, so the woken thread reads the new
    // value. There is one command, not a queue: a later one replaces an earlier one.
    lpRecord->command.store(nCommand);
    EventSignal(lpRecord->wake);
}

// Gives 0 on a timeout, otherwise the last command stored; reading does not clear it.
int32_t WaitWorkerThread(WORKERTHREAD* lpRecord, uint32_t dwMilliseconds) {
    return EventWait(lpRecord->wake, dwMilliseconds) ? lpRecord->command.load() : 0;
}

void StopWorkerThread(WORKERTHREAD* lpRecord) {
    if (!lpRecord->thread) return;
    SignalWorkerThread(lpRecord, -1);
    if (!ThreadWait(lpRecord->thread, 16384)) {
        DebugLog(5, "[WARNING] StopWorkerThread : the worker has not ended after 16384 ms; waiting on\n");
        ThreadWait(lpRecord->thread, WAIT_FOREVER);
    }
}

// Puts the record back to its unstarted state, also before a start and after a failed one. A
// running worker still reads these fields, so StopWorkerThread comes first.
void CloseWorkerThread(WORKERTHREAD* lpRecord) {
    ThreadClose(lpRecord->thread);
    lpRecord->wake = nullptr;
    lpRecord->command.store(0);
    lpRecord->threadId = 0;
    lpRecord->userValue = 0;
    lpRecord->exitCode = 0;
}

// ---- the loader ----

const LOADERSTEPS& GetDefaultLoaderSteps() { return kDefaultSteps; }

LOADERSTEPS SetLoaderSteps(const LOADERSTEPS& steps) {
    LOADERSTEPS previous = g_Steps;
    g_Steps = steps;
    return previous;
}

// The gate opens last, after slots and queue are cleared. A second call changes nothing, so queued
// requests survive it.
int AsyncLoad_InitWithoutThread() {
    if (g_bLoadMutexes.load()) return 1;
    for (LOADREQUEST& r : g_LoadRequests) r = LOADREQUEST{};
    g_lpLoadQueue = nullptr;
    g_bLoadMutexes.store(true);
    return 1;
}

int AsyncLoad_Init() {
    if (g_LoadWorker.thread) return 1;
    AsyncLoad_InitWithoutThread();
    if (!StartWorkerThread(&g_LoadWorker, LoadWorkerThread, 0)) return 0;
    ThreadLowerPriority(g_LoadWorker.thread);
    return 1;
}

void AsyncLoad_Release() {
    {
        FrameLockSuspended suspended;  // the worker may need the frame lock to finish
        // The worker empties the queue before it ends, so the loop below finds requests only when
        // no thread was running.
        StopWorkerThread(&g_LoadWorker);
    }
    CloseWorkerThread(&g_LoadWorker);
    if (!g_bLoadMutexes.load()) return;
    // Without a thread (tests) anything still queued is dropped with its completion signalled.
    g_LoadQueueMutex.Lock(WAIT_FOREVER);
    for (LOADREQUEST* lp = g_lpLoadQueue; lp;) {
        // The link is read before the slot is cleared, because clearing wipes it.
        LOADREQUEST* next = lp->next;
        if (!lp->done) SignalDone(*lp);
        *lp = LOADREQUEST{};
        lp = next;
    }
    g_lpLoadQueue = nullptr;
    g_bLoadMutexes.store(false);
    g_LoadQueueMutex.Unlock();
}

// Returns 1 only when a request was queued. On 0 (bad type, nothing to load, already loaded, no
// free slot) lpDone is not signalled and must not be waited for.
int AsyncLoad_RequestPicture(const LOADREF* lpRef, uint32_t dwFlags, LOADDONE* lpDone) {
    if (!lpRef || !g_bLoadMutexes.load()) return 0;
    if (lpRef->type == 64) {
        // The stale frames of the view go now, so never beside a build of the same view.
        TakeWorkFromMain();
        int bQueued = 0;
        if (g_Steps.lpfnGetChrViewRecord(lpRef->id)) {
            PICTURE_SLOT* lpFirst = ViewFirstSlot(lpRef->id);
            g_Steps.lpfnReleaseChrViewPictures(lpRef->id);
            // The work mutex is still held here, so a worker woken by Finish cannot start the
            // build until this function lets go.
            if (TakeQueue()) {
                if (lpFirst && (lpFirst->flags & dwFlags) != dwFlags)
                    bQueued = Enqueue(LOADREQ_CHARACTER, dwFlags, lpDone, lpRef, lpFirst, nullptr);
                Finish(bQueued);
            }
        }
        g_LoadWorkMutex.Unlock();
        return bQueued;
    }
    if (lpRef->type < 1 || lpRef->type > 4) return 0;
    if (!TakeQueue()) return 0;
    PICTURE_SLOT* lpSlot = GetPictureSlot(lpRef->id);
    const char* lpszName = GetResourceFileName(lpRef->id);
    // Already loaded means that all asked flags are set: with 1 set and 3 asked, 1 & 3 is 1, so
    // the load is queued. A load still waiting in the queue does not show in the flags;
    // MarkDuplicates deals with such repeats.
    if (!lpSlot || !lpszName || (lpSlot->flags & dwFlags) == dwFlags) return Finish(0);
    return Finish(Enqueue(LOADREQ_PICTURE, dwFlags, lpDone, lpRef, lpSlot, lpszName));
}

int AsyncLoad_RequestReleasePicture(const LOADREF* lpRef, LOADDONE* lpDone) {
    if (!lpRef || !g_bLoadMutexes.load()) return 0;
    uint16_t wKind;
    PICTURE_SLOT* lpTarget;
    if (lpRef->type >= 1 && lpRef->type <= 4) {
        wKind = LOADREQ_FREEPICTURE;
        lpTarget = GetPictureSlot(lpRef->id);
    } else if (lpRef->type == 64) {
        wKind = LOADREQ_FREECHARACTER;
        lpTarget = ViewFirstSlot(lpRef->id);
    } else {
        return 0;
    }
    if (!TakeQueue()) return 0;
    // Zero flags mean that nothing is loaded, so there is nothing to free.
    if (!lpTarget || lpTarget->flags == 0) return Finish(0);
    return Finish(Enqueue(wKind, 0, lpDone, lpRef, lpTarget, nullptr));
}

int AsyncLoad_RequestWave(const LOADREF* lpRef, LOADDONE* lpDone) {
    if (!lpRef || !g_bLoadMutexes.load() || lpRef->type != 2) return 0;
    if (!TakeQueue()) return 0;
    void* lpEntry = g_Steps.lpfnGetSoundEntry(lpRef->id);
    const char* lpszName = GetResourceFileName(lpRef->id);
    if (!lpEntry || !lpszName || g_Steps.lpfnIsSoundPrepared(lpEntry)) return Finish(0);
    // The sound entry is the target of both wave kinds, which lets MarkDuplicates see a release
    // between two loads. The constant flag 1 makes repeats of one kind match.
    return Finish(Enqueue(LOADREQ_WAVE, 1, lpDone, lpRef, lpEntry, lpszName));
}

int AsyncLoad_RequestReleaseWave(const LOADREF* lpRef, LOADDONE* lpDone) {
    if (!lpRef || !g_bLoadMutexes.load() || lpRef->type != 2) return 0;
    if (!TakeQueue()) return 0;
    const VBUFFER* lpNames = GetGameBlock(GF_BLOCK_COMM_FNAME);
    // The number is checked against the count of the names block before the name is looked up.
    if (!lpNames || lpRef->id >= lpNames->dwCount || !GetResourceFileName(lpRef->id)) return Finish(0);
    void* lpEntry = g_Steps.lpfnGetSoundEntry(lpRef->id);
    if (!lpEntry || !g_Steps.lpfnIsSoundPrepared(lpEntry)) return Finish(0);
    return Finish(Enqueue(LOADREQ_FREEWAVE, 1, lpDone, lpRef, lpEntry, nullptr));
}

namespace {
void WaitDone(LOADDONE& done) {
    {
        // The worker may need the frame lock to serve this request, so waiting with it held would
        // never end.
        FrameLockSuspended suspended;
        EventWait(done.event, WAIT_FOREVER);
    }
    done.event = nullptr;
}
}  // namespace

// Returns at once if nothing was queued, so a return does not prove that the picture is loaded.
// The worker must not call this: it would wait for an event that it has to signal itself.
void AsyncLoad_LoadPictureWait(const LOADREF* lpRef, uint32_t dwFlags) {
    g_PictureWaitDone = LOADDONE{};
    if (AsyncLoad_RequestPicture(lpRef, dwFlags, &g_PictureWaitDone)) WaitDone(g_PictureWaitDone);
}

void AsyncLoad_LoadWaveWait(const LOADREF* lpRef) {
    g_WaveWaitDone = LOADDONE{};
    if (AsyncLoad_RequestWave(lpRef, &g_WaveWaitDone)) WaitDone(g_WaveWaitDone);
}

void AsyncLoad_Flush() {
    if (!g_bLoadMutexes.load()) return;
    // Taking the work mutex first lets the request in flight finish; the queue is then dropped
    // with nothing being served beside it.
    TakeWorkFromMain();
    if (g_LoadQueueMutex.Lock(kQueueWait)) {
        for (LOADREQUEST* lp = g_lpLoadQueue; lp;) {
            LOADREQUEST* next = lp->next;
            if (!lp->done) SignalDone(*lp);
            *lp = LOADREQUEST{};
            lp = next;
        }
        g_lpLoadQueue = nullptr;
        g_LoadQueueMutex.Unlock();
    }
    g_LoadWorkMutex.Unlock();
}

int AsyncLoad_ServeOne() {
    if (!g_bLoadMutexes.load()) return -1;
    g_LoadWorkMutex.Lock(WAIT_FOREVER);
    if (!g_LoadQueueMutex.Lock(kQueueWait)) {
        g_LoadWorkMutex.Unlock();
        return -1;
    }
    LOADREQUEST* lpHead = g_lpLoadQueue;
    if (!lpHead) {
        g_LoadQueueMutex.Unlock();
        g_LoadWorkMutex.Unlock();
        return 0;
    }
    // The request is served from a copy, as its slot is freed at once and may be refilled while
    // the load runs.
    LOADREQUEST copy = *lpHead;
    g_lpLoadQueue = lpHead->next;
    *lpHead = LOADREQUEST{};
    g_LoadQueueMutex.Unlock();
    if (!copy.done) {
        Serve(copy);
        SignalDone(copy);
        // If the queue mutex cannot be had, the duplicates stay unmarked and are served in their
        // turn.
        if (g_LoadQueueMutex.Lock(kQueueWait)) {
            MarkDuplicates(copy);
            g_LoadQueueMutex.Unlock();
        }
    }
    g_LoadWorkMutex.Unlock();
    return 1;
}

int32_t AsyncLoad_WorkerLoop() {
    bool bQuit = false;
    for (;;) {
        int nServed = AsyncLoad_ServeOne();
        if (nServed != 0) continue;  // a request was taken (or the queue was busy): look again
        if (bQuit) return 0;
        // A quit ends the thread only once the queue is found empty.
        if (WaitWorkerThread(&g_LoadWorker, WAIT_FOREVER) != 1) bQuit = true;
    }
}

int32_t LoadWorkerThread(WORKERTHREAD*) {
    // Must come before the loop, since Serve decides by it whether to take the frame lock.
    t_bLoadWorker = true;
    return AsyncLoad_WorkerLoop();
}

int AsyncLoad_IsWorker() { return t_bLoadWorker ? 1 : 0; }

// Counts marked duplicates too, as they stay linked until taken. Also 0 when the queue cannot be
// taken.
uint32_t AsyncLoad_QueuedCount() {
    if (!TakeQueue()) return 0;
    uint32_t n = 0;
    for (LOADREQUEST* lp = g_lpLoadQueue; lp; lp = lp->next) ++n;
    g_LoadQueueMutex.Unlock();
    return n;
}

uint32_t AsyncLoad_WorkerThreadId() { return g_LoadWorker.threadId; }
