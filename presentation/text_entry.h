// Keyboard text entry: the character messages of the window procedure into the active field of the
// string input or of the profile's name fields, without splitting a double-byte character, and the
// input method's composition kept at the caret.
#pragma once

#include <cstdint>

// 0 no text entry; 1 the string input; 2, 3, 4 the profile's fields B, A and C.
extern uint8_t g_byInputMode;
// The caret as a byte index into the active field's text, and the blink counter after it.
extern int32_t g_nInputCaret;
extern int32_t g_nInputCaretBlink;
// 0 none; 1 a lead byte was stored and its trail byte is expected; 2 a lead byte was refused and its
// trail byte is to be dropped.
extern uint8_t g_byInputPending;

// The active field of a mode: its buffer (zero-filled beyond the text) and its limit in bytes; NULL
// for mode 0 or when the screen's action is missing.
char* GetInputField(uint8_t byMode, int32_t* lpLimit);

// A character message while a mode is set: into the active field, then the window is repainted.
void OnInputChar(uint64_t wParam);
void InputTextChar(uint8_t c, char* lpBuffer, int32_t nLimit);
// Stores the caret, kept within the active field's text, and places the composition there.
void SetInputCaret(int32_t nIndex);
// The caret at the end of the active field's text.
void SetInputCaretToEnd();
// The composition point of a mode and caret, in game pixels.
void GetImeWindowPoint(uint8_t byMode, int32_t nCaret, int32_t* lpX, int32_t* lpY);
void SetImeWindowPos();
// While a mode is set, drops the composition in progress.
void CancelImeComposition();
void OnInputCaretTimer();
void RedrawInputScreen();

// Tests: the state as at start.
void ResetTextEntryForTest();
