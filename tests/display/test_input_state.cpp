// The per-frame input state: polls, edges, key slots, mouse bits, focus and the cursor.
#include <linux/input-event-codes.h>

#include <QScreen>

#include <atomic>
#include <functional>
#include <thread>

#include "display/dxg.h"
#include "tests/display/test_input_fixture.h"

namespace {

using InputPoll = InputStateTest;

// The first four slots belong to the table, answering among others to Enter, Escape, pad 8 and R;
// 40 and 65535 lie outside it and must stay silent.
constexpr uint32_t kSlots[] = {0, 1, 14, 31, 40, 65535};

// The steps build on each other: a key stays down until a step releases it, so moving or removing
// one changes the expected values of those after it. Space goes down after Enter is up, and
// therefore gives INPUT_DECIDE a new edge.
TEST_F(InputPoll, KeysInSequence) {
    struct Step {
        const char* what;
        std::function<void(InputPoll*)> events;
        uint32_t current, pressed, released;
        int down[6];     // IsKeyDown of kSlots
        // Kept apart from down because a slot reports a press only in the poll where its key went
        // down.
        bool pressedSlot[6];  // IsKeyPressed nonzero
    };
    const Step steps[] = {
        {"nothing", [](InputPoll*) {}, 0, 0, 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"press Enter", [](InputPoll* t) { t->Press(Qt::Key_Return); },
         INPUT_DECIDE, INPUT_DECIDE, 0, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {"Enter held", [](InputPoll*) {}, INPUT_DECIDE, 0, 0, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"auto-repeat of Enter",
         [](InputPoll* t) {
             // Qt sends a held key's repeat as a release and press pair marked as auto-repeat.
             // Neither may reach the key state, or the poll would show an edge for a key that
             // never moved.
             t->Key(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, 0, true);
             t->Key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 0, true);
         },
         INPUT_DECIDE, 0, 0, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"release Enter", [](InputPoll* t) { t->Release(Qt::Key_Return); },
         0, 0, INPUT_DECIDE, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"press Space", [](InputPoll* t) { t->Press(Qt::Key_Space); },
         INPUT_DECIDE, INPUT_DECIDE, 0, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {"press pad 8", [](InputPoll* t) { t->Press(Qt::Key_8, Qt::KeypadModifier); },
         INPUT_DECIDE, 0, 0, {1, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}},
        {"press right Ctrl and Page Down",
         [](InputPoll* t) {
             // The native scan code path is forced on for this one event, so that the right Ctrl
             // key is named by its code. Native codes are the evdev code plus 8, here 97 + 8 =
             // 105. The path is set back before Page Down, which carries no scan code.
             InputTestSetScanCodePath(1);
             t->Key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, KEY_RIGHTCTRL + 8);
             InputTestSetScanCodePath(-1);
             t->Press(Qt::Key_PageDown);
         },
         INPUT_DECIDE | INPUT_CTRL | INPUT_DOWN, INPUT_CTRL | INPUT_DOWN, 0, {1, 0, 1, 0, 0, 0},
         {0, 0, 0, 0, 0, 0}},
        {"press R", [](InputPoll* t) { t->Press(Qt::Key_R); },
         INPUT_DECIDE | INPUT_CTRL | INPUT_DOWN, 0, 0, {1, 0, 1, 1, 0, 0}, {0, 0, 0, 1, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Events come first, then exactly one poll, so the edges of a step compare it with the
        // step before.
        s.events(this);
        UpdateInput();
        EXPECT_EQ(g_Input.current, s.current);
        EXPECT_EQ(g_Input.pressed, s.pressed);
        EXPECT_EQ(g_Input.released, s.released);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(IsKeyDown(kSlots[i]), s.down[i]) << "slot " << kSlots[i];
            // IsKeyDown is compared as an exact 0 or 1, while IsKeyPressed only promises a nonzero
            // value, hence the test against 0.
            EXPECT_EQ(IsKeyPressed(kSlots[i]) != 0, s.pressedSlot[i]) << "slot " << kSlots[i];
        }
    }
    // Space answers slot 0 through the decide bit; the Enter key itself is up.
    EXPECT_EQ(g_KeyboardState[g_nKeyboardLatest][0x1C], 0);
    // Two key buffers are kept, and g_nKeyboardLatest picks the one that the last successful poll
    // filled.
    EXPECT_EQ(g_KeyboardState[g_nKeyboardLatest][0x39], 0x80);
}

// An edge belongs to a poll, not to a frame. Code that polls twice before looking at pressed loses
// the press, though current and IsKeyDown still show the key.
TEST_F(InputPoll, SecondPollInOneFrameNoLongerReportsThePress) {
    Press(Qt::Key_Escape);
    UpdateInput();
    EXPECT_EQ(g_Input.pressed, INPUT_CANCEL);
    EXPECT_NE(IsKeyPressed(1), 0u);
    UpdateInput();
    EXPECT_EQ(g_Input.pressed, 0u);
    EXPECT_EQ(g_Input.current, INPUT_CANCEL);
    EXPECT_EQ(IsKeyPressed(1), 0u);
    EXPECT_EQ(IsKeyDown(1), 1);
}

TEST_F(InputPoll, SlotsOutsideTheTableHaveNoKey) {
    // With each key down in both buffers and all input bits set, a slot that read some table entry
    // or bit by mistake would answer nonzero.
    for (int k = 0; k < 256; ++k) g_KeyboardState[0][k] = g_KeyboardState[1][k] = 0x80;
    g_Input.current = g_Input.pressed = 0xFFFFFFFF;
    // 32 is the first slot past the end, as slot 31 still has a key; the largest values would turn
    // negative if the check used a signed type.
    for (uint32_t slot : {32u, 40u, 0xFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(GetKeySlotCode(slot), 0) << slot;
        EXPECT_EQ(IsKeyDown(slot), 0) << slot;
        EXPECT_EQ(IsKeyPressed(slot), 0u) << slot;
    }
    // Two slots inside the table show that the zeros above come from the range check, not from an
    // empty table. One code lies above 0x7F, so codes need the full unsigned byte.
    EXPECT_EQ(GetKeySlotCode(28), 0x10);
    EXPECT_EQ(GetKeySlotCode(19), 0xB5);
}

// A click counts only when it falls within the picture rectangle, whose right and bottom edges are
// exclusive: 639,479 is the last pixel in and x = 640 is out. With the picture starting at 240, a
// click at 100 is in the band beside it, and an empty rectangle contains no point.
TEST_F(InputPoll, MouseButtonsInsideTheGameAreaOnly) {
    struct Row {
        const char* what;
        QPoint at;
        Qt::MouseButton button;
        InputRect rect;
        uint32_t bits;
    };
    const Row rows[] = {
        {"left at the last pixel", {639, 479}, Qt::LeftButton, {0, 0, 640, 480}, INPUT_DECIDE | INPUT_MOUSEL},
        {"right", {10, 10}, Qt::RightButton, {0, 0, 640, 480}, INPUT_CANCEL | INPUT_MOUSER},
        {"middle gives no bit", {10, 10}, Qt::MiddleButton, {0, 0, 640, 480}, 0},
        {"x = 640", {640, 10}, Qt::LeftButton, {0, 0, 640, 480}, 0},
        {"left band", {100, 10}, Qt::LeftButton, {240, 0, 1440, 1080}, 0},
        {"minimised", {10, 10}, Qt::LeftButton, {0, 0, 0, 0}, 0},
        {"far outside", {-100000, 10}, Qt::LeftButton, {0, 0, 640, 480}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The lambda below captures nothing, so the row's rectangle has to reach it through a
        // static.
        static InputRect s_rect;
        s_rect = r.rect;
        InputSetPictureRectSource([] { return s_rect; });
        Click(QEvent::MouseButtonPress, r.at, r.button);
        UpdateInput();
        EXPECT_EQ(g_Input.current, r.bits);
        // The release brings the state back to zero before the next row, so no button is carried
        // over.
        Click(QEvent::MouseButtonRelease, r.at, r.button);
        UpdateInput();
        EXPECT_EQ(g_Input.current, 0u);
    }
}

TEST_F(InputPoll, DoubleClickCountsAsSecondPressAndReleasesAnywhereClear) {
    const QPoint at(100, 100);
    int presses = 0;
    // Qt reports the second press of a double click as MouseButtonDblClick and not as
    // MouseButtonPress. If that type were ignored, presses would end at 1.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        Click(type, at, Qt::LeftButton);
        UpdateInput();
        if (g_Input.pressed & INPUT_MOUSEL) ++presses;
    }
    EXPECT_EQ(presses, 2);
    // A release delivered to another widget of the main window clears the button.
    Click(QEvent::MouseButtonPress, at, Qt::LeftButton);
    UpdateInput();
    ASSERT_EQ(g_Input.current, INPUT_DECIDE | INPUT_MOUSEL);
    // Were releases taken only from the game widget, the button would stay stuck down after a drag
    // off it.
    Click(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, win->other);
    UpdateInput();
    EXPECT_EQ(g_Input.current, 0u);
    EXPECT_EQ(g_Input.released, INPUT_DECIDE | INPUT_MOUSEL);
}

// INPUT_DECIDE has three sources here, the Enter key, the left button and joystick button 0, while
// INPUT_MOUSEL comes from the mouse alone. When the keyboard read fails the first two drop out, so
// only INPUT_MOUSEL is released and INPUT_DECIDE stays without a new edge.
TEST_F(InputPoll, FailedKeyboardReadDropsMouseButKeepsJoystick) {
    Dxi_Release();
    source.sticks.push_back({"pad", true, 2, 4, false, {}});
    source.sticks[0].raw.byButtons[0] = 0x80;
    InputSetJoystickSource(&source);
    ASSERT_EQ(Dxi_Initialize(&win->main, DXI_KEYBOARD | DXI_MOUSE | DXI_JOYSTICK), 1);
    Press(Qt::Key_Return);
    Click(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    UpdateInput();
    EXPECT_EQ(g_Input.current, INPUT_DECIDE | INPUT_MOUSEL);
    const int latest = g_nKeyboardLatest;
    // Both buffers and the index are saved, because a failed poll must neither overwrite a buffer
    // nor swap them.
    uint8_t before[2][256];
    std::memcpy(before, g_KeyboardState, sizeof before);
    InputTestFailNextRead(INPUT_DEVICE_KEYBOARD);
    UpdateInput();
    EXPECT_EQ(g_Input.current, INPUT_DECIDE);  // from joystick button 0 only
    EXPECT_EQ(g_Input.released, INPUT_MOUSEL);
    // The key buffers stay as they were.
    EXPECT_EQ(g_nKeyboardLatest, latest);
    EXPECT_EQ(std::memcmp(before, g_KeyboardState, sizeof before), 0);
    EXPECT_EQ(IsKeyPressed(0) & 0x80, 0x80u);  // still the edge of the last good poll
}

TEST_F(InputPoll, FocusLossAndReturn) {
    Press(Qt::Key_Return);
    UpdateInput();
    ASSERT_EQ(g_Input.current, INPUT_DECIDE);
    ASSERT_TRUE(win->Deactivate());
    UpdateInput();
    EXPECT_EQ(g_Input.current, 0u);
    // Acquiring is refused while the window is in the background.
    EXPECT_EQ(Dxi_Acquire(), 0);
    Press(Qt::Key_Space);  // in the background: not seen
    Click(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    UpdateInput();
    EXPECT_EQ(g_Input.current, 0u);
    // WM_ACTIVATE's acquire, then a poll: all up.
    ASSERT_TRUE(win->Reactivate());
    // The window's return alone does not restore input; this explicit acquire does, so the poll
    // after it reports no loss.
    EXPECT_EQ(Dxi_Acquire(), 1);
    UpdateInput();
    EXPECT_EQ(g_Input.current, 0u);
    // Space was pressed in the background and never released, yet slot 0 is up: input from that
    // time is not made up for later.
    EXPECT_EQ(IsKeyDown(0), 0);

    // Away and back without an acquire: the first read reports the loss, re-acquires and reads all up.
    Press(Qt::Key_Escape);
    ASSERT_TRUE(win->Deactivate());
    ASSERT_TRUE(win->Reactivate());
    Press(Qt::Key_Return);  // not acquired yet: the layer keeps it, the read reports the loss
    uint8_t keys[256];
    // The fill shows that the read which reports the loss really writes the whole buffer, and
    // Escape, pressed before the loss, is gone too.
    std::memset(keys, 0x55, sizeof keys);
    EXPECT_EQ(Dxi_ReadKeyboard(keys), 1);
    for (uint8_t k : keys) ASSERT_EQ(k, 0);
    // The second read runs on a device acquired again and delivers the Enter press that was kept.
    EXPECT_EQ(Dxi_ReadKeyboard(keys), 1);
    EXPECT_EQ(keys[0x1C], 0x80);
}

TEST_F(InputPoll, SetCursorPositionRoundTripsThroughThePictureRectangle) {
    // The rectangles cover scales of 1, 1.25, 2.25 and 2, with a band of 240 at the left in the
    // third and of 32 at the top in the fourth.
    const InputRect rects[] = {{0, 0, 640, 480}, {0, 0, 800, 600}, {240, 0, 1440, 1080}, {0, 32, 1280, 960}};
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The application is shared by the tests of a process, so the screen may already be fixed. The
    // widest case needs 240 + 1440 + 20 = 1700 pixels.
    if (screen.width() < 1700 || screen.height() < 1100)
        GTEST_SKIP() << "another test made the application with a smaller screen";
    for (const InputRect& r : rects) {
        SCOPED_TRACE(r.nWidth);
        static InputRect s_rect;
        s_rect = r;
        win->main.setGeometry(0, 0, r.nLeft + r.nWidth + 20, r.nTop + r.nHeight + 60);
        win->game->setGeometry(0, 0, r.nLeft + r.nWidth + 20, r.nTop + r.nHeight + 20);
        InputTestProcess();
        InputSetPictureRectSource([] { return s_rect; });
        // Low values catch rounding errors. At width 800, game x 1 lies at 1.25 in the widget;
        // cutting that to 1 and dividing by 1.25 gives 0.8, which would come back as 0.
        for (int x : {0, 1, 319, 638, 639}) {
            for (int y : {0, 1, 479}) {
                SetCursorPosition(x, y);
                // InputGetPointer answers -1 when it has no position, so -2 marks a value that was
                // never written.
                int px = -2, py = -2;
                // The pointer move may arrive only after events are processed, so the position is
                // polled until it matches; on a timeout the checks below show the last value read.
                InputTestWaitFor([&] {
                    InputGetPointer(&px, &py);
                    return px == x && py == y;
                });
                EXPECT_EQ(px, x);
                EXPECT_EQ(py, y);
            }
        }
    }
}

// In a window the position comes from the message parameter: x is the low 16 bits and y the next
// 16, both signed. 0xFFFB is -5 and becomes 0, 0x7FFF is 32767 and becomes 640, 0x8000 is -32768
// and becomes 0. The upper limits are 640 and 480 themselves, one past the last pixel.
TEST_F(InputPoll, UpdateCursorPosInAWindowClampsTheMessageWords) {
    struct Row {
        uint64_t lParam;
        int x, y;
    };
    const Row rows[] = {
        {0x000AFFFB, 0, 10},                // (-5, 10)
        {(500u << 16) | 700u, 640, 480},
        {0x80007FFF, 640, 0},               // (0x7FFF, 0x8000)
        {0xFFFFFFFF00640032ull, 50, 100},   // high bits of a 64-bit parameter are not read
        {0x01DF027F, 639, 479},
    };
    for (const Row& r : rows) {
        UpdateCursorPos(static_cast<intptr_t>(r.lParam), 1);
        EXPECT_EQ(g_Input.x, r.x) << std::hex << r.lParam;
        EXPECT_EQ(g_Input.y, r.y) << std::hex << r.lParam;
    }
}

// The hooks are lambdas without captures, so what they return and record has to live in statics.
struct FullScreenEnv {
    static int movie, mode, menus;
    static std::vector<std::pair<uint32_t, intptr_t>> posted;
};
int FullScreenEnv::movie, FullScreenEnv::mode, FullScreenEnv::menus;
std::vector<std::pair<uint32_t, intptr_t>> FullScreenEnv::posted;

INPUTHOOKS FullScreenHooks() {
    INPUTHOOKS h{};
    h.pfnIsMoviePlaying = [] { return FullScreenEnv::movie; };
    h.pfnGetInputMode = [] { return FullScreenEnv::mode; };
    h.pfnUpdateMenus = [] { ++FullScreenEnv::menus; };
    h.pfnPostMessage = [](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        // The same wParam is expected with each posted message, so it is checked here and only the
        // message and lParam are stored.
        EXPECT_EQ(wParam, 0x12u);
        FullScreenEnv::posted.push_back({msg, lParam});
    };
    return h;
}

// The menu bar appears when a move puts the pointer at or above the picture's top row while the
// display is ready, no movie plays and the input mode is 0. Each of the last four rows breaks one
// of these conditions of the first row, and nothing may be posted for them.
TEST_F(InputPoll, UpdateCursorPosInFullScreenBringsUpTheMenuBar) {
    SetInputHooks(FullScreenHooks());
    // fullScreenDevice is zero-initialised, so its bWindowed is 0 and the full-screen branch is
    // taken.
    g_lpDxgDevice = &fullScreenDevice;
    InputSetPictureRectSource([] { return InputRect{0, 32, 1280, 960}; });
    struct Row {
        int fromMove, widgetY, ready, movie, mode;
        bool menu;
        int y;
    };
    const Row rows[] = {
        {1, 0, 1, 0, 0, true, 0},    // the band above the picture: y -3
        {1, 32, 1, 0, 0, true, 0},   // the picture's top row
        {1, 34, 1, 0, 0, false, 1},  // the row below
        {0, 0, 1, 0, 0, false, 0},   // not from a move
        {1, 0, 0, 0, 0, false, 0},   // display not ready (the menu loop runs)
        {1, 0, 1, 1, 0, false, 0},   // a movie plays
        {1, 0, 1, 0, 2, false, 0},   // text entry
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.widgetY);
        g_bDxgReady = r.ready;
        FullScreenEnv::movie = r.movie;
        FullScreenEnv::mode = r.mode;
        FullScreenEnv::menus = 0;
        FullScreenEnv::posted.clear();
        InputTestMove(win->game, QPoint(400, r.widgetY));
        UpdateInput();
        uint8_t before[256];
        std::memcpy(before, g_KeyboardState[g_nKeyboardLatest], 256);
        // The message parameter is 0 here, yet x must be 200: in full screen the position comes
        // from the pointer, and 400 at scale 1280 / 640 = 2 gives 200. Widget y 34 likewise gives
        // (34 - 32) / 2 = 1.
        UpdateCursorPos(0, r.fromMove);
        EXPECT_EQ(g_Input.y, r.y);
        EXPECT_EQ(g_Input.x, 200);
        EXPECT_EQ(FullScreenEnv::menus, r.menu ? 1 : 0);
        if (r.menu) {
            // The two messages form a pair whose order matters, 0x104 before 0x105.
            ASSERT_EQ(FullScreenEnv::posted.size(), 2u);
            EXPECT_EQ(FullScreenEnv::posted[0], std::make_pair(0x104u, intptr_t{0x20380001}));
            EXPECT_EQ(FullScreenEnv::posted[1], std::make_pair(0x105u, static_cast<intptr_t>(0xC0380001u)));
        } else {
            EXPECT_TRUE(FullScreenEnv::posted.empty());
        }
        // What is posted never reaches the key state.
        UpdateInput();
        // The poll above may have moved to the other buffer, so the latest index is read anew
        // before comparing.
        EXPECT_EQ(std::memcmp(before, g_KeyboardState[g_nKeyboardLatest], 256), 0);
    }
}

struct CursorEnv {
    static int movie, active, updated;
};
int CursorEnv::movie, CursorEnv::active, CursorEnv::updated;

// The rows fit one rule: the cursor is hidden when the application is active, the display is ready
// or a movie plays, and either the screen is full or the pointer is inside the picture. Being
// inactive wins over all the rest, as the row with ready, movie and full screen set shows.
TEST_F(InputPoll, UpdateCursorChoosesHiddenOrArrow) {
    INPUTHOOKS h{};
    h.pfnIsMoviePlaying = [] { return CursorEnv::movie; };
    h.pfnIsAppActive = [] { return CursorEnv::active; };
    h.pfnCursorUpdated = [] { ++CursorEnv::updated; };
    SetInputHooks(h);
    g_lpDxgDevice = &fullScreenDevice;
    struct Row {
        int ready, movie, active, fullScreen, inside;
        Qt::CursorShape shape;
    };
    const Row rows[] = {
        {1, 0, 1, 0, 1, Qt::BlankCursor}, {1, 0, 1, 0, 0, Qt::ArrowCursor}, {0, 1, 1, 0, 1, Qt::BlankCursor},
        {0, 0, 1, 0, 1, Qt::ArrowCursor}, {1, 0, 0, 0, 1, Qt::ArrowCursor}, {1, 0, 1, 1, 0, Qt::BlankCursor},
        {0, 1, 1, 1, 0, Qt::BlankCursor}, {1, 1, 0, 1, 1, Qt::ArrowCursor}, {0, 0, 1, 1, 1, Qt::ArrowCursor},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.ready << r.movie << r.active << r.fullScreen << r.inside);
        g_bDxgReady = r.ready;
        CursorEnv::movie = r.movie;
        CursorEnv::active = r.active;
        // The global already points at this member, so changing the flag switches between window
        // and full screen for the next call.
        fullScreenDevice.bWindowed = !r.fullScreen;
        CursorEnv::updated = 0;
        InputTestMove(win->game, r.inside ? QPoint(320, 240) : QPoint(640, 240));
        UpdateCursor();
        EXPECT_EQ(win->game->cursor().shape(), r.shape);
        // The hook fires once per call, for the arrow as well as for the hidden cursor.
        EXPECT_EQ(CursorEnv::updated, 1);
    }
}

TEST_F(InputPoll, WithoutDevicesOrWindowNothingHappens) {
    Dxi_Release();
    // With the widget detached as well, the cursor calls below have nothing to act on and must
    // simply return.
    InputAttachGameWidget(nullptr);
    Press(Qt::Key_Return);
    UpdateInput();
    EXPECT_EQ(g_Input.current, 0u);
    UpdateCursor();
    SetCursorPosition(10, 10);
    // Starting from 0 makes the -1 results show that the function wrote both outputs.
    int x = 0, y = 0;
    InputGetPointer(&x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

// Polls run on a worker while this thread delivers events, as two threads would share the input
// layer. The worker looks at the key buffers only between its own polls.
TEST_F(InputPoll, WorkerThreadPollsWhileEventsArrive) {
    std::atomic<bool> stop{false};
    std::atomic<int> badBytes{0};
    std::atomic<int> polls{0};
    std::thread worker([&] {
        while (!stop) {
            UpdateInput();
            for (int k = 0; k < 256; ++k) {
                const uint8_t b = g_KeyboardState[0][k] | g_KeyboardState[1][k];
                // A key byte is either 0 or 0x80, so the two buffers combined can give no other
                // value; anything else is a damaged byte.
                if (b != 0 && b != 0x80) ++badBytes;
            }
            ++polls;
        }
        // A cursor request from this thread is carried out on the main thread.
        UpdateCursor();
    });
    for (int i = 0; i < 300; ++i) {
        Press(i % 2 ? Qt::Key_Z : Qt::Key_Left);
        Click(QEvent::MouseButtonPress, QPoint(i % 640, i % 480), Qt::LeftButton);
        Release(i % 2 ? Qt::Key_Z : Qt::Key_Left);
        Click(QEvent::MouseButtonRelease, QPoint(i % 640, i % 480), Qt::LeftButton);
    }
    // The events may all be sent before the worker has had a turn, so wait for more than ten polls
    // before stopping it.
    InputTestWaitFor([&] { return polls > 10; });
    // The cross is a shape that UpdateCursor does not choose, so it shows whether the request has
    // run. It must be set before stop, since the worker asks for the cursor right after leaving
    // its loop.
    win->game->setCursor(Qt::CrossCursor);
    stop = true;
    // Joining makes sure the request has been made, and as no events are processed up to the next
    // check, it is still waiting then.
    worker.join();
    EXPECT_EQ(badBytes, 0);
    EXPECT_EQ(win->game->cursor().shape(), Qt::CrossCursor);  // queued, not yet carried out
    InputTestProcess();
    EXPECT_EQ(win->game->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
