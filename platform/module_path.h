// The program's own names and the command line at the edge.
#pragma once

#include <cstddef>
#include <string>

// The internal path of a file beside the program named after it with another extension: the last
// component's extension is replaced, or the extension appended when it has none (a dot in a folder's
// name, or a leading dot, is not an extension). lpszExtension is without the dot. 0 when the program's
// path has no internal form or the result would not fit nLimit bytes with its terminator.
int GetProgramFileWithExtension(const char* lpszExtension, size_t nLimit, std::string* lpPath);
// The same rule on any internal path.
std::string ReplaceLastExtension(const std::string& strPath, const char* lpszExtension);

// The current directory in the internal form; 0 when it has none.
int GetCurrentFolder(std::string* lpPath);
// Changes the current directory to an internal path (looked up on disk as the file layer does).
int SetCurrentFolder(const char* lpszPath);

// The command line: argv[1..] joined with single blanks, converted from UTF-8 to CP936 with "/" made
// "\". 1 on success. 0 when the text is not valid UTF-8, holds a character without a CP936 form, or
// holds a backslash; *lpText then holds the display form of the text (for the error box).
int CommandLineFromArguments(int argc, const char* const* argv, std::string* lpText);
