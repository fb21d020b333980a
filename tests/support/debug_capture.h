// Captures the debugger output for the life of the object, as raw code-page-936 bytes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Every text written so far, each as one element.
    std::vector<std::string> Lines() const;
    // All texts joined.
    std::string Text() const;
    void Clear();

private:
    static void Sink(void* context, const char* text, std::size_t length);
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};
