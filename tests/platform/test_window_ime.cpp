// Text through the input method, headless: preedits shown by the window's own composition overlay,
// commits as CP936 character messages, characters outside the code page refused, and nothing taken
// while the input method is off or being reset.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include <stdexcept>
#include <vector>

#include "foundation/cp936.h"
#include "platform/qt_display.h"
#include "test_window_fixture.h"
#include "tests/support/iconv_ref.h"

namespace {

using WindowIme = MainWindowTest;

// Sends a preedit with no commit string. The caret is a character offset into the text, and the
// attribute's length of 1 makes the cursor visible, as Qt treats length 0 as hidden.
void SendPreedit(QWidget* w, const QString& text, int caret) {
    QList<QInputMethodEvent::Attribute> attrs;
    attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, caret, 1, QVariant());
    QInputMethodEvent e(text, attrs);
    QApplication::sendEvent(w, &e);
}
void SendCommit(QWidget* w, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

// Keeps the WM_CHAR values in order, one entry per byte, so a double-byte character takes two
// entries.
std::vector<uint64_t> Chars(const std::vector<RecordedMessage>& got) {
    std::vector<uint64_t> out;
    for (const RecordedMessage& m : got)
        if (m.uMsg == WM_CHAR) out.push_back(m.wParam);
    return out;
}

// The reset hook takes no arguments, so the window it commits to is passed through this variable,
// which must be set before the hook can run.
WindowId s_hWnd = 0;
void CommittingReset() {
    SendCommit(WindowGetWidget(s_hWnd), QString::fromUtf8("你好"));
}

TEST_F(WindowIme, APreeditShowsAtTheCompositionPointAndACommitBecomesCp936Bytes) {
    Create("ime");
    QWidget* w = WindowGetWidget(hWnd);
    QWidget* game = DisplayWindowWidget(WindowGetDisplay(hWnd));
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 1), 1);
    ASSERT_EQ(WindowSetCompositionFont(hWnd, 22, 700, "宋体"_cp936), 1);
    ASSERT_EQ(WindowSetCompositionPos(hWnd, 56, 216), 1);
    Take();
    SendPreedit(w, "ni", 2);
    Pump();
    // A preedit is only a proposal: it is drawn by the overlay but must not reach the procedure as
    // characters.
    EXPECT_TRUE(Chars(Take()).empty());
    WindowComposition c{};
    ASSERT_EQ(WindowGetComposition(hWnd, &c), 1);
    EXPECT_TRUE(c.bVisible);
    EXPECT_EQ(c.strText, "ni");
    EXPECT_EQ(c.nCaret, 2);
    // The composition point was given in picture coordinates, while the overlay's rectangle is in
    // the main window's, so the point is mapped before comparing.
    const QPoint at = game->mapTo(w, QPoint(56, 216));
    EXPECT_EQ(c.rc.left, at.x());
    EXPECT_EQ(c.rc.top, at.y());
    const QFont font = w->inputMethodQuery(Qt::ImFont).value<QFont>();
    EXPECT_EQ(font.pixelSize(), 22);
    EXPECT_TRUE(font.bold());
    const QRect r = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The caret stands after both letters, so the cursor rectangle begins one width of "ni" to the
    // right of the composition point.
    EXPECT_EQ(r.x(), at.x() + QFontMetrics(font).horizontalAdvance("ni"));
    EXPECT_EQ(r.y(), at.y());
    EXPECT_EQ(r.height(), 24);
    // Enter taken by the input method during the preedit gives no character.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(w, &enter);
    Pump();
    EXPECT_TRUE(Chars(Take()).empty());
    // The commit: both characters' bytes in order, and the overlay goes.
    SendCommit(w, QString::fromUtf8("你好"));
    Pump();
    // The bytes are checked twice, from the window and from iconv, so the expected list is
    // confirmed by a converter other than the window's.
    const std::string ref = IconvUtf8ToCp936("你好");
    EXPECT_EQ(Chars(Take()), (std::vector<uint64_t>{0xC4, 0xE3, 0xBA, 0xC3}));
    EXPECT_EQ(ref, "\xC4\xE3\xBA\xC3");
    ASSERT_EQ(WindowGetComposition(hWnd, &c), 1);
    EXPECT_FALSE(c.bVisible);
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 0), 1);
}

TEST_F(WindowIme, CharactersWithoutACp936FormAreRefused) {
    Create("ime");
    QWidget* w = WindowGetWidget(hWnd);
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 1), 1);
    Take();
    // The literal is split after each \x80 because a hex escape takes in every hex digit that
    // follows: "\x80b" would be read as one oversized escape, and "b" and "c" are both hex digits.
    const char* text = "a\xF0\x9F\x98\x80" "b\xF0\xA0\x80\x80" "c";
    EXPECT_THROW(IconvUtf8ToCp936("\xF0\x9F\x98\x80"), std::exception);
    EXPECT_THROW(IconvUtf8ToCp936("\xF0\xA0\x80\x80"), std::exception);
    SendCommit(w, QString::fromUtf8(text));
    // A lone NUL character must also give no WM_CHAR.
    SendCommit(w, QString(QChar(0)));
    Pump();
    // Refusal works per character: the two without a CP936 form drop out while their neighbours in
    // the same commit still arrive, in order.
    EXPECT_EQ(Chars(Take()), (std::vector<uint64_t>{'a', 'b', 'c'}));
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 0), 1);
}

TEST_F(WindowIme, NothingCountsWhileTheInputMethodIsOff) {
    Create("ime");
    QWidget* w = WindowGetWidget(hWnd);
    Take();
    // The input method was never enabled in this test, so neither the preedit nor the commit may
    // leave a trace.
    SendPreedit(w, "ni", 2);
    SendCommit(w, "ab");
    Pump();
    EXPECT_TRUE(Chars(Take()).empty());
    WindowComposition c{};
    ASSERT_EQ(WindowGetComposition(hWnd, &c), 1);
    EXPECT_FALSE(c.bVisible);
}

// Some plugins commit the preedit from inside their reset: the cancel drops that commit.
TEST_F(WindowIme, ACancelDropsWhatTheResetCommits) {
    Create("ime");
    s_hWnd = hWnd;
    QWidget* w = WindowGetWidget(hWnd);
    // The hook is replaced for the whole program, so the previous one is kept and put back at the
    // end.
    const WINDOWIMRESETFN previous = WindowSetInputMethodResetForTest(CommittingReset);
    // Both ways of ending a composition are tried: false cancels it with the input method left on,
    // true switches the input method off. Each pass enables it again first.
    for (bool bOff : {false, true}) {
        ASSERT_EQ(WindowEnableInputMethod(hWnd, 1), 1);
        Take();
        SendPreedit(w, "nihao", 5);
        if (bOff) ASSERT_EQ(WindowEnableInputMethod(hWnd, 0), 1);
        else ASSERT_EQ(WindowCancelComposition(hWnd), 1);
        Pump();
        EXPECT_TRUE(Chars(Take()).empty()) << bOff;
        WindowComposition c{};
        ASSERT_EQ(WindowGetComposition(hWnd, &c), 1);
        EXPECT_FALSE(c.bVisible) << bOff;
    }
    // Outside a cancel the same commit counts.
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 1), 1);
    Take();
    CommittingReset();
    Pump();
    // "你好" is two characters of two bytes each, hence four messages; this shows that the empty
    // results above come from the cancel and not from the hook's commit being ineffective.
    EXPECT_EQ(Chars(Take()).size(), 4u);
    WindowSetInputMethodResetForTest(previous);
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 0), 1);
}

// In full screen the picture is scaled into its band: the overlay and the candidates' rectangle
// follow the scaled composition point.
TEST_F(WindowIme, InFullScreenTheCompositionFollowsTheScaledPicture) {
    Create("ime");
    QWidget* w = WindowGetWidget(hWnd);
    DisplayWindow* display = WindowGetDisplay(hWnd);
    QWidget* game = DisplayWindowWidget(display);
    DisplayWindowSetFullscreen(display, true);
    Pump();
    // The offscreen screen's size, larger than the picture.
    const DisplayRect t = DisplayWindowTargetRect(display);
    const int tw = t.right - t.left, th = t.bottom - t.top;
    ASSERT_GT(tw, 640);
    // The target keeps the 4:3 shape of the 640 x 480 picture, so both axes scale alike; 800 x 600
    // would pass, as 800 * 3 = 600 * 4 = 2400.
    ASSERT_EQ(tw * 3, th * 4);
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 1), 1);
    ASSERT_EQ(WindowSetCompositionFont(hWnd, 22, 700, "宋体"_cp936), 1);
    ASSERT_EQ(WindowSetCompositionPos(hWnd, 56, 216), 1);
    SendPreedit(w, "ni", 1);
    Pump();
    WindowComposition c{};
    ASSERT_EQ(WindowGetComposition(hWnd, &c), 1);
    EXPECT_TRUE(c.bVisible);
    // Scales the point, then adds the band's offset, multiplying before the integer division to
    // keep precision. With an 800 x 600 target, (56, 216) becomes (70, 270) from the target's
    // corner.
    const QPoint at = game->mapTo(w, QPoint(t.left + 56 * tw / 640, t.top + 216 * th / 480));
    EXPECT_EQ(c.rc.left, at.x());
    EXPECT_EQ(c.rc.top, at.y());
    const QFont font = w->inputMethodQuery(Qt::ImFont).value<QFont>();
    const QRect r = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The caret is 1 this time, so only the width of "n" lies before it.
    EXPECT_EQ(r.x(), at.x() + QFontMetrics(font).horizontalAdvance("n"));
    EXPECT_EQ(r.y(), at.y());
    // The cursor height grows with the picture: 24 at a height of 480 becomes 30 at 600.
    EXPECT_EQ(r.height(), 24 * th / 480);
    SendCommit(w, "");
    ASSERT_EQ(WindowEnableInputMethod(hWnd, 0), 1);
    DisplayWindowSetFullscreen(display, false);
}

}  // namespace
