// Path helpers over code-page-936 paths with backslashes. A separator or dot is found by walking
// characters, so a trail byte 0x5C or 0x2E is never one.
#pragma once

#include <cstdint>

// Size of every path destination buffer.
inline constexpr uint32_t PATH_BUFFER_BYTES = 260;

// The path cut before its last backslash; with bAddBackslash a backslash is then added when missing.
// A path without a backslash is kept whole.
char* GetFileDirectory(char* lpDest, const char* lpPath, int bAddBackslash);

// The part after the last backslash, or the whole path.
char* GetFileNamePart(char* lpDest, const char* lpPath);

// The path cut before its last dot (anywhere in the path); kept whole without a dot.
char* RemoveFileExtension(char* lpDest, const char* lpPath);

// RemoveFileExtension, then "." and lpExt.
char* ChangeFileExtension(char* lpDest, const char* lpPath, const char* lpExt);

// The extension of the last path component only: from that component's last dot on, the text is
// replaced by "." and lpExt; a component without a dot gets it appended. For names made from the
// program's own path ("player" -> "player.ini"). When the result would not fit in PATH_BUFFER_BYTES,
// lpDest is made empty and the result is NULL: a cut name would name another file.
char* ChangeLastComponentExtension(char* lpDest, const char* lpPath, const char* lpExt);

// The text after the last dot, or an empty text.
const char* GetFileExtension(const char* lpPath);
inline char* GetFileExtension(char* lpPath) {
    return const_cast<char*>(GetFileExtension(static_cast<const char*>(lpPath)));
}

// bAdd: appends a backslash when the last character is not one (and the result still fits in
// PATH_BUFFER_BYTES); otherwise removes one trailing backslash. Works in place.
char* SetLastBackslash(char* lpPath, int bAdd);
