// GameMain and GameIdleUpdate on fixture games.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"
#include "media/wave_player.h"
#include "platform/message_box.h"
#include "platform/sys_clock.h"
#include "display/prim_buffer.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "presentation/message_page.h"
#include "presentation/screen_composition.h"
#include "presentation/standins.h"
#include "platform/file_dialog.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/screen_builder.h"
#include "tests/support/temp_tree.h"

namespace {

// State of the main task once the clock has opened the command input. Many tests expect it as the
// sign that an event has ended and the clock has taken over within the same frame.
constexpr uint32_t kPanelWaits = 5;

std::mutex g_logLock;
std::vector<std::string> g_log;
// Stores a copy of the text, one entry per call, which is what LogCount counts.
void LogSink(const char* lpText) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log.emplace_back(lpText);
}

// Switches and counters behind the hooks of the fixture: the tests set g_testPlay and
// g_onBackground, while GameMain changes g_modalDepth and g_inDialog through its hooks.
int g_testPlay = 0;
int g_modalDepth = 0;
int g_inDialog = 0;
void (*g_onBackground)() = nullptr;

// Fixture that runs GameMain on small games built in memory and written to a temporary file. SetUp
// installs a scripted clock, a log sink and hooks; Load or LoadEvent then creates the buffers and
// leaves the main task in its start state. Tests with several rows call TearDown and SetUp
// themselves for a fresh engine, so the two must stay repeatable.
class GameMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClockUseScripted(50000);
        ResetAppExitForTest();
        ResetGameMainForTest();
        ResetStandInsForTest();
        g_log.clear();
        g_testPlay = 0;
        g_modalDepth = 0;
        g_inDialog = 0;
        g_onBackground = nullptr;
        m_previousSink = SetDebugLogSink(LogSink);
        // Value-initialised, so a hook that is not assigned below is null.
        GAMEMAINHOOKS hooks{};
        hooks.lpfnIsTestPlay = [] { return g_testPlay; };
        hooks.lpfnBeginModal = [] { ++g_modalDepth; };
        hooks.lpfnEndModal = [] { --g_modalDepth; };
        hooks.lpfnSetInDialog = [](int b) { g_inDialog = b; };
        m_previousHooks = SetGameMainHooks(hooks);
        ENGINEHOOKS engine{};
        engine.lpfnUpdateBackgroundTimeWeather = [] {
            // Lets a test run code in the middle of a frame; without a callback the hook does
            // nothing.
            if (g_onBackground) g_onBackground();
        };
        engine.lpfnChangeScrn = [](uint32_t n) { ChangeScrn(n); };
        m_previousEngine = SetEngineHooks(engine);
        g_Input = INPUTSTATE{};
    }
    void TearDown() override {
        // The hooks and the sink go back before the buffers are freed, so nothing during the
        // freeing reaches this fixture's hooks.
        SetGameMainHooks(m_previousHooks);
        SetEngineHooks(m_previousEngine);
        SetDebugLogSink(m_previousSink);
        ResetGameMainForTest();
        FreeActionPool();
        FreeTaskBuffers();
        FreePlayData();
        FreeGameFileData();
        for (VBUFFER& list : g_EventList) FreeBuffer(&list);
        FreeWorkBuffers();
        ResetAppExitForTest();
        ClockUseReal();
        g_Input = INPUTSTATE{};
    }
    // A game whose event 0 is made of the commands; the start mode of the settings.
    void Load(gamefile::Builder& b) {
        if (b.Sys().startDate == 0) HaltingClock(b);
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        InitGameClock();
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        g_lpMainTask->dwState = TASKST_START;
    }
    // The clock of these games stops at once: every hour of every day opens the command input,
    // which waits in its running state (kPanelWaits) for an icon that is never hit.
    static void HaltingClock(gamefile::Builder& b) {
        // The end lies months after the start, so a game that reaches the clock stops at the
        // command input and not at the end of its period.
        b.Sys().startDate = gamefile::Date(2001, 4, 1);
        b.Sys().startTime = gamefile::Time(8, 0);
        b.Sys().endDate = gamefile::Date(2001, 12, 31);
        b.Sys().endTime = gamefile::Time(23, 59);
        screens::ScreenSet set;
        screens::WaitingPanel(b, set);
        set.Apply(b);
    }
    // The start event number is 0 even when bEvent is false; the settings then name an event that
    // was not added, which is the case without a start event. The event is named "start" so that
    // the log can show whether it ran.
    void LoadEvent(uint32_t startMode, std::vector<gamefile::Command> commands, bool bEvent = true) {
        gamefile::Builder b;
        b.Title("t");
        b.Sys().startMode = startMode;
        b.Sys().startEvent = 0;
        if (bEvent) {
            gamefile::Event e;
            e.name = "start";
            e.commands = std::move(commands);
            b.AddEvent(0, e);
        }
        Load(b);
    }
    // A command with nothing but its code set. The tests use it as one that does not wait, so the
    // interpreter goes straight on to the next command.
    static gamefile::Command Comment() {
        gamefile::Command c;
        c.code = 0x1070;
        return c;
    }
    size_t LogCount(const char* text) const {
        size_t n = 0;
        // Adds 1 for a log entry that contains the text, however often the text occurs in it.
        for (const std::string& l : g_log) n += l.find(text) != std::string::npos;
        return n;
    }
    // The tree and the box recorder are members, so they outlive the TearDown and SetUp calls
    // inside a test. Load writes to the same file name again, and boxes add up over the rows,
    // which is why tests compare with an earlier count.
    TempTree m_tree;
    MessageBoxRecorder boxes;
    DEBUGLOGSINK m_previousSink = nullptr;
    GAMEMAINHOOKS m_previousHooks{};
    ENGINEHOOKS m_previousEngine{};
};

// The main task's state alone cannot tell whether the start event ran, since modes 2 and 7 both
// end at the command input. The log entry with the event's name makes the difference.
TEST_F(GameMainTest, StartModesInTheFirstFrame) {
    struct Row {
        uint32_t mode;
        bool event;
        uint32_t state;  // after the first GameMain
        bool hidden, started;
        int result = 1;
    } rows[] = {
        {0, true, 303, false, false},          // the title, waiting at its buttons
        // The start event ran whole, then the clock opened the command input (parts shown).
        {2, true, kPanelWaits, false, true},
        {16, true, TASKST_GAMEOVER, true, true, 0},  // start event only: the clock ends the game
        {2, false, kPanelWaits, false, false}, // no start event: the clock
        {7, true, kPanelWaits, false, false},  // another mode: the clock
    };
    for (const Row& r : rows) {
        // The framework has already called SetUp, so a row tears down first and then sets up. The
        // last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        LoadEvent(r.mode, {Comment()}, r.event);
        EXPECT_EQ(GameMain(), r.result) << r.mode;
        EXPECT_EQ(g_lpMainTask->dwState, r.state) << r.mode;
        EXPECT_EQ(g_bHidePartsA != 0 && g_bHidePartsB != 0 && g_bHidePartsC != 0, r.hidden) << r.mode;
        EXPECT_EQ(LogCount("start\n") == 1, r.started) << r.mode;
        EXPECT_EQ(g_bStartEventOnly, r.mode == 16 ? 1 : 0);
        // The counter moves only in a frame that returns 1, so the mode that ends the game at once
        // leaves it at 0.
        EXPECT_EQ(g_dwFrameCounter, r.result == 1 ? 1u : 0u);
    }
}

// One GameMain must run the whole event and go on to the clock; a limit on commands per frame
// below 1000 would leave the task in another state.
TEST_F(GameMainTest, AThousandCommandsThatGoOnRunInOneFrame) {
    LoadEvent(2, std::vector<gamefile::Command>(1000, Comment()));
    EXPECT_EQ(GameMain(), 1);
    EXPECT_EQ(g_lpMainTask->dwState, kPanelWaits);
}

TEST_F(GameMainTest, WaitCountsLetTheNextCommandRunLater) {
    for (uint16_t count : {0, 1, 5}) {
        TearDown();
        SetUp();
        LoadEvent(7, {Comment()});
        // Start mode 7 does not run the event, so it is put on the stack by hand and the wait is
        // then set on top of it.
        CallEvent(0);
        g_lpMainTask->dwState = TASKST_WAIT;
        g_lpMainTask->wWaitCount = count;
        int frames = 0;
        while (g_lpMainTask->dwState == TASKST_WAIT && frames < 20) {
            GameMain();
            ++frames;
        }
        // The count is used up before the frame that goes on: 0 ends in the first frame, 1 in the
        // second and 5 in the sixth. That last frame also runs the remaining command and reaches
        // the command input. The limit of 20 keeps a wait that does not end from hanging the test.
        EXPECT_EQ(frames, count + 1) << count;
        EXPECT_EQ(g_lpMainTask->dwState, kPanelWaits);
    }
}

// Unlike the plain wait, a count of 3 ends here in the third frame, not the fourth, and the task
// stops at the event state, so the next command is left for a later frame.
TEST_F(GameMainTest, KeyWaitEndsByCountDecideOrTrigger) {
    struct Row {
        uint16_t count;
        uint8_t skippable;
        bool decide, trigger;
        int framesToEnd;  // 0: still waiting after 10 frames
    } rows[] = {
        {3, 0, false, false, 3},
        {0, 1, true, false, 1},
        {5, 0, true, false, 5},   // decide without the skippable byte does not end it
        {0, 0, false, false, 0},  // no count, not skippable: waits for the trigger
        {0, 0, false, true, 1},
    };
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        LoadEvent(7, {Comment()});
        CallEvent(0);
        g_lpMainTask->dwState = TASKST_KEYWAIT;
        g_lpMainTask->wWaitCount = r.count;
        g_lpMainTask->byWaitSkippable = r.skippable;
        if (r.decide) g_Input.pressed = INPUT_DECIDE;
        int frames = 0;
        while (g_lpMainTask->dwState == TASKST_KEYWAIT && frames < 10) {
            // The trigger is a byte in the top frame of the task's stack, not part of the input
            // state, so it works with no count and without the skippable byte.
            if (r.trigger) GetTopFrame(g_lpMainTask)->byKeyPressed = 1;
            GameMain();
            ++frames;
        }
        if (r.framesToEnd == 0) {
            EXPECT_EQ(g_lpMainTask->dwState, TASKST_KEYWAIT);
        } else {
            EXPECT_EQ(frames, r.framesToEnd) << r.count;
            EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
            // The end of a wait clears both fields, or a later key wait would inherit them.
            EXPECT_EQ(g_lpMainTask->wWaitCount, 0);
            EXPECT_EQ(g_lpMainTask->byWaitSkippable, 0);
        }
    }
}

// The target lies 21 ticks ahead of the start: 16 up to the wrap and 5 after it. Comparing the two
// numbers directly would end the wait at once, because 0xFFFFFFF0 is greater than 5. At 4 one tick
// is still missing, and at 5 the wait ends.
TEST_F(GameMainTest, TimerWaitEndsAcrossTheClockWrap) {
    LoadEvent(7, {Comment()});
    CallEvent(0);
    ClockSet(0xFFFFFFF0u);
    g_lpMainTask->dwState = TASKST_TIMERWAIT;
    g_lpMainTask->dwTimerTarget = 0x00000005u;
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_TIMERWAIT);
    ClockSet(0x00000004u);
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_TIMERWAIT);
    ClockSet(0x00000005u);
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
}

// Indexed by the handle, which is the number 0 or 1 cast to a pointer and is not to be
// dereferenced.
int g_signalled[2];
int g_closed[2];
int IsSignalled(void* h) { return g_signalled[reinterpret_cast<intptr_t>(h)]; }
// Counts the calls, so a handle closed twice would show as 2.
void CloseWait(void* h) { ++g_closed[reinterpret_cast<intptr_t>(h)]; }

// The main task waits on handle 0 and async slot 3 on handle 1. Finishing the second load first
// shows that one task's completion neither ends nor closes the other's. Since handle 0 is a null
// pointer, the main task's wait also shows that a null handle does not count as having no
// completion.
TEST_F(GameMainTest, EachTaskPollsItsOwnLoadCompletion) {
    gamefile::Builder b;
    b.Title("t");
    b.Sys().startMode = 7;
    gamefile::Event e;
    e.name = "e";
    e.commands = {Comment()};
    b.AddEvent(0, e);
    b.AddEvent(1, e);
    Load(b);
    CallEvent(0);
    StartAsyncEvent(3, 1);
    TASK* slot = GetAsyncTask(3);
    ASSERT_TRUE(IsTaskInUse(slot));
    g_signalled[0] = g_signalled[1] = 0;
    g_closed[0] = g_closed[1] = 0;
    g_lpMainTask->dwState = TASKST_LOADWAIT;
    slot->dwState = TASKST_LOADWAIT;
    SetTaskLoadWait(g_lpMainTask, LOADWAIT{IsSignalled, CloseWait, reinterpret_cast<void*>(0)});
    SetTaskLoadWait(slot, LOADWAIT{IsSignalled, CloseWait, reinterpret_cast<void*>(1)});
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_LOADWAIT);
    EXPECT_EQ(slot->dwState, TASKST_LOADWAIT);
    g_signalled[1] = 1;  // only the slot's load is done
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_LOADWAIT);
    EXPECT_EQ(slot->dwState, TASKST_EVENT);
    EXPECT_EQ(g_closed[1], 1);
    // A finished wait must also be taken off the task, or the next load wait would poll a handle
    // that is already closed.
    EXPECT_FALSE(HasTaskLoadWait(slot));
    g_signalled[0] = 1;
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
    EXPECT_EQ(g_closed[0], 1);
    // Without a completion the wait ends at once.
    g_lpMainTask->dwState = TASKST_LOADWAIT;
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
}

// The event runs in slot 2 and its first command stops slot 2, so the task is cleared while the
// interpreter is still working on it. The command after the stop is there to be run by mistake if
// the interpreter does not notice.
TEST_F(GameMainTest, AParallelEventThatStopsItsOwnSlotLetsTheProgramGoOn) {
    gamefile::Builder b;
    b.Title("t");
    b.Sys().startMode = 7;
    gamefile::Event main;
    main.name = "main";
    main.commands = {Comment()};
    b.AddEvent(0, main);
    gamefile::Event stopper;
    stopper.name = "stopper";
    gamefile::Command stop;
    stop.code = 0x1F01;
    stop.U32(4, 2);
    stopper.commands = {stop, Comment()};
    b.AddEvent(1, stopper);
    Load(b);
    StartAsyncEvent(2, 1);
    ASSERT_TRUE(IsTaskInUse(GetAsyncTask(2)));
    EXPECT_EQ(GameMain(), 1);
    EXPECT_FALSE(IsTaskInUse(GetAsyncTask(2)));
    EXPECT_EQ(GetAsyncTask(2)->dwState, 0u);  // nothing set on the cleared slot
    EXPECT_EQ(g_dwAppExit.load(), 0u);
    EXPECT_EQ(GameMain(), 1);
}

TEST_F(GameMainTest, AnExitRequestedDuringTheFrameEndsItWithZero) {
    LoadEvent(2, {Comment(), Comment()});
    // Requests the exit from inside the frame, through the background hook. GameMain must then
    // return 0 without counting the frame, and a further call must return 0 as well.
    g_onBackground = [] { AppExit(0); };  // called at the event's start
    EXPECT_EQ(GameMain(), 0);
    EXPECT_EQ(g_dwAppExit.load(), 1u);  // no further request
    EXPECT_EQ(g_dwFrameCounter, 0u);
    EXPECT_EQ(GameMain(), 0);
    EXPECT_EQ(g_dwAppExit.load(), 1u);
}

// The left and top edges belong to a button, the right and bottom ones do not. The start button
// takes x from 160 to 479 and y from 312 to 359; the load button takes y from 372 to 419, tested
// at x 300.
TEST_F(GameMainTest, TitleButtonsHitTestTheirRectangles) {
    struct Row {
        int x, y;
        bool start, load;
    } rows[] = {
        {160, 312, true, false},  {159, 312, false, false}, {479, 359, true, false},
        {480, 359, false, false}, {479, 360, false, false}, {300, 372, false, true},
        {300, 419, false, true},  {300, 371, false, false}, {300, 420, false, false},
    };
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        LoadEvent(0, {Comment()});
        DialogAnswerer dialogs;
        // The first frame only brings the title to its waiting state; the click has to come in a
        // later one. The dialog recorder is new for each row, so its count covers that row alone.
        GameMain();
        ASSERT_EQ(g_lpMainTask->dwState, 303u);
        g_Input.x = r.x;
        g_Input.y = r.y;
        g_Input.pressed = INPUT_DECIDE;
        GameMain();
        EXPECT_EQ(g_lpMainTask->dwState == kPanelWaits, r.start) << r.x << "," << r.y;
        EXPECT_EQ(dialogs.Count(FILEDIALOG_LOAD) == 1, r.load) << r.x << "," << r.y;
    }
}

TEST_F(GameMainTest, TheTitleTimeOutMovieThatDoesNotStartIsNeverTriedAgain) {
    gamefile::Builder b;
    b.Title("t");
    b.Sys().startMode = 0;
    b.Sys().patches.push_back({848, gamefile::Bytes{1}});                         // time-out: movie
    // A movie file (kind 1) whose file number names no file: the movie does not start, no box.
    b.Sys().patches.push_back({852, gamefile::Bytes{0, 0, 0, 0, 1, 0, 0, 0}});
    Load(b);
    // One frame to set up the title, then 1800 to run down its time-out. Afterwards the task is
    // still in the title's waiting state, with the failure remembered.
    for (int i = 0; i < 1 + 1800; ++i) GameMain();
    EXPECT_EQ(g_bTitleMovieFailed, 1);
    EXPECT_EQ(g_lpMainTask->dwState, 303u);
    EXPECT_TRUE(boxes.Boxes().empty());
    // A fresh title (as after a game) counts down again but does not try the movie.
    g_lpMainTask->dwState = 305;
    for (int i = 0; i < 1801; ++i) GameMain();
    EXPECT_EQ(g_bTitleMovieFailed, 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Both answers are scripted for the one question that a game over in a test play asks. Yes
// restarts the game within the same GameMain, which returns 1; no requests an exit without an
// error and returns 0.
TEST_F(GameMainTest, GameOverInATestPlayAsksAndRestartsOrEnds) {
    for (int answer : {MSGBOX_ANSWER_YES, MSGBOX_ANSWER_NO}) {
        TearDown();
        SetUp();
        g_testPlay = 1;
        LoadEvent(2, {Comment()});
        CallEvent(0);
        // A game over from inside an event leaves its frame on the stack.
        g_lpMainTask->dwState = TASKST_GAMEOVER;
        boxes.ScriptAnswers({answer});
        const size_t before = boxes.Boxes().size();
        const int r = GameMain();
        ASSERT_EQ(boxes.Boxes().size(), before + 1);
        EXPECT_EQ(boxes.Boxes()[before].strText, std::string("测试执行结束。要回到初始状态吗？\n"_cp936));
        EXPECT_EQ(boxes.Boxes()[before].dwStyle & MSGBOX_BUTTONMASK, MSGBOX_YESNO);
        // Back at 0, so a modal section that was begun has also been ended, and the in-dialog flag
        // is off again.
        EXPECT_EQ(g_modalDepth, 0);
        EXPECT_EQ(g_inDialog, 0);
        if (answer == MSGBOX_ANSWER_YES) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(g_dwAppExit.load(), 0u);
            // The first entry comes from the CallEvent above and the second from the restart.
            EXPECT_EQ(LogCount("start\n"), 2u);  // the start event ran again, once
            EXPECT_EQ(g_lpMainTask->dwState, kPanelWaits);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(g_dwAppExit.load(), 1u);
            EXPECT_EQ(AppExitFirstCodeWasError(), 0);
        }
    }
}

// An unknown state is logged in each frame and left as it is, so two frames give two entries. The
// halt state is a known one that stays too.
TEST_F(GameMainTest, InvalidAndHaltStatesStay) {
    LoadEvent(7, {Comment()});
    g_lpMainTask->dwState = 777;
    GameMain();
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, 777u);
    EXPECT_EQ(LogCount("GameMain：不正确的游戏模式 = 777\n"_cp936), 2u);
    g_lpMainTask->dwState = TASKST_HALT;
    GameMain();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_HALT);
}

TEST_F(GameMainTest, TheFrameEraseScreenSkipsThePanelHitTest) {
    LoadEvent(7, {Comment()});
    // The states from 200 to 203 must leave the panel alone, while 204 and the halt state test it
    // again.
    struct Row {
        uint32_t state;
        bool hitTested;
    } rows[] = {{200, false}, {201, false}, {203, false}, {202, false}, {204, true}, {TASKST_HALT, true}};
    // A hover byte of a panel button that nothing is under shows whether the hit test ran.
    ACTION* button = GetWidgetAction(5, 3, 0);
    ASSERT_NE(button, nullptr);
    for (const Row& r : rows) {
        // Set by hand before the frame: a hit test that finds nothing under the button clears it
        // to 0, and a skipped one leaves the 1.
        reinterpret_cast<ACTWIDGET*>(button)->byHover = 1;
        g_lpMainTask->dwState = r.state;
        // A state that goes back to the resume state then lands in halt, which stays put and
        // starts nothing further.
        g_nResumeTaskState = TASKST_HALT;
        GameMain();
        EXPECT_EQ(reinterpret_cast<ACTWIDGET*>(button)->byHover == 0, r.hitTested) << r.state;
    }
}

// The two flag values differ in bit 1 alone. Without that bit the transition frame is left out,
// but the sound channels still tick and the transition action is still present in modes 1 and 2.
// Mode 7 does neither.
TEST_F(GameMainTest, IdleUpdateByPlayMode) {
    LoadEvent(7, {Comment()});
    struct Row {
        uint32_t mode;
        uint32_t flags;
        uint32_t sound, transition;
        bool transitionAction;
    } rows[] = {
        {0, 0xFFFF, 1, 0, false}, {0, 0xFFFD, 1, 0, false}, {1, 0xFFFF, 1, 1, true}, {1, 0xFFFD, 1, 0, true},
        {2, 0xFFFF, 1, 1, true},  {2, 0xFFFD, 1, 0, true},  {3, 0xFFFF, 1, 0, false}, {3, 0xFFFD, 1, 0, false},
        {7, 0xFFFF, 0, 0, false}, {7, 0xFFFD, 0, 0, false},
    };
    // A stop waiting on a channel shows whether the channels ticked.
    int token = 0;
    g_lpDirectSound = &token;
    SNDCHNL* ch = GetSoundChannel(10);
    for (const Row& r : rows) {
        ResetStandInsForTest();
        // Without an empty list, the transition action from a row of mode 1 or 2 would still be
        // found in the rows after it.
        InitActionList();
        GetPlayData()->dwPlayMode = r.mode;
        ch->wState = SNDCHNL_STOPWAIT;
        ch->nDelay = 5;
        GameIdleUpdate(r.flags);
        // A tick takes the delay from 5 to 4, so the difference is 1 if the channels ran and 0 if
        // they did not.
        EXPECT_EQ(5 - ch->nDelay, static_cast<int>(r.sound)) << r.mode << " " << r.flags;
        // The transition frame of the empty action ends an unfinished transition (mode 1).
        EXPECT_EQ(GetPlayData()->dwPlayMode, r.mode == 1 && r.transition ? PLAYMODE_NORMAL : r.mode)
            << r.mode << " " << r.flags;
        EXPECT_EQ(FindAction(ACTST_TRANSITION) != nullptr, r.transitionAction) << r.mode;
    }
    ResetSoundChannelsForTest();
    g_lpDirectSound = nullptr;
}

}  // namespace

namespace {

// The protagonist screen without text fields shows its second page at once, waits for its
// confirmation and ends; without the screen's action it ends at once.
TEST_F(GameMainTest, ProtagonistScreenWithoutTextFieldsWaitsForItsConfirmation) {
    for (bool bAction : {true, false}) {
        SetUp();
        LoadEvent(7, {Comment()});
        auto* a = bAction ? reinterpret_cast<ACTPROFILEINPUT*>(CreateAction(ACTST_PROFILEINPUT)) : nullptr;
        if (a) {
            // The birthday is the only field asked for, so there is no text to enter and the
            // screen can go directly to its second page.
            a->dwFields = PROFILE_BIRTHDAY;
            a->bySecondPage = 1;
        }
        g_lpMainTask->dwState = 160;
        GameMain();
        if (bAction) {
            EXPECT_EQ(g_lpMainTask->dwState, 164u);
            EXPECT_EQ(a->byPage, 1);
            GameMain();
            EXPECT_EQ(g_lpMainTask->dwState, 164u);  // on page 1, not confirmed
            // Page 2 stands for the confirmation: with page 1 the state stays at 164, and with 2
            // the next frame moves on to 162.
            a->byPage = 2;
            GameMain();
        }
        EXPECT_EQ(g_lpMainTask->dwState, 162u) << bAction;
        // State 162 cleans up in its own frame: it deletes the action, so the pointer must not be
        // used from here on, and sets the normal play mode.
        GameMain();
        EXPECT_EQ(FindAction(ACTST_PROFILEINPUT), nullptr);
        EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_NORMAL);
        TearDown();
    }
}

// Starting an event takes the real pointer as the input's cursor only when there is a pointer:
// without a window the cursor stays where it was.
TEST_F(GameMainTest, EventStartKeepsTheCursorWithoutAPointer) {
    LoadEvent(7, {Comment()});
    // Both values differ from 0, so a cursor that was reset would show as well as one that was
    // moved.
    g_Input.x = 123;
    g_Input.y = 45;
    g_lpMainTask->dwState = TASKST_EVENTSTART;
    GameMain();
    EXPECT_EQ(g_Input.x, 123);
    EXPECT_EQ(g_Input.y, 45);
}

}  // namespace

namespace {

// A title screen whose frame does not fit on a full stack says so once and goes on with the clock,
// within the frame.
TEST_F(GameMainTest, ATitleOnAFullStackGoesOnWithTheClock) {
    LoadEvent(0, {Comment()});
    g_lpMainTask->nStackTop = TASK_STACK_MAX - 1;
    g_lpMainTask->dwState = 300;
    GameMain();
    // The title's box, then the command input's: its level would lie beyond the stack.
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    // States 300 to 305 belong to the title, so any other value shows that it was left. The single
    // clock entry in the log below shows that the clock ran within this same frame.
    EXPECT_TRUE(g_lpMainTask->dwState < 300 || g_lpMainTask->dwState > 305) << g_lpMainTask->dwState;
    EXPECT_EQ(LogCount("#--- 时刻确认 ---"_cp936), 1u);
    // Neither of the two failed pushes may move the stack top.
    EXPECT_EQ(g_lpMainTask->nStackTop, TASK_STACK_MAX - 1);
}

}  // namespace

namespace {

// The message states over the real backlog: the page at the position is typed, finished by skip,
// and turned or ended by decide.
class MessageStateTest : public GameMainTest {
protected:
    void SetUp() override {
        GameMainTest::SetUp();
        LoadEvent(7, {Comment()});
        CallEvent(0);
        ASSERT_EQ(InitMessageBuffers(), 1);
        ClearMessageBuffers();
    }
    void TearDown() override {
        // The skip switch is a global and would otherwise carry over into the next test if this
        // one stops early.
        g_bTextSkip = 0;
        FreeMessageBuffers();
        GameMainTest::TearDown();
    }
    // Two one-line pages (a window one line high), the last continued or not.
    void TwoPages(int32_t bContinue) {
        // The rectangle is 24 high, from 30 to 54, which holds one line; the line break in the
        // text therefore gives pages 0 and 1.
        const MSGRECT r{8, 30, 632, 54};
        LayoutMessage("ab\r\ncd", &r, 0, 2, 0, 0, 0, 0xFFFFFFFFu, nullptr, bContinue);
        ASSERT_EQ(g_Backlog.dwCount, 2u);
        CreateAction(ACTST_MESSAGE);
    }
    // The input lasts for one frame and is cleared afterwards, so a key does not reach the next
    // call. The first argument holds keys that have just been pressed, the second keys that are
    // held.
    void Frame(uint32_t pressed = 0, uint32_t current = 0) {
        g_Input.pressed = pressed;
        g_Input.current = current;
        GameMain();
        g_Input = INPUTSTATE{};
    }
};

TEST_F(MessageStateTest, StateFifteenTypesThePageAtThePositionUntilSkipped) {
    TwoPages(0);
    // Three ways to finish the page: 0 holds Ctrl, 1 turns on the text skip, and 2 lets the typing
    // run to its end.
    for (int how = 0; how < 3; ++how) {
        ResetPrimBuffer(&g_PrimBuffer);
        // Brings the page to a known finished state, then takes the shown counts back to 0, so
        // that the same page is typed again from the start on each pass.
        FinishMessagePage(GetBacklogPage(0));
        GetBacklogPage(0)->dwShownRuns = 0;
        PageRuns(GetBacklogPage(0))[0].dwShown = 0;
        g_lpMainTask->dwState = TASKST_MSGPAGE;
        Frame();
        EXPECT_EQ(g_lpMainTask->dwState, TASKST_MSGPAGE);  // not revealed yet
        if (how == 0) Frame(0, INPUT_CTRL);
        if (how == 1) {
            g_bTextSkip = 1;
            Frame();
            g_bTextSkip = 0;
        }
        if (how == 2) {
            for (int i = 0; i < 40 && g_lpMainTask->dwState == TASKST_MSGPAGE; ++i) {
                // Here the test advances the typing itself before each frame, and the frame has to
                // notice that the page is done. The limit of 40 ends the loop if it does not.
                AdvanceMessagePage(GetBacklogPage(0));
                Frame();
            }
        }
        EXPECT_EQ(g_lpMainTask->dwState, TASKST_MSGWAIT) << how;
        EXPECT_TRUE(IsMessagePageDone(GetBacklogPage(0)));
    }
}

TEST_F(MessageStateTest, StateTenTurnsThePageOrEndsTheMessage) {
    for (int32_t bContinue : {0, 1}) {
        // The previous pass leaves its pages in the backlog, and TwoPages requires a count of 2.
        ClearMessageBuffers();
        DeleteAction(ACTST_MESSAGE);
        TwoPages(bContinue);
        SetBacklogPosition(0);
        g_lpMainTask->dwState = TASKST_MSGWAIT;
        Frame(INPUT_DECIDE);
        EXPECT_EQ(g_lpMainTask->dwState, TASKST_MSGPAGE);
        EXPECT_EQ(GetBacklogPosition(), 1);
        // Goes straight to waiting on the last page without typing it. The next decide then ends
        // the message instead of turning a page.
        g_lpMainTask->dwState = TASKST_MSGWAIT;
        Frame(INPUT_DECIDE);
        EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
        // A continued message keeps its position on page 1 and its action, so that more text can
        // follow. One that is not continued moves the position to 2, past the last page, and
        // removes the action.
        if (bContinue) {
            EXPECT_EQ(GetBacklogPosition(), 1);
            EXPECT_NE(FindAction(ACTST_MESSAGE), nullptr);
        } else {
            EXPECT_EQ(GetBacklogPosition(), 2);
            EXPECT_EQ(FindAction(ACTST_MESSAGE), nullptr);
        }
    }
    // An empty backlog (a loaded inconsistency) ends the message.
    ClearMessageBuffers();
    g_lpMainTask->dwState = TASKST_MSGWAIT;
    Frame(INPUT_DECIDE);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
}

}  // namespace
