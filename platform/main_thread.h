// The main thread: the one that owns the window and shows every box.
#pragma once

// Records the calling thread as the main thread (the shell calls this first thing).
void MainThreadMark();

// 1 when the caller is on the main thread. Until a thread is marked, the process's initial thread
// counts as the main thread.
int MainThreadIsCurrent();
