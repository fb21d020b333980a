// The bundled sample played in process through the whole program: the title's start button, the
// start event up to its choice, and the third item picked with the mouse. The pointer and the
// button reach the game area as window-system events, played frame by frame from the loop's input
// poll before the real poll reads them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "gamedata/param.h"
#include "platform/input_devices.h"
#include "platform/main_thread.h"
#include "platform/message_box.h"
#include "platform/qt_app.h"
#include "platform/window_text.h"
#include "presentation/action.h"
#include "presentation/standins.h"
#include "display/input_state.h"
#include "platform/module_path.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"
#include "tools/sample_parts.h"
#include "tests/support/temp_tree.h"

namespace {

std::string g_log;
std::string g_boxes;

void CollectLog(const char* lpText) { g_log += lpText ? lpText : ""; }
int RecordBox(const char* lpText, const char*, uint32_t) {
    g_boxes += std::string(lpText ? lpText : "") + "\n";
    return MSGBOX_ANSWER_OK;
}

enum Phase { kTitle, kChoice, kPicked, kDone };
struct Script {
    Phase phase = kTitle;
    uint32_t frame = 0;    // input polls so far
    uint32_t start = 0;    // the poll the current step began in, 0 none
    int choiceItems = 0;   // text windows of the choice when it was up
    int32_t picks = -1;    // the picks' player parameter after the pick
} g_s;

uint32_t MainState() { return g_lpMainTask ? g_lpMainTask->dwState : 0; }

// A click over eight polls: the pointer moves there, the button goes down three polls later (the
// move has reached the game by then) and up four polls after that. True on the last poll.
bool Click(int x, int y) {
    if (!g_s.start) g_s.start = g_s.frame;
    const uint32_t k = g_s.frame - g_s.start;
    if (k == 0) InputTestMouse(x, y, -1);
    if (k == 3) InputTestMouse(x, y, 1);
    if (k < 7) return false;
    InputTestMouse(x, y, 0);
    g_s.start = 0;
    return true;
}

int32_t Picks() {
    PARAMREF r{};
    r.byKind = PARAMKIND_PLAYER;
    r.byAddressing = PARAMADDR_SINGLE;
    r.dwNumber = SAMPLE_PICKS_PARAM;
    r.dwCharacter = 0xFFFFFFFFu;
    r.dwRangeEnd = 0xFFFFFFFFu;
    return GetNumberParam(&r);
}

uint32_t PlayInput() {
    ++g_s.frame;
    switch (g_s.phase) {
        case kTitle:
            // The start button, x 160-479, y 312-359.
            if ((MainState() == 303 || g_s.start) && Click(320, 336)) g_s.phase = kChoice;
            break;
        case kChoice:
            g_bTextSkip = 1;  // the messages before the choice go on by themselves, as with F3
            // Three items at y 180, 228 and 276 (24 high, 12 pixels of frame around): the third.
            if (FindTextWindowAction(514) || g_s.start) {
                if (!g_s.start) g_s.choiceItems = 3 + (FindTextWindowAction(515) ? 1 : 0);
                if (Click(320, 288)) g_s.phase = kPicked;
            }
            break;
        case kPicked:
            if (g_log.find("你选了"_cp936) != std::string::npos) {
                if (!g_s.start) g_s.start = g_s.frame;
                if (g_s.frame - g_s.start >= 30) {
                    g_s.picks = Picks();
                    g_s.phase = kDone;
                    AppExit(0);
                }
            }
            break;
        case kDone: break;
    }
    // Nothing here may run for ever: a minute of frames ends the run.
    if (g_s.frame > 60 * 60 && g_s.phase != kDone) {
        g_s.phase = kDone;
        AppExit(0);
    }
    return UpdateInput();
}

TEST(SamplePlay, TheTitleStartsTheGameAndTheThirdItemOfTheChoiceIsTaken) {
    TempTree tree;
    ::mkdir(tree.Host("run").c_str(), 0700);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("XDG_RUNTIME_DIR", tree.Host("run").c_str(), 1);
    ::unsetenv("PLAYER_TEST_ANSWERS");
    ::unsetenv("MIVRA2_EDITOR_SOCKET");
    MainThreadMark();
    QtEnsureApplication();
    const MessageBoxHandler prevBox = MessageBoxSetHandler(RecordBox);
    const DEBUGLOGSINK prevSink = SetDebugLogSink(CollectLog);
    LOOPCALLS calls{};
    calls.lpfnUpdateInput = PlayInput;
    const LOOPCALLS prevCalls = SetLoopCalls(calls);

    std::string game = std::string(PLAYER_SOURCE_DIR) + "/samples/sample.mvr";
    char arg0[] = "player";
    char* argv[] = {arg0, game.data(), nullptr};
    std::string commandLine;
    ASSERT_TRUE(CommandLineFromArguments(2, argv, &commandLine));
    const int result = WinMain(commandLine.c_str());

    SetLoopCalls(prevCalls);
    SetDebugLogSink(prevSink);
    MessageBoxSetHandler(prevBox);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_boxes, "");
    EXPECT_EQ(g_s.phase, kDone);
    EXPECT_EQ(g_s.choiceItems, 3) << Cp936ToUtf8Replacing(g_log.substr(g_log.size() > 3000 ? g_log.size() - 3000 : 0));
    // The title's start, the clock at the start stamp, the start event, the pick of the third item.
    size_t at = 0;
    for (const char* line : {"#-------- 从头开始 ------\n"_cp936, " #  现在时刻：2000/04/28(五)-08:00\n"_cp936,
                             " #　启动事件：开始\n"_cp936, "显示文章“你选了绿色。”"_cp936}) {
        const size_t found = g_log.find(line, at);
        ASSERT_NE(found, std::string::npos) << Cp936ToUtf8Replacing(line);
        at = found + 1;
    }
    EXPECT_EQ(g_log.find("你选了红色"_cp936), std::string::npos);
    EXPECT_EQ(g_log.find("你选了蓝色"_cp936), std::string::npos);
    EXPECT_EQ(g_s.picks, 1);
}

}  // namespace
