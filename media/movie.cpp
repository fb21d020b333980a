/*
 * Plays one movie at a time with a worker thread. PlayMovie opens the stream by passing three
 * set-up commands through a one-slot handshake (hCommand out, hDone back), then sends RUN. From
 * there the worker decodes by the clock, converts into one of two surfaces, feeds the sound ring
 * and calls MovieFrameProc, which posts a notification; OnMovieNotify copies the ready frame to
 * the primary under frameLock. An end found by the worker travels the same way and FinishMovie
 * carries it out, while StopMovie ends the movie from the main thread. Both go through
 * MovieStream_Quit, which must join the worker before another movie can start.
 */
#include "media/movie.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/dxg.h"
#include "display/input_state.h"
#include "display/ordering_table.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "platform/host_path.h"
#include "platform/message_queue.h"
#include "platform/sound_device.h"
#include "platform/sys_clock.h"
#include "platform/timers.h"
#include "platform/window_messages.h"

MOVIESTREAM g_MovieStream;
int g_bMoviePlaying = 0;

namespace {

constexpr uint32_t kMovieTimerId = 5;
constexpr uint32_t kStateMask = 0xFF;

// All pointers are null until SetMovieHooks fills them, so Call and MainWindow test each one
// before using it.
MOVIEHOOKS g_Hooks{};
uint32_t PollInput() {
    UpdateInput();
    return g_Input.pressed;
}
uint32_t (*g_lpfnPollInput)() = PollInput;
const MOVIEDECODEROPS* g_lpOps = nullptr;

// The table is looked up again on each use, so it must not be exchanged while a movie is open: the
// handle in lpDecoder belongs to the table that opened it.
const MOVIEDECODEROPS& Ops() { return g_lpOps ? *g_lpOps : GetFFmpegMovieDecoder(); }

void Call(void (*fn)()) {
    if (fn) fn();
}
WindowId MainWindow() { return g_Hooks.lpfnMainWindow ? g_Hooks.lpfnMainWindow() : 0; }

uint32_t LowByte(const MOVIESTREAM* ms) { return ms->dwState.load() & kStateMask; }
// Replaces the command byte and keeps the upper bits, so the open flag survives: 0x10003 with RUN
// (4) becomes 0x10004. A failed exchange reloads s, and the new value is built again from what is
// stored now.
void SetLowByte(MOVIESTREAM* ms, uint32_t v) {
    uint32_t s = ms->dwState.load();
    while (!ms->dwState.compare_exchange_weak(s, (s & ~kStateMask) | v)) {
    }
}

void Debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Debug(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    DebugOutputWrite(line);
}

// The pixel layout of the display's back buffer.
uint32_t DisplayMoviePixels() {
    // A 16-bit display is told apart by its green mask: 0x07E0 is six bits of green and means 565,
    // any other mask is taken as 555. Depths other than 16 and 24 are treated as four bytes a
    // pixel.
    const DisplayPixelFormat& f = g_ddsdBackBuffer.pixelFormat;
    if (f.dwBitCount == 16) return f.dwGBitMask == 0x07E0 ? MOVIEPIX_RGB565 : MOVIEPIX_RGB555;
    if (f.dwBitCount == 24) return MOVIEPIX_BGR24;
    return MOVIEPIX_BGR0;
}

// --- the worker ------------------------------------------------------------------------------

int InterruptByQuit(void* ctx) { return static_cast<MOVIESTREAM*>(ctx)->bQuit.load(); }

void FeedSound(MOVIESTREAM* ms);
// Waits for a command; 1 with one, 0 when the deadline (on timeGetTime) passed first. Under the
// scripted clock the wait ends when the test has moved the clock past the deadline. The sound is
// refilled between slices of the wait.
int WaitCommandUntil(MOVIESTREAM* ms, uint32_t dwDeadline) {
    for (;;) {
        // The signed difference stays right when the millisecond clock wraps, as long as the
        // deadline is less than about 24 days away. A deadline already passed still polls the
        // event once, so a late movie cannot overlook a command.
        const auto left = static_cast<int32_t>(dwDeadline - timeGetTime());
        if (left <= 0) return EventWait(ms->hCommand, 0);
        // With a voice the wait is cut into 20 ms slices to keep the ring filled; a silent movie
        // sleeps the whole remainder in one go. Under the scripted clock real time says nothing
        // about the deadline, so it is looked at again after each 1 ms.
        const uint32_t slice = ClockIsScripted() ? 1 : std::min<uint32_t>(static_cast<uint32_t>(left), ms->nVoice ? 20 : left);
        if (EventWait(ms->hCommand, slice)) return 1;
        FeedSound(ms);
    }
}

void Acknowledge(MOVIESTREAM* ms) { EventSignal(ms->hDone); }

// Writes the bytes into the ring at the offset (wrapping).
void WriteRing(MOVIESTREAM* ms, uint32_t dwOffset, const uint8_t* lpData, uint32_t dwBytes) {
    // The lock can return two stretches when the range runs over the ring's end: the first up to
    // the end, the second from the start. Null data writes silence instead, and zero bytes or a
    // failed lock write nothing.
    void *a = nullptr, *b = nullptr;
    uint32_t na = 0, nb = 0;
    if (!dwBytes || !VoiceLock(ms->nVoice, dwOffset, dwBytes, &a, &na, &b, &nb, 0)) return;
    if (lpData) {
        std::memcpy(a, lpData, na);
        if (b && nb) std::memcpy(b, lpData + na, nb);
    } else {
        std::memset(a, 0, na);
        if (b && nb) std::memset(b, 0, nb);
    }
    VoiceUnlock(ms->nVoice);
}

// The sound: one streamed voice, its ring refilled behind the play cursor. A stretch of silence is
// kept after the written sound, so a cursor that catches up plays silence, never an old turn.
void FeedSound(MOVIESTREAM* ms) {
    if (!ms->nVoice) return;
    uint32_t play = 0;
    if (!VoiceGetPosition(ms->nVoice, &play)) return;
    const uint32_t size = ms->dwVoiceBytes;
    // Adds how far the cursor moved since the last call, across the ring's end too: from 170000 to
    // 3000 in a ring of 176400 gives 9400. A full turn between two calls would count as nothing,
    // so calls must come more often than the ring's length, about a second.
    ms->qwPlayed += (play + size - ms->dwLastPlay) % size;
    ms->dwLastPlay = play;
    if (ms->qwPlayed > ms->qwWritten) {
        // The cursor caught up: the sound goes on where it plays now.
        ms->qwWritten = ms->qwPlayed;
        ms->dwVoiceWrite = play;
    }
    const uint32_t queued = static_cast<uint32_t>(ms->qwWritten - ms->qwPlayed);
    // An eighth of the ring, rounded down to whole sample blocks: 176400 bytes with blocks of 4
    // give 22048.
    const uint32_t guard = size / 8 / ms->dwVoiceAlign * ms->dwVoiceAlign;
    if (queued + guard >= size) return;
    // With 100000 bytes still queued in that ring, room is 176400 - 100000 - 22048 = 54352.
    // Leaving the guard out of the room keeps the silence written below from running into sound
    // not played yet.
    const uint32_t room = size - queued - guard;
    std::vector<uint8_t> pcm(room);
    // The decoder may deliver less than the room, or nothing once the sound is over. The write
    // position moves only by what came, and the silence is then laid directly behind it.
    const uint32_t n = Ops().lpfnReadAudio(ms->lpDecoder, pcm.data(), room);
    WriteRing(ms, ms->dwVoiceWrite, pcm.data(), n);
    ms->dwVoiceWrite = (ms->dwVoiceWrite + n) % size;
    ms->qwWritten += n;
    WriteRing(ms, ms->dwVoiceWrite, nullptr, guard);
}

// Creates the streamed voice in the decoder's format with 16-bit samples. Without a sound track or
// an open sound device nVoice stays 0, and the movie plays silent with its timing still taken from
// the clock.
void OpenSound(MOVIESTREAM* ms) {
    uint32_t rate = 0, channels = 0;
    Ops().lpfnGetAudioFormat(ms->lpDecoder, &rate, &channels);
    if (!rate || !channels || !SoundDeviceIsOpen()) return;
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = static_cast<uint16_t>(channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    // Two bytes for each channel: stereo gives blocks of 4 bytes, and at 44100 Hz 176400 bytes a
    // second.
    f.nBlockAlign = static_cast<uint16_t>(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    // About a second of sound.
    ms->dwVoiceBytes = std::max<uint32_t>(f.nAvgBytesPerSec, f.nBlockAlign) / f.nBlockAlign * f.nBlockAlign;
    ms->dwVoiceWrite = 0;
    ms->dwLastPlay = 0;
    ms->qwPlayed = ms->qwWritten = 0;
    // FeedSound divides by this, so it must be at least one block; the channel count was found to
    // be nonzero above.
    ms->dwVoiceAlign = f.nBlockAlign;
    ms->nVoice = VoiceCreate(&f, ms->dwVoiceBytes);
}

void CloseSound(MOVIESTREAM* ms) {
    if (ms->nVoice) {
        VoiceStop(ms->nVoice);
        VoiceRelease(ms->nVoice);
    }
    // The zero makes later calls of FeedSound and CloseSound do nothing, so the end of the movie
    // and ReleaseAll may both close the sound.
    ms->nVoice = 0;
}

// Converts the decoded frame into the back frame surface and hands it to the main thread.
int ShowFrame(MOVIESTREAM* ms) {
    // The worker alone writes to the back surface, and it does so without frameLock. That holds
    // because MovieFrameProc keeps nReady and nBack on different surfaces.
    DisplaySurface* s = ms->lpFrame[ms->nBack];
    if (s) {
        uint8_t* bits = nullptr;
        int32_t pitch = 0;
        // A surface that cannot be locked skips only the conversion, and the callback still runs.
        // A failed conversion returns 0, which ends the movie.
        if (SurfaceLock(s, nullptr, &bits, &pitch) >= 0) {
            const int32_t r = Ops().lpfnConvert(ms->lpDecoder, bits, pitch);
            SurfaceUnlock(s);
            if (r < 0) return 0;
        }
    }
    return ms->lpfnCallback ? ms->lpfnCallback(ms) : 0;
}

// The movie's end: the callback once more, which posts the end to the main thread.
void EndMovie(MOVIESTREAM* ms) {
    // The byte must change before the callback runs: MovieFrameProc reads it to tell the end from
    // another frame.
    SetLowByte(ms, MOVIECMD_QUIT);
    CloseSound(ms);
    if (ms->lpfnCallback) ms->lpfnCallback(ms);
}

// 1 when a command ended the worker (quit).
int ServeCommand(MOVIESTREAM* ms, uint32_t* lpdwStart) {
    switch (ms->dwCommand) {
        case MOVIECMD_STOP: SetLowByte(ms, MOVIECMD_STOP); break;
        case MOVIECMD_RUN:
            // The movie clock starts only on a change into RUN. A RUN sent to a worker already
            // running leaves the start time alone.
            if (LowByte(ms) != MOVIECMD_RUN) *lpdwStart = timeGetTime();
            SetLowByte(ms, MOVIECMD_RUN);
            break;
        case MOVIECMD_QUIT:
            SetLowByte(ms, MOVIECMD_QUIT);
            // The voice is released before the acknowledgement, so the sound has stopped by the
            // time MovieStream_SendCommand returns.
            CloseSound(ms);
            Acknowledge(ms);
            return 1;
        default: break;
    }
    Acknowledge(ms);
    return 0;
}

void Worker(MOVIESTREAM* ms) {
    // The set-up: each step waits for its command; a wrong command or a failed step acknowledges
    // and ends the worker.
    EventWait(ms->hCommand, WAIT_FOREVER);
    // Ending here without a direct acknowledgement does not hang the sender: ThreadProc signals
    // hDone after every return of Worker.
    if (ms->dwCommand != MOVIECMD_SETUP) {
        ms->hrSetup = MOVIEERR_OPEN;
        return;
    }
    ms->lpDD = static_cast<DisplayObject*>(const_cast<void*>(ms->lpArgument));
    DebugOutputWrite("Step1\n");
    Acknowledge(ms);

    EventWait(ms->hCommand, WAIT_FOREVER);
    if (ms->dwCommand != MOVIECMD_OPEN) {
        ms->hrSetup = MOVIEERR_OPEN;
        return;
    }
    {
        // The path belongs to the sender, which waits for the acknowledgement, so it only has to
        // live until this step is over.
        const char* path = static_cast<const char*>(ms->lpArgument);
        const int fd = path ? MapOpenFile(path, O_RDONLY) : -1;
        MOVIESOURCE src{fd, nullptr, 0};
        MOVIEOPTIONS opt{ms->dwPixelFormat, ms->bStretch, 1, InterruptByQuit, ms};
        ms->hrSetup = fd >= 0 ? Ops().lpfnOpen(&src, &opt, &ms->lpDecoder) : MOVIEERR_OPEN;
        // The decoder reads the descriptor for the whole movie; it is closed with the decoder.
        ms->nFd = fd;
        if (ms->hrSetup != 0)
            Debug("MovieStream_OpenFile(%s) failed with %d : %s\n", path ? path : "", ms->hrSetup,
                  MovieErrorText(ms->hrSetup));
    }
    DebugOutputWrite("Step2\n");
    // The failed step stays in hrSetup, where MovieStream_Open finds it once ThreadProc has given
    // the last signal.
    if (ms->hrSetup != 0) return;
    Acknowledge(ms);

    EventWait(ms->hCommand, WAIT_FOREVER);
    if (ms->dwCommand != MOVIECMD_SETUP) {
        ms->hrSetup = MOVIEERR_OPEN;
        return;
    }
    Ops().lpfnGetSize(ms->lpDecoder, &ms->dwWidth, &ms->dwHeight);
    // A stretched movie is decoded for the full 640x480 screen, so its surfaces take that size
    // rather than the film's own.
    const uint32_t w = ms->bStretch ? 640 : ms->dwWidth, h = ms->bStretch ? 480 : ms->dwHeight;
    for (DisplaySurface*& s : ms->lpFrame) {
        s = nullptr;
        // A film without a size gets no surfaces and still passes the set-up; GetMoviePlacement
        // then reports an empty placement and the first frame ends it. After a failure the loop
        // goes on, so that both pointers are set before FreeFrames looks at them.
        if (w && h && ms->lpDD && SurfaceCreate(ms->lpDD, w, h, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_SYSTEMMEMORY, 0, &s) < 0) {
            Debug("IDirectDraw::CreateSurface failed (%ux%u)\n", w, h);
            ms->hrSetup = MOVIEERR_DECODER;
        }
    }
    DebugOutputWrite("Step3\n");
    if (ms->hrSetup != 0) return;
    Acknowledge(ms);

    // The command loop. A stopped worker waits for its command event; a running one waits on it
    // until the next frame's time.
    uint32_t dwStart = 0;
    int64_t nTime = 0, nDuration = 0;
    int have = 0;  // a decoded frame waits for its time
    bool started = false;
    for (;;) {
        // After the set-up the low byte is still 0, so the first pass waits here until
        // MovieStream_Run sends its command.
        if (LowByte(ms) != MOVIECMD_RUN) {
            EventWait(ms->hCommand, WAIT_FOREVER);
            if (ServeCommand(ms, &dwStart)) return;
            continue;
        }
        // Once a frame has been decoded, have stays 1 and nTime and nDuration always describe the
        // frame to show next. A command served in between therefore does not cost a frame.
        if (!have) {
            have = Ops().lpfnNextFrame(ms->lpDecoder, &nTime, &nDuration);
            if (have <= 0) {
                // Nothing decodes at all: the end.
                EndMovie(ms);
                return;
            }
        }
        // The sound is opened with the first decoded frame, and the ring is filled before the
        // voice starts so that it does not begin with an empty buffer.
        if (!started) {
            started = true;
            OpenSound(ms);
            FeedSound(ms);
            if (ms->nVoice) VoicePlay(ms->nVoice, 1);
        }
        // Frame times count in milliseconds from dwStart, and a negative one is taken as 0. A
        // command breaks the wait, and the same frame is then waited for again.
        if (WaitCommandUntil(ms, dwStart + static_cast<uint32_t>(std::max<int64_t>(nTime, 0)))) {
            if (ServeCommand(ms, &dwStart)) return;
            continue;
        }
        FeedSound(ms);
        // A frame more than one frame late is passed over, unless it is the last.
        const auto late = static_cast<int32_t>(timeGetTime() - dwStart) - nTime;
        int64_t nNextTime = 0, nNextDuration = 0;
        int next = -2;  // not decoded yet
        // With a frame due at 1000 for 40 ms, the clock at 1030 is 30 late and shows it, while
        // 1050 is 50 late and moves on to the next frame without converting this one.
        if (late > nDuration) {
            next = Ops().lpfnNextFrame(ms->lpDecoder, &nNextTime, &nNextDuration);
            if (next == 1) {
                nTime = nNextTime;
                nDuration = nNextDuration;
                continue;
            }
        }
        // Zero comes from a skip, an empty placement or a failed conversion, and each is handled
        // as the movie's end.
        if (!ShowFrame(ms)) {
            EndMovie(ms);
            return;
        }
        // The late path above may already have tried the next frame. Only an untouched -2 decodes
        // here, since a second call would ask the decoder for yet another frame.
        if (next == -2) next = Ops().lpfnNextFrame(ms->lpDecoder, &nNextTime, &nNextDuration);
        if (next == 1) {
            nTime = nNextTime;
            nDuration = nNextDuration;
            continue;
        }
        // The last frame stays for its duration; a failure ends the movie like its end.
        for (;;) {
            if (!WaitCommandUntil(ms, dwStart + static_cast<uint32_t>(std::max<int64_t>(nTime + nDuration, 0)))) break;
            if (ServeCommand(ms, &dwStart)) return;
        }
        EndMovie(ms);
        return;
    }
}

// The decoder goes before the descriptor it reads from. This runs on the worker for each way out
// of Worker, so a set-up that broke off halfway is covered by the tests for null and -1.
void ReleaseAll(MOVIESTREAM* ms) {
    CloseSound(ms);
    if (ms->lpDecoder) Ops().lpfnClose(ms->lpDecoder);
    ms->lpDecoder = nullptr;
    if (ms->nFd >= 0) close(ms->nFd);
    ms->nFd = -1;
}

void ThreadProc(void* arg) {
    auto* ms = static_cast<MOVIESTREAM*>(arg);
    Worker(ms);
    ReleaseAll(ms);
    DebugOutputWrite("_endthreadex\n");
    // Marked ended before the last acknowledgement: a command sent afterwards answers at once.
    ms->bWorkerRunning.store(0);
    Acknowledge(ms);
}

void FreeFrames(MOVIESTREAM* ms) {
    for (DisplaySurface*& s : ms->lpFrame) {
        if (s) SurfaceRelease(s);
        s = nullptr;
    }
}

// The thread is closed before the surfaces are freed, because the worker converts into them.
// Clearing hThread is also what lets PlayMovie accept the next movie, and the reset hand-over
// keeps a leftover frame or end from reaching it.
void Join(MOVIESTREAM* ms) {
    if (ms->hThread) ThreadClose(ms->hThread);
    ms->hThread = nullptr;
    FreeFrames(ms);
    std::lock_guard<std::mutex> lk(ms->frameLock);
    ms->nReady = -1;
    ms->bNotifyPending = 0;
    ms->bEndPosted = 0;
}

void ReleaseTarget(MOVIESTREAM* ms) {
    if (ms->lpTarget) SurfaceRelease(ms->lpTarget);
    ms->lpTarget = nullptr;
}

// Puts the task that started the movie back into the state its caller had stored; if none was
// noted, the active task gets it. Clearing lpTask drops the pointer once the movie is over.
void ResumeTask(MOVIESTREAM* ms) {
    TASK* t = ms->lpTask ? ms->lpTask : g_lpActiveTask;
    if (t) t->dwState = g_nResumeTaskState;
    ms->lpTask = nullptr;
}

void CloseBracket(MOVIESTREAM* ms) {
    // The flag is cleared before the hook runs, so a nested call cannot end the bracket twice.
    if (!ms->bModalTaken) return;
    ms->bModalTaken = 0;
    Call(g_Hooks.lpfnEndModal);
}

void Place(MOVIESTREAM* ms) {
    ms->bEmpty = !GetMoviePlacement(ms->dwWidth, ms->dwHeight, ms->bStretch, &ms->rcSource, &ms->rcDest);
}

// Called with frameLock held. The pending flag keeps one message under way at a time, however many
// frames the worker finishes before the main thread gets to it.
void Post(MOVIESTREAM* ms) {
    ms->bNotifyPending = 1;
    if (const WindowId w = MainWindow()) PostWindowMessage(w, WM_MOVIENOTIFY, 0, 0);
}

// The end as the main thread carries it out.
void FinishMovie(MOVIESTREAM* ms) {
    // Runs on the main thread without frameLock, after the last frame has been put on the primary.
    ReleaseTarget(ms);
    UpdateCursor();
    g_nFullscreenLock = 1;
    ResumeTask(ms);
    if (const WindowId w = MainWindow()) PostWindowMessage(w, WM_TIMER, 0, 0);
    g_bFrameCatchUp.store(0);
    // Cleared before the hooks run, so a StopMovie or OnMovieNotify reached through one of them
    // returns at once. PlayMovie still refuses a new movie until the quit below has cleared
    // hThread.
    g_bMoviePlaying = 0;
    Call(g_Hooks.lpfnUpdateMenusIfWindowed);
    Call(g_Hooks.lpfnEnableFullscreenMenu);
    CloseBracket(ms);
    UpdateInput();
    Dxg_ClearBackBuffer(0);
    MovieStream_Quit(ms);
}

}  // namespace

int GetMoviePlacement(uint32_t dwWidth, uint32_t dwHeight, int bStretch, DisplayRect* lpSource, DisplayRect* lpDest) {
    if (bStretch) {
        *lpSource = DisplayRect{0, 0, 640, 480};
        *lpDest = DisplayRect{0, 0, 640, 480};
    } else {
        // Limiting the unsigned size before the cast keeps the halves and sums below within the
        // signed range.
        const auto w = static_cast<int32_t>(std::min<uint32_t>(dwWidth, MOVIE_SIDE_MAX));
        const auto h = static_cast<int32_t>(std::min<uint32_t>(dwHeight, MOVIE_SIDE_MAX));
        *lpSource = DisplayRect{0, 0, w, h};
        // Integer halves truncated toward zero.
        *lpDest = DisplayRect{(640 - w) / 2, (480 - h) / 2, 0, 0};
        // A 320x240 film lands at 160,120 to 480,360. One of 800x600 starts at -80,-60 and ends at
        // 720,540, and the clipping then trims both rectangles.
        lpDest->right = lpDest->left + w;
        lpDest->bottom = lpDest->top + h;
        ClipRectToView(lpSource, lpDest, 0);
    }
    // The film's own size is tested as well, because a stretched placement has full rectangles
    // even for a film of size 0.
    return dwWidth != 0 && dwHeight != 0 && lpDest->right > lpDest->left && lpDest->bottom > lpDest->top &&
           lpSource->right > lpSource->left && lpSource->bottom > lpSource->top;
}

MOVIEHOOKS SetMovieHooks(const MOVIEHOOKS& hooks) {
    const MOVIEHOOKS previous = g_Hooks;
    g_Hooks = hooks;
    return previous;
}

void SetMovieDecoder(const MOVIEDECODEROPS* lpOps) { g_lpOps = lpOps; }
void SetMovieInputPoll(uint32_t (*lpfnPoll)()) { g_lpfnPollInput = lpfnPoll ? lpfnPoll : PollInput; }

int MovieStream_SendCommand(MOVIESTREAM* ms, uint32_t dwCommand, const void* lpArgument) {
    // There is one command slot and one acknowledgement, so only one thread may send at a time.
    // The worker must not call this itself: it would wait for its own answer.
    if (!ms || !ms->bWorkerRunning.load()) return 0;
    ms->dwCommand = dwCommand;
    ms->lpArgument = lpArgument;
    // Raised before the event, so that a decoder busy inside a call can notice the quit before the
    // worker returns to its command wait.
    if (dwCommand == MOVIECMD_QUIT) ms->bQuit.store(1);
    EventSignal(ms->hCommand);
    // The acknowledgement; a worker that ends meanwhile answers too (its last signal).
    EventWait(ms->hDone, WAIT_FOREVER);
    return 1;
}

// Returns 1 with the worker set up and waiting for RUN. After a 0 a thread handle or surfaces may
// remain, so the caller still has to call MovieStream_Quit.
int MovieStream_Open(MOVIESTREAM* ms, int bFlag, DisplayObject* lpDD, const char* lpszPath) {
    if (!ms || !lpDD) return 0;
    ms->hCommand = EventCreate();
    ms->hDone = EventCreate();
    ms->dwState.store(bFlag ? MOVIESTATE_FLAG : 0);
    ms->hrSetup = 0;
    ms->bQuit.store(0);
    ms->nBack = 0;
    ms->nReady = -1;
    ms->bNotifyPending = 0;
    ms->bEndPosted = 0;
    ms->lpfnCallback = nullptr;
    // Set before the thread starts: the first command would otherwise be refused, and a worker
    // that ended early could have its 0 overwritten.
    ms->bWorkerRunning.store(1);
    uint32_t id = 0;
    ms->hThread = ThreadStart(ThreadProc, ms, &id);
    if (!ms->hThread) {
        ms->bWorkerRunning.store(0);
        return 0;
    }
    const struct {
        uint32_t dwCommand;
        const void* lpArgument;
    } steps[] = {{MOVIECMD_SETUP, lpDD}, {MOVIECMD_OPEN, lpszPath}, {MOVIECMD_SETUP, nullptr}};
    for (const auto& s : steps) {
        if (!MovieStream_SendCommand(ms, s.dwCommand, s.lpArgument) || ms->hrSetup != 0 || !ms->bWorkerRunning.load())
            return 0;
    }
    return 1;
}

int MovieStream_Run(MOVIESTREAM* ms, MOVIEFRAMEPROC lpfnCallback) {
    if (!ms) return 0;
    // Stored before the command, since the worker may call it as soon as RUN is carried out.
    ms->lpfnCallback = lpfnCallback;
    return MovieStream_SendCommand(ms, MOVIECMD_RUN, nullptr);
}

int MovieStream_Quit(MOVIESTREAM* ms) {
    if (!ms) return 0;
    // The result tells only whether a worker answered. Join runs in either case, because a worker
    // that ended by itself still leaves its handle and surfaces behind.
    const int bRunning = MovieStream_SendCommand(ms, MOVIECMD_QUIT, nullptr);
    Join(ms);
    return bRunning;
}

int MovieFrameProc(MOVIESTREAM* ms) {
    if (LowByte(ms) == MOVIECMD_RUN) {
        // Returning 0 makes the worker call EndMovie, which comes back here with the low byte at
        // QUIT and takes the lower branch.
        if (ms->bSkippable && (g_lpfnPollInput() & INPUT_DECIDE)) return 0;
        if (ms->bEmpty) return 0;
        std::lock_guard<std::mutex> lk(ms->frameLock);
        // The frame just converted becomes the ready one and the worker turns to the other
        // surface. If the main thread has not fetched the earlier frame, that one is dropped and
        // its surface is written next.
        ms->nReady = ms->nBack;
        ms->nBack ^= 1;
        if (!ms->bNotifyPending) Post(ms);
        return 1;
    }
    // The movie has ended: the main thread gives the game back.
    std::lock_guard<std::mutex> lk(ms->frameLock);
    // A notification already pending carries the end as well, since OnMovieNotify reads this flag
    // when it arrives.
    ms->bEndPosted = 1;
    if (!ms->bNotifyPending) Post(ms);
    return 0;
}

void OnMovieNotify() {
    MOVIESTREAM* ms = &g_MovieStream;
    // A message posted before the movie was stopped may still arrive afterwards and finds nothing
    // to do.
    if (!g_bMoviePlaying) return;
    bool bEnd;
    {
        std::lock_guard<std::mutex> lk(ms->frameLock);
        ms->bNotifyPending = 0;
        bEnd = ms->bEndPosted != 0;
        // The lock is held during the copy, so the worker cannot swap and start converting into
        // this surface. A frame still ready when the end arrives is shown first.
        if (ms->nReady >= 0 && ms->lpTarget && ms->lpFrame[ms->nReady] && !ms->bEmpty)
            SurfacePrimaryBltAt(ms->lpTarget, ms->rcDest, ms->lpFrame[ms->nReady], ms->rcSource);
        ms->nReady = -1;
    }
    // Outside the lock on purpose: FinishMovie waits for the worker, and Join takes frameLock
    // again, which a std::mutex does not allow on the same thread.
    if (bEnd) FinishMovie(ms);
}

int PlayMovie(const char* lpszPath, int bSkippable, int bStretch) {
    MOVIESTREAM* ms = &g_MovieStream;
    if (g_bMoviePlaying || ms->hThread) return 0;  // one movie at a time
    ms->bSkippable = bSkippable != 0;
    ms->bStretch = bStretch != 0;
    ms->bModalTaken = 0;
    ms->lpTask = g_lpActiveTask;
    ms->dwPixelFormat = DisplayMoviePixels();
    // Set before the open, because StopMovie does its work only while this is 1 and has to tidy up
    // a failed start.
    g_bMoviePlaying = 1;
    ms->lpTarget = g_lpDDSPrimary;
    // The movie holds its own reference to the primary, and ReleaseTarget gives it back on each
    // way out.
    if (ms->lpTarget) SurfaceAddRef(ms->lpTarget);
    if (!MovieStream_Open(ms, 0, g_lpDD, lpszPath)) {
        StopMovie();
        QuestionBox(ERRID_MOVIEOPEN, lpszPath ? lpszPath : "", "");
        return 0;
    }
    // The film's size is known only after the open, and the worker reads bEmpty with its first
    // frame, so the placement has to come between the two.
    Place(ms);
    if (MovieStream_Run(ms, MovieFrameProc)) g_nFullscreenLock = 2;
    if (ms->hrSetup != 0) {
        StopMovie();
        return 0;
    }
    Call(g_Hooks.lpfnUpdateMenus);
    if (ms->lpTarget) {
        SurfacePrimaryFill(ms->lpTarget, 0);
        Dxg_ClearBackBuffer(0);
    }
    // Read again rather than taken as 1, so the caller sees it if something called above has ended
    // the movie.
    return g_bMoviePlaying;
}

int StopMovie() {
    MOVIESTREAM* ms = &g_MovieStream;
    if (!g_bMoviePlaying) return 1;
    // Cleared first, so notifications still in the queue are ignored from here on.
    g_bMoviePlaying = 0;
    MovieStream_Quit(ms);
    ReleaseTarget(ms);
    UpdateCursor();
    g_nFullscreenLock = 1;
    ResumeTask(ms);
    const WindowId w = MainWindow();
    if (w) {
        PostWindowMessage(w, WM_TIMER, 0, 0);
        SetWindowTimer(w, kMovieTimerId, 100);
    }
    g_bFrameCatchUp.store(0);
    Call(g_Hooks.lpfnUpdateMenusIfWindowed);
    Call(g_Hooks.lpfnEnableFullscreenMenu);
    CloseBracket(ms);
    Call(g_Hooks.lpfnShowWindow);
    UpdateInput();
    Dxg_ClearBackBuffer(0);
    // The movie's frames went straight to the primary, so the game's own picture is drawn again
    // here.
    DrawOTagAndPresent(g_OrderTable);
    return 1;
}

int MovieTakeModalBracket() {
    MOVIESTREAM* ms = &g_MovieStream;
    if (!g_bMoviePlaying) return 0;
    // The lock first: an end that the bracket's own pump carries out puts it back to 1.
    g_nFullscreenLock = 2;
    // Asking again during the same movie opens no second bracket. The flag is set before the hook,
    // so an end carried out inside it still finds a bracket to close.
    if (!ms->bModalTaken) {
        ms->bModalTaken = 1;
        Call(g_Hooks.lpfnBeginModal);
    }
    return 1;
}

void StopMovieWorker() {
    // Safe to reach with no movie playing is not assumed by a test here; the quit simply finds no
    // worker and Join finds nothing to free.
    MovieStream_Quit(&g_MovieStream);
    ReleaseTarget(&g_MovieStream);
    g_bMoviePlaying = 0;
}

void ResetMovieForTest() {
    MovieStream_Quit(&g_MovieStream);
    ReleaseTarget(&g_MovieStream);
    g_MovieStream.bModalTaken = 0;
    g_MovieStream.lpTask = nullptr;
    g_bMoviePlaying = 0;
}
