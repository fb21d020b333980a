/*
 * Asks the user for a file, through a Qt dialog or an installed answerer, and hands the choice
 * back as an internal path. Both entry points clear the result first, take a host path from either
 * source, and convert it through HostPathToInternal, so the result stays empty unless the call
 * gives 1. The answerer, the mode and the start folder are plain globals without a lock. The Qt
 * branch refuses to run without a QApplication or off its thread.
 */
#include "platform/file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QThread>

#include "platform/debug_output.h"
#include "platform/host_path.h"
#include "platform/window.h"
#include "platform/window_text.h"

namespace {
FileDialogAnswerer g_lpfnAnswerer = nullptr;
int g_nDialogMode = FILEDIALOG_OPEN;
std::string g_strDialogFolder;

// A last name without an extension gets the default one ("slot1" → "slot1.sav"; "a.bak" stays).
std::string WithDefaultExtension(const std::string& strHost, const char* lpszExt) {
    if (!lpszExt || !*lpszExt) return strHost;
    const size_t slash = strHost.rfind('/');
    const std::string name = slash == std::string::npos ? strHost : strHost.substr(slash + 1);
    // The dot is sought in the last name only, so a dot in a folder name doesn't count. A leading
    // dot doesn't count as an extension either: ".slot" becomes ".slot.sav", while "slot." stays
    // as it is.
    const size_t dot = name.rfind('.');
    if (name.empty() || (dot != std::string::npos && dot != 0)) return strHost;
    return strHost + "." + lpszExt;
}

// The pattern and its upper-case form ("*.mvr *.MVR"), so that the listing ignores the case of the
// extension whatever the dialog does.
QString Patterns(const char* lpszPattern) {
    // A missing pattern matches everything; "*" has no separate upper-case form and is given once.
    const QString p = QString::fromUtf8(lpszPattern ? lpszPattern : "*");
    const QString upper = p.toUpper();
    return upper == p ? p : p + QLatin1Char(' ') + upper;
}
}  // namespace

// Gives back the previous answerer, so that a caller can put it back afterwards.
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
        // The answerer gets a missing pattern as "", where the dialog would use "*".
        if (!g_lpfnAnswerer(filter, lpszPattern ? lpszPattern : "", &host)) return 0;
    } else {
        QCoreApplication* app = QCoreApplication::instance();
        // Widgets may only be used on the application's thread, and a QCoreApplication alone can't
        // show them; either case ends like a cancel.
        if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return 0;
        QFileDialog dialog(WindowGetWidget(WindowGetMain()));
        // Window modality blocks only the parent's windows, so without a main window the whole
        // application is blocked instead.
        dialog.setWindowModality(WindowGetMain() ? Qt::WindowModal : Qt::ApplicationModal);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDirectory(QDir::currentPath());
        // Qt takes the patterns from the parentheses at the end of the filter text, whatever the
        // name before them holds.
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

int FileDialogCurrentMode() { return g_nDialogMode; }
std::string FileDialogCurrentStartFolder() { return g_strDialogFolder; }

int FileDialogSaveLoad(int nMode, const char* lpszFilterName, const char* lpszPattern, const char* lpszPreset,
                       const std::string& strStartFolder, const char* lpszDefaultExt, std::string* lpPath,
                       int* lpbUnconvertible) {
    lpPath->clear();
    if (lpbUnconvertible) *lpbUnconvertible = 0;
    const std::string filter = Cp936ToUtf8Replacing(lpszFilterName ? lpszFilterName : "");
    std::string host;
    // Publishes the mode and folder for the length of the call. The destructor resets them on
    // every return path, to the open-dialog defaults rather than to earlier values, so these calls
    // aren't meant to nest.
    struct MODESCOPE {
        MODESCOPE(int n, const std::string& folder) {
            g_nDialogMode = n;
            g_strDialogFolder = folder;
        }
        ~MODESCOPE() {
            g_nDialogMode = FILEDIALOG_OPEN;
            g_strDialogFolder.clear();
        }
    } scope(nMode, strStartFolder);
    if (g_lpfnAnswerer) {
        if (!g_lpfnAnswerer(filter, lpszPattern ? lpszPattern : "", &host)) return 0;
    } else {
        QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return 0;
        QFileDialog dialog(WindowGetWidget(WindowGetMain()));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        const bool bSave = nMode == FILEDIALOG_SAVE;
        dialog.setFileMode(bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setAcceptMode(bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The dialog gets the suffix itself so that its overwrite question concerns the completed
        // name.
        if (bSave && lpszDefaultExt) dialog.setDefaultSuffix(QString::fromUtf8(lpszDefaultExt));
        dialog.setDirectory(strStartFolder.empty() ? QDir::currentPath() : QFile::decodeName(strStartFolder.c_str()));
        dialog.setNameFilter(QString::fromUtf8(filter) + QStringLiteral(" (") + Patterns(lpszPattern) +
                             QLatin1Char(')'));
        if (lpszPreset) dialog.selectFile(QString::fromUtf8(Cp936ToUtf8Replacing(lpszPreset)));
        // Connected after the folder and preset are set, so signals raised by that setup write no
        // notification.
        QObject::connect(&dialog, &QFileDialog::currentChanged, [] { DebugOutputWrite("CDN_SELCHANGE\n"); });
        QObject::connect(&dialog, &QFileDialog::directoryEntered, [] { DebugOutputWrite("CDN_FOLDERCHANGE\n"); });
        QObject::connect(&dialog, &QFileDialog::filterSelected, [] { DebugOutputWrite("CDN_TYPECHANGE\n"); });
        QObject::connect(&dialog, &QDialog::accepted, [] { DebugOutputWrite("CDN_FILEOK\n"); });
        DebugOutputWrite("CDN_INITDONE\n");
        if (dialog.exec() != QDialog::Accepted) return 0;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return 0;
        host = QFile::encodeName(files.first()).toStdString();
    }
    if (host.empty()) return 0;
    // Also completes a name from the answerer, which has no dialog suffix; a name the dialog
    // already completed has its dot and passes unchanged.
    if (nMode == FILEDIALOG_SAVE) host = WithDefaultExtension(host, lpszDefaultExt);
    std::string internal;
    if (!HostPathToInternal(host.c_str(), &internal)) {
        // Lets the caller tell a chosen but unusable path from a cancel, since both give 0.
        if (lpbUnconvertible) *lpbUnconvertible = 1;
        return 0;
    }
    *lpPath = internal;
    return 1;
}
