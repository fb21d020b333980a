// The command line of the program, the settings file and the opening of the game file.
#pragma once

#include <cstdint>
#include <string>

// What the command line says. Fields are read to their comma whatever their length; double quotes
// are dropped wherever they stand.
struct COMMANDLINE {
    std::string strGameFile;     // field 1; present = a test play
    std::string astrFolder[4];   // fields 2-5, one trailing backslash removed
    int32_t nField6;             // read and not used
    int32_t nFullscreenOnActivate;  // field 7
};

inline constexpr size_t GAMEFILE_PATH_MAX = 511;   // g_szGameFile holds 512 bytes
inline constexpr size_t FOLDER_PATH_MAX = 259;     // folders hold 260 bytes

// Splits the text into the fields (a pure function of the text).
COMMANDLINE ParseCommandLine(const std::string& strText);

// An optional "-" (a following "+" sets the sign back), then "$" hexadecimal, "%" binary or decimal
// digits up to the first other character; the value wraps in 32 bits.
int32_t ParseNumber(const char* lpszText);

extern char g_szGameFile[512];
extern char g_szDataFolder[260];
extern int g_bTestPlay;
extern int32_t g_nFullscreenOnActivate;
extern uint8_t* g_lpGameFileImage;
extern uint32_t g_dwGameFileImageSize;
extern int g_bSoundDisable;
// The program's arguments had no internal form: opening the game file reports it.
extern int g_bCommandLineInvalid;

struct STARTOPTIONS {
    int bFullScreen;
};

// Finds, checks and reads the game file, sets the main task's first state, the current, data and
// base folders and the sample folders. 0 when start-up must end.
int OpenGameFile(const char* lpszCommandLine);
// The open dialog; 1 with g_szGameFile set.
int LoadGameFileDlg();
// The settings file beside the program ("" when there is none); 1.
int GetSettingFileName(char* lpszBuffer);
// Reads the two settings; 1.
int LoadSettingFile(STARTOPTIONS* lpOptions);
// Frees the whole-file image of the game file.
void FreeGameFileImage();

// Tests only: the globals above as at start.
void ResetCommandLineStateForTest();
