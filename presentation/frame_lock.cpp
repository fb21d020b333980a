#include "presentation/frame_lock.h"

#include <mutex>

namespace {
std::mutex g_FrameLock;
thread_local int t_nFrameDepth = 0;
}  // namespace

void FrameLock_Enter() {
    if (t_nFrameDepth++ == 0) g_FrameLock.lock();
}

void FrameLock_Leave() {
    if (t_nFrameDepth == 0) return;
    if (--t_nFrameDepth == 0) g_FrameLock.unlock();
}

int FrameLock_Suspend() {
    int nDepth = t_nFrameDepth;
    if (nDepth > 0) {
        t_nFrameDepth = 0;
        g_FrameLock.unlock();
    }
    return nDepth;
}

void FrameLock_Resume(int nDepth) {
    if (nDepth <= 0) return;
    g_FrameLock.lock();
    t_nFrameDepth = nDepth;
}

int FrameLock_Depth() { return t_nFrameDepth; }

void FrameLock_TakeWorker() { g_FrameLock.lock(); }
void FrameLock_ReleaseWorker() { g_FrameLock.unlock(); }
