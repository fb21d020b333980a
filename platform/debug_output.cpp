/*
 * Hands diagnostic text to an installed sink as raw bytes or, converted to UTF-8, to stderr. One
 * mutex guards the sink and its context and stays held during the call, so a sink must not call
 * back into these functions.
 */
#include "platform/debug_output.h"

#include <unistd.h>

#include <cerrno>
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
    WriteStandardError(utf8.data(), utf8.size());
}

void WriteStandardError(const char* lpData, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(STDERR_FILENO, lpData, size);
        if (n < 0 && errno == EINTR) continue;
        // Any other error, or no progress, drops the remaining bytes silently.
        if (n <= 0) break;
        lpData += n;
        size -= static_cast<std::size_t>(n);
    }
}

void DebugOutputSetSink(DebugOutputSink sink, void* context) {
    std::lock_guard<std::mutex> lock(g_outputLock);
    g_sink = sink;
    g_sinkContext = context;
}
