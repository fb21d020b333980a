/*
 * Holds one process-wide, non-blocking socket to the editor and writes each notification to it as
 * a text line. Connecting must succeed before a post can send anything; closing returns to the
 * unconnected state, from which a new connect may follow. One mutex guards the descriptor through
 * every call, so a close can't pull it away in the middle of a send.
 */
#include "platform/editor_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::mutex g_Mutex;
int g_fd = -1;
}  // namespace

int EditorChannelConnect() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_fd >= 0) return 1;
    const char* name = std::getenv("MIVRA2_EDITOR_SOCKET");
    if (!name || !*name) return 0;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t len = std::strlen(name);
    // Refusing an equal length too leaves at least one zero byte of the cleared address after the
    // name.
    if (len >= sizeof addr.sun_path) return 0;
    std::memcpy(addr.sun_path, name, len);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // A Unix-domain connect either completes at once or is refused; a full backlog counts as refused.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return 0;
    }
    g_fd = fd;
    return 1;
}

// Tells only whether a descriptor is held; a failed post leaves it in place.
int EditorChannelIsConnected() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_fd >= 0 ? 1 : 0;
}

int EditorChannelPost(uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_fd < 0) return 0;
    // The longest line is 10 + 20 + 20 characters plus two spaces and the newline, 53 in all, so
    // it fits with its terminator.
    char line[80];
    int n = std::snprintf(line, sizeof line, "%" PRIu32 " %" PRIu64 " %" PRId64 "\n", uMsg, wParam, lParam);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof line) return 0;
    ssize_t w;
    do {
        w = ::send(g_fd, line, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (w < 0 && errno == EINTR);
    return w == n ? 1 : 0;
}

void EditorChannelClose() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
}
