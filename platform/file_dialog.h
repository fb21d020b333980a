// The open dialog: existing files only, starting in the current directory, owned by the main window
// when it exists. The chosen path comes back in the internal form (CP936, backslashes).
#pragma once

#include <string>

// lpszFilterName is the CP936 name shown for the filter (e.g. "游戏档案(*.mvr)"); lpszPattern the
// pattern ("*.mvr"), which also matches its upper-case form. 1 with *lpPath set, 0 when cancelled or
// when the chosen path has no internal form.
int FileDialogOpen(const char* lpszFilterName, const char* lpszPattern, std::string* lpPath);

// The save and load dialogs of the save files: preset name, start folder (a host path; empty: the
// current directory), the filter as above. Save: accept-save with the overwrite question, and a
// chosen name without extension gets the default extension; load: existing files only. Both write
// the dialog's notifications ("CDN_INITDONE\n", "CDN_SELCHANGE\n", "CDN_FOLDERCHANGE\n",
// "CDN_TYPECHANGE\n", "CDN_FILEOK\n") to the debugger output. 1 with *lpPath set (internal form), 0
// when cancelled or when the chosen path has no internal form (*lpPath then empty, and
// *lpbUnconvertible set when given).
enum { FILEDIALOG_OPEN = 0, FILEDIALOG_SAVE = 1, FILEDIALOG_LOAD = 2 };
int FileDialogSaveLoad(int nMode, const char* lpszFilterName, const char* lpszPattern, const char* lpszPreset,
                       const std::string& strStartFolder, const char* lpszDefaultExt, std::string* lpPath,
                       int* lpbUnconvertible = nullptr);
// The mode and start folder of the dialog being asked for (for a test answerer); FILEDIALOG_OPEN
// and "" outside one.
int FileDialogCurrentMode();
std::string FileDialogCurrentStartFolder();

// Test answerer: replaces the dialog. It gets the filter in UTF-8 and the pattern, and answers 1 with a
// host path or 0. NULL restores the dialog.
using FileDialogAnswerer = int (*)(const std::string& strFilterUtf8, const std::string& strPattern,
                                   std::string* lpHostPath);
FileDialogAnswerer FileDialogSetAnswerer(FileDialogAnswerer lpfnAnswerer);
