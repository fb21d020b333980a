// The exit request: counting, the window hook, the emergency end and requests from other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app_exit.h"

namespace {

// The exit hooks are replaced by ones that write their names into a shared list, and each test
// makes exit requests and compares that list, the request count and the first-code flag with what
// it expects. The list and the window switch are globals because the hooks are lambdas without
// captures. Both are reset before each test.
std::vector<std::string> g_Calls;
int g_bWindow = 0;

class AppExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppExitForTest();
        g_Calls.clear();
        g_bWindow = 0;
        APPEXITHOOKS hooks{};
        hooks.lpfnHasWindow = [] { return g_bWindow; };
        hooks.lpfnPostClose = [] { g_Calls.push_back("PostClose"); };
        hooks.lpfnEmergencyEnd = [](int32_t code) { g_Calls.push_back("Emergency " + std::to_string(code)); };
        hooks.lpfnMarkGameOver = [] { g_Calls.push_back("GameOver"); };
        // The hooks belong to the whole process, so the earlier ones are kept and put back in
        // TearDown.
        m_previous = SetAppExitHooks(hooks);
    }
    void TearDown() override {
        SetAppExitHooks(m_previous);
        ResetAppExitForTest();
    }
    APPEXITHOOKS m_previous{};
};

TEST_F(AppExitTest, EachRequestCountsAndClearsCatchUp) {
    g_bWindow = 1;
    EXPECT_EQ(g_bFrameCatchUp.load(), 1);
    EXPECT_EQ(AppExit(0), 1u);
    EXPECT_EQ(AppExit(1), 2u);
    EXPECT_EQ(g_dwAppExit.load(), 2u);
    EXPECT_EQ(g_bFrameCatchUp.load(), 0);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"PostClose", "GameOver", "PostClose", "GameOver"}));
    EXPECT_EQ(AppExitFirstCodeWasError(), 0);  // the first request was a normal end
}

TEST_F(AppExitTest, FirstCodeDecidesWhetherTheRunEndedByAnError) {
    // The later AppExit(0) must not hide the error, as only the first code since the reset counts.
    for (int32_t code : {1, -1, 3, -3, -4}) {
        SCOPED_TRACE(code);
        ResetAppExitForTest();
        AppExit(code);
        AppExit(0);
        EXPECT_EQ(AppExitFirstCodeWasError(), 1);
    }
}

TEST_F(AppExitTest, EmergencyEndWithoutAWindowRunsTheCleanupOnly) {
    AppExit(APPEXIT_EMERGENCY);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"Emergency " + std::to_string(APPEXIT_EMERGENCY)}));
    EXPECT_EQ(g_dwAppExit.load(), 0u);
    // The code is remembered although the request was not counted.
    EXPECT_EQ(AppExitFirstCodeWasError(), 1);
    // With a window it is an ordinary request.
    g_bWindow = 1;
    g_Calls.clear();
    EXPECT_EQ(AppExit(APPEXIT_EMERGENCY), 1u);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"PostClose", "GameOver"}));
}

TEST_F(AppExitTest, OtherThreadsOnlyPostAndCount) {
    for (int window : {0, 1}) {
        SCOPED_TRACE(window);
        ResetAppExitForTest();
        g_Calls.clear();
        g_bWindow = window;
        // Off the main thread even an emergency without a window is only counted: neither the
        // cleanup nor the game-over mark runs there.
        std::thread worker([] {
            AppExit(-1);
            AppExit(APPEXIT_EMERGENCY);
        });
        // The hook appends to the list without a lock, so the list may be read only after the
        // join.
        worker.join();
        EXPECT_EQ(g_dwAppExit.load(), 2u);
        EXPECT_EQ(g_bFrameCatchUp.load(), 0);
        const std::vector<std::string> expected = window ? std::vector<std::string>{"PostClose", "PostClose"}
                                                         : std::vector<std::string>{};
        EXPECT_EQ(g_Calls, expected);
    }
}

TEST_F(AppExitTest, WithoutHooksTheRequestIsCounted) {
    SetAppExitHooks(APPEXITHOOKS{});
    // With no hook to report a window or run the cleanup, the emergency end is counted like any
    // other request.
    EXPECT_EQ(AppExit(APPEXIT_EMERGENCY), 1u);
    EXPECT_EQ(AppExit(0), 2u);
}

}  // namespace
