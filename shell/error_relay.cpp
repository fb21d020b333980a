/*
 * Holds the first error raised on any thread until the main thread can show it. The failure
 * callbacks and the error-box bracket put a report into one shared record under a timed mutex;
 * ShowPendingError copies it out, shows the box and ends the program if the report asks for that.
 * A code other than 0 marks the record as taken, so later posts are ignored. InitErrorReport must
 * run before a post can be kept, and after ReleaseErrorReport posts are dropped. The editor behind
 * a test play is also notified from here, at most once for closing and once for destruction.
 */
#include "shell/error_relay.h"

#include "platform/threads.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "display/dxg.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "foundation/str_util.h"
#include "platform/editor_channel.h"
#include "platform/main_thread.h"
#include "platform/threads.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"

// 1 while the notice is still due; NotifyEditorOnClose sets it to 0 once it has tried to send it.
int g_bEditorCloseSent = 1;
int g_bEditorDestroySent = 1;

namespace {

ERRREPORT g_ErrorReport{};
std::unique_ptr<TimedMutex> g_hErrorMutex;  // a timed take that the thread sanitizer sees
std::mutex g_MutexLife;  // guards the pointer itself against a release during a post
uint32_t g_dwLockTimeout = 16384;

// A null source is stored as empty text; 260 is the size of both text fields of the report.
void StoreText(char* lpDest, const char* lpszSrc) { StrCopyLimit(lpDest, lpszSrc ? lpszSrc : "", 260); }

void ShowReport(int nMessage, const char* lpszText, const char* lpszText2, int bExit, int32_t nExitCode) {
    QuestionBox(nMessage, lpszText, lpszText2);
    if (bExit) AppExit(nExitCode);
}

}  // namespace

// A second call keeps the existing mutex and empties the record again. nCode 0 is what marks it
// free, so the message number and exit fields may keep old values.
int InitErrorReport() {
    std::lock_guard<std::mutex> life(g_MutexLife);
    if (!g_hErrorMutex) g_hErrorMutex = std::make_unique<TimedMutex>();
    g_ErrorReport.lpContext = nullptr;
    g_ErrorReport.nCode = 0;
    g_ErrorReport.szText[0] = '\0';
    g_ErrorReport.szText2[0] = '\0';
    return 1;
}

void ReleaseErrorReport() {
    std::lock_guard<std::mutex> life(g_MutexLife);
    g_hErrorMutex.reset();
}

int LockErrorReport() {
    TimedMutex* m;
    {
        std::lock_guard<std::mutex> life(g_MutexLife);
        m = g_hErrorMutex.get();
    }
    // g_MutexLife is given up before the wait because UnlockErrorReport takes it too: held here,
    // it would stop the owner from unlocking until the wait ran out.
    if (!m) return 0;
    return m->Lock(g_dwLockTimeout);
}

// Answers 1 even when there is no mutex. Call it only after LockErrorReport succeeded.
int UnlockErrorReport() {
    std::lock_guard<std::mutex> life(g_MutexLife);
    if (g_hErrorMutex) g_hErrorMutex->Unlock();
    return 1;
}

void PostErrorReport(void* lpContext, int32_t nCode, int32_t nMessage, const char* lpszText, const char* lpszText2,
                     int32_t bExit, int32_t nExitCode) {
    // Without a mutex, or when the wait runs out, the report is dropped and the caller is not
    // told.
    if (!LockErrorReport()) return;
    if (g_ErrorReport.nCode == 0) {
        g_ErrorReport.lpContext = lpContext;
        // A stored 0 would read as a free record, so code 0 is kept as -1.
        g_ErrorReport.nCode = nCode != 0 ? nCode : -1;
        g_ErrorReport.nMessage = nMessage;
        StoreText(g_ErrorReport.szText, lpszText);
        StoreText(g_ErrorReport.szText2, lpszText2);
        g_ErrorReport.bExit = bExit;
        g_ErrorReport.nExitCode = nExitCode;
    }
    UnlockErrorReport();
}

void ShowPendingError() {
    if (!MainThreadIsCurrent()) return;
    // The report is copied under the lock and shown after it, so no poster waits on the box. It
    // stays pending, so the first report keeps winning.
    if (!LockErrorReport()) return;
    const ERRREPORT report = g_ErrorReport;
    UnlockErrorReport();
    if (report.nCode == 0) return;
    // An exit is already recorded, so no further box is opened.
    if (g_dwAppExit.load() != 0) return;
    ShowReport(report.nMessage, report.szText, report.szText2, report.bExit, report.nExitCode);
}

// Only posts, even on the main thread; the box comes with the next ShowPendingError. Codes outside
// the switch are ignored.
void OnFileError(int32_t nCode, FILEHANDLE* lpFile, const char* lpszContext) {
    int nMessage;
    switch (nCode) {
        case FILEERR_OPEN: nMessage = ERRID_OPEN; break;
        case FILEERR_READ: nMessage = ERRID_READ; break;
        case FILEERR_WRITE: nMessage = ERRID_SAVE; break;
        case FILEERR_SEEK: nMessage = ERRID_SEARCH; break;
        case FILEERR_TELL: nMessage = ERRID_POSITION; break;
        default: return;
    }
    PostErrorReport(nullptr, nCode, nMessage, lpFile ? lpFile->szPath : "", lpszContext, 1, -1);
}

// Codes other than -1, -2 and -3 are handed back unchanged with no report.
int32_t OnBufferError(int32_t nCode, uint32_t) {
    int nMessage;
    int32_t nExit;
    if (nCode == -2 || nCode == -3) {
        nMessage = ERRID_NOMEMORY;
        nExit = -1;
    } else if (nCode == -1) {
        nMessage = ERRID_PROGRAM;
        nExit = APPEXIT_EMERGENCY;
    } else {
        return nCode;
    }
    if (!MainThreadIsCurrent()) {
        // Never a box or an emergency end on another thread: the main thread shows the report.
        PostErrorReport(nullptr, nCode, nMessage, "", "", 1, -1);
        return -1;
    }
    QuestionBox(nMessage, "", "");
    return static_cast<int32_t>(AppExit(nExit));
}

// Works like OnBufferError, but -3 is passed back unhandled and both handled codes end the program
// with -1.
int32_t OnMemoryError(int32_t nCode) {
    int nMessage;
    if (nCode == -2) nMessage = ERRID_NOMEMORY;
    else if (nCode == -1) nMessage = ERRID_PROGRAM;
    else return nCode;
    const char* lpszDetail = "角色材料包管理目录"_cp936;
    if (!MainThreadIsCurrent()) {
        PostErrorReport(nullptr, nCode, nMessage, lpszDetail, "", 1, -1);
        return -1;
    }
    QuestionBox(nMessage, lpszDetail, "");
    return static_cast<int32_t>(AppExit(-1));
}

void NotifyEditorOnClose() {
    if (!g_bTestPlay || !g_bEditorCloseSent) return;
    if (EditorChannelIsConnected()) EditorChannelPost(MSG_EDITOR_CLOSE, 0, 0);
    // Cleared even when the channel is not connected, so the notice is not repeated on a later
    // call.
    g_bEditorCloseSent = 0;
}

void NotifyEditorOnDestroy() {
    if (!g_bTestPlay || !g_bEditorDestroySent) return;
    if (EditorChannelIsConnected()) EditorChannelPost(MSG_EDITOR_DESTROY, 0, 0);
    g_bEditorDestroySent = 0;
}

namespace {

void BracketSetInDialog(int b) { g_bInDialog = b; }
void BracketFlip(int b) { Dxg_FlipToGDISurface(b); }
uint32_t BracketAppExit(int32_t n) { return AppExit(n); }
uint32_t BracketGetAppExit() { return g_dwAppExit.load(); }
void BracketPost(int nNumber, const char* a, const char* b, int bExit, int32_t nExit) {
    // Code 1 only makes the record count as taken; nNumber chooses the message.
    PostErrorReport(nullptr, 1, nNumber, a, b, bExit, nExit);
}

// Filled by position, so the order must follow the members of ERRORBOXBRACKET.
const ERRORBOXBRACKET g_Bracket = {BracketSetInDialog, BeginModal,       EndModal,  BracketFlip,
                                   BracketAppExit,     BracketGetAppExit, BracketPost};

}  // namespace

void InstallErrorBoxBracket() { SetErrorBoxBracket(&g_Bracket); }

void SetErrorReportLockTimeoutForTest(uint32_t dwMilliseconds) { g_dwLockTimeout = dwMilliseconds; }
ERRREPORT GetErrorReportForTest() { return g_ErrorReport; }
// Leaves no mutex behind, so InitErrorReport must run again before a post is kept.
void ResetErrorReportForTest() {
    ReleaseErrorReport();
    g_ErrorReport = ERRREPORT{};
    g_bEditorCloseSent = 1;
    g_bEditorDestroySent = 1;
    g_dwLockTimeout = 16384;
}
