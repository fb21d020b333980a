/*
 * Gathers exit requests from different threads into one atomic count, while hooks do the window
 * and task work. AppExit works from a copy of the hooks and, unless it took the emergency end,
 * finishes by raising the count.
 */
#include "foundation/app_exit.h"

#include <mutex>

#include "platform/main_thread.h"

std::atomic<uint32_t> g_dwAppExit{0};
std::atomic<uint8_t> g_bFrameCatchUp{1};

namespace {

std::mutex g_HookLock;
APPEXITHOOKS g_Hooks{};
std::atomic<int> g_bFirstCodeError{0};

APPEXITHOOKS CurrentHooks() {
    // Copying under the lock lets the hooks run with it released, so a hook may itself call
    // SetAppExitHooks without deadlock.
    std::lock_guard<std::mutex> lock(g_HookLock);
    return g_Hooks;
}

}  // namespace

APPEXITHOOKS SetAppExitHooks(const APPEXITHOOKS& hooks) {
    std::lock_guard<std::mutex> lock(g_HookLock);
    APPEXITHOOKS previous = g_Hooks;
    g_Hooks = hooks;
    return previous;
}

uint32_t AppExit(int32_t nCode) {
    const APPEXITHOOKS hooks = CurrentHooks();
    const bool bMain = MainThreadIsCurrent() != 0;
    const bool bWindow = hooks.lpfnHasWindow != nullptr && hooks.lpfnHasWindow() != 0;
    // An existing window takes precedence even over APPEXIT_EMERGENCY, which is then counted like
    // other requests.
    if (bWindow) {
        if (hooks.lpfnPostClose) hooks.lpfnPostClose();
    } else if (nCode == APPEXIT_EMERGENCY && bMain && hooks.lpfnEmergencyEnd) {
        // Ends the process in the shell; returns only under a test's hook.
        g_bFirstCodeError.store(1);
        hooks.lpfnEmergencyEnd(nCode);
        return g_dwAppExit.load();
    }
    g_bFrameCatchUp.store(0);
    // The task state belongs to the main thread; another thread only posts and counts.
    if (bMain && hooks.lpfnMarkGameOver) hooks.lpfnMarkGameOver();
    const uint32_t dwOld = g_dwAppExit.fetch_add(1);
    // After a reset, AppExit(0) followed by AppExit(1) leaves the flag at 0, and the second call
    // returns 2.
    if (dwOld == 0 && nCode != 0) g_bFirstCodeError.store(1);
    return dwOld + 1;
}

int AppExitFirstCodeWasError() { return g_bFirstCodeError.load(); }

void ResetAppExitForTest() {
    g_dwAppExit.store(0);
    g_bFrameCatchUp.store(1);
    g_bFirstCodeError.store(0);
}
