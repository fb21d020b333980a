/*
 * Keeps a copy of each log line while passing it on to the sink that was there before. Begin and
 * End swap the sink in and out, and the lines outlive End until FreeStartupReport drops them.
 */
#include "shell/startup_report.h"

#include <mutex>

#include "foundation/debug_log.h"

namespace {

std::mutex g_Lock;
std::vector<std::string> g_Lines;
DEBUGLOGSINK g_lpfnPrevious = nullptr;
bool g_bKeeping = false;

void KeepLine(const char* lpText) {
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_Lines.emplace_back(lpText ? lpText : "");
    }
    // Called after the lock is released, so the earlier sink never runs while g_Lock is held.
    if (g_lpfnPrevious) g_lpfnPrevious(lpText);
}

}  // namespace

void StartupReportBegin() {
    if (g_bKeeping) return;
    g_bKeeping = true;
    g_lpfnPrevious = SetDebugLogSink(KeepLine);
}

void StartupReportEnd() {
    if (!g_bKeeping) return;
    g_bKeeping = false;
    SetDebugLogSink(g_lpfnPrevious);
    g_lpfnPrevious = nullptr;
}

const std::vector<std::string>& GetStartupReport() { return g_Lines; }

void FreeStartupReport() {
    std::lock_guard<std::mutex> lock(g_Lock);
    // The swap releases the vector's storage, which clear() need not do.
    std::vector<std::string>().swap(g_Lines);
}
