#include "platform/main_thread.h"

#include <atomic>
#include <thread>

namespace {
// Thread ids compare without a system call, so the question is cheap on every log line.
const std::thread::id g_initialThread = std::this_thread::get_id();  // set before main()
std::atomic<std::thread::id> g_mainThread{};                         // empty: not marked
}  // namespace

void MainThreadMark() { g_mainThread.store(std::this_thread::get_id()); }

int MainThreadIsCurrent() {
    std::thread::id main = g_mainThread.load();
    if (main == std::thread::id()) main = g_initialThread;
    return std::this_thread::get_id() == main ? 1 : 0;
}
