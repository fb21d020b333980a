// The per-frame input state: abstract input bits with their press and release edges, the keyboard
// state behind the game's 32 key slots, the cursor position in game pixels, and the system cursor
// over the game area.
#pragma once

#include <cstdint>

struct INPUTSTATE {
    int32_t x;          // cursor x, 0..640 (written by UpdateCursorPos)
    int32_t y;          // cursor y, 0..480
    uint32_t current;   // input bits of the latest poll
    uint32_t previous;  // current bits of the poll before
    uint32_t pressed;   // current & ~previous
    uint32_t released;  // previous & ~current
};

extern INPUTSTATE g_Input;

inline constexpr uint32_t INPUT_UP = 0x1;
inline constexpr uint32_t INPUT_DOWN = 0x2;
inline constexpr uint32_t INPUT_LEFT = 0x4;
inline constexpr uint32_t INPUT_RIGHT = 0x8;
inline constexpr uint32_t INPUT_DECIDE = 0x100;
inline constexpr uint32_t INPUT_CANCEL = 0x200;
inline constexpr uint32_t INPUT_CTRL = 0x400;
inline constexpr uint32_t INPUT_MOUSEL = 0x800;
inline constexpr uint32_t INPUT_MOUSER = 0x1000;

// Two keyboard polls by DirectInput key code (0x80 = down); g_nKeyboardLatest names the latest.
extern uint8_t g_KeyboardState[2][256];
extern int g_nKeyboardLatest;

// The joystick bits of the last 60 polls; the index is -1 before the first.
inline constexpr int INPUT_HISTORY_SIZE = 60;
extern uint32_t g_JoystickHistory[INPUT_HISTORY_SIZE];
extern int g_nJoystickHistoryIndex;

// The key codes of the game's key slots 0..31.
inline constexpr int KEYSLOT_COUNT = 32;
extern const uint8_t g_KeySlotTable[KEYSLOT_COUNT];


// What this part reads of movies, the main window and text entry, and what it asks of the main
// window. Installed by the shell; until then: no movie, active, no text entry, and nothing is
// called. The display framework's state is read directly (g_bDxgReady, the selected device's
// windowed flag).
struct INPUTHOOKS {
    int (*pfnIsMoviePlaying)();  // g_bMoviePlaying
    int (*pfnIsAppActive)();     // g_bAppActive
    int (*pfnGetInputMode)();    // g_byInputMode
    void (*pfnCursorUpdated)();  // sets g_bCursorUpdated
    void (*pfnUpdateMenus)();
    void (*pfnPostMessage)(uint32_t dwMessage, uintptr_t wParam, intptr_t lParam);  // to the main window
};

void SetInputHooks(const INPUTHOOKS& hooks);

// Clears the joystick history; its index becomes -1.
void InitInputHistory();

// Polls the devices into g_Input and the keyboard buffers; returns the released bits.
uint32_t UpdateInput();

// The key code of a slot (taken as u16): 0..31 have one, others give 0.
uint8_t GetKeySlotCode(uint32_t dwSlot);
// 1 when the slot's key is down in the latest poll; slots 0 and 1 also answer decide and cancel.
int IsKeyDown(uint32_t dwSlot);
// Nonzero when the slot's key went down between the last two polls; slots 0 and 1 also answer the
// pressed decide and cancel bits.
uint32_t IsKeyPressed(uint32_t dwSlot);

// From a mouse message's lParam (in a window) or the pointer (full screen); bFromMouseMove lets a
// pointer at the top of the full screen bring up the menu bar.
void UpdateCursorPos(intptr_t lParam, int bFromMouseMove);
// Places the system pointer on game pixel (x, y).
void SetCursorPosition(int x, int y);
// Chooses the cursor over the game area: hidden or the arrow.
void UpdateCursor();
