#include "platform/debug_output.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/text_encoding.h"

namespace {
std::mutex g_outputLock;
DebugOutputSink g_sink = nullptr;
void* g_sinkContext = nullptr;
}  // namespace

void DebugOutputWrite(const char* text) {
    if (!text) return;
    std::size_t length = std::strlen(text);
    std::lock_guard<std::mutex> lock(g_outputLock);
    if (g_sink) {
        g_sink(g_sinkContext, text, length);
        return;
    }
    std::string utf8 = Cp936ToUtf8(std::string_view(text, length));
    const char* p = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void DebugOutputSetSink(DebugOutputSink sink, void* context) {
    std::lock_guard<std::mutex> lock(g_outputLock);
    g_sink = sink;
    g_sinkContext = context;
}
