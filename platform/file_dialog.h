// The open dialog: existing files only, starting in the current directory, owned by the main window
// when it exists. The chosen path comes back in the internal form (CP936, backslashes).
#pragma once

#include <string>

// lpszFilterName is the CP936 name shown for the filter (e.g. "游戏档案(*.mvr)"); lpszPattern the
// pattern ("*.mvr"), which also matches its upper-case form. 1 with *lpPath set, 0 when cancelled or
// when the chosen path has no internal form.
int FileDialogOpen(const char* lpszFilterName, const char* lpszPattern, std::string* lpPath);

// Test answerer: replaces the dialog. It gets the filter in UTF-8 and the pattern, and answers 1 with a
// host path or 0. NULL restores the dialog.
using FileDialogAnswerer = int (*)(const std::string& strFilterUtf8, const std::string& strPattern,
                                   std::string* lpHostPath);
FileDialogAnswerer FileDialogSetAnswerer(FileDialogAnswerer lpfnAnswerer);
