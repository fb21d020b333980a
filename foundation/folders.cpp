/*
 * Turns resource names and kind numbers into full paths below two roots: the base folder and a
 * table of sample folders, one per kind. SetBaseDirectory has to run before InitSampleFolders,
 * which builds sample paths from a copy of the base, so a later change does not reach them until
 * it runs again. Those paths come from a Sample folder under the base when there is one, otherwise
 * from string values under one registry key. ResolveResourcePath then only joins text from the two
 * globals and does not check that the file exists.
 */
#include "foundation/folders.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/cp936.h"
#include "foundation/path_util.h"
#include "foundation/str_util.h"
#include "platform/cp936_text.h"
#include "platform/host_path.h"

char g_szBaseDir[260];

const char* const g_lpszSampleKey = "SOFTWARE\\Orbisworks\\晨星互动剧本工坊２\\1.0\\SAMPLE"_cp936;

namespace {

struct RESKINDROW {
    const char* lpszFolder;
    char szSample[260];  // no trailing backslash; empty when unknown
};

// A row's index is its RESKIND_ number, so the rows must keep the order of that enum. The folder
// name also serves as the registry value name and as the first part of a "\Kind\rest" name.
RESKINDROW g_ResKinds[RESKIND_COUNT] = {
    {"Picture", ""}, {"Bgd", ""},       {"Frame", ""},     {"Cursor", ""}, {"Icon", ""},
    {"Map", ""},     {"Design", ""},    {"Button", ""},    {"Face", ""},   {"Balloon", ""},
    {"Character", ""}, {"Title", ""},   {"Animation", ""}, {"Mask", ""},   {"Bgm", ""},
    {"Se", ""},      {"Voice", ""},     {"Movie", ""},     {"Package", ""}, {"Parts", ""},
};

// Kinds 0-18 can have a sample folder; kind 19 never has one.
constexpr uint32_t kSampleKinds = RESKIND_PARTS;

// Takes a view so that ResolveResourcePath can pass a piece of a longer name without copying it.
int FindKind(std::string_view folder) {
    for (int k = 0; k < RESKIND_COUNT; ++k)
        if (Cp936EqualNoCase(folder, g_ResKinds[k].lpszFolder)) return k;
    return -1;
}

void ClearSampleFolders() {
    for (RESKINDROW& row : g_ResKinds) row.szSample[0] = '\0';
}

// Without a key file chosen, the key file is the program's own path with the extension "reg".
void ChooseDefaultKeyFile() {
    if (IsKeyFilePathSet()) return;
    std::string program;
    char path[PATH_BUFFER_BYTES];
    if (!GetProgramPath(&program) || program.size() >= PATH_BUFFER_BYTES ||
        !ChangeLastComponentExtension(path, program.c_str(), "reg"))
        return;  // a name that would be cut could name another file: no key file
    SetKeyFilePath(path);
}

}  // namespace

void SetBaseDirectory(const char* lpszPath) { StrCopyLimit(g_szBaseDir, lpszPath ? lpszPath : "", 260); }

void GetBaseDirectory(char* lpszBuffer) {
    if (lpszBuffer) StrCopyLimit(lpszBuffer, g_szBaseDir, 260);
}

const char* GetResourceKindFolder(uint32_t dwKind) {
    return dwKind < RESKIND_COUNT ? g_ResKinds[dwKind].lpszFolder : nullptr;
}

int FindResourceKind(const char* lpszFolder) { return lpszFolder ? FindKind(lpszFolder) : -1; }

int GetKindFolder(uint32_t dwKind, char* lpszBuffer) {
    if (!lpszBuffer) return 0;
    lpszBuffer[0] = '\0';
    if (dwKind >= RESKIND_COUNT) return 0;
    StrCopyLimit(lpszBuffer, g_szBaseDir, 260);
    SetLastBackslash(lpszBuffer, 1);
    StrCatLimit(lpszBuffer, g_ResKinds[dwKind].lpszFolder, 260);
    return 1;
}

// An unknown sample folder gives 0 with the empty text, but a bad kind gives 0 with the buffer
// left unwritten, unlike GetKindFolder.
int GetSampleFolder(uint32_t dwKind, char* lpszBuffer) {
    if (dwKind >= RESKIND_COUNT || !lpszBuffer) return 0;
    StrCopyLimit(lpszBuffer, g_ResKinds[dwKind].szSample, 260);
    return lpszBuffer[0] ? 1 : 0;
}

int GetSampleFolderByName(const char* lpszFolder, char* lpszBuffer) {
    int kind = FindResourceKind(lpszFolder);
    return kind < 0 ? 0 : GetSampleFolder(static_cast<uint32_t>(kind), lpszBuffer);
}

int ReadSampleFolder(uint32_t dwKind, char* lpszBuffer) {
    if (!lpszBuffer) return 0;
    lpszBuffer[0] = '\0';
    if (dwKind >= RESKIND_COUNT) return 0;
    CRegistryKey key;
    if (!key.Open(g_lpszSampleKey, HKEY_LOCAL_MACHINE)) return 0;
    return key.QueryString(g_ResKinds[dwKind].lpszFolder, lpszBuffer, 260);
}

int ReadSampleFolders() {
    for (uint32_t k = 0; k < kSampleKinds; ++k) {
        // A single missing or unfitting value empties every row, even those already read, so the
        // table is never left half filled from the registry.
        if (!ReadSampleFolder(k, g_ResKinds[k].szSample)) {
            ClearSampleFolders();
            return 0;
        }
    }
    return 1;
}

void InitSampleFolders() {
    char sample[260];
    StrCopyLimit(sample, g_szBaseDir, 260);
    // No separator is added, so the base must already end in a backslash: "C:\Game\" gives
    // "C:\Game\Sample".
    StrCatLimit(sample, "Sample", 260);
    if (!MapDirectory(sample, nullptr)) {
        ReadSampleFolders();
        return;
    }
    for (uint32_t k = 0; k < kSampleKinds; ++k) {
        char* dst = g_ResKinds[k].szSample;
        StrCopyLimit(dst, sample, 260);
        StrCatLimit(dst, "\\", 260);
        StrCatLimit(dst, g_ResKinds[k].lpszFolder, 260);
    }
}

int ResolveResourcePath(char* lpszBuffer, const char* lpszName) {
    if (!lpszBuffer || !lpszName) return 0;
    if (lpszName[0] == '\\') {
        // "\Kind\rest": the kind's sample folder followed by "\rest".
        const char* first = lpszName + 1;
        // In code page 936 the second byte of a character can have the value of a backslash, so a
        // plain byte search could split the name inside a character.
        const char* rest = Cp936FindChar(first, '\\');
        if (!rest) rest = first + std::strlen(first);
        int kind = FindKind(std::string_view(first, static_cast<size_t>(rest - first)));
        if (kind < 0 || !g_ResKinds[kind].szSample[0]) return 0;
        // The rest is empty or still starts with its backslash, so the folder must not end in one:
        // "\Bgm\a.wav" becomes "C:\Game\Sample\Bgm\a.wav".
        const char* folder = g_ResKinds[kind].szSample;
        size_t nFolder = std::strlen(folder), nRest = std::strlen(rest);
        // A path that is too long is refused, not cut, before the buffer is touched; 259 bytes and
        // the terminator just fit.
        if (nFolder + nRest + 1 > 260) return 0;
        std::memcpy(lpszBuffer, folder, nFolder);
        std::memcpy(lpszBuffer + nFolder, rest, nRest + 1);
        return 1;
    }
    // Any other absolute form leaves the roots.
    if (lpszName[0] == '/') return 0;
    size_t nBase = std::strlen(g_szBaseDir), nName = std::strlen(lpszName);
    if (nBase + nName > 258) return 0;
    std::memcpy(lpszBuffer, g_szBaseDir, nBase);
    std::memcpy(lpszBuffer + nBase, lpszName, nName + 1);
    return 1;
}

CRegistryKey::CRegistryKey() : hKey(nullptr), hParent(nullptr), lpszName(nullptr) {}

CRegistryKey::~CRegistryKey() {
    std::free(lpszName);
    lpszName = nullptr;
    if (hKey) KeyClose(hKey);
    hKey = nullptr;
}

int CRegistryKey::Open(const char* lpszSubKey, KEYHANDLE hParentKey) {
    if (hKey) Close();
    // Must come before KeyOpen, so that a key file is chosen, where possible, by the time the key
    // is looked up.
    ChooseDefaultKeyFile();
    if (!lpszSubKey || !KeyOpen(hParentKey, lpszSubKey, &hKey)) {
        hKey = nullptr;
        return 0;
    }
    // An open handle is kept only together with a copy of its name; when the copy fails, the key
    // just opened is closed again so that it does not leak.
    char* name = strdup(lpszSubKey);
    if (!name) {
        KeyClose(hKey);
        hKey = nullptr;
        return 0;
    }
    std::free(lpszName);
    hParent = hParentKey;
    lpszName = name;
    return 1;
}

// On failure the handle, parent and name all stay, and the destructor tries the close once more.
int CRegistryKey::Close() {
    if (!KeyClose(hKey)) return 0;
    hKey = nullptr;
    hParent = nullptr;
    std::free(lpszName);
    lpszName = nullptr;
    return 1;
}

int CRegistryKey::QueryString(const char* lpszValue, char* lpszBuffer, uint32_t dwBufferSize) {
    uint32_t type = 0, size = 0;
    if (!lpszBuffer || !KeyQueryValue(hKey, lpszValue, &type, nullptr, &size)) return 0;
    // The first query passed no buffer, so a value of another type or size is refused before the
    // caller's buffer is written. The sum is done in 64 bits because 0xFFFFFFFF + 1 would wrap to
    // 0 in 32. A 260-byte buffer takes a size of at most 259.
    if (type != KEYVALUE_STRING || static_cast<uint64_t>(size) + 1 > dwBufferSize) return 0;
    size = dwBufferSize;
    return KeyQueryValue(hKey, lpszValue, &type, lpszBuffer, &size);
}
