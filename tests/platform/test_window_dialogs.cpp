// The real Qt message box and open dialog, found as the active modal widget and answered.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <climits>
#include <functional>

#include "foundation/cp936.h"
#include "platform/file_dialog.h"
#include "platform/host_path.h"
#include "platform/message_box.h"
#include "platform/qt_message_box.h"
#include "test_window_fixture.h"
#include "tests/support/debug_capture.h"
#include "tests/support/temp_tree.h"

namespace {

using Dialogs = MainWindowTest;

// Runs fn on the modal widget of type T once it is up (from inside its event loop).
template <typename T>
void WhenModal(std::function<void(T*)> fn) {
    // The caller goes on to a call that blocks in the dialog's event loop, so the answer must be
    // arranged beforehand. The timer lives on the heap because this function returns long before
    // it fires.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn]() {
        // While nothing modal is up, or a widget of another type is, the cast gives null and the
        // next tick looks again.
        if (T* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            // The timer is still delivering its own signal here, so it may not be deleted on the
            // spot. The deletion waits for the event loop.
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

// Copies of what the box showed, since the checks run only after the call has returned. The parent
// is only compared, never followed.
struct BoxSeen {
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
};

TEST_F(Dialogs, TheMessageBoxShowsUtf8TextIconAndButtonsAndAnswers) {
    Create("晨星互动剧本工坊２"_cp936);
    QtMessageBoxInstall();
    struct Case {
        uint32_t style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int answer;
    };
    const Case cases[] = {
        {MSGBOX_OK | MSGBOX_ICONSTOP, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, MSGBOX_ANSWER_OK},
        {MSGBOX_YESNO | MSGBOX_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, MSGBOX_ANSWER_NO},
        {MSGBOX_YESNO, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, MSGBOX_ANSWER_YES},
    };
    for (const Case& c : cases) {
        BoxSeen seen;
        // Capturing seen by reference is sound because MessageBoxShow does not return until the
        // click below has closed the box.
        WhenModal<QMessageBox>([&seen, c](QMessageBox* box) {
            seen.title = box->windowTitle().toStdString();
            seen.text = box->text().toStdString();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            seen.parent = box->parentWidget();
            box->button(c.press)->click();
        });
        const char* text = "找不到晨星互动剧本工坊２的游戏档案。"_cp936;
        const char* caption = "错误"_cp936;
        EXPECT_EQ(MessageBoxShow(text, caption, c.style), c.answer);
        EXPECT_EQ(seen.title, "错误");
        EXPECT_EQ(seen.text, "找不到晨星互动剧本工坊２的游戏档案。");
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.parent, WindowGetWidget(hWnd)) << "owned by the main window";
    }
    // Takes the handler out again, so that the real box does not stay installed for the tests that
    // follow.
    MessageBoxSetHandler(nullptr);
}

TEST_F(Dialogs, TheOpenDialogListsBothCasesAndGivesTheInternalPath) {
    Create("x");
    TempTree tree;
    tree.Write("x.MVR", "a");
    tree.Write("y.mvr", "b");
    tree.Write("z.txt", "c");
    char saved[PATH_MAX];
    // The working directory belongs to the whole process, so it is remembered here and put back
    // after the dialog.
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(tree.Host().c_str()), 0);
    QStringList filters, listed;
    QString directory;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        directory = d->directory().absolutePath();
        QFileSystemModel* model = d->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The file system model fills in the background, so the rows are collected afresh on each
        // try until the two matching files are there.
        InputTestWaitFor([&] {
            QModelIndex root = model->index(directory);
            listed.clear();
            for (int i = 0; i < model->rowCount(root); ++i) {
                QModelIndex ix = model->index(i, 0, root);
                // Rows the filter hides are greyed or dropped, by the dialog's choice.
                if (!model->nameFilterDisables() || (model->flags(ix) & Qt::ItemIsEnabled)) listed << model->fileName(ix);
            }
            return listed.size() >= 2;
        });
        // The dialog takes the choice only once its model knows the file, which a loaded machine
        // may delay: choose again until it closes, and give up (cancel) rather than hang.
        const QString chosen = QString::fromStdString(tree.Host("x.MVR"));
        // Turns null when the dialog is destroyed, which lets the retry timer notice that it has
        // nothing left to answer.
        QPointer<QFileDialog> dialog(d);
        auto* retry = new QTimer;
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(retry, &QTimer::timeout, [retry, clock, dialog, chosen]() {
            // The first tick after the dialog has closed ends the retries and frees the clock,
            // which nothing else owns.
            if (!dialog || !dialog->isVisible()) {
                retry->stop();
                retry->deleteLater();
                delete clock;
                return;
            }
            if (clock->elapsed() > 20000) {
                // Rejecting makes FileDialogOpen return something other than 1, so the test fails
                // instead of hanging. The next tick finds the dialog closed and cleans up.
                dialog->reject();
                return;
            }
            dialog->selectFile(chosen);
            // QFileDialog declares accept protected, while in QDialog it is public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog.data())->accept();
        });
        retry->start(50);
        d->selectFile(chosen);
        static_cast<QDialog*>(d)->accept();
    });
    std::string path;
    const char* filter = "游戏档案(*.mvr)"_cp936;
    ASSERT_EQ(FileDialogOpen(filter, "*.mvr", &path), 1);
    ASSERT_EQ(::chdir(saved), 0);
    ASSERT_EQ(filters.size(), 1);
    // Only the start is compared, because the dialog may add further patterns, such as the other
    // letter case.
    EXPECT_TRUE(filters[0].startsWith(QString::fromUtf8("游戏档案(*.mvr)")));
    EXPECT_EQ(directory.toStdString(), tree.Host()) << "starts in the current directory";
    // The model's order is not part of the check. Both spellings of the extension must be listed,
    // and z.txt must not be.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"x.MVR", "y.mvr"}));
    std::string internal;
    ASSERT_EQ(HostPathToInternal(tree.Host("x.MVR").c_str(), &internal), 1);
    EXPECT_EQ(path, internal);
}

TEST_F(Dialogs, ACancelledDialogAndTheTestAnswerer) {
    Create("x");
    WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    // The old text shows that cancelling empties the path rather than leaving it alone.
    std::string path = "old";
    EXPECT_EQ(FileDialogOpen("f", "*.mvr", &path), 0);
    EXPECT_EQ(path, "");
    // Static, because the answerer lambda captures nothing. It receives the filter in UTF-8
    // although the caller passes CP936.
    static std::string s_filter;
    FileDialogSetAnswerer([](const std::string& f, const std::string&, std::string* host) {
        s_filter = f;
        *host = "/tmp";
        return 1;
    });
    const char* filter = "游戏档案(*.mvr)"_cp936;
    ASSERT_EQ(FileDialogOpen(filter, "*.mvr", &path), 1);
    EXPECT_EQ(s_filter, "游戏档案(*.mvr)");
    // The answerer gives a host path, and the caller still gets the internal form with a
    // backslash: /tmp becomes \tmp.
    EXPECT_EQ(path, "\\tmp");
    FileDialogSetAnswerer(nullptr);
}

TEST_F(Dialogs, TheSaveAndLoadDialogs) {
    Create("x");
    TempTree tree;
    tree.Write("x.SAV", "s");
    DebugCapture debug;
    struct Seen {
        QFileDialog::AcceptMode mode;
        QFileDialog::FileMode fileMode;
        QString suffix, directory;
        QStringList selected, filters;
    } seen{};
    // Answers the dialog with the name until it closes; a box the dialog raises over itself (its
    // listing not done yet when the name was chosen) is dismissed and the dialog answered again.
    QTimer* answering = nullptr;
    auto answer = [&](const QString& name) {
        answering = new QTimer;
        answering->setInterval(10);
        // The dialog is accepted from a queued call, not from this slot: a box it raises runs its
        // own event loop, and Qt does not fire this timer again while its slot is running.
        QObject::connect(answering, &QTimer::timeout, [&seen, name, first = true]() mutable {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Once the box is closed, the file dialog is the active modal widget again and a
                // later tick repeats the answer.
                box->done(0);
            } else if (auto* d = qobject_cast<QFileDialog*>(modal)) {
                if (first)  // as the dialog came up, before any answer
                    seen = {d->acceptMode(), d->fileMode(), d->defaultSuffix(), d->directory().absolutePath(),
                            d->selectedFiles(), d->nameFilters()};
                // The flag lives inside the lambda and lasts from tick to tick, so a retry does
                // not overwrite the first record with the name the test itself selected.
                first = false;
                d->selectFile(name);
                // The dialog is also the context of the queued call, so Qt drops the call if the
                // dialog is destroyed first.
                QMetaObject::invokeMethod(d, [d]() { static_cast<QDialog*>(d)->accept(); }, Qt::QueuedConnection);
            }
        });
        answering->start();
    };
    auto answered = [&]() {
        // The dialog call has returned, so the timer is not inside its slot and can be deleted
        // directly. Left alive, it would answer the next dialog with the old name.
        delete answering;
        answering = nullptr;
    };
    const char* filter = "资料档案(*.sav)"_cp936;
    std::string path;
    // The name has no extension. The default suffix must supply it, so the path expected below
    // ends in slot1.sav.
    answer(QString::fromStdString(tree.Host("slot1")));
    // The result is stored rather than asserted at once, because a failing assertion returns from
    // the test and would leave the timer running.
    const int saved = FileDialogSaveLoad(FILEDIALOG_SAVE, filter, "*.sav", "mivra2.sav", tree.Host(), "sav", &path);
    answered();
    ASSERT_EQ(saved, 1);
    EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.suffix, "sav");
    EXPECT_EQ(seen.directory.toStdString(), tree.Host()) << "starts in the folder asked for";
    ASSERT_FALSE(seen.selected.isEmpty());
    EXPECT_TRUE(seen.selected.first().endsWith("mivra2.sav"));
    ASSERT_EQ(seen.filters.size(), 1);
    // The caller asked for the lower-case pattern only, and the dialog must offer the upper-case
    // one too.
    EXPECT_TRUE(seen.filters[0].contains("*.SAV"));
    std::string internal;
    ASSERT_EQ(HostPathToInternal(tree.Host("slot1.sav").c_str(), &internal), 1);
    EXPECT_EQ(path, internal);
    // A new answer starts with a fresh first flag, so seen now describes the load dialog.
    answer(QString::fromStdString(tree.Host("x.SAV")));
    const int loaded = FileDialogSaveLoad(FILEDIALOG_LOAD, filter, "*.sav", "mivra2.sav", tree.Host(), nullptr, &path);
    answered();
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);

    // The capture spans both dialogs, so these lines show that each text was written at least
    // once, not by which dialog.
    EXPECT_NE(debug.Text().find("CDN_INITDONE\n"), std::string::npos);
    EXPECT_NE(debug.Text().find("CDN_FILEOK\n"), std::string::npos);
}

}  // namespace
