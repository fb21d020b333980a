/*
 * Registers the object as the debug output's sink and gathers what arrives until destruction. The
 * static sink finds its object through the context pointer, and one mutex covers the writer and
 * the readers, which return copies.
 */
#include "tests/support/debug_capture.h"

#include "platform/debug_output.h"

DebugCapture::DebugCapture() { DebugOutputSetSink(&DebugCapture::Sink, this); }

// Leaves no sink set and does not restore an earlier one, so captures must not overlap.
DebugCapture::~DebugCapture() { DebugOutputSetSink(nullptr, nullptr); }

void DebugCapture::Sink(void* context, const char* text, std::size_t length) {
    auto* self = static_cast<DebugCapture*>(context);
    std::lock_guard<std::mutex> lock(self->m_lock);
    self->m_lines.emplace_back(text, length);
}

std::vector<std::string> DebugCapture::Lines() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
}

std::string DebugCapture::Text() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string all;
    for (const auto& l : m_lines) all += l;
    return all;
}

void DebugCapture::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.clear();
}
