// The frame lock: held by the main thread for each frame (nested frames count a depth), and by the
// loader thread only to change a slot's flags and for the whole of a release, so the main thread
// never reads a flag or draws a surface while the worker changes it.
#pragma once

#include <cstdint>

// The main thread's frame (nests; the lock is taken at depth 0).
void FrameLock_Enter();
void FrameLock_Leave();
// Releases the calling thread's frame lock for a wait on the loader; returns the depth to give
// back to FrameLock_Resume (0 when the caller held none).
int FrameLock_Suspend();
void FrameLock_Resume(int nDepth);
// The calling thread's depth.
int FrameLock_Depth();

// The worker's side: the lock itself, without a depth.
void FrameLock_TakeWorker();
void FrameLock_ReleaseWorker();
// The longest time the worker has held the lock, in nanoseconds (benchmarks), and its reset.
int64_t FrameLock_WorkerLongestHold();
void FrameLock_ResetWorkerHold();

// Scoped forms.
struct FrameLockScope {
    FrameLockScope() { FrameLock_Enter(); }
    ~FrameLockScope() { FrameLock_Leave(); }
    FrameLockScope(const FrameLockScope&) = delete;
    FrameLockScope& operator=(const FrameLockScope&) = delete;
};
struct FrameLockSuspended {
    FrameLockSuspended() : nDepth(FrameLock_Suspend()) {}
    ~FrameLockSuspended() { FrameLock_Resume(nDepth); }
    FrameLockSuspended(const FrameLockSuspended&) = delete;
    FrameLockSuspended& operator=(const FrameLockSuspended&) = delete;
    int nDepth;
};
