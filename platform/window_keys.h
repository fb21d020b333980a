// Qt keys to the program's virtual-key codes.
#pragma once

#include <cstdint>

// The virtual-key code of a Qt::Key (letters and digits are their upper-case ASCII codes, F1-F24 are
// 0x70-0x87, the keypad's digits 0x60-0x69 when bKeypad), or 0 when the program knows none.
uint32_t VirtualKeyFromQtKey(int nQtKey, bool bKeypad);
