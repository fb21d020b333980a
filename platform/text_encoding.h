// Conversion between the game's code-page-936 byte strings and UTF-8, used only at the edge where
// text leaves the program (window titles, boxes, stderr, names on disk) or enters it (text input).
//
// Two modes. Display: an undecodable or unmapped character becomes "?" and the rest goes on (boxes,
// debugger output, window texts). Exact: any such character fails the whole conversion (names on
// disk, the key file). Conversions go through glibc's iconv with one descriptor per thread and
// direction, so any number of threads convert at once.
#pragma once

#include <string>
#include <string_view>

// Display mode, CP936 to UTF-8.
std::string Cp936ToUtf8(std::string_view text);

// Display mode, UTF-8 to CP936.
std::string Utf8ToCp936(std::string_view text);

// Exact mode: 1 and *out set when every character converts, else 0 (*out then unspecified).
int Cp936ToUtf8Exact(std::string_view text, std::string* out);
int Utf8ToCp936Exact(std::string_view text, std::string* out);

// Display mode CP936 to UTF-8 with a descriptor opened and closed for this call alone; the same
// result as Cp936ToUtf8. Kept to measure what the per-thread descriptor saves.
std::string Cp936ToUtf8OwnDescriptor(std::string_view text);
