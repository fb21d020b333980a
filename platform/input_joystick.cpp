// The program's joystick source: no joystick hardware is read.
#include "platform/input_joystick.h"

namespace {

// Keeps one global pointer to the joystick source in use, starting at a built-in source that lists
// no devices and fails the open, property, capability and read requests.
class NoJoystickSource final : public InputJoystickSource {
public:
    int Enumerate(std::vector<InputJoystickInstance>* pList) override {
        if (pList) pList->clear();
        return 1;
    }
    int Open(uint32_t) override { return 0; }
    void Close(uint32_t) override {}
    int AcceptProperty(uint32_t, InputJoystickProperty, int) override { return 0; }
    int GetCaps(uint32_t, InputJoystickCaps*) override { return 0; }
    int Read(uint32_t, InputJoystickRaw*) override { return 0; }
};

NoJoystickSource g_NoJoystickSource;
InputJoystickSource* g_pJoystickSource = &g_NoJoystickSource;

}  // namespace

InputJoystickSource* InputNoJoystickSource() { return &g_NoJoystickSource; }

// Null selects the built-in source, so users of the pointer need no null check. Ownership stays
// with the caller.
void InputSetJoystickSource(InputJoystickSource* pSource) {
    g_pJoystickSource = pSource ? pSource : &g_NoJoystickSource;
}

InputJoystickSource* InputGetJoystickSource() { return g_pJoystickSource; }
