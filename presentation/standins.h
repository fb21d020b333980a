// Widgets, message pages and backlog, cursor overrides, system pictures, text entry and the
// loader thread, reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

// Text entry.
extern uint8_t g_byInputMode;
// The shell's side of text entry (installed hooks).
struct TEXTENTRYHOOKS {
    void (*lpfnFinishStringInput)();  // ends a string input as its Enter does
};
extern TEXTENTRYHOOKS g_TextEntryHooks;
void OnInputCaretTimer();
void OnInputChar(uint64_t wParam);
// The colours applied to the icon sheets of the message text.
// The text-skip switch (F3).
extern int g_bTextSkip;
// Per-file tables of the game preparation.
int CreatePictureUseFlags();
void FreePictureUseFlags();
