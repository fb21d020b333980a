// Pieces of start-up and shutdown that run inside the test process: the emergency end, the main
// window and its menu, the bundled sample.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/standins.h"
#include "platform/qt_app.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"
#include "shell/startup_report.h"
#include "tests/support/temp_tree.h"

namespace {

// The statement runs in a child process, because AppExit is expected to end the process here. If
// AppExit returned instead, _Exit(0) would give status 0 and fail the check for 1.
TEST(EmergencyEnd, WithoutAWindowEndsWithStatusOneAfterTheCleanup) {
    EXPECT_EXIT(
        {
            InstallAppExitHooks();
            AppExit(APPEXIT_EMERGENCY);
            std::_Exit(0);  // not reached
        },
        ::testing::ExitedWithCode(1), "");
}

// With a window present, the emergency code is counted like any other request: AppExit returns 1
// and the code is remembered as an error. The emergency hook aborts, so taking that path would
// kill the test.
TEST(EmergencyEnd, WithAWindowItIsAnOrdinaryRequest) {
    ResetAppExitForTest();
    APPEXITHOOKS hooks{};
    hooks.lpfnHasWindow = [] { return 1; };
    hooks.lpfnPostClose = [] {};
    hooks.lpfnEmergencyEnd = [](int32_t) { std::abort(); };
    SetAppExitHooks(hooks);
    EXPECT_EQ(AppExit(APPEXIT_EMERGENCY), 1u);
    EXPECT_EQ(AppExitFirstCodeWasError(), 1);
    // The hooks are global, so the empty table goes back before another test can reach the
    // aborting one.
    SetAppExitHooks(APPEXITHOOKS{});
    ResetAppExitForTest();
}

class MainWindowTest : public ::testing::Test {
protected:
    // The platform variable has to be set before the Qt application exists, since Qt reads it when
    // the application is created.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_EQ(QtEnsureApplication(), 1);
    }
    // The geometry test also calls this between its passes. The handles are therefore checked
    // before use and zeroed afterwards, so a second call with nothing open does nothing.
    void TearDown() override {
        if (g_hWnd) DestroyWindow(g_hWnd);
        g_hWnd = 0;
        if (g_hMenu) MenuDestroy(g_hMenu);
        g_hMenu = 0;
        g_bTestPlay = 0;
    }
};

TEST_F(MainWindowTest, GeometryTitleAndMenuByTheKindOfRun) {
    for (int testPlay : {0, 1}) {
        TearDown();
        // This goes after TearDown, which clears the flag, and before CreateMainWindow, which
        // builds the menu by it: three entries in an ordinary run, four in a test play.
        g_bTestPlay = testPlay;
        g_hWnd = CreateMainWindow();
        ASSERT_NE(g_hWnd, 0u);
        WindowRect client{}, frame{};
        ASSERT_EQ(WindowGetClientRect(g_hWnd, &client), 1);
        EXPECT_EQ(client.right - client.left, 640);
        EXPECT_EQ(client.bottom - client.top, 480);
        ASSERT_EQ(WindowGetFrameRect(g_hWnd, &frame), 1);
        // The left edges may coincide, as a window can lack side borders, but the top must differ
        // because of the menu.
        EXPECT_LE(frame.left, client.left);
        EXPECT_LT(frame.top, client.top);  // the menu bar lies above the client area
        EXPECT_EQ(WindowGetTitle(g_hWnd), std::string("晨星互动剧本工坊２"_cp936));
        EXPECT_EQ(MenuGetItemCount(g_hMenu), testPlay ? 4 : 3);
        EXPECT_EQ(MenuIsEnabledByPosition(g_hMenu, 2), 0);  // the sound menu waits for the sound
        EXPECT_EQ(MenuIsEnabledByPosition(g_hMenu, 0), 1);
    }
}

// Coming back to the application restores the primary surface when the back buffer was lost; a
// deactivation or an intact back buffer leaves the surfaces alone.
TEST_F(MainWindowTest, ActivationRestoresALostPrimarySurface) {
    g_hWnd = CreateMainWindow();
    ASSERT_NE(g_hWnd, 0u);
    ASSERT_GE(Dxg_EnumerateDevices(nullptr), 0);
    ASSERT_GE(Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0), 0);
    ASSERT_GE(Dxg_Initialize3DEnvironment(WindowGetDisplay(g_hWnd)), 0);
    ASSERT_NE(g_lpDDSBack, nullptr);
    ASSERT_NE(g_lpDDSPrimary, nullptr);
    // The primary surface is marked lost before each row. Only activation with a lost back buffer,
    // {1, true, false}, clears that mark; the other two rows must leave it set.
    const struct {
        uint64_t active;
        bool backLost;
        bool primaryLostAfter;
    } rows[] = {{1, true, false}, {1, false, true}, {0, true, true}};
    for (const auto& r : rows) {
        SurfaceSetLostForTest(g_lpDDSPrimary, true);
        SurfaceSetLostForTest(g_lpDDSBack, r.backLost);
        SendWindowMessage(g_hWnd, WM_ACTIVATEAPP, r.active, 0);
        EXPECT_EQ(SurfaceIsLost(g_lpDDSPrimary) == DISPLAYERR_SURFACELOST, r.primaryLostAfter)
            << r.active << r.backLost;
    }
    // The lost marks come off before the surfaces are released, so the cleanup starts from
    // ordinary surfaces.
    SurfaceSetLostForTest(g_lpDDSPrimary, false);
    SurfaceSetLostForTest(g_lpDDSBack, false);
    Dxg_Cleanup3DEnvironment();
    Dxg_FreeDevices();
    g_lpDxgDevice = nullptr;
    // The last row sent a deactivation, so the flag is set back to 1 for the tests that follow.
    g_bAppActive = 1;
}

TEST(Sample, TheBundledGameIsWhatItsWriterMakes) {
    TempTree tree;
    const std::string out = tree.Host("sample.mvr");
    ASSERT_EQ(std::system((std::string(SAMPLE_WRITER) + " " + out).c_str()), 0);
    std::ifstream a(out, std::ios::binary), b(std::string(PLAYER_SOURCE_DIR) + "/samples/sample.mvr", std::ios::binary);
    const std::string made((std::istreambuf_iterator<char>(a)), {});
    const std::string bundled((std::istreambuf_iterator<char>(b)), {});
    // A stream that failed to open reads as an empty string, and two empty strings compare equal.
    // This check keeps the comparison below from passing on nothing.
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(made, bundled);
    // Every file written beside the game file is bundled as it was written.
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(tree.Host())) {
        if (!e.is_regular_file()) continue;
        // The path relative to the tree is reused under the samples folder, so files in subfolders
        // are matched at the same depth.
        std::string rel = fs::relative(e.path(), tree.Host()).string();
        std::ifstream x(e.path(), std::ios::binary), y(std::string(PLAYER_SOURCE_DIR) + "/samples/" + rel, std::ios::binary);
        EXPECT_TRUE(y.good()) << rel << " is not bundled";
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(x)), {}), std::string((std::istreambuf_iterator<char>(y)), {}))
            << rel;
        files++;
    }
    // The game file itself counts as one, so more than one proves that the writer also made files
    // beside it.
    EXPECT_GT(files, 1);
}

}  // namespace

namespace {

// The sink is a lambda without captures, so it can only store its lines in a global.
std::vector<std::string> g_forwarded;

// The test's own sink goes in first, so the report finds it as the previous one. Two lines are
// logged inside the report and one after its end: the report keeps 2, while the sink receives all
// 3.
TEST(StartupReport, KeepsTheLinesUntilItEndsAndPassesThemOn) {
    const DEBUGLOGSINK previous = SetDebugLogSink([](const char* t) { g_forwarded.emplace_back(t); });
    g_nDebugLevel = 5;
    StartupReportBegin();
    DebugLog(5, "# Version : %s\n", "x");
    DebugLog(5, "# Load    : %s\n", "y");
    StartupReportEnd();
    DebugLog(5, "later\n");
    ASSERT_EQ(GetStartupReport().size(), 2u);
    EXPECT_EQ(GetStartupReport()[0], "# Version : x\n");
    EXPECT_EQ(GetStartupReport()[1], "# Load    : y\n");
    EXPECT_EQ(g_forwarded.size(), 3u);  // the sink before still gets every line
    SetDebugLogSink(previous);
}

}  // namespace
