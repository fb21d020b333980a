#include "foundation/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/str_util.h"
#include "platform/host_path.h"

namespace {

std::atomic<FILEERRORPROC> g_lpfnFileError{nullptr};

// The files the wrappers opened and have not closed, with the handle that opened each. A handle
// opened again while open leaves its earlier file here, so that closing all still reaches it.
struct OPENFILE {
    FILEHANDLE* lpHandle;
    FILE* fp;
};
std::mutex g_OpenLock;
std::vector<OPENFILE>& OpenFiles() {
    static std::vector<OPENFILE> files;
    return files;
}

void TrackOpen(FILEHANDLE* lpFile) {
    std::lock_guard<std::mutex> lock(g_OpenLock);
    OpenFiles().push_back({lpFile, lpFile->fp});
}

// Closes the handle's file and forgets it; 0 when stdio reports a failed close.
int CloseTracked(FILEHANDLE* lpFile) {
    if (!lpFile->fp) return 1;
    {
        std::lock_guard<std::mutex> lock(g_OpenLock);
        std::vector<OPENFILE>& files = OpenFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].lpHandle == lpFile && files[i].fp == lpFile->fp) {
                files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    const int nResult = std::fclose(lpFile->fp);
    lpFile->fp = nullptr;
    return nResult == 0;
}

// Closes the file (when open) and reports the failure.
void FileFail(FILEHANDLE* lpFile, int nCode, const char* lpszContext) {
    CloseTracked(lpFile);
    if (FILEERRORPROC hook = g_lpfnFileError.load()) hook(nCode, lpFile, lpszContext);
}

// open() flags for a stdio mode text, or -1 for a mode stdio refuses.
int ModeFlags(const char* lpszMode) {
    if (!lpszMode) return -1;
    bool plus = std::strchr(lpszMode, '+') != nullptr;
    switch (lpszMode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

FILEERRORPROC SetFileErrorHook(FILEERRORPROC lpfnHook) { return g_lpfnFileError.exchange(lpfnHook); }

FILE* FileOpenQuiet(const char* lpszPath, const char* lpszMode) {
    int flags = ModeFlags(lpszMode);
    int fd = (lpszPath && flags != -1) ? MapOpenFile(lpszPath, flags) : -1;
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, lpszMode);
    if (!fp) close(fd);
    return fp;
}

int FileOpen(FILEHANDLE* lpFile, const char* lpszPath, const char* lpszMode, const char* lpszContext) {
    if (!lpFile) return 0;
    std::memset(lpFile, 0, sizeof *lpFile);
    if (lpszPath) StrCopyLimit(lpFile->szPath, lpszPath, 257);
    lpFile->fp = FileOpenQuiet(lpszPath, lpszMode);
    if (!lpFile->fp) {
        FileFail(lpFile, FILEERR_OPEN, lpszContext);
        return 0;
    }
    TrackOpen(lpFile);
    return 1;
}

void FileClose(FILEHANDLE* lpFile, const char* /*lpszContext*/) {
    if (lpFile) CloseTracked(lpFile);
}

int FileCloseChecked(FILEHANDLE* lpFile) { return lpFile ? CloseTracked(lpFile) : 1; }

int FileCloseAll() {
    std::vector<OPENFILE> files;
    {
        std::lock_guard<std::mutex> lock(g_OpenLock);
        files.swap(OpenFiles());
    }
    for (const OPENFILE& f : files) {
        if (f.lpHandle->fp == f.fp) f.lpHandle->fp = nullptr;
        std::fclose(f.fp);
    }
    return static_cast<int>(files.size());
}

int FileRead(FILEHANDLE* lpFile, void* lpBuffer, uint32_t dwSize, const char* lpszContext) {
    if (!lpFile) return 0;
    if (!lpFile->fp || (dwSize && !lpBuffer) || std::fread(lpBuffer, 1, dwSize, lpFile->fp) != dwSize) {
        FileFail(lpFile, FILEERR_READ, lpszContext);
        return 0;
    }
    return 1;
}

int FileWrite(FILEHANDLE* lpFile, const void* lpData, uint32_t dwSize, const char* lpszContext) {
    if (!lpFile) return 0;
    if (!lpFile->fp || (dwSize && !lpData) || std::fwrite(lpData, 1, dwSize, lpFile->fp) != dwSize) {
        FileFail(lpFile, FILEERR_WRITE, lpszContext);
        return 0;
    }
    return 1;
}

int FileSeek(FILEHANDLE* lpFile, int nOffset, int nOrigin, const char* lpszContext) {
    if (!lpFile) return 0;
    if (!lpFile->fp || std::fseek(lpFile->fp, nOffset, nOrigin) != 0) {
        FileFail(lpFile, FILEERR_SEEK, lpszContext);
        return 0;
    }
    return 1;
}

int FileTell(FILEHANDLE* lpFile, const char* lpszContext) {
    if (!lpFile) return -1;
    long pos = lpFile->fp ? std::ftell(lpFile->fp) : -1;
    // The position must fit the int result, as on a 32-bit system.
    if (pos < 0 || pos > 0x7FFFFFFFL) {
        FileFail(lpFile, FILEERR_TELL, lpszContext);
        return -1;
    }
    return static_cast<int>(pos);
}

FILEIMAGE* LoadFileImage(const char* lpszPath) {
    if (!lpszPath || !*lpszPath || std::strlen(lpszPath) >= 260) return nullptr;
    FILEIMAGE* img = static_cast<FILEIMAGE*>(std::calloc(1, sizeof(FILEIMAGE)));
    if (!img) return nullptr;
    int size = -1;
    if (FileOpen(&img->File, lpszPath, "rb", "") && FileSeek(&img->File, 0, SEEK_END, "")) size = FileTell(&img->File, "");
    if (size > 15) {
        img->lpData = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
        if (img->lpData && FileSeek(&img->File, 0, SEEK_SET, "") &&
            FileRead(&img->File, img->lpData, static_cast<uint32_t>(size), "")) {
            img->dwSize = static_cast<uint32_t>(size);
            return img;
        }
    }
    FreeFileImage(img);
    return nullptr;
}

void FreeFileImage(FILEIMAGE* lpImage) {
    if (!lpImage) return;
    std::free(lpImage->lpData);
    FileClose(&lpImage->File, "");
    std::free(lpImage);
}

int IsFileImageValid(const FILEIMAGE* lpImage) {
    return lpImage && lpImage->lpData && lpImage->dwSize != 0 ? 1 : 0;
}

uint8_t* FindFileImageEntry(FILEIMAGE* lpImage, uint32_t dwKey, uint32_t* lpdwSize) {
    if (lpdwSize) *lpdwSize = 0;
    if (!IsFileImageValid(lpImage) || lpImage->dwSize < 16) return nullptr;
    const uint8_t* data = lpImage->lpData;
    const uint64_t count = ReadLe32(data + 8);
    if (16 + sizeof(FILEIMAGEENTRY) * count > lpImage->dwSize) return nullptr;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* row = data + 16 + sizeof(FILEIMAGEENTRY) * i;
        const FILEIMAGEENTRY entry = {ReadLe32(row), ReadLe32(row + 4), ReadLe32(row + 8)};
        if (entry.dwKey != dwKey) continue;
        if (entry.dwSize == 0 || uint64_t{entry.dwOffset} + entry.dwSize > lpImage->dwSize) return nullptr;
        if (lpdwSize) *lpdwSize = entry.dwSize;
        return lpImage->lpData + entry.dwOffset;
    }
    return nullptr;
}

int CheckGameFile(const char* lpszPath, char* lpszTitle, int bAcceptPublished) {
    static const char kMagic[] = "MIVRA2 GAMEFILE ";
    static const char kEditor[] = "2001/08/31 Ver. ";
    static const char kPublished[] = "RunTime    Ver. ";
    if (lpszTitle) lpszTitle[0] = '\0';
    uint32_t size = GetFileSizeByFind(lpszPath);
    uint8_t head[GAMEFILE_HEADER_SIZE];
    FILEHANDLE file;
    if (!FileOpen(&file, lpszPath, "rb", "")) return 1;
    int ok = FileRead(&file, head, sizeof head, "");
    FileClose(&file, "");
    if (!ok) return 1;

    // No size from the directory never matches: a file of 4 GiB or more is no game file.
    if (std::memcmp(head, kMagic, 16) != 0 || size == 0xFFFFFFFF || ReadLe32(head + 572) != size) return 2;
    bool editor = std::memcmp(head + 16, kEditor, 16) == 0;
    bool published = std::memcmp(head + 16, kPublished, 16) == 0;
    if (!editor && !published) return 2;
    if (published && !bAcceptPublished) return 3;
    if (lpszTitle) {
        size_t n = 0;
        while (n < 32 && head[32 + n] != 0) ++n;
        std::memcpy(lpszTitle, head + 32, n);
        lpszTitle[n] = '\0';
    }
    return 0;
}

uint32_t GetFileSizeByFind(const char* lpszPath) { return lpszPath ? MapFileSize(lpszPath) : 0xFFFFFFFF; }
