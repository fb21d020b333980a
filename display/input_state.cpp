// The per-frame input state.
#include "display/input_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "display/dxg.h"
#include "display/input_devices.h"

INPUTSTATE g_Input = {};
uint8_t g_KeyboardState[2][256] = {};
int g_nKeyboardLatest = 0;
uint32_t g_JoystickHistory[INPUT_HISTORY_SIZE] = {};
int g_nJoystickHistoryIndex = -1;

const uint8_t g_KeySlotTable[KEYSLOT_COUNT] = {
    0x1C, 0x01, 0xC8, 0xD0, 0xCB, 0xCD,                          // Enter, Esc, Up, Down, Left, Right
    0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49,  // pad 0-9
    0x4E, 0x4A, 0x37, 0xB5,                                      // pad + - * /
    0x2C, 0x2D, 0x2E, 0x2F, 0x1E, 0x1F, 0x20, 0x21,              // Z X C V A S D F
    0x10, 0x11, 0x12, 0x13,                                      // Q W E R
};

namespace {

// Guards g_Input, the keyboard buffers and the joystick history: the movie worker polls while the
// main loop is paused.
std::mutex g_InputLock;

INPUTHOOKS g_Hooks = {};

struct KeyBit {
    uint8_t byKey;
    uint32_t dwBit;
};

constexpr KeyBit kKeyBits[] = {
    {0x1C, INPUT_DECIDE}, {0x39, INPUT_DECIDE}, {0x9C, INPUT_DECIDE},  // Enter, Space, pad Enter
    {0x01, INPUT_CANCEL},                                              // Esc
    {0xC8, INPUT_UP},     {0xC9, INPUT_UP},                            // Up, Page Up
    {0xD0, INPUT_DOWN},   {0xD1, INPUT_DOWN},                          // Down, Page Down
    {0xCB, INPUT_LEFT},   {0xCD, INPUT_RIGHT},
    {0x1D, INPUT_CTRL},   {0x9D, INPUT_CTRL},                          // left and right Ctrl
};

int IsDisplayReady() { return g_bDxgReady != 0; }
// Without a selected device the program has not left its window.
int IsWindowed() { return g_lpDxgDevice ? g_lpDxgDevice->bWindowed != 0 : 1; }
int IsMoviePlaying() { return g_Hooks.pfnIsMoviePlaying ? g_Hooks.pfnIsMoviePlaying() : 0; }
int IsAppActive() { return g_Hooks.pfnIsAppActive ? g_Hooks.pfnIsAppActive() : 1; }
int GetInputMode() { return g_Hooks.pfnGetInputMode ? g_Hooks.pfnGetInputMode() : 0; }

bool InGameArea(int x, int y) {
    return x >= 0 && x < kInputGameWidth && y >= 0 && y < kInputGameHeight;
}

// The latest and the previous key byte of a slot's key; caller holds g_InputLock.
uint8_t LatestKey(uint8_t byCode) { return g_KeyboardState[g_nKeyboardLatest & 1][byCode]; }
uint8_t PreviousKey(uint8_t byCode) { return g_KeyboardState[(g_nKeyboardLatest & 1) ^ 1][byCode]; }

// Messages and values posted to bring up the menu bar: Alt down and up.
constexpr uint32_t kMsgSysKeyDown = 0x0104;
constexpr uint32_t kMsgSysKeyUp = 0x0105;
constexpr uintptr_t kKeyAlt = 0x12;
constexpr intptr_t kAltDownParam = 0x20380001;
constexpr intptr_t kAltUpParam = static_cast<intptr_t>(0xC0380001u);

}  // namespace

void SetInputHooks(const INPUTHOOKS& hooks) { g_Hooks = hooks; }

void InitInputHistory() {
    std::lock_guard<std::mutex> lock(g_InputLock);
    std::memset(g_JoystickHistory, 0, sizeof g_JoystickHistory);
    g_nJoystickHistoryIndex = -1;
}

uint32_t UpdateInput() {
    std::lock_guard<std::mutex> lock(g_InputLock);
    int px = -1, py = -1;
    InputGetPointer(&px, &py);
    g_Input.previous = g_Input.current;
    uint32_t current = 0;

    InputMouseState mouse{};
    if (Dxi_ReadMouse(&mouse) && InGameArea(px, py)) {
        if (mouse.rgbButtons[0] & 0x80) current |= INPUT_DECIDE | INPUT_MOUSEL;
        if (mouse.rgbButtons[1] & 0x80) current |= INPUT_CANCEL | INPUT_MOUSER;
    }

    // Read aside, so that a failed read leaves both buffers as they were.
    uint8_t keys[256];
    if (Dxi_ReadKeyboard(keys)) {
        const int next = (g_nKeyboardLatest & 1) ^ 1;
        std::memcpy(g_KeyboardState[next], keys, sizeof keys);
        g_nKeyboardLatest = next;
        for (const KeyBit& k : kKeyBits)
            if (keys[k.byKey] & 0x80) current |= k.dwBit;
    } else {
        current = 0;
    }

    const uint32_t joy = Dxi_ReadJoystick();
    g_nJoystickHistoryIndex =
        (g_nJoystickHistoryIndex < 0 || g_nJoystickHistoryIndex >= INPUT_HISTORY_SIZE - 1)
            ? 0
            : g_nJoystickHistoryIndex + 1;
    g_JoystickHistory[g_nJoystickHistoryIndex] = joy;
    const uint32_t stored = g_JoystickHistory[g_nJoystickHistoryIndex];
    if (stored & DXI_JOY_UP) current |= INPUT_UP;
    if (stored & DXI_JOY_DOWN) current |= INPUT_DOWN;
    if (stored & DXI_JOY_LEFT) current |= INPUT_LEFT;
    if (stored & DXI_JOY_RIGHT) current |= INPUT_RIGHT;
    if (stored & 0x1) current |= INPUT_DECIDE;
    if (stored & 0x2) current |= INPUT_CANCEL;
    if (stored & 0x4) current |= INPUT_CTRL;

    g_Input.current = current;
    g_Input.pressed = current & ~g_Input.previous;
    g_Input.released = g_Input.previous & ~current;
    return g_Input.released;
}

uint8_t GetKeySlotCode(uint32_t dwSlot) {
    const uint16_t slot = static_cast<uint16_t>(dwSlot);
    return slot < KEYSLOT_COUNT ? g_KeySlotTable[slot] : 0;
}

int IsKeyDown(uint32_t dwSlot) {
    const uint8_t code = GetKeySlotCode(dwSlot);
    if (code == 0) return 0;
    std::lock_guard<std::mutex> lock(g_InputLock);
    if (LatestKey(code) & 0x80) return 1;
    const uint16_t slot = static_cast<uint16_t>(dwSlot);
    if (slot == 0) return (g_Input.current & INPUT_DECIDE) ? 1 : 0;
    if (slot == 1) return (g_Input.current & INPUT_CANCEL) ? 1 : 0;
    return 0;
}

uint32_t IsKeyPressed(uint32_t dwSlot) {
    const uint8_t code = GetKeySlotCode(dwSlot);
    if (code == 0) return 0;
    std::lock_guard<std::mutex> lock(g_InputLock);
    const uint32_t edge = LatestKey(code) & ~PreviousKey(code) & 0x80;
    if (edge) return edge;
    const uint16_t slot = static_cast<uint16_t>(dwSlot);
    if (slot == 0) return g_Input.pressed & INPUT_DECIDE;
    if (slot == 1) return g_Input.pressed & INPUT_CANCEL;
    return 0;
}

void UpdateCursorPos(intptr_t lParam, int bFromMouseMove) {
    int x = 0, y = 0;
    bool bMenuBar = false;
    if (IsWindowed()) {
        const uint32_t low = static_cast<uint32_t>(static_cast<uintptr_t>(lParam));
        x = static_cast<int16_t>(low & 0xFFFF);
        y = static_cast<int16_t>(low >> 16);
    } else {
        InputGetPointer(&x, &y);
        // The top row of the picture, or the band above it where the picture does not reach the top.
        bMenuBar = bFromMouseMove && y <= 0 && IsDisplayReady() && !IsMoviePlaying() && GetInputMode() == 0;
    }
    if (bMenuBar) {
        if (g_Hooks.pfnUpdateMenus) g_Hooks.pfnUpdateMenus();
        if (g_Hooks.pfnPostMessage) {
            g_Hooks.pfnPostMessage(kMsgSysKeyDown, kKeyAlt, kAltDownParam);
            g_Hooks.pfnPostMessage(kMsgSysKeyUp, kKeyAlt, kAltUpParam);
        }
    }
    std::lock_guard<std::mutex> lock(g_InputLock);
    g_Input.x = std::clamp(x, 0, kInputGameWidth);
    g_Input.y = std::clamp(y, 0, kInputGameHeight);
}

// The input takes the position at once, so a hit test in the same frame sees it; the pointer's own
// move arrives later with the same position.
void SetCursorPosition(int x, int y) {
    {
        std::lock_guard<std::mutex> lock(g_InputLock);
        g_Input.x = std::clamp(x, 0, kInputGameWidth);
        g_Input.y = std::clamp(y, 0, kInputGameHeight);
    }
    InputWarpPointer(x, y);
}

void UpdateCursor() {
    bool bHidden = false;
    if ((IsDisplayReady() || IsMoviePlaying()) && IsAppActive()) {
        if (!IsWindowed()) {
            bHidden = true;
        } else {
            int px = -1, py = -1;
            InputGetPointer(&px, &py);
            bHidden = InGameArea(px, py);
        }
    }
    InputSetGameCursor(bHidden ? INPUT_CURSOR_HIDDEN : INPUT_CURSOR_ARROW);
    if (g_Hooks.pfnCursorUpdated) g_Hooks.pfnCursorUpdated();
}
