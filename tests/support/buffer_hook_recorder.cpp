/*
 * While a recorder lives, the static hook appends each reported code and tag to the active object
 * through one file-level pointer.
 */
#include "tests/support/buffer_hook_recorder.h"

#include "foundation/buffer.h"

namespace {
BufferHookRecorder* g_lpActiveRecorder = nullptr;
}  // namespace

BufferHookRecorder::BufferHookRecorder() {
    g_lpActiveRecorder = this;
    m_lpfnPrevious = SetBufferErrorHook(&BufferHookRecorder::Hook);
}

BufferHookRecorder::~BufferHookRecorder() {
    SetBufferErrorHook(m_lpfnPrevious);
    // The pointer is cleared only if it still names this object, so another recorder's
    // registration survives.
    if (g_lpActiveRecorder == this) g_lpActiveRecorder = nullptr;
}

std::vector<int> BufferHookRecorder::Codes() const {
    std::vector<int> codes;
    for (const BufferHookReport& r : m_reports) codes.push_back(r.nCode);
    return codes;
}

int BufferHookRecorder::Hook(int nCode, uint32_t dwTag) {
    if (g_lpActiveRecorder != nullptr) g_lpActiveRecorder->m_reports.push_back({nCode, dwTag});
    return 0;
}
