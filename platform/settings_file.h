// The settings file: sections "[name]" and lines "key=value", read only.
//
// Section and key names compare without regard to ASCII case; blanks around a key or section name are
// ignored. The value is the rest of the line after the first "=", with CR removed, as it stands. The
// first occurrence wins; values are cut at 259 bytes. Lines may be of any length; memory stays bounded.
#pragma once

#include <string>
#include <string_view>

// Reads a value from a file named by an internal path; only a regular file is read. 1 with *lpValue
// set when the key was found, else 0 with *lpValue "".
int SettingsReadString(const char* lpszPath, const char* lpszSection, const char* lpszKey, std::string* lpValue);
// The same over bytes in memory.
int SettingsFindString(std::string_view text, const char* lpszSection, const char* lpszKey, std::string* lpValue);
