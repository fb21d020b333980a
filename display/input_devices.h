// The input devices under the per-frame input state: the keyboard and mouse of the main window and
// up to ten joysticks, acquired while the main window has the focus and read once a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input_devices.h"

class QWidget;

inline constexpr uint32_t DXI_KEYBOARD = 0x1;
inline constexpr uint32_t DXI_MOUSE = 0x2;
inline constexpr uint32_t DXI_JOYSTICK = 0x100;

inline constexpr int DXI_MAX_JOYSTICKS = 10;

extern InputContext* g_lpDI;        // the input object
extern uint32_t g_dwDxiFlags;       // device classes in use
extern QWidget* g_hDxiWnd;          // the window the devices belong to
extern InputDevice* g_lpDIKeyboard;
extern InputDevice* g_lpDIMouse;
extern InputDevice* g_DIJoysticks[DXI_MAX_JOYSTICKS];  // kept by the last enumeration
extern int g_nDIJoystickCount;
extern InputDevice* g_lpDIJoystick;  // the current joystick, NULL = none

// Joystick bits of Dxi_ReadJoystick: buttons 0-15 in bits 0-15, then the directions.
inline constexpr uint32_t DXI_JOY_LEFT = 1u << 16;
inline constexpr uint32_t DXI_JOY_RIGHT = 1u << 17;
inline constexpr uint32_t DXI_JOY_UP = 1u << 18;
inline constexpr uint32_t DXI_JOY_DOWN = 1u << 19;

// Creates the input object and the devices that the flags name for the window; 1/0.
int Dxi_Initialize(QWidget* hWnd, uint32_t dwFlags);
int Dxi_CreateKeyboard();
int Dxi_CreateMouse();
// Enumerates the attached joysticks and keeps up to ten. The optional list receives the kept
// joysticks' names and then "(无)".
int Dxi_EnumJoysticks(std::vector<std::string>* pNames);
// 1 when at least one device in use was acquired.
int Dxi_Acquire();
// DirectInput-key-indexed bytes, 0x80 = down. NULL gives 1.
int Dxi_ReadKeyboard(uint8_t* pState);
int Dxi_ReadMouse(InputMouseState* pState);
uint32_t Dxi_ReadJoystick();
void Dxi_Release();
void Dxi_ReleaseDevices();

// A scope that shows the wait cursor; nested scopes show it until the outermost one ends.
extern int g_nHourglassCount;

class CHourglass {
public:
    CHourglass();
    ~CHourglass();
    CHourglass(const CHourglass&) = delete;
    CHourglass& operator=(const CHourglass&) = delete;
};
