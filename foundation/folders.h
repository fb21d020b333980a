// The game's base folder, the resource kinds with their folders and sample folders, the turning of
// resource names from game data into full paths, and registry keys.
#pragma once

#include <cstdint>

#include "platform/key_file.h"

enum {
    RESKIND_PICTURE = 0,
    RESKIND_BGD = 1,
    RESKIND_FRAME = 2,
    RESKIND_CURSOR = 3,
    RESKIND_ICON = 4,
    RESKIND_MAP = 5,
    RESKIND_DESIGN = 6,
    RESKIND_BUTTON = 7,
    RESKIND_FACE = 8,
    RESKIND_BALLOON = 9,
    RESKIND_CHARACTER = 10,
    RESKIND_TITLE = 11,
    RESKIND_ANIMATION = 12,
    RESKIND_MASK = 13,
    RESKIND_BGM = 14,
    RESKIND_SE = 15,
    RESKIND_VOICE = 16,
    RESKIND_MOVIE = 17,
    RESKIND_PACKAGE = 18,
    RESKIND_PARTS = 19,
    RESKIND_COUNT = 20,
};

// The base folder: ends with a backslash, at most 259 bytes.
extern char g_szBaseDir[260];

// Keeps at most the first 259 bytes (never a lone lead byte at the end), always terminated.
void SetBaseDirectory(const char* lpszPath);
void GetBaseDirectory(char* lpszBuffer);

// The kind's folder name, NULL for a kind of 20 or more.
const char* GetResourceKindFolder(uint32_t dwKind);
// The kind whose folder name equals the text without regard to letter case, or -1.
int FindResourceKind(const char* lpszFolder);
// The base folder (a backslash added when missing) and the kind's folder name; 0 for a kind of 20 or
// more (buffer set to the empty text).
int GetKindFolder(uint32_t dwKind, char* lpszBuffer);

int GetSampleFolder(uint32_t dwKind, char* lpszBuffer);
int GetSampleFolderByName(const char* lpszFolder, char* lpszBuffer);
int ReadSampleFolder(uint32_t dwKind, char* lpszBuffer);
int ReadSampleFolders();
void InitSampleFolders();

// Relative names join the base folder, "\Kind\rest" the kind's sample folder; anything else gives 0.
int ResolveResourcePath(char* lpszBuffer, const char* lpszName);

// The key that holds the sample folders, under HKEY_LOCAL_MACHINE.
extern const char* const g_lpszSampleKey;

// An open registry key.
class CRegistryKey {
public:
    CRegistryKey();
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    int Open(const char* lpszSubKey, KEYHANDLE hParent);
    int Close();
    // Takes a string value only when its size with the terminator, plus one byte, fits the buffer.
    int QueryString(const char* lpszValue, char* lpszBuffer, uint32_t dwBufferSize);

    KEYHANDLE hKey;
    KEYHANDLE hParent;
    char* lpszName;
};
