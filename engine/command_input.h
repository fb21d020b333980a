// Command input: the command-panel task states 2-7 of the main task, the hit test of the command
// icons, and the operations on the mouse cursor that every screen uses.
#pragma once

#include <cstdint>

struct PICTURESETTING;

// The command-input states of the active task (2-7): 1 dispatch again, 0 yield.
int CommandInputState();

// 1 when (x, y) lies in the icon's rectangle and on an opaque pixel of its picture.
int HitTestPanelItem(const PICTURESETTING* lpSetting, int32_t x, int32_t y);
// Marks the command icon under the mouse (newest first) and points the cursor at it; 1 when any
// command icon exists. *lplpItem receives the hovered icon's 288-byte item record (NULL for none).
int PanelHitTest(const uint8_t** lplpItem);

// The cursor: shown, override off, row 0, the given override row; polls the input first.
void InitCursor(int nRow);
// Switches the override on with the row; answers the previous override row.
int SetCursorOverride(int nRow);
void ClearCursorOverride();
