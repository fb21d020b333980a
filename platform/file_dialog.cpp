#include "platform/file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QThread>

#include "platform/host_path.h"
#include "platform/window.h"
#include "platform/window_text.h"

namespace {
FileDialogAnswerer g_lpfnAnswerer = nullptr;

// The pattern and its upper-case form ("*.mvr *.MVR"), so that the listing ignores the case of the
// extension whatever the dialog does.
QString Patterns(const char* lpszPattern) {
    const QString p = QString::fromUtf8(lpszPattern ? lpszPattern : "*");
    const QString upper = p.toUpper();
    return upper == p ? p : p + QLatin1Char(' ') + upper;
}
}  // namespace

FileDialogAnswerer FileDialogSetAnswerer(FileDialogAnswerer lpfnAnswerer) {
    FileDialogAnswerer old = g_lpfnAnswerer;
    g_lpfnAnswerer = lpfnAnswerer;
    return old;
}

int FileDialogOpen(const char* lpszFilterName, const char* lpszPattern, std::string* lpPath) {
    lpPath->clear();
    const std::string filter = Cp936ToUtf8Replacing(lpszFilterName ? lpszFilterName : "");
    std::string host;
    if (g_lpfnAnswerer) {
        if (!g_lpfnAnswerer(filter, lpszPattern ? lpszPattern : "", &host)) return 0;
    } else {
        QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return 0;
        QFileDialog dialog(WindowGetWidget(WindowGetMain()));
        dialog.setWindowModality(WindowGetMain() ? Qt::WindowModal : Qt::ApplicationModal);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDirectory(QDir::currentPath());
        dialog.setNameFilter(QString::fromUtf8(filter) + QStringLiteral(" (") + Patterns(lpszPattern) +
                             QLatin1Char(')'));
        if (dialog.exec() != QDialog::Accepted) return 0;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return 0;
        host = QFile::encodeName(files.first()).toStdString();
    }
    std::string internal;
    if (host.empty() || !HostPathToInternal(host.c_str(), &internal)) return 0;
    *lpPath = internal;
    return 1;
}
