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
// The text-skip switch (F3).
extern int g_bTextSkip;

// Message text: laying out, pages, backlog. The stand-ins keep each page's raw text.
struct MSGPAGE;
struct MSGRECT {
    int16_t nLeft, nTop, nRight, nBottom;
};
extern int32_t g_BacklogPos;
void LayoutMessage(const char* lpText, const MSGRECT* lpRect, uint32_t dwStyle, uint32_t dwFontSize,
                   uint32_t dwAlign, uint32_t dwSpeed, int32_t nScrn, uint32_t dwIconPicture,
                   const uint8_t* lpColours, int bContinue);
void LayoutTextSlot(const char* lpText, const MSGRECT* lpRect, uint32_t dwStyle, uint32_t dwFontSize,
                    uint32_t dwAlign, uint32_t dwSpeed, int32_t nScrn, uint32_t dwIconPicture,
                    const uint8_t* lpColours, uint32_t dwSlot);
MSGPAGE* GetBacklogPage(int32_t n);
MSGPAGE* GetTextSlotPage(uint32_t dwSlot);
int32_t DrawMessagePage(MSGPAGE* lpPage, const MSGRECT* lpRect, int bWaitCursor, const uint8_t* lpOverride,
                        int32_t nSymbolRow);
int32_t AdvanceMessagePage(MSGPAGE* lpPage);
int32_t FinishMessagePage(MSGPAGE* lpPage);
int IsMessagePageDone(MSGPAGE* lpPage);

// Characters and views: a character with a record has a status and every view is valid, with no
// picture.
struct CHR_STATUS;
struct CHRVIEW_STATUS;
struct PICTURE_SLOT;
CHR_STATUS* GetChrStatus(int32_t nCharacter);
// Not NULL when the view record exists.
CHRVIEW_STATUS* GetChrViewStatus(int32_t nView);
PICTURE_SLOT* AcquireChrViewPicture(uint32_t dwView, uint32_t dwFlags, uint32_t dwRow, uint32_t dwColumn);
