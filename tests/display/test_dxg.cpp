// The display framework over the software device: device records and selection, set-up, the
// switch, the present's answers, pausing and the fatal box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSize>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "tests/support/display_fixture.h"
#include "tests/support/message_box_recorder.h"

namespace {

// The hooks are plain functions with no context argument, so they share this log and the variables
// below. SetUp resets them before each test.
std::vector<std::string> g_calls;
HRESULT32 g_renderAnswer = 0;
DisplaySurface* g_leak = nullptr;

HRESULT32 RecCreate() { g_calls.push_back("create"); return 0; }
HRESULT32 RecRelease() { g_calls.push_back("release"); return 0; }
// Stands in for an application that keeps a surface over a release. Only the first call creates
// one, so a second release cannot lose the pointer that TearDown needs.
HRESULT32 RecReleaseLeaving() {
    g_calls.push_back("release");
    if (!g_leak) g_leak = Dxg_CreateSurface(8, 8, 0, 0);
    return 0;
}
HRESULT32 RecRestore() { g_calls.push_back("restore"); return 0; }
HRESULT32 RecRender() { g_calls.push_back("render"); return g_renderAnswer; }
// The result is passed through unchanged, so a failed blit still reaches the caller while the log
// gains " failed" after the caption.
HRESULT32 RecCheck(HRESULT32 hr, const char* caption) {
    g_calls.push_back(std::string("check ") + caption + (hr < 0 ? " failed" : ""));
    return hr;
}
DisplaySurface* RecTexture(uint32_t) { return nullptr; }
const DXGAPPHOOKS kRecording = {RecCreate, RecRelease, RecRestore, RecRender, RecCheck, RecTexture};

int g_closes = 0;
void CountClose(DisplayWindow*) { ++g_closes; }

// The id goes into the GUID and the description, so drivers with different ids stay distinct. The
// three modes differ only in depth, and passing 0 for caps2 makes a driver that cannot render in a
// window.
DisplayDriverDesc Driver(bool hasGuid, uint8_t id, uint32_t caps2 = DRVCAPS2_CANRENDERWINDOWED) {
    DisplayDriverDesc d{};
    d.bHasGuid = hasGuid;
    d.guid = DisplayGuid{0x1000u + id, 1, 2, {id, 0, 0, 0, 0, 0, 0, 0}};
    std::snprintf(d.szDescription, sizeof d.szDescription, "driver %u", id);
    d.dwCaps2 = caps2;
    for (uint32_t depth : {16u, 24u, 32u}) d.modes.push_back(DisplayModeDesc{640, 480, DisplayFormatForDepth(depth), 60});
    return d;
}

// A given guid replaces the made-up one, which is how a test turns a device into the TnL or
// reference kind. Otherwise the hardware flag alone separates HAL from HEL.
Display3DDeviceDesc Device(const char* name, uint8_t id, bool hardware, const DisplayGuid* guid = nullptr) {
    Display3DDeviceDesc d{};
    std::snprintf(d.szName, sizeof d.szName, "%s", name);
    d.guid = guid ? *guid : DisplayGuid{0x2000u + id, 3, 4, {id, 1, 0, 0, 0, 0, 0, 0}};
    d.dwDevCaps = hardware ? DEVCAPS_HWRASTERIZATION : 0;
    d.dwRenderDepths = RENDERDEPTH_16 | RENDERDEPTH_24 | RENDERDEPTH_32;
    return d;
}

// Each test starts from the display that DisplayFixture sets up, with an empty call log and a
// counting close handler. Tests that need other devices call Enumerate, and TearDown takes the
// driver list away again.
class FrameworkTest : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        g_calls.clear();
        g_renderAnswer = 0;
        g_closes = 0;
        g_leak = nullptr;
        DisplaySetCloseHandler(CountClose);
    }
    void TearDown() override {
        // The surface goes before the base tear-down, while the display it was created on is still
        // there.
        if (g_leak) SurfaceRelease(g_leak);
        g_leak = nullptr;
        DisplaySetDriversForTest(nullptr);
        DisplaySetCloseHandler(nullptr);
        DisplayFixture::TearDown();
    }
    // Re-enumerates with a device list of the test's own.
    HRESULT32 Enumerate(const std::vector<DisplayDriverDesc>& drivers) {
        // The display layer is handed the address of this list and callers pass temporaries, so
        // the copy has to outlive the call.
        static std::vector<DisplayDriverDesc> keep;
        keep = drivers;
        DisplaySetDriversForTest(&keep);
        // The devices are freed while their records still hold the mode pointers. Blanking the
        // records first would lose those pointers.
        Dxg_FreeDevices();
        for (auto& d : g_DxgDevices) d = DXGDEVICEINFO{};
        g_dwDxgDevicesSeen = g_dwDxgDeviceCount = 0;
        return Dxg_EnumerateDevices(nullptr);
    }
};

TEST_F(FrameworkTest, TheLayerReportsOneSoftwareDevice) {
    EXPECT_EQ(g_dwDxgDeviceCount, 1u);
    EXPECT_EQ(g_dwDxgDevicesSeen, 1u);
    EXPECT_STREQ(g_szDxgDeviceKind, "HEL");
    EXPECT_EQ(g_DxgDevices[0].bHardware, 0);
    EXPECT_EQ(g_DxgDevices[0].bDesktopCompatible, 1);
    EXPECT_EQ(g_DxgDevices[0].lpDriverGUID, nullptr);
    // The three depths of the layer come out in rising order, so index 0 is 16 bits and index 2 is
    // 32.
    ASSERT_EQ(g_DxgDevices[0].dwModeCount, 3u);
    EXPECT_EQ(g_DxgDevices[0].lpModes[0].pixelFormat.dwBitCount, 16u);
    EXPECT_EQ(g_DxgDevices[0].lpModes[2].pixelFormat.dwBitCount, 32u);
    EXPECT_EQ(g_DxgDevices[0].ddsdFullscreenMode.pixelFormat.dwBitCount, g_dwDesktopBpp);
    EXPECT_EQ(Dxg_NeedSoftwareBlend(), 1);
    EXPECT_EQ(g_bSoftwareDraw, 1);
    DisplaySurfaceDesc d;
    SurfaceGetDesc(g_lpDDSBack, &d);
    EXPECT_EQ(d.dwWidth, 640u);
    EXPECT_EQ(d.dwHeight, 480u);
}

std::vector<std::string> g_reportLines;
void ReportSink(const char* text) { g_reportLines.push_back(text); }

// The start-up's driver report: the layer's fixed identifier record of the enumerated device, in
// the report's lines at level 5, and nothing below that level.
TEST_F(FrameworkTest, TheDriverReportPrintsTheLayersDeviceIdentifier) {
    DisplayDeviceIdentifier id;
    ASSERT_EQ(DisplayObjectGetIdentifier(g_lpDD, &id), DISPLAY_OK);
    EXPECT_STREQ(id.szDescription, DisplayObjectDriver(g_lpDD)->szIdentifier);
    // Dxg_NeedSoftwareBlend treats this driver name specially, as NeedSoftwareBlendTable shows, so
    // the layer must not report it.
    EXPECT_NE(strcasecmp(id.szDescription, "S3 Inc. Savage/IX Display Driver"), 0);
    EXPECT_EQ(DisplayObjectGetIdentifier(nullptr, &id), DISPLAYERR_INVALIDPARAMS);

    DEBUGLOGSINK previous = SetDebugLogSink(ReportSink);
    // Level and sink are process-wide, so both are saved here and put back before the comparison;
    // a failing expectation cannot leave them changed.
    const uint32_t level = g_nDebugLevel;
    g_nDebugLevel = 4;
    g_reportLines.clear();
    Dxg_LogDriverReport();
    EXPECT_TRUE(g_reportLines.empty());
    g_nDebugLevel = 5;
    Dxg_LogDriverReport();
    g_nDebugLevel = level;
    SetDebugLogSink(previous);
    const std::vector<std::string> want = {
        "\n### 测试驱动程式资讯\n"_cp936,
        "# Driver       display_device\n",
        "# Description  Software display device\n",
        "# Version      0x0001000000000000\n",
        "# Vendor ID    0\n",
        "# Device ID    0\n",
        "# SubSystem ID 0\n",
        "# Revision     0x00000000\n",
        "# Device GUID  53465452-0001-0000-444953504c415901\n",
        "# WHQL Level   0\n",
        "###\n\n",
    };
    // The pieces are joined before comparing, so the test fixes the text of the report and not how
    // it is split into writes.
    std::string all, wantAll;
    for (const auto& l : g_reportLines) all += l;
    for (const auto& l : want) wantAll += l;
    EXPECT_EQ(all, wantAll);
}

TEST_F(FrameworkTest, SelectionPrefersKindsInOrderAndTheLastOfEachKind) {
    DisplayGuid tnl = IID_TnLHalDevice, ref = IID_RefDevice;
    struct Case {
        std::vector<Display3DDeviceDesc> devices;
        uint32_t flags;
        const char* kind;
        const char* name;
    };
    // The order of preference is TnL, HAL, HEL, Ref, whatever the order in the list. Flag 1 leaves
    // hardware out, so the fifth case drops from tnl to hel and the sixth passes over hal to reach
    // ref. In the last case hal-b replaces hal-a.
    const std::vector<Case> cases = {
        {{Device("hel", 1, false), Device("hal", 2, true), Device("tnl", 3, true, &tnl), Device("ref", 4, false, &ref)}, 0, "TnL", "tnl"},
        {{Device("hel", 1, false), Device("hal", 2, true), Device("ref", 4, false, &ref)}, 0, "HAL", "hal"},
        {{Device("ref", 4, false, &ref), Device("hel", 1, false)}, 0, "HEL", "hel"},
        {{Device("ref", 4, false, &ref)}, 0, "Ref", "ref"},
        {{Device("hel", 1, false), Device("hal", 2, true), Device("tnl", 3, true, &tnl)}, 1, "HEL", "hel"},
        {{Device("hal", 2, true), Device("ref", 4, false, &ref)}, 1, "Ref", "ref"},
        {{Device("hal-a", 2, true), Device("hal-b", 5, true)}, 0, "HAL", "hal-b"},
    };
    for (const Case& c : cases) {
        DisplayDriverDesc drv = Driver(false, 1);
        drv.devices = c.devices;
        ASSERT_EQ(Enumerate({drv}), 0);
        DXGDEVICEINFO* pick = nullptr;
        ASSERT_EQ(Dxg_SelectDefaultDevice(&pick, c.flags), 0) << c.name;
        EXPECT_STREQ(g_szDxgDeviceKind, c.kind);
        EXPECT_STREQ(pick->szDesc, c.name);
        EXPECT_EQ(pick->bWindowed, 1);
    }
    // No candidate: a secondary driver's software device is not kept; a non-desktop device is no
    // candidate; hardware only with the software-only flag.
    DisplayDriverDesc second = Driver(true, 2);
    second.devices = {Device("sw", 6, false)};
    DisplayDriverDesc notDesktop = Driver(false, 3, 0);
    notDesktop.devices = {Device("hel", 7, false)};
    // The device is counted as seen but not kept. That gives a different answer from an empty
    // driver list, which ends in DXGERR_ENUMFAILED below.
    EXPECT_EQ(Enumerate({second}), DXGERR_SUGGESTREFRAST);
    EXPECT_EQ(g_dwDxgDevicesSeen, 1u);
    // The non-desktop driver supplies a record that is kept, so enumeration succeeds and it is the
    // selection that finds nothing.
    ASSERT_EQ(Enumerate({second, notDesktop}), 0);
    DXGDEVICEINFO* pick = nullptr;
    EXPECT_EQ(Dxg_SelectDefaultDevice(&pick, 0), DXGERR_NOCOMPATIBLEDEVICES);
    DisplayDriverDesc hw = Driver(false, 4);
    hw.devices = {Device("hal", 8, true)};
    ASSERT_EQ(Enumerate({hw}), 0);
    EXPECT_EQ(Dxg_SelectDefaultDevice(&pick, 1), DXGERR_NOCOMPATIBLEDEVICES);
    EXPECT_EQ(Dxg_SelectDefaultDevice(nullptr, 0), DXG_E_INVALIDARG);
    EXPECT_EQ(Enumerate({}), DXGERR_ENUMFAILED);
}

TEST_F(FrameworkTest, TwentyRecordsAreKeptAndTheLastSortedModeIsUsed) {
    DisplayDriverDesc drv = Driver(false, 1);
    drv.devices.clear();
    for (uint8_t i = 0; i < 25; ++i) drv.devices.push_back(Device("dev", i, false));
    // Two 640x480 modes at the desktop depth, unsorted, and others around them.
    DisplayModeDesc a{640, 480, DisplayFormatForDepth(32), 75}, b{640, 480, DisplayFormatForDepth(32), 60};
    // Sorted, the list is 640x480 at 16 bits, then a, then b, then 800x600. Taking the last match
    // at 32 bits gives index 2, which is b with 60 Hz.
    drv.modes = {DisplayModeDesc{800, 600, DisplayFormatForDepth(32), 60}, a, DisplayModeDesc{640, 480, DisplayFormatForDepth(16), 60}, b};
    ASSERT_EQ(Enumerate({drv}), 0);
    EXPECT_EQ(g_dwDxgDevicesSeen, 25u);
    EXPECT_EQ(g_dwDxgDeviceCount, 20u);
    // The sort is stable on width, height and depth: the later of the two equal modes wins.
    EXPECT_EQ(g_DxgDevices[19].ddsdFullscreenMode.dwRefreshRate, 60u);
    EXPECT_EQ(g_DxgDevices[19].dwCurrentMode, 2u);
    EXPECT_EQ(g_DxgDevices[19].lpModes[0].pixelFormat.dwBitCount, 16u);
}

TEST_F(FrameworkTest, ToggleRunsTheHooksInOrderAndInvertsTheMode) {
    Dxg_SetAppHooks(&kRecording);
    EXPECT_EQ(Dxg_ToggleFullscreen(), 0);
    // The application must let go of its objects before the old environment is destroyed, and gets
    // its create call once the new one exists.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"release", "create"}));
    EXPECT_EQ(g_lpDxgDevice->bWindowed, 0);
    EXPECT_EQ(g_bDxgFullscreen, 1);
    EXPECT_EQ(g_bDxgReady, 1);
    EXPECT_TRUE(DisplayWindowIsFullscreen(m_window));
    // Full screen presents by flipping, so the primary needs an attached back surface.
    EXPECT_NE(SurfaceGetAttached(g_lpDDSPrimary), nullptr);
    g_calls.clear();
    EXPECT_EQ(Dxg_ToggleFullscreen(), 0);
    EXPECT_EQ(g_lpDxgDevice->bWindowed, 1);
    EXPECT_FALSE(DisplayWindowIsFullscreen(m_window));
    // A move in full screen leaves the screen rectangle alone; in a window it follows.
    Dxg_OnMove(30, 40);
    // The client area is 640 wide, so a move to x 30 puts the right edge at 670.
    EXPECT_EQ(g_rcScreenRect.left, 30);
    EXPECT_EQ(g_rcScreenRect.right, 670);
    Dxg_ToggleFullscreen();
    DisplayRect before = g_rcScreenRect;
    Dxg_OnMove(5, 6);
    EXPECT_EQ(std::memcmp(&before, &g_rcScreenRect, sizeof before), 0);
}

TEST_F(FrameworkTest, ToggleWhileInactiveOrNotReadyDoesNothing) {
    Dxg_SetAppHooks(&kRecording);
    for (auto [active, ready] : {std::pair{0, 1}, {1, 0}, {0, 0}}) {
        g_bDxgActive = active;
        g_bDxgReady = ready;
        // The display object is compared by address: had the environment been rebuilt, a new
        // object would normally have taken its place.
        DisplayObject* dd = g_lpDD;
        EXPECT_EQ(Dxg_ToggleFullscreen(), 0);
        EXPECT_EQ(g_lpDD, dd);
        EXPECT_EQ(g_lpDxgDevice->bWindowed, 1);
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(FrameworkTest, NoFullScreenModeFailsTheSwitchWithABoxAndAPostedClose) {
    DisplayDriverDesc drv = Driver(false, 1);
    drv.devices = {Device("hel", 1, false)};
    drv.modes = {DisplayModeDesc{640, 480, DisplayFormatForDepth(16), 60}};
    // The desktop depth is set to 32 before the records are built, so the only mode, at 16 bits,
    // does not match it. A width of 0 in the record then stands for no full-screen mode.
    DisplaySetFormat(DisplayFormatForDepth(32));
    ASSERT_EQ(Enumerate({drv}), 0);
    ASSERT_EQ(Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0), 0);
    EXPECT_EQ(g_lpDxgDevice->ddsdFullscreenMode.dwWidth, 0u);
    MessageBoxRecorder boxes;
    Dxg_SetAppHooks(&kRecording);
    EXPECT_EQ(Dxg_ToggleFullscreen(), DXGERR_BADDISPLAYMODE);
    EXPECT_EQ(g_bDxgReady, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strText, "Bad display mode\n\nThis application will now exit.");
    EXPECT_EQ(boxes.Boxes()[0].strCaption, "DarOri Report");
    EXPECT_EQ(g_closes, 0);  // posted, not run inside the switch
    QCoreApplication::processEvents();
    EXPECT_EQ(g_closes, 1);
}

TEST_F(FrameworkTest, AFailingHardwareBuildFallsBackOnceToSoftware) {
    DisplayDriverDesc drv = Driver(false, 1);
    Display3DDeviceDesc hal = Device("hal", 2, true);
    // The device enumerates and can be selected as usual; only its creation fails, so the fallback
    // happens inside the initialisation.
    hal.bFailCreate = true;
    drv.devices = {Device("hel", 1, false), hal};
    // The environment the fixture built is taken down before the device records it was made from
    // are replaced.
    Dxg_Cleanup3DEnvironment();
    ASSERT_EQ(Enumerate({drv}), 0);
    ASSERT_EQ(Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0), 0);
    ASSERT_STREQ(g_szDxgDeviceKind, "HAL");
    MessageBoxRecorder boxes;
    Dxg_SetAppHooks(&kRecording);
    EXPECT_EQ(Dxg_Initialize3DEnvironment(m_window), 0);
    EXPECT_STREQ(g_szDxgDeviceKind, "HEL");
    // A single create call shows that the failed hardware attempt stopped before reaching the
    // application. The user sees no box, since the second attempt succeeded.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create"}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FrameworkTest, ASurfaceLeftAliveIsTheLeakCheck) {
    // Same hooks as kRecording except for the release, which leaves one surface alive on the
    // display object.
    static const DXGAPPHOOKS leaking = {RecCreate, RecReleaseLeaving, RecRestore, RecRender, RecCheck, RecTexture};
    Dxg_SetAppHooks(&leaking);
    MessageBoxRecorder boxes;
    EXPECT_EQ(Dxg_ToggleFullscreen(), DXGERR_NONZEROREFCOUNT);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find("non-zero reference"), std::string::npos);
    // The leaked surface is still valid memory.
    EXPECT_EQ(SurfaceColorFill(g_leak, nullptr, 0), DISPLAY_OK);
}

TEST_F(FrameworkTest, PresentAnswers) {
    Dxg_SetAppHooks(&kRecording);
    // This is a reference to the live fault settings, so each assignment below takes effect on the
    // next call.
    DisplayFaults& f = DisplayGetFaults();
    struct Case {
        const char* name;
        int32_t coop;
        int32_t render;
        int presentFail;
        bool lost;
        HRESULT32 result;
        std::vector<std::string> calls;
    };
    // Lost exclusive mode counts as success with nothing drawn, so no hook runs. A render failure
    // stops before the present. A lost primary is noticed after rendering, is restored, and
    // answers 0 without going through the check hook.
    const std::vector<Case> cases = {
        {"ok", 0, 0, 0, false, 0, {"render", "check Front Blt"}},
        {"no exclusive", DISPLAYERR_NOEXCLUSIVEMODE, 0, 0, false, 0, {}},
        {"exclusive set", DISPLAYERR_EXCLUSIVEMODEALREADYSET, 0, 0, false, 0, {}},
        {"render refuses", 0, -5, 0, false, -5, {"render"}},
        {"lost", 0, 0, 0, true, 0, {"render", "restore"}},
        {"front blit fails", 0, 0, 1, false, DISPLAYERR_GENERIC, {"render", "check Front Blt failed"}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        f.hrCooperative = c.coop;
        g_renderAnswer = c.render;
        f.nPresentFail = c.presentFail;
        // Each pass writes all the fault settings and clears the lost mark afterwards, so no case
        // inherits the state of the one before.
        SurfaceSetLostForTest(g_lpDDSPrimary, c.lost);
        EXPECT_EQ(Dxg_Render3DEnvironment(), c.result) << c.name;
        EXPECT_EQ(g_calls, c.calls) << c.name;
        SurfaceSetLostForTest(g_lpDDSPrimary, false);
    }
    // Wrong mode: rebuilt in a window, returned in full screen.
    g_calls.clear();
    g_renderAnswer = 0;
    f.hrCooperative = DISPLAYERR_WRONGMODE;
    EXPECT_EQ(Dxg_Render3DEnvironment(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"release", "create"}));
    // The flag is set by hand to reach the full-screen branch without a real switch, and is put
    // back before the toggle below depends on it.
    g_bDxgFullscreen = 1;
    EXPECT_EQ(Dxg_Render3DEnvironment(), DISPLAYERR_WRONGMODE);
    g_bDxgFullscreen = 0;
    f.hrCooperative = 0;
    // Full screen without flipping blits the front.
    Dxg_ToggleFullscreen();
    // The check hook sees the front blit only, so its absence in the second run shows that the
    // frame was flipped.
    g_bFlipEnabled = 0;
    g_calls.clear();
    EXPECT_EQ(Dxg_Render3DEnvironment(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"render", "check Front Blt"}));
    g_bFlipEnabled = 1;
    g_calls.clear();
    EXPECT_EQ(Dxg_Render3DEnvironment(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"render"}));
    // Without objects, presenting directly is an error, but rendering answers 0, so a frame that
    // arrives after destruction does not end the program.
    Dxg_DestroyObjects();
    EXPECT_EQ(Dxg_ShowFrame(), DXGERR_NOTINITIALIZED);
    EXPECT_EQ(Dxg_Render3DEnvironment(), 0);
}

TEST_F(FrameworkTest, PauseAndResumeNestAndNeverGoBelowZero) {
    g_bDxgReady = 1;
    // Two pauses need two resumes before the display is ready again: ready stays 0 after the first
    // resume and turns 1 after the second. The surplus third resume must not drive the count below
    // zero, or a later pause would have no effect.
    const int ops[] = {1, 1, 0, 0, 0};  // Pause, Pause, Resume, Resume, Resume
    const int ready[] = {0, 0, 0, 1, 1};
    for (int i = 0; i < 5; ++i) {
        ops[i] ? Dxg_Pause() : Dxg_Resume();
        EXPECT_EQ(g_bDxgReady, ready[i]) << i;
        EXPECT_GE(g_nDxgPauseCount, 0);
    }
    EXPECT_EQ(Dxg_OnQuerySuspend(), 0x424D5144u);
}

TEST_F(FrameworkTest, EveryErrorCodeHasItsBoxText) {
    // The codes are kept unsigned because most have the top bit set, and are cast on the call. The
    // last row is a code the framework does not know; it gets the same text as 0x8200000F.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x8007000E, "Not enough memory!"},
        {0x81000001, "Could not create DirectDraw!"},
        {0x81000002, "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted"},
        {0x81000003, "Could not find any compatible devices.\n\nTry enabling the reference rasterizer using\nEnableRefRast.reg."},
        {0x81000004, "Could not find any compatible Direct3D\ndevices."},
        {0x82000000, "Generic initialization error.\n\nEnable debug output for detailed information."},
        {0x82000001, "No DirectDraw"},
        {0x82000002, "Could not set Cooperative Level"},
        {0x82000003, "No Direct3D"},
        {0x82000004, "Could not create the Direct3DDevice object."},
        {0x82000005, "No ZBuffer"},
        {0x82000006, "Invalid Z-buffer depth. Try switching modes\nfrom 16- to 32-bit (or vice versa)"},
        {0x82000007, "No Viewport"},
        {0x82000008, "No primary"},
        {0x82000009, "No Clipper"},
        {0x8200000A, "Bad display mode"},
        {0x8200000B, "No backbuffer"},
        {0x8200000C, "A DDraw object has a non-zero reference\ncount (meaning it was not properly cleaned up)."},
        {0x8200000D, "No render target"},
        {0x8200000E, "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease switch your desktop settings accordingly."},
        {0x8200000F, "Generic application error.\n\nEnable debug output for detailed information."},
        {0x8876017C, "There was insufficient video memory to use the\nhardware device."},
        {0x12345678, "Generic application error.\n\nEnable debug output for detailed information."},
    };
    MessageBoxRecorder boxes;
    for (auto [code, text] : cases) Dxg_DisplayError(static_cast<HRESULT32>(code));
    auto got = boxes.Boxes();
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].strText, std::string(cases[i].second) + "\n\nThis application will now exit.");
        EXPECT_EQ(got[i].strCaption, "DarOri Report");
        EXPECT_EQ(got[i].dwStyle, 0x10u);
    }
}

TEST_F(FrameworkTest, BackBufferIsAlways640x480AndAnEightBitDesktopIsRefused) {
    QWidget* w = DisplayWindowWidget(m_window);
    for (QSize size : {QSize(0, 0), QSize(320, 200)}) {
        // Qt holds a resize to the minimum size, so the minimum is lifted first; otherwise neither
        // size would take effect.
        w->setMinimumSize(0, 0);
        w->resize(size);
        Dxg_SetAppHooks(&kRecording);
        ASSERT_EQ(Dxg_Change3DEnvironment(), 0);
        DisplaySurfaceDesc d;
        SurfaceGetDesc(g_lpDDSBack, &d);
        EXPECT_EQ(d.dwWidth, 640u);
        EXPECT_EQ(d.dwHeight, 480u);
        EXPECT_EQ(Dxg_ClearBackBuffer(0), 0);
        EXPECT_EQ(Dxg_FillRect(nullptr, 0x80FFFFFF), 0);
    }
    Dxg_DestroyObjects();
    DisplayGetFaults().dwDesktopBpp = 8;
    EXPECT_EQ(Dxg_Initialize3DEnvironment(nullptr), DXGERR_INVALIDMODE);
    // A refused set-up must not leave a display object behind.
    EXPECT_EQ(g_lpDD, nullptr);
    DisplayGetFaults().dwDesktopBpp = 0;
}

TEST_F(FrameworkTest, NeedSoftwareBlendTable) {
    // Copied, because each pass rebuilds the environment and with it the global this is read from.
    const DisplayPixelFormat back = g_ddsdBackBuffer.pixelFormat;
    const uint32_t all = DEVCAPS_HWRASTERIZATION | DEVCAPS_DRAWPRIMTLVERTEX | DEVCAPS_TLVERTEXSYSTEMMEMORY;
    struct Case {
        const char* kind;
        uint32_t caps;
        bool formatMatches;
        const char* identifier;
        int expect;
    };
    // Each row but the last breaks one condition for hardware blending: the kind, one of three
    // capabilities, the texture format or the driver name. The odd spellings show that case is
    // ignored in the kind and the name.
    const Case cases[] = {
        {"hel", all, true, "x", 1},  {"HeL", all, true, "x", 1},
        {"HAL", all & ~DEVCAPS_HWRASTERIZATION, true, "x", 1},
        {"HAL", all & ~DEVCAPS_DRAWPRIMTLVERTEX, true, "x", 1},
        {"HAL", all & ~DEVCAPS_TLVERTEXSYSTEMMEMORY, true, "x", 1},
        {"HAL", all, false, "x", 1},
        {"HAL", all, true, "s3 inc. savage/ix display driver", 1},
        {"HAL", all, true, "Other driver", 0},
    };
    for (const Case& c : cases) {
        DisplayDriverDesc drv = Driver(false, 1);
        Display3DDeviceDesc dev = Device("hal", 2, true);
        dev.dwDevCaps = c.caps;
        if (c.formatMatches) dev.textureFormats = {DisplayFormatForDepth(16), back};
        else dev.textureFormats = {DisplayFormatForDepth(16)};
        // With a 16-bit back buffer the filler format would itself be a match, so the last entry
        // becomes 24 bits. A matching row then gets the back format appended, while a mismatching
        // row is left with 24 bits only.
        if (back.dwBitCount == 16) dev.textureFormats.back() = DisplayFormatForDepth(24);
        if (c.formatMatches) dev.textureFormats.push_back(back);
        std::snprintf(drv.szIdentifier, sizeof drv.szIdentifier, "%s", c.identifier);
        drv.devices = {dev};
        Dxg_Cleanup3DEnvironment();
        ASSERT_EQ(Enumerate({drv}), 0);
        ASSERT_EQ(Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0), 0);
        ASSERT_EQ(Dxg_Initialize3DEnvironment(m_window), 0);
        // The kind is replaced after the set-up, since the device itself is built as HAL in every
        // row. A string literal stays valid after the test ends.
        g_szDxgDeviceKind = c.kind;
        EXPECT_EQ(Dxg_NeedSoftwareBlend(), c.expect) << c.kind << " " << c.caps << " " << c.identifier;
    }
}

}  // namespace
