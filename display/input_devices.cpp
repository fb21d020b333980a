// The input devices: creation, joystick enumeration, acquisition and reads with re-acquisition.
#include "display/input_devices.h"

#include <cstring>

#include "foundation/cp936.h"
#include "platform/debug_output.h"

InputContext* g_lpDI = nullptr;
uint32_t g_dwDxiFlags = 0;
QWidget* g_hDxiWnd = nullptr;
InputDevice* g_lpDIKeyboard = nullptr;
InputDevice* g_lpDIMouse = nullptr;
// Slots below g_nDIJoystickCount are filled in order. g_lpDIJoystick points at one of these
// devices, so it is not released on its own.
InputDevice* g_DIJoysticks[DXI_MAX_JOYSTICKS] = {};
int g_nDIJoystickCount = 0;
InputDevice* g_lpDIJoystick = nullptr;
int g_nHourglassCount = 0;

namespace {

// Keeps a joystick that is attached and has at least two axes and two buttons, while fewer than ten
// are kept. 1 when kept.
int Dxi_AddJoystick(InputDevice* pDevice, const std::string& strName, std::vector<std::string>* pNames) {
    // On every 0 the device stays with the caller, which releases it. On 1 the array owns it, and
    // its name, when wanted, is pushed in the same step so that name i belongs to slot i.
    if (g_nDIJoystickCount >= DXI_MAX_JOYSTICKS) return 0;
    InputJoystickCaps caps{};
    if (!InputGetJoystickCaps(pDevice, &caps)) return 0;
    if (!(caps.dwFlags & kInputJoystickAttached) || caps.dwAxes < 2 || caps.dwButtons < 2) return 0;
    if (pNames) pNames->push_back(strName);
    g_DIJoysticks[g_nDIJoystickCount++] = pDevice;
    return 1;
}

// One attached joystick of the enumeration: 1 goes on, 0 stops.
int Dxi_EnumJoystickCallback(const InputJoystickInstance& instance, std::vector<std::string>* pNames) {
    // A joystick that can't be created is passed over, while a failed range or dead zone ends the
    // enumeration with those kept so far.
    InputDevice* device = InputCreateJoystick(g_lpDI, instance.dwInstance, g_hDxiWnd);
    if (!device) return 1;
    for (int axis = 0; axis < 2; ++axis) {
        // The range is symmetric about 0 because Dxi_ReadJoystick takes the direction from the
        // sign alone.
        if (!InputSetJoystickRange(device, axis, -1000, 1000)) {
            DebugOutputWrite("IDirectInputDevice::SetProperty(DIPH_RANGE) FAILED\n");
            InputReleaseDevice(device);
            return 0;
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (!InputSetJoystickDeadZone(device, axis, 5000)) {
            InputReleaseDevice(device);
            return 0;
        }
    }
    if (!Dxi_AddJoystick(device, instance.strName, pNames)) {
        InputReleaseDevice(device);
        return 1;
    }
    // The first joystick kept becomes the active one.
    if (!g_lpDIJoystick) g_lpDIJoystick = device;
    return 1;
}

void ReleaseJoysticks() {
    // Must come before the loop, which releases the device this pointer refers to.
    if (g_lpDIJoystick) InputUnacquireDevice(g_lpDIJoystick);
    for (InputDevice*& j : g_DIJoysticks) {
        InputReleaseDevice(j);
        j = nullptr;
    }
    g_nDIJoystickCount = 0;
    g_lpDIJoystick = nullptr;
}

}  // namespace

int Dxi_Initialize(QWidget* hWnd, uint32_t dwFlags) {
    if (!hWnd) return 0;
    g_hDxiWnd = hWnd;
    // Clears what an earlier call left. It also zeroes g_dwDxiFlags, so the new flags are stored
    // only afterwards; g_hDxiWnd is not touched by it.
    Dxi_Release();
    g_lpDI = InputCreateContext();
    if (!g_lpDI) return 0;
    g_dwDxiFlags = dwFlags;
    if ((dwFlags & DXI_KEYBOARD) && !Dxi_CreateKeyboard()) return 0;
    if ((dwFlags & DXI_MOUSE) && !Dxi_CreateMouse()) return 0;
    if ((dwFlags & DXI_JOYSTICK) && !Dxi_EnumJoysticks(nullptr)) return 0;
    // The result is ignored: initialization succeeds even when no device could be acquired yet,
    // since the reads try again on a lost device.
    Dxi_Acquire();
    return 1;
}

int Dxi_CreateKeyboard() {
    g_lpDIKeyboard = InputCreateDevice(g_lpDI, INPUT_DEVICE_KEYBOARD, g_hDxiWnd);
    return g_lpDIKeyboard ? 1 : 0;
}

int Dxi_CreateMouse() {
    g_lpDIMouse = InputCreateDevice(g_lpDI, INPUT_DEVICE_MOUSE, g_hDxiWnd);
    return g_lpDIMouse ? 1 : 0;
}

int Dxi_EnumJoysticks(std::vector<std::string>* pNames) {
    CHourglass hourglass;
    // Dxi_Acquire skips the joystick without this flag, which matters when the enumeration is
    // called on its own.
    g_dwDxiFlags |= DXI_JOYSTICK;
    if (pNames) pNames->clear();
    ReleaseJoysticks();
    std::vector<InputJoystickInstance> list;
    if (!InputEnumJoysticks(g_lpDI, &list)) return 0;
    for (const InputJoystickInstance& instance : list)
        if (!Dxi_EnumJoystickCallback(instance, pNames)) break;
    // The extra last entry has no device: with two joysticks kept it is at index 2.
    if (pNames) pNames->push_back("(无)"_cp936);
    return 1;
}

// Returns 1 when at least one device was acquired, not necessarily all. Of the joysticks only the
// active one is tried.
int Dxi_Acquire() {
    int acquired = 0;
    if ((g_dwDxiFlags & DXI_KEYBOARD) && g_lpDIKeyboard && InputAcquireDevice(g_lpDIKeyboard)) acquired = 1;
    if ((g_dwDxiFlags & DXI_MOUSE) && g_lpDIMouse && InputAcquireDevice(g_lpDIMouse)) acquired = 1;
    if ((g_dwDxiFlags & DXI_JOYSTICK) && g_lpDIJoystick && InputAcquireDevice(g_lpDIJoystick)) acquired = 1;
    return acquired;
}

// pState needs room for 256 bytes. A missing keyboard counts as success with no key down.
int Dxi_ReadKeyboard(uint8_t* pState) {
    if (!pState) return 1;
    std::memset(pState, 0, 256);
    if (!g_lpDIKeyboard) return 1;
    switch (InputReadKeys(g_lpDIKeyboard, pState)) {
        case INPUT_READ_OK:
            return 1;
        case INPUT_READ_LOST:
            // Wipes whatever the failed read left, so after a successful re-acquisition the caller
            // gets 1 with no keys down and real data from a later read.
            std::memset(pState, 0, 256);
            return InputAcquireDevice(g_lpDIKeyboard) ? 1 : 0;
        default:
            return 0;
    }
}

int Dxi_ReadMouse(InputMouseState* pState) {
    if (!pState) return 1;
    std::memset(pState, 0, sizeof *pState);
    if (!g_lpDIMouse) return 1;
    switch (InputReadMouse(g_lpDIMouse, pState)) {
        case INPUT_READ_OK:
            return 1;
        case INPUT_READ_LOST:
            std::memset(pState, 0, sizeof *pState);
            return InputAcquireDevice(g_lpDIMouse) ? 1 : 0;
        default:
            return 0;
    }
}

uint32_t Dxi_ReadJoystick() {
    if (!g_lpDIJoystick) {
        // With no active joystick, takes the last one kept. The upper bound on i keeps the index
        // inside the array.
        for (int i = g_nDIJoystickCount - 1; i >= 0 && i < DXI_MAX_JOYSTICKS; --i) {
            if (g_DIJoysticks[i]) {
                g_lpDIJoystick = g_DIJoysticks[i];
                break;
            }
        }
        if (!g_lpDIJoystick) return 0;
    }
    InputPollJoystick(g_lpDIJoystick);
    InputJoystickState state{};
    const InputReadResult r = InputReadJoystick(g_lpDIJoystick, &state);
    if (r != INPUT_READ_OK) {
        // Re-acquires all the flagged devices, not just this one; this read still reports nothing
        // pressed.
        if (r == INPUT_READ_LOST) Dxi_Acquire();
        return 0;
    }
    uint32_t bits = 0;
    if (state.lX < 0) bits |= DXI_JOY_LEFT;
    if (state.lX > 0) bits |= DXI_JOY_RIGHT;
    if (state.lY < 0) bits |= DXI_JOY_UP;
    if (state.lY > 0) bits |= DXI_JOY_DOWN;
    // Button i sets bit i, so button 3 alone gives 8, combined with the direction bits.
    for (int i = 0; i < 16; ++i)
        if (state.rgbButtons[i] & 0x80) bits |= 1u << i;
    return bits;
}

void Dxi_Release() {
    // The devices go before the context that created them.
    Dxi_ReleaseDevices();
    InputReleaseContext(g_lpDI);
    g_lpDI = nullptr;
    g_dwDxiFlags = 0;
}

void Dxi_ReleaseDevices() {
    ReleaseJoysticks();
    InputReleaseDevice(g_lpDIKeyboard);
    g_lpDIKeyboard = nullptr;
    InputReleaseDevice(g_lpDIMouse);
    g_lpDIMouse = nullptr;
}

CHourglass::CHourglass() {
    // Nested objects share one wait cursor: it begins as the count goes from 0 to 1 and ends as it
    // returns to 0.
    if (++g_nHourglassCount == 1) InputBeginWaitCursor();
}

CHourglass::~CHourglass() {
    if (g_nHourglassCount > 0 && --g_nHourglassCount == 0) InputEndWaitCursor();
}
