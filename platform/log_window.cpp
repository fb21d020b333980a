/*
 * Shows growing text in a fixed-size Qt window and turns clicks and the close box into messages
 * for a window procedure. LogWindowCreate registers a WindowId and records it with its widget in
 * g_Windows, where the other functions look it up through Find. LogWindowTextChanged only marks
 * the text as changed; a zero timer, or LogWindowShow for a hidden window, then runs Refresh,
 * which pulls the new text from the source. User events are posted to the queue, while create,
 * show and destroy messages are sent directly.
 */
#include "platform/log_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include <vector>

#include "platform/display_text.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "platform/window_text.h"

namespace {

// Dialog units to pixels with the base units of the window's font cell (6 x 12): x = dlu * 6 / 4 and
// y = dlu * 12 / 8, halves rounded up.
int DluX(int dlu) { return (dlu * 6 + 3) / 4; }
// 12 * dlu is a multiple of 8 or 4 more than one, so adding 7 lifts only exact halves: for 7 units
// 84 / 8 is 10.5, and (84 + 7) / 8 gives 11.
int DluY(int dlu) { return (dlu * 12 + 7) / 8; }

class LogWindowWidget;

// The QPointer does not own the widget. It turns null if the widget is deleted elsewhere, and Find
// then treats the id as unknown.
struct LogWindowEntry {
    WindowId id = 0;
    QPointer<LogWindowWidget> widget;
};
std::vector<LogWindowEntry> g_Windows;

void Post(WindowId id, uint32_t uMsg, uint64_t wParam) {
    if (id) PostWindowMessage(id, uMsg, wParam, 0);
}

class LogWindowWidget : public QWidget {
public:
    LogWindowWidget(WindowId id, const LogWindowTexts& texts, const LogWindowIds& ids, LogWindowRefreshSource src)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                               Qt::MSWindowsFixedSizeDialogHint),
          m_id(id),
          m_source(src) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(Text(texts.lpszCaption));
        const std::string family = DisplaySongFamily();
        QFont font = family.empty() ? QFont() : QFont(QString::fromStdString(family));
        font.setPixelSize(12);
        setFont(font);
        setFixedSize(DluX(281), DluY(227));

        auto* group = new QGroupBox(Text(texts.lpszGroup), this);
        group->setGeometry(DluX(7), DluY(7), DluX(266), DluY(189));

        m_edit = new QPlainTextEdit(this);
        m_edit->setObjectName(QStringLiteral("edit%1").arg(ids.dwEdit));
        m_edit->setGeometry(DluX(16), DluY(22), DluX(245), DluY(144));
        m_edit->setReadOnly(true);
        m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit->setUndoRedoEnabled(false);

        AddButton(texts.lpszClearButton, ids.dwClearButton, 211, 172);
        AddButton(texts.lpszCloseButton, ids.dwCloseButton, 217, 206);
    }

    // Many calls before the next event loop turn share one timer. While hidden, only the dirty
    // flag is kept, for the refresh at the next show. The timer is tied to this widget, so it does
    // not fire after the widget is deleted.
    void ScheduleRefresh() {
        m_bDirty = true;
        if (m_bScheduled || !isVisible()) return;
        m_bScheduled = true;
        QTimer::singleShot(0, this, [this]() {
            m_bScheduled = false;
            Refresh();
        });
    }

    void Refresh() {
        // If the window was hidden before the timer fired, the dirty flag stays set and the text
        // is not lost.
        if (!m_bDirty || !isVisible() || !m_source) return;
        // Cleared before the source is asked, so a change reported during that call schedules
        // another refresh.
        m_bDirty = false;
        int bReplace = 0;
        const std::string cp936 = m_source(&bReplace);
        QString text = QString::fromUtf8(Cp936ToUtf8Replacing(cp936));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (bReplace) m_edit->clear();
        if (!text.isEmpty()) {
            // A cursor of its own adds the text at the end wherever the user's caret is, without
            // replacing a selection.
            QTextCursor end(m_edit->document());
            end.movePosition(QTextCursor::End);
            end.insertText(text);
        }
        // The caret to the end and into view, as the text grows at the end.
        QTextCursor caret = m_edit->textCursor();
        caret.movePosition(QTextCursor::End);
        m_edit->setTextCursor(caret);
        m_edit->ensureCursorVisible();
        if (QScrollBar* bar = m_edit->verticalScrollBar()) bar->setValue(bar->maximum());
        ++m_nRefreshes;
    }

    uint32_t Refreshes() const { return m_nRefreshes; }
    std::string Shown() const { return m_edit->toPlainText().toStdString(); }
    WindowId Id() const { return m_id; }
    void Forget() { m_id = 0; }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The window goes only through LogWindowDestroy; the close box is a request to its procedure.
        e->ignore();
        Post(m_id, WM_SYSCOMMAND, SC_CLOSE);
    }

private:
    static QString Text(const char* cp936) { return QString::fromUtf8(Cp936ToUtf8Replacing(cp936 ? cp936 : "")); }

    void AddButton(const char* text, uint32_t id, int x, int y) {
        auto* b = new QPushButton(Text(text), this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        b->setGeometry(DluX(x), DluY(y), DluX(50), DluY(14));
        b->setAutoDefault(false);
        // The id keeps only its low 16 bits, so 0x10005 would arrive as 5; the notification code
        // goes in the bits above.
        QObject::connect(b, &QPushButton::clicked, this,
                         [this, id]() { Post(m_id, WM_COMMAND, (id & 0xFFFF) | (uint64_t{BN_CLICKED} << 16)); });
    }

    WindowId m_id;
    LogWindowRefreshSource m_source;
    QPlainTextEdit* m_edit = nullptr;
    bool m_bDirty = false;
    bool m_bScheduled = false;
    uint32_t m_nRefreshes = 0;
};

LogWindowWidget* Find(WindowId id) {
    if (!id) return nullptr;
    for (const LogWindowEntry& e : g_Windows)
        if (e.id == id) return e.widget.data();
    return nullptr;
}

// To the right of the main window's frame, top edges aligned, when it fits; else to its left; else at
// the main window's place.
void Place(LogWindowWidget* w) {
    WindowRect frame{}, area{};
    if (!WindowGetFrameRect(WindowGetMain(), &frame)) return;
    const QRect own = w->frameGeometry();
    const int width = own.width(), height = own.height();
    int x = frame.left, y = frame.top;
    if (DesktopGetAvailableRect(&area)) {
        const bool fitsVertically = frame.top >= area.top && frame.top + height <= area.bottom;
        // With a window 422 wide and a main frame from 100 to 740, an area ending at 1920 gives x
        // = 740. An area from 0 to 1024 has no room on the right (1162) or on the left (-322), so
        // x stays 100.
        if (fitsVertically && frame.right + width <= area.right) x = frame.right;
        else if (fitsVertically && frame.left - width >= area.left) x = frame.left - width;
    }
    w->move(x, y);
}

}  // namespace

WindowId LogWindowCreate(WindowProc lpfnProc, const LogWindowTexts& texts, const LogWindowIds& ids,
                         LogWindowRefreshSource lpfnSource) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    const WindowId id = MessageQueueRegisterWindow(lpfnProc);
    auto* w = new LogWindowWidget(id, texts, ids, lpfnSource);
    // Recorded before WM_CREATE is sent, so the procedure can already use the id with the
    // functions here.
    g_Windows.push_back({id, w});
    Place(w);
    SendWindowMessage(id, WM_CREATE, 0, 0);
    return id;
}

int LogWindowDestroy(WindowId hWnd) {
    LogWindowWidget* w = Find(hWnd);
    if (!w) return 0;
    // The entry goes first: if the procedure destroys the window again from WM_DESTROY, Find
    // returns null and the widget is not deleted twice.
    for (auto it = g_Windows.begin(); it != g_Windows.end(); ++it)
        if (it->id == hWnd) {
            g_Windows.erase(it);
            break;
        }
    SendWindowMessage(hWnd, WM_DESTROY, 0, 0);
    MessageQueueUnregisterWindow(hWnd);
    // Drops the id so that events raised by hiding or deleting the widget post nothing to the
    // unregistered window.
    w->Forget();
    w->hide();
    delete w;
    return 1;
}

void LogWindowDestroyAll() {
    while (!g_Windows.empty()) {
        const WindowId id = g_Windows.back().id;
        // Destroying fails when the widget is already gone; dropping the entry here keeps the loop
        // from running forever.
        if (!LogWindowDestroy(id)) g_Windows.pop_back();
    }
}

int LogWindowShow(WindowId hWnd, int bShow) {
    LogWindowWidget* w = Find(hWnd);
    if (!w) return 0;
    QWidget* main = WindowGetWidget(WindowGetMain());
    if (!bShow) {
        // Read before hiding, because a hidden window is no longer the active one.
        const bool bWasActive = w->isActiveWindow();
        w->hide();
        if (bWasActive && main) main->activateWindow();
        SendWindowMessage(hWnd, WM_SHOWWINDOW, 0, 0);
        return 1;
    }
    const bool bMainActive = main && main->isActiveWindow();
    // The hold spans both processEvents calls, since activation changes caused by showing are
    // delivered there. User input is left in the queue meanwhile.
    WindowHoldActivation(1);
    w->show();
    if (main) main->raise();  // the log window lies right behind the main window
    // Some platforms activate every window they show; the main window gets the activation back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // bMainActive implies that main is not null.
    if (bMainActive && !main->isActiveWindow()) {
        main->activateWindow();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    WindowHoldActivation(0);
    SendWindowMessage(hWnd, WM_SHOWWINDOW, 1, 0);
    // Changes made while hidden only set the dirty flag, so the text is brought up to date here
    // without waiting for a timer.
    w->Refresh();
    return 1;
}

int LogWindowIsVisible(WindowId hWnd) {
    LogWindowWidget* w = Find(hWnd);
    return w && w->isVisible() ? 1 : 0;
}

void LogWindowTextChanged(WindowId hWnd) {
    if (LogWindowWidget* w = Find(hWnd)) w->ScheduleRefresh();
}

QWidget* LogWindowGetWidget(WindowId hWnd) { return Find(hWnd); }

uint32_t LogWindowRefreshCount(WindowId hWnd) {
    LogWindowWidget* w = Find(hWnd);
    return w ? w->Refreshes() : 0;
}

// Lines end in LF here, unlike the CR LF text the source hands over.
std::string LogWindowShownText(WindowId hWnd) {
    LogWindowWidget* w = Find(hWnd);
    return w ? w->Shown() : std::string();
}
