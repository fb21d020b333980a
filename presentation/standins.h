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
// The shell's side of text entry (installed hooks).
struct TEXTENTRYHOOKS {
    void (*lpfnFinishStringInput)();  // ends a string input as its Enter does
};
extern TEXTENTRYHOOKS g_TextEntryHooks;
void OnInputCaretTimer();
void OnInputChar(uint64_t wParam);
// The loader thread.
int AsyncLoad_Init();
void AsyncLoad_Release();
// Message buffers of the save file (made by the game preparation): the backlog position (one
// i32), the backlog pages and the pages of the 30 text slots; the character statuses (100 × 4).
#include "foundation/buffer.h"
inline constexpr uint32_t TEXT_SLOT_PAGES = 30;
extern VBUFFER g_BacklogPos;
extern VBUFFER g_Backlog;
extern VBUFFER g_TextSlotPages[TEXT_SLOT_PAGES];
extern VBUFFER g_ChrStatus;
// The text-skip switch (F3).
extern int g_bTextSkip;
