// Menu 101 following the game, the save and load dialogs inside their bracket, and the modal and
// text-entry brackets.
#include <unistd.h>

#include <QApplication>
#include <QMenuBar>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <string>

#include "media/wave_player.h"
#include "media/sound_channel.h"
#include "display/dxg.h"
#include "display/frame_timer.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "gamedata/save_file.h"
#include "media/movie.h"
#include "platform/file_dialog.h"
#include "platform/message_queue.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"
#include "platform/window_menu_events.h"
#include "platform/sys_clock.h"
#include "platform/window.h"
#include "engine/engine_hooks.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "shell/command_line.h"
#include "shell/debug_window.h"
#include "shell/shell_state.h"
#include "tests/shell/save_fixture.h"
#include "tests/support/dialog_answerer.h"

namespace {

// Checks the main window's menu, its keys, the save and load dialogs and the modal and text-entry
// brackets against game state that the tests set by hand. Most tests write globals or the main
// task's top frame, call UpdateMenus or send a window message, and read the items, the queue or
// the frame timer back. Dialogs are answered by a DialogAnswerer, which also records what was
// asked. Much of this state is global, so SetUp and TearDown put it back around each test. The
// last test works on the real Qt widgets and has to let Qt process events before it looks.
constexpr uint32_t kMButtonDblClk = 0x0209;

class MenuTest : public SaveGameTest {
protected:
    void SetUp() override {
        SaveGameTest::SetUp();
        // Comes before the window is created, because Qt widgets need an existing application
        // object.
        ASSERT_EQ(QtEnsureApplication(), 1);
        MessageQueueResetForTest();
        ResetStandInsForTest();
        ResetFrameTimerForTest();
        // Cleared before CreateMainWindow, since the flag at that moment decides whether the menu
        // gets its fourth popup.
        g_bTestPlay = 0;
        g_hWnd = CreateMainWindow();
        ASSERT_NE(g_hWnd, 0u);
        g_bSaveEnabled = g_bLoadEnabled = 0;
        g_bMoviePlaying = 0;
        g_byInputMode = 0;
        g_lpDirectSound = nullptr;
        std::memset(g_CDDriveFlags, 0, sizeof g_CDDriveFlags);
        g_nCDDrive = -1;
    }
    void TearDown() override {
        g_lpDxgDevice = nullptr;
        g_lpDirectSound = nullptr;
        if (g_hWnd) DestroyWindow(g_hWnd);
        g_hWnd = 0;
        // The menu is destroyed separately, because a test can end with it detached from the
        // window, as the full-screen text entry does.
        if (g_hMenu) MenuDestroy(g_hMenu);
        g_hMenu = 0;
        g_bTestPlay = 0;
        g_byInputMode = 0;
        MessageQueueResetForTest();
        SaveGameTest::TearDown();
    }
    // Writes through the const pointer that GetSysSetting hands out, so the game data must be
    // loaded first.
    void SetBits(uint32_t bits) { const_cast<SYSSETTING*>(GetSysSetting())->dwSystemFlags = bits; }
    // Rebuilds the main task with a single frame of the given kind on its stack. A failed ASSERT
    // leaves only this helper, so the state would then stay unset while the calling test goes on.
    void MainTop(uint32_t kind, uint32_t state) {
        InitTasks();
        SelectMainTask();
        TASK_FRAME f{};
        f.dwKind = kind;
        f.nKeyLabel = -1;
        ASSERT_EQ(PushTaskFrame(&f), 1);
        g_lpMainTask->dwState = state;
    }
    int Save() const { return MenuIsItemEnabled(g_hMenu, IDM_SAVE); }
    int Load() const { return MenuIsItemEnabled(g_hMenu, IDM_LOAD); }
    void FullScreen(bool on) {
        // Static, because g_lpDxgDevice keeps pointing at it after the helper returns; TearDown
        // clears the pointer.
        static DXGDEVICEINFO device{};
        device.bWindowed = on ? 0 : 1;
        g_lpDxgDevice = &device;
    }
};

TEST_F(MenuTest, SaveAndLoadFollowTheMainTasksTopFrame) {
    ASSERT_NE(GetSysSetting(), nullptr);
    // Each kind of frame has its own permission bit: 1 for events, 2 for command input, 4 for the
    // map. Bits 5 therefore refuse a command input and bits 3 refuse the map. The title allows
    // loading but not saving, and an empty frame allows neither.
    struct Row {
        uint32_t kind, state, bits;
        int save, load;
    } rows[] = {
        {TASKFRAME_EVENT, 9, 1, 1, 1},       {TASKFRAME_EVENT, 9, 0, 0, 0},
        {TASKFRAME_EVENT, 102, 7, 1, 1},     {TASKFRAME_EVENT, 114, 7, 1, 1},
        {TASKFRAME_CMDINPUT, 2, 2, 1, 1},    {TASKFRAME_CMDINPUT, 2, 5, 0, 0},
        {TASKFRAME_MAP, 150, 4, 1, 1},       {TASKFRAME_MAP, 150, 3, 0, 0},
        {TASKFRAME_TITLE, 300, 7, 0, 1},     {TASKFRAME_EMPTY, 0, 7, 0, 0},
    };
    std::vector<Row> all(std::begin(rows), std::end(rows));
    // In these event states the game waits inside a screen, so both items stay grey even with all
    // three bits set.
    for (uint32_t waiting : {103u, 113u, 123u, 143u, 153u, 163u, 164u, 173u, 193u, 213u, 304u, 313u})
        all.push_back({TASKFRAME_EVENT, waiting, 7, 0, 0});
    for (const Row& r : all) {
        SetBits(r.bits);
        MainTop(r.kind, r.state);
        UpdateMenus();
        EXPECT_EQ(Save(), r.save) << r.kind << " " << r.state << " " << r.bits;
        EXPECT_EQ(Load(), r.load) << r.kind << " " << r.state << " " << r.bits;
        EXPECT_EQ(g_bSaveEnabled, r.save);
        // An empty stack leaves both as they were.
        InitTasks();
        // Flipping all three bits, for example 1 to 6, would change many of the answers if they
        // were worked out again, so unchanged items show that an empty stack is skipped.
        SetBits(r.bits ^ 7);
        UpdateMenus();
        EXPECT_EQ(Save(), r.save) << "empty after " << r.kind << " " << r.state;
        EXPECT_EQ(Load(), r.load);
    }
}

TEST_F(MenuTest, TheMainTaskDecidesWhileAParallelTaskIsActive) {
    SetBits(7);
    MainTop(TASKFRAME_TITLE, 300);
    StartAsyncEvent(0, 2);
    // The active task now differs from the main one. The expected pair, no save but load, is that
    // of the title frame on the main task.
    g_lpActiveTask = GetAsyncTask(0);  // a message pumped inside the slot's step
    UpdateMenus();
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(Load(), 1);
    // Makes the main task active again, so that the fixture does not clean up with the slot still
    // selected.
    SelectMainTask();
}

TEST_F(MenuTest, WithoutGameDataBothStayGreyed) {
    // With settings and task buffers both released, UpdateMenus has to manage without either and
    // leave the items grey.
    FreeGameFileData();
    FreeTaskBuffers();
    UpdateMenus();
    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(Load(), 0);
}

TEST_F(MenuTest, F5AndF6OpenADialogExactlyWhenTheStateAllowsIt) {
    // The permissions are brought up to date at the key, without an UpdateMenus between.
    SetBits(1);
    MainTop(TASKFRAME_EVENT, 9);
    UpdateMenus();
    // The items are still enabled from state 9, so a key handler that trusted them would open a
    // dialog here.
    g_lpMainTask->dwState = 143;  // an input screen now waits
    DialogAnswerer dialogs;
    SendWindowMessage(g_hWnd, WM_KEYDOWN, VK_F5, 0);
    SendWindowMessage(g_hWnd, WM_KEYDOWN, VK_F6, 0);
    EXPECT_EQ(dialogs.modes.size(), 0u);
    g_lpMainTask->dwState = 9;
    // Inside a box or dialog a pumped key opens nothing.
    g_bInDialog = 1;
    SendWindowMessage(g_hWnd, WM_KEYDOWN, VK_F5, 0);
    SendWindowMessage(g_hWnd, WM_COMMAND, IDM_LOAD, 0);
    EXPECT_EQ(dialogs.modes.size(), 0u);
    g_bInDialog = 0;
    SendWindowMessage(g_hWnd, WM_KEYDOWN, VK_F5, 0);
    SendWindowMessage(g_hWnd, WM_KEYDOWN, VK_F6, 0);
    EXPECT_EQ(dialogs.modes, (std::vector<int>{FILEDIALOG_SAVE, FILEDIALOG_LOAD}));
}

TEST_F(MenuTest, FullScreenTestPlayAndDetachedMenus) {
    g_bTestPlay = 1;
    TearDown();
    SetUp();
    // SetUp cleared the flag and built a menu of three popups. The window and its menu are
    // therefore both destroyed and created again with the flag set, which gives the fourth popup
    // counted below.
    g_bTestPlay = 1;
    DestroyWindow(g_hWnd);
    MenuDestroy(g_hMenu);
    g_hWnd = CreateMainWindow();
    FullScreen(true);
    UpdateMenus();
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, IDM_FULLSCREEN), 1);
    EXPECT_EQ(MenuIsItemEnabled(g_hMenu, IDM_DEBUGWINDOW), 0);
    FullScreen(false);
    UpdateMenus();
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, IDM_FULLSCREEN), 0);
    EXPECT_EQ(MenuIsItemEnabled(g_hMenu, IDM_DEBUGWINDOW), 1);
    EXPECT_EQ(MenuGetItemCount(g_hMenu), 4);
    // F9 in a test play shows the hidden debug window and checks its item; again, hides it.
    ASSERT_EQ(CreateDebugWindow(0), 1);
    SendWindowMessage(g_hWnd, WM_KEYDOWN, VK_F9, 0);
    EXPECT_EQ(IsDebugWindowVisible(), 1);
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, IDM_DEBUGWINDOW), 1);
    SendWindowMessage(g_hWnd, WM_KEYDOWN, VK_F9, 0);
    EXPECT_EQ(IsDebugWindowVisible(), 0);
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, IDM_DEBUGWINDOW), 0);
    DestroyDebugWindow();
    // Full screen with a movie or text entry: the menu is taken away, nothing else changes.
    FullScreen(true);
    g_bMoviePlaying = 1;
    const int save = Save();
    UpdateMenus();
    EXPECT_EQ(WindowGetMenu(g_hWnd), 0u);
    EXPECT_EQ(Save(), save);
    g_bMoviePlaying = 0;
    // The movie flag is already off again, so text entry alone must keep the menu away.
    g_byInputMode = 1;
    UpdateMenus();
    EXPECT_EQ(WindowGetMenu(g_hWnd), 0u);
    g_byInputMode = 0;
    // Cleared first, so that the 1 read below can only come from the update that puts the menu
    // back.
    g_bMenuAttachedAgain = 0;
    UpdateMenus();
    EXPECT_EQ(WindowGetMenu(g_hWnd), g_hMenu);
    EXPECT_EQ(g_bMenuAttachedAgain, 1);
    // In a window a movie greys the full-screen item only.
    FullScreen(false);
    g_bMoviePlaying = 1;
    UpdateMenus();
    EXPECT_EQ(WindowGetMenu(g_hWnd), g_hMenu);
    EXPECT_EQ(MenuIsItemEnabled(g_hMenu, IDM_FULLSCREEN), 0);
    g_bMoviePlaying = 0;
}

TEST_F(MenuTest, OutsideATestPlayTheDebugPopupStaysAway) {
    // Several updates in a row, so that a popup added or removed on each call would show in the
    // count. The -1 below is the answer for an item that does not exist.
    for (int i = 0; i < 3; ++i) UpdateMenus();
    EXPECT_EQ(MenuGetItemCount(g_hMenu), 3);
    EXPECT_EQ(MenuIsItemEnabled(g_hMenu, IDM_DEBUGWINDOW), -1);
}

TEST_F(MenuTest, SoundMenuAndCdDrives) {
    char text[64];
    UpdateMenus();
    EXPECT_EQ(MenuIsEnabledByPosition(g_hMenu, 2), 0);
    ASSERT_GT(MenuGetItemText(g_hMenu, IDM_SOUND, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), std::string("  静音\tF8"_cp936));
    EXPECT_EQ(MenuIsItemEnabled(g_hMenu, 40017), 1);  // the placeholder stays
    static int device;
    // The address of a plain int takes the place of the sound object. A pointer that is no longer
    // null is enough to enable the popup and change its label.
    g_lpDirectSound = &device;
    UpdateMenus();
    EXPECT_EQ(MenuIsEnabledByPosition(g_hMenu, 2), 1);
    ASSERT_GT(MenuGetItemText(g_hMenu, IDM_SOUND, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), std::string("声音OFF"_cp936));
    const MenuId drives = MenuGetSubMenu(MenuGetSubMenu(g_hMenu, 2), 1);
    ASSERT_NE(drives, 0u);
    EXPECT_EQ(MenuGetItemCount(drives), 0);
    // The flags are indexed by drive letter. The flagged drives get the items 40021 and 40022 in
    // letter order, and repeated updates must not add them again. With no drive chosen yet, the
    // first one is checked.
    g_CDDriveFlags['D'] = g_CDDriveFlags['E'] = 1;
    for (int i = 0; i < 3; ++i) UpdateMenus();
    EXPECT_EQ(MenuGetItemCount(drives), 2);
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, 40021), 1);
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, 40022), 0);
    ASSERT_GT(MenuGetItemText(g_hMenu, 40022, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "E");
    SelectCDDriveMenu(40022);
    // Drives are numbered from A as 0, so E is 4.
    EXPECT_EQ(g_nCDDrive, 4);
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, 40022), 1);
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, 40021), 0);
    UpdateMenus();
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, 40022), 1);
    SelectCDDriveMenu(40017);  // outside the drive items: nothing changes
    EXPECT_EQ(g_nCDDrive, 4);
    // The chosen drive disappears, so the check mark falls back to the first drive left, D.
    g_CDDriveFlags['E'] = 0;
    UpdateMenus();
    EXPECT_EQ(MenuIsItemChecked(g_hMenu, 40021), 1);
}

// ---------------------------------------------------------------- brackets

TEST_F(MenuTest, ModalBracketsNestWithoutCatchUpOrSound) {
    ResetStandInsForTest();
    BeginModal();
    EXPECT_EQ(GetFrameTimerState().nPauseDepth, 1);
    BeginModal();
    EXPECT_EQ(GetFrameTimerState().nPauseDepth, 2);
    EndModal();
    EXPECT_EQ(GetFrameTimerState().nPauseDepth, 1);
    // Set just before the outer EndModal, which has to clear it; otherwise the 10 s, about 600
    // frames, could be made up in a burst.
    g_bFrameCatchUp = 1;
    ClockAdvance(10000);  // a dialog held for 10 s
    EndModal();
    EXPECT_EQ(GetFrameTimerState().nPauseDepth, 0);
    EXPECT_EQ(g_bFrameCatchUp.load(), 0);
    // Without a display nothing is made ready.
    EXPECT_EQ(g_bDxgReady, 0);
    // Neither opening nor closing a bracket may touch the sound, so these counters must still be
    // at the zero they were reset to.
    for (const char* sound : {"SoundStopAllChannels", "StopAllSoundChannels", "ToggleSound"})
        EXPECT_EQ(StandInCallCount(sound), 0u) << sound;
}

TEST_F(MenuTest, TextEntryBracketsInAWindowAndInFullScreen) {
    for (bool full : {false, true}) {
        FullScreen(full);
        WindowMessage drop{};
        // Empties the queue, so that the timer message found later can only come from this round.
        while (PeekWindowMessage(&drop, 0, 0, 0, PEEK_REMOVE)) {
        }
        ResetFrameTimerForTest();
        UpdateMenus();
        ASSERT_EQ(WindowGetMenu(g_hWnd), g_hMenu);
        // Starts at 1 so that both changes show: BeginTextInput turns it off and EndTextInput
        // turns it on again.
        g_bFlipEnabled = 1;
        BeginTextInput(1, static_cast<uint8_t>(1));
        EXPECT_EQ(WindowIsInputMethodEnabled(g_hWnd), 1);
        EXPECT_EQ(g_byInputMode, 1);
        EXPECT_EQ(g_bFlipEnabled, 0);
        EXPECT_EQ(GetFrameTimerState().nPauseDepth, 1);
        EXPECT_EQ(WindowGetMenu(g_hWnd) == 0, full) << full;
        // Starts at 2 to show that EndTextInput takes the lock down by one step, to 1, and does
        // not clear it.
        g_nFullscreenLock = 2;
        EndTextInput();
        EXPECT_EQ(g_bFlipEnabled, 1);
        EXPECT_EQ(GetFrameTimerState().nPauseDepth, 0);
        EXPECT_EQ(g_nFullscreenLock, 1u);
        EXPECT_EQ(WindowIsInputMethodEnabled(g_hWnd), 0);
        EXPECT_EQ(g_byInputMode, 0);
        WindowMessage msg{};
        // Exactly one timer message with wParam 0 is expected, so the second peek has to come back
        // empty.
        ASSERT_EQ(PeekWindowMessage(&msg, g_hWnd, WM_TIMER, WM_TIMER, PEEK_REMOVE), 1);
        EXPECT_EQ(msg.wParam, 0u);
        EXPECT_EQ(PeekWindowMessage(&msg, g_hWnd, WM_TIMER, WM_TIMER, PEEK_REMOVE), 0);
        // In full screen the menu comes back only with the next UpdateMenus.
        EXPECT_EQ(WindowGetMenu(g_hWnd) == 0, full);
    }
}

// Enter in the string input ends it through the shell's bracket: the frame timer runs again and one
// timer message is queued.
TEST_F(MenuTest, EnterEndsAStringInputThroughTheBracket) {
    MainTop(TASKFRAME_EVENT, 113);
    // The current hooks are copied and one entry is replaced, so the rest of the engine behaves as
    // before. The old set goes back at the end of the test.
    ENGINEHOOKS engine = g_EngineHooks;
    engine.lpfnEndTextInput = EndTextInput;
    const ENGINEHOOKS previous = SetEngineHooks(engine);
    ASSERT_EQ(CreateActionPool(), 1);
    auto* s = reinterpret_cast<ACTSTRINPUT*>(CreateAction(ACTST_STRINPUT));
    ASSERT_NE(s, nullptr);
    s->nMax = 10;
    s->nTask = -1;
    // Opens the bracket that Enter has to close. Without it there would be no pause to end and no
    // input mode to clear.
    BeginTextInput(1, static_cast<uint8_t>(1));
    WindowMessage drop{};
    while (PeekWindowMessage(&drop, 0, 0, 0, PEEK_REMOVE)) {
    }
    // An ordinary character is added to the text and leaves the task waiting in 113; character 13
    // moves it on to 112.
    OnInputChar('a');
    EXPECT_STREQ(s->szText, "a");
    EXPECT_EQ(g_lpMainTask->dwState, 113u);
    OnInputChar(13);
    EXPECT_EQ(g_lpMainTask->dwState, 112u);
    EXPECT_EQ(g_byInputMode, 0);
    EXPECT_EQ(GetFrameTimerState().nPauseDepth, 0);
    WindowMessage msg{};
    EXPECT_EQ(PeekWindowMessage(&msg, g_hWnd, WM_TIMER, WM_TIMER, PEEK_REMOVE), 1);
    EXPECT_EQ(PeekWindowMessage(&msg, g_hWnd, WM_TIMER, WM_TIMER, PEEK_REMOVE), 0);
    SetEngineHooks(previous);
    FreeActionPool();
}

// ---------------------------------------------------------------- dialogs

TEST_F(MenuTest, DialogsRunInsideTheirBracketWithThePressesRemoved) {
    DialogAnswerer dialogs;
    // Key and button messages queued before the dialog must not reach it, so the first four are
    // expected to vanish. The last three must survive in their order.
    for (uint32_t m : {WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, kMButtonDblClk, WM_CHAR, WM_MOUSEMOVE, WM_TIMER})
        PostWindowMessage(g_hWnd, m, 0, 0);
    struct Seen {
        // Filled while the dialog is open. The callback captures nothing, so it gets this struct
        // through context; nested starts at -1 to tell a callback that never ran from a refused
        // dialog, which answers 0.
        std::vector<uint32_t> queued;
        int nested;
        std::vector<std::string> calls;
        FakeBracket* bracket;
    } seen{{}, -1, {}, &bracket};
    dialogs.context = &seen;
    dialogs.onAsk = [](void* c) {
        auto* s = static_cast<Seen*>(c);
        WindowMessage msg{};
        while (PeekWindowMessage(&msg, 0, 0, 0, PEEK_REMOVE)) s->queued.push_back(msg.uMsg);
        // Copied at this moment to show which bracket calls come before the dialog. The two
        // closing calls may appear only in the full list checked afterwards.
        s->calls = s->bracket->Calls();
        // An auto-repeated F5 while the dialog is open opens nothing.
        s->nested = SaveGameDialog();
        return 0;
    };
    const std::string cwd = std::filesystem::current_path().string();
    // A cancelled save must leave the game state as it was, and the working directory too.
    const GameSnapshot before = TakeSnapshot();
    EXPECT_EQ(SaveGameDialog(), 0);  // cancelled
    EXPECT_EQ(seen.queued, (std::vector<uint32_t>{WM_CHAR, WM_MOUSEMOVE, WM_TIMER}));
    EXPECT_EQ(seen.nested, 0);
    EXPECT_EQ(dialogs.modes.size(), 1u);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"BeginModal", "InDialog(1)", "Flip(1)"}));
    // The dialog flag goes down before the modal bracket ends. The refused nested call adds no
    // entry of its own.
    EXPECT_EQ(bracket.Calls(), (std::vector<std::string>{"BeginModal", "InDialog(1)", "Flip(1)", "InDialog(0)", "EndModal"}));
    EXPECT_EQ(dialogs.filters.back(), "资料档案(*.sav)");
    EXPECT_TRUE(TakeSnapshot() == before);
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST_F(MenuTest, ChosenNamesGetTheDefaultExtensionAndLoadBack) {
    DialogAnswerer dialogs;
    // "slot1" has no extension and is written as "slot1.sav", while "a.bak" keeps its own. The
    // load then asks for the completed name.
    dialogs.answers = {tree.Host("slot1"), tree.Host("a.bak"), tree.Host("slot1.sav")};
    EXPECT_EQ(SaveGameDialog(), 1);
    EXPECT_TRUE(tree.Exists("slot1.sav"));
    EXPECT_EQ(SaveGameDialog(), 1);
    EXPECT_TRUE(tree.Exists("a.bak"));
    EXPECT_EQ(LoadGameDialog(), 1);
    EXPECT_EQ(dialogs.modes, (std::vector<int>{FILEDIALOG_SAVE, FILEDIALOG_SAVE, FILEDIALOG_LOAD}));
    // Later dialogs start in the folder of the last file saved or loaded.
    ASSERT_EQ(dialogs.folders.size(), 3u);
    // The first dialog has no earlier file to follow, so its folder is left unchecked.
    EXPECT_EQ(dialogs.folders[1], tree.Host());
    EXPECT_EQ(dialogs.folders[2], tree.Host());
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// ---------------------------------------------------------------- the bar in full screen

int CountQueued(uint32_t uMsg) {
    std::vector<WindowMessage> kept;
    WindowMessage msg{};
    int n = 0;
    while (PeekWindowMessage(&msg, 0, 0, 0, PEEK_REMOVE)) {
        if (msg.uMsg == uMsg) ++n;
        else kept.push_back(msg);
    }
    // Runs after the queue is empty; posting back inside the loop above would hand it the same
    // messages again without end. The order among the kept messages stays the same.
    for (const WindowMessage& m : kept) PostWindowMessage(m.hWnd, m.uMsg, m.wParam, m.lParam);
    return n;
}

void Pump() {
    // Showing, hiding and resizing widgets can raise further events, so one round may not be
    // enough. Each round ends early when nothing is left and otherwise takes about 10 ms.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(MenuTest, TheBarShowsInFullScreenOnlyWhenAsked) {
    WindowShow(g_hWnd, 1);
    QMenuBar* bar = MenuGetBar(g_hMenu);
    ASSERT_NE(bar, nullptr);
    QWidget* game = DisplayWindowWidget(WindowGetDisplay(g_hWnd));
    ASSERT_NE(game, nullptr);
    // In a window the client stays 640x480 below the bar.
    WindowRect client{};
    ASSERT_EQ(WindowGetClientRect(g_hWnd, &client), 1);
    EXPECT_EQ(client.bottom - client.top, 480);
    EXPECT_GE(game->y(), bar->height());
    DisplayWindowSetFullscreen(WindowGetDisplay(g_hWnd), true);
    Pump();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(game->y(), 0);
    // Remembered to show that the bar later appears over the picture without moving or resizing
    // it.
    const QRect picture = game->geometry();
    Pump();
    // Drops menu-loop messages left from before, so the count after the Alt key starts from zero.
    CountQueued(WM_ENTERMENULOOP);
    SendWindowMessage(g_hWnd, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
    SendWindowMessage(g_hWnd, WM_SYSKEYUP, VK_MENU, static_cast<int64_t>(0xC0380001u));
    Pump();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->y(), 0);
    EXPECT_EQ(game->geometry(), picture);  // no relayout
    EXPECT_EQ(WindowIsInMenuMode(g_hWnd), 1);
    EXPECT_EQ(CountQueued(WM_ENTERMENULOOP), 1);
    // A second pair changes nothing.
    SendWindowMessage(g_hWnd, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
    SendWindowMessage(g_hWnd, WM_SYSKEYUP, VK_MENU, static_cast<int64_t>(0xC0380001u));
    Pump();
    // Menu mode is already on, so another press and release of Alt must not announce it a second
    // time.
    EXPECT_EQ(CountQueued(WM_ENTERMENULOOP), 0);
    // Leaving: the popup closes (Escape), the loop ends and the bar hides.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Pump();
    // One exit message matches the one entry message, although Alt was pressed twice.
    EXPECT_EQ(CountQueued(WM_EXITMENULOOP), 1);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(WindowIsInMenuMode(g_hWnd), 0);
    DisplayWindowSetFullscreen(WindowGetDisplay(g_hWnd), false);
    Pump();
    EXPECT_TRUE(bar->isVisible());
    // Back in a window the bar takes its own space again, and the client height must return to 480
    // without losing the bar's height.
    ASSERT_EQ(WindowGetClientRect(g_hWnd, &client), 1);
    EXPECT_EQ(client.bottom - client.top, 480);
}

}  // namespace
