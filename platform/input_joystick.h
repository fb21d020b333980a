// The joystick source under the input layer.
//
// The layer enumerates and reads joysticks through a source. The program's own source reports no
// attached device (the windowing toolkit offers no joystick interface); tests install a scripted one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One joystick as the source enumerates it.
struct InputJoystickInstance {
    uint32_t dwInstance;  // the source's own number for the device
    std::string strName;  // its name, code page 936
};

// Capabilities of one joystick.
struct InputJoystickCaps {
    uint32_t dwFlags;  // kInputJoystickAttached when the device is attached
    uint32_t dwAxes;
    uint32_t dwButtons;
};

inline constexpr uint32_t kInputJoystickAttached = 0x1;

// Raw state from the source: axes from -32767 to 32767 (0 centred), buttons 0x80 when down.
struct InputJoystickRaw {
    int32_t lAxes[8];  // x, y, z, rx, ry, rz, two sliders
    uint32_t dwPov[4];
    uint8_t byButtons[32];
};

// Which property the layer asks a source to accept.
enum InputJoystickProperty { INPUT_JOYPROP_RANGE, INPUT_JOYPROP_DEADZONE };

class InputJoystickSource {
public:
    virtual ~InputJoystickSource() = default;
    // The attached joysticks. 0 when the enumeration itself fails.
    virtual int Enumerate(std::vector<InputJoystickInstance>* pList) = 0;
    // Opens one device for reading (data format and cooperation included). 0 on failure.
    virtual int Open(uint32_t dwInstance) = 0;
    virtual void Close(uint32_t dwInstance) = 0;
    // Whether the device accepts the property on axis 0 (x) or 1 (y).
    virtual int AcceptProperty(uint32_t dwInstance, InputJoystickProperty property, int nAxis) = 0;
    virtual int GetCaps(uint32_t dwInstance, InputJoystickCaps* pCaps) = 0;
    // Current raw state. 0 on failure.
    virtual int Read(uint32_t dwInstance, InputJoystickRaw* pRaw) = 0;
};

// The program's source: enumerates successfully and finds no device.
InputJoystickSource* InputNoJoystickSource();

// Installs the source the layer uses; NULL restores the program's own.
void InputSetJoystickSource(InputJoystickSource* pSource);
InputJoystickSource* InputGetJoystickSource();
