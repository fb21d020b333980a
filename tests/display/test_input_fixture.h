// A main window attached to the input layer, the devices opened as at start-up, and the input
// state reset between tests; a scripted joystick source.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/input_devices.h"
#include "display/input_state.h"
#include "tests/platform/test_input_env.h"

// Joysticks as a test describes them.
struct ScriptedJoystick {
    std::string strName;
    // Reported through GetCaps; a detached stick is turned down by the enumeration.
    bool bAttached = true;
    // Two axes pass the enumeration, one does not.
    uint32_t dwAxes = 2;
    uint32_t dwButtons = 4;
    bool bRefuseRange = false;
    // Returned unchanged by Read, so tests edit it between polls.
    InputJoystickRaw raw{};
};

class ScriptedJoystickSource final : public InputJoystickSource {
public:
    // The position in this vector is the id given to Enumerate's caller and used by the other
    // methods, so append sticks but do not remove any while devices are open.
    std::vector<ScriptedJoystick> sticks;
    int nCalls = 0;
    // Rises only on a successful Open and falls on each Close, so it shows leaked or doubly closed
    // devices.
    int nOpen = 0;
    bool bEnumerationFails = false;

    int Enumerate(std::vector<InputJoystickInstance>* pList) override {
        ++nCalls;
        if (bEnumerationFails) return 0;
        for (uint32_t i = 0; i < sticks.size(); ++i) pList->push_back({i, sticks[i].strName});
        return 1;
    }
    int Open(uint32_t i) override {
        ++nCalls;
        if (i >= sticks.size()) return 0;
        ++nOpen;
        return 1;
    }
    void Close(uint32_t) override {
        ++nCalls;
        --nOpen;
    }
    // Only the range property can be refused; the value itself is ignored.
    int AcceptProperty(uint32_t i, InputJoystickProperty property, int) override {
        ++nCalls;
        return !(property == INPUT_JOYPROP_RANGE && sticks[i].bRefuseRange);
    }
    int GetCaps(uint32_t i, InputJoystickCaps* pCaps) override {
        ++nCalls;
        pCaps->dwFlags = sticks[i].bAttached ? kInputJoystickAttached : 0;
        pCaps->dwAxes = sticks[i].dwAxes;
        pCaps->dwButtons = sticks[i].dwButtons;
        return 1;
    }
    int Read(uint32_t i, InputJoystickRaw* pRaw) override {
        ++nCalls;
        *pRaw = sticks[i].raw;
        return 1;
    }
};

class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = std::make_unique<InputTestWindow>();
        // The window has to be active, because devices cannot be acquired in the background.
        ASSERT_TRUE(win->main.isActiveWindow());
        ASSERT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD | DXI_MOUSE), 1);
    }
    // The devices go first, while their source and window still exist. The source is then detached
    // because it is a member of this fixture, and the globals are cleared so that nothing reaches
    // the next test or points at fullScreenDevice.
    void TearDown() override {
        Dxi_Release();
        InputSetJoystickSource(nullptr);
        // Puts back the setting that a test may have forced to 1.
        InputTestSetScanCodePath(-1);
        SetInputHooks(INPUTHOOKS{});
        g_bDxgReady = 0;
        g_lpDxgDevice = nullptr;
        g_Input = INPUTSTATE{};
        std::memset(g_KeyboardState, 0, sizeof g_KeyboardState);
        InitInputHistory();
        win.reset();
    }

public:
    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 scan = 0,
             bool bAutoRepeat = false) {
        InputTestKey(win->game, type, key, mods, scan, bAutoRepeat);
    }
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Key(QEvent::KeyPress, key, mods); }
    void Release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Key(QEvent::KeyRelease, key, mods); }
    void Click(QEvent::Type type, QPoint pos, Qt::MouseButton button, QWidget* w = nullptr) {
        // Qt's held-button set describes the state after the event, so a release no longer
        // contains its own button.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        InputTestMouse(w ? w : win->game, type, pos, button, held);
    }

protected:
    std::unique_ptr<InputTestWindow> win;
    ScriptedJoystickSource source;  // outlives the devices released in TearDown
    DXGDEVICEINFO fullScreenDevice{};  // a selected display device in full screen
};
