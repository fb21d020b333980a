// One running instance per user login: a lock file held with flock, and a local socket beside it on
// which a second start asks the first one to raise its window.
//
// The lock lives in $XDG_RUNTIME_DIR, else in a per-user folder under /tmp (mode 0700, owned by the
// user). The file is opened without following a symbolic link; the kernel drops the lock when the
// process ends.
#pragma once

// The lock's name is CP936 (converted exactly to the file name). 0: this is the first instance and
// holds the lock; -2: another instance holds it (it was asked to raise its window); -3: the lock could
// not be made or taken. lpszFolder NULL uses the folder described above (tests pass their own).
int InstanceLockAcquire(const char* lpszName, const char* lpszFolder = nullptr);
// Closes the raise socket and lets the lock go. Harmless when nothing is held.
void InstanceLockRelease();

// What a raise request does in the first instance (main thread): by default WindowRaise of the main
// window when there is one. Returns the previous handler; NULL restores the default.
using InstanceRaiseHandler = void (*)();
InstanceRaiseHandler InstanceLockSetRaiseHandler(InstanceRaiseHandler lpfnHandler);
// Raise requests served so far (tests).
int InstanceLockRaiseCount();
// Serves what waits on the raise socket without Qt's event loop (tests and loops without Qt).
void InstanceLockServePending();
