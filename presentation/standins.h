// Widgets, message pages and backlog, cursor overrides, system pictures, text entry and the
// loader thread, reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

int HitTestWidgetActions(uint16_t wGroup);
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
// Picture slots: no slot is found until they are built.
struct PICTURE_SLOT;
inline constexpr uint32_t PICFLAG_BASE = 0x08000000;
PICTURE_SLOT* GetPictureSlot(uint32_t dwHandle);
void AcquirePicture(PICTURE_SLOT* lpSlot, uint32_t dwHandle, uint32_t dwFlags, int nUses);
void FitBmpSurface(PICTURE_SLOT* lpSlot, const uint8_t* lpFile, uint32_t dwSize, const char* lpszName, int nIndex);
void FreePictureSlot(PICTURE_SLOT* lpSlot);
// The slot's flags word.
uint32_t* PictureSlotFlags(PICTURE_SLOT* lpSlot);
// Map spot names: an empty text until they are built.
const char* GetSpotName(int32_t nNumber);
