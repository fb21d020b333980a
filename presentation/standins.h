// Widgets, message pages and backlog, cursor overrides, system pictures, text entry and the
// loader thread, reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

int HitTestWidgetActions(uint16_t wGroup);
int AdvanceBacklogPosition();
int IsBacklogPageContinued();
void ResetBacklogPosition();
void FinishMessagePage();
int IsMessagePageDone();
void RedrawAllActions(int a, int b, int c);
void ClearCursorOverride();
void SetCursorOverride(int nCursor);
void AcquireSystemPicture(uint32_t dwNumber);
// Text entry.
extern uint8_t g_byInputMode;
void BeginTextInput(int nMode, int bCaret);
void EndTextInput();
void OnInputCaretTimer();
void OnInputChar(uint64_t wParam);
// The loader thread.
int AsyncLoad_Init();
void AsyncLoad_Release();
// What a load request is for: pictures type 1-4 or 64, waves type 2 (a file-name number).
struct LOADREF {
    uint32_t id;
    uint16_t type;
    uint16_t wPad;
};
static_assert(sizeof(LOADREF) == 8, "event data layout");
// Prepares a wave and waits for it; the stand-in prepares it on the calling thread.
void AsyncLoad_LoadWaveWait(const LOADREF* lpRef);
// Queue the preparing or the release of a wave; the stand-ins serve them at once. 1 when done.
struct LOADDONE;
int AsyncLoad_RequestWave(const LOADREF* lpRef, LOADDONE* lpDone);
int AsyncLoad_RequestReleaseWave(const LOADREF* lpRef, LOADDONE* lpDone);
// The text-skip switch (F3).
extern int g_bTextSkip;
