// The main window's procedure: keys, menu items, activation, painting and the menu-loop brackets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/frame_timer.h"
#include "display/tile_pool.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/standins.h"
#include "media/sound_channel.h"
#include "media/movie.h"
#include "media/wave_player.h"
#include "platform/message_queue.h"
#include "presentation/async_load.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"
#include "platform/file_dialog.h"
#include "tests/support/dialog_answerer.h"

namespace {

class WndProcTest : public ::testing::Test {
protected:
    // Every global that the procedure reads or changes here gets a known value, because tests and
    // table rows follow each other in one process.
    void SetUp() override {
        MessageQueueResetForTest();
        ResetAppExitForTest();
        ResetStandInsForTest();
        ResetFrameTimerForTest();
        InstallAppExitHooks();
        // The window is only a procedure registered with the message queue, not one on screen. It
        // is registered after the queue reset, so the reset cannot drop it.
        g_hWnd = MessageQueueRegisterWindow(MainWndProc);
        g_bToggleRequest = 0;
        g_bTextSkip = 0;
        g_bSaveEnabled = g_bLoadEnabled = 0;
        g_bMoviePlaying = 0;
        // 1 is the unlocked state; the full-screen test sets 2 to block the switch.
        g_nFullscreenLock = 1;
        g_bInDialog = 0;
        g_bDxgActive = 0;
        g_bDxgReady = 0;
        g_bHeldSaveRequest = g_bHeldLoadRequest = 0;
        g_nFullscreenOnActivate = 0;
    }
    void TearDown() override {
        SetAppExitHooks(APPEXITHOOKS{});
        MessageQueueResetForTest();
        g_hWnd = 0;
        ResetAppExitForTest();
        g_bDxgActive = g_bDxgReady = 0;
        g_bMoviePlaying = 0;
        g_nFullscreenOnActivate = 0;
        g_bInDialog = 0;
    }
    int64_t Send(uint32_t uMsg, uint64_t wParam = 0, int64_t lParam = 0) {
        return SendWindowMessage(g_hWnd, uMsg, wParam, lParam);
    }
};

// Each row sends one message and checks all three results, so a key that does its own job but also
// touches another flag fails. WM_SYSKEYDOWN rows show that F4 ends the program only as a system
// key, and that F5 does nothing as one.
TEST_F(WndProcTest, KeysAndMenuItems) {
    struct Row {
        uint32_t msg;
        uint64_t param;
        int toggle, skip;
        uint32_t exits;
        const char* standIn;  // a stand-in that the key reaches, or NULL
    } rows[] = {
        {WM_KEYDOWN, VK_F2, 1, 0, 0, nullptr},
        {WM_KEYDOWN, VK_F3, 0, 1, 0, nullptr},
        {WM_KEYDOWN, VK_F4, 0, 0, 0, nullptr},
        {WM_KEYDOWN, VK_F8, 0, 0, 0, "sound switch"},
        {WM_KEYDOWN, VK_F9, 0, 0, 0, nullptr},
        {WM_KEYDOWN, VK_F12, 0, 0, 1, nullptr},
        {WM_SYSKEYDOWN, VK_F4, 0, 0, 1, nullptr},
        {WM_SYSKEYDOWN, VK_F5, 0, 0, 0, nullptr},
        {WM_COMMAND, IDM_EXIT, 0, 0, 1, nullptr},
        {WM_COMMAND, IDM_FULLSCREEN, 1, 0, 0, nullptr},
        {WM_COMMAND, IDM_TEXTSKIP, 0, 1, 0, nullptr},
        {WM_COMMAND, IDM_SOUND, 0, 0, 0, "sound switch"},
        {WM_COMMAND, IDM_DEBUGWINDOW, 0, 0, 0, nullptr},
        {WM_COMMAND, IDM_CDDRIVE_FIRST + 2, 0, 0, 0, nullptr},
        {WM_COMMAND, IDM_SAVE, 0, 0, 0, "save"},
        {WM_COMMAND, IDM_LOAD, 0, 0, 0, "load"},
        {WM_USER, 0, 1, 0, 0, nullptr},
    };
    // The sound switch works with a device open.
    int token = 0;
    // Any address other than null counts as an open device here; without one the sound rows would
    // not switch.
    g_lpDirectSound = &token;
    for (const Row& r : rows) {
        // Running the fixture again for each row clears the flags and the exit count, so every
        // expected number is counted from zero.
        TearDown();
        SetUp();
        DialogAnswerer dialogs;
        // -1 matches no drive entry, so the 2 expected below can only come from the menu item
        // IDM_CDDRIVE_FIRST + 2.
        g_nCDDrive = -1;
        Send(r.msg, r.param);
        if (r.msg == WM_COMMAND && r.param == IDM_CDDRIVE_FIRST + 2) {
            EXPECT_EQ(g_nCDDrive, 2);
        }
        EXPECT_EQ(g_bToggleRequest, r.toggle) << std::hex << r.msg << " " << r.param;
        EXPECT_EQ(g_bTextSkip, r.skip) << std::hex << r.msg << " " << r.param;
        EXPECT_EQ(g_dwAppExit.load(), r.exits) << std::hex << r.msg << " " << r.param;
        if (r.exits) {
            // Leaving by key or menu is an ordinary end and must not be remembered as an error.
            EXPECT_EQ(AppExitFirstCodeWasError(), 0);
        }
        if (r.standIn && std::string(r.standIn) == "sound switch") {
            EXPECT_EQ(IsSoundOff(), 1) << std::hex << r.msg;
            // The fixture does not reset the sound switch, so it is turned back on here; otherwise
            // the next sound row would switch it on instead of off.
            ToggleSound();
            EXPECT_EQ(IsSoundOff(), 0);
        } else if (r.standIn && std::string(r.standIn) == "save") {
            EXPECT_EQ(dialogs.Count(FILEDIALOG_SAVE), 1u);
        } else if (r.standIn && std::string(r.standIn) == "load") {
            EXPECT_EQ(dialogs.Count(FILEDIALOG_LOAD), 1u);
        } else if (r.standIn) {
            EXPECT_EQ(StandInCallCount(r.standIn), 1u) << r.standIn;
        }
    }
    g_lpDirectSound = nullptr;
}

// The cursor hook below is a lambda without captures, so the key reaches it through a global.
uint64_t g_keyInFrame = 0;

// Each key is tried disabled, enabled, during a movie and inside a frame. In the last case,
// {VK_F5, 1, 0, 1, 0, 1}, no dialog may open while GameMain runs and exactly one must open on the
// next pass of Run.
TEST_F(WndProcTest, SaveAndLoadKeysAreGatedRefusedInMoviesAndHeldInsideAFrame) {
    struct Row {
        uint64_t key;
        int enabled, movie, inFrame;
        uint32_t dialogs;      // at once
        uint32_t served;       // after the next pass of Run
    } rows[] = {
        {VK_F5, 0, 0, 0, 0, 0}, {VK_F5, 1, 0, 0, 1, 1}, {VK_F5, 1, 1, 0, 0, 0}, {VK_F5, 1, 0, 1, 0, 1},
        {VK_F6, 0, 0, 0, 0, 0}, {VK_F6, 1, 0, 0, 1, 1}, {VK_F6, 1, 1, 0, 0, 0}, {VK_F6, 1, 0, 1, 0, 1},
    };
    ASSERT_EQ(CreateTaskBuffers(), 1);
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        DialogAnswerer dialogs;
        const int mode = r.key == VK_F5 ? FILEDIALOG_SAVE : FILEDIALOG_LOAD;
        g_bSaveEnabled = g_bLoadEnabled = r.enabled;
        g_bMoviePlaying = r.movie;
        if (r.inFrame) {
            // The key arrives while GameMain runs (here from the cursor reset of the title's end).
            InitTasks();
            // This state leads GameMain to the lpfnInitCursor hook, which sends the key from
            // inside the frame.
            g_lpMainTask->dwState = 302;
            g_keyInFrame = r.key;
            ENGINEHOOKS hooks{};
            hooks.lpfnInitCursor = [](int) { SendWindowMessage(g_hWnd, WM_KEYDOWN, g_keyInFrame, 0); };
            const ENGINEHOOKS previous = SetEngineHooks(hooks);
            GameMain();
            // The previous hooks return before Run is called, so the key is not sent a second
            // time.
            SetEngineHooks(previous);
        } else {
            Send(WM_KEYDOWN, r.key);
        }
        EXPECT_EQ(dialogs.Count(mode), r.dialogs) << r.key << " " << r.inFrame;
        // The next pass of Run serves what was held.
        PostWindowMessage(g_hWnd, WM_NULL, 0, 0);
        // The quit message makes Run return after serving what was held; without it the loop would
        // go on waiting.
        PostQuitMessage(0);
        ::Run();
        // The count covers the whole row. For a key served at once it must stay 1, which shows
        // that the request was not also held and served again.
        EXPECT_EQ(dialogs.Count(mode), r.served) << r.key << " " << r.inFrame;
    }
    FreeTaskBuffers();
}

TEST_F(WndProcTest, FullScreenSwitchDoesNothingWhileAMovieLocksIt) {
    // The switch ends by making the tile pool again: its nodes show whether it ran.
    FreeTilePool();
    g_nFullscreenLock = 2;
    Send(WM_KEYDOWN, VK_F2);
    // The lock does not stop the key from recording the request. It is ToggleFullscreen that
    // refuses, leaving the pool empty until the lock is back at 1.
    ASSERT_EQ(g_bToggleRequest, 1);
    ToggleFullscreen();
    EXPECT_EQ(GetFreeTileNodeCount(), 0u);
    g_nFullscreenLock = 1;
    ToggleFullscreen();
    EXPECT_EQ(GetFreeTileNodeCount(), TILE_POOL_NODES);
    FreeTilePool();
}

// An activation inside a dialog must leave the display flag at 0. Outside one, activating and
// deactivating set both activity flags together, and full screen is requested only once
// g_nFullscreenOnActivate is set.
TEST_F(WndProcTest, ActivationIsIgnoredInADialogAndFieldSevenAsksForFullScreen) {
    g_bInDialog = 1;
    Send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(g_bDxgActive, 0);
    g_bInDialog = 0;
    Send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(g_bDxgActive, 1);
    EXPECT_EQ(g_bAppActive, 1);
    EXPECT_EQ(g_bToggleRequest, 0);
    Send(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_EQ(g_bDxgActive, 0);
    EXPECT_EQ(g_bAppActive, 0);
    g_nFullscreenOnActivate = 1;
    for (int i = 0; i < 3; ++i) {
        // The request is cleared but g_nFullscreenOnActivate is not, so three passes show that an
        // activation does not use it up.
        g_bToggleRequest = 0;
        Send(WM_ACTIVATE, WA_CLICKACTIVE);
        EXPECT_EQ(g_bToggleRequest, 1) << i;  // every activation
    }
}

// Entering the menu pauses the frame timer only when the display is ready, so the depth after it
// equals the ready flag. The second exit has no matching entry and must not take the depth below
// 0.
TEST_F(WndProcTest, MenuLoopBracketsStayBalanced) {
    for (int ready : {0, 1}) {
        ResetStandInsForTest();
        ResetFrameTimerForTest();
        g_bDxgReady = ready;
        Send(WM_ENTERMENULOOP);
        EXPECT_EQ(GetFrameTimerState().nPauseDepth, ready);
        Send(WM_EXITMENULOOP);
        Send(WM_EXITMENULOOP);
        EXPECT_EQ(GetFrameTimerState().nPauseDepth, 0);
    }
}

TEST_F(WndProcTest, PaintByTheState) {
    ASSERT_EQ(CreateTaskBuffers(), 1);
    InitTasks();
    // Painting depends on the state of the main task, so the task buffers must exist and the main
    // task be selected before the first message.
    SelectMainTask();
    // The caret count and the cursor flag together tell the branches apart. With the flag set,
    // text entry blinks the caret and keeps the flag, a movie does neither, and ordinary play
    // clears the flag.
    struct Row {
        uint8_t inputMode;
        uint32_t state;
        int cursorUpdated;
        uint32_t caret;
        int cursorAfter;
    } rows[] = {
        {1, 9, 1, 1, 1},               // text entry: the caret only
        {0, TASKST_MOVIE, 1, 0, 1},    // a movie: nothing
        {0, 9, 1, 0, 0},               // after a cursor update: the flag cleared
        {0, 9, 0, 0, 0},               // else the last frame again
    };
    for (const Row& r : rows) {
        ResetStandInsForTest();
        ResetTextEntryForTest();
        g_byInputMode = r.inputMode;
        g_lpMainTask->dwState = r.state;
        g_bCursorUpdated = r.cursorUpdated;
        Send(WM_PAINT);
        EXPECT_EQ(static_cast<uint32_t>(g_nInputCaretBlink), r.caret);
        EXPECT_EQ(g_bCursorUpdated, r.cursorAfter);
    }
    // The input mode is global and is not reset by the fixture, so it is put back by hand.
    g_byInputMode = 0;
    FreeTaskBuffers();
}

TEST_F(WndProcTest, CloseCountsAndDestroyEndsTheLoop) {
    ASSERT_EQ(AsyncLoad_Init(), 1);
    // The worker has to be running first; otherwise an id of 0 after the destroy would not show
    // that it was stopped.
    ASSERT_NE(AsyncLoad_WorkerThreadId(), 0u);
    Send(WM_CLOSE);
    // The close is counted in the high half of the exit word, so one close reads 0x10000 whatever
    // the low half holds.
    EXPECT_EQ(g_dwAppExit.load() & 0xFFFF0000u, 0x10000u);
    Send(WM_DESTROY);
    EXPECT_NE(g_dwAppExit.load() & 0x10000000u, 0u);
    WindowMessage msg{};
    // Only WM_QUIT is looked for, and it is left in the queue; finding it means that the main loop
    // would end.
    ASSERT_EQ(PeekWindowMessage(&msg, 0, WM_QUIT, WM_QUIT, PEEK_NOREMOVE), 1);
    // The loader's thread has been stopped: it is gone and takes no request.
    EXPECT_EQ(AsyncLoad_WorkerThreadId(), 0u);
    LOADREF ref = {0, 1, 0};
    EXPECT_EQ(AsyncLoad_RequestPicture(&ref, 0x08000000, nullptr), 0);
}

TEST_F(WndProcTest, AppExitTwiceCountsTwoAndPostsTwoCloses) {
    // Without the main window of the layer, the queue window stands for it.
    APPEXITHOOKS hooks{};
    hooks.lpfnHasWindow = [] { return 1; };
    hooks.lpfnPostClose = [] { PostWindowMessage(g_hWnd, WM_CLOSE, 0, 0); };
    SetAppExitHooks(hooks);
    // The result is the running count of requests. The first code, -1, decides that the end was an
    // error, and the later 0 must not change that.
    EXPECT_EQ(AppExit(-1), 1u);
    EXPECT_EQ(AppExit(0), 2u);
    EXPECT_EQ(AppExitFirstCodeWasError(), 1);
    EXPECT_EQ(MessageQueueCount(), 2u);
}

}  // namespace
