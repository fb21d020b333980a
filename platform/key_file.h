// The registry stand-in: a read-only key file in the registry-export layout, UTF-8:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Product\1.0\SAMPLE]   a key (section line)
//   "Name"="value"                                           a string value; \\ and \" are escapes
//   ; comment
// Any other value form ("Name"=dword:00000001, hex:...) is a value that is not a string. Key paths
// and value names compare without regard to ASCII case; a later line for the same value wins. The
// file is read when a key is opened and never written. Values are handed out in code page 936; a
// value that is not valid UTF-8 or holds a character outside code page 936 counts as missing.
#pragma once

#include <cstdint>

struct KEYNODE;
using KEYHANDLE = KEYNODE*;

// The root key under which the program's keys live.
extern KEYHANDLE const HKEY_LOCAL_MACHINE;

// Value types.
enum {
    KEYVALUE_STRING = 1,
    KEYVALUE_OTHER = 2,
};

// Chooses the key file by its internal path (code page 936, backslashes). NULL forgets the choice.
void SetKeyFilePath(const char* lpszPath);
// 1 when a key file has been chosen.
int IsKeyFilePathSet();

// Opens the sub-key (backslash-separated) under a parent: 1 with *lpResult set, else 0 and NULL.
// No key file, or no such key in it, is no key.
int KeyOpen(KEYHANDLE hParent, const char* lpszSubKey, KEYHANDLE* lpResult);
// Closes a key opened by KeyOpen: 1; 0 for NULL. Closing a root key succeeds and does nothing.
int KeyClose(KEYHANDLE hKey);

// Queries a value: 1 when it exists, with its type in *lpdwType and its size in *lpdwSize (for a
// string, its code-page-936 bytes with the terminator). With lpData, the data is copied when it fits in
// *lpdwSize bytes (else 0 with *lpdwSize the size needed). A value that is not a string gives no data.
int KeyQueryValue(KEYHANDLE hKey, const char* lpszName, uint32_t* lpdwType, char* lpData, uint32_t* lpdwSize);
