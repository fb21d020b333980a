#include "foundation/path_util.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp936_text.h"

namespace {

constexpr size_t kMaxPathText = PATH_BUFFER_BYTES - 1;

// Writes text into a path destination: at most 259 bytes, cut at a character boundary, and the
// terminator. The text may overlap the destination.
char* WritePath(char* lpDest, std::string_view text) {
    size_t n = Cp936CutLength(text, kMaxPathText);
    memmove(lpDest, text.data(), n);
    lpDest[n] = '\0';
    return lpDest;
}

// The whole zero-terminated path as a view.
std::string_view PathView(const char* lpPath) { return std::string_view(lpPath, strlen(lpPath)); }

}  // namespace

char* GetFileDirectory(char* lpDest, const char* lpPath, int bAddBackslash) {
    const char* last = Cp936FindLastChar(lpPath, '\\');
    std::string_view path = PathView(lpPath);
    WritePath(lpDest, last != nullptr ? path.substr(0, last - lpPath) : path);
    if (bAddBackslash) SetLastBackslash(lpDest, 1);
    return lpDest;
}

char* GetFileNamePart(char* lpDest, const char* lpPath) {
    const char* last = Cp936FindLastChar(lpPath, '\\');
    return WritePath(lpDest, PathView(last != nullptr ? last + 1 : lpPath));
}

char* RemoveFileExtension(char* lpDest, const char* lpPath) {
    const char* dot = Cp936FindLastChar(lpPath, '.');
    std::string_view path = PathView(lpPath);
    return WritePath(lpDest, dot != nullptr ? path.substr(0, dot - lpPath) : path);
}

namespace {

char* JoinExtension(char* lpDest, std::string_view base, const char* lpExt) {
    std::string joined(base);
    joined += '.';
    joined += lpExt;
    return WritePath(lpDest, joined);
}

}  // namespace

char* ChangeFileExtension(char* lpDest, const char* lpPath, const char* lpExt) {
    const char* dot = Cp936FindLastChar(lpPath, '.');
    std::string_view path = PathView(lpPath);
    return JoinExtension(lpDest, dot != nullptr ? path.substr(0, dot - lpPath) : path, lpExt);
}

char* ChangeLastComponentExtension(char* lpDest, const char* lpPath, const char* lpExt) {
    const char* last = Cp936FindLastChar(lpPath, '\\');
    const char* name = last != nullptr ? last + 1 : lpPath;
    const char* dot = Cp936FindLastChar(name, '.');
    std::string_view path = PathView(lpPath);
    std::string_view base = dot != nullptr ? path.substr(0, dot - lpPath) : path;
    // A cut name would be another file, at worst the program itself.
    if (base.size() + 1 + strlen(lpExt) > kMaxPathText) {
        lpDest[0] = '\0';
        return nullptr;
    }
    return JoinExtension(lpDest, base, lpExt);
}

const char* GetFileExtension(const char* lpPath) {
    const char* dot = Cp936FindLastChar(lpPath, '.');
    return dot != nullptr ? dot + 1 : lpPath + strlen(lpPath);
}

char* SetLastBackslash(char* lpPath, int bAdd) {
    // Find the last character by walking, so that a trail byte 0x5C is never taken for a backslash.
    char* lastChar = nullptr;
    char* p = lpPath;
    while (*p != '\0') {
        lastChar = p;
        p += Cp936CharLength(p);
    }
    bool endsWithBackslash = lastChar != nullptr && p - lastChar == 1 && *lastChar == '\\';
    if (bAdd) {
        size_t len = static_cast<size_t>(p - lpPath);
        if (!endsWithBackslash && len < kMaxPathText) {
            p[0] = '\\';
            p[1] = '\0';
        }
    } else if (endsWithBackslash) {
        *lastChar = '\0';
    }
    return lpPath;
}
