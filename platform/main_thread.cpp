#include "platform/main_thread.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<pid_t> g_mainThread{0};  // 0: not marked, the initial thread counts
}  // namespace

void MainThreadMark() { g_mainThread.store(::gettid()); }

int MainThreadIsCurrent() {
    pid_t main = g_mainThread.load();
    if (main == 0) main = ::getpid();  // the initial thread's id equals the process id
    return ::gettid() == main ? 1 : 0;
}
