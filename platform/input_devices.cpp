// The input layer over Qt events.
#include "platform/input_devices.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/input_keymap.h"

// Turns Qt window events into DirectInput-style device state that can be read from other threads.
// An application-wide event filter, installed when a game widget is first attached, writes keys,
// buttons, wheel and pointer into one shared record, and the read functions copy from it under the
// same mutex. A device is created, acquired while the window has the focus, then read; once the
// focus goes, it must be acquired again. Joysticks bypass the event record: their raw axes come
// from the installed source and are scaled here.
struct InputContext {
    int nUnused;
};

struct InputDevice {
    InputDeviceKind kind;
    // Never true together with bLost: LoseFocus clears this one as it sets the other, and
    // InputAcquireDevice does the reverse.
    bool bAcquired;
    bool bLost;
    uint32_t dwInstance;  // joysticks: the source's number
    int32_t lMin[2];
    int32_t lMax[2];
    uint32_t dwDeadZone[2];
};

namespace {

// The record of the layer. Every field is guarded by g_Mutex.
struct InputRecord {
    uint8_t byKeys[256];
    uint8_t byButtons[4];
    int nPointerX = -1;
    int nPointerY = -1;
    int nMoveBaseX = -1;  // pointer at the last mouse read
    int nMoveBaseY = -1;
    int32_t lWheel = 0;
    bool bFocus = false;
    bool bFailNextRead[3] = {};
    std::vector<InputDevice*> devices;
};

// Not recursive: SetPointer, LoseFocus, CheckRead and IsKnownDevice expect it to be held and do
// not lock it, while NewDevice locks it itself and must be called without it.
std::mutex g_Mutex;
InputRecord g_Record;

// Main-thread state.
QPointer<QWidget> g_pGameWidget;
InputRect (*g_pfnPictureRect)() = nullptr;
int g_nScanCodeMode = -1;
bool g_bFailCreate = false;

bool OnMainThread() {
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs fn on the main thread: at once there, queued from elsewhere.
template <typename Fn>
void RunOnMainThread(Fn fn) {
    if (OnMainThread()) {
        fn();
    } else if (QCoreApplication* app = QCoreApplication::instance()) {
        // The caller does not wait, so fn may run after it has returned; fn must hold copies of
        // what it needs, not references to the caller's locals.
        QMetaObject::invokeMethod(app, fn, Qt::QueuedConnection);
    }
}

// Division rounding down where C++ rounds towards zero: -1 / 2 gives 0 there and -1 here. The
// quotient is lowered by one only when there is a remainder and the signs differ.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A position in game-widget pixels -> game pixels. Main thread.
QPoint GameFromWidget(QPointF pos) {
    int gx = -1, gy = -1;
    const double fx = std::clamp(pos.x(), -1e9, 1e9);
    const double fy = std::clamp(pos.y(), -1e9, 1e9);
    // InputGetPictureRect may call the installed callback, so callers do this before taking
    // g_Mutex; a callback that used the layer would otherwise lock it twice.
    InputWindowToGame(InputGetPictureRect(), static_cast<int>(std::floor(fx)),
                      static_cast<int>(std::floor(fy)), &gx, &gy);
    return QPoint(gx, gy);
}

// Caller holds g_Mutex.
void SetPointer(QPoint game) {
    g_Record.nPointerX = game.x();
    g_Record.nPointerY = game.y();
}

// Focus loss: nothing stays down, and every device reports the loss at its next read.
void LoseFocus() {
    // Caller holds g_Mutex. Key releases may now go to another window, so a byte left at 0x80
    // would look like a key held for good.
    g_Record.bFocus = false;
    std::memset(g_Record.byKeys, 0, sizeof g_Record.byKeys);
    std::memset(g_Record.byButtons, 0, sizeof g_Record.byButtons);
    g_Record.nMoveBaseX = g_Record.nPointerX;
    g_Record.nMoveBaseY = g_Record.nPointerY;
    g_Record.lWheel = 0;
    for (InputDevice* d : g_Record.devices) {
        d->bAcquired = false;
        d->bLost = true;
    }
}

int ButtonIndex(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return 0;
        case Qt::RightButton: return 1;
        case Qt::MiddleButton: return 2;
        case Qt::BackButton: return 3;
        default: return -1;
    }
}

bool UseScanCodes() {
    if (g_nScanCodeMode >= 0) return g_nScanCodeMode != 0;
    return InputPlatformHasScanCodes();
}

// Only records events: eventFilter returns false throughout, so Qt handles them as usual.
// Installed on the application, it sees other windows and widgets too, which is why the cases
// check the receiver.
class InputEventFilter final : public QObject {
public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        QWidget* game = g_pGameWidget.data();
        if (!game) return false;
        switch (pEvent->type()) {
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                if (pObject == game->window()) {
                    std::lock_guard<std::mutex> lock(g_Mutex);
                    if (pEvent->type() == QEvent::WindowActivate)
                        g_Record.bFocus = true;
                    else
                        LoseFocus();
                }
                break;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // Keys typed into another top-level window (the log window) are its own.
                if (IsOfWindow(pObject, game->window())) OnKey(static_cast<QKeyEvent*>(pEvent));
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:  // replaces the second press of a double click
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
                if (pObject->isWidgetType()) OnMouse(pObject == game, static_cast<QMouseEvent*>(pEvent));
                break;
            case QEvent::Wheel:
                if (pObject == game) {
                    std::lock_guard<std::mutex> lock(g_Mutex);
                    if (g_Record.bFocus) {
                        // Summed in 64 bits and clamped, since the total grows for as long as
                        // nobody reads the mouse. Two notches of 120 add up to 240.
                        const int64_t sum =
                            int64_t{g_Record.lWheel} + static_cast<QWheelEvent*>(pEvent)->angleDelta().y();
                        g_Record.lWheel = ClampToInt(sum);
                    }
                }
                break;
            case QEvent::Enter:
                if (pObject == game) {
                    // An enter event sent by hand may carry no position.
                    const auto* enter = dynamic_cast<QEnterEvent*>(pEvent);
                    const QPoint p = GameFromWidget(enter ? enter->position()
                                                          : QPointF(game->mapFromGlobal(QCursor::pos())));
                    std::lock_guard<std::mutex> lock(g_Mutex);
                    SetPointer(p);
                }
                break;
            case QEvent::Leave:
                if (pObject == game) {
                    // A leave event carries no position, so the cursor is asked. The result is not
                    // clamped and may lie outside 0..639 and 0..479.
                    const QPoint p = GameFromWidget(QPointF(game->mapFromGlobal(QCursor::pos())));
                    std::lock_guard<std::mutex> lock(g_Mutex);
                    SetPointer(p);
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    static bool IsOfWindow(QObject* pObject, QWidget* pWindow) {
        if (pObject->isWidgetType()) return static_cast<QWidget*>(pObject)->window() == pWindow;
        if (pObject->isWindowType()) return pObject == pWindow->windowHandle();
        return true;
    }

    static void OnKey(QKeyEvent* pKey) {
        // Repeats carry nothing new for a key already down; a key whose byte LoseFocus cleared
        // stays up until a fresh press.
        if (pKey->isAutoRepeat()) return;
        const bool bKeypad = (pKey->modifiers() & Qt::KeypadModifier) != 0;
        const int code = InputKeyFromEvent(pKey->key(), bKeypad, pKey->nativeScanCode(), UseScanCodes());
        if (code < 0 || code > 255) return;
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (!g_Record.bFocus) return;
        g_Record.byKeys[code] = pKey->type() == QEvent::KeyRelease ? 0 : 0x80;
    }

    static void OnMouse(bool bGame, QMouseEvent* pMouse) {
        const QPoint p = bGame ? GameFromWidget(pMouse->position()) : QPoint();
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (bGame) SetPointer(p);
        if (!g_Record.bFocus) return;
        const int button = ButtonIndex(pMouse->button());
        if (button < 0) return;
        // A release counts over other widgets too, so a button pressed on the game and let go
        // elsewhere does not stick. A press counts on the game widget alone.
        if (pMouse->type() == QEvent::MouseButtonRelease)
            g_Record.byButtons[button] = 0;
        else if (bGame && pMouse->type() != QEvent::MouseMove)
            g_Record.byButtons[button] = 0x80;
    }
};

InputEventFilter* g_pFilter = nullptr;

// The default range leaves raw axes as they are: with dead zone 0, raw 5000 comes out of ScaleAxis
// as 5000. Listing the device is what lets LoseFocus reach it and IsKnownDevice accept it.
InputDevice* NewDevice(InputDeviceKind kind) {
    auto* d = new InputDevice{};
    d->kind = kind;
    d->lMin[0] = d->lMin[1] = -32767;
    d->lMax[0] = d->lMax[1] = 32767;
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Record.devices.push_back(d);
    return d;
}

// Common start of every read: the test hook, then acquisition and the lost mark.
InputReadResult CheckRead(InputDevice* pDevice) {
    if (!pDevice) return INPUT_READ_FAILED;
    if (g_Record.bFailNextRead[pDevice->kind]) {
        g_Record.bFailNextRead[pDevice->kind] = false;
        return INPUT_READ_FAILED;
    }
    if (!pDevice->bAcquired) {
        // After a focus loss the first read gives INPUT_READ_LOST and later ones
        // INPUT_READ_NOT_ACQUIRED, until InputAcquireDevice succeeds.
        if (pDevice->bLost) {
            pDevice->bLost = false;
            return INPUT_READ_LOST;
        }
        return INPUT_READ_NOT_ACQUIRED;
    }
    return INPUT_READ_OK;
}

// Compares addresses and does not look inside pDevice, so a pointer no longer in the list is
// turned down without being read. Caller holds g_Mutex.
bool IsKnownDevice(InputDevice* pDevice) {
    return pDevice && std::find(g_Record.devices.begin(), g_Record.devices.end(), pDevice) !=
                          g_Record.devices.end();
}

// Raw axis (-32767..32767) -> the device's range, with its dead zone around the centre: a deflection
// within the dead zone reads as the centre, beyond it the deflection is scaled over what remains.
int32_t ScaleAxis(int32_t lRaw, int32_t lMin, int32_t lMax, uint32_t dwDeadZone) {
    // With range -1000..1000 and dead zone 1000, raw 16384 gives num 131073000 and den 294903000,
    // so off2 is 889 and the result 444; raw -16384 gives -445 and raw 32767 the full 1000.
    const int64_t raw = std::clamp<int64_t>(lRaw, -32767, 32767);
    const int64_t mag = raw < 0 ? -raw : raw;
    const int64_t dz = std::min<uint32_t>(dwDeadZone, 10000);
    // Doubled values keep the half unit of a range such as 0..255, whose centre is 127.5, in
    // integers.
    const int64_t centre2 = int64_t{lMin} + lMax;  // twice the centre
    const int64_t half2 = int64_t{lMax} - lMin;    // twice the half range
    // mag / 32767 <= dz / 10000 reads as the centre.
    if (mag * 10000 <= dz * 32767) return static_cast<int32_t>(FloorDiv(centre2, 2));
    // Fraction beyond the dead zone, (mag/32767 - dz/10000) / (1 - dz/10000), scaled to the half range.
    const int64_t num = mag * 10000 - dz * 32767;
    // Not zero: with a dead zone of 10000 the test above has already returned for any deflection.
    const int64_t den = (10000 - dz) * 32767;
    int64_t off2 = (num * half2 + den - 1) / den;  // rounded up, so that beyond the dead zone is not 0
    // At least one whole unit from the centre: an off2 of 1 around centre 0 would be halved back
    // to 0.
    off2 = std::max<int64_t>(off2, 2);
    const int64_t v2 = raw < 0 ? centre2 - off2 : centre2 + off2;
    return static_cast<int32_t>(std::clamp<int64_t>(FloorDiv(v2, 2), lMin, lMax));
}

}  // namespace

// --- The window -----------------------------------------------------------------------------------

void InputAttachGameWidget(QWidget* pGameArea) {
    // The filter is made once: later attaches reuse it, and detaching merely clears the widget,
    // after which eventFilter returns at once.
    if (!g_pFilter && pGameArea && QCoreApplication::instance()) {
        g_pFilter = new InputEventFilter;
        QCoreApplication::instance()->installEventFilter(g_pFilter);
    }
    g_pGameWidget = pGameArea;
    if (pGameArea) pGameArea->setMouseTracking(true);  // moves without a button held, too
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Record.nPointerX = g_Record.nPointerY = -1;
    g_Record.nMoveBaseX = g_Record.nMoveBaseY = -1;
    // The window may have become active before it was attached, and that event is not repeated, so
    // the state is asked for here.
    if (pGameArea && pGameArea->window()->isActiveWindow())
        g_Record.bFocus = true;
    else
        LoseFocus();
}

QWidget* InputGetGameWidget() { return g_pGameWidget.data(); }

void InputSetPictureRectSource(InputRect (*pfnSource)()) { g_pfnPictureRect = pfnSource; }

InputRect InputGetPictureRect() {
    if (g_pfnPictureRect) return g_pfnPictureRect();
    if (QWidget* w = g_pGameWidget.data()) return InputRect{0, 0, w->width(), w->height()};
    return InputRect{0, 0, 0, 0};
}

// In a picture 1280 wide at left 0, window x 3 gives 7 * 640 / 2560, floored to 1; x -1 gives -1,
// where rounding towards zero would put it in column 0.
void InputWindowToGame(const InputRect& rect, int nWindowX, int nWindowY, int* pGameX, int* pGameY) {
    int gx = -1, gy = -1;
    if (rect.nWidth > 0 && rect.nHeight > 0) {
        // floor((w - left + 0.5) * 640 / width), in integers.
        gx = ClampToInt(FloorDiv((2 * (int64_t{nWindowX} - rect.nLeft) + 1) * kInputGameWidth,
                                 2 * int64_t{rect.nWidth}));
        gy = ClampToInt(FloorDiv((2 * (int64_t{nWindowY} - rect.nTop) + 1) * kInputGameHeight,
                                 2 * int64_t{rect.nHeight}));
    }
    if (pGameX) *pGameX = gx;
    if (pGameY) *pGameY = gy;
}

// With width 1280 and left 0, game x 1 gives 3 * 1280 / 1280 = 3, which InputWindowToGame maps
// back to 1. In a picture smaller than 640x480 several game pixels share a window pixel, so the
// way back can differ.
void InputGameToWindow(const InputRect& rect, int nGameX, int nGameY, int* pWindowX, int* pWindowY) {
    // floor((g + 0.5) * width / 640) + left
    const int64_t wx = FloorDiv((2 * int64_t{nGameX} + 1) * rect.nWidth, 2 * kInputGameWidth) + rect.nLeft;
    const int64_t wy = FloorDiv((2 * int64_t{nGameY} + 1) * rect.nHeight, 2 * kInputGameHeight) + rect.nTop;
    if (pWindowX) *pWindowX = ClampToInt(wx);
    if (pWindowY) *pWindowY = ClampToInt(wy);
}

// --- Devices --------------------------------------------------------------------------------------

InputContext* InputCreateContext() {
    if (g_bFailCreate) return nullptr;
    return new InputContext{};
}

void InputReleaseContext(InputContext* pContext) { delete pContext; }

// Joysticks are refused because they have to be opened at the source first, which
// InputCreateJoystick does. pWindow is only tested for null and not kept.
InputDevice* InputCreateDevice(InputContext* pContext, InputDeviceKind kind, QWidget* pWindow) {
    if (!pContext || !pWindow || g_bFailCreate || kind == INPUT_DEVICE_JOYSTICK) return nullptr;
    return NewDevice(kind);
}

void InputReleaseDevice(InputDevice* pDevice) {
    if (!pDevice) return;
    {
        // Search and removal happen under one lock, so of two releases of the same pointer the
        // second finds nothing and returns.
        std::lock_guard<std::mutex> lock(g_Mutex);
        auto it = std::find(g_Record.devices.begin(), g_Record.devices.end(), pDevice);
        if (it == g_Record.devices.end()) return;
        g_Record.devices.erase(it);
    }
    // Called without the mutex, once the device can no longer be found; Close pairs with the Open
    // in InputCreateJoystick.
    if (pDevice->kind == INPUT_DEVICE_JOYSTICK) InputGetJoystickSource()->Close(pDevice->dwInstance);
    delete pDevice;
}

int InputAcquireDevice(InputDevice* pDevice) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!IsKnownDevice(pDevice) || !g_Record.bFocus) return 0;
    // Movement and wheel from before the acquisition are dropped. A device that is already
    // acquired skips this, so acquiring it again loses no movement.
    if (!pDevice->bAcquired && pDevice->kind == INPUT_DEVICE_MOUSE) {
        g_Record.nMoveBaseX = g_Record.nPointerX;
        g_Record.nMoveBaseY = g_Record.nPointerY;
        g_Record.lWheel = 0;
    }
    pDevice->bAcquired = true;
    pDevice->bLost = false;
    return 1;
}

void InputUnacquireDevice(InputDevice* pDevice) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (IsKnownDevice(pDevice)) pDevice->bAcquired = false;
}

InputReadResult InputReadKeys(InputDevice* pDevice, uint8_t byKeys[256]) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!IsKnownDevice(pDevice) || pDevice->kind != INPUT_DEVICE_KEYBOARD || !byKeys) return INPUT_READ_FAILED;
    const InputReadResult r = CheckRead(pDevice);
    if (r == INPUT_READ_OK) std::memcpy(byKeys, g_Record.byKeys, 256);
    return r;
}

InputReadResult InputReadMouse(InputDevice* pDevice, InputMouseState* pState) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!IsKnownDevice(pDevice) || pDevice->kind != INPUT_DEVICE_MOUSE || !pState) return INPUT_READ_FAILED;
    const InputReadResult r = CheckRead(pDevice);
    if (r != INPUT_READ_OK) return r;
    // Movement is the pointer's change in game pixels: base 100 and pointer 130 give 30, then the
    // base becomes 130 and a read without movement gives 0. The base and the wheel belong to the
    // record, not the device, so two mouse devices would take movement from each other.
    pState->lX = ClampToInt(int64_t{g_Record.nPointerX} - g_Record.nMoveBaseX);
    pState->lY = ClampToInt(int64_t{g_Record.nPointerY} - g_Record.nMoveBaseY);
    pState->lZ = g_Record.lWheel;
    std::memcpy(pState->rgbButtons, g_Record.byButtons, 4);
    g_Record.nMoveBaseX = g_Record.nPointerX;
    g_Record.nMoveBaseY = g_Record.nPointerY;
    g_Record.lWheel = 0;
    return r;
}

int InputEnumJoysticks(InputContext* pContext, std::vector<InputJoystickInstance>* pList) {
    if (!pContext || !pList) return 0;
    pList->clear();
    return InputGetJoystickSource()->Enumerate(pList) ? 1 : 0;
}

InputDevice* InputCreateJoystick(InputContext* pContext, uint32_t dwInstance, QWidget* pWindow) {
    if (!pContext || !pWindow || g_bFailCreate) return nullptr;
    if (!InputGetJoystickSource()->Open(dwInstance)) return nullptr;
    InputDevice* d = NewDevice(INPUT_DEVICE_JOYSTICK);
    d->dwInstance = dwInstance;
    return d;
}

int InputSetJoystickRange(InputDevice* pDevice, int nAxis, int32_t lMin, int32_t lMax) {
    if (!pDevice || pDevice->kind != INPUT_DEVICE_JOYSTICK || nAxis < 0 || nAxis > 1 || lMin >= lMax) return 0;
    // The source is asked first, without the mutex; if it refuses, the old range stays.
    if (!InputGetJoystickSource()->AcceptProperty(pDevice->dwInstance, INPUT_JOYPROP_RANGE, nAxis)) return 0;
    std::lock_guard<std::mutex> lock(g_Mutex);
    pDevice->lMin[nAxis] = lMin;
    pDevice->lMax[nAxis] = lMax;
    return 1;
}

int InputSetJoystickDeadZone(InputDevice* pDevice, int nAxis, uint32_t dwDeadZone) {
    // At 10000 the dead zone covers the whole axis and ScaleAxis returns the centre for any
    // deflection.
    if (!pDevice || pDevice->kind != INPUT_DEVICE_JOYSTICK || nAxis < 0 || nAxis > 1 || dwDeadZone > 10000)
        return 0;
    if (!InputGetJoystickSource()->AcceptProperty(pDevice->dwInstance, INPUT_JOYPROP_DEADZONE, nAxis)) return 0;
    std::lock_guard<std::mutex> lock(g_Mutex);
    pDevice->dwDeadZone[nAxis] = dwDeadZone;
    return 1;
}

int InputGetJoystickCaps(InputDevice* pDevice, InputJoystickCaps* pCaps) {
    if (!pDevice || pDevice->kind != INPUT_DEVICE_JOYSTICK || !pCaps) return 0;
    *pCaps = InputJoystickCaps{};
    return InputGetJoystickSource()->GetCaps(pDevice->dwInstance, pCaps) ? 1 : 0;
}

void InputPollJoystick(InputDevice*) {
    // The source is read whole by InputReadJoystick; there is nothing to poll ahead of it.
}

InputReadResult InputReadJoystick(InputDevice* pDevice, InputJoystickState* pState) {
    // The device is copied under the mutex and the copy used after it is let go, so a slow source
    // does not hold up the event filter, and a range set during the read does not alter the values
    // used.
    InputDevice copy{};
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (!IsKnownDevice(pDevice) || pDevice->kind != INPUT_DEVICE_JOYSTICK || !pState)
            return INPUT_READ_FAILED;
        const InputReadResult r = CheckRead(pDevice);
        if (r != INPUT_READ_OK) return r;
        copy = *pDevice;
    }
    InputJoystickRaw raw{};
    // A failing source leaves the device acquired and pState untouched.
    if (!InputGetJoystickSource()->Read(copy.dwInstance, &raw)) return INPUT_READ_FAILED;
    *pState = InputJoystickState{};
    pState->lX = ScaleAxis(raw.lAxes[0], copy.lMin[0], copy.lMax[0], copy.dwDeadZone[0]);
    pState->lY = ScaleAxis(raw.lAxes[1], copy.lMin[1], copy.lMax[1], copy.dwDeadZone[1]);
    // Only x and y have a range and dead zone; the other axes pass through raw.
    pState->lZ = raw.lAxes[2];
    pState->lRx = raw.lAxes[3];
    pState->lRy = raw.lAxes[4];
    pState->lRz = raw.lAxes[5];
    pState->rglSlider[0] = raw.lAxes[6];
    pState->rglSlider[1] = raw.lAxes[7];
    std::memcpy(pState->rgdwPOV, raw.dwPov, sizeof raw.dwPov);
    std::memcpy(pState->rgbButtons, raw.byButtons, sizeof raw.byButtons);
    return INPUT_READ_OK;
}

int InputHasFocus() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Record.bFocus ? 1 : 0;
}

// --- Pointer and cursor ---------------------------------------------------------------------------

void InputGetPointer(int* pX, int* pY) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (pX) *pX = g_Record.nPointerX;
    if (pY) *pY = g_Record.nPointerY;
}

void InputWarpPointer(int nX, int nY) {
    // The widget is looked up inside the lambda, which may run later, when the widget has been
    // detached or destroyed. The recorded pointer is not set here; it changes when the filter next
    // sees a pointer event.
    RunOnMainThread([nX, nY] {
        QWidget* w = g_pGameWidget.data();
        if (!w) return;
        int wx = 0, wy = 0;
        InputGameToWindow(InputGetPictureRect(), nX, nY, &wx, &wy);
        QCursor::setPos(w->mapToGlobal(QPoint(wx, wy)));
    });
}

void InputSetGameCursor(InputCursorShape shape) {
    RunOnMainThread([shape] {
        if (QWidget* w = g_pGameWidget.data())
            w->setCursor(shape == INPUT_CURSOR_HIDDEN ? Qt::BlankCursor : Qt::ArrowCursor);
    });
}

// Override cursors form a stack in Qt, so each call needs its InputEndWaitCursor. The cast skips
// applications without a GUI.
void InputBeginWaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void InputEndWaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
}

// --- Test hooks -----------------------------------------------------------------------------------

void InputTestSetCreateFailure(int bFail) { g_bFailCreate = bFail != 0; }

void InputTestFailNextRead(InputDeviceKind kind) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Record.bFailNextRead[kind] = true;
}

void InputTestSetScanCodePath(int nMode) { g_nScanCodeMode = nMode; }

// sendEvent runs the filter before it returns, so the record is already up to date afterwards; as
// with real input, a press registers only while the window has the focus.
void InputTestMouse(int nGameX, int nGameY, int nPress) {
    QWidget* game = g_pGameWidget.data();
    if (!game) return;
    int wx = 0, wy = 0;
    InputGameToWindow(InputGetPictureRect(), nGameX, nGameY, &wx, &wy);
    const QPointF at(wx, wy);
    const QEvent::Type type = nPress < 0 ? QEvent::MouseMove : nPress ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
    const Qt::MouseButton button = nPress < 0 ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = nPress > 0 ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, at, game->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(game, &e);
}
