/*
 * Feeds typed bytes into the text field that g_byInputMode selects. OnInputChar finds that field's
 * buffer and limit, InputTextChar edits it at g_nInputCaret, and the composition window is then
 * moved to the new caret. A double-byte character arrives as two messages, so g_byInputPending
 * carries the state between calls. The buffers belong to the screen actions, which are looked up
 * afresh on each use and may be absent. The Enter key closes the string input or steps to the next
 * profile field.
 */
#include "presentation/text_entry.h"

#include <algorithm>
#include <cstring>

#include "display/ordering_table.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "platform/cp936_text.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"

uint8_t g_byInputMode = 0;
int32_t g_nInputCaret = 0;
int32_t g_nInputCaretBlink = 0;
uint8_t g_byInputPending = 0;

namespace {

// Modes 2, 3, 4 are the fields B, A and C, kept in the profile in the order A, B, C.
int ProfileFieldIndex(uint8_t byMode) {
    switch (byMode) {
        case 2: return 1;
        case 3: return 0;
        case 4: return 2;
        default: return -1;
    }
}
// The follow-up list is kept in the order of the modes 2, 3, 4.
int FollowIndex(uint8_t byMode) { return byMode >= 2 && byMode <= 4 ? byMode - 2 : -1; }

ACTPROFILEINPUT* Profile() { return reinterpret_cast<ACTPROFILEINPUT*>(FindAction(ACTST_PROFILEINPUT)); }

int32_t TextLength(const char* lpText, int32_t nMax) {
    return lpText ? static_cast<int32_t>(strnlen(lpText, static_cast<size_t>(nMax))) : 0;
}

void RepaintMain() {
    if (const WindowId hWnd = WindowGetMain()) PostWindowMessage(hWnd, WM_PAINT, 0, 0);
}

void Backspace(char* b) {
    const int32_t i = std::min(g_nInputCaret, TextLength(b, STRINPUT_BUFFER));
    if (i > 1) {
        // Character borders are found by walking from the start, since a trail byte may have the
        // value of a lead byte. After one single-byte and one double-byte character the caret is
        // 3: pos goes 0, 1, 3, reaches i, and both bytes are removed. After two single bytes it
        // stops at 1 and one byte goes.
        int32_t pos = 0;
        while (pos < i - 1) pos += (Cp936IsLeadByte(b[pos]) && pos + 1 < i) ? 2 : 1;
        if (pos == i) {
            b[i - 2] = b[i - 1] = '\0';
            g_nInputCaret = i - 2;
        } else {
            b[i - 1] = '\0';
            g_nInputCaret = i - 1;
        }
    } else if (i == 1) {
        b[0] = '\0';
        g_nInputCaret = 0;
    } else {
        g_nInputCaret = 0;
    }
}

void Enter() {
    g_byInputPending = 0;
    if (g_byInputMode == 1) {
        const auto* s = reinterpret_cast<const ACTSTRINPUT*>(FindAction(ACTST_STRINPUT));
        // Mode 0 makes OnInputChar ignore what is typed next. The new state goes to the screen's
        // own task, or to the main task when the action is missing.
        g_byInputMode = 0;
        g_nFullscreenLock = 1;
        if (TASK* t = s ? ScreenTask(s->nTask) : g_lpMainTask) t->dwState = 112;
        // The bracket's end posts the timer message; without a bracket it is posted here.
        if (g_EngineHooks.lpfnEndTextInput) {
            EngineEndTextInput();
        } else if (const WindowId hWnd = WindowGetMain()) {
            PostWindowMessage(hWnd, WM_TIMER, 0, 0);
        }
        return;
    }
    ACTPROFILEINPUT* p = Profile();
    const int f = FollowIndex(g_byInputMode);
    if (!p || f < 0) return;
    // A follow-up of 0 stands for the first field; a value that is no profile mode leaves the
    // current field active.
    uint8_t next = p->abyFollow[f];
    if (next == 0) next = p->byFirstMode;
    if (ProfileFieldIndex(next) < 0) return;
    g_byInputMode = next;
    SetInputCaretToEnd();
}

}  // namespace

char* GetInputField(uint8_t byMode, int32_t* lpLimit) {
    int32_t nLimit = 0;
    char* lpField = nullptr;
    if (byMode == 1) {
        if (auto* s = reinterpret_cast<ACTSTRINPUT*>(FindAction(ACTST_STRINPUT))) {
            lpField = s->szText;
            nLimit = std::min(s->nMax, STRINPUT_LIMIT);
        }
    } else if (const int i = ProfileFieldIndex(byMode); i >= 0) {
        if (ACTPROFILEINPUT* p = Profile()) {
            lpField = p->fields[i].szValue;
            // The value buffers hold 28 bytes: the limit never reaches past them.
            nLimit = std::min(p->fields[i].nMax, PROFILE_TEXT_LIMIT);
        }
    }
    // A negative limit becomes 0, and then no new character is accepted.
    if (lpLimit) *lpLimit = std::max(nLimit, 0);
    return lpField;
}

void InputTextChar(uint8_t c, char* lpBuffer, int32_t nLimit) {
    if (lpBuffer) {
        g_nInputCaret = std::clamp(g_nInputCaret, 0, TextLength(lpBuffer, STRINPUT_BUFFER));
        if (c == 13) {
            Enter();
        } else if (c == 8) {
            g_byInputPending = 0;
            Backspace(lpBuffer);
        } else if (c < 0x20) {
            // Line feed, Esc, Tab and the control letters are no part of a name.
        } else if (g_byInputPending == 1) {
            // No limit test is needed: the lead byte was taken only with room for two. With a
            // limit of 8 it is taken at caret 6 at the latest, and its trail byte fills byte 7.
            lpBuffer[g_nInputCaret++] = static_cast<char>(c);
            g_byInputPending = 0;
        } else if (g_byInputPending == 2) {
            g_byInputPending = 0;
        } else if (Cp936IsLeadByte(static_cast<char>(c))) {
            if (g_nInputCaret < nLimit - 1) {
                lpBuffer[g_nInputCaret++] = static_cast<char>(c);
                g_byInputPending = 1;
            } else {
                // Without this state the trail byte of a refused character could be stored as a
                // character of its own.
                g_byInputPending = 2;
            }
        } else if (g_nInputCaret < nLimit) {
            lpBuffer[g_nInputCaret++] = static_cast<char>(c);
        }
    }
    SetImeWindowPos();
}

void OnInputChar(uint64_t wParam) {
    if (g_byInputMode == 0) return;
    // The name fields are out of sight on the profile's second page: nothing typed there counts.
    if (g_byInputMode >= 2) {
        const ACTPROFILEINPUT* p = Profile();
        if (!p || p->byPage != 0) return;
    }
    int32_t nLimit = 0;
    char* lpField = GetInputField(g_byInputMode, &nLimit);
    if (!lpField) return;
    InputTextChar(static_cast<uint8_t>(wParam & 0xFF), lpField, nLimit);
    RepaintMain();
}

void SetInputCaret(int32_t nIndex) {
    char* lpField = GetInputField(g_byInputMode, nullptr);
    // With no active field the length is 0, so the caret goes to 0.
    g_nInputCaret = std::clamp(nIndex, 0, TextLength(lpField, STRINPUT_BUFFER));
    SetImeWindowPos();
}

void SetInputCaretToEnd() { SetInputCaret(TextLength(GetInputField(g_byInputMode, nullptr), STRINPUT_BUFFER)); }

// Each byte is 12 pixels wide and a row holds 48 of them: caret 50 in mode 1 gives x 32 + 24 and y
// 216 + 24, the point (56, 240). Modes outside 2 to 4 share the string input's origin.
void GetImeWindowPoint(uint8_t byMode, int32_t nCaret, int32_t* lpX, int32_t* lpY) {
    const int32_t i = std::max(nCaret, 0);
    int32_t x = 32, y = 216;
    if (byMode >= 2 && byMode <= 4) {
        static constexpr int32_t kRows[3] = {168, 240, 312};
        x = 252;
        y = kRows[byMode - 2];
    }
    *lpX = x + 12 * (i % 48);
    *lpY = y + 24 * (i / 48);
}

void SetImeWindowPos() {
    const WindowId hWnd = WindowGetMain();
    if (!hWnd) return;
    int32_t x = 0, y = 0;
    GetImeWindowPoint(g_byInputMode, g_nInputCaret, &x, &y);
    WindowSetCompositionPos(hWnd, x, y);
    WindowSetCompositionFont(hWnd, 22, 700, "宋体"_cp936);
    PostWindowMessage(hWnd, WM_PAINT, 0, 0);
}

void CancelImeComposition() {
    if (g_byInputMode == 0) return;
    if (const WindowId hWnd = WindowGetMain()) WindowCancelComposition(hWnd);
}

void OnInputCaretTimer() {
    ++g_nInputCaretBlink;
    RedrawInputScreen();
}

void RedrawInputScreen() {
    // The actions run first, so that what they add to g_OrderTable is shown by this present.
    ExecuteAllInputActions();
    DrawOTagAndPresent(g_OrderTable);
}

void ResetTextEntryForTest() {
    g_byInputMode = 0;
    g_nInputCaret = 0;
    g_nInputCaretBlink = 0;
    g_byInputPending = 0;
}
