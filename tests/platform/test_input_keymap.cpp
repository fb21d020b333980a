// Key translation: X keycodes and Qt keys to DirectInput key codes.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <Qt>

#include "platform/input_keymap.h"

namespace {

// X keycode of an evdev key (evdev rules).
uint32_t X(uint32_t evdev) { return evdev + 8; }

// The two kinds of row get their codes differently. Up to F12 the expected code equals the evdev
// number: KEY_ENTER is 28, which is 0x1C. An extended key has a number unrelated to its code:
// KEY_UP is 103 but must give 0xC8, which is pad 8's 0x48 with bit 0x80 set. That bit keeps the
// arrows and the pad keys in separate slots.
TEST(InputKeymap, ScanCodesOfEveryGameKey) {
    struct Row {
        uint32_t evdev;
        int code;
    };
    // The key slots, the keys of the input bits, and the extended keys.
    const Row rows[] = {
        {KEY_ENTER, 0x1C},   {KEY_ESC, 0x01},     {KEY_UP, 0xC8},       {KEY_DOWN, 0xD0},
        {KEY_LEFT, 0xCB},    {KEY_RIGHT, 0xCD},   {KEY_KP0, 0x52},      {KEY_KP1, 0x4F},
        {KEY_KP2, 0x50},     {KEY_KP3, 0x51},     {KEY_KP4, 0x4B},      {KEY_KP5, 0x4C},
        {KEY_KP6, 0x4D},     {KEY_KP7, 0x47},     {KEY_KP8, 0x48},      {KEY_KP9, 0x49},
        {KEY_KPPLUS, 0x4E},  {KEY_KPMINUS, 0x4A}, {KEY_KPASTERISK, 0x37}, {KEY_KPSLASH, 0xB5},
        {KEY_Z, 0x2C},       {KEY_X, 0x2D},       {KEY_C, 0x2E},        {KEY_V, 0x2F},
        {KEY_A, 0x1E},       {KEY_S, 0x1F},       {KEY_D, 0x20},        {KEY_F, 0x21},
        {KEY_Q, 0x10},       {KEY_W, 0x11},       {KEY_E, 0x12},        {KEY_R, 0x13},
        {KEY_SPACE, 0x39},   {KEY_KPENTER, 0x9C}, {KEY_PAGEUP, 0xC9},   {KEY_PAGEDOWN, 0xD1},
        {KEY_LEFTCTRL, 0x1D}, {KEY_RIGHTCTRL, 0x9D}, {KEY_RIGHTALT, 0xB8}, {KEY_HOME, 0xC7},
        {KEY_END, 0xCF},     {KEY_INSERT, 0xD2},  {KEY_DELETE, 0xD3},   {KEY_SYSRQ, 0xB7},
        {KEY_PAUSE, 0xC5},   {KEY_LEFTMETA, 0xDB}, {KEY_RIGHTMETA, 0xDC}, {KEY_COMPOSE, 0xDD},
        {KEY_F1, 0x3B},      {KEY_F10, 0x44},     {KEY_F11, 0x57},      {KEY_F12, 0x58},
        {KEY_KPDOT, 0x53},   {KEY_LEFTSHIFT, 0x2A}, {KEY_LEFTALT, 0x38}, {KEY_102ND, 0x56},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(InputKeyFromNativeScanCode(X(r.evdev)), r.code) << "evdev " << r.evdev;
        // The scan code wins over the Qt key on the scan-code path, even when they disagree
        // (pad 8 with NumLock off reports Key_Up).
        EXPECT_EQ(InputKeyFromEvent(Qt::Key_Up, false, X(r.evdev), true), r.code);
    }
}

// A Qt key names a symbol, so the keypad flag has to supply the position: Key_Up gives 0x48 with
// the flag and 0xC8 without it. Key_Enter gives 0x9C either way, because Qt reports the main
// block's key as Key_Return. Key_Control carries no side and falls to left Ctrl, 0x1D.
TEST(InputKeymap, QtKeysByPosition) {
    struct Row {
        int key;
        bool keypad;
        int code;
    };
    // Key_Clear is what pad 5 reports with NumLock off, hence 0x4C.
    const Row rows[] = {
        {Qt::Key_8, true, 0x48},       {Qt::Key_Up, true, 0x48},       {Qt::Key_Up, false, 0xC8},
        {Qt::Key_Enter, true, 0x9C},   {Qt::Key_Enter, false, 0x9C},   {Qt::Key_Return, false, 0x1C},
        {Qt::Key_Space, false, 0x39},  {Qt::Key_Escape, false, 0x01},  {Qt::Key_Control, false, 0x1D},
        {Qt::Key_PageDown, false, 0xD1}, {Qt::Key_PageDown, true, 0x51}, {Qt::Key_0, true, 0x52},
        {Qt::Key_0, false, 0x0B},      {Qt::Key_1, false, 0x02},       {Qt::Key_9, true, 0x49},
        {Qt::Key_Clear, true, 0x4C},   {Qt::Key_Insert, true, 0x52},   {Qt::Key_Delete, true, 0x53},
        {Qt::Key_Plus, true, 0x4E},    {Qt::Key_Minus, true, 0x4A},    {Qt::Key_Asterisk, true, 0x37},
        {Qt::Key_Slash, true, 0xB5},   {Qt::Key_Period, true, 0x53},   {Qt::Key_R, false, 0x13},
        {Qt::Key_Z, false, 0x2C},      {Qt::Key_M, false, 0x32},       {Qt::Key_F1, false, 0x3B},
        {Qt::Key_F10, false, 0x44},    {Qt::Key_F11, false, 0x57},     {Qt::Key_F12, false, 0x58},
        {Qt::Key_Home, false, 0xC7},   {Qt::Key_Home, true, 0x47},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(InputKeyFromQtKey(r.key, r.keypad), r.code) << std::hex << r.key << " keypad " << r.keypad;
        // Without a scan code, or off the scan-code path, the Qt key decides.
        EXPECT_EQ(InputKeyFromEvent(r.key, r.keypad, 0, true), r.code);
        // Q's scan code would give 0x10, a code no row expects, so a scan code used off its path
        // fails on every row.
        EXPECT_EQ(InputKeyFromEvent(r.key, r.keypad, X(KEY_Q), false), r.code);
    }
}

// The result indexes the 256-byte key state, so a code outside 0 to 255 that is not kInputNoKey
// would reach past the array.
TEST(InputKeymap, EveryInputGivesAnIndexBelow256OrNone) {
    for (uint32_t native = 0; native <= 1023; ++native) {
        const int code = InputKeyFromNativeScanCode(native);
        EXPECT_TRUE(code == kInputNoKey || (code >= 0 && code < 256)) << native;
        // Keycodes 8 to 263 stand for evdev 0 to 255. Below 8 the unsigned subtraction would wrap,
        // and 264 is the first one past the end.
        if (native < 8 || native >= 264) {
            EXPECT_EQ(code, kInputNoKey) << native;
        }
    }
    // Taken as a signed int this is -1, which would pass a check of the upper bound alone.
    EXPECT_EQ(InputKeyFromNativeScanCode(0xFFFFFFFFu), kInputNoKey);
    EXPECT_EQ(InputKeyFromNativeScanCode(X(0)), kInputNoKey);   // KEY_RESERVED
    EXPECT_EQ(InputKeyFromNativeScanCode(X(84)), kInputNoKey);  // no key there
    // A real key inside the range can still have no code.
    EXPECT_EQ(InputKeyFromNativeScanCode(X(KEY_MUTE)), kInputNoKey);
    // Key_Menu has none here, although the same key's scan code, KEY_COMPOSE, gives 0xDD.
    for (int key : {int(Qt::Key_unknown), 0, -1, int(Qt::Key_F13), int(Qt::Key_Menu)}) {
        for (bool keypad : {false, true}) EXPECT_EQ(InputKeyFromQtKey(key, keypad), kInputNoKey) << key;
    }
    // Only the keypad's + has a position of its own.
    EXPECT_EQ(InputKeyFromQtKey(Qt::Key_Plus, false), kInputNoKey);
}

}  // namespace
