/*
 * Builds the names of files beside the program, converts the current directory between its
 * internal and host forms, and joins the arguments into one CP936 command line. Paths are walked
 * by whole characters, because the second byte of a double-byte CP936 character can equal a
 * backslash. Failures are reported as 0.
 */
#include "platform/module_path.h"

#include <climits>
#include <unistd.h>

#include <cstring>

#include "platform/cp936_text.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"

std::string ReplaceLastExtension(const std::string& strPath, const char* lpszExtension) {
    // The last component starts after the last separator, found by walking characters.
    size_t start = 0;
    for (size_t i = 0; i < strPath.size();) {
        size_t n = Cp936CharLength(strPath, i);
        if (n == 0) break;
        if (n == 1 && (strPath[i] == '\\' || strPath[i] == '/')) start = i + 1;
        i += n;
    }
    // Its extension begins at its last dot, unless that dot is its first character.
    size_t dot = std::string::npos;
    for (size_t i = start; i < strPath.size();) {
        size_t n = Cp936CharLength(strPath, i);
        if (n == 0) break;
        // With "INI", "C:\GAME.V1\PLAY" has start 11, so the dot at 7 is not seen and ".INI" is
        // appended.
        if (n == 1 && strPath[i] == '.' && i > start) dot = i;
        i += n;
    }
    std::string out = dot == std::string::npos ? strPath : strPath.substr(0, dot);
    out += '.';
    out += lpszExtension ? lpszExtension : "";
    return out;
}

int GetProgramFileWithExtension(const char* lpszExtension, size_t nLimit, std::string* lpPath) {
    lpPath->clear();
    std::string program;
    if (!GetProgramPath(&program)) return 0;
    std::string out = ReplaceLastExtension(program, lpszExtension);
    // The limit counts the terminator: a 12-byte path needs nLimit of at least 13. On failure
    // *lpPath stays empty.
    if (out.size() + 1 > nLimit) return 0;
    *lpPath = out;
    return 1;
}

int GetCurrentFolder(std::string* lpPath) {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return 0;
    return HostPathToInternal(buf, lpPath);
}

int SetCurrentFolder(const char* lpszPath) {
    std::string host;
    if (!lpszPath || !*lpszPath || !MapDirectory(lpszPath, &host)) return 0;
    return ::chdir(host.c_str()) == 0 ? 1 : 0;
}

int CommandLineFromArguments(int argc, const char* const* argv, std::string* lpText) {
    lpText->clear();
    std::string utf8;
    for (int i = 1; i < argc; ++i) {
        if (!argv || !argv[i]) continue;
        if (i > 1) utf8 += ' ';
        utf8 += argv[i];
    }
    // Looked for before slashes become backslashes, and in UTF-8, where the byte 0x5C cannot be
    // part of a longer character.
    const bool bBackslash = utf8.find('\\') != std::string::npos;
    std::string cp;
    const bool bExact = Utf8ToCp936Exact(utf8, &cp) == 1;
    if (!bExact) cp = Utf8ToCp936(utf8);
    // '/' is never a trail byte of a double-byte character, so every 0x2F byte is a separator.
    for (char& c : cp)
        if (c == '/') c = '\\';
    *lpText = cp;
    return bExact && !bBackslash ? 1 : 0;
}
