/*
 * Counts calls per function name in one mutex-guarded map, and the call that raises a count from 0
 * also writes the notice. The counting is locked, the output is not.
 */
#include "foundation/standins.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "foundation/debug_log.h"

namespace {

std::mutex g_Lock;
std::map<std::string, uint32_t>& Calls() {
    static std::map<std::string, uint32_t> calls;
    return calls;
}

}  // namespace

void StandInCalled(const char* lpszCapability, const char* lpszFunction) {
    bool bFirst;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        // A new name starts at 0 and the old count is compared, so one caller gets true even when
        // threads race.
        bFirst = Calls()[lpszFunction]++ == 0;
    }
    if (!bFirst) return;
    std::fprintf(stderr, "not built yet: %s (%s)\n", lpszCapability, lpszFunction);
    std::fflush(stderr);
    DebugLog(5, "not built yet: %s (%s)\n", lpszCapability, lpszFunction);
}

uint32_t StandInCallCount(const char* lpszFunction) {
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto it = Calls().find(lpszFunction);
    return it == Calls().end() ? 0 : it->second;
}

void ResetStandInsForTest() {
    std::lock_guard<std::mutex> lock(g_Lock);
    Calls().clear();
}
