// One task's step as GameMain will make it, in short, for the frame driver and the fuzz targets:
// the key-trigger poll, an input screen ended at once, the frame wait, then the interpreter while a
// command asks to go on. The callback sees each call (before it, and its result); the step stops
// after maxCalls calls and returns 0 then, else 1.
#pragma once

#include <cstddef>

#include "engine/interpreter.h"
#include "engine/task.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"

template <typename OnCall>
int StepActiveTask(size_t maxCalls, OnCall onCall) {
    TASK* t = g_lpActiveTask;
    if (t == nullptr) return 1;
    if (TASK_FRAME* top = GetTopFrame(t); top != nullptr && top->dwKind == TASKFRAME_EVENT) PollKeyTrigger();
    // An input screen is left at once, as if nothing was chosen; a map screen with its frame.
    if (t->dwState >= 100 && t->dwState <= 193) {
        DeleteActionRange(400, 499);
        TASK_FRAME* top = GetTopFrame(t);
        if (t->dwState >= 150 && t->dwState <= 154 && top != nullptr && top->dwKind == TASKFRAME_MAP) PopTaskFrame();
        t->dwState = TASKST_EVENT;
    }
    if (t->dwState == TASKST_WAIT) {
        if (t->wWaitCount != 0) {
            t->wWaitCount -= 1;
            return 1;
        }
        t->dwState = TASKST_EVENT;
    }
    if (t->dwState == TASKST_KEYWAIT) {
        // A wait command's count; without one it waits for an input the driver never gives.
        if (t->wWaitCount != 0 && --t->wWaitCount == 0) t->dwState = TASKST_EVENT;
        return 1;
    }
    if (t->dwState == TASKST_TIMERWAIT) {
        if (static_cast<int32_t>(timeGetTime() - t->dwTimerTarget) >= 0) t->dwState = TASKST_EVENT;
        return 1;
    }
    if (t->dwState == TASKST_EVENTSTART) t->dwState = TASKST_EVENT;
    if (t->dwState != TASKST_EVENT) return 1;
    for (size_t calls = 0;; ++calls) {
        if (calls >= maxCalls) return 0;
        const int r = onCall(t);
        if (r != EVRET_NEXT && r != EVRET_STARTED && r != EVRET_PUMP) return 1;
        t->dwState = TASKST_EVENT;
        if (t != g_lpMainTask && !IsTaskInUse(t)) return 1;
    }
}
