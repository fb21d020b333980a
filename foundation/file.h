// File access through stdio wrappers that report every failure to one hook, whole-file images with a
// keyed table of contents, and the check of a game file's header.
#pragma once

#include <cstdint>
#include <cstdio>

// An open file: the stdio file (NULL when closed) and the path it was opened with (at most 256
// bytes kept, never ending in a lone lead byte, always terminated).
struct FILEHANDLE {
    FILE* fp;
    char szPath[260];
};

// Failure codes handed to the file-error hook (there is no -2).
enum {
    FILEERR_OPEN = -1,
    FILEERR_READ = -3,
    FILEERR_WRITE = -4,
    FILEERR_SEEK = -5,
    FILEERR_TELL = -6,
};

// Called after a failed operation; the file has already been closed. The context is the caller's text.
using FILEERRORPROC = void (*)(int nCode, FILEHANDLE* lpFile, const char* lpszContext);

// Installs the file-error hook (NULL removes it) and returns the previous one. Safe against readers on
// other threads.
FILEERRORPROC SetFileErrorHook(FILEERRORPROC lpfnHook);

// Each wrapper closes the file before it reports a failure. On a closed handle every wrapper fails
// without touching stdio and reports its code; FileClose then does nothing.
// Opens through the mapping like FileOpen, but reports nothing and keeps no handle: the stdio file,
// or NULL. The caller closes it with fclose.
FILE* FileOpenQuiet(const char* lpszPath, const char* lpszMode);
int FileOpen(FILEHANDLE* lpFile, const char* lpszPath, const char* lpszMode, const char* lpszContext);
void FileClose(FILEHANDLE* lpFile, const char* lpszContext);
int FileRead(FILEHANDLE* lpFile, void* lpBuffer, uint32_t dwSize, const char* lpszContext);
int FileWrite(FILEHANDLE* lpFile, const void* lpData, uint32_t dwSize, const char* lpszContext);
int FileSeek(FILEHANDLE* lpFile, int nOffset, int nOrigin, const char* lpszContext);
// The position, or -1 after FILEERR_TELL (also for a position of 2^31 or more).
int FileTell(FILEHANDLE* lpFile, const char* lpszContext);

// FileClose that tells whether the close went well: 0 when stdio reported a failure, else 1.
int FileCloseChecked(FILEHANDLE* lpFile);

// Closes every file that the wrappers still hold open (never the standard streams); each handle
// that still names its file is left closed. A handle whose storage ends must be closed before.
// Returns the number of files closed.
int FileCloseAll();

// A row of an image's table of contents, stored little-endian and read field by field.
struct FILEIMAGEENTRY {
    uint32_t dwKey;
    uint32_t dwOffset;  // from the start of the file
    uint32_t dwSize;    // 0: the part is absent
};
static_assert(sizeof(FILEIMAGEENTRY) == 12, "stored table-of-contents row");

// A whole file in memory. The file stays open while the image lives. Data layout: u32 entry count at
// byte 8, then the table of contents, one FILEIMAGEENTRY row after another, from byte 16.
struct FILEIMAGE {
    FILEHANDLE File;
    uint8_t* lpData;
    uint32_t dwSize;
};

FILEIMAGE* LoadFileImage(const char* lpszPath);
void FreeFileImage(FILEIMAGE* lpImage);
int IsFileImageValid(const FILEIMAGE* lpImage);

// The part with the given key (the first row with that key), or NULL when it is absent, has size 0,
// or does not lie wholly inside the file. The part's size goes to *lpdwSize when given (0 on NULL).
uint8_t* FindFileImageEntry(FILEIMAGE* lpImage, uint32_t dwKey, uint32_t* lpdwSize = nullptr);

// Bytes of a game file's header that CheckGameFile reads.
constexpr uint32_t GAMEFILE_HEADER_SIZE = 576;

// 0 a game file, 1 cannot be opened or read, 2 not a game file (magic, size or version), 3 a published
// file where published ones are not accepted. A title buffer, when given, holds 33 bytes: the title on
// 0, the empty text otherwise.
int CheckGameFile(const char* lpszPath, char* lpszTitle, int bAcceptPublished);

// The size of the regular file named by the path, or 0xFFFFFFFF when there is none or it has 4 GiB or
// more.
uint32_t GetFileSizeByFind(const char* lpszPath);
