// The main window: geometry, title, icon, menu 101, the ways it goes, and its timers.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "foundation/cp936.h"
#include "platform/input_devices.h"
#include "platform/qt_display.h"
#include "platform/timers.h"
#include "platform/window_text.h"
#include "resources/program_resources.h"
#include "test_window_fixture.h"
#include "tests/support/iconv_ref.h"

namespace {

using MainWindow = MainWindowTest;

// The title in CP936 bytes, the form in which the window calls take and return text.
const char* Title() { return "晨星互动剧本工坊２"_cp936; }

TEST_F(MainWindow, ClientIs640x480BelowTheMenuBarAndTheWindowIsCentred) {
    Create(Title());
    WindowRect client{}, frame{}, area{};
    ASSERT_EQ(WindowGetClientRect(hWnd, &client), 1);
    ASSERT_EQ(WindowGetFrameRect(hWnd, &frame), 1);
    ASSERT_EQ(DesktopGetAvailableRect(&area), 1);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    QMenuBar* bar = WindowGetWidget(hWnd)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isNativeMenuBar());
    EXPECT_TRUE(bar->isVisible());
    const QRect inner = WindowGetWidget(hWnd)->geometry();  // the window without its frame
    // The client rectangle and geometry() are both in screen coordinates, so their difference is
    // the height of what lies between them.
    EXPECT_EQ(client.top - inner.y(), bar->height()) << "the bar lies inside the window, above the client";
    EXPECT_EQ(client.left, inner.x());
    EXPECT_EQ(inner.height(), 480 + bar->height());
    // The centring uses the outer frame, not the 640x480 client, and the available desktop area,
    // whose left and top need not be 0.
    EXPECT_EQ(frame.left, area.left + (area.right - area.left - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2);
    const QWidget* w = WindowGetWidget(hWnd);
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowIcon().isNull());
}

TEST(WindowCentre, RoundsDown) {
    struct Case {
        WindowRect area;
        int w, h, x, y;
    };
    // In the third case the area is 924 wide, so x = 100 + (924 - 641) / 2 = 100 + 141 = 241, and
    // y = 30 + (738 - 481) / 2 = 30 + 128 = 158. In the fourth, (600 - 641) / 2 = -20.5 goes down
    // to -21, where plain integer division would give -20.
    const Case cases[] = {
        {{0, 0, 1920, 1200}, 646, 525, 637, 337},
        {{0, 0, 1921, 1201}, 640, 480, 640, 360},
        {{100, 30, 1024, 768}, 641, 481, 241, 158},
        {{0, 0, 600, 400}, 641, 481, -21, -41},  // larger than the screen: floor, not truncation
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        WindowCentreIn(c.area, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(MainWindow, TitleFromCp936RoundTripsAndDamagedBytesShowAsReplacement) {
    Create(Title());
    // The nine characters are spelled out as eighteen bytes, so the check does not lean on the
    // literal conversion that made the title.
    EXPECT_EQ(WindowGetTitle(hWnd), std::string("\xB3\xBF\xD0\xC7\xBB\xA5\xB6\xAF\xBE\xE7\xB1\xBE\xB9\xA4\xB7\xBB\xA3\xB2"));
    EXPECT_EQ(WindowGetWidget(hWnd)->windowTitle().toStdString(), "晨星互动剧本工坊２");
    // 81 is a lead byte that a space cannot complete, so it alone is replaced and the space stays.
    // D6 D0 is a whole character, and the final FF is replaced as well. EF BF BD is the
    // replacement character U+FFFD in UTF-8.
    ASSERT_EQ(WindowSetTitle(hWnd, "A\x81 \xD6\xD0\xFF"), 1);
    EXPECT_EQ(WindowGetWidget(hWnd)->windowTitle().toStdString(), "A\xEF\xBF\xBD 中\xEF\xBF\xBD");
}

TEST(EdgeText, Cp936ToUtf8WithReplacement) {
    struct Case {
        std::string cp936;
        std::string utf8;
    };
    // This converter marks damage with U+FFFD, while Cp936ToUtf8 puts a question mark. One bad
    // byte costs one mark and the scan resumes at the very next byte, so in the last case 7F
    // survives and the pair after it still converts.
    const Case cases[] = {
        {"\xD6\xD0", "中"},
        {"plain", "plain"},
        {"", ""},
        {"\xD6", "\xEF\xBF\xBD"},                             // a lead byte at the end
        {"\xD6\x20x", "\xEF\xBF\xBD x"},                      // a lead byte before a byte that cannot follow
        {"\xFF\xD6\xD0", "\xEF\xBF\xBD中"},
        {"\x81\x7F\xD6\xD0", "\xEF\xBF\xBD\x7F中"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp936ToUtf8Replacing(c.cp936), c.utf8) << c.utf8;
    // Every valid text converts as iconv does.
    const char* sample = "晨星互动剧本工坊２：中文，ＡＢＣ";
    EXPECT_EQ(Cp936ToUtf8Replacing(IconvUtf8ToCp936(sample)), sample);
}

TEST_F(MainWindow, Menu101TestPlayFourPopupsOrdinaryThreeSoundGrey) {
    Create(Title(), /*bTestPlay=*/true);
    EXPECT_EQ(MenuGetItemCount(hMenu), 4);
    // Positions count from 0, so 2 is the sound popup, third in the title list below.
    EXPECT_EQ(MenuIsEnabledByPosition(hMenu, 2), 0);
    EXPECT_EQ(MenuIsEnabledByPosition(hMenu, 0), 1);
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 57603), 0) << "save starts grey";
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 40046), 0) << "load starts grey";
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 40006), 1);
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 40014), 1);
    QMenuBar* bar = WindowGetWidget(hWnd)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles;
    for (QAction* a : bar->actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"游戏(&G)", "显示(&V)", "声音(&S)", "除错(&D)"}));
    char text[64];
    ASSERT_EQ(MenuGetItemText(hMenu, 40006, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), IconvUtf8ToCp936("  结束程式\tF12"));
    // An id the menu does not hold gives -1, which keeps it apart from 0 for an item that is
    // present but grey.
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 99999), -1);
    // The drive popup: rebuilt as radio items, the first checked.
    MenuId sound = MenuGetSubMenu(hMenu, 2);
    ASSERT_NE(sound, 0u);
    // The drive popup is the second entry of the sound popup. Item 40017 is its content from the
    // template, and lookups by id from the top menu reach down into it.
    MenuId drives = MenuGetSubMenu(sound, 1);
    ASSERT_NE(drives, 0u);
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 40017), 1);
    ASSERT_EQ(MenuRemoveAll(drives), 1);
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 40017), -1);
    // The ids are 40018 plus the drive letter's place counted from A = 0: D gives 40018 + 3 =
    // 40021 and E gives 40022. The checks below use the sums.
    ASSERT_EQ(MenuAppendRadioItem(drives, 40018 + 3, "D"), 1);
    ASSERT_EQ(MenuAppendRadioItem(drives, 40018 + 4, "E"), 1);
    ASSERT_EQ(MenuCheckItem(hMenu, 40021, 1), 1);
    // Checking the second item must clear the first without a call to uncheck it.
    ASSERT_EQ(MenuCheckItem(hMenu, 40022, 1), 1);
    EXPECT_EQ(MenuIsItemChecked(hMenu, 40021), 0) << "radio items exclude each other";
    EXPECT_EQ(MenuIsItemChecked(hMenu, 40022), 1);
    ASSERT_EQ(MenuSetItemText(hMenu, 40015, "声音ON"_cp936), 1);
    ASSERT_EQ(MenuGetItemText(hMenu, 40015, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), IconvUtf8ToCp936("声音ON"));
}

TEST_F(MainWindow, OrdinaryRunHasThreePopupsAndTheMenuDetachesAndComesBack) {
    Create(Title());
    EXPECT_EQ(MenuGetItemCount(hMenu), 3);
    EXPECT_EQ(MenuIsItemEnabled(hMenu, 40014), -1) << "the debug popup is gone";
    EXPECT_EQ(WindowGetMenu(hWnd), hMenu);
    // Menu 0 detaches the current menu. The window loses its menu bar widget, but the menu keeps
    // its id and can be attached again.
    ASSERT_EQ(WindowSetMenu(hWnd, 0), 1);
    EXPECT_EQ(WindowGetMenu(hWnd), 0u);
    EXPECT_EQ(MenuExists(hMenu), 1) << "a detached menu lives on";
    EXPECT_EQ(WindowGetWidget(hWnd)->findChild<QMenuBar*>(), nullptr);
    ASSERT_EQ(WindowSetMenu(hWnd, hMenu), 1);
    EXPECT_EQ(WindowGetMenu(hWnd), hMenu);
    WindowRect client{};
    ASSERT_EQ(WindowGetClientRect(hWnd, &client), 1);
    // The client must still be 480 high once the bar is back: the window grows by the bar, and the
    // picture does not shrink.
    EXPECT_EQ(client.bottom - client.top, 480);
    EXPECT_EQ(WindowSetMenu(hWnd, 12345), 0) << "no such menu";
}

TEST(MenuTemplate, MalformedTemplatesAreRefused) {
    InputTestApp();
    // Each level of a template is closed by an entry marked MENUITEM_END. Here neither the popup
    // nor its item carries the mark, so the entries run out with both levels open.
    const MenuTemplateItem noEnd[] = {{MENUITEM_POPUP, 0, "a"}, {0, 1, "x"}};
    // The level is closed properly, but the top level may hold only popups and this is a plain
    // item.
    const MenuTemplateItem itemAtTop[] = {{MENUITEM_END, 1, "x"}};
    // Both levels are closed after the second entry, so the third belongs nowhere.
    const MenuTemplateItem extra[] = {{MENUITEM_POPUP | MENUITEM_END, 0, "a"}, {MENUITEM_END, 1, "x"}, {0, 2, "y"}};
    EXPECT_EQ(MenuCreateFromTemplate(noEnd, 2), 0u);
    EXPECT_EQ(MenuCreateFromTemplate(itemAtTop, 1), 0u);
    EXPECT_EQ(MenuCreateFromTemplate(extra, 3), 0u);
    EXPECT_EQ(MenuCreateFromTemplate(nullptr, 0), 0u);
    size_t n = 0;
    EXPECT_EQ(GetMenuTemplate(102, &n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST_F(MainWindow, DestroyWindowSendsWmDestroyOnceThenTheWindowIsGone) {
    Create(Title());
    // Drops what was recorded while the window was created.
    Take();
    ASSERT_EQ(IsWindow(hWnd), 1);
    // Left in the queue on purpose, so that the destruction has a message to discard; the empty
    // queue is checked below.
    PostWindowMessage(hWnd, WM_USER, 0, 0);
    ASSERT_EQ(DestroyWindow(hWnd), 1);
    EXPECT_EQ(s_nDestroyCalls, 1);
    EXPECT_EQ(IsWindow(hWnd), 0);
    EXPECT_EQ(WindowGetMain(), 0u);
    // A second destroy is refused and must not reach the window procedure again, so the call count
    // stays at 1.
    EXPECT_EQ(DestroyWindow(hWnd), 0);
    EXPECT_EQ(s_nDestroyCalls, 1);
    EXPECT_EQ(PostWindowMessage(hWnd, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(MessageQueueCount(), 0u) << "its queued messages went with it";
    EXPECT_EQ(MenuExists(hMenu), 0) << "the attached menu went with it";
    EXPECT_EQ(IsWindow(0), 0);
    // The handle is dead by now, so the fixture must not keep it.
    hWnd = 0;
}

TEST_F(MainWindow, TimersGiveWmTimerWithTheirId) {
    Create(Title());
    ASSERT_EQ(SetWindowTimer(hWnd, 5, 10), 1);
    // The wait's own result is not checked. If no timer message came, the search below finds
    // nothing and the assertion there fails.
    InputTestWaitFor([&] {
        Pump();
        return std::any_of(s_messages.begin(), s_messages.end(), [](const RecordedMessage& m) {
            return m.uMsg == WM_TIMER;
        });
    });
    std::vector<RecordedMessage> got = Take();
    auto it = std::find_if(got.begin(), got.end(), [](const RecordedMessage& m) { return m.uMsg == WM_TIMER; });
    ASSERT_NE(it, got.end());
    EXPECT_EQ(it->wParam, 5u);
    EXPECT_EQ(KillWindowTimer(hWnd, 5), 1);
    EXPECT_EQ(KillWindowTimer(hWnd, 5), 0);
    // A tick may have been queued before the timer was killed. It is pumped out and dropped here,
    // so that anything seen in the next 60 ms, six periods of the timer, would be a new one.
    Pump();
    Take();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60) Pump();
    for (const RecordedMessage& m : Take()) EXPECT_NE(m.uMsg, WM_TIMER);
    EXPECT_EQ(SetWindowTimer(987654, 1, 10), 0) << "no such window";
}

TEST_F(MainWindow, DesktopDepthAndItsTestOverride) {
    InputTestApp();
    EXPECT_EQ(DesktopGetDepth(), QGuiApplication::primaryScreen()->depth());
    DesktopSetDepthForTest(8);
    EXPECT_EQ(DesktopGetDepth(), 8);
    // Depth 0 is no depth but removes the override, so the screen's real value shows again.
    DesktopSetDepthForTest(0);
    EXPECT_EQ(DesktopGetDepth(), QGuiApplication::primaryScreen()->depth());
}

TEST_F(MainWindow, OnlyOneMainWindow) {
    Create(Title());
    // The refused call must also leave the existing main window registered, which the next line
    // checks.
    EXPECT_EQ(WindowCreateMain("x", &Proc, 0, nullptr), 0u);
    EXPECT_EQ(WindowGetMain(), hWnd);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, FullScreenFillsTheScreenAndComesBackToTheFixedWindow) {
    Create("x");
    QWidget* w = WindowGetWidget(hWnd);
    DisplayWindow* display = WindowGetDisplay(hWnd);
    ASSERT_NE(display, nullptr);
    // Kept to compare with after the way back: the window must return to its old place as well as
    // its old size.
    const QRect windowed = w->geometry();
    DisplayWindowSetFullscreen(display, true);
    ASSERT_TRUE(InputTestWaitFor([&] { return w->isFullScreen(); }));
    // The full-screen state can be reported before the new geometry has arrived, so the test waits
    // for both. This result is ignored because the check below prints the actual rectangle on
    // failure.
    InputTestWaitFor([&] { return w->geometry() == QGuiApplication::primaryScreen()->geometry(); });
    EXPECT_EQ(w->geometry(), QGuiApplication::primaryScreen()->geometry());
    QWidget* game = DisplayWindowWidget(display);
    EXPECT_GT(game->width(), 640) << "the game area grows with the window";
    // The pointer maps through the picture's aspect-kept rectangle, not the whole game area: its
    // corner pixels are the picture's corners.
    const DisplayRect target = DisplayWindowTargetRect(display);
    const InputRect picture = InputGetPictureRect();
    EXPECT_EQ(picture.nLeft, target.left);
    EXPECT_EQ(picture.nTop, target.top);
    // One rectangle holds edges and the other holds sizes, hence the subtraction.
    EXPECT_EQ(picture.nWidth, target.right - target.left);
    EXPECT_EQ(picture.nHeight, target.bottom - target.top);
    struct Corner {
        int wx, wy, gx, gy;
    };
    // The right and bottom edges are exclusive, so the last pixel is one less. It must map to
    // 639,479 and not to 640,480, which would lie outside the picture.
    for (const Corner& c : {Corner{target.left, target.top, 0, 0},
                            Corner{target.right - 1, target.bottom - 1, 639, 479}}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(c.wx, c.wy), game->mapToGlobal(QPointF(c.wx, c.wy)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so the pointer can be read straight away
        // without pumping.
        QCoreApplication::sendEvent(game, &move);
        // A value no pointer inside the picture can have, so outputs left unwritten would fail the
        // check.
        int gx = -9, gy = -9;
        InputGetPointer(&gx, &gy);
        EXPECT_EQ(gx, c.gx) << c.wx << "," << c.wy;
        EXPECT_EQ(gy, c.gy) << c.wx << "," << c.wy;
    }
    DisplayWindowSetFullscreen(display, false);
    ASSERT_TRUE(InputTestWaitFor([&] { return !w->isFullScreen(); }));
    InputTestWaitFor([&] { return w->geometry() == windowed; });
    EXPECT_EQ(w->geometry(), windowed);
    // Full screen needs the size limits lifted, so they have to be set again on the way back.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    WindowRect client{};
    ASSERT_EQ(WindowGetClientRect(hWnd, &client), 1);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
}

}  // namespace
