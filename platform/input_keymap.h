// Translation of keyboard events into DirectInput key codes.
//
// A DirectInput key code is the PC set-1 scan code of the key's position, plus 0x80 for the keys
// that send an E0 prefix (the cursor block, right Ctrl and Alt, the keypad's Enter and /, the logo
// and menu keys). Key triggers name physical keys, so wherever the windowing system reports the
// key's position the code comes from there, whatever the layout and NumLock.
#pragma once

#include <cstdint>

// No key code for this key.
inline constexpr int kInputNoKey = -1;

// X keycode (the evdev code + 8, as xcb and wayland report it) to a key code 0..255, or kInputNoKey.
int InputKeyFromNativeScanCode(uint32_t nNativeScanCode);

// Qt::Key plus the keypad modifier to the code of that key's position on a US keyboard, or
// kInputNoKey. Used where the platform reports no scan code.
int InputKeyFromQtKey(int nQtKey, bool bKeypad);

// The key code of a key event: from the scan code on xcb and wayland when it is not 0, otherwise
// from the Qt key. bScanCodePath says which platforms report usable scan codes.
int InputKeyFromEvent(int nQtKey, bool bKeypad, uint32_t nNativeScanCode, bool bScanCodePath);

// Whether the running Qt platform plugin reports X keycodes ("xcb" or "wayland...").
bool InputPlatformHasScanCodes();
