// The save and load dialogs: inside the modal bracket, with the game's queued key and button
// presses removed, the current directory kept, and one dialog at a time.
#include <unistd.h>

#include <string>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "gamedata/save_file.h"
#include "platform/file_dialog.h"
#include "platform/host_path.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

constexpr uint32_t kLastMouseButtonMessage = 0x0209;  // middle-button double click

bool g_bDialogOpen = false;
std::string g_strLastFolder;  // host folder of the last file saved or loaded in this run

std::string CurrentDirectory() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void RemoveQueuedPresses() {
    const WindowId hWnd = WindowGetMain();
    WindowMessage msg;
    while (PeekWindowMessage(&msg, hWnd, WM_KEYDOWN, WM_KEYUP, PEEK_REMOVE)) {
    }
    while (PeekWindowMessage(&msg, hWnd, WM_LBUTTONDOWN, kLastMouseButtonMessage, PEEK_REMOVE)) {
    }
}

std::string HostFolderOf(const std::string& strInternal) {
    const std::string host = InternalPathToHost(strInternal.c_str());
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : host.substr(0, slash);
}

int RunDialog(bool bSave) {
    // An auto-repeated key or a box's pump must not open a second dialog inside the first.
    if (g_bDialogOpen) return 0;
    g_bDialogOpen = true;
    const ERRORBOXBRACKET* bracket = GetErrorBoxBracket();
    if (bracket) bracket->lpfnBeginModal();
    const std::string cwd = CurrentDirectory();
    if (bracket) {
        bracket->lpfnSetInDialog(1);
        bracket->lpfnFlipToGDISurface(1);
    }
    RemoveQueuedPresses();

    std::string path;
    int bUnconvertible = 0;
    int result = 0;
    const int chosen = FileDialogSaveLoad(bSave ? FILEDIALOG_SAVE : FILEDIALOG_LOAD, "资料档案(*.sav)"_cp936, "*.sav",
                                          "mivra2.sav", g_strLastFolder, bSave ? "sav" : nullptr, &path,
                                          &bUnconvertible);
    if (chosen) {
        result = bSave ? WriteSaveFile(path.c_str()) : ReadSaveFile(path.c_str());
        DebugLog(1, "%s%s\n", "储存档案："_cp936, path.c_str());
        if (result) g_strLastFolder = HostFolderOf(path);
    } else if (bUnconvertible) {
        QuestionBox(bSave ? ERRID_SAVE : ERRID_OPEN, "", "");
    }

    if (bracket) bracket->lpfnSetInDialog(0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) DebugLog(1, "[WARNING] the current directory could not be restored\n");
    if (bracket) bracket->lpfnEndModal();
    g_bDialogOpen = false;
    return result;
}

}  // namespace

int SaveGameDialog() { return RunDialog(true); }
int LoadGameDialog() { return RunDialog(false); }
