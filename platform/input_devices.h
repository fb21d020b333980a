// The input layer: keyboard, mouse and joystick devices over the main window's Qt events.
//
// The main window attaches its game-area widget. From then on an application-wide event filter keeps
// one record under one mutex: 256 key bytes by DirectInput key code (0x80 = down), four mouse button
// bytes, the pointer movement and wheel since the last read, the pointer position in game pixels,
// and whether the main window has the focus. Devices deliver data only while they are acquired, and
// acquiring needs the focus; losing the focus unacquires every device and marks it lost, so that its
// next read reports the loss once. Reads may come from any thread; everything that touches a widget
// runs on the main thread (requests from other threads are queued to it).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input_joystick.h"

class QWidget;

struct InputContext;  // the layer's input object
struct InputDevice;   // one keyboard, mouse or joystick

enum InputDeviceKind { INPUT_DEVICE_KEYBOARD, INPUT_DEVICE_MOUSE, INPUT_DEVICE_JOYSTICK };

enum InputReadResult {
    INPUT_READ_OK,
    INPUT_READ_LOST,          // the device lost its input since it was acquired (reported once)
    INPUT_READ_NOT_ACQUIRED,  // the device is not acquired
    INPUT_READ_FAILED,        // any other failure
};

// Mouse state: movement since the last read and the four buttons (0x80 while down).
struct InputMouseState {
    int32_t lX;
    int32_t lY;
    int32_t lZ;  // wheel, 120 per notch
    uint8_t rgbButtons[4];
};
static_assert(sizeof(InputMouseState) == 16);

// Joystick state after the device's range and dead zone.
struct InputJoystickState {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[32];
};
static_assert(sizeof(InputJoystickState) == 80);

// The rectangle of the game widget into which the 640x480 picture is drawn.
struct InputRect {
    int32_t nLeft;
    int32_t nTop;
    int32_t nWidth;
    int32_t nHeight;
};

inline constexpr int kInputGameWidth = 640;
inline constexpr int kInputGameHeight = 480;

// --- The window -----------------------------------------------------------------------------------

// Attaches the game-area widget (its top-level window is the main window); NULL detaches.
// Main thread only.
void InputAttachGameWidget(QWidget* pGameArea);
QWidget* InputGetGameWidget();

// Where the picture rectangle comes from (the present's full-screen rectangle); NULL means the
// whole game widget. Called on the main thread.
void InputSetPictureRectSource(InputRect (*pfnSource)());
InputRect InputGetPictureRect();

// Window pixel -> game pixel through the picture rectangle, on pixel centres. An empty rectangle
// gives (-1, -1). The result is not clamped.
void InputWindowToGame(const InputRect& rect, int nWindowX, int nWindowY, int* pGameX, int* pGameY);
// Game pixel -> the window pixel that holds its centre.
void InputGameToWindow(const InputRect& rect, int nGameX, int nGameY, int* pWindowX, int* pWindowY);

// --- Devices --------------------------------------------------------------------------------------

InputContext* InputCreateContext();  // NULL only through the test hook
void InputReleaseContext(InputContext* pContext);

// A keyboard or mouse for the window. NULL on failure.
InputDevice* InputCreateDevice(InputContext* pContext, InputDeviceKind kind, QWidget* pWindow);
void InputReleaseDevice(InputDevice* pDevice);

// 1 when the device exists and the main window has the focus (clears the lost mark), else 0.
int InputAcquireDevice(InputDevice* pDevice);
void InputUnacquireDevice(InputDevice* pDevice);

InputReadResult InputReadKeys(InputDevice* pDevice, uint8_t byKeys[256]);
InputReadResult InputReadMouse(InputDevice* pDevice, InputMouseState* pState);

// Joysticks through the installed source.
int InputEnumJoysticks(InputContext* pContext, std::vector<InputJoystickInstance>* pList);
InputDevice* InputCreateJoystick(InputContext* pContext, uint32_t dwInstance, QWidget* pWindow);
// Axis 0 is x, 1 is y. 1 when the source accepts the property.
int InputSetJoystickRange(InputDevice* pDevice, int nAxis, int32_t lMin, int32_t lMax);
// Dead zone in 1/10000 of the range around the centre.
int InputSetJoystickDeadZone(InputDevice* pDevice, int nAxis, uint32_t dwDeadZone);
int InputGetJoystickCaps(InputDevice* pDevice, InputJoystickCaps* pCaps);
void InputPollJoystick(InputDevice* pDevice);
InputReadResult InputReadJoystick(InputDevice* pDevice, InputJoystickState* pState);

// Whether the main window has the focus.
int InputHasFocus();

// --- Pointer and cursor ---------------------------------------------------------------------------

// The pointer position in game pixels, unclamped; (-1, -1) before the window exists.
void InputGetPointer(int* pX, int* pY);
// Moves the system pointer onto game pixel (x, y). Does nothing without a window.
void InputWarpPointer(int nX, int nY);

enum InputCursorShape { INPUT_CURSOR_HIDDEN, INPUT_CURSOR_ARROW };
// The cursor over the game widget. Does nothing without a window.
void InputSetGameCursor(InputCursorShape shape);
// The wait cursor over the whole application (main thread).
void InputBeginWaitCursor();
void InputEndWaitCursor();

// --- Test hooks -----------------------------------------------------------------------------------

// While set, creating the context or a device fails.
void InputTestSetCreateFailure(int bFail);
// The next read of a device of this kind fails (INPUT_READ_FAILED).
void InputTestFailNextRead(InputDeviceKind kind);
// -1: scan codes where the platform has them; 0: never; 1: always.
void InputTestSetScanCodePath(int nMode);
// Sends the game widget a mouse event at a game pixel, as the window system would: a move
// (nPress -1), a left press (1) or a left release (0). Main thread only; nothing without a widget.
void InputTestMouse(int nGameX, int nGameY, int nPress);
