// Movies: a worker thread per movie decodes the file at its own pace and hands each frame to the main
// thread, which puts it on the primary surface; the game stands still meanwhile and gets its task
// state and display back when the movie ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/display_device.h"
#include "platform/movie_decoder.h"
#include "platform/threads.h"

struct TASK;

enum : uint32_t {
    MOVIECMD_OPEN = 1,
    MOVIECMD_SETUP = 2,
    MOVIECMD_STOP = 3,
    MOVIECMD_RUN = 4,
    MOVIECMD_QUIT = 5,
};
inline constexpr uint32_t MOVIESTATE_FLAG = 0x10000;

struct MOVIESTREAM;
using MOVIEFRAMEPROC = int (*)(MOVIESTREAM* lpStream);

// The one movie record, shared by the main thread and the worker. Native, never stored.
struct MOVIESTREAM {
    std::atomic<uint32_t> dwState{0};  // bit 16: the open flag; low byte: the last command carried out
    uint32_t dwWidth = 0, dwHeight = 0;
    DisplaySurface* lpFrame[2] = {nullptr, nullptr};  // converted frames, swapped under frameLock
    DisplaySurface* lpTarget = nullptr;               // the primary surface
    MOVIEFRAMEPROC lpfnCallback = nullptr;
    THREADHANDLE hThread;
    EVENTHANDLE hCommand;
    uint32_t dwCommand = 0;
    const void* lpArgument = nullptr;
    EVENTHANDLE hDone;
    int32_t hrSetup = 0;  // the last set-up step's result: 0 or a decoder failure code

    // What the worker owns.
    MovieDecoder* lpDecoder = nullptr;
    int nFd = -1;  // the movie file's one descriptor
    DisplayObject* lpDD = nullptr;
    uint32_t dwPixelFormat = 0;
    int bStretch = 0;
    std::atomic<int> bWorkerRunning{0};
    std::atomic<int> bQuit{0};
    // The hand-over of frames: the index of the frame ready for the main thread (-1 none), and
    // whether a notification is pending.
    std::mutex frameLock;
    int nReady = -1;
    int nBack = 0;
    int bNotifyPending = 0;
    int bEndPosted = 0;
    // The main thread's side.
    int bModalTaken = 0;    // the movie's modal bracket is open
    int bSkippable = 0;
    TASK* lpTask = nullptr;  // the task that plays the movie
    DisplayRect rcSource{}, rcDest{};
    int bEmpty = 0;          // the placement leaves nothing: the movie ends at its first frame
    int nVoice = 0;          // the streamed voice of the sound (0 silent)
    uint32_t dwVoiceBytes = 0, dwVoiceWrite = 0, dwVoiceAlign = 1, dwLastPlay = 0;
    uint64_t qwPlayed = 0, qwWritten = 0;  // bytes of sound played and written so far
};

extern MOVIESTREAM g_MovieStream;
extern int g_bMoviePlaying;

// What the movie calls above the media: menus, the modal bracket and the main window. The shell
// installs it; by default every call does nothing.
struct MOVIEHOOKS {
    void (*lpfnUpdateMenus)();
    void (*lpfnUpdateMenusIfWindowed)();
    void (*lpfnEnableFullscreenMenu)();
    void (*lpfnBeginModal)();
    void (*lpfnEndModal)();
    uint32_t (*lpfnMainWindow)();  // the main window's id, 0 for none
    void (*lpfnShowWindow)();      // shows and updates the main window
};
MOVIEHOOKS SetMovieHooks(const MOVIEHOOKS& hooks);

// Plays the file named by the internal path; 1 while it plays. The caller has set
// g_nResumeTaskState and sets TASKST_MOVIE on 1.
int PlayMovie(const char* lpszPath, int bSkippable, int bStretch);
// Ends a playing movie from the main thread (nothing when none plays). 1.
int StopMovie();
// The frame callback, on the worker: 0 ends the movie.
int MovieFrameProc(MOVIESTREAM* lpStream);
// The main window's movie notification: puts the frame on the primary and, after the last one,
// gives the game back its state.
void OnMovieNotify();

int MovieStream_Open(MOVIESTREAM* ms, int bFlag, DisplayObject* lpDD, const char* lpszPath);
int MovieStream_SendCommand(MOVIESTREAM* ms, uint32_t dwCommand, const void* lpArgument);
int MovieStream_Run(MOVIESTREAM* ms, MOVIEFRAMEPROC lpfnCallback);
// Quits and joins the worker and frees the frames. 1 when a worker was running.
int MovieStream_Quit(MOVIESTREAM* ms);

// WM_DESTROY: quits and joins the worker and releases the target; the movie counts as over, but
// nothing of the game is restored (the window is going).
void StopMovieWorker();
// State 900 of a task: the full-screen lock and the movie's one modal bracket; 1 while a movie plays.
int MovieTakeModalBracket();

// Where a frame goes on the primary: stretched to the screen, or centred and clipped to the view
// with the source trimmed alike. 0 when the placement leaves nothing.
int GetMoviePlacement(uint32_t dwWidth, uint32_t dwHeight, int bStretch, DisplayRect* lpSource, DisplayRect* lpDest);
// The decoder the worker uses (tests put a fake one); NULL restores FFmpeg's.
void SetMovieDecoder(const MOVIEDECODEROPS* lpOps);
// Tests: the input poll of a skippable movie (the pressed bits); NULL restores UpdateInput's.
void SetMovieInputPoll(uint32_t (*lpfnPoll)());
// Tests: the movie ends; no worker remains.
void ResetMovieForTest();
