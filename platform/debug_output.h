// Debugger output: the diagnostics channel of the buffers, the media layer and the display framework.
// Lines go to stderr in UTF-8; a test may capture the raw code-page-936 bytes instead.
#pragma once

#include <cstddef>

// Writes one code-page-936 text (normally a whole line) as one write under a lock.
void DebugOutputWrite(const char* text);

// Receives the raw CP936 bytes of each text in place of stderr.
using DebugOutputSink = void (*)(void* context, const char* text, std::size_t length);

// Installs a capture sink; NULL restores stderr.
void DebugOutputSetSink(DebugOutputSink sink, void* context);

// Writes the bytes to stderr as they are, going on after partial writes and interruptions.
void WriteStandardError(const char* lpData, std::size_t size);
