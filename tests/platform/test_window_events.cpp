// Qt events at the main window become queued messages: close, activation, paint, move, keys,
// characters, mouse and the menu loop. The same key events reach the input layer's key state.
#include <gtest/gtest.h>

#include <QAction>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>

#include "foundation/cp936.h"
#include "platform/input_devices.h"
#include "platform/qt_display.h"
#include "test_window_fixture.h"

namespace {

using WindowEvents = MainWindowTest;

const char* Title() { return "晨星互动剧本工坊２"_cp936; }

// Delivers the key straight to the widget through sendEvent, which handles it before returning, so
// the event can live on the stack. The window's answer goes through the message queue, so a caller
// must Pump() before it can see the messages with Take().
void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = QString(),
             bool autoRepeat = false) {
    QKeyEvent e(type, key, mods, text, autoRepeat);
    QApplication::sendEvent(w, &e);
}

TEST_F(WindowEvents, ShowingHandsTheActivationToTheProcedureAtOnce) {
    Create(Title());
    // Create() pumps afterwards; the activation was dispatched inside WindowShow already, first.
    bool bActive = false;
    // Any matching record is enough: Create() has already pumped, so the list also holds whatever
    // else showing the window produced.
    for (const RecordedMessage& m : Take())
        if (m.uMsg == WM_ACTIVATE && m.wParam == WA_ACTIVE) bActive = true;
    EXPECT_TRUE(bActive);
    EXPECT_EQ(WindowIsActive(hWnd), 1);
    // Another window takes the activation: WM_ACTIVATE 0; coming back: 1.
    QWidget other;
    ASSERT_TRUE(InputTestActivate(&other));
    Pump();
    std::vector<RecordedMessage> got = Take();
    ASSERT_TRUE(std::any_of(got.begin(), got.end(), [](auto& m) { return m.uMsg == WM_ACTIVATE && m.wParam == 0; }));
    ASSERT_EQ(WindowRaise(hWnd), 1);
    // Waits for the window's own state first, because activation can come back from the platform
    // some time after the request; only then is the matching message pumped and looked for.
    ASSERT_TRUE(InputTestWaitFor([&] { return WindowIsActive(hWnd) == 1; }));
    Pump();
    got = Take();
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](auto& m) { return m.uMsg == WM_ACTIVATE && m.wParam == 1; }));
}

TEST_F(WindowEvents, TheCloseButtonOnlyAsksTheProcedure) {
    Create(Title());
    Take();
    // QWidget::close() returns false when the close event is ignored, which is what keeps the
    // widget visible for the checks below.
    EXPECT_FALSE(WindowGetWidget(hWnd)->close()) << "Qt's own close is refused";
    Pump();
    // The whole list is compared, so a second WM_CLOSE or a WM_DESTROY would fail here. The
    // recording procedure does nothing on WM_CLOSE, so the window must survive the request.
    EXPECT_EQ(TakeNumbers(), (std::vector<uint32_t>{WM_CLOSE}));
    EXPECT_EQ(IsWindow(hWnd), 1);
    EXPECT_TRUE(WindowGetWidget(hWnd)->isVisible());
}

TEST_F(WindowEvents, KeysGiveVirtualKeyMessages) {
    Create(Title());
    QWidget* w = WindowGetWidget(hWnd);
    // One key with the modifiers sent to Qt, then what must come out: the message numbers for
    // press and release and the virtual key both carry in wParam.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        uint32_t down, up;
        uint64_t vk;
    };
    std::vector<Case> cases;
    // The function keys are consecutive in Qt and in the virtual-key codes, so one offset serves
    // both: i = 2 pairs Key_F3 with VK_F1 + 2. i = 9 would be F10, which is left out here because
    // it arrives as a system key and has its own row below.
    for (int i = 0; i < 12; ++i)
        if (i != 9) cases.push_back({Qt::Key_F1 + i, Qt::NoModifier, WM_KEYDOWN, WM_KEYUP, VK_F1 + static_cast<uint64_t>(i)});
    cases.push_back({Qt::Key_F10, Qt::NoModifier, WM_SYSKEYDOWN, WM_SYSKEYUP, VK_F10});
    cases.push_back({Qt::Key_F4, Qt::AltModifier, WM_SYSKEYDOWN, WM_SYSKEYUP, VK_F4});
    cases.push_back({Qt::Key_Left, Qt::NoModifier, WM_KEYDOWN, WM_KEYUP, VK_LEFT});
    cases.push_back({Qt::Key_Escape, Qt::NoModifier, WM_KEYDOWN, WM_KEYUP, VK_ESCAPE});
    // The keypad modifier is what tells this 5 from the one in the digit row: the result is
    // VK_NUMPAD0 + 5, not the character code '5'.
    cases.push_back({Qt::Key_5, Qt::KeypadModifier, WM_KEYDOWN, WM_KEYUP, VK_NUMPAD0 + 5});
    cases.push_back({Qt::Key_Shift, Qt::ShiftModifier, WM_KEYDOWN, WM_KEYUP, VK_SHIFT});
    for (const Case& c : cases) {
        // Empties the record so that the size check below counts this key alone.
        Take();
        SendKey(w, QEvent::KeyPress, c.key, c.mods);
        SendKey(w, QEvent::KeyRelease, c.key, c.mods);
        Pump();
        std::vector<RecordedMessage> got = Take();
        // SendKey passes no text here, so a press and a release give exactly two messages and no
        // WM_CHAR between them.
        ASSERT_EQ(got.size(), 2u) << "key " << c.key;
        EXPECT_EQ(got[0].uMsg, c.down) << "key " << c.key;
        EXPECT_EQ(got[0].wParam, c.vk) << "key " << c.key;
        EXPECT_EQ(got[0].lParam & 0xFFFF, 1) << "repeat count";
        EXPECT_EQ(got[1].uMsg, c.up) << "key " << c.key;
        EXPECT_EQ(got[1].wParam, c.vk);
        // The 1 is widened to 64 bits before the shift, as bit 31 does not fit a positive int and
        // lParam is 64 bits wide.
        EXPECT_NE(got[1].lParam & (int64_t{1} << 31), 0) << "release bit";
    }
    // An auto-repeat marks the key as down before.
    Take();
    // A single press with the auto-repeat flag and no release, so one message is due; bit 30 of
    // its lParam is the previous key state.
    SendKey(w, QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier, QString(), true);
    Pump();
    std::vector<RecordedMessage> got = Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].lParam & (int64_t{1} << 30), 0);
}

TEST_F(WindowEvents, TypedTextGivesCp936BytesAsCharacters) {
    Create(Title());
    QWidget* w = WindowGetWidget(hWnd);
    Take();
    SendKey(w, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Key code 0 stands for text without a key of its own: it must give characters but no
    // WM_KEYDOWN.
    SendKey(w, QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("中"));
    SendKey(w, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    SendKey(w, QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"));  // no CP936 form
    Pump();
    std::vector<std::pair<uint32_t, uint64_t>> got;
    for (const RecordedMessage& m : Take()) got.emplace_back(m.uMsg, m.wParam);
    // Characters follow their key press: 'A' is the virtual key, 'a' the typed character. A
    // double-byte character becomes two WM_CHAR messages, lead byte first, so "中" gives 0xD6 then
    // 0xD0. The last press adds nothing at all, neither a key nor a substitute character.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint64_t>>{
                       {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_CHAR, 0xD6}, {WM_CHAR, 0xD0},
                       {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 0x0D}}));
    // Committed by the input method (enabled for text entry).
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 1), 1);
    EXPECT_TRUE(w->testAttribute(Qt::WA_InputMethodEnabled));
    QInputMethodEvent ime;
    ime.setCommitString(QString::fromUtf8("中文"));
    QApplication::sendEvent(w, &ime);
    Pump();
    std::vector<uint64_t> bytes;
    // Looks at WM_CHAR alone, so other messages caused by switching the input method on do not
    // disturb the byte comparison.
    for (const RecordedMessage& m : Take())
        if (m.uMsg == WM_CHAR) bytes.push_back(m.wParam);
    EXPECT_EQ(bytes, (std::vector<uint64_t>{0xD6, 0xD0, 0xCE, 0xC4}));
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 0), 1);
    EXPECT_FALSE(w->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(WindowEvents, KeysAlsoReachTheInputLayer) {
    Create(Title());
    InputContext* ctx = InputCreateContext();
    ASSERT_NE(ctx, nullptr);
    InputDevice* kb = InputCreateDevice(ctx, INPUT_DEVICE_KEYBOARD, WindowGetWidget(hWnd));
    ASSERT_NE(kb, nullptr);
    ASSERT_EQ(InputAcquireDevice(kb), 1);
    // No release follows, so the key is still held when the state is read below.
    SendKey(WindowGetWidget(hWnd), QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    Pump();
    uint8_t keys[256];
    ASSERT_EQ(InputReadKeys(kb, keys), INPUT_READ_OK);
    // The table is not indexed by virtual key: F2 is looked up at 0x3C, while VK_F2 is 0x71.
    EXPECT_EQ(keys[0x3C], 0x80) << "F2 is down in the key state";
    // The device is released before the context it was created from.
    InputReleaseDevice(kb);
    InputReleaseContext(ctx);
}

TEST_F(WindowEvents, MouseOverTheClientGivesCursorThenMoveAndButtons) {
    Create(Title());
    QWidget* game = DisplayWindowWidget(WindowGetDisplay(hWnd));
    ASSERT_NE(game, nullptr);
    Take();
    // Sends to the display widget, not the main window, so the points are relative to the picture.
    // b is the button that changed and bs the buttons held afterwards: a release names its button
    // in b but has it no longer in bs, which is why the expected key flags are 0 on release.
    auto send = [&](QEvent::Type t, QPointF p, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(t, p, game->mapToGlobal(p), b, bs, Qt::NoModifier);
        QApplication::sendEvent(game, &e);
    };
    send(QEvent::MouseMove, QPointF(10, 20), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, QPointF(100, 200), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(-5, -7), Qt::NoButton, Qt::LeftButton);  // under capture, outside
    send(QEvent::MouseButtonRelease, QPointF(-5, -7), Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, QPointF(639, 479), Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, QPointF(639, 479), Qt::RightButton, Qt::NoButton);
    Pump();
    struct Want {
        uint32_t uMsg;
        int x, y;
        uint64_t keys;
    };
    // Six events make eight messages: each of the two moves is preceded by a WM_SETCURSOR, and
    // each button event gives one message. The zeros in the WM_SETCURSOR rows are not compared,
    // since the loop checks those messages separately.
    const Want want[] = {
        {WM_SETCURSOR, 0, 0, 0},          {WM_MOUSEMOVE, 10, 20, 0},
        {WM_LBUTTONDOWN, 100, 200, MK_LBUTTON}, {WM_SETCURSOR, 0, 0, 0},
        {WM_MOUSEMOVE, -5, -7, MK_LBUTTON}, {WM_LBUTTONUP, -5, -7, 0},
        {WM_RBUTTONDOWN, 639, 479, MK_RBUTTON}, {WM_RBUTTONUP, 639, 479, 0},
    };
    std::vector<RecordedMessage> got = Take();
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].uMsg, want[i].uMsg) << i;
        // WM_SETCURSOR carries no point: wParam is the window, the low word of lParam the hit-test
        // code and the high word the mouse message that caused it.
        if (want[i].uMsg == WM_SETCURSOR) {
            EXPECT_EQ(got[i].wParam, hWnd);
            EXPECT_EQ(got[i].lParam & 0xFFFF, HTCLIENT);
            EXPECT_EQ(static_cast<uint32_t>(got[i].lParam >> 16), WM_MOUSEMOVE);
            continue;
        }
        EXPECT_EQ(PointParamX(got[i].lParam), want[i].x) << i;
        EXPECT_EQ(PointParamY(got[i].lParam), want[i].y) << i;
        // Matters for the point (-5, -7): if the packed value were sign-extended to 64 bits, the
        // upper half would be all ones instead of 0.
        EXPECT_EQ(got[i].lParam >> 32, 0) << "only the low 32 bits carry the point";
        EXPECT_EQ(got[i].wParam, want[i].keys) << i;
    }
}

TEST_F(WindowEvents, AMenuChoiceComesAfterTheMenuLoop) {
    Create(Title());
    QMenuBar* bar = WindowGetWidget(hWnd)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QMenu* game = bar->actions().at(0)->menu();
    ASSERT_NE(game, nullptr);
    QAction* exitItem = nullptr;
    // The action's data holds the command number, the same value WM_COMMAND must bring back in
    // wParam.
    for (QAction* a : game->actions())
        if (a->data().toUInt() == 40006) exitItem = a;
    ASSERT_NE(exitItem, nullptr);
    Take();
    // popup() returns at once, unlike exec(), so the test itself can wait for the menu, choose in
    // it and wait for it to close.
    game->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    ASSERT_TRUE(InputTestWaitFor([&] { return game->isVisible(); }));
    game->setActiveAction(exitItem);
    QTest::keyClick(game, Qt::Key_Return);
    ASSERT_TRUE(InputTestWaitFor([&] { return !game->isVisible(); }));
    Pump();
    std::vector<RecordedMessage> got = Take();
    // Keeps just the three menu-related numbers; whatever else the window receives while the menu
    // opens and closes has no part in the order checked here.
    got.erase(std::remove_if(got.begin(), got.end(),
                             [](auto& m) {
                                 return m.uMsg != WM_ENTERMENULOOP && m.uMsg != WM_EXITMENULOOP && m.uMsg != WM_COMMAND;
                             }),
              got.end());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].uMsg, WM_ENTERMENULOOP);
    EXPECT_EQ(got[1].uMsg, WM_EXITMENULOOP);
    EXPECT_EQ(got[2].uMsg, WM_COMMAND);
    EXPECT_EQ(got[2].wParam, 40006u);
    // A popup opened and closed without a choice is one loop without a command.
    game->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    ASSERT_TRUE(InputTestWaitFor([&] { return game->isVisible(); }));
    // Hiding the menu directly triggers no action, so the loop must still end but no WM_COMMAND
    // may follow.
    game->hide();
    Pump();
    std::vector<uint32_t> numbers;
    for (const RecordedMessage& m : Take())
        if (m.uMsg == WM_ENTERMENULOOP || m.uMsg == WM_EXITMENULOOP || m.uMsg == WM_COMMAND) numbers.push_back(m.uMsg);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));
}

TEST_F(WindowEvents, ExposeGivesPaintButTheLayersOwnRepaintDoesNot) {
    Create(Title());
    Take();
    QWidget* w = WindowGetWidget(hWnd);
    w->hide();
    Pump();
    w->show();
    // The predicate pumps by itself and reads a copy of s_messages instead of calling Take(), so
    // what one poll recorded is still there for the next.
    ASSERT_TRUE(InputTestWaitFor([&] {
        Pump();
        auto got = s_messages;
        return std::any_of(got.begin(), got.end(), [](auto& m) { return m.uMsg == WM_PAINT; });
    }));
    Take();
    // Both ways of painting are tried: update() schedules a paint that the Pump() below delivers,
    // repaint() paints before it returns.
    DisplayWindowWidget(WindowGetDisplay(hWnd))->update();  // what a present does
    DisplayWindowWidget(WindowGetDisplay(hWnd))->repaint();
    Pump();
    for (const RecordedMessage& m : Take()) EXPECT_NE(m.uMsg, WM_PAINT);
}

TEST_F(WindowEvents, MovingGivesTheClientOriginOnScreen) {
    Create(Title());
    Take();
    QWidget* w = WindowGetWidget(hWnd);
    // The two steps differ, 7 across and 5 down, so both coordinates change and by unequal
    // amounts.
    w->move(w->x() + 7, w->y() + 5);
    Pump();
    std::vector<RecordedMessage> got = Take();
    auto it = std::find_if(got.begin(), got.end(), [](auto& m) { return m.uMsg == WM_MOVE; });
    ASSERT_NE(it, got.end());
    WindowRect client{};
    ASSERT_EQ(WindowGetClientRect(hWnd, &client), 1);
    // The message carries the client area's corner and not the position given to move(), so the
    // expected value is read back from the window after the move.
    EXPECT_EQ(PointParamX(it->lParam), client.left);
    EXPECT_EQ(PointParamY(it->lParam), client.top);
}

}  // namespace
