/*
 * Turns one Qt key code into the virtual-key number that the window's messages carry. Runs of
 * consecutive keys are computed by offset; the rest are looked up in two constant tables, one of
 * them consulted only for keypad keys. The result depends on the two arguments alone, so no order
 * of calls matters.
 */
#include "platform/window_keys.h"

#include <Qt>

#include "platform/window_messages.h"

namespace {

struct KeyRow {
    int nQtKey;
    uint32_t vk;
};

// Keys that are neither letters, digits nor function keys. Shifted punctuation names the same key.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE}, {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME}, {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE}, {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
};

// The keypad's own keys.
constexpr KeyRow kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD}, {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL}, {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

}  // namespace

uint32_t VirtualKeyFromQtKey(int nQtKey, bool bKeypad) {
    // The keypad goes first because Qt gives its keys the same codes as the main block:
    // Qt::Key_Minus is VK_SUBTRACT here but 0xBD further down. A keypad key without a row here,
    // such as Qt::Key_Enter or an arrow, falls through to the general lookup.
    if (bKeypad) {
        if (nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9) return VK_NUMPAD0 + static_cast<uint32_t>(nQtKey - Qt::Key_0);
        for (const KeyRow& r : kKeypad)
            if (r.nQtKey == nQtKey) return r.vk;
    }
    // Qt's codes for letters and digits equal their ASCII codes, so the value passes unchanged:
    // Qt::Key_A is 0x41.
    if (nQtKey >= Qt::Key_A && nQtKey <= Qt::Key_Z) return static_cast<uint32_t>(nQtKey);
    if (nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9) return static_cast<uint32_t>(nQtKey);
    // Qt numbers F1 to F24 consecutively, so F5 gives 0x70 + 4 = 0x74.
    if (nQtKey >= Qt::Key_F1 && nQtKey <= Qt::Key_F24) return VK_F1 + static_cast<uint32_t>(nQtKey - Qt::Key_F1);
    for (const KeyRow& r : kKeys)
        if (r.nQtKey == nQtKey) return r.vk;
    return 0;
}
