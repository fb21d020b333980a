// The input layer over Qt events: focus and acquisition, key and mouse state, the pointer mapping.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QCursor>

#include <cstring>
#include <vector>
#include <memory>

#include "platform/input_devices.h"
#include "tests/platform/test_input_env.h"

namespace {

class InputLayer : public ::testing::Test {
protected:
    void SetUp() override {
        win = std::make_unique<InputTestWindow>();
        ASSERT_TRUE(win->main.isActiveWindow());
        context = InputCreateContext();
        keyboard = InputCreateDevice(context, INPUT_DEVICE_KEYBOARD, &win->main);
        mouse = InputCreateDevice(context, INPUT_DEVICE_MOUSE, &win->main);
        ASSERT_TRUE(keyboard && mouse);
        ASSERT_EQ(InputAcquireDevice(keyboard), 1);
        ASSERT_EQ(InputAcquireDevice(mouse), 1);
    }
    void TearDown() override {
        InputReleaseDevice(keyboard);
        InputReleaseDevice(mouse);
        InputReleaseContext(context);
        InputTestSetScanCodePath(-1);
        win.reset();
    }
    uint8_t Key(int code) {
        uint8_t keys[256];
        std::memset(keys, 0x55, sizeof keys);
        EXPECT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_OK);
        return keys[code];
    }
    InputMouseState Mouse() {
        InputMouseState m{};
        EXPECT_EQ(InputReadMouse(mouse, &m), INPUT_READ_OK);
        return m;
    }

    std::unique_ptr<InputTestWindow> win;
    InputContext* context = nullptr;
    InputDevice* keyboard = nullptr;
    InputDevice* mouse = nullptr;
};

TEST_F(InputLayer, KeysFollowPressAndReleaseButNotAutoRepeat) {
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(Key(0x1C), 0x80);
    // Auto-repeat is ignored both ways; the key stays down with no extra edge.
    InputTestKey(win->game, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, 0, true);
    EXPECT_EQ(Key(0x1C), 0x80);
    // The same press reaching the filter again (propagation to the parent) changes nothing.
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_Return);
    InputTestKey(&win->main, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(Key(0x1C), 0x80);
    // A release delivered to another widget of the main window clears the key.
    InputTestKey(win->other, QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_EQ(Key(0x1C), 0x00);
    // Unknown keys write nothing.
    uint8_t before[256], after[256];
    ASSERT_EQ(InputReadKeys(keyboard, before), INPUT_READ_OK);
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_unknown);
    InputTestSetScanCodePath(1);
    for (quint32 native : {1u, 7u, 264u, 1023u, 0xFFFFFFFFu})
        InputTestKey(win->game, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, native);
    ASSERT_EQ(InputReadKeys(keyboard, after), INPUT_READ_OK);
    EXPECT_EQ(std::memcmp(before, after, 256), 0);
}

TEST_F(InputLayer, ScanCodePathFollowsThePhysicalKey) {
    InputTestSetScanCodePath(1);
    // On a French layout the key in Q's place types A: the slot of Q still fires.
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, KEY_Q + 8);
    EXPECT_EQ(Key(0x10), 0x80);
    EXPECT_EQ(Key(0x1E), 0x00);
    // Pad 8 with NumLock off reports Key_Up; its position is pad 8, not the arrow.
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_Up, Qt::KeypadModifier, KEY_KP8 + 8);
    EXPECT_EQ(Key(0x48), 0x80);
    EXPECT_EQ(Key(0xC8), 0x00);
    // Right Ctrl is told from left Ctrl.
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, KEY_RIGHTCTRL + 8);
    EXPECT_EQ(Key(0x9D), 0x80);
    EXPECT_EQ(Key(0x1D), 0x00);
    // A scan code of 0 falls back to the Qt key.
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 0);
    EXPECT_EQ(Key(0x01), 0x80);
}

TEST_F(InputLayer, MouseButtonsMovementAndWheel) {
    Mouse();  // starts the movement from here
    InputTestMove(win->game, QPoint(10, 20));
    Mouse();
    InputTestMouse(win->game, QEvent::MouseButtonPress, QPoint(15, 22), Qt::LeftButton, Qt::LeftButton);
    InputTestMouse(win->game, QEvent::MouseButtonPress, QPoint(15, 22), Qt::BackButton,
                   Qt::LeftButton | Qt::BackButton);
    InputMouseState m = Mouse();
    EXPECT_EQ(m.lX, 5);
    EXPECT_EQ(m.lY, 2);
    EXPECT_EQ(m.rgbButtons[0], 0x80);
    EXPECT_EQ(m.rgbButtons[3], 0x80);
    EXPECT_EQ(m.rgbButtons[1], 0x00);
    // Movement and wheel reset at each read.
    m = Mouse();
    EXPECT_EQ(m.lX, 0);
    EXPECT_EQ(m.lZ, 0);
    QWheelEvent wheel(QPointF(5, 5), win->game->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(win->game, &wheel);
    QApplication::sendEvent(win->game, &wheel);
    EXPECT_EQ(Mouse().lZ, 240);
    // A press on another widget does not count; its release clears a held button.
    InputTestMouse(win->other, QEvent::MouseButtonPress, QPoint(1, 1), Qt::RightButton, Qt::RightButton);
    InputTestMouse(win->other, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
    m = Mouse();
    EXPECT_EQ(m.rgbButtons[0], 0x00);
    EXPECT_EQ(m.rgbButtons[1], 0x00);
    // A double click stands for the second press.
    InputTestMouse(win->game, QEvent::MouseButtonDblClick, QPoint(1, 1), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(Mouse().rgbButtons[2], 0x80);
}

TEST_F(InputLayer, FocusLossClearsAndReportsLostOnce) {
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_Space);
    InputTestMouse(win->game, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(win->Deactivate());
    EXPECT_EQ(InputHasFocus(), 0);
    uint8_t keys[256];
    InputMouseState m{};
    EXPECT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_LOST);
    EXPECT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_NOT_ACQUIRED);
    EXPECT_EQ(InputReadMouse(mouse, &m), INPUT_READ_LOST);
    EXPECT_EQ(InputAcquireDevice(keyboard), 0);
    // Events while the window is in the background are ignored.
    InputTestKey(win->game, QEvent::KeyPress, Qt::Key_Z);
    ASSERT_TRUE(win->Reactivate());
    EXPECT_EQ(InputHasFocus(), 1);
    EXPECT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_NOT_ACQUIRED);
    ASSERT_EQ(InputAcquireDevice(keyboard), 1);
    ASSERT_EQ(InputAcquireDevice(mouse), 1);
    EXPECT_EQ(Key(0x39), 0);
    EXPECT_EQ(Key(0x2C), 0);
    EXPECT_EQ(Mouse().rgbButtons[0], 0);
}

// The window's own handling of the activation (where it becomes the activation message, whose
// handler acquires) already sees the focus.
TEST_F(InputLayer, FocusIsSetBeforeTheWindowHandlesActivation) {
    struct Watcher : QObject {
        std::vector<int> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
                seen.push_back(InputHasFocus());
            return false;
        }
    } watcher;
    win->main.installEventFilter(&watcher);
    ASSERT_TRUE(win->Deactivate());
    ASSERT_TRUE(win->Reactivate());
    win->main.removeEventFilter(&watcher);
    ASSERT_GE(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen.front(), 0);
    EXPECT_EQ(watcher.seen.back(), 1);
}

TEST_F(InputLayer, TestHooksAndReleasedDevices) {
    InputTestFailNextRead(INPUT_DEVICE_KEYBOARD);
    uint8_t keys[256];
    EXPECT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_FAILED);
    EXPECT_EQ(InputReadKeys(keyboard, keys), INPUT_READ_OK);
    InputTestSetCreateFailure(1);
    EXPECT_EQ(InputCreateContext(), nullptr);
    EXPECT_EQ(InputCreateDevice(context, INPUT_DEVICE_MOUSE, &win->main), nullptr);
    InputTestSetCreateFailure(0);
    EXPECT_EQ(InputCreateDevice(context, INPUT_DEVICE_MOUSE, nullptr), nullptr);
    EXPECT_EQ(InputCreateDevice(nullptr, INPUT_DEVICE_MOUSE, &win->main), nullptr);
    EXPECT_EQ(InputReadKeys(nullptr, keys), INPUT_READ_FAILED);
    EXPECT_EQ(InputReadKeys(mouse, keys), INPUT_READ_FAILED);  // wrong kind
    EXPECT_EQ(InputAcquireDevice(nullptr), 0);
}

TEST_F(InputLayer, PointerFromGameWidgetEvents) {
    InputTestMove(win->game, QPoint(639, 479));
    int x = 0, y = 0;
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    // Events of other widgets do not move it; grabbed moves beyond the edge are unclamped.
    InputTestMove(win->other, QPoint(5, 5));
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, 639);
    InputTestMove(win->game, QPoint(-100000, 700));
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, -100000);
    EXPECT_EQ(y, 700);
    // In full screen the picture rectangle decides.
    InputSetPictureRectSource([] { return InputRect{240, 0, 1440, 1080}; });
    InputTestMove(win->game, QPoint(240 + 1439, 0));
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, 639);
    InputTestMove(win->game, QPoint(239, 0));  // the band on the left
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, -1);
    // Leaving the widget: the system pointer's position, mapped.
    InputSetPictureRectSource(nullptr);
    QCursor::setPos(win->game->mapToGlobal(QPoint(700, 10)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(win->game, &leave);
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 10);
    InputSetPictureRectSource([] { return InputRect{0, 0, 0, 0}; });  // minimised
    InputTestMove(win->game, QPoint(5, 5));
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

TEST(InputMapping, RoundTripAtEveryScaleAndBandsOutside) {
    const InputRect rects[] = {{0, 0, 640, 480}, {0, 0, 800, 600}, {240, 0, 1440, 1080},
                               {0, 32, 1280, 960}, {3, 7, 641, 481}, {0, 0, 1920, 1440}};
    for (const InputRect& r : rects) {
        for (int x = 0; x < 640; ++x) {
            int wx = 0, wy = 0, gx = 0, gy = 0;
            InputGameToWindow(r, x, x % 480, &wx, &wy);
            InputWindowToGame(r, wx, wy, &gx, &gy);
            ASSERT_EQ(gx, x) << r.nWidth;
            ASSERT_EQ(gy, x % 480) << r.nHeight;
        }
        int gx = 0, gy = 0;
        InputWindowToGame(r, r.nLeft - 1, r.nTop - 1, &gx, &gy);
        EXPECT_LT(gx, 0);
        EXPECT_LT(gy, 0);
        InputWindowToGame(r, r.nLeft + r.nWidth, r.nTop + r.nHeight, &gx, &gy);
        EXPECT_GE(gx, 640);
        EXPECT_GE(gy, 480);
        InputWindowToGame(r, r.nLeft, r.nTop, &gx, &gy);
        EXPECT_EQ(gx, 0);
        EXPECT_EQ(gy, 0);
    }
    int gx = 0, gy = 0;
    for (InputRect empty : {InputRect{0, 0, 0, 480}, InputRect{0, 0, 640, 0}, InputRect{0, 0, -5, -5}}) {
        InputWindowToGame(empty, 10, 10, &gx, &gy);
        EXPECT_EQ(gx, -1);
        EXPECT_EQ(gy, -1);
    }
    InputWindowToGame(InputRect{0, 0, 640, 480}, INT32_MIN, INT32_MAX, &gx, &gy);
    EXPECT_LT(gx, 0);
    EXPECT_GT(gy, 479);
}

}  // namespace
