/*
 * Shows a modal Qt box for a text, a caption and a style word, and maps the button pressed to an
 * answer code. Strings are converted from code page 936 to UTF-8 first, with null taken as empty.
 * Installing the function makes it the handler for message boxes.
 */
#include "platform/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_text.h"

int QtMessageBoxShow(const char* lpText, const char* lpCaption, uint32_t dwStyle) {
    QCoreApplication* app = QCoreApplication::instance();
    // The cast also fails for a null or non-GUI application object, in which case widgets cannot
    // be used.
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread())
        return MessageBoxWriteToStderr(lpText, lpCaption, dwStyle);
    QMessageBox box(WindowGetWidget(WindowGetMain()));
    // Modal to the main window only, so that the log window stays usable behind a box.
    box.setWindowModality(WindowGetMain() ? Qt::WindowModal : Qt::ApplicationModal);
    box.setWindowTitle(QString::fromUtf8(Cp936ToUtf8Replacing(lpCaption ? lpCaption : "")));
    box.setText(QString::fromUtf8(Cp936ToUtf8Replacing(lpText ? lpText : "")));
    box.setTextFormat(Qt::PlainText);
    switch (dwStyle & MSGBOX_ICONMASK) {
        case MSGBOX_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
        case MSGBOX_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    const bool bYesNo = (dwStyle & MSGBOX_BUTTONMASK) == MSGBOX_YESNO;
    if (bYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape or closing the box counts as No, although Enter picks Yes by default.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    // Runs a nested event loop, so other events are handled before this returns.
    const int answer = box.exec();
    if (bYesNo) return answer == QMessageBox::Yes ? MSGBOX_ANSWER_YES : MSGBOX_ANSWER_NO;
    return MSGBOX_ANSWER_OK;
}

void QtMessageBoxInstall() { MessageBoxSetHandler(&QtMessageBoxShow); }
