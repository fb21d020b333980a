/*
 * Wraps stdio files in handles that are tracked while open, replaces files by way of a temporary
 * one, and reads game files and file images. An ordinary handle reports a failure to the installed
 * hook; a quiet one only returns it, and its reads and writes pass through functions that can be
 * told to fail. A failed read, write, seek or tell closes the handle, so the caller must not go on
 * using it. A replacement runs from FileReplaceBegin through writes to its handle to
 * FileReplaceCommit or FileReplaceAbort. The list of open files is shared by all threads under one
 * lock.
 */
#include "foundation/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/debug_log.h"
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
// A local static is constructed at its first use, so files may be opened during static
// initialisation. Callers hold g_OpenLock while they touch the list.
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
    // A handle with nothing open counts as closed successfully, so closing twice does no harm.
    if (!lpFile->fp) return 1;
    {
        std::lock_guard<std::mutex> lock(g_OpenLock);
        std::vector<OPENFILE>& files = OpenFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            // Both fields must match: a handle opened again while open has an older entry with
            // another fp, which has to stay listed.
            if (files[i].lpHandle == lpFile && files[i].fp == lpFile->fp) {
                files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    // fclose ends the stream even when it reports an error. On a quiet handle it also runs
    // QuietClose, which deletes the QUIETSTREAM, so both pointers are cleared whatever the result.
    const int nResult = std::fclose(lpFile->fp);
    lpFile->fp = nullptr;
    lpFile->lpStream = nullptr;
    return nResult == 0;
}

// Closes the file (when open) and reports the failure.
void FileFail(FILEHANDLE* lpFile, int nCode, const char* lpszContext) {
    // The file is closed before the hook runs, so the hook sees a handle whose fp is NULL but
    // whose szPath still names the file.
    CloseTracked(lpFile);
    if (lpFile->bQuiet) return;
    if (FILEERRORPROC hook = g_lpfnFileError.load()) hook(nCode, lpFile, lpszContext);
}

// open() flags for a stdio mode text, or -1 for a mode stdio refuses.
int ModeFlags(const char* lpszMode) {
    // Only the first letter and a plus sign count; a "b" changes nothing. -1 marks refusal because
    // 0 is a real value, O_RDONLY.
    if (!lpszMode) return -1;
    bool plus = std::strchr(lpszMode, '+') != nullptr;
    switch (lpszMode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

// ---- the test seam

std::atomic<int> g_FaultCall[FILEFAULT_COUNT];
// Bytes that quiet streams may still write; a negative value means no limit.
std::atomic<int64_t> g_WriteBudget{-1};

// 1 when this call of the kind is the one chosen to fail.
bool Faulted(int nKind) {
    // Counts down to the chosen call. With 3 stored, two calls lower it to 1 and pass, the third
    // lowers it to 0 and fails, and later calls pass. A failed exchange reloads n, so threads that
    // race here each take their own step.
    int n = g_FaultCall[nKind].load();
    while (n > 0) {
        if (g_FaultCall[nKind].compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

// ---- the stream of a quiet handle: stdio over the descriptor, through the seam

struct QUIETSTREAM {
    int fd;
};

ssize_t QuietRead(void* c, char* buf, size_t size) {
    if (Faulted(FILEFAULT_READ)) {
        errno = EIO;
        return -1;
    }
    return read(static_cast<QUIETSTREAM*>(c)->fd, buf, size);
}

ssize_t QuietWrite(void* c, const char* buf, size_t size) {
    if (Faulted(FILEFAULT_WRITE)) {
        errno = EIO;
        return -1;
    }
    int64_t budget = g_WriteBudget.load();
    if (budget >= 0) {
        if (budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        // A budget smaller than the request gives a short write, as on a disk that fills up: with
        // 10 bytes left, a request for 4096 writes 10, and a further call gets ENOSPC.
        if (static_cast<uint64_t>(budget) < size) size = static_cast<size_t>(budget);
    }
    const ssize_t n = write(static_cast<QUIETSTREAM*>(c)->fd, buf, size);
    if (n > 0 && budget >= 0) g_WriteBudget.fetch_sub(n);
    return n;
}

// pos carries the wanted offset in and must carry the resulting absolute position out.
int QuietSeek(void* c, off64_t* pos, int whence) {
    const off64_t r = lseek64(static_cast<QUIETSTREAM*>(c)->fd, *pos, whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}

int QuietClose(void* c) {
    auto* stream = static_cast<QUIETSTREAM*>(c);
    // The descriptor is closed and the stream freed even when a failure is simulated, so a test
    // run leaks neither.
    const bool bFault = Faulted(FILEFAULT_CLOSE);
    const int r = close(stream->fd);
    delete stream;
    if (bFault) {
        errno = EIO;
        return -1;
    }
    return r;
}

// Makes the handle a quiet one over the descriptor (which it then owns). 1 when open.
int OpenQuietStream(FILEHANDLE* lpFile, int fd, const char* lpszMode) {
    auto* stream = new QUIETSTREAM{fd};
    cookie_io_functions_t io{QuietRead, QuietWrite, QuietSeek, QuietClose};
    lpFile->fp = fopencookie(stream, lpszMode, io);
    if (!lpFile->fp) {
        // The descriptor is used up on failure too, so callers must not close it again.
        close(fd);
        delete stream;
        return 0;
    }
    lpFile->lpStream = stream;
    TrackOpen(lpFile);
    return 1;
}

// A stream made by fopencookie has no descriptor that fileno could return, so a quiet handle's
// comes from its QUIETSTREAM.
int QuietFd(const FILEHANDLE* lpFile) {
    if (!lpFile->fp) return -1;
    return lpFile->lpStream ? static_cast<QUIETSTREAM*>(lpFile->lpStream)->fd : fileno(lpFile->fp);
}

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 10 02 00 00
// gives 0x210.
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

FILEERRORPROC SetFileErrorHook(FILEERRORPROC lpfnHook) { return g_lpfnFileError.exchange(lpfnHook); }

// The returned file is not tracked: FileCloseAll does not reach it, and a direct caller closes it
// with fclose.
FILE* FileOpenQuiet(const char* lpszPath, const char* lpszMode) {
    int flags = ModeFlags(lpszMode);
    int fd = (lpszPath && flags != -1) ? MapOpenFile(lpszPath, flags) : -1;
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, lpszMode);
    // A failed fdopen leaves the descriptor with the caller.
    if (!fp) close(fd);
    return fp;
}

int FileOpen(FILEHANDLE* lpFile, const char* lpszPath, const char* lpszMode, const char* lpszContext) {
    if (!lpFile) return 0;
    // The old contents are overwritten unread, so the handle may be uninitialised. A file still
    // open in it can then be reached only through the list. Clearing bQuiet makes failures go to
    // the hook.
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

// Takes the whole list under the lock and closes the files outside it. Returns how many there
// were, whether or not each close succeeded.
int FileCloseAll() {
    std::vector<OPENFILE> files;
    {
        std::lock_guard<std::mutex> lock(g_OpenLock);
        files.swap(OpenFiles());
    }
    for (const OPENFILE& f : files) {
        // The handle is read here, so it must stay in memory as long as its file is listed. One
        // that has since been opened on another file keeps that fp until its own entry comes up.
        if (f.lpHandle->fp == f.fp) f.lpHandle->fp = nullptr;
        std::fclose(f.fp);
    }
    return static_cast<int>(files.size());
}

// All or nothing: reaching the end of the file early is a failure and closes the handle. A size of
// 0 succeeds on an open file, even with a NULL buffer.
int FileRead(FILEHANDLE* lpFile, void* lpBuffer, uint32_t dwSize, const char* lpszContext) {
    if (!lpFile) return 0;
    if (!lpFile->fp || (dwSize && !lpBuffer) || std::fread(lpBuffer, 1, dwSize, lpFile->fp) != dwSize) {
        FileFail(lpFile, FILEERR_READ, lpszContext);
        return 0;
    }
    return 1;
}

// Success means that stdio took the bytes, which may still sit in its buffer. A full disk can show
// up only in FileFlushToDisk or FileCloseChecked.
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
    // Only quiet handles have lpStream set, so simulated failures leave ordinary handles alone.
    if (!lpFile->fp || (lpFile->lpStream && Faulted(FILEFAULT_SEEK)) || std::fseek(lpFile->fp, nOffset, nOrigin) != 0) {
        FileFail(lpFile, FILEERR_SEEK, lpszContext);
        return 0;
    }
    return 1;
}

int FileTell(FILEHANDLE* lpFile, const char* lpszContext) {
    if (!lpFile) return -1;
    long pos = lpFile->fp ? std::ftell(lpFile->fp) : -1;
    if (lpFile->lpStream && Faulted(FILEFAULT_TELL)) pos = -1;
    // The position must fit the int result, as on a 32-bit system.
    if (pos < 0 || pos > 0x7FFFFFFFL) {
        FileFail(lpFile, FILEERR_TELL, lpszContext);
        return -1;
    }
    return static_cast<int>(pos);
}

// Opens for reading only. bQuiet is set before anything can fail, so the hook is not called, and
// the return value is the only sign of failure.
int FileOpenQuiet(FILEHANDLE* lpFile, const char* lpszPath) {
    if (!lpFile) return 0;
    std::memset(lpFile, 0, sizeof *lpFile);
    lpFile->bQuiet = 1;
    if (!lpszPath) return 0;
    StrCopyLimit(lpFile->szPath, lpszPath, 257);
    if (Faulted(FILEFAULT_OPEN)) return 0;
    const int fd = MapOpenFile(lpszPath, O_RDONLY);
    return fd >= 0 && OpenQuietStream(lpFile, fd, "rb");
}

// fflush hands the stdio buffer to the system and fsync sends it on to the disk, so the order
// matters. A failure leaves the handle open for the caller to close.
int FileFlushToDisk(FILEHANDLE* lpFile) {
    if (!lpFile || !lpFile->fp) return 0;
    if (Faulted(FILEFAULT_FLUSH) || std::fflush(lpFile->fp) != 0) return 0;
    if (Faulted(FILEFAULT_SYNC) || fsync(QuietFd(lpFile)) != 0) return 0;
    return 1;
}

namespace {

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
std::string HostFolderOf(const std::string& strHost) {
    const size_t slash = strHost.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : strHost.substr(0, slash);
}

// The host path a save under this internal path goes to, or "" when it must be refused.
std::string ReplaceTarget(const char* lpszPath, struct stat* lpOld, bool* lpbExisting) {
    *lpbExisting = false;
    MAPPEDPATH found;
    if (MapInternalPath(lpszPath, MAPUSE_SIZE, 0, &found)) {
        // An existing regular file, perhaps in another letter case or behind a symbolic link.
        char* real = realpath(found.strHost.c_str(), nullptr);
        if (!real) return "";
        // With links resolved, the later rename replaces the file a link points to and leaves the
        // link itself in place.
        std::string target = real;
        std::free(real);
        // rename needs write permission on the folder only, so without the access check a
        // read-only file would be replaced.
        if (stat(target.c_str(), lpOld) != 0 || !S_ISREG(lpOld->st_mode) || access(target.c_str(), W_OK) != 0)
            return "";
        *lpbExisting = true;
        return target;
    }
    // A new name: its folder through the mapping, the name as chosen. Anything already there
    // (a folder, a FIFO, a device, a dangling link) is refused.
    std::string path = lpszPath;
    const size_t cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return "";
    std::string folder = ".";
    if (cut != std::string::npos) {
        // For a path such as "\name" the separator itself is the parent; an empty text would lose
        // the root.
        const std::string parent = cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
        if (!MapDirectory(parent.c_str(), &folder)) return "";
    }
    std::string target = (folder == "/" ? "" : folder) + "/" + InternalPathToHost(name.c_str());
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present here, where stat would
    // report nothing.
    if (lstat(target.c_str(), &st) == 0) return "";
    return target;
}

}  // namespace

// Prepares a save that leaves the target untouched until FileReplaceCommit. The data goes to a
// temporary file in the target's own folder, because rename cannot cross file systems.
int FileReplaceBegin(FILEREPLACE* lpReplace, const char* lpszPath) {
    if (!lpReplace) return 0;
    std::memset(&lpReplace->File, 0, sizeof lpReplace->File);
    lpReplace->File.bQuiet = 1;
    lpReplace->strTemp.clear();
    lpReplace->strTarget.clear();
    if (!lpszPath) return 0;
    StrCopyLimit(lpReplace->File.szPath, lpszPath, 257);
    struct stat old {};
    bool bExisting = false;
    const std::string target = ReplaceTarget(lpszPath, &old, &bExisting);
    if (target.empty()) return 0;

    const std::string folder = HostFolderOf(target);
    const std::string base = target.substr(target.rfind('/') + 1);
    static std::atomic<uint32_t> s_Counter{0};
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        // Process id and counter keep names apart between processes and calls: for a.dat, process
        // 1234 and counter 0 the name is ".a.dat.1234.0.tmp".
        std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(getpid()), s_Counter.fetch_add(1));
        temp = folder + "/." + base + suffix;
        if (Faulted(FILEFAULT_OPEN)) {
            errno = EACCES;
            return 0;
        }
        // O_EXCL refuses a name that already exists, so no other file is overwritten. Only that
        // case tries the next name; any other error ends the attempt.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return 0;
    }
    if (fd < 0) return 0;
    // Replacing keeps the old file's permission bits.
    if (bExisting && fchmod(fd, old.st_mode & 07777) != 0) {
        close(fd);
        unlink(temp.c_str());
        return 0;
    }
    if (!OpenQuietStream(&lpReplace->File, fd, "wb")) {
        unlink(temp.c_str());
        return 0;
    }
    // Set only once the stream is open: a non-empty strTemp is what tells commit and abort that
    // there is a temporary file to handle.
    lpReplace->strTemp = temp;
    lpReplace->strTarget = target;
    return 1;
}

int FileReplaceCommit(FILEREPLACE* lpReplace) {
    if (!lpReplace || lpReplace->strTemp.empty()) return 0;
    // The order is essential: the data must be on disk and the file closed without error before
    // rename puts it under the real name. Otherwise a crash could leave a cut file where the old
    // one was.
    if (!FileFlushToDisk(&lpReplace->File) || !CloseTracked(&lpReplace->File) || Faulted(FILEFAULT_RENAME) ||
        rename(lpReplace->strTemp.c_str(), lpReplace->strTarget.c_str()) != 0) {
        FileReplaceAbort(lpReplace);
        return 0;
    }
    // Cleared so that a later FileReplaceAbort finds nothing to delete.
    lpReplace->strTemp.clear();
    // The file is whole and in place; a folder that cannot be synced only delays its durability.
    const std::string folder = HostFolderOf(lpReplace->strTarget);
    // The rename is a change to the folder, so the folder needs its own fsync.
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool bSynced = dfd >= 0 && !Faulted(FILEFAULT_SYNC) && fsync(dfd) == 0;
    if (dfd >= 0) close(dfd);
    if (!bSynced) DebugLog(0, "[WARNING] folder sync failed after replacing %s\n", lpReplace->File.szPath);
    return 1;
}

// May be called after a failed begin, after a commit or twice: closed files and an empty strTemp
// are skipped.
void FileReplaceAbort(FILEREPLACE* lpReplace) {
    if (!lpReplace) return;
    CloseTracked(&lpReplace->File);
    if (!lpReplace->strTemp.empty()) unlink(lpReplace->strTemp.c_str());
    lpReplace->strTemp.clear();
}

void FileFailNthCall(int nKind, int nCall) {
    if (nKind >= 0 && nKind < FILEFAULT_COUNT) g_FaultCall[nKind].store(nCall < 0 ? 0 : nCall);
}
void FileSetWriteBudget(int64_t nBytes) { g_WriteBudget.store(nBytes); }
void FileClearFaults() {
    for (auto& n : g_FaultCall) n.store(0);
    g_WriteBudget.store(-1);
}

// Loads a whole file into zeroed memory, or returns NULL. The file stays open in the image until
// FreeFileImage. Failures also reach the error hook, since the handle is an ordinary one.
FILEIMAGE* LoadFileImage(const char* lpszPath) {
    if (!lpszPath || !*lpszPath || std::strlen(lpszPath) >= 260) return nullptr;
    FILEIMAGE* img = static_cast<FILEIMAGE*>(std::calloc(1, sizeof(FILEIMAGE)));
    if (!img) return nullptr;
    int size = -1;
    if (FileOpen(&img->File, lpszPath, "rb", "") && FileSeek(&img->File, 0, SEEK_END, "")) size = FileTell(&img->File, "");
    // Fewer than 16 bytes cannot hold the header that FindFileImageEntry reads. The -1 of a failed
    // open, seek or tell is turned away here too.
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

// Searches the rows in file order, and the first with the key decides, even if its range is bad.
// The result points into the image, so it is valid until FreeFileImage.
uint8_t* FindFileImageEntry(FILEIMAGE* lpImage, uint32_t dwKey, uint32_t* lpdwSize) {
    if (lpdwSize) *lpdwSize = 0;
    if (!IsFileImageValid(lpImage) || lpImage->dwSize < 16) return nullptr;
    const uint8_t* data = lpImage->lpData;
    const uint64_t count = ReadLe32(data + 8);
    // Computed in 64 bits, so a huge count from the file cannot wrap round and pass the check.
    if (16 + sizeof(FILEIMAGEENTRY) * count > lpImage->dwSize) return nullptr;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* row = data + 16 + sizeof(FILEIMAGEENTRY) * i;
        const FILEIMAGEENTRY entry = {ReadLe32(row), ReadLe32(row + 4), ReadLe32(row + 8)};
        if (entry.dwKey != dwKey) continue;
        // In 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and seem to fit.
        if (entry.dwSize == 0 || uint64_t{entry.dwOffset} + entry.dwSize > lpImage->dwSize) return nullptr;
        if (lpdwSize) *lpdwSize = entry.dwSize;
        return lpImage->lpData + entry.dwOffset;
    }
    return nullptr;
}

// Returns 0 for an accepted game file, 1 when the header cannot be opened or read in full, 2 when
// its contents do not match, and 3 for a published game the caller does not accept. The title is
// filled in only with 0 and is otherwise empty.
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
        // The title takes up to 32 bytes and may lack a zero in the file, so lpszTitle needs room
        // for 33.
        std::memcpy(lpszTitle, head + 32, n);
        lpszTitle[n] = '\0';
    }
    return 0;
}

// 0xFFFFFFFF stands for no size, which is also the answer to a NULL path.
uint32_t GetFileSizeByFind(const char* lpszPath) { return lpszPath ? MapFileSize(lpszPath) : 0xFFFFFFFF; }
