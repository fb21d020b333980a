// File access through stdio wrappers that report every failure to one hook, whole-file images with a
// keyed table of contents, and the check of a game file's header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// An open file: the stdio file (NULL when closed) and the path it was opened with (at most 256
// bytes kept, never ending in a lone lead byte, always terminated).
struct FILEHANDLE {
    FILE* fp;
    char szPath[260];
    int bQuiet;       // failures go to the caller only, never to the file-error hook
    void* lpStream;   // private: the descriptor behind a quiet handle's stream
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

// A handle opened through the mapping for reading whose failures go to its caller only. Its stream
// passes through the test seam below. 1 when open.
int FileOpenQuiet(FILEHANDLE* lpFile, const char* lpszPath);

// Writes the stream's buffer out and makes the file's data durable (fflush, then fsync). 1 when
// both went well; the handle stays open either way.
int FileFlushToDisk(FILEHANDLE* lpFile);

// Replacing a file without ever losing the old one: the new contents go to a temporary file in the
// target's folder, which takes the target's place only once it is whole on disk.
struct FILEREPLACE {
    FILEHANDLE File;        // the temporary file, open for binary writing (a quiet handle)
    std::string strTemp;    // its host path
    std::string strTarget;  // the host path it replaces (a symbolic link's file, not the link)
};
// Finds the target through the mapping (an existing file in another letter case is the one
// replaced) and creates the temporary file. Refuses a target that exists and is not a writable
// regular file, and a folder that cannot be found. Returns 1 with the temporary file open.
int FileReplaceBegin(FILEREPLACE* lpReplace, const char* lpszPath);
// Flushes, syncs and closes the temporary file, renames it over the target and syncs the folder.
// Returns 1 when the new file stands in place (a failed folder sync is only logged); else 0, with
// the temporary file removed and the target as it was.
int FileReplaceCommit(FILEREPLACE* lpReplace);
// Closes and removes the temporary file; the target is left as it was.
void FileReplaceAbort(FILEREPLACE* lpReplace);

// Test seam under the quiet handles' streams and the replacement: the n-th call of a kind from now
// fails (n = 0 clears), and writes end with ENOSPC once a budget of bytes is spent (-1: none).
enum FILEFAULT {
    FILEFAULT_OPEN,
    FILEFAULT_READ,
    FILEFAULT_WRITE,
    FILEFAULT_SEEK,
    FILEFAULT_TELL,
    FILEFAULT_FLUSH,
    FILEFAULT_SYNC,
    FILEFAULT_CLOSE,
    FILEFAULT_RENAME,
    FILEFAULT_COUNT,
};
void FileFailNthCall(int nKind, int nCall);
void FileSetWriteBudget(int64_t nBytes);
void FileClearFaults();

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
