#include "platform/host_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/cp936_text.h"
#include "platform/text_encoding.h"

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsWellFormedUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) n = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i <= n) return false;
        unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        if (c1 < lo || c1 > hi) return false;
        for (size_t k = 2; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits an internal path into its components, walking characters: a trail byte 0x5C is part of its
// character, '/' always separates. Empty and "." components are dropped. With bRefuseUp a ".."
// component fails the split.
bool SplitInternalPath(const char* path, bool bRefuseUp, bool* absolute, std::vector<std::string>* parts) {
    parts->clear();
    *absolute = IsSeparator(path[0]);
    std::string cur;
    auto flush = [&]() {
        if (bRefuseUp && cur == "..") return false;
        if (!cur.empty() && cur != ".") parts->push_back(cur);
        cur.clear();
        return true;
    };
    for (const char* p = path; *p;) {
        if (IsSeparator(*p)) {
            if (!flush()) return false;
            ++p;
            continue;
        }
        size_t n = (Cp936IsLeadByte(p[0]) && p[1] != '\0' && p[1] != '/') ? 2 : 1;
        cur.append(p, n);
        p += n;
    }
    return flush();
}

// A component's name on disk in UTF-8, when it converts exactly.
bool ComponentUtf8(const std::string& part, std::string* utf8) { return Cp936ToUtf8Exact(part, utf8) == 1; }

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string HostFromParts(bool absolute, const std::vector<std::string>& parts) {
    std::string host = absolute ? "/" : "";
    for (const std::string& part : parts) {
        std::string utf8;
        host = JoinHost(host, ComponentUtf8(part, &utf8) ? utf8 : part);
    }
    if (host.empty()) host.assign(1, '.');
    return host;
}

// One host name as an internal component: UTF-8 to code page 936 exactly, other bytes kept raw. The
// component must stand alone between backslashes: no backslash character in it, and no lone lead
// byte at its end that would take the next separator as its trail byte.
bool ComponentToInternal(std::string_view part, std::string* cp) {
    if (std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        cp->assign(part);  // ASCII is the same in both
    } else if (IsWellFormedUtf8(part)) {
        if (!Utf8ToCp936Exact(part, cp)) return false;
    } else {
        cp->assign(part);
    }
    for (size_t k = 0; k < cp->size();) {
        size_t n = Cp936CharLength(*cp, k);
        if (n == 1 && ((*cp)[k] == '\\' || Cp936IsLeadByte((*cp)[k]))) return false;
        k += n;
    }
    return true;
}

// What a component must be: a folder on the way, or anything at the end (the use then checks it).
enum class Want { kDirectory, kAny };

bool HasType(const std::string& path, Want want) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return want == Want::kAny || S_ISDIR(st.st_mode);
}

// Fold keys. UTF-8 names: every ASCII letter byte folds (a multi-byte UTF-8 character holds none).
// Raw names: only single-byte letters fold, a double-byte character stays whole, so two keys are
// equal exactly when Cp936EqualNoCase says so.
std::string FoldUtf8(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = Cp936FoldAscii(c);
    return key;
}

std::string FoldRaw(std::string_view name) {
    std::string key(name);
    for (size_t i = 0; i < key.size();) {
        size_t n = Cp936CharLength(key, i);
        if (n == 1) key[i] = Cp936FoldAscii(key[i]);
        i += n ? n : 1;
    }
    return key;
}

// The names of one directory, in byte order, indexed by both fold keys.
struct Listing {
    dev_t dev;
    ino_t ino;
    timespec mtime, ctime;
    std::vector<std::string> names;
    std::unordered_map<std::string, std::vector<uint32_t>> byUtf8Key, byRawKey;
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Unchanged(const Listing& l, const struct stat& st) {
    return l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.mtime, st.st_mtim) && SameTime(l.ctime, st.st_ctim);
}

std::shared_ptr<const Listing> ReadListing(const std::string& dir, const struct stat& st) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return nullptr;
    auto l = std::make_shared<Listing>();
    l->dev = st.st_dev;
    l->ino = st.st_ino;
    l->mtime = st.st_mtim;
    l->ctime = st.st_ctim;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        l->names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(l->names.begin(), l->names.end());
    for (uint32_t i = 0; i < l->names.size(); ++i) {
        l->byUtf8Key[FoldUtf8(l->names[i])].push_back(i);
        l->byRawKey[FoldRaw(l->names[i])].push_back(i);
    }
    return l;
}

// Directory listings are kept between lookups: a case-folded name in a large folder would otherwise
// read the whole folder each time. A listing is used while the directory's identity and times are
// unchanged; a lookup that finds nothing in a kept listing reads the directory again, so a file made
// within one tick of the clock is still found.
class ListingCache {
public:
    // The listing of dir; *fresh tells whether it was read just now.
    std::shared_ptr<const Listing> Get(const std::string& dir, bool force, bool* fresh) {
        *fresh = false;
        struct stat st;
        if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
        if (!force) {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = m_listings.find(dir);
            if (it != m_listings.end() && Unchanged(*it->second, st)) return it->second;
        }
        std::shared_ptr<const Listing> l = ReadListing(dir, st);
        if (!l) return nullptr;
        *fresh = true;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_listings.size() >= kMaxListings) m_listings.clear();
        m_listings[dir] = l;
        return l;
    }

private:
    static constexpr size_t kMaxListings = 64;
    std::mutex m_lock;
    std::unordered_map<std::string, std::shared_ptr<const Listing>> m_listings;
};

ListingCache g_Listings;

// The first name in byte order under the key that has the wanted type.
bool PickFirst(const std::string& dir, const Listing& l,
               const std::unordered_map<std::string, std::vector<uint32_t>>& index, const std::string& key,
               Want want, std::string* found) {
    auto it = index.find(key);
    if (it == index.end()) return false;
    for (uint32_t i : it->second) {
        if (HasType(JoinHost(dir, l.names[i]), want)) {
            *found = l.names[i];
            return true;
        }
    }
    return false;
}

// Finds one component in a host directory, in the mapping's order of steps. Gives the name on disk.
bool LookUpComponent(const std::string& dir, const std::string& part, Want want, std::string* found) {
    std::string utf8;
    bool hasUtf8 = ComponentUtf8(part, &utf8);
    if (hasUtf8 && HasType(JoinHost(dir, utf8), want)) {
        *found = utf8;
        return true;
    }
    bool rawDiffers = !hasUtf8 || utf8 != part;
    std::string utf8Key = hasUtf8 ? FoldUtf8(utf8) : std::string(), rawKey = FoldRaw(part);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool fresh;
        std::shared_ptr<const Listing> l = g_Listings.Get(dir, attempt == 1, &fresh);
        if (!l) return false;
        if (hasUtf8 && PickFirst(dir, *l, l->byUtf8Key, utf8Key, want, found)) return true;
        if (rawDiffers && HasType(JoinHost(dir, part), want)) {
            *found = part;
            return true;
        }
        if (PickFirst(dir, *l, l->byRawKey, rawKey, want, found)) return true;
        if (fresh) break;
    }
    return false;
}

// A name that exists but is not what the use needs: refused without looking further.
constexpr int kWrongType = EINVAL;

bool IsMiss(int err) { return err == ENOENT || err == ENOTDIR; }

// Opens a host path without blocking and keeps it only when it is a regular file; the descriptor is
// made blocking again. O_TRUNC is applied after the check, so nothing else is ever truncated.
int OpenRegular(const std::string& host, int flags, uint64_t* size) {
    bool truncate = (flags & O_TRUNC) != 0;
    int fd = open(host.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = kWrongType;
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1 || (truncate && ftruncate(fd, 0) != 0)) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    *size = truncate ? 0 : static_cast<uint64_t>(st.st_size);
    return fd;
}

// Completes a use on a host path that exists or, for a write with O_CREAT, may be made. Sets errno.
bool FinishUse(const std::string& host, int use, int flags, MAPPEDPATH* r) {
    if (use == MAPUSE_READ || use == MAPUSE_WRITE) {
        int fd = OpenRegular(host, use == MAPUSE_READ ? O_RDONLY : flags, &r->qwSize);
        if (fd < 0) return false;
        r->fd = fd;
        r->strHost = host;
        return true;
    }
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    bool ok = use == MAPUSE_DIRECTORY ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!ok) {
        errno = kWrongType;
        return false;
    }
    r->strHost = host;
    r->qwSize = use == MAPUSE_SIZE ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

}  // namespace

int HostPathToInternal(const char* lpszHost, std::string* lpInternal) {
    if (!lpszHost || !*lpszHost || !lpInternal) return 0;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(lpszHost);
    if (!p.is_absolute()) {
        fs::path cwd = fs::current_path(ec);
        if (ec) return 0;
        p = cwd / p;
    }
    fs::path canon = fs::weakly_canonical(p, ec);
    if (ec) canon = p.lexically_normal();
    const std::string& host = canon.native();

    std::string out;
    size_t i = 0;
    while (i < host.size()) {
        size_t j = host.find('/', i);
        if (j == std::string::npos) j = host.size();
        std::string_view part(host.data() + i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        std::string cp;
        if (!ComponentToInternal(part, &cp)) return 0;
        out += '\\';
        out += cp;
    }
    if (out.empty()) out.assign(1, '\\');
    *lpInternal = out;
    return 1;
}

int GetProgramPath(std::string* lpInternal) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return 0;
    buf[n] = '\0';
    return HostPathToInternal(buf, lpInternal);
}

std::string InternalPathToHost(const char* lpszInternal) {
    if (!lpszInternal) return std::string();
    bool absolute;
    std::vector<std::string> parts;
    SplitInternalPath(lpszInternal, false, &absolute, &parts);
    return HostFromParts(absolute, parts);
}

int MapInternalPath(const char* lpszPath, int nUse, int nOpenFlags, MAPPEDPATH* lpResult) {
    if (!lpResult) return 0;
    lpResult->strHost.clear();
    lpResult->fd = -1;
    lpResult->qwSize = 0;
    if (!lpszPath || nUse < MAPUSE_READ || nUse > MAPUSE_SIZE) {
        errno = ENOENT;
        return 0;
    }
    bool absolute;
    std::vector<std::string> parts;
    if (!SplitInternalPath(lpszPath, true, &absolute, &parts)) {
        errno = ENOENT;
        return 0;
    }
    bool create = nUse == MAPUSE_WRITE && (nOpenFlags & O_CREAT);
    int flags = nOpenFlags & ~O_CREAT;

    // The whole path as it stands.
    std::string direct = HostFromParts(absolute, parts);
    if (FinishUse(direct, nUse, flags, lpResult)) return 1;
    if (!IsMiss(errno) || parts.empty()) {
        if (errno == kWrongType) errno = ENOENT;
        return 0;
    }

    // Component by component.
    std::string dir = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        Want want = last ? Want::kAny : Want::kDirectory;
        std::string name;
        if (!LookUpComponent(dir, parts[i], want, &name)) {
            if (!(last && create)) {
                errno = ENOENT;
                return 0;
            }
            std::string utf8;
            std::string made = JoinHost(dir, ComponentUtf8(parts[i], &utf8) ? utf8 : parts[i]);
            return FinishUse(made, nUse, flags | O_CREAT, lpResult) ? 1 : 0;
        }
        dir = JoinHost(dir, name);
    }
    if (FinishUse(dir, nUse, flags, lpResult)) return 1;
    if (errno == kWrongType) errno = ENOENT;
    return 0;
}

int MapOpenFile(const char* lpszPath, int nOpenFlags) {
    bool readOnly = (nOpenFlags & O_ACCMODE) == O_RDONLY && !(nOpenFlags & (O_CREAT | O_TRUNC | O_APPEND));
    MAPPEDPATH r;
    if (!MapInternalPath(lpszPath, readOnly ? MAPUSE_READ : MAPUSE_WRITE, nOpenFlags, &r)) return -1;
    return r.fd;
}

uint32_t MapFileSize(const char* lpszPath) {
    MAPPEDPATH r;
    if (!MapInternalPath(lpszPath, MAPUSE_SIZE, 0, &r) || r.qwSize >= 0x100000000ull) return 0xFFFFFFFF;
    return static_cast<uint32_t>(r.qwSize);
}

int MapDirectory(const char* lpszPath, std::string* lpHost) {
    MAPPEDPATH r;
    if (!MapInternalPath(lpszPath, MAPUSE_DIRECTORY, 0, &r)) return 0;
    if (lpHost) *lpHost = r.strHost;
    return 1;
}

int ListDirectory(const char* lpszPath, std::vector<DIRLISTENTRY>* lpEntries) {
    if (!lpEntries) return 0;
    lpEntries->clear();
    std::string dir;
    if (!MapDirectory(lpszPath, &dir)) return 0;
    // Read afresh (a kept listing may be a clock tick old); the cache keeps the new one.
    bool fresh;
    std::shared_ptr<const Listing> l = g_Listings.Get(dir, true, &fresh);
    if (!l) return 0;
    // Host names in byte order; of two that give one internal name, the mapping opens the UTF-8
    // one, so that is the one listed.
    std::unordered_map<std::string, size_t> seen;
    const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : l->names) {
        DIRLISTENTRY e;
        if (!ComponentToInternal(name, &e.strName)) continue;
        struct stat st;
        if ((dfd >= 0 ? fstatat(dfd, name.c_str(), &st, 0) : stat(JoinHost(dir, name).c_str(), &st)) != 0) continue;
        e.nKind = S_ISREG(st.st_mode) ? DIRENTRY_FILE : S_ISDIR(st.st_mode) ? DIRENTRY_DIRECTORY : DIRENTRY_OTHER;
        e.qwSize = static_cast<uint64_t>(st.st_size);
        const bool utf8 = IsWellFormedUtf8(name);
        auto it = seen.find(e.strName);
        if (it != seen.end()) {
            if (utf8) (*lpEntries)[it->second] = e;
            continue;
        }
        seen.emplace(e.strName, lpEntries->size());
        lpEntries->push_back(std::move(e));
    }
    if (dfd >= 0) close(dfd);
    return 1;
}

int GetOpenFileLength(FILE* fp, uint64_t* lpqwLength) {
    struct stat st;
    if (!fp || !lpqwLength || fstat(fileno(fp), &st) != 0 || st.st_size < 0) return 0;
    *lpqwLength = static_cast<uint64_t>(st.st_size);
    return 1;
}
