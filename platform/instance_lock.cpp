/*
 * Decides by an flock on a named file whether this process is the first instance, and lets later
 * starts ask it over a Unix socket to raise its window. InstanceLockAcquire either keeps the lock
 * and opens the socket at the same path plus ".sock", or finds the lock taken and sends the
 * request there. In the first instance a request passes from AcceptPending into a Connection,
 * whose bytes ServeConnection matches before calling the handler. Socket notifiers drive this only
 * if a QCoreApplication exists when the socket is opened; without one, InstanceLockServePending
 * has to be called. The state is in plain globals without locking.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "platform/window.h"

namespace {

// The one request a second start sends.
constexpr char kRaiseRequest[] = "raise\n";
// Leaves out the terminating zero: the array has 7 bytes, the request on the wire is 6.
constexpr size_t kRaiseLength = sizeof kRaiseRequest - 1;

int g_LockFd = -1;
int g_ListenFd = -1;
std::string g_SocketPath;
QSocketNotifier* g_pListenNotifier = nullptr;
InstanceRaiseHandler g_lpfnRaise = nullptr;
int g_nRaises = 0;

// Owned by g_Connections from accept until CloseConnection, which frees the descriptor, the
// notifier and the object together. The notifier stays null when there is no Qt application.
struct Connection {
    int fd;
    std::string data;
    QSocketNotifier* notifier;
};
std::vector<Connection*> g_Connections;

void DefaultRaise() {
    if (WindowId w = WindowGetMain()) WindowRaise(w);
}

void CloseConnection(Connection* c) {
    for (auto it = g_Connections.begin(); it != g_Connections.end(); ++it)
        if (*it == c) {
            g_Connections.erase(it);
            break;
        }
    // This can run inside the notifier's own activated signal, so deleting it directly would
    // destroy the sender during its call. Disabling it first keeps it from firing again with the
    // freed c.
    if (c->notifier) {
        c->notifier->setEnabled(false);
        c->notifier->deleteLater();
    }
    ::close(c->fd);
    delete c;
}

// Reads what the peer sent, a few bytes at most. Answers false once the connection is done.
bool ServeConnection(Connection* c) {
    char buf[16];
    for (;;) {
        ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        c->data.append(buf, static_cast<size_t>(n));
        // The request may arrive in pieces, so bytes collect in data until all 6 are there.
        if (c->data.size() >= kRaiseLength) {
            if (c->data.compare(0, kRaiseLength, kRaiseRequest) == 0) {
                ++g_nRaises;
                (g_lpfnRaise ? g_lpfnRaise : &DefaultRaise)();
            }
            return false;  // whatever follows is never read
        }
        // Fewer than 6 bytes so far: "rai" matches the start of the request and waits for more,
        // while "rax" can no longer become it and ends the connection at once.
        if (std::memcmp(c->data.data(), kRaiseRequest, c->data.size()) != 0) return false;
    }
}

void ServeConnectionAndClose(Connection* c) {
    if (!ServeConnection(c)) CloseConnection(c);
}

void AcceptPending() {
    if (g_ListenFd < 0) return;
    for (;;) {
        // The listening socket is non-blocking, so once the queue is empty this fails and ends the
        // loop instead of waiting.
        int fd = ::accept4(g_ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        auto* c = new Connection{fd, std::string(), nullptr};
        g_Connections.push_back(c);
        if (QCoreApplication::instance()) {
            c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
            QObject::connect(c->notifier, &QSocketNotifier::activated, [c]() { ServeConnectionAndClose(c); });
        }
        // The peer sends right after connecting, so the request may already be here. Without a
        // notifier, later bytes wait for InstanceLockServePending.
        ServeConnectionAndClose(c);
    }
}

// The folder of the lock: $XDG_RUNTIME_DIR, else /tmp/<name>-<uid> made private to the user.
bool LockFolder(std::string* folder) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) {
        *folder = xdg;
        return true;
    }
    std::string dir = "/tmp/player-" + std::to_string(static_cast<unsigned long>(::getuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return false;
    // mkdir accepts a folder that already exists, so its type, owner and mode are checked here.
    // lstat does not follow a link, so a link fails the directory test; mode 0755 leaves 055 after
    // the mask and is refused, 0700 leaves 0.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return false;
    *folder = dir;
    return true;
}

bool MakeSocketAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // An equal length is refused too, because the zero left by memset must remain as the
    // terminator.
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

// Best effort: the caller reports -2 whether or not the request gets through. MSG_NOSIGNAL turns a
// peer that has gone into an error instead of a SIGPIPE that would end this process.
void AskFirstInstanceToRaise(const std::string& path) {
    sockaddr_un addr;
    if (!MakeSocketAddress(path, &addr)) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        (void)::send(fd, kRaiseRequest, kRaiseLength, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// Call only with the lock held, since it removes whatever socket has this name. A failure leaves
// the lock in force, only without raise requests.
void OpenRaiseSocket(const std::string& path) {
    sockaddr_un addr;
    if (!MakeSocketAddress(path, &addr)) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Holding the lock, any socket left at that name is a dead instance's.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    g_ListenFd = fd;
    g_SocketPath = path;
    if (QCoreApplication::instance()) {
        g_pListenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(g_pListenNotifier, &QSocketNotifier::activated, []() { AcceptPending(); });
    }
}

}  // namespace

int InstanceLockAcquire(const char* lpszName, const char* lpszFolder) {
    // One lock per process: while it is held, a further call succeeds whatever name it passes.
    if (g_LockFd >= 0) return 0;
    std::string name;
    if (!lpszName || !*lpszName || !Cp936ToUtf8Exact(lpszName, &name) || name.find('/') != std::string::npos)
        return -3;
    std::string folder;
    if (lpszFolder) folder = lpszFolder;
    else if (!LockFolder(&folder)) return -3;
    const std::string path = folder + "/" + name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -3;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -3;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno. Only EWOULDBLOCK means that another
        // holder exists; other errors are failures.
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) return -3;
        AskFirstInstanceToRaise(path + ".sock");
        return -2;
    }
    // The descriptor stays open for as long as the lock is wanted, because closing it gives up the
    // flock.
    g_LockFd = fd;
    OpenRaiseSocket(path + ".sock");
    return 0;
}

void InstanceLockRelease() {
    while (!g_Connections.empty()) CloseConnection(g_Connections.back());
    if (g_pListenNotifier) {
        g_pListenNotifier->setEnabled(false);
        delete g_pListenNotifier;
        g_pListenNotifier = nullptr;
    }
    // The socket name is removed while the lock is still held. After unlocking, a new first
    // instance could have bound its own socket there, and this would delete it.
    if (g_ListenFd >= 0) {
        ::close(g_ListenFd);
        ::unlink(g_SocketPath.c_str());
        g_ListenFd = -1;
    }
    if (g_LockFd >= 0) {
        ::flock(g_LockFd, LOCK_UN);
        ::close(g_LockFd);
        g_LockFd = -1;
    }
}

InstanceRaiseHandler InstanceLockSetRaiseHandler(InstanceRaiseHandler lpfnHandler) {
    InstanceRaiseHandler old = g_lpfnRaise;
    g_lpfnRaise = lpfnHandler;
    return old;
}

int InstanceLockRaiseCount() { return g_nRaises; }

void InstanceLockServePending() {
    AcceptPending();
    // A copy, because serving a connection can erase it from g_Connections and invalidate the
    // iteration.
    std::vector<Connection*> open = g_Connections;
    for (Connection* c : open) ServeConnectionAndClose(c);
}
