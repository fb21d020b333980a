#include "foundation/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/cp936_text.h"
#include "platform/local_clock.h"

uint32_t g_nDebugLevel = 5;

namespace {
constexpr size_t kLineLimit = 519;  // bytes kept of one formatted text
std::atomic<DEBUGLOGSINK> g_lpfnLogSink{nullptr};
}  // namespace

void DebugLog(uint32_t nLevel, const char* lpFormat, ...) {
    if (nLevel > g_nDebugLevel || !lpFormat) return;
    DEBUGLOGSINK sink = g_lpfnLogSink.load();
    if (!sink) return;
    // One byte beyond the limit is formatted, so that a double-byte character starting at the last
    // kept byte is seen whole and dropped rather than split.
    char szLine[kLineLimit + 2];
    va_list args;
    va_start(args, lpFormat);
    int n = std::vsnprintf(szLine, sizeof szLine, lpFormat, args);
    va_end(args);
    if (n < 0) return;
    size_t nLength = static_cast<size_t>(n) < sizeof szLine ? static_cast<size_t>(n) : sizeof szLine - 1;
    szLine[Cp936CutLength(std::string_view(szLine, nLength), kLineLimit)] = '\0';
    sink(szLine);
}

void DebugTrace(const char* /*lpFormat*/, ...) {}

void InitDebugSystem(const char* /*lpFileName*/, const char* lpTitle, uint32_t nLevel) {
    g_nDebugLevel = nLevel;
    LOCALCLOCKTIME now = LocalClockNow();
    DebugLog(5, "#--- %s ---\n", lpTitle ? lpTitle : "Init Debug System.");
    DebugLog(5, "# Date    : %04u/%02u/%02u\n", now.nYear, now.nMonth, now.nDay);
    DebugLog(5, "# Time    : %02u:%02u'%02u\n", now.nHour, now.nMinute, now.nSecond);
}

void ReleaseDebugSystem(const char* lpTitle) {
    DebugLog(5, "\n#--- %s ---\n", lpTitle ? lpTitle : "Release Debug System.");
}

DEBUGLOGSINK SetDebugLogSink(DEBUGLOGSINK lpfnSink) { return g_lpfnLogSink.exchange(lpfnSink); }
int DebugLogHasSink() { return g_lpfnLogSink.load() ? 1 : 0; }
