/*
 * Runs the program's one main window on Qt and turns what happens to it into queued window
 * messages. Qt events reach MainWindow's handlers, or its event filter for the game widget and the
 * native window, and leave through Post; keys that come back to WindowDefaultProc drive the
 * keyboard's menu mode. The shared state is g_Main, which WindowCreateMain fills and DestroyWindow
 * clears. Calls that take a window id check it through Widget, which answers null as soon as
 * destruction begins. Nothing here is locked, so it all belongs on Qt's GUI thread.
 */
#include "platform/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/input_devices.h"
#include "platform/input_keymap.h"
#include "platform/log_window.h"
#include "platform/message_queue.h"
#include "platform/display_text.h"
#include "platform/qt_display.h"
#include "platform/text_encoding.h"
#include "platform/timers.h"
#include "platform/window_keys.h"
#include "platform/window_menu_events.h"
#include "platform/window_text.h"

namespace {

class MainWindow;

// State of the one main window, reset by assigning a fresh value. The QPointer members turn null
// when Qt deletes their widget; display is a plain pointer that DestroyWindow frees. In the
// activation fields -1 means no state yet, so the first real state, 0 or 1, always counts as a
// change.
struct MainWindowState {
    WindowId id = 0;
    QPointer<MainWindow> widget;
    DisplayWindow* display = nullptr;
    QPointer<QWidget> game;  // the display's game-area widget, held as a plain widget
    MenuId hMenu = 0;
    // Set at the start of DestroyWindow; from then on Post drops messages and Widget answers null.
    bool bDestroying = false;
    bool bCentred = false;
    int nLastActive = -1;     // last WM_ACTIVATE state queued
    int nHoldActivation = 0;  // while above 0, activation changes are not queued (WindowHoldActivation)
    int nHeldActive = -1;     // the state seen last while held
    int nLastAppActive = -1;  // last WM_ACTIVATEAPP state queued
    QRect rcComposition;      // in the main window's coordinates
    QFont compositionFont;
    int nCompositionX = 0, nCompositionY = 0;  // the composition point in game pixels
    bool bCancelling = false;  // commits the input method makes while it is reset are dropped
    QPointer<QWidget> overlay;
    // Popups shown and not yet hidden. It can touch 0 while the loop still runs, until the
    // deferred check ends it.
    int nOpenPopups = 0;
    bool bInMenuLoop = false;
    // Items chosen inside the menu loop, kept until its WM_EXITMENULOOP is queued.
    std::vector<uint32_t> pendingCommands;
    bool bMenuMode = false;    // entered by the keyboard (the Alt pair, Alt+letter or F10)
    bool bAltPending = false;  // Alt went down and no other key since
};
MainWindowState g_Main;
int g_nDepthOverride = 0;

// Drops messages while no window is registered and during destruction, so events Qt raises while
// the widgets are built or torn down never reach the procedure.
void Post(uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    if (g_Main.id && !g_Main.bDestroying) PostWindowMessage(g_Main.id, uMsg, wParam, lParam);
}

// Queues changes only: a state equal to the last one queued is dropped, and under a hold the
// newest state is just remembered.
void PostActivate(int bActive) {
    if (g_Main.nHoldActivation > 0) {
        g_Main.nHeldActive = bActive;
        return;
    }
    if (g_Main.nLastActive == bActive) return;
    g_Main.nLastActive = bActive;
    Post(WM_ACTIVATE, bActive ? WA_ACTIVE : WA_INACTIVE, 0);
}

void PostAppActive(int bActive) {
    if (g_Main.nLastAppActive == bActive) return;
    g_Main.nLastAppActive = bActive;
    Post(WM_ACTIVATEAPP, bActive ? 1 : 0, 0);
}

// The menu loop: one WM_ENTERMENULOOP when the first popup opens, one WM_EXITMENULOOP when the last
// one has closed (checked once the event at hand is done, so that moving from one popup of the bar to
// the next stays one loop), and the chosen item's WM_COMMAND after the exit.
void PlaceMenuBar();

// Does nothing while a popup is open or once the loop has ended, so the calls scheduled by
// OnMenuEvent and EnterMenuMode may overlap.
void EndMenuLoopIfClosed() {
    if (!g_Main.bInMenuLoop || g_Main.nOpenPopups > 0) return;
    g_Main.bInMenuLoop = false;
    if (g_Main.bMenuMode) {
        // Cleared before PlaceMenuBar, which reads it to hide the bar again in full screen.
        g_Main.bMenuMode = false;
        PlaceMenuBar();
    }
    Post(WM_EXITMENULOOP, 0, 0);
    std::vector<uint32_t> commands;
    commands.swap(g_Main.pendingCommands);
    // WM_COMMAND carries the low 16 bits of the id: 0x12345 arrives as 0x2345.
    for (uint32_t id : commands) Post(WM_COMMAND, id & 0xFFFF, 0);
}

void OnMenuEvent(MenuEventKind kind, uint32_t dwId) {
    switch (kind) {
        case MENUEVENT_SHOW:
            // Moving along the bar takes the count from 1 to 0 and back to 1, but bInMenuLoop is
            // still set then, so no second WM_ENTERMENULOOP goes out.
            if (++g_Main.nOpenPopups == 1 && !g_Main.bInMenuLoop) {
                g_Main.bInMenuLoop = true;
                Post(WM_ENTERMENULOOP, 0, 0);
            }
            break;
        case MENUEVENT_HIDE:
            // The first test keeps a hide without a matching show from taking the count below 0.
            if (g_Main.nOpenPopups > 0 && --g_Main.nOpenPopups == 0)
                QTimer::singleShot(0, []() { EndMenuLoopIfClosed(); });
            break;
        case MENUEVENT_CHOSEN:
            // Holding the choice back gives the same order whether it is reported before or after
            // the popup hides. Outside a loop there is no exit to wait for.
            if (g_Main.bInMenuLoop) g_Main.pendingCommands.push_back(dwId);
            else Post(WM_COMMAND, dwId & 0xFFFF, 0);
            break;
    }
}

// Key messages: Alt held or F10 makes the system form.
void PostKey(QKeyEvent* e, bool bDown) {
    // The keypad flag goes along with the key, as Qt uses the same key code for a digit on the
    // keypad and on the main row. A key without a virtual code sends nothing.
    const uint32_t vk = VirtualKeyFromQtKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (vk == 0) return;
    // Alt's own key is tested besides the modifier, so its press and release take the system form
    // whichever way Qt reports the modifier for them.
    const bool bAlt = (e->modifiers() & Qt::AltModifier) != 0 || vk == VK_MENU;
    const bool bSys = bAlt || vk == VK_F10;
    const int dik = InputKeyFromEvent(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0, e->nativeScanCode(),
                                      InputPlatformHasScanCodes());
    // Builds lParam: repeat count 1, the scan code from bit 16, the extended flag in bit 24, Alt
    // in 29, key was down before in 30, release in 31. A dik of 0xC8 gives scan code 0x48 plus the
    // extended bit, so a first press without Alt is 0x01480001 and its release 0xC1480001.
    uint32_t l = 1;
    if (dik >= 0) {
        l |= static_cast<uint32_t>(dik & 0x7F) << 16;
        if (dik & 0x80) l |= 1u << 24;
    }
    // F10 alone takes the system form without this bit.
    if (bAlt) l |= 1u << 29;
    if (!bDown || e->isAutoRepeat()) l |= 1u << 30;
    if (!bDown) l |= 1u << 31;
    uint32_t msg = bDown ? (bSys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (bSys ? WM_SYSKEYUP : WM_KEYUP);
    // Widened from an unsigned value, so a release stays positive; test bit 31, not the sign.
    Post(msg, vk, static_cast<int64_t>(l));
}

// WM_CHAR per CP936 byte of each character; a character without a form gives none.
void PostChars(const QString& text) {
    // UTF-32 keeps a character beyond the 16-bit range in one piece instead of two surrogates that
    // could not be converted alone.
    const std::u32string chars = text.toStdU32String();
    for (char32_t ch : chars) {
        if (ch == 0x7F || ch == 0) continue;
        std::string utf8 = QString::fromUcs4(&ch, 1).toStdString();
        std::string cp;
        if (!Utf8ToCp936Exact(utf8, &cp)) continue;
        // A two-byte character makes two messages, lead byte first: "中" gives 0xD6, then 0xD0. The
        // cast stops bytes from 0x80 up from being sign-extended.
        for (char b : cp) Post(WM_CHAR, static_cast<uint8_t>(b), 1);
    }
}

// Qt's buttons() holds the state after the event, so a press includes its own button and a release
// does not.
uint64_t MouseKeys(QMouseEvent* e) {
    uint64_t w = 0;
    if (e->buttons() & Qt::LeftButton) w |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) w |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) w |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) w |= MK_CONTROL;
    return w;
}

// Maps a position in the game widget to game pixels through the current picture rectangle.
// Rounding down matters left of and above the widget: -0.5 becomes -1, not 0, which would count as
// inside.
int64_t MousePoint(QMouseEvent* e) {
    const QPointF p = e->position();
    int gx = 0, gy = 0;
    InputWindowToGame(InputGetPictureRect(), static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())),
                      &gx, &gy);
    return MakePointParam(gx, gy);
}

void PostMouse(QMouseEvent* e) {
    const int64_t l = MousePoint(e);
    switch (e->type()) {
        case QEvent::MouseMove:
            // The cursor message goes ahead of each move; its lParam holds the hit code in the low
            // word and the mouse message in the high word.
            Post(WM_SETCURSOR, g_Main.id, HTCLIENT | (static_cast<int64_t>(WM_MOUSEMOVE) << 16));
            Post(WM_MOUSEMOVE, MouseKeys(e), l);
            break;
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so it has to count as a press or
        // the second click would be lost.
        case QEvent::MouseButtonDblClick:
            if (e->button() == Qt::LeftButton) Post(WM_LBUTTONDOWN, MouseKeys(e), l);
            else if (e->button() == Qt::RightButton) Post(WM_RBUTTONDOWN, MouseKeys(e), l);
            break;
        case QEvent::MouseButtonRelease:
            if (e->button() == Qt::LeftButton) Post(WM_LBUTTONUP, MouseKeys(e), l);
            else if (e->button() == Qt::RightButton) Post(WM_RBUTTONUP, MouseKeys(e), l);
            break;
        default:
            break;
    }
}

// Adds the attached bar's fixed height, whether or not the bar is visible: 480 rows and a bar of
// 22 make 502. A bar without a parent is not in the window and adds nothing.
int ClientHeightWithBar() {
    int h = WINDOW_CLIENT_HEIGHT;
    if (QMenuBar* bar = MenuGetBar(g_Main.hMenu))
        if (bar->parentWidget()) h += bar->maximumHeight();
    return h;
}

// The composition of the input method, drawn by the program over the picture at the composition
// point: the preedit underlined with its caret. Never part of the back buffer.
class CompositionOverlay final : public QWidget {
public:
    // Takes neither mouse nor focus, so pointer and keys keep reaching the widgets beneath. It
    // starts hidden, since being visible is what marks a running composition for keyPressEvent.
    explicit CompositionOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    QString text;
    // Index into text in QString units, kept between 0 and its length by ShowPreedit.
    int caret = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont f = g_Main.compositionFont;
        f.setUnderline(true);
        p.setFont(f);
        p.setPen(Qt::black);
        const QFontMetrics m(f);
        // The margin of 2 on each side matches the size ShowPreedit gives: height plus 4, and
        // width plus 5 to leave room for the caret line.
        p.drawText(2, 2 + m.ascent(), text);
        const int x = 2 + m.horizontalAdvance(text.left(caret));
        p.drawLine(x, 2, x, 2 + m.height());
    }
};

// When set, ResetInputMethod calls this instead of Qt's input method.
WINDOWIMRESETFN g_lpfnImResetForTest = nullptr;

// The cast holds because WindowCreateMain stores nothing but a CompositionOverlay there. Null
// while no window exists.
CompositionOverlay* Overlay() { return static_cast<CompositionOverlay*>(g_Main.overlay.data()); }

// The composition point in the main window's coordinates (the picture rectangle maps it).
QPoint CompositionPoint(int dx, int dy) {
    // Two steps: game pixels to the game widget through the picture rectangle, then to the
    // overlay's parent, the main window. Without either widget the answer is the origin.
    QWidget* game = g_Main.game.data();
    QWidget* w = g_Main.overlay ? g_Main.overlay->parentWidget() : nullptr;
    if (!game || !w) return QPoint();
    int wx = 0, wy = 0;
    InputGameToWindow(InputGetPictureRect(), g_Main.nCompositionX + dx, g_Main.nCompositionY + dy, &wx, &wy);
    return game->mapTo(w, QPoint(wx, wy));
}

// Where the input method puts its candidates: after the preedit up to its caret, 24 game pixels high.
void UpdateCompositionRect() {
    // Mapping two points 24 game pixels apart scales the height with the picture: at twice the
    // size it is 48.
    const QPoint top = CompositionPoint(0, 0), bottom = CompositionPoint(0, 24);
    int advance = 0;
    if (CompositionOverlay* o = Overlay(); o && o->isVisible())
        advance = QFontMetrics(g_Main.compositionFont).horizontalAdvance(o->text.left(o->caret));
    g_Main.rcComposition = QRect(QPoint(top.x() + advance, top.y()), QSize(1, std::max(bottom.y() - top.y(), 1)));
}

// An empty text ends the composition and hides the overlay; other text sizes the overlay to the
// font and places it at the composition point. Both ways end by moving the candidate rectangle.
void ShowPreedit(const QString& text, int caret) {
    CompositionOverlay* o = Overlay();
    if (!o) return;
    if (text.isEmpty()) {
        o->text.clear();
        o->caret = 0;
        o->hide();
    } else {
        o->text = text;
        // The caret comes from the input method and may lie outside the text.
        o->caret = std::clamp(caret, 0, static_cast<int>(text.size()));
        const QFontMetrics m(g_Main.compositionFont);
        o->setGeometry(QRect(CompositionPoint(0, 0), QSize(m.horizontalAdvance(text) + 5, m.height() + 4)));
        o->show();
        o->raise();
        o->update();
    }
    UpdateCompositionRect();
}

// The input method's own reset; commits it makes from inside the reset are dropped.
void ResetInputMethod(QWidget* w) {
    // The reset can deliver a commit before it returns; inputMethodEvent sees this flag and drops
    // it.
    g_Main.bCancelling = true;
    if (g_lpfnImResetForTest) g_lpfnImResetForTest();
    else if (w->hasFocus()) QGuiApplication::inputMethod()->reset();
    g_Main.bCancelling = false;
    ShowPreedit(QString(), 0);
}

// The top-level widget. It takes keys, input method events and window changes itself, and watches
// the game widget and its own native window through eventFilter. Its central widget stacks the
// menu bar above the game area in one layout without gaps.
class MainWindow final : public QMainWindow {
public:
    MainWindow() {
        // No maximise button, as the windowed size is fixed.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        setFocusPolicy(Qt::StrongFocus);
        // The input method stays off until WindowEnableInputMethod turns it on.
        setAttribute(Qt::WA_InputMethodEnabled, false);
        auto* central = new QWidget(this);
        m_layout = new QVBoxLayout(central);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        setCentralWidget(central);
    }
    QVBoxLayout* Layout() { return m_layout; }

    void FixSize() {
        // A fixed size here would undo the limits changeEvent lifts for full screen.
        if (isFullScreen()) return;
        setFixedSize(WINDOW_CLIENT_WIDTH, ClientHeightWithBar());
    }

    // Watches without consuming: false lets Qt go on with the event. Mouse events are taken from
    // the game widget because the picture rectangle is in its coordinates.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (obj == windowHandle()) {
            // Qt also sends Expose when the window becomes hidden, which needs no painting.
            if (e->type() == QEvent::Expose && windowHandle()->isExposed()) Post(WM_PAINT, 0, 0);
            return false;
        }
        if (obj == g_Main.game.data()) {
            switch (e->type()) {
                case QEvent::MouseMove:
                case QEvent::MouseButtonPress:
                case QEvent::MouseButtonDblClick:
                case QEvent::MouseButtonRelease:
                    PostMouse(static_cast<QMouseEvent*>(e));
                    break;
                default:
                    break;
            }
        }
        return false;
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The window goes only through DestroyWindow; the request reaches the procedure.
        e->ignore();
        Post(WM_CLOSE, 0, 0);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange) {
            // A minimised window counts as inactive even if Qt still calls it active.
            PostActivate(isActiveWindow() && !isMinimized() ? 1 : 0);
        } else if (e->type() == QEvent::WindowStateChange) {
            if (isMinimized()) PostActivate(0);
            if (isFullScreen()) {
                // The fixed size must be lifted, or the window could not grow to the screen.
                setMinimumSize(0, 0);
                setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            } else {
                FixSize();
            }
            PlaceMenuBar();
        }
        QMainWindow::changeEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QMainWindow::resizeEvent(e);
        PlaceMenuBar();
    }
    void moveEvent(QMoveEvent* e) override {
        if (QWidget* game = g_Main.game.data()) {
            const QPoint o = game->mapToGlobal(QPoint(0, 0));
            // Reports the screen position of the game area's corner, not of the frame, so title
            // bar and menu bar are already counted in.
            Post(WM_MOVE, 0, MakePointParam(o.x(), o.y()));
        }
        QMainWindow::moveEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The key message goes out even during a composition; only the characters below are held
        // back.
        PostKey(e, true);
        // While the input method composes, its keys belong to the composition.
        const CompositionOverlay* o = Overlay();
        if (o && o->isVisible()) return;
        // Alt with a letter belongs to the menu and gives no WM_CHAR.
        if (!e->text().isEmpty() && !(e->modifiers() & Qt::AltModifier)) PostChars(e->text());
    }
    void keyReleaseEvent(QKeyEvent* e) override { PostKey(e, false); }
    void inputMethodEvent(QInputMethodEvent* e) override {
        e->accept();
        // Nothing the input method sends counts while it is off or being reset.
        if (!testAttribute(Qt::WA_InputMethodEnabled) || g_Main.bCancelling) return;
        // One event can carry both finished text and a new preedit, so the commit is sent before
        // the rest is shown.
        if (!e->commitString().isEmpty()) PostChars(e->commitString());
        // The caret stands at the end unless the event brings a cursor attribute.
        int caret = static_cast<int>(e->preeditString().size());
        for (const QInputMethodEvent::Attribute& a : e->attributes())
            if (a.type == QInputMethodEvent::Cursor) caret = a.start;
        ShowPreedit(e->preeditString(), caret);
    }
    // Qt's input method asks here for its state; the rectangle is the one UpdateCompositionRect
    // stored last, so a change needs an update() call to be noticed.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnabled) return testAttribute(Qt::WA_InputMethodEnabled);
        if (query == Qt::ImCursorRectangle) return g_Main.rcComposition;
        if (query == Qt::ImFont) return g_Main.compositionFont;
        return QMainWindow::inputMethodQuery(query);
    }
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

private:
    QVBoxLayout* m_layout = nullptr;
};

// Swaps the window's bar: the old one leaves first, then the new one goes in above the game area.
// With 0, or a menu that has no bar, the window ends up without one.
void AttachMenu(MenuId hMenu) {
    MainWindow* w = g_Main.widget.data();
    if (!w) return;
    if (QMenuBar* old = MenuGetBar(g_Main.hMenu)) {
        if (old->parentWidget() == w->centralWidget()) {
            w->Layout()->removeWidget(old);
            old->hide();
            // Without a parent the old bar outlives this window, since Qt deletes children with
            // their parent.
            old->setParent(nullptr);
        }
    }
    g_Main.hMenu = 0;
    if (QMenuBar* bar = MenuGetBar(hMenu)) {
        bar->setParent(w->centralWidget());
        // Applies the style first, as it can change the height that sizeHint gives.
        bar->ensurePolished();
        bar->setFixedHeight(bar->sizeHint().height());  // the client keeps exactly 480 rows below it
        w->Layout()->insertWidget(0, bar);
        bar->show();
        g_Main.hMenu = hMenu;
    }
    // Comes after hMenu is set, because ClientHeightWithBar reads the bar through it.
    w->FixSize();
    PlaceMenuBar();
}

// In a window the bar sits in the layout above the 640x480 client. In full screen it is out of the
// layout, so the picture fills the screen, and shows over the picture's top only in menu mode.
void PlaceMenuBar() {
    MainWindow* w = g_Main.widget.data();
    QMenuBar* bar = MenuGetBar(g_Main.hMenu);
    // Leaves alone a bar that AttachMenu has not put into this window.
    if (!w || !bar || bar->parentWidget() != w->centralWidget()) return;
    const bool bInLayout = w->Layout()->indexOf(bar) >= 0;
    if (w->isFullScreen()) {
        if (bInLayout) w->Layout()->removeWidget(bar);
        // Out of the layout nothing sizes the bar any more, so its place is set by hand and
        // follows each resize.
        bar->setGeometry(0, 0, w->centralWidget()->width(), bar->sizeHint().height());
        bar->setVisible(g_Main.bMenuMode);
        if (g_Main.bMenuMode) bar->raise();
    } else if (!bInLayout) {
        w->Layout()->insertWidget(0, bar);
        bar->show();
    }
}

// Menu mode from the keyboard: the bar shows (over the picture in full screen) and the popup opens
// for the keyboard; the loop ends as a loop opened by the mouse does.
void EnterMenuMode(int nPopup) {
    QMenuBar* bar = MenuGetBar(g_Main.hMenu);
    if (g_Main.bMenuMode || !bar) return;
    const QList<QAction*> actions = bar->actions();
    // -1 stands for the first popup.
    if (nPopup < 0) nPopup = 0;
    // Leaves before any state changes, so an empty bar cannot start a loop.
    if (nPopup >= actions.size()) return;
    g_Main.bMenuMode = true;
    PlaceMenuBar();
    // The loop is marked before the popup opens, so its show event does not queue a second
    // WM_ENTERMENULOOP.
    if (!g_Main.bInMenuLoop) {
        g_Main.bInMenuLoop = true;
        Post(WM_ENTERMENULOOP, 0, 0);
    }
    bar->setActiveAction(actions[nPopup]);
    // A popup that does not open leaves nothing to end the loop with.
    QTimer::singleShot(0, []() { EndMenuLoopIfClosed(); });
}

// The popup whose title has this mnemonic ("游戏(&G)"), or -1.
int PopupByMnemonic(uint64_t wKey) {
    QMenuBar* bar = MenuGetBar(g_Main.hMenu);
    if (!bar) return -1;
    const QList<QAction*> actions = bar->actions();
    for (int i = 0; i < actions.size(); ++i) {
        const QString text = actions[i]->text();
        const int amp = text.indexOf(QLatin1Char('&'));
        // Letter keys have their upper-case ASCII code as virtual key: in "游戏(&G)" the mark is at
        // index 3 and the G after it is 0x47, the code of the G key.
        if (amp >= 0 && amp + 1 < text.size() && text[amp + 1].toUpper().unicode() == wKey) return i;
    }
    return -1;
}

// Gives the widget for the live window's id and null for 0, another id or a window being
// destroyed.
MainWindow* Widget(WindowId hWnd) {
    return (hWnd != 0 && hWnd == g_Main.id && !g_Main.bDestroying) ? g_Main.widget.data() : nullptr;
}

QScreen* PrimaryScreen() { return QGuiApplication::primaryScreen(); }

// The rectangle the picture fills in the game area now: the whole 640x480 area in a window, the
// aspect-kept rectangle inside the black bands in full screen. Pointer positions map through it.
InputRect PictureRect() {
    // The input code calls this as its source, so it follows each resize; edges are turned into a
    // size here.
    const DisplayRect r = DisplayWindowTargetRect(g_Main.display);
    return InputRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

void WindowCentreIn(const WindowRect& area, int nWidth, int nHeight, int* lpX, int* lpY) {
    // Halves rounding down for negative values too, where plain division goes towards 0: a window
    // of 1003 in an area of 1000 gives -3 and so -2, not -1.
    auto floorHalf = [](int64_t v) { return static_cast<int>(v >= 0 ? v / 2 : -((-v + 1) / 2)); };
    *lpX = area.left + floorHalf(static_cast<int64_t>(area.right - area.left) - nWidth);
    *lpY = area.top + floorHalf(static_cast<int64_t>(area.bottom - area.top) - nHeight);
}

WindowId WindowCreateMain(const char* lpszTitle, WindowProc lpfnProc, MenuId hMenu, const WindowIconImage* lpIcon) {
    // One window at a time: a second call gives 0 until DestroyWindow has finished.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || g_Main.id) return 0;
    auto* w = new MainWindow;
    g_Main = MainWindowState{};
    g_Main.widget = w;
    g_Main.display = DisplayWindowCreate(w->centralWidget());
    QWidget* game = DisplayWindowWidget(g_Main.display);
    g_Main.game = game;
    game->setFocusPolicy(Qt::NoFocus);
    game->setMouseTracking(true);
    w->Layout()->addWidget(game);
    game->installEventFilter(w);
    MenuSetEventSink(&OnMenuEvent);
    // The id comes after widget, display and game are set, since Post lets messages through from
    // here on.
    g_Main.id = MessageQueueRegisterWindow(lpfnProc);
    AttachMenu(hMenu);
    w->setWindowTitle(QString::fromUtf8(Cp936ToUtf8Replacing(lpszTitle ? lpszTitle : "")));
    if (lpIcon && lpIcon->lpPixels && lpIcon->nWidth > 0 && lpIcon->nHeight > 0 && lpIcon->nWidth <= 1024 &&
        lpIcon->nHeight <= 1024) {
        // QImage only refers to the caller's pixels, 4 bytes each; the copy below frees the icon
        // from that buffer.
        QImage img(reinterpret_cast<const uchar*>(lpIcon->lpPixels), lpIcon->nWidth, lpIcon->nHeight,
                   lpIcon->nWidth * 4, QImage::Format_ARGB32);
        w->setWindowIcon(QIcon(QPixmap::fromImage(img.copy())));
    }
    // A child of the main window, so it is deleted along with it.
    g_Main.overlay = new CompositionOverlay(w);
    g_Main.compositionFont.setPixelSize(22);
    g_Main.compositionFont.setWeight(QFont::Bold);
    w->winId();  // the native window exists from here on, for its expose events
    if (w->windowHandle()) w->windowHandle()->installEventFilter(w);
    // With w as context, Qt cuts the connection when the window is deleted.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, w, [](Qt::ApplicationState s) {
        PostAppActive(s == Qt::ApplicationActive ? 1 : 0);
    });
    // Centred on the available area; the frame is measured again once the window is shown.
    WindowRect area{};
    if (DesktopGetAvailableRect(&area)) {
        int x, y;
        WindowCentreIn(area, w->width(), w->height(), &x, &y);
        w->move(x, y);
    }
    InputAttachGameWidget(game);
    InputSetPictureRectSource(&PictureRect);
    return g_Main.id;
}

WindowId WindowGetMain() { return g_Main.bDestroying ? 0 : g_Main.id; }

int IsWindow(WindowId hWnd) { return Widget(hWnd) ? 1 : 0; }

// Takes the window down in a fixed order: the procedure hears of it first, then the parts that
// point at the widgets let go, and the widgets go last.
int DestroyWindow(WindowId hWnd) {
    MainWindow* w = Widget(hWnd);
    if (!w) return 0;
    // From here the id counts as gone, so a DestroyWindow call from the WM_DESTROY handler answers
    // 0 instead of starting over.
    g_Main.bDestroying = true;
    KillWindowTimers(hWnd);
    // Sent directly, not posted, so the procedure runs while the widgets still exist and the
    // window is still registered.
    SendWindowMessage(hWnd, WM_DESTROY, 0, 0);
    LogWindowDestroyAll();  // the log windows belong to the main window
    InputAttachGameWidget(nullptr);
    InputSetPictureRectSource(nullptr);
    MessageQueueUnregisterWindow(hWnd);
    MenuSetEventSink(nullptr);
    // The id is copied because AttachMenu(0) clears hMenu. Detaching first takes the bar out of
    // the window before its menu is destroyed.
    if (MenuId m = g_Main.hMenu) {
        AttachMenu(0);
        MenuDestroy(m);  // an attached menu goes with its window
    }
    w->hide();
    if (QWidget* game = g_Main.game.data()) game->removeEventFilter(w);
    if (QWindow* handle = w->windowHandle()) handle->removeEventFilter(w);
    DisplayWindowDestroy(g_Main.display);
    delete w;
    // Also clears bDestroying and the id, so a new main window can be created.
    g_Main = MainWindowState{};
    return 1;
}

// Showing also waits for the activation, centres the window once and hands waiting activation
// messages to the procedure. Hiding does none of this.
int WindowShow(WindowId hWnd, int bShow) {
    MainWindow* w = Widget(hWnd);
    if (!w) return 0;
    if (!bShow) {
        w->hide();
        return 1;
    }
    w->show();
    w->raise();
    w->activateWindow();
    w->setFocus();
    QElapsedTimer t;
    t.start();
    // Runs events for up to 500 ms, as the window system activates later. An event may destroy the
    // window, so the id is checked before w is used.
    while (Widget(hWnd) && !w->isActiveWindow() && t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!Widget(hWnd)) return 0;
    if (!g_Main.bCentred) {
        g_Main.bCentred = true;
        WindowRect area{};
        if (DesktopGetAvailableRect(&area)) {
            // The frame's size is known only after showing, so the first show corrects the place
            // WindowCreateMain chose from the bare widget size.
            const QRect frame = w->frameGeometry();
            int x, y;
            WindowCentreIn(area, frame.width(), frame.height(), &x, &y);
            if (x != frame.x() || y != frame.y()) w->move(x, y);
        }
    }
    // The activation that showing caused reaches the procedure before the call returns.
    WindowMessage m;
    while (PeekWindowMessage(&m, hWnd, WM_ACTIVATEAPP, WM_ACTIVATEAPP, PEEK_REMOVE)) DispatchWindowMessage(&m);
    while (PeekWindowMessage(&m, hWnd, WM_ACTIVATE, WM_ACTIVATE, PEEK_REMOVE)) DispatchWindowMessage(&m);
    // A handler dispatched above may have destroyed the window, so w must not be used from here
    // on.
    return 1;
}

int WindowRaise(WindowId hWnd) {
    MainWindow* w = Widget(hWnd);
    if (!w) return 0;
    // Raising alone would not bring a minimised window back.
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
    return 1;
}

// Holds nest, and the last release passes on the final state alone. With active queued last,
// losing and regaining activation under a hold queues nothing; ending inactive queues one
// WM_ACTIVATE. A release without a hold is ignored.
void WindowHoldActivation(int bHold) {
    if (bHold) {
        if (g_Main.nHoldActivation++ == 0) g_Main.nHeldActive = -1;
        return;
    }
    if (g_Main.nHoldActivation == 0 || --g_Main.nHoldActivation > 0) return;
    if (g_Main.nHeldActive >= 0) PostActivate(g_Main.nHeldActive);
}

int WindowIsActive(WindowId hWnd) {
    MainWindow* w = Widget(hWnd);
    return w && w->isActiveWindow() ? 1 : 0;
}

int WindowSetTitle(WindowId hWnd, const char* lpszTitle) {
    MainWindow* w = Widget(hWnd);
    if (!w) return 0;
    // Titles come in as CP936 and Qt gets them by way of UTF-8; a null title becomes an empty one.
    w->setWindowTitle(QString::fromUtf8(Cp936ToUtf8Replacing(lpszTitle ? lpszTitle : "")));
    return 1;
}

std::string WindowGetTitle(WindowId hWnd) {
    MainWindow* w = Widget(hWnd);
    return w ? Utf8ToCp936(w->windowTitle().toStdString()) : std::string();
}

int WindowSetMenu(WindowId hWnd, MenuId hMenu) {
    if (!Widget(hWnd)) return 0;
    // An unknown menu is refused before anything changes, so the present bar stays; 0 removes it.
    if (hMenu != 0 && !MenuGetBar(hMenu)) return 0;
    AttachMenu(hMenu);
    return 1;
}

MenuId WindowGetMenu(WindowId hWnd) { return Widget(hWnd) ? g_Main.hMenu : 0; }

int WindowEnableInputMethod(WindowId hWnd, int bEnable) {
    MainWindow* w = Widget(hWnd);
    if (!w) return 0;
    // The reset goes first: once the attribute is off, inputMethodEvent ignores what arrives, and
    // a shown preedit would stay on screen.
    if (!bEnable && w->testAttribute(Qt::WA_InputMethodEnabled)) ResetInputMethod(w);
    w->setAttribute(Qt::WA_InputMethodEnabled, bEnable != 0);
    if (w->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    return 1;
}

int WindowIsInputMethodEnabled(WindowId hWnd) {
    MainWindow* w = Widget(hWnd);
    return w && w->testAttribute(Qt::WA_InputMethodEnabled) ? 1 : 0;
}

int WindowSetCompositionPos(WindowId hWnd, int nX, int nY) {
    MainWindow* w = Widget(hWnd);
    QWidget* game = g_Main.game.data();
    if (!w || !game) return 0;
    g_Main.nCompositionX = nX;
    g_Main.nCompositionY = nY;
    // A running composition is laid out again at the new point; without one just the candidate
    // rectangle moves.
    if (CompositionOverlay* o = Overlay(); o && o->isVisible()) ShowPreedit(o->text, o->caret);
    UpdateCompositionRect();
    if (w->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    return 1;
}

int WindowSetCompositionFont(WindowId hWnd, int nHeight, int nWeight, const char* lpszFace) {
    MainWindow* w = Widget(hWnd);
    if (!w) return 0;
    // Every face maps to the Song face the display text uses.
    const std::string song = DisplaySongFamily();
    // lpszFace counts only when no Song family is found.
    QFont f(QString::fromStdString(song.empty() ? Cp936ToUtf8Replacing(lpszFace ? lpszFace : "") : song));
    f.setPixelSize(std::max(nHeight, 1));
    // Weights from 600 up become bold: 700 is bold, 400 normal.
    f.setWeight(nWeight >= 600 ? QFont::Bold : QFont::Normal);
    g_Main.compositionFont = f;
    if (w->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImFont);
    return 1;
}

int WindowCancelComposition(WindowId hWnd) {
    MainWindow* w = Widget(hWnd);
    if (!w) return 0;
    ResetInputMethod(w);
    return 1;
}

// Gives the preedit as UTF-8 and its rectangle in main window coordinates, right and bottom
// exclusive. With no composition it still answers 1, with empty text and the visible flag off.
int WindowGetComposition(WindowId hWnd, WindowComposition* lpOut) {
    const CompositionOverlay* o = Widget(hWnd) ? Overlay() : nullptr;
    if (!o || !lpOut) return 0;
    const QRect g = o->geometry();
    *lpOut = WindowComposition{o->text.toStdString(), o->caret, o->isVisible(),
                               WindowRect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()}};
    return 1;
}

// Returns the previous function so that the caller can put it back.
WINDOWIMRESETFN WindowSetInputMethodResetForTest(WINDOWIMRESETFN lpfn) {
    const WINDOWIMRESETFN previous = g_lpfnImResetForTest;
    g_lpfnImResetForTest = lpfn;
    return previous;
}

int WindowGetFrameRect(WindowId hWnd, WindowRect* lpRect) {
    MainWindow* w = Widget(hWnd);
    if (!w || !lpRect) return 0;
    // Adds the width because QRect::right() is one less: x 10 and width 640 give 650 here, not
    // 649.
    const QRect r = w->frameGeometry();
    *lpRect = WindowRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    return 1;
}

int WindowGetClientRect(WindowId hWnd, WindowRect* lpRect) {
    if (!Widget(hWnd) || !lpRect) return 0;
    const DisplayRect r = DisplayWindowClientRect(g_Main.display);
    *lpRect = WindowRect{r.left, r.top, r.right, r.bottom};
    return 1;
}

DisplayWindow* WindowGetDisplay(WindowId hWnd) { return Widget(hWnd) ? g_Main.display : nullptr; }

QWidget* WindowGetWidget(WindowId hWnd) { return Widget(hWnd); }

int DesktopGetDepth() {
    // 0 means no override; without a Qt application or a screen the answer is 32.
    if (g_nDepthOverride) return g_nDepthOverride;
    QScreen* s = QGuiApplication::instance() ? PrimaryScreen() : nullptr;
    return s ? s->depth() : 32;
}

void DesktopSetDepthForTest(int nDepth) { g_nDepthOverride = nDepth; }

int DesktopGetAvailableRect(WindowRect* lpRect) {
    QScreen* s = QGuiApplication::instance() ? PrimaryScreen() : nullptr;
    // Without a screen the callers skip centring and leave the window where it is.
    if (!s || !lpRect) return 0;
    const QRect r = s->availableGeometry();
    *lpRect = WindowRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    return 1;
}

// Drives menu mode from the keys the procedure passes on: pressing and releasing Alt alone, or
// F10, opens the first popup. Other key presses in between cancel the Alt. The answer is always 0.
int64_t WindowDefaultProc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    if (!Widget(hWnd)) return 0;
    switch (uMsg) {
        case WM_SYSKEYDOWN:
            if (wParam == VK_MENU) {
                // Bit 30 marks a repeat. Ignoring repeats keeps a held Alt from becoming pending
                // again after another key cancelled it.
                if (!(lParam & (1 << 30))) g_Main.bAltPending = true;
                return 0;
            }
            g_Main.bAltPending = false;
            if (wParam == VK_F10) {
                EnterMenuMode(-1);
            } else if (QMenuBar* bar = MenuGetBar(g_Main.hMenu); bar && !bar->isVisible()) {
                // Hidden in full screen, the bar's own mnemonics do not answer.
                const int popup = PopupByMnemonic(wParam);
                // A letter without a matching title leaves menu mode off. While the bar is
                // visible, its mnemonics are left to Qt.
                if (popup >= 0) EnterMenuMode(popup);
            }
            return 0;
        case WM_SYSKEYUP:
            if (wParam == VK_MENU && g_Main.bAltPending) {
                g_Main.bAltPending = false;
                EnterMenuMode(-1);
            }
            return 0;
        case WM_KEYDOWN:
            // A plain key counts as well, so a press that arrives without the Alt form also
            // cancels the pending Alt.
            g_Main.bAltPending = false;
            return 0;
        default: return 0;
    }
}

int WindowIsInMenuMode(WindowId hWnd) { return Widget(hWnd) && g_Main.bMenuMode ? 1 : 0; }
