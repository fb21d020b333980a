#include "shell/test_answers.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_text.h"

namespace {

std::deque<std::string> g_BoxAnswers;
std::deque<std::string> g_DialogAnswers;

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
    if (bYesNo) return answer == "yes" ? MSGBOX_ANSWER_YES : MSGBOX_ANSWER_NO;
    return MSGBOX_ANSWER_OK;
}

int AnswerDialog(const std::string& strFilter, const std::string&, std::string* lpHostPath) {
    std::fprintf(stderr, "dialog [%s]\n", strFilter.c_str());
    std::fflush(stderr);
    if (g_DialogAnswers.empty()) return 0;
    const std::string answer = g_DialogAnswers.front();
    g_DialogAnswers.pop_front();
    // "save=" serves the save dialog, "open=" the open and load dialogs.
    const bool bSave = FileDialogCurrentMode() == FILEDIALOG_SAVE;
    const char* prefix = bSave ? "save=" : "open=";
    if (answer.rfind(prefix, 0) != 0) return 0;
    *lpHostPath = answer.substr(5);
    return 1;
}

}  // namespace

int InstallTestAnswers() {
    const char* lpszValue = std::getenv("PLAYER_TEST_ANSWERS");
    if (!lpszValue) return 0;
    const std::string text = lpszValue;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        if (item == "yes" || item == "no" || item == "ok") g_BoxAnswers.push_back(item);
        else if (item == "cancel" || item.rfind("open=", 0) == 0 || item.rfind("save=", 0) == 0)
            g_DialogAnswers.push_back(item);
        else if (item.rfind("depth=", 0) == 0) DesktopSetDepthForTest(std::atoi(item.c_str() + 6));
        pos = end + 1;
    }
    MessageBoxSetHandler(AnswerBox);
    FileDialogSetAnswerer(AnswerDialog);
    return 1;
}
