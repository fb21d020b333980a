// The error relay (one pending report, shown on the main thread), the failure hooks of the
// foundation and the notifications to the editor that started a test play.
#pragma once

#include <cstdint>

struct FILEHANDLE;

struct ERRREPORT {
    void* lpContext;
    int32_t nCode;       // 0: no report pending
    int32_t nMessage;
    char szText[260];
    char szText2[260];
    int32_t bExit;
    int32_t nExitCode;
};

int InitErrorReport();
void ReleaseErrorReport();
int LockErrorReport();
int UnlockErrorReport();
void PostErrorReport(void* lpContext, int32_t nCode, int32_t nMessage, const char* lpszText, const char* lpszText2,
                     int32_t bExit, int32_t nExitCode);
void ShowPendingError();

int32_t OnBufferError(int32_t nCode, uint32_t dwTag);
void OnFileError(int32_t nCode, FILEHANDLE* lpFile, const char* lpszContext);
int32_t OnMemoryError(int32_t nCode);

void NotifyEditorOnClose();
void NotifyEditorOnDestroy();
extern int g_bEditorCloseSent;
extern int g_bEditorDestroySent;

// The modal bracket and relay of the foundation's error boxes.
void InstallErrorBoxBracket();

// Tests only: the wait of LockErrorReport (16384 ms), the pending report, and a fresh relay.
void SetErrorReportLockTimeoutForTest(uint32_t dwMilliseconds);
ERRREPORT GetErrorReportForTest();
void ResetErrorReportForTest();
