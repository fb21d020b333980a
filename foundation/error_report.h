// Error messages and boxes: every failure the user sees is an error-message number with up to two
// detail texts, shown in a box titled with the product's display name.
#pragma once

#include <array>
#include <cstdint>

// One row of the error-message table: the message text (code page 936) and its box style.
struct ERRMSGINFO {
    const char* lpMessage;
    uint32_t dwStyle;
};

constexpr int ERRMSG_COUNT = 256;
extern const std::array<ERRMSGINFO, ERRMSG_COUNT> g_ErrorMessageTable;

constexpr int ERRID_NOMEMORY = 0;
constexpr int ERRID_PROGRAM = 1;
constexpr int ERRID_OPEN = 2;
constexpr int ERRID_READ = 3;
constexpr int ERRID_SAVE = 4;
constexpr int ERRID_SEARCH = 5;
constexpr int ERRID_POSITION = 6;
constexpr int ERRID_NOGAMEFILE = 7;
constexpr int ERRID_GAMEFILEBROKEN = 161;
constexpr int ERRID_LIMIT = 162;
constexpr int ERRID_JUMPDEPTH = 163;
constexpr int ERRID_JUMPTARGET = 164;
constexpr int ERRID_CREATEWINDOW = 165;
constexpr int ERRID_DISPLAYMODE = 166;
constexpr int ERRID_FONT = 167;
constexpr int ERRID_NOTMAPFILE = 168;
constexpr int ERRID_NOTFRAMEFILE = 169;
constexpr int ERRID_DIVZERO = 170;
constexpr int ERRID_GAMESETTING = 171;
constexpr int ERRID_NOSCREENINFO = 172;
constexpr int ERRID_MAPSPOT = 173;
constexpr int ERRID_ICON = 174;
constexpr int ERRID_FILEBROKEN = 175;
constexpr int ERRID_SAVEBROKEN = 176;
constexpr int ERRID_MOVIEOPEN = 177;
constexpr int ERRID_COLORDEPTH = 180;

// The box title of every error box: the product's display name (code page 936).
const char* GetProductDisplayName();

// The row's message text; "" for an empty row or a number outside 0-255.
const char* GetErrorMessage(int nNumber);

// The fatal error: debugger output, the log line, a flush of every stdio file, then (unless an exit
// was already requested) the OK box inside the modal bracket and AppExit(1), whose result is
// returned; with an exit already requested, its pending value. Off the main thread it shows nothing
// and posts the error to the relay with the exit requested and exit code -1, returning -1.
int ErrorExit(int nNumber, const char* lpDetail, const char* lpDetail2);

// The box alone, with the OK style; returns the box's answer. Off the main thread: posted to the
// relay with the exit requested (code -1), returns 1.
int ErrorBox(int nNumber, const char* lpDetail, const char* lpDetail2);

// The box with the row's style; returns the answer (the platform's button code). Off the main
// thread: posted like ErrorBox, returns 1.
int QuestionBox(int nNumber, const char* lpDetail, const char* lpDetail2);

// The shell's side of a box: the dialog flag, the modal bracket, the display switch to its GDI
// surface, the exit request and the error relay. Every member must be set.
struct ERRORBOXBRACKET {
    void (*lpfnSetInDialog)(int bInDialog);                  // set and clear g_bInDialog
    void (*lpfnBeginModal)();
    void (*lpfnEndModal)();
    void (*lpfnFlipToGDISurface)(int bFlip);                 // Dxg_FlipToGDISurface
    uint32_t (*lpfnAppExit)(int32_t nCode);                  // returns the new g_dwAppExit
    uint32_t (*lpfnGetAppExit)();                            // the current g_dwAppExit
    void (*lpfnPostErrorReport)(int nNumber, const char* lpDetail, const char* lpDetail2, int bExit,
                                int32_t nExitCode);
};

// Installs the bracket record (kept by pointer; it must outlive its use) and returns the previous
// one. Without a record no bracket is taken, the exit request is counted inside the foundation (so
// only the first fatal error shows) and a post is written to the debugger output.
const ERRORBOXBRACKET* SetErrorBoxBracket(const ERRORBOXBRACKET* lpBracket);
// The installed bracket record, or NULL.
const ERRORBOXBRACKET* GetErrorBoxBracket();

// Hands a report to the bracket's lpfnPostErrorReport; without a bracket it writes the line
// "PostErrorReport: <number>, exit <e>, code <c>" and the two texts to the debugger output. Safe on
// any thread.
void PostErrorReportThroughBracket(int nNumber, const char* lpDetail, const char* lpDetail2, int bExit,
                                   int32_t nExitCode);

// The exit request counted inside the foundation while no bracket is installed (0 = none).
uint32_t GetFoundationExitRequest();
void ResetFoundationExitRequest();
