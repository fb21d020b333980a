// The debug log: formatted lines for the debug window of a test play.
//
// Lines go to the installed log sink (the shell's debug window); without a sink a line is formatted
// and dropped. No log file is written. Callers supply their own line ends.
#pragma once

#include <cstdint>

#define DEBUGLOG_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

// The level threshold: a line is logged when its level is not above it (compared unsigned).
extern uint32_t g_nDebugLevel;

// Formats one piece of text (at most 519 bytes, cut at a character boundary) and hands it to the log
// sink. A level above g_nDebugLevel or a NULL format does nothing. The format is always a literal of
// the program; game texts are passed as "%s" arguments.
void DebugLog(uint32_t nLevel, const char* lpFormat, ...) DEBUGLOG_PRINTF(2, 3);

// A trace point: does nothing.
void DebugTrace(const char* lpFormat, ...) DEBUGLOG_PRINTF(1, 2);

// Sets the threshold and logs the opening lines (title, local date, local time). The file name is not
// used. A NULL title logs "Init Debug System." in its place.
void InitDebugSystem(const char* lpFileName, const char* lpTitle, uint32_t nLevel);

// Logs the closing line; a NULL title logs "Release Debug System." in its place.
void ReleaseDebugSystem(const char* lpTitle);

// The log sink receives each formatted text on the caller's thread; it must never wait for the main
// thread. Installing returns the previous sink; NULL removes it.
using DEBUGLOGSINK = void (*)(const char* lpText);
DEBUGLOGSINK SetDebugLogSink(DEBUGLOGSINK lpfnSink);
// 1 while a sink is installed (a test play's debug window, or a test's sink).
int DebugLogHasSink();
