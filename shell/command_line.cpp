/*
 * Turns the command line into an opened game file and the folders the program works in.
 * OpenGameFile drives the work: it splits the text, takes the path from field 1, from a default
 * file or from the dialog, reads the whole file into memory, then settles the current, data and
 * base folders. Results are left in the globals below, and a failure part of the way through keeps
 * those already set. The settings file is read separately and touches only the full-screen option
 * and the sound flag.
 */
#include "shell/command_line.h"

#include <cstdlib>
#include <cstring>

#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "foundation/folders.h"
#include "platform/debug_output.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/settings_file.h"
#include "display/dxg.h"
#include "shell/shell_state.h"

char g_szGameFile[512];
char g_szDataFolder[260];
int g_bTestPlay = 0;
int32_t g_nFullscreenOnActivate = 0;
uint8_t* g_lpGameFileImage = nullptr;
uint32_t g_dwGameFileImageSize = 0;
int g_bSoundDisable = 0;
int g_bCommandLineInvalid = 0;

namespace {

// Reads one field from pos up to its comma (consumed) or the end, dropping quotes.
std::string ScanField(const std::string& strText, size_t* lpPos) {
    std::string field;
    size_t pos = *lpPos;
    // Quotes do not protect a comma: "a,b" in quotes still gives the two fields a and b. At the
    // end of the text the loop does not run, so fields left out come back empty.
    while (pos < strText.size()) {
        const char c = strText[pos++];
        if (c == ',') break;
        if (c == '"') continue;
        field.push_back(c);
    }
    *lpPos = pos;
    return field;
}

// Cuts the text to what fits and always terminates it: 300 bytes into a buffer of 260 keep the
// first 259. nSize must be at least 1, since nSize - 1 is unsigned.
void CopyInto(char* lpDest, size_t nSize, const std::string& strText) {
    const size_t n = strText.size() < nSize - 1 ? strText.size() : nSize - 1;
    std::memcpy(lpDest, strText.data(), n);
    lpDest[n] = '\0';
}

// The folder part of an internal path, without its trailing backslash ("" when none).
std::string FolderOf(const std::string& strPath) {
    const size_t cut = strPath.rfind('\\');
    if (cut == std::string::npos) return std::string();
    // A file in the root, such as \a.mvr, keeps the backslash as its folder, because an empty
    // result means that the path names no folder.
    if (cut == 0) return std::string("\\");
    return strPath.substr(0, cut);
}

// Stops with a true result when an exit has been requested since.
bool ExitRequested() { return g_dwAppExit.load() != 0; }

// Reads the whole file into g_lpGameFileImage; 0 after the box.
int ReadGameFileImage(const char* lpszPath) {
    FILEHANDLE file{};
    if (!FileOpen(&file, lpszPath, "rb", "OpenGameFile")) {
        ErrorExit(ERRID_OPEN, lpszPath, "");
        return 0;
    }
    if (!FileSeek(&file, 0, SEEK_END, "OpenGameFile")) {
        ErrorExit(ERRID_SEARCH, "file seek error!", "");
        return 0;
    }
    // The position after seeking to the end is the file's length.
    const int nSize = FileTell(&file, "OpenGameFile");
    if (nSize < 0) {
        ErrorExit(ERRID_POSITION, "file tell error!", "");
        return 0;
    }
    // An empty file still asks for one byte: malloc(0) may return NULL, which would be taken for a
    // lack of memory.
    uint8_t* lpData = static_cast<uint8_t*>(std::malloc(nSize > 0 ? static_cast<size_t>(nSize) : 1));
    if (!lpData) {
        FileClose(&file, "OpenGameFile");
        ErrorExit(ERRID_NOMEMORY, "malloc error!", "");
        AppExit(1);
        return 0;
    }
    if (!FileSeek(&file, 0, SEEK_SET, "OpenGameFile")) {
        std::free(lpData);
        ErrorExit(ERRID_SEARCH, "file seek error!", "");
        return 0;
    }
    if (nSize > 0 && !FileRead(&file, lpData, static_cast<uint32_t>(nSize), "OpenGameFile")) {
        std::free(lpData);
        ErrorExit(ERRID_READ, "file read error!", "");
        return 0;
    }
    // A failed close is only logged, as the data is already complete in memory.
    if (!FileCloseChecked(&file)) DebugOutputWrite("file close error!\n");
    // The old image goes only after the new one has been read, so a failed read leaves the
    // previous image and its size in place.
    FreeGameFileImage();
    g_lpGameFileImage = lpData;
    g_dwGameFileImageSize = static_cast<uint32_t>(nSize);
    return 1;
}

void ShowFolderFailure(const std::string& strFolder) {
    MessageBoxShow(strFolder.c_str(), "目前路径设定失败。"_cp936, MSGBOX_OK);
}

}  // namespace

int32_t ParseNumber(const char* lpszText) {
    if (!lpszText) return 0;
    const char* p = lpszText;
    // The sign is kept as an unsigned factor, so that the final product wraps instead of
    // overflowing a signed type.
    uint32_t dwSign = 1;
    if (*p == '-') {
        dwSign = static_cast<uint32_t>(-1);
        ++p;
        // A plus is accepted only after a minus: "-+5" gives 5, while "+5" stops at once and gives
        // 0.
        if (*p == '+') {
            dwSign = 1;
            ++p;
        }
    }
    uint32_t dwValue = 0;
    // "$1F" gives 31 and "-$10" gives -16; a "$" without digits gives 0.
    if (*p == '$') {
        for (++p;; ++p) {
            const char c = *p;
            uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
            else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
            else break;
            dwValue = dwValue * 16 + d;
        }
    } else if (*p == '%') {
        for (++p; *p == '0' || *p == '1'; ++p) dwValue = dwValue * 2 + static_cast<uint32_t>(*p - '0');
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) dwValue = dwValue * 10 + static_cast<uint32_t>(*p - '0');
    }
    // For "-5" this is 0xFFFFFFFF * 5, which wraps to 0xFFFFFFFB, that is -5.
    return static_cast<int32_t>(dwSign * dwValue);
}

// All reads share pos, so the order of the ScanField calls decides which field each member
// receives.
COMMANDLINE ParseCommandLine(const std::string& strText) {
    COMMANDLINE cl{};
    size_t pos = 0;
    cl.strGameFile = ScanField(strText, &pos);
    for (std::string& folder : cl.astrFolder) {
        folder = ScanField(strText, &pos);
        // A field of just "\" becomes empty and then counts as not given.
        if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    }
    // Fields 6 and 7 are each read from their own field.
    cl.nField6 = ParseNumber(ScanField(strText, &pos).c_str());
    cl.nFullscreenOnActivate = ParseNumber(ScanField(strText, &pos).c_str());
    return cl;
}

void FreeGameFileImage() {
    std::free(g_lpGameFileImage);
    g_lpGameFileImage = nullptr;
    g_dwGameFileImageSize = 0;
}

// The current folder is saved first and put back at the end, whatever the dialog did to it.
// BeginModal and g_bInDialog are undone on success and on cancel alike, so no return may be added
// between them.
int LoadGameFileDlg() {
    std::string strSaved;
    const int bSaved = GetCurrentFolder(&strSaved);
    g_bInDialog = 1;
    BeginModal();
    Dxg_FlipToGDISurface(1);
    std::string strPath;
    int bOk = FileDialogOpen("游戏档案(*.mvr)"_cp936, "*.mvr", &strPath);
    // A path too long for g_szGameFile counts as a cancel and leaves the buffer untouched, rather
    // than naming a cut-off file.
    if (bOk && strPath.size() > GAMEFILE_PATH_MAX) bOk = 0;
    if (bOk) {
        CopyInto(g_szGameFile, sizeof g_szGameFile, strPath);
        DebugLog(5, "LoadGameFileDlg : %s\n", g_szGameFile);
    }
    EndModal();
    g_bInDialog = 0;
    if (bSaved) SetCurrentFolder(strSaved.c_str());
    return bOk;
}

int OpenGameFile(const char* lpszCommandLine) {
    const std::string strText = lpszCommandLine ? lpszCommandLine : "";
    const COMMANDLINE cl = ParseCommandLine(strText);
    // Cleared before the first return, so a rejected command line leaves no earlier path behind.
    std::memset(g_szGameFile, 0, sizeof g_szGameFile);
    g_nFullscreenOnActivate = cl.nFullscreenOnActivate;
    if (g_bCommandLineInvalid) {
        ErrorExit(ERRID_NOGAMEFILE, strText.c_str(), "");
        return 0;
    }

    std::string strGame;
    if (!cl.strGameFile.empty()) {
        if (cl.strGameFile.size() > GAMEFILE_PATH_MAX) {
            ErrorExit(ERRID_NOGAMEFILE, strText.c_str(), "");
            return 0;
        }
        // Naming a file on the command line makes the run a test play and starts the main task at
        // TASKST_START; a default or chosen file starts it at TASKST_SPLASH.
        g_bTestPlay = 1;
        strGame = cl.strGameFile;
        if (g_lpMainTask) g_lpMainTask->dwState = TASKST_START;
    } else {
        std::string strDefault;
        // A default name that cannot be formed gets the same value as a file that cannot be found.
        // An empty file is treated like both: the user is asked for one.
        const uint32_t dwSize =
            GetProgramFileWithExtension("mvr", sizeof g_szGameFile, &strDefault) ? GetFileSizeByFind(strDefault.c_str())
                                                                               : 0xFFFFFFFF;
        if (dwSize == 0 || dwSize == 0xFFFFFFFF) {
            if (!LoadGameFileDlg()) return 0;
            strGame = g_szGameFile;
        } else {
            strGame = strDefault;
        }
        if (g_lpMainTask) g_lpMainTask->dwState = TASKST_SPLASH;
    }
    // A relative path names a file of the current folder, which is about to change.
    if (strGame[0] != '\\') {
        std::string strCurrent;
        if (GetCurrentFolder(&strCurrent)) {
            if (!strCurrent.empty() && strCurrent.back() != '\\') strCurrent.push_back('\\');
            strGame = strCurrent + strGame;
        }
    }
    const std::string strGameFolder = FolderOf(strGame);
    // Checked again because joining the current folder may have lengthened the path beyond the
    // limit.
    if (strGame.size() > GAMEFILE_PATH_MAX || strGameFolder.size() > FOLDER_PATH_MAX) {
        ErrorExit(ERRID_NOGAMEFILE, strText.c_str(), "");
        return 0;
    }
    CopyInto(g_szGameFile, sizeof g_szGameFile, strGame);
    // The result is not tested here; when field 2 is empty the same folder is set again below, and
    // that call is checked.
    if (!strGameFolder.empty()) SetCurrentFolder(strGameFolder.c_str());

    // Only a regular file under 4 GiB is a game file.
    if (GetFileSizeByFind(g_szGameFile) == 0xFFFFFFFF || CheckGameFile(g_szGameFile, nullptr, 1) != 0) {
        ErrorExit(ERRID_NOGAMEFILE, strText.c_str(), "");
        return 0;
    }
    // An exit may have been requested during the checks above without their reporting a failure,
    // so the flag is polled before the read and after it.
    if (ExitRequested()) return 0;
    if (!ReadGameFileImage(g_szGameFile) || ExitRequested()) return 0;

    // Field 2, when given, replaces the game file's own folder as the data folder.
    const std::string& strField2 = cl.astrFolder[0];
    if (!strField2.empty()) {
        if (strField2.size() > FOLDER_PATH_MAX || !SetCurrentFolder(strField2.c_str())) {
            ShowFolderFailure(strField2);
            return 0;
        }
    } else if (strGameFolder.empty() || !SetCurrentFolder(strGameFolder.c_str())) {
        ShowFolderFailure(strGameFolder);
        return 0;
    }
    std::string strCurrent;
    // The folder is read back from the system instead of being copied from the field. The extra 1
    // leaves room for the backslash appended below, so 258 bytes is the longest accepted.
    if (!GetCurrentFolder(&strCurrent) || strCurrent.size() + 1 > FOLDER_PATH_MAX) {
        ShowFolderFailure(strField2.empty() ? strGameFolder : strField2);
        return 0;
    }
    // The data folder is stored as read back; the base directory is passed on with a trailing
    // backslash.
    CopyInto(g_szDataFolder, sizeof g_szDataFolder, strCurrent);
    if (strCurrent.empty() || strCurrent.back() != '\\') strCurrent.push_back('\\');
    SetBaseDirectory(strCurrent.c_str());
    ReadSampleFolders();
    InitSampleFolders();
    return 1;
}

// The buffer must hold 260 bytes. The result is 1 even without a name, so callers test for an
// empty string.
int GetSettingFileName(char* lpszBuffer) {
    lpszBuffer[0] = '\0';
    std::string strPath;
    if (GetProgramFileWithExtension("ini", 260, &strPath)) CopyInto(lpszBuffer, 260, strPath);
    return 1;
}

int LoadSettingFile(STARTOPTIONS* lpOptions) {
    char szFile[260];
    GetSettingFileName(szFile);
    if (szFile[0] == '\0') return 1;
    std::string strValue;
    SettingsReadString(szFile, "MIVRA2", "FulScreenMode", &strValue);
    // Exactly "1" switches an option on; any other text leaves it as it was and does not switch it
    // off.
    if (strValue == "1" && lpOptions) lpOptions->bFullScreen = 1;
    SettingsReadString(szFile, "MIVRA2", "SoundDisable", &strValue);
    if (strValue == "1") g_bSoundDisable = 1;
    return 1;
}

void ResetCommandLineStateForTest() {
    std::memset(g_szGameFile, 0, sizeof g_szGameFile);
    std::memset(g_szDataFolder, 0, sizeof g_szDataFolder);
    g_bTestPlay = 0;
    g_nFullscreenOnActivate = 0;
    g_bSoundDisable = 0;
    g_bCommandLineInvalid = 0;
    FreeGameFileImage();
}
