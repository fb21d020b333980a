// Key translation tables: evdev positions and Qt keys to DirectInput key codes.
#include "platform/input_keymap.h"

#include <QGuiApplication>
#include <QString>
#include <Qt>

namespace {

// Extended keys: evdev code -> key code (E0-prefixed set-1 code | 0x80).
struct EvdevExtended {
    uint16_t wEvdev;
    uint8_t byKey;
};

// Holds keys whose evdev number differs from their key code. Up is 103 in evdev and 0xC8 here,
// which is 0x48 with 0x80 added.
constexpr EvdevExtended kEvdevExtended[] = {
    {96, 0x9C},   // KPENTER
    {97, 0x9D},   // RIGHTCTRL
    {98, 0xB5},   // KPSLASH
    {99, 0xB7},   // SYSRQ
    {100, 0xB8},  // RIGHTALT
    {102, 0xC7},  // HOME
    {103, 0xC8},  // UP
    {104, 0xC9},  // PAGEUP
    {105, 0xCB},  // LEFT
    {106, 0xCD},  // RIGHT
    {107, 0xCF},  // END
    {108, 0xD0},  // DOWN
    {109, 0xD1},  // PAGEDOWN
    {110, 0xD2},  // INSERT
    {111, 0xD3},  // DELETE
    {119, 0xC5},  // PAUSE
    {125, 0xDB},  // LEFTMETA
    {126, 0xDC},  // RIGHTMETA
    {127, 0xDD},  // COMPOSE
};

// The same Qt key may stand in both tables below with different codes, so the choice of table
// decides the result.
struct QtKeyCode {
    int nQtKey;
    uint8_t byKey;
};

// Keys whose position does not depend on the keypad modifier.
constexpr QtKeyCode kQtKeys[] = {
    {Qt::Key_Return, 0x1C},  {Qt::Key_Enter, 0x9C},    {Qt::Key_Space, 0x39},
    {Qt::Key_Escape, 0x01},  {Qt::Key_Control, 0x1D},  {Qt::Key_Shift, 0x2A},
    {Qt::Key_Alt, 0x38},     {Qt::Key_Up, 0xC8},       {Qt::Key_Down, 0xD0},
    {Qt::Key_Left, 0xCB},    {Qt::Key_Right, 0xCD},    {Qt::Key_PageUp, 0xC9},
    {Qt::Key_PageDown, 0xD1}, {Qt::Key_Home, 0xC7},    {Qt::Key_End, 0xCF},
    {Qt::Key_Insert, 0xD2},  {Qt::Key_Delete, 0xD3},   {Qt::Key_F11, 0x57},
    {Qt::Key_F12, 0x58},
    {Qt::Key_Q, 0x10}, {Qt::Key_W, 0x11}, {Qt::Key_E, 0x12}, {Qt::Key_R, 0x13}, {Qt::Key_T, 0x14},
    {Qt::Key_Y, 0x15}, {Qt::Key_U, 0x16}, {Qt::Key_I, 0x17}, {Qt::Key_O, 0x18}, {Qt::Key_P, 0x19},
    {Qt::Key_A, 0x1E}, {Qt::Key_S, 0x1F}, {Qt::Key_D, 0x20}, {Qt::Key_F, 0x21}, {Qt::Key_G, 0x22},
    {Qt::Key_H, 0x23}, {Qt::Key_J, 0x24}, {Qt::Key_K, 0x25}, {Qt::Key_L, 0x26}, {Qt::Key_Z, 0x2C},
    {Qt::Key_X, 0x2D}, {Qt::Key_C, 0x2E}, {Qt::Key_V, 0x2F}, {Qt::Key_B, 0x30}, {Qt::Key_N, 0x31},
    {Qt::Key_M, 0x32},
    {Qt::Key_1, 0x02}, {Qt::Key_2, 0x03}, {Qt::Key_3, 0x04}, {Qt::Key_4, 0x05}, {Qt::Key_5, 0x06},
    {Qt::Key_6, 0x07}, {Qt::Key_7, 0x08}, {Qt::Key_8, 0x09}, {Qt::Key_9, 0x0A}, {Qt::Key_0, 0x0B},
};

// Keys of the numeric keypad, in their NumLock-on and NumLock-off forms.
constexpr QtKeyCode kQtKeypadKeys[] = {
    {Qt::Key_0, 0x52}, {Qt::Key_1, 0x4F}, {Qt::Key_2, 0x50}, {Qt::Key_3, 0x51}, {Qt::Key_4, 0x4B},
    {Qt::Key_5, 0x4C}, {Qt::Key_6, 0x4D}, {Qt::Key_7, 0x47}, {Qt::Key_8, 0x48}, {Qt::Key_9, 0x49},
    {Qt::Key_Up, 0x48},     {Qt::Key_Down, 0x50},   {Qt::Key_Left, 0x4B},   {Qt::Key_Right, 0x4D},
    {Qt::Key_Home, 0x47},   {Qt::Key_End, 0x4F},    {Qt::Key_PageUp, 0x49}, {Qt::Key_PageDown, 0x51},
    {Qt::Key_Insert, 0x52}, {Qt::Key_Delete, 0x53}, {Qt::Key_Clear, 0x4C},  {Qt::Key_Plus, 0x4E},
    {Qt::Key_Minus, 0x4A},  {Qt::Key_Asterisk, 0x37}, {Qt::Key_Slash, 0xB5}, {Qt::Key_Period, 0x53},
    {Qt::Key_Enter, 0x9C},
};

}  // namespace

// X11 and Wayland key codes are evdev codes plus 8. Native 24 becomes evdev 16, which is 0x10 (Q)
// as it stands; native 111 becomes 103 and is found in the table as 0xC8 (Up).
int InputKeyFromNativeScanCode(uint32_t nNativeScanCode) {
    if (nNativeScanCode < 8) return kInputNoKey;
    const uint32_t evdev = nNativeScanCode - 8;
    // In these two ranges evdev numbers equal the key codes; 84 and 85 are left out and end as
    // kInputNoKey.
    if ((evdev >= 1 && evdev <= 83) || (evdev >= 86 && evdev <= 88)) return static_cast<int>(evdev);
    for (const EvdevExtended& e : kEvdevExtended)
        if (e.wEvdev == evdev) return e.byKey;
    return kInputNoKey;
}

// The keypad table goes first: Qt::Key_8 is 0x48 with bKeypad and 0x09 without. A keypad key
// missing there is looked up in the general table.
int InputKeyFromQtKey(int nQtKey, bool bKeypad) {
    if (bKeypad) {
        for (const QtKeyCode& k : kQtKeypadKeys)
            if (k.nQtKey == nQtKey) return k.byKey;
    }
    for (const QtKeyCode& k : kQtKeys)
        if (k.nQtKey == nQtKey) return k.byKey;
    // F1 to F10 are consecutive in both numberings, so F10 gives 0x3B + 9 = 0x44; F11 and F12
    // break the run and stand in the table.
    if (nQtKey >= Qt::Key_F1 && nQtKey <= Qt::Key_F10) return 0x3B + (nQtKey - Qt::Key_F1);
    return kInputNoKey;
}

int InputKeyFromEvent(int nQtKey, bool bKeypad, uint32_t nNativeScanCode, bool bScanCodePath) {
    // With a scan code of 0 the Qt key is used instead. A nonzero code that translates to nothing
    // is final and does not fall back to the Qt key.
    if (bScanCodePath && nNativeScanCode != 0) return InputKeyFromNativeScanCode(nNativeScanCode);
    return InputKeyFromQtKey(nQtKey, bKeypad);
}

bool InputPlatformHasScanCodes() {
    const QString name = QGuiApplication::platformName();
    // The Wayland platform has variant names such as wayland-egl, so the prefix is compared.
    return name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland"));
}
