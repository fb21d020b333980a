// The loader thread: one worker that loads pictures into slots, composes character views and
// prepares wave sounds, and frees them again, one request at a time in the order asked. Requests
// come from the main thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/threads.h"

struct PICTURE_SLOT;

// What a request is made for, as event data holds it: pictures type 1-4 (a picture handle) or 64 (a
// character view number); waves type 2 (a file-name number).
struct LOADREF {
    uint32_t id;
    uint16_t type;
    uint16_t wPad;
};
static_assert(sizeof(LOADREF) == 8, "event data layout");

// The requester's completion: the loader creates the event when it queues the request and signals
// it exactly once (status 0) when the request is served, found to be a duplicate, flushed or
// dropped at shutdown.
struct LOADDONE {
    EVENTHANDLE event;
    int32_t status;
};

struct WORKERTHREAD {
    THREADHANDLE thread;
    EVENTHANDLE wake;
    std::atomic<int32_t> command;  // 1 work, -1 quit
    uint32_t threadId;
    uint32_t userValue;
    int32_t exitCode;
};

int StartWorkerThread(WORKERTHREAD* lpRecord, int32_t (*lpfnProc)(WORKERTHREAD*), uint32_t dwUserValue);
void SignalWorkerThread(WORKERTHREAD* lpRecord, int32_t nCommand);
int32_t WaitWorkerThread(WORKERTHREAD* lpRecord, uint32_t dwMilliseconds);
// Asks the thread to quit and waits for it: after 16384 ms one warning line, then on without limit.
void StopWorkerThread(WORKERTHREAD* lpRecord);
void CloseWorkerThread(WORKERTHREAD* lpRecord);

enum : uint16_t {
    LOADREQ_PICTURE = 16,
    LOADREQ_CHARACTER = 17,
    LOADREQ_WAVE = 18,
    LOADREQ_FREEPICTURE = 32,
    LOADREQ_FREECHARACTER = 33,
    LOADREQ_FREEWAVE = 34,
};
inline constexpr uint32_t LOADREQ_SLOTS = 256;

// Never stored.
struct LOADREQUEST {
    LOADREQUEST* next;
    uint16_t kind;  // 0: a free slot
    uint16_t done;  // 1: a duplicate already signalled
    uint32_t flags;
    LOADDONE* completion;
    EVENTHANDLE event;  // the completion's event, kept with the request
    LOADREF subject;    // a copy: event data may move before the request is served
    void* target;
    const char* fileName;
};

// The steps the worker calls and the look-ups of the requesters (replaced by tests).
struct LOADERSTEPS {
    void (*lpfnLoadPictureFile)(PICTURE_SLOT* lpSlot, const char* lpszName, uint32_t dwFlags);
    void (*lpfnBuildChrViewPictures)(PICTURE_SLOT* lpFirst, uint32_t dwView, uint32_t dwFlags);
    void (*lpfnPreloadSound)(uint32_t dwId);
    void (*lpfnUnloadSound)(uint32_t dwId);
    void (*lpfnFreePictureSlot)(PICTURE_SLOT* lpSlot);
    void (*lpfnResetChrViewStatus)(uint32_t dwView);
    const void* (*lpfnGetChrViewRecord)(uint32_t dwView);
    void (*lpfnReleaseChrViewPictures)(uint32_t dwView);
    void* (*lpfnGetSoundEntry)(uint32_t dwId);
    int (*lpfnIsSoundPrepared)(const void* lpEntry);
};
const LOADERSTEPS& GetDefaultLoaderSteps();
// Installs a table (copied); returns the previous one.
LOADERSTEPS SetLoaderSteps(const LOADERSTEPS& steps);

int AsyncLoad_Init();
void AsyncLoad_Release();
int AsyncLoad_RequestPicture(const LOADREF* lpRef, uint32_t dwFlags, LOADDONE* lpDone);
int AsyncLoad_RequestReleasePicture(const LOADREF* lpRef, LOADDONE* lpDone);
int AsyncLoad_RequestWave(const LOADREF* lpRef, LOADDONE* lpDone);
int AsyncLoad_RequestReleaseWave(const LOADREF* lpRef, LOADDONE* lpDone);
void AsyncLoad_LoadPictureWait(const LOADREF* lpRef, uint32_t dwFlags);
void AsyncLoad_LoadWaveWait(const LOADREF* lpRef);
void AsyncLoad_Flush();
int32_t LoadWorkerThread(WORKERTHREAD* lpRecord);
int32_t AsyncLoad_WorkerLoop();

// Serves the head of the queue on the calling thread: 1 when a request was taken, 0 when the queue
// was empty, -1 when the queue could not be taken. The worker loop's body.
int AsyncLoad_ServeOne();
// 1 while the calling thread is the loader's worker (its picture flags are set under the frame lock).
int AsyncLoad_IsWorker();

// Tests: the loader's queue and mutexes without a thread (requests are served by AsyncLoad_ServeOne),
// the number of requests queued, and the worker's thread id.
int AsyncLoad_InitWithoutThread();
uint32_t AsyncLoad_QueuedCount();
uint32_t AsyncLoad_WorkerThreadId();
