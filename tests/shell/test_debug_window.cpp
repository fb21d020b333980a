// The debug window of a test play: its text model, the real window under the offscreen platform, and
// lines logged from other threads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <string>
#include <thread>
#include <vector>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "platform/input_devices.h"
#include "platform/log_window.h"
#include "platform/main_thread.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "platform/window_menu.h"
#include "resources/program_resources.h"
#include "shell/debug_window.h"
#include "shell/shell_state.h"
#include "shell/startup_report.h"
#include "tests/platform/test_input_env.h"
#include "tests/support/iconv_ref.h"

namespace {

std::vector<uint32_t> g_MainMessages;

int64_t RecordingProc(WindowId, uint32_t uMsg, uint64_t, int64_t) {
    g_MainMessages.push_back(uMsg);
    return 0;
}

// A test play's main window with menu 101 (its debug popup kept), shown and active.
class DebugWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InputTestApp();
        MainThreadMark();
        MessageQueueResetForTest();
        g_MainMessages.clear();
        g_hMenu = LoadMenuResource(IDR_MAINMENU);
        ASSERT_NE(g_hMenu, 0u);
        g_hWnd = WindowCreateMain("game"_cp936, &RecordingProc, g_hMenu, nullptr);
        ASSERT_NE(g_hWnd, 0u);
        ASSERT_EQ(WindowShow(g_hWnd, 1), 1);
        ASSERT_TRUE(InputTestWaitFor([] { return WindowIsActive(g_hWnd) == 1; }));
        Pump();
        g_MainMessages.clear();
    }
    void TearDown() override {
        DestroyDebugWindow();
        if (g_hWnd) DestroyWindow(g_hWnd);
        g_hWnd = 0;
        g_hMenu = 0;
        MessageQueueResetForTest();
        SetDebugLogSink(nullptr);
    }
    static void Pump() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            WindowMessage m;
            while (PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE)) DispatchWindowMessage(&m);
        }
    }
    static bool Checked() {
        return MenuIsItemChecked(g_hMenu, IDM_DEBUGWINDOW) == 1;
    }
    static QWidget* Widget() { return LogWindowGetWidget(g_hDebugWnd); }
    static QPlainTextEdit* Edit() { return Widget()->findChild<QPlainTextEdit*>("edit1002"); }
    static QPushButton* Button(const char* name) { return Widget()->findChild<QPushButton*>(name); }
};

TEST_F(DebugWindowTest, TextModelAppendsWithCrLfAndEmptiesPast200Lines) {
    ASSERT_EQ(CreateDebugWindow(0), 1);
    struct Step {
        int nRepeat;
        const char* lpText;
        const char* lpExpectedTail;  // the text's end after the step (the whole text when it is short)
        uint32_t nLines;
    };
    const Step steps[] = {
        {1, "a\n", "a\r\n", 2},
        {1, "a\nb", "a\r\na\r\nb", 3},
        {1, "", "a\r\na\r\nb", 3},
        {1, nullptr, "a\r\na\r\nb", 3},
        {1, "x\r\n", "a\r\na\r\nbx\r\r\n", 4},
        {196, "y\n", "y\r\n", 200},  // 199 line feeds
        {1, "z\n", "z\r\n", 201},    // count was 200: not above, no emptying
        {1, "new\n", "new\r\n", 2},  // count 201: emptied first
    };
    for (const Step& s : steps) {
        for (int i = 0; i < s.nRepeat; ++i) AppendDebugWindowText(s.lpText);
        const std::string& text = GetDebugWindowText();
        const std::string tail = s.lpExpectedTail;
        ASSERT_GE(text.size(), tail.size()) << tail;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        EXPECT_EQ(GetDebugWindowLineCount(), s.nLines) << tail;
    }
    EXPECT_EQ(GetDebugWindowText(), "new\r\n");

    // 198 lines (count 199), then a text of three lines: 202, and the next append empties first.
    SendWindowMessage(g_hDebugWnd, WM_COMMAND, IDC_DEBUG_CLEAR, 0);
    for (int i = 0; i < 198; ++i) AppendDebugWindowText("l\n");
    AppendDebugWindowText("1\n2\n3\n");
    EXPECT_EQ(GetDebugWindowLineCount(), 202u);
    AppendDebugWindowText("after\n");
    EXPECT_EQ(GetDebugWindowText(), "after\r\n");

    // The clock's limit: at 201 lines it empties, at 200 it keeps.
    SendWindowMessage(g_hDebugWnd, WM_COMMAND, IDC_DEBUG_CLEAR, 0);
    for (int i = 0; i < 199; ++i) AppendDebugWindowText("l\n");
    LimitDebugWindowText();
    EXPECT_EQ(GetDebugWindowLineCount(), 200u);
    AppendDebugWindowText("l\n");
    LimitDebugWindowText();
    EXPECT_EQ(GetDebugWindowText(), "");

    // After the clear button the next text stands at the start of the empty text.
    AppendDebugWindowText("q\n");
    SendWindowMessage(g_hDebugWnd, WM_COMMAND, IDC_DEBUG_CLEAR, 0);
    AppendDebugWindowText("first\n");
    EXPECT_EQ(GetDebugWindowText(), "first\r\n");
    // A notification other than a click changes nothing.
    SendWindowMessage(g_hDebugWnd, WM_COMMAND, IDC_DEBUG_CLEAR | (1u << 16), 0);
    EXPECT_EQ(GetDebugWindowText(), "first\r\n");

    DestroyDebugWindow();
    AppendDebugWindowText("gone\n");
    EXPECT_EQ(GetDebugWindowText(), "first\r\n") << "no window, nothing appended";
}

TEST_F(DebugWindowTest, IsATopLevelWindowWithItsControlsAndGeometry) {
    ASSERT_EQ(CreateDebugWindow(1), 1);
    QWidget* w = Widget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_FALSE(w->isModal());
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "除错讯息");
    EXPECT_EQ(w->size(), QSize(422, 341));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
    const QGroupBox* group = w->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title().toStdString(), "讯息内容");
    EXPECT_EQ(group->geometry(), QRect(11, 11, 399, 284));
    ASSERT_NE(Edit(), nullptr);
    EXPECT_TRUE(Edit()->isReadOnly());
    EXPECT_EQ(Edit()->geometry(), QRect(24, 33, 368, 216));
    EXPECT_EQ(Edit()->lineWrapMode(), QPlainTextEdit::NoWrap);
    ASSERT_NE(Button("button1001"), nullptr);
    ASSERT_NE(Button("button1000"), nullptr);
    EXPECT_EQ(Button("button1001")->text().toStdString(), "内容区域");
    EXPECT_EQ(Button("button1001")->geometry(), QRect(317, 258, 75, 21));
    EXPECT_EQ(Button("button1000")->text().toStdString(), "关闭");
    EXPECT_EQ(Button("button1000")->geometry(), QRect(326, 309, 75, 21));
    // Beside the main window's frame, top edges aligned.
    WindowRect frame{};
    ASSERT_EQ(WindowGetFrameRect(g_hWnd, &frame), 1);
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(frame.right, frame.top));
}

TEST_F(DebugWindowTest, ShowsWithoutTakingTheActivationAndHidesByItsButtonsAndCloseBox) {
    ASSERT_EQ(CreateDebugWindow(1), 1);
    Pump();
    EXPECT_TRUE(LogWindowIsVisible(g_hDebugWnd));
    EXPECT_TRUE(Checked());
    EXPECT_EQ(WindowIsActive(g_hWnd), 1);
    for (uint32_t m : g_MainMessages) EXPECT_NE(m, WM_ACTIVATE) << "the game never saw itself deactivated";
    AppendDebugWindowText("kept\n");
    Pump();

    Button("button1000")->click();  // "关闭"
    Pump();
    EXPECT_FALSE(LogWindowIsVisible(g_hDebugWnd));
    EXPECT_FALSE(Checked());
    EXPECT_NE(g_hDebugWnd, 0u) << "hidden, not destroyed";

    ShowDebugWindow();
    Pump();
    EXPECT_TRUE(Checked());
    EXPECT_NE(LogWindowShownText(g_hDebugWnd).find("kept"), std::string::npos);

    Widget()->close();  // the close box
    Pump();
    EXPECT_FALSE(LogWindowIsVisible(g_hDebugWnd));
    EXPECT_FALSE(Checked());
    EXPECT_NE(g_hDebugWnd, 0u);
}

TEST_F(DebugWindowTest, KeysTypedInTheWindowStayThere) {
    ASSERT_EQ(CreateDebugWindow(1), 1);
    Pump();
    InputContext* context = InputCreateContext();
    InputDevice* keyboard = InputCreateDevice(context, INPUT_DEVICE_KEYBOARD, WindowGetWidget(g_hWnd));
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(InputAcquireDevice(keyboard), 1);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_A}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? "a" : "");
        QApplication::sendEvent(Edit(), &press);
        uint8_t keys[256] = {};
        ASSERT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_OK);
        for (uint8_t k : keys) EXPECT_EQ(k, 0) << "no game key";
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(Edit(), &release);
    }
    // The same key typed into the game window is the game's.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(WindowGetWidget(g_hWnd), &press);
    uint8_t keys[256] = {};
    ASSERT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_OK);
    EXPECT_EQ(keys[0x1E], 0x80);
    Pump();
    EXPECT_TRUE(LogWindowIsVisible(g_hDebugWnd)) << "Escape does not hide it";
    InputReleaseDevice(keyboard);
    InputReleaseContext(context);
}

TEST_F(DebugWindowTest, FullScreenStartMakesItHiddenAndUnchecked) {
    MenuCheckItem(g_hMenu, IDM_DEBUGWINDOW, 0);
    ASSERT_EQ(CreateDebugWindow(0), 1);
    Pump();
    EXPECT_FALSE(LogWindowIsVisible(g_hDebugWnd));
    EXPECT_FALSE(Checked());
}

TEST_F(DebugWindowTest, StartupReportComesFirstThenTheSinkFromBeforeGetsEveryText) {
    static std::vector<std::string> forwarded;
    forwarded.clear();
    SetDebugLogSink([](const char* t) { forwarded.emplace_back(t); });
    g_nDebugLevel = 5;
    StartupReportBegin();
    DebugLog(5, "# one\n");
    DebugLog(5, "# two\n");
    StartupReportEnd();
    ASSERT_EQ(CreateDebugWindow(1), 1);
    EXPECT_TRUE(GetStartupReport().empty()) << "the window took the lines";
    DebugLog(5, "after\n");
    EXPECT_EQ(GetDebugWindowText(), "# one\r\n# two\r\nafter\r\n");
    EXPECT_EQ(forwarded, (std::vector<std::string>{"# one\n", "# two\n", "after\n"}));
    Pump();
    EXPECT_EQ(LogWindowShownText(g_hDebugWnd), "# one\n# two\nafter\n");
}

TEST_F(DebugWindowTest, ManyAppendsInOneTurnGiveOneRefreshAndHiddenGivesNone) {
    ASSERT_EQ(CreateDebugWindow(1), 1);
    Pump();
    const uint32_t before = LogWindowRefreshCount(g_hDebugWnd);
    const std::string line = IconvUtf8ToCp936("中文 line\n");
    for (int i = 0; i < 10000; ++i) AppendDebugWindowText(line.c_str());
    Pump();
    EXPECT_EQ(LogWindowRefreshCount(g_hDebugWnd), before + 1);
    std::string expected;
    for (uint32_t i = 1; i < GetDebugWindowLineCount(); ++i) expected += "中文 line\n";
    EXPECT_EQ(LogWindowShownText(g_hDebugWnd), expected);

    HideDebugWindow();
    Pump();
    const uint32_t hidden = LogWindowRefreshCount(g_hDebugWnd);
    AppendDebugWindowText("while hidden\n");
    Pump();
    EXPECT_EQ(LogWindowRefreshCount(g_hDebugWnd), hidden);
    ShowDebugWindow();
    Pump();
    EXPECT_EQ(LogWindowRefreshCount(g_hDebugWnd), hidden + 1);
    EXPECT_NE(LogWindowShownText(g_hDebugWnd).find("while hidden"), std::string::npos);
}

TEST_F(DebugWindowTest, DestroyingTheMainWindowTakesItAndItsSink) {
    ASSERT_EQ(CreateDebugWindow(1), 1);
    const WindowId id = g_hDebugWnd;
    DestroyWindow(g_hWnd);
    g_hWnd = 0;
    EXPECT_EQ(g_hDebugWnd, 0u);
    EXPECT_EQ(LogWindowGetWidget(id), nullptr);
    EXPECT_EQ(DebugLogHasSink(), 0);
    g_nDebugLevel = 5;
    DebugLog(5, "after the window\n");
    std::thread([] { DebugLog(5, "from a thread\n"); }).join();
}

TEST_F(DebugWindowTest, OtherThreadsNeverWaitAndTheirLinesAreBounded) {
    ASSERT_EQ(CreateDebugWindow(1), 1);
    g_nDebugLevel = 5;
    std::thread worker([] {
        for (int i = 0; i < 5000; ++i) DebugLog(5, "t%d\n", i);
    });
    worker.join();  // the main thread does not serve the window meanwhile: no wait between them
    Pump();
    // The first 1,000 texts, then the warning, under the 200-line rule: texts 800..999 leave 201
    // lines, so the warning empties the text first and stands alone.
    EXPECT_EQ(GetDebugWindowText(), "[WARNING] 4000 log lines of another thread dropped\r\n");
    DebugLog(5, "next\n");
    EXPECT_EQ(GetDebugWindowText(), "[WARNING] 4000 log lines of another thread dropped\r\nnext\r\n");
}

}  // namespace
