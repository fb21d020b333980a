/*
 * Lets a whole-program run proceed without a user by taking answers and input from one environment
 * variable. InstallTestAnswers splits the text once into queues and installs the handlers;
 * AnswerBox and AnswerDialog then use up one queued answer per call while echoing what was asked
 * to standard error. Timed keys and clicks are fed in by GameMainWithKeys, which stands in for
 * GameMain in the loop and calls it after delivering what is due. If the variable is unset,
 * nothing is replaced.
 */
#include "shell/test_answers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "foundation/debug_log.h"
#include "platform/display_device.h"
#include "engine/game_main.h"
#include "platform/file_dialog.h"
#include "platform/input_devices.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/message_queue.h"
#include "platform/window_text.h"
#include "shell/debug_window.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"

namespace {

// Boxes and dialogs draw from separate queues, so "yes,open=a,no" answers the first two boxes with
// yes and no, wherever the dialog falls.
std::deque<std::string> g_BoxAnswers;
std::deque<std::string> g_DialogAnswers;

// Keys posted to the main window before a given frame ("key=F5@120": F5 before frame 120).
struct TIMEDKEY {
    uint32_t dwFrame;
    uint32_t dwKey;
};
// Sorted by frame at installation, so only the front entry has to be tested.
std::deque<TIMEDKEY> g_TimedKeys;
uint32_t g_dwFrames = 0;

// Mouse events sent to the game area before a given frame ("click=320:336@30": the pointer moves
// there and presses the left button before frame 30 and lets go before frame 34, so that a poll
// sees it down).
struct TIMEDMOUSE {
    uint32_t dwFrame;
    int x, y, nPress;
};
std::deque<TIMEDMOUSE> g_TimedMouse;

int GameMainWithKeys() {
    // Counted before the comparison, so the first call is frame 1 and entries for frame 0 or 1 are
    // both delivered then.
    ++g_dwFrames;
    while (!g_TimedKeys.empty() && g_TimedKeys.front().dwFrame <= g_dwFrames) {
        // Without a main window the key is discarded, since the entry is removed either way.
        if (g_hWnd) PostWindowMessage(g_hWnd, WM_KEYDOWN, g_TimedKeys.front().dwKey, 0);
        g_TimedKeys.pop_front();
    }
    while (!g_TimedMouse.empty() && g_TimedMouse.front().dwFrame <= g_dwFrames) {
        const TIMEDMOUSE& m = g_TimedMouse.front();
        // The pointer moves first, so the button change happens at the new position.
        InputTestMouse(m.x, m.y, -1);
        if (m.nPress >= 0) InputTestMouse(m.x, m.y, m.nPress);
        g_TimedMouse.pop_front();
    }
    return GameMain();
}

// "F1".."F12" to its key code, else 0.
uint32_t FunctionKey(const std::string& name) {
    if (name.size() < 2 || name[0] != 'F') return 0;
    // "F5" gives 5 and so VK_F1 + 4; "F13" is out of range and gives 0.
    const int n = std::atoi(name.c_str() + 1);
    return n >= 1 && n <= 12 ? VK_F1 + static_cast<uint32_t>(n - 1) : 0;
}

int AnswerBox(const char* lpText, const char* lpCaption, uint32_t dwStyle) {
    std::fprintf(stderr, "box [%s] %s (style 0x%02x)\n", Cp936ToUtf8Replacing(lpCaption ? lpCaption : "").c_str(),
                 Cp936ToUtf8Replacing(lpText ? lpText : "").c_str(), static_cast<unsigned>(dwStyle));
    std::fflush(stderr);
    const bool bYesNo = (dwStyle & MSGBOX_BUTTONMASK) == MSGBOX_YESNO;
    std::string answer;
    if (!g_BoxAnswers.empty()) {
        answer = g_BoxAnswers.front();
        g_BoxAnswers.pop_front();
    }
    // A yes/no box answers no unless the entry is exactly "yes", also when the queue is empty.
    // Other boxes answer OK but still use up an entry, which shifts the later answers.
    if (bYesNo) return answer == "yes" ? MSGBOX_ANSWER_YES : MSGBOX_ANSWER_NO;
    return MSGBOX_ANSWER_OK;
}

int AnswerDialog(const std::string& strFilter, const std::string&, std::string* lpHostPath) {
    std::fprintf(stderr, "dialog [%s]\n", strFilter.c_str());
    std::fflush(stderr);
    if (g_DialogAnswers.empty()) return 0;
    const std::string answer = g_DialogAnswers.front();
    // Removed before its kind is checked, so "cancel" or an answer for the other kind of dialog
    // also uses its turn and returns 0.
    g_DialogAnswers.pop_front();
    // "save=" serves the save dialog, "open=" the open and load dialogs.
    const bool bSave = FileDialogCurrentMode() == FILEDIALOG_SAVE;
    // Both prefixes must stay five characters long, because the path is cut off at position 5.
    const char* prefix = bSave ? "save=" : "open=";
    if (answer.rfind(prefix, 0) != 0) return 0;
    *lpHostPath = answer.substr(5);
    return 1;
}

// Every log line, in UTF-8, on standard error (a stand-in's line is there already).
void CopyLogLine(const char* lpText) {
    // 15 is the length of the prefix being compared.
    if (lpText && std::strncmp(lpText, "not built yet: ", 15) == 0) return;
    std::fputs(Cp936ToUtf8Replacing(lpText ? lpText : "").c_str(), stderr);
    std::fflush(stderr);
}

// The debug window's text as it stood when the window went, CR LF as one line break.
void PrintDebugWindowText(const std::string& text) {
    std::string utf8 = Cp936ToUtf8Replacing(text);
    std::string out = "debug window text:\n";
    // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR stays.
    for (size_t i = 0; i < utf8.size(); ++i)
        if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) out += utf8[i];
    // Makes the closing marker start on a line of its own.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "end of debug window text\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int InstallTestAnswers() {
    const char* lpszValue = std::getenv("PLAYER_TEST_ANSWERS");
    if (!lpszValue) return 0;
    const std::string text = lpszValue;
    size_t pos = 0;
    // Each comma ends an item, so an item, host paths included, cannot contain one. Unrecognised
    // items are skipped.
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        if (item == "yes" || item == "no" || item == "ok") g_BoxAnswers.push_back(item);
        else if (item == "cancel" || item.rfind("open=", 0) == 0 || item.rfind("save=", 0) == 0)
            g_DialogAnswers.push_back(item);
        else if (item == "log") SetDebugLogSink(CopyLogLine);
        else if (item == "debugtext") SetDebugWindowTextWatcher(PrintDebugWindowText);
        else if (item.rfind("depth=", 0) == 0) DesktopSetDepthForTest(std::atoi(item.c_str() + 6));
        else if (item == "device=software") {
            // Static because its address is handed over and has to stay valid after this function
            // returns.
            static const std::vector<DisplayDriverDesc> software = DisplaySoftwareOnlyDrivers();
            DisplaySetDriversForTest(&software);
        }
        else if (item.rfind("key=", 0) == 0 && item.find('@') != std::string::npos) {
            // For "key=F5@120" the @ is at 6, so two characters from position 4 give "F5" and the
            // rest gives 120. An unknown key name queues nothing.
            const size_t at = item.find('@');
            const uint32_t key = FunctionKey(item.substr(4, at - 4));
            if (key) g_TimedKeys.push_back({static_cast<uint32_t>(std::atoi(item.c_str() + at + 1)), key});
        }
        else if (item.rfind("click=", 0) == 0 && item.find(':') != std::string::npos && item.find('@') != std::string::npos) {
            const int x = std::atoi(item.c_str() + 6);
            const int y = std::atoi(item.c_str() + item.find(':') + 1);
            const auto frame = static_cast<uint32_t>(std::atoi(item.c_str() + item.find('@') + 1));
            // "click=320:336@30" becomes a press at frame 30 and a release at frame 34.
            g_TimedMouse.push_back({frame, x, y, 1});
            g_TimedMouse.push_back({frame + 4, x, y, 0});
        }
        pos = end + 1;
    }
    if (!g_TimedKeys.empty() || !g_TimedMouse.empty()) {
        std::stable_sort(g_TimedKeys.begin(), g_TimedKeys.end(),
                         [](const TIMEDKEY& a, const TIMEDKEY& b) { return a.dwFrame < b.dwFrame; });
        // A stable sort keeps the written order within a frame: for clicks at 30 and then 34, the
        // first release still precedes the second press.
        std::stable_sort(g_TimedMouse.begin(), g_TimedMouse.end(),
                         [](const TIMEDMOUSE& a, const TIMEDMOUSE& b) { return a.dwFrame < b.dwFrame; });
        // The loop's game call is replaced only when there is timed input to deliver.
        LOOPCALLS calls{};
        calls.lpfnGameMain = GameMainWithKeys;
        SetLoopCalls(calls);
    }
    MessageBoxSetHandler(AnswerBox);
    FileDialogSetAnswerer(AnswerDialog);
    return 1;
}
