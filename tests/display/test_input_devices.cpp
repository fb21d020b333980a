// The input devices: creation, reads without devices, joystick enumeration and reads, the wait cursor.
#include "foundation/cp936.h"
#include "tests/display/test_input_fixture.h"
#include "tests/support/debug_capture.h"

namespace {

using InputDevices = InputStateTest;

// SetUp has already opened both devices, so the release comes first; without it the null checks on
// the globals would see the fixture's devices.
TEST_F(InputDevices, CreationFailuresAndNullWindow) {
    Dxi_Release();
    EXPECT_EQ(Dxi_Initialize(nullptr, DXI_KEYBOARD | DXI_MOUSE), 0);
    EXPECT_EQ(g_lpDI, nullptr);
    EXPECT_EQ(g_lpDIKeyboard, nullptr);
    EXPECT_EQ(g_lpDIMouse, nullptr);
    // The forced creation failure stays on until it is set back to 0, so it must be cleared before
    // the successful initialisations below.
    InputTestSetCreateFailure(1);
    EXPECT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD | DXI_MOUSE), 0);
    InputTestSetCreateFailure(0);
    EXPECT_EQ(g_lpDIKeyboard, nullptr);
    // A second initialisation releases the first devices and makes new ones.
    ASSERT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD | DXI_MOUSE), 1);
    // Asking for the keyboard alone after both devices were open shows that the old set is
    // dropped: the mouse pointer goes back to null and the flags are replaced, not merged.
    ASSERT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD), 1);
    EXPECT_NE(g_lpDIKeyboard, nullptr);
    EXPECT_EQ(g_lpDIMouse, nullptr);
    EXPECT_EQ(g_dwDxiFlags, DXI_KEYBOARD);
}

// A null output pointer is accepted while devices exist. Without devices the two reads still
// return 1, which tells the caller nothing about whether a device is there.
TEST_F(InputDevices, ReadsWithoutDevicesGiveZerosAndSuccess) {
    EXPECT_EQ(Dxi_ReadKeyboard(nullptr), 1);
    EXPECT_EQ(Dxi_ReadMouse(nullptr), 1);
    // A key and a button are put down before the release, so the zeros read later also show that
    // held input does not leak through once the devices are gone.
    Press(Qt::Key_Return);
    Click(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    Dxi_Release();
    EXPECT_EQ(g_dwDxiFlags, 0u);
    uint8_t keys[256];
    // The 0x55 fill makes sure the zeros were written by the read and were not there by chance.
    std::memset(keys, 0x55, sizeof keys);
    EXPECT_EQ(Dxi_ReadKeyboard(keys), 1);
    for (uint8_t k : keys) ASSERT_EQ(k, 0);
    InputMouseState m;
    std::memset(&m, 0x55, sizeof m);
    EXPECT_EQ(Dxi_ReadMouse(&m), 1);
    EXPECT_EQ(m.rgbButtons[0], 0);
    EXPECT_EQ(m.lX, 0);
    // The joystick read returns button and direction bits, so 0 means nothing is held; Dxi_Acquire
    // returns a status, so 0 there means failure.
    EXPECT_EQ(Dxi_ReadJoystick(), 0u);
    EXPECT_EQ(Dxi_Acquire(), 0);
}

TEST_F(InputDevices, OtherReadFailuresGiveZero) {
    Press(Qt::Key_Return);
    // The injected fault lasts for one read. That read returns 0 and clears Enter's byte, 0x1C;
    // the next returns 1 with 0x80 there, so the held key is not lost by the failure.
    InputTestFailNextRead(INPUT_DEVICE_KEYBOARD);
    uint8_t keys[256];
    EXPECT_EQ(Dxi_ReadKeyboard(keys), 0);
    EXPECT_EQ(keys[0x1C], 0);
    EXPECT_EQ(Dxi_ReadKeyboard(keys), 1);
    EXPECT_EQ(keys[0x1C], 0x80);
    InputTestFailNextRead(INPUT_DEVICE_MOUSE);
    InputMouseState m{};
    EXPECT_EQ(Dxi_ReadMouse(&m), 0);
    // Lost input while the window stays in the background: re-acquiring fails, so 0, then "not acquired".
    ASSERT_TRUE(win->Deactivate());
    EXPECT_EQ(Dxi_ReadMouse(&m), 0);
    EXPECT_EQ(Dxi_ReadMouse(&m), 0);
    EXPECT_EQ(Dxi_ReadKeyboard(keys), 0);
}

ScriptedJoystick Stick(const std::string& name) {
    ScriptedJoystick s;
    s.strName = name;
    return s;
}

// Twelve sticks are offered and two are turned down, pad2 for being detached and pad5 for having
// one axis, which leaves exactly ten. The "stale" entry must vanish, so the list is cleared before
// it is filled.
TEST_F(InputDevices, EnumerationKeepsTheFirstTenThatPass) {
    for (int i = 0; i < 12; ++i) source.sticks.push_back(Stick("pad" + std::to_string(i)));
    source.sticks[2].bAttached = false;
    source.sticks[5].dwAxes = 1;
    InputSetJoystickSource(&source);
    std::vector<std::string> names = {"stale"};
    ASSERT_EQ(Dxi_EnumJoysticks(&names), 1);
    std::vector<std::string> expected = {"pad0", "pad1", "pad3", "pad4", "pad6",
                                         "pad7", "pad8", "pad9", "pad10", "pad11"};
    // A closing "none" entry, in code page 936 bytes, follows the device names, so ten joysticks
    // give eleven strings.
    const char* none = "(无)"_cp936;
    expected.push_back(none);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(g_nDIJoystickCount, 10);
    EXPECT_EQ(g_lpDIJoystick, g_DIJoysticks[0]);
    EXPECT_EQ(source.nOpen, 10);  // those not kept were released
    // SetUp initialised without the joystick flag, so the enumeration sets it by itself.
    EXPECT_TRUE(g_dwDxiFlags & DXI_JOYSTICK);

    // An eleventh that passes is not kept either.
    source.sticks.push_back(Stick("pad12"));
    // The name list is optional. An open count of 10 and not 20 shows that the second enumeration
    // closed the ten devices of the first.
    ASSERT_EQ(Dxi_EnumJoysticks(nullptr), 1);
    EXPECT_EQ(g_nDIJoystickCount, 10);
    EXPECT_EQ(source.nOpen, 10);
    Dxi_ReleaseDevices();
    EXPECT_EQ(source.nOpen, 0);
    EXPECT_EQ(g_nDIJoystickCount, 0);
    EXPECT_EQ(g_lpDIJoystick, nullptr);
}

// pad2 refuses its range, so pad0 and pad1 stay and the sound pad3 and pad4 are not reached;
// skipping only the bad one would give 4. The call still returns 1, and the names are the two pads
// plus the closing entry.
TEST_F(InputDevices, RangeFailureStopsTheEnumeration) {
    for (int i = 0; i < 5; ++i) source.sticks.push_back(Stick("pad" + std::to_string(i)));
    source.sticks[2].bRefuseRange = true;
    InputSetJoystickSource(&source);
    DebugCapture capture;
    std::vector<std::string> names;
    EXPECT_EQ(Dxi_EnumJoysticks(&names), 1);
    EXPECT_EQ(g_nDIJoystickCount, 2);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(capture.Text(), "IDirectInputDevice::SetProperty(DIPH_RANGE) FAILED\n");
    // The refused stick was opened for the check and has to be closed again, or this would be 3.
    EXPECT_EQ(source.nOpen, 2);
}

TEST_F(InputDevices, FailedEnumerationFailsStartUp) {
    Dxi_Release();
    source.bEnumerationFails = true;
    InputSetJoystickSource(&source);
    std::vector<std::string> names = {"stale"};
    // On failure the list is emptied and does not even get the closing "none" entry.
    EXPECT_EQ(Dxi_EnumJoysticks(&names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD | DXI_MOUSE | DXI_JOYSTICK), 0);
    EXPECT_NE(g_lpDIKeyboard, nullptr);  // what was made stays until the release
    // The failing path must also leave the wait cursor count balanced, or the cursor would stay
    // busy.
    EXPECT_EQ(g_nHourglassCount, 0);
}

TEST_F(InputDevices, JoystickBitsFromDeadZoneAndButtons) {
    Dxi_Release();
    source.sticks.push_back(Stick("pad"));
    InputSetJoystickSource(&source);
    ASSERT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD | DXI_MOUSE | DXI_JOYSTICK), 1);
    // The values lie on both sides of the half-range threshold: 32767 * 49 / 100 is 16055 and
    // 32767 * 51 / 100 + 1 is 16712. Positive y means down.
    const int32_t k49 = 32767 * 49 / 100, k51 = 32767 * 51 / 100 + 1;
    struct Row {
        int32_t x, y;
        uint32_t bits;
    };
    const Row rows[] = {
        {0, 0, 0},
        {k49, -k49, 0},
        {-k49, k49, 0},
        {k51, 0, DXI_JOY_RIGHT},
        {-k51, 0, DXI_JOY_LEFT},
        {0, k51, DXI_JOY_DOWN},
        {0, -k51, DXI_JOY_UP},
        {32767, -32768, DXI_JOY_RIGHT | DXI_JOY_UP},
        {16384, 16383, DXI_JOY_RIGHT},  // just beyond half of the range, and just within it
    };
    for (const Row& r : rows) {
        // The source hands out raw on each read, so a change here shows in the next poll without
        // reopening the device.
        source.sticks[0].raw.lAxes[0] = r.x;
        source.sticks[0].raw.lAxes[1] = r.y;
        EXPECT_EQ(Dxi_ReadJoystick(), r.bits) << r.x << "," << r.y;
    }
    source.sticks[0].raw.lAxes[0] = source.sticks[0].raw.lAxes[1] = 0;
    source.sticks[0].raw.byButtons[0] = 0x80;
    source.sticks[0].raw.byButtons[15] = 0x80;
    source.sticks[0].raw.byButtons[16] = 0x80;  // beyond the 16 reported buttons
    source.sticks[0].raw.byButtons[3] = 0x7F;   // high bit clear: up
    // Button n gives bit n: button 0 gives 0x0001 and button 15 gives 0x8000, together 0x8001.
    EXPECT_EQ(Dxi_ReadJoystick(), 0x8001u);

    // Buttons 0-2 and the directions reach the input bits.
    source.sticks[0].raw.byButtons[1] = source.sticks[0].raw.byButtons[2] = 0x80;
    source.sticks[0].raw.lAxes[1] = -32767;
    UpdateInput();
    // Button 15 is still held but adds no input bit.
    EXPECT_EQ(g_Input.current, INPUT_DECIDE | INPUT_CANCEL | INPUT_CTRL | INPUT_UP);

    // Lost input: 0, and the devices are acquired again.
    ASSERT_TRUE(win->Deactivate());
    ASSERT_TRUE(win->Reactivate());
    EXPECT_EQ(Dxi_ReadJoystick(), 0u);
    // The first read after the loss used up the report; the buttons are still down in raw, so the
    // second read sees them.
    EXPECT_NE(Dxi_ReadJoystick(), 0u);
}

TEST_F(InputDevices, StartUpFlagsNeverAskTheJoystickSource) {
    Dxi_Release();
    source.sticks.push_back(Stick("pad"));
    // A held button 0 would show up as INPUT_DECIDE if the joystick were polled by mistake.
    source.sticks[0].raw.byButtons[0] = 0x80;
    InputSetJoystickSource(&source);
    ASSERT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD | DXI_MOUSE), 1);
    for (int i = 0; i < 5; ++i) {
        UpdateInput();
        EXPECT_EQ(Dxi_ReadJoystick(), 0u);
    }
    EXPECT_EQ(g_Input.current, 0u);
    // The source counts calls to each of its methods, so 0 rules out even an enumeration.
    EXPECT_EQ(source.nCalls, 0);
}

TEST_F(InputDevices, JoystickHistoryWrapsAfterSixtyPolls) {
    Dxi_Release();
    source.sticks.push_back(Stick("pad"));
    InputSetJoystickSource(&source);
    ASSERT_EQ(Dxi_Initialize(&win->main, DXI_JOYSTICK), 1);
    // The index starts at -1 because a poll advances it before use, so the first poll lands in
    // entry 0.
    EXPECT_EQ(g_nJoystickHistoryIndex, -1);
    for (int i = 0; i < 61; ++i) {
        // Odd polls hold button 0, so odd entries read 1. Poll 60 is even and wraps to entry 0,
        // since 60 % 60 is 0.
        source.sticks[0].raw.byButtons[0] = (i % 2) ? 0x80 : 0;
        UpdateInput();
        EXPECT_EQ(g_nJoystickHistoryIndex, i % 60);
    }
    EXPECT_EQ(g_JoystickHistory[0], 0u);   // poll 60 overwrote poll 0 (both 0)
    EXPECT_EQ(g_JoystickHistory[1], 1u);
    EXPECT_EQ(g_JoystickHistory[59], 1u);
    InitInputHistory();
    EXPECT_EQ(g_nJoystickHistoryIndex, -1);
    EXPECT_EQ(g_JoystickHistory[1], 0u);
}

TEST(InputHourglass, NestedScopesKeepTheWaitCursorUntilTheOuterEnds) {
    // This test has no fixture window, so the application is set up here before its override
    // cursor is queried.
    InputTestApp();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CHourglass outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CHourglass inner;
            EXPECT_EQ(g_nHourglassCount, 2);
        }
        // The inner scope has ended and the count is back to 1; restoring the cursor at each
        // scope's end would already have removed it.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(g_nHourglassCount, 0);
}

}  // namespace
