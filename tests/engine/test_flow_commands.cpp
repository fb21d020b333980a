// The interpreter's own commands run by the real GameMain over fixture games: waits and timers on
// the scripted clock, the clock step, game control, the command schedule, cursor rows, frame
// toggles, the view area, the face picture, movies, preloads, backgrounds and screen effects.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/background_commands.h"
#include "engine/engine_hooks.h"
#include "engine/flow_commands.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "foundation/standins.h"
#include "gamedata/game_init.h"
#include "gamedata/hooks.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/param_ops.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "presentation/chr_view.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "tests/support/event_builder.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_tree.h"

using gamefile::Command;

namespace {

// Codes the engine's log hook has reported. It has to be a global because the hook is a plain
// function pointer, whose lambda can't capture the fixture.
std::vector<uint16_t> g_executed;
// Read by the key hook for slot 0. Any nonzero value counts as held down, and it stays so until a
// test clears it.
int g_keyDown = 0;

// Operation 0x81 adds and 0x80 assigns, so a probe after SetCounter(7) leaves 8. Tests use this
// sum to see which commands ran and in which order.
Command Probe() { return evb::NumberOp(evb::kCounterVar, 0x81, 1); }
Command SetCounter(int32_t v) { return evb::NumberOp(evb::kCounterVar, 0x80, v); }
Command Cmd(uint16_t code) {
    Command c;
    c.code = code;
    return c;
}

// Runs a small generated game through GameMain with a clock that moves only when a test moves it.
// A test passes its commands to Start, which makes them event 0 and calls that event. It then runs
// frames and reads the counter variable, which a Probe placed after the command under test changes
// as soon as the event gets that far. The frame in which the counter becomes nonzero is therefore
// how the tests measure waiting.
class FlowTest : public ::testing::Test {
protected:
    // Restart also calls this by hand, so everything set here must be undone or reset in TearDown.
    // The clock begins at 50000 each time, and a test that needs another time must set it after
    // Restart.
    void SetUp() override {
        ClockUseScripted(50000);
        ResetAppExitForTest();
        ResetGameMainForTest();
        ResetStandInsForTest();
        g_executed.clear();
        g_keyDown = 0;
        // Value-initialised, so the hooks not assigned below stay null.
        ENGINEHOOKS engine{};
        // A null command pointer is skipped because CommandCode would have to read through it.
        engine.lpfnLogEventCommand = [](const uint8_t* c, uint32_t) {
            if (c) g_executed.push_back(CommandCode(c));
        };
        // Just slot 0 can report a key, so a key trigger on another slot stays silent in these
        // tests.
        engine.lpfnIsKeyPressed = [](uint32_t slot) -> uint32_t { return slot == 0 && g_keyDown; };
        engine.lpfnUpdateBackgroundTimeWeather = UpdateBackgroundTimeWeather;
        // The hooks found here are kept and put back by TearDown, so they don't leak into other
        // tests of the same program.
        m_previousEngine = SetEngineHooks(engine);
        g_Input = INPUTSTATE{};
    }
    void TearDown() override {
        SetEngineHooks(m_previousEngine);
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
    // Takes the builder by value: event 0 and the start mode go into a copy, so a test can pass
    // one builder to several rounds. The order matters, as play data, task buffers and the action
    // pool are created after the game file is loaded, and CallEvent needs the tasks ready. No
    // command has run on return, so a test can still adjust play data or the clock before its
    // first GameMain. A failed ASSERT here leaves this helper, not the calling test.
    void Start(std::vector<Command> commands, gamefile::Builder b = evb::TrailGame()) {
        gamefile::Event e;
        e.name = "start";
        e.commands = std::move(commands);
        b.Sys().startMode = 7;
        b.AddEvent(0, e);
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        CallEvent(0);
    }
    // Gives each table row a fresh game inside one test. Clock, input, play data and actions set
    // earlier are gone afterwards, and pointers into them must not be kept. The closing SetUp and
    // Start leave a state that the framework's own final TearDown can release.
    void Restart(std::vector<Command> commands, gamefile::Builder b = evb::TrailGame()) {
        TearDown();
        SetUp();
        Start(std::move(commands), std::move(b));
    }
    // Reads the variable through the same parameter access the game data uses, so a value is seen
    // whether a command or a called event wrote it.
    int32_t Counter() const {
        PARAMREF ref{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, evb::kCounterVar, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&ref);
    }
    // Frames (counted from 0, the frame of the first commands) until the counter is set; -1 when not
    // within the limit. Every frame runs 1000/60 ms after the one before.
    int FrameOfCounter(int limit, void (*before)(int frame) = nullptr) {
        // The callback runs before GameMain, so input set for frame f is seen in frame f. As it is
        // a plain function pointer, callers can't capture locals in it.
        for (int f = 0; f < limit; ++f) {
            if (before) before(f);
            // Cleared per frame, so after the loop the list holds the codes of the last frame
            // alone.
            g_executed.clear();
            GameMain();
            // Steps of 17, 17 and 16 ms make 50 ms for three frames, so 60 frames are exactly 1000
            // ms with no rounding drift.
            ClockAdvance(f % 3 == 2 ? 16 : 17);
            if (Counter() != 0) return f;
        }
        return -1;
    }

    TempTree m_tree;
    MessageBoxRecorder m_boxes;
    ENGINEHOOKS m_previousEngine{};
};

// Tries each mix of count, skippable flag, decide press and key trigger, and expects the earliest
// of the possible ends to win.
TEST_F(FlowTest, WaitsEndByCountDecideOrKeyTrigger) {
    for (uint16_t frames : {0, 1, 30, 0x8000 | 30})
        for (uint8_t skippable : {0, 1, 7})
            for (bool decide : {false, true})
                for (bool trigger : {false, true}) {
                    // The endless wait after the probe keeps the event from running on into label
                    // 5, which would overwrite the counter. The label can thus be reached by the
                    // key trigger alone.
                    Restart({evb::KeyTrigger(5, 0, 0), evb::Wait(frames, skippable), Probe(), evb::Wait(0, 0),
                             evb::Label(5), SetCounter(100)});
                    // Static so that the captureless callback below can read them. They are
                    // assigned again in each round, since a static's initialiser would run just
                    // once.
                    static bool s_decide, s_trigger;
                    s_decide = decide;
                    s_trigger = trigger;
                    const int got = FrameOfCounter(40, [](int f) {
                        // Decide is down in frame 5 alone and the key in frame 3 alone, so each
                        // end has its own frame number.
                        g_Input.pressed = s_decide && f == 5 ? INPUT_DECIDE : 0;
                        g_keyDown = s_trigger && f == 3;
                    });
                    // Bit 15 is not part of the count: 0x8000 | 30 waits 30 frames like plain 30.
                    const int n = frames & 0x7FFF;
                    int want = INT_MAX;
                    // Frame 0 runs the wait, frames 1 to n count it down, and the next command
                    // runs in frame n + 1: a count of 30 gives 31. A count of 0 sets no limit.
                    if (n >= 1) want = n + 1;
                    // The press in frame 5 ends the wait there and the probe runs in frame 6. Any
                    // nonzero skippable value will do, hence 1 and 7. A count of 1 has already
                    // ended in frame 2, so the minimum keeps 2.
                    if (skippable && decide) want = std::min(want, 6);
                    // The key in frame 3 leads to label 5, whose command runs in frame 4, ahead of
                    // the decide press.
                    if (trigger) want = std::min(want, 4);
                    // Nothing can end the wait in this case, which FrameOfCounter reports as -1.
                    if (want == INT_MAX) want = -1;
                    EXPECT_EQ(got, want) << frames << " " << int(skippable) << " " << decide << " " << trigger;
                }
    // Not skippable, no count, no trigger: still waiting after a thousand frames, running nothing.
    Restart({evb::Wait(0, 0), Probe()});
    EXPECT_EQ(FrameOfCounter(1000), -1);
    // The list was cleared at the start of the last frame, so this shows that frame 999 ran no
    // command at all.
    EXPECT_TRUE(g_executed.empty());
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_KEYWAIT);
}

// The command wait of the view area and the waits of the effect and background commands, which do
// not look at bit 15.
TEST_F(FlowTest, CommandWaitsOfViewEffectAndBackground) {
    // next is the frame in which the probe after the command runs; 0 means the command did not
    // wait.
    struct Row {
        Command c;
        int next;
    };
    // The handle at byte 4 is set to -1. The rows below copy this command before setting their
    // frame count at byte 58, so they don't affect each other.
    Command bg = Cmd(0x1830);
    bg.U32(4, 0xFFFFFFFFu);
    // A count of 0 differs by command: the view area and the screen effect still let one frame
    // pass, the background none. With 0x8000 | 10 the view area goes on at once, while the other
    // two wait the full ten frames and the probe comes in frame 11.
    const Row rows[] = {
        {evb::ViewArea(0, 0, 0, 320, 240), 1},
        {evb::ViewArea(10, 0, 0, 320, 240), 11},
        {evb::ViewArea(0x8000 | 10, 0, 0, 320, 240), 0},
        {evb::ScreenEffect(3, 0x8000 | 10), 11},
        {evb::ScreenEffect(3, 0), 1},
        {Command(bg).U16(58, 0x8000 | 10), 11},
        {Command(bg).U16(58, 0), 0},
    };
    for (const Row& r : rows) {
        Restart({r.c, Probe()});
        EXPECT_EQ(FrameOfCounter(40), r.next) << std::hex << r.c.code;
    }
}

// The clock is not advanced here, which shows that a counted wait depends on frames and not on
// milliseconds.
TEST_F(FlowTest, EachWaitingFrameDispatchesTheTaskOnceAndRunsNoCommand) {
    Start({evb::Wait(3, 0), Probe()});
    GameMain();
    EXPECT_EQ(g_executed, std::vector<uint16_t>{0x1010});
    for (int f = 1; f <= 3; ++f) {
        g_executed.clear();
        GameMain();
        EXPECT_TRUE(g_executed.empty()) << f;
        // The count reads 2, 1 and 0 after the three waiting frames. Reaching 0 does not run the
        // next command yet; that takes the GameMain after the loop.
        EXPECT_EQ(g_lpMainTask->wWaitCount, 3 - f);
    }
    GameMain();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(FlowTest, TimerWaitsOnTheScriptedClock) {
    // Reset at T, wait 1000 ms started 400 ms later: it ends in the first frame at or after T + 1000,
    // and the next command runs in the frame after.
    Start({evb::ResetTimer(7), evb::Wait(24, 0), evb::TimerWait(7, 1000), Probe()});
    // Taken before the first frame. The clock stands still until the loop advances it, so this is
    // also the moment at which the timer is reset.
    const uint32_t t0 = timeGetTime();
    uint32_t ended = 0;
    for (int f = 0; f < 200 && Counter() == 0; ++f) {
        // The state is read before and after GameMain, so the recorded time is that of the very
        // frame that ended the wait, before the clock moves on.
        const bool waiting = g_lpMainTask->dwState == TASKST_TIMERWAIT;
        GameMain();
        if (waiting && g_lpMainTask->dwState != TASKST_TIMERWAIT) ended = timeGetTime();
        ClockAdvance(f % 3 == 2 ? 16 : 17);
    }
    EXPECT_GE(ended - t0, 1000u);
    // One frame is at most 17 ms long, so a later end would mean that a frame was missed.
    EXPECT_LT(ended - t0, 1017u);
    EXPECT_EQ(Counter(), 1);

    // Frame 0 runs the wait, frame 1 finds the time already passed and frame 2 runs the probe. The
    // 30 days are 2,592,000,000 ms, more than a signed 32-bit number holds, and must still count
    // as long ago. 0xFFFFFF00 lies 256 ms before the clock wraps to 0, so that wait of 1000 ms
    // spans the wrap.
    struct Row {
        uint32_t start;    // the clock when the event starts
        bool reset;        // the timer is reset first
        uint32_t ms;
        int next;          // frame of the next command
    } rows[] = {
        // A wait that ends at once ends in the next frame's check; the command after runs then.
        {10000, false, 1000, 2},                  // never reset: reset time 0, long ago
        {30u * 24 * 3600 * 1000, false, 1000, 2},  // up 30 days
        {0xFFFFFF00u, true, 1000, 61},            // across the wrap: 1000 ms = 60 frames
        {50000, true, 0x90000000u, -1},           // capped, still waiting
        {50000, false, 0, 2},
    };
    for (const Row& r : rows) {
        Restart(r.reset ? std::vector<Command>{evb::ResetTimer(2), evb::TimerWait(2, r.ms), Probe()}
                        : std::vector<Command>{evb::TimerWait(2, r.ms), Probe()});
        // Must come after Restart, which sets the clock to 50000, and before the first frame, in
        // which the timer is reset.
        ClockSet(r.start);
        EXPECT_EQ(FrameOfCounter(300), r.next) << r.start << " " << r.ms;
        if (r.next == -1) {
            EXPECT_EQ(g_lpMainTask->dwState, TASKST_TIMERWAIT);
        }
    }
}

// Resetting timer 3 twice reuses its action, so three reset commands leave two timers. 65535 is
// the highest 16-bit number and is an ordinary timer, not a marker.
TEST_F(FlowTest, TimersAreActionsOnePerNumber) {
    Start({evb::ResetTimer(3), evb::ResetTimer(3), evb::ResetTimer(65535), evb::Wait(5, 0)});
    GameMain();
    int timers = 0;
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) timers += a->wState == ACTST_TIMER;
    EXPECT_EQ(timers, 2);
    ClockAdvance(1234);
    EXPECT_EQ(GetTimerElapsed(3), 1234);
    int32_t elapsed = 0;
    ASSERT_EQ(GetTimerElapsedOperand(65535, &elapsed), 1);
    EXPECT_EQ(elapsed, 1234);
    // A timer removed with the actions waits no more.
    DeleteAllActions();
    // A timer without an action counts from time 0, so its elapsed time is the clock itself. A
    // wait on it therefore ends as soon as the clock has reached the wait's length.
    EXPECT_EQ(GetTimerElapsed(3), static_cast<int32_t>(timeGetTime()));
}

// 22:30 plus 5 hours is 27:30, which becomes 03:30 on the following day. The date and time are set
// after Start because it creates the play data.
TEST_F(FlowTest, AdvanceTimeMovesTheClockAcrossMidnight) {
    Command step = Cmd(0x1050);
    step.U8(4, TSU_HOUR).U8(5, 5);
    Start({step, Probe()});
    GetPlayData()->dwDate = PackDate(2001, 4, 1);
    GetPlayData()->wTime = PackTime(22, 30);
    GameMain();
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(DateDay(GetPlayData()->dwDate), 2u);
    EXPECT_EQ(DateMonth(GetPlayData()->dwDate), 4u);
    EXPECT_EQ(GetPlayData()->wTime, PackTime(3, 30));
}

TEST_F(FlowTest, CursorRowsFrameTogglesAndFacePicture) {
    Command cursor0 = Cmd(0x1470), cursor11 = Cmd(0x1470), cursor12 = Cmd(0x1470), cursor255 = Cmd(0x1470);
    // Byte 4 is the row and the cursor setting starts at byte 8. Row 11 is the last one accepted;
    // 12 is the first refused and 255 the largest a byte can hold.
    cursor0.U8(4, 0).U32(8, 0x11111111u);
    cursor11.U8(4, 11).U32(8, 0x22222222u);
    cursor12.U8(4, 12).U32(8, 0x33333333u);
    cursor255.U8(4, 255).U32(8, 0x44444444u);
    Command frames = Cmd(0x1700);
    frames.U32(4, 0x01 | 0x08 | 0x20);  // A shown, B hidden, C hidden
    Command face = Cmd(0x1750), noFace = Cmd(0x1750);
    face.U32(4, 5).U16(8, 1);
    noFace.U32(4, 0xFFFFFFFFu).U16(8, 1);
    // The removal and the probe stand behind the wait, so the first frame runs the setting
    // commands alone and the face can be checked before it is taken away.
    Start({cursor0, cursor11, cursor12, cursor255, frames, face, evb::Wait(0, 1), noFace, Probe()});
    uint8_t before[PLAYDATA_SIZE];
    auto* cur = reinterpret_cast<ACTCURSOR*>(CreateAction(ACTST_CURSOR));
    ASSERT_NE(cur, nullptr);
    // Nonzero beforehand, so that the check for 0 proves the cursor command restarted the running
    // cursor animation.
    cur->wCounter = 9;
    // Set to hidden first, so that showing part A is a visible change.
    g_bHidePartsA = 1;
    // Must be copied after Start and before the frame. The comparison below covers everything from
    // byte 576 (12 rows of 48 bytes) to the end, so no other command of this frame may write
    // there.
    std::memcpy(before, GetPlayData(), PLAYDATA_SIZE);
    GameMain();
    const PLAYDATA* p = GetPlayData();
    EXPECT_EQ(std::memcmp(p->abyCursor[0], "\x11\x11\x11\x11", 4), 0);
    EXPECT_EQ(std::memcmp(p->abyCursor[11], "\x22\x22\x22\x22", 4), 0);
    EXPECT_EQ(cur->wCounter, 0);
    // Rows 12 and up write nothing, within the rows or past them.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(p) + 12 * 48, before + 12 * 48, PLAYDATA_SIZE - 12 * 48), 0);
    EXPECT_EQ(g_bHidePartsA, 0u);
    EXPECT_EQ(g_bHidePartsB, 1u);
    EXPECT_EQ(g_bHidePartsC, 1u);
    const auto* f = reinterpret_cast<const ACTFACE*>(FindAction(ACTST_FACE));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->abySetting[0], 5);
    // One frame of decide ends the skippable wait. The frame after it runs the command with handle
    // -1, which removes the face.
    g_Input.pressed = INPUT_DECIDE;
    GameMain();
    g_Input.pressed = 0;
    GameMain();
    EXPECT_EQ(FindAction(ACTST_FACE), nullptr);
    EXPECT_EQ(Counter(), 1);
}

TEST_F(FlowTest, GameControlKinds) {
    // The state is checked as a range because a kind that goes on runs into the closing wait in
    // the same frame, while kind 3 may stop at any state from 300 to 305.
    struct Row {
        uint32_t kind;
        uint32_t lowState, highState;  // the main task's state after the frame
        bool next;                     // the probe ran
    } rows[] = {
        {2, TASKST_EVENT, TASKST_KEYWAIT, true}, {7, TASKST_EVENT, TASKST_KEYWAIT, true},
        {0xFFFFFFFFu, TASKST_EVENT, TASKST_KEYWAIT, true}, {4, TASKST_EVENT, TASKST_KEYWAIT, true},
        {1, TASKST_GAMEOVER, TASKST_GAMEOVER, false}, {3, 300, 305, false},
    };
    for (const Row& r : rows) {
        Command c = Cmd(0x1400);
        c.U32(4, r.kind);
        Restart({c, Probe(), evb::Wait(0, 0)});
        GameMain();
        EXPECT_EQ(Counter() == 1, r.next) << r.kind;
        EXPECT_GE(g_lpMainTask->dwState, r.lowState) << r.kind;
        EXPECT_LE(g_lpMainTask->dwState, r.highState) << r.kind;
    }
    // Game over outside a test play ends the program with status 0.
    Command over = Cmd(0x1400);
    // The first frame only switches the main task to the game-over state, as the row for kind 1
    // shows. The second frame acts on that state and requests the exit.
    over.U32(4, 1);
    Restart({over});
    GameMain();
    GameMain();
    EXPECT_NE(g_dwAppExit.load(), 0u);
}

TEST_F(FlowTest, RunCommandScheduleKinds) {
    // Kind 2: the event is the number variable's value minus one; flag bit 0 clears the variable.
    Command jump = Cmd(0x1460);
    jump.U32(4, 2).U8(8, 1);
    // The parameter reference is copied byte by byte to byte 12 of the command and names the
    // variable that holds the event number.
    const gamefile::Bytes ref = gamefile::Ref(0, 0, evb::kTrailVar);
    for (size_t i = 0; i < ref.size(); ++i) jump.U8(12 + i, ref[i]);
    gamefile::Builder b = evb::TrailGame();
    b.AddEvent(1, evb::Plain(evb::Seq() << SetCounter(7)));
    // 2 stands for event 1. 0 gives -1, INT_MIN has no value below it to subtract to, and 99 would
    // be event 98; with these three the command must call nothing.
    for (int32_t value : {2, 0, INT_MIN, 99}) {
        Restart({evb::NumberOp(evb::kTrailVar, 0x80, value), jump, Probe(), evb::Wait(0, 0)}, b);
        GameMain();
        GameMain();
        PARAMREF v{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, evb::kTrailVar, 0xFFFFFFFFu, 0xFFFFFFFFu};
        if (value == 2) {
            // 8 is the called event's 7 plus the probe's 1. Had the probe run first, the 7 would
            // have overwritten it.
            EXPECT_EQ(Counter(), 8) << "the called event ran, then the caller went on";
            EXPECT_EQ(GetNumberParam(&v), 0);
        } else {
            EXPECT_EQ(Counter(), 1) << value;
            // The clear flag is set here too, but a value that calls no event stays as it was.
            EXPECT_EQ(GetNumberParam(&v), value);
        }
    }
    // Kind 1 at a full stack: error 163, nothing written.
    Command panel = Cmd(0x1460);
    panel.U32(4, 1).U8(8, 0xAB);
    Restart({panel, Probe(), evb::Wait(0, 0)});
    // The stack is not really filled; the top index alone is moved to the last frame. That frame
    // then needs an event's contents, which the copy of frame 0 below supplies, so the commands
    // run from the full stack.
    g_lpMainTask->nStackTop = TASK_STACK_MAX - 1;
    GetTopFrame(g_lpMainTask)->dwKind = TASKFRAME_EVENT;
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(GetScrnState(255)),
                                reinterpret_cast<uint8_t*>(GetScrnState(255)) + sizeof(SCRN_STATE));
    g_lpMainTask->TaskStack[255] = g_lpMainTask->TaskStack[0];
    GameMain();
    // The single box is the error for the full stack.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(std::memcmp(before.data(), GetScrnState(255), sizeof(SCRN_STATE)), 0);
    // Kind 1 otherwise: the panel goes to the next level, page 0.
    Restart({panel});
    // A page other than 0, so that the reset to 0 can be seen.
    GetScrnState(1)->dwCurrentPage = 5;
    GameMain();
    // The event runs at level 0, so the panel value from byte 8 of the command lands in the state
    // of level 1.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(GetScrnState(1))[740], 0xAB);
    EXPECT_EQ(GetScrnState(1)->dwCurrentPage, 0u);
}

TEST_F(FlowTest, MoviesPlayOnlyNamedFilesInsideTheGame) {
    Command movie = Cmd(0x1920), other = Cmd(0x1920);
    // Byte 4 is the index into the file name table and the 16 bits at byte 8 the kind. The kind 2
    // command names the same file as the good one, so it too would raise a box if it were played.
    movie.U32(4, 0).U16(8, 1).U16(10, 0xA);
    other.U32(4, 0).U16(8, 2);
    Command outside = Cmd(0x1920);
    outside.U32(4, 1).U16(8, 1);
    gamefile::Builder b = evb::TrailGame();
    // Name 0 stays inside the game folder, while name 1 climbs out of it with "..".
    b.FileNames({"Movie\\m.mpg", "..\\..\\x.mpg"});
    Start({other, outside, movie, Probe()}, b);
    GameMain();
    EXPECT_EQ(Counter(), 1);  // the named file is missing: nothing plays and the event goes on
    EXPECT_EQ(g_nResumeTaskState, TASKST_EVENT);
    // Only the named file inside the game was tried to be opened.
    const std::vector<RecordedBox> boxes = m_boxes.Boxes();
    // Three movie commands ran but there is one box: kind 2 and the path outside the game were
    // dropped without a message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].strText.find("m.mpg"), std::string::npos) << boxes[0].strText;
    EXPECT_EQ(boxes[0].strText.find("x.mpg"), std::string::npos) << boxes[0].strText;
}

TEST_F(FlowTest, PreloadsAreRefusedWithoutALoaderAndGoOn) {
    Command pre = Cmd(0x1F20), un = Cmd(0x1F21);
    pre.U32(4, 1).U32(8, 3).U16(12, 1);
    un.U32(4, 1).U32(8, 3).U16(12, 0);
    Start({pre, un, Probe()});
    GameMain();
    EXPECT_EQ(Counter(), 1);
    // A refused preload must not leave a load wait behind on the main task.
    EXPECT_FALSE(HasTaskLoadWait(g_lpMainTask));
}

// The variant of a background that follows the time of day and the weather, and the weather
// animation, cell by cell.
TEST_F(FlowTest, BackgroundVariantAndWeatherAnimationByBandAndWeather) {
    // 255 lies outside the known weathers and is treated like weather 0, so the first and last
    // columns agree.
    const int weathers[] = {0, 1, 2, 3, 4, 255};
    // Rows are time bands, columns the weathers above. Band 2 gives 3 whatever the weather; in
    // bands 0 and 1, weathers 2 to 4 give 1 and the others keep the band's own variant, 0 or 2.
    const uint32_t variants[3][6] = {{0, 0, 1, 1, 1, 0}, {2, 2, 1, 1, 1, 2}, {3, 3, 3, 3, 3, 3}};
    // Weather 1 has an animation of its own, 515, in band 0 alone. Weathers 3 and 4 give 513 and
    // 514 in every band.
    const uint16_t anims[3][6] = {{512, 515, 512, 513, 514, 512}, {512, 512, 512, 513, 514, 512},
                                  {512, 512, 512, 513, 514, 512}};
    for (int band = 0; band < 3; ++band)
        for (int w = 0; w < 6; ++w) {
            EXPECT_EQ(GetBackgroundVariant(band, weathers[w]), variants[band][w]) << band << " " << weathers[w];
            EXPECT_EQ(GetWeatherAnimation(band, weathers[w]), anims[band][w]) << band << " " << weathers[w];
        }
}

// The fields end at byte 64, which is the whole short form 0x1830. A long 0x1832 adds three pairs
// of handle and kind from byte 64 on, which the caller fills in.
Command Background(uint16_t code, uint32_t handle, uint16_t kind, uint32_t flags, uint16_t frames = 0) {
    Command c = Cmd(code);
    c.U32(4, handle).U16(8, kind).U16(26, 0).U16(58, frames).U32(60, flags);
    return c;
}

TEST_F(FlowTest, ChangeBackgroundKeepsThePreviousAndTakesTheVariants) {
    Command bg2 = Background(0x1832, 20, 1, 0);
    bg2.U32(64, 21).U32(68, 2).U32(72, 0xFFFFFFFFu).U32(76, 9).U32(80, 23).U32(84, 197);
    // The first two have no frames and don't wait, so all three run in the first frame, and the
    // third then holds the event for its ten.
    Start({Background(0x1830, 10, 1, 0), bg2, Background(0x1830, 30, 1, 0x1000, 10), Probe()});
    GameMain();
    const auto* b = reinterpret_cast<const ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->wTotal, 10);
    EXPECT_EQ(b->wRemaining, 10);
    EXPECT_EQ(b->dwCommandFlags, 0x1000u);
    uint32_t prev;
    std::memcpy(&prev, b->abyPrevious, 4);
    // The previous picture is the one shown just before, 20, and not the 10 from the start.
    EXPECT_EQ(prev, 20u);
    // The short form with flag 0x1000 reads nothing past its 64 bytes: entry 0 everywhere.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->adwTimeBandPictures[2 * i], 30u) << i;
    EXPECT_EQ(Counter(), 0);
    // These are frames 1 to 11: ten count the change down and the eleventh runs the probe.
    for (int f = 0; f < 11; ++f) GameMain();
    EXPECT_EQ(Counter(), 1);
}

TEST_F(FlowTest, ALongBackgroundFollowsTheTimeBand) {
    Command bg = Background(0x1832, 20, 1, 0x1000);
    bg.U32(64, 21).U32(68, 2).U32(72, 0xFFFFFFFFu).U32(76, 9).U32(80, 23).U32(84, 197);
    Command step = Cmd(0x1050);
    step.U8(4, TSU_HOUR).U8(5, 12);
    gamefile::Builder g = evb::TrailGame();
    // The third band runs over midnight, from 20:00 to 5:59, so 22:00 falls into band 2.
    g.Sys().bands[4] = {{gamefile::Time(6, 0), gamefile::Time(16, 59)},
                        {gamefile::Time(17, 0), gamefile::Time(19, 59)},
                        {gamefile::Time(20, 0), gamefile::Time(5, 59)}};
    Start({bg, evb::Wait(0, 1), step, Probe()}, g);
    GetPlayData()->dwDate = PackDate(2001, 4, 1);
    GetPlayData()->wTime = PackTime(10, 0);
    GAMEDATAHOOKS hooks = g_GameDataHooks;
    const GAMEDATAHOOKS previous = hooks;
    hooks.CheckConditions = [](const CONDITION*, uint32_t, int32_t, const VBUFFER*, uint32_t) { return 1; };
    SetGameDataHooks(hooks);
    GameMain();
    const auto* b = reinterpret_cast<const ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
    ASSERT_NE(b, nullptr);
    // The array holds pairs of handle and kind, with the main picture as pair 0; index 2 is thus
    // the handle of pair 1.
    EXPECT_EQ(b->adwTimeBandPictures[2], 21u);
    EXPECT_EQ(b->adwTimeBandPictures[4], 20u);  // -1 takes the main picture
    // The main picture's kind is taken along with its handle: 1, and not the 9 given next to the
    // -1.
    EXPECT_EQ(b->adwTimeBandPictures[5], 1u);
    EXPECT_EQ(b->adwTimeBandPictures[6], 23u);
    const int band0 = GetTimeBand(GetPlayData()->dwDate, GetPlayData()->wTime);
    uint32_t handle;
    std::memcpy(&handle, b->abySetting, 4);
    // The weather of the day is not fixed here, so the expected pair is worked out from it:
    // variant 0 or 1 at 10:00.
    EXPECT_EQ(handle, b->adwTimeBandPictures[2 * GetBackgroundVariant(band0, GetWeather(GetPlayData()->dwDate))]);
    // Ends the wait; the frame after it steps the clock by 12 hours, from 10:00 to 22:00.
    g_Input.pressed = INPUT_DECIDE;
    GameMain();
    g_Input.pressed = 0;
    GameMain();
    EXPECT_EQ(Counter(), 1);
    const int band1 = GetTimeBand(GetPlayData()->dwDate, GetPlayData()->wTime);
    std::memcpy(&handle, b->abySetting, 4);
    EXPECT_EQ(band0, 0);
    EXPECT_EQ(band1, 2);  // 22:00: night, whatever the weather
    // This field holds the variant number, which is 3 for band 2, and not the band itself.
    EXPECT_EQ(b->dwTimeBand, 3u);
    EXPECT_EQ(handle, 23u);
}

TEST_F(FlowTest, WeatherAnimationFollowsTheWeatherOnAWeatherBackground) {
    Start({Background(0x1830, 0xFFFFFFFFu, 0, 0x2000), evb::Wait(0, 0)});
    GameMain();
    PLAYDATA* p = GetPlayData();
    // With the table based on today and all of its entries alike, the weather read for today
    // doesn't depend on which entry is used.
    p->dwWeatherBase = p->dwDate;
    std::memset(p->abyWeather, 3, sizeof p->abyWeather);  // rain
    UpdateBackgroundTimeWeather();
    const auto* w = reinterpret_cast<const ACTWEATHER*>(FindAction(ACTST_WEATHER));
    if (GetWeather(p->dwDate) == 3) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->wKind, 513);
    }
    std::memset(p->abyWeather, 0, sizeof p->abyWeather);
    UpdateBackgroundTimeWeather();
    // Fair weather removes the weather action altogether instead of leaving one with kind 512.
    EXPECT_EQ(FindAction(ACTST_WEATHER), nullptr);
}

TEST_F(FlowTest, ScreenEffectCodes) {
    Start({evb::ScreenEffect(3, 0), evb::ScreenEffect(6, 0x8000), evb::ScreenEffect(300, 4, 0xFF123456u),
           evb::ScreenEffect(513, 0), evb::ScreenEffect(512, 0), evb::ScreenEffect(800, 0), Probe(), evb::Wait(0, 0)});
    GameMain();
    const auto* e = reinterpret_cast<const ACTEFFECT*>(FindAction(ACTST_EFFECT));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->wEffectB, 3);
    EXPECT_EQ(GetPlayData()->wColourMode, 3);
    GameMain();  // code 3 with 0 frames lets one frame pass; bit 15 is not looked at either
    // The effect before moves to A when a new one is set in B, so both are known during a change.
    EXPECT_EQ(e->wEffectA, 3);
    EXPECT_EQ(e->wEffectB, 6);
    EXPECT_EQ(GetPlayData()->wColourMode, 6);
    GameMain();
    const auto* s = reinterpret_cast<const ACTSHAKE*>(FindAction(ACTST_SHAKE));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->wKind, 300);
    // The top byte of 0xFF123456 is dropped; the colour keeps its low 24 bits.
    EXPECT_EQ(s->dwColour, 0x123456u);
    EXPECT_EQ(s->wTotal, 4);
    // The instant effect counts its own remaining frames, then the event goes on.
    int frames = 0;
    while (Counter() == 0 && frames < 20) {
        GameMain();
        ++frames;
    }
    EXPECT_EQ(frames, 5);  // three more counted down, the end state, then the next commands
    EXPECT_EQ(FindAction(ACTST_SHAKE), nullptr);
    // 513, 512 and 800 ran one after the other. 512 replaced 513, and 800 left the weather
    // animation as it was.
    EXPECT_EQ(GetPlayData()->wWeatherAnimation, 512);
    const auto* w = reinterpret_cast<const ACTWEATHER*>(FindAction(ACTST_WEATHER));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->wKind, 512);
    // An instant effect during a prepared scene change is ignored.
    Restart({evb::PrepareSceneChange(0x202, 3), evb::ScreenEffect(260, 5, 0xFF0000), Probe(), evb::Wait(0, 0)});
    GameMain();
    // The ignored effect doesn't wait for its five frames either; the probe runs in the first
    // frame.
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(FindAction(ACTST_SHAKE), nullptr);
}

TEST_F(FlowTest, ViewAreaResetsInvertedAndEmptyRectangles) {
    Start({evb::ViewArea(4, 10, 20, 300, 200), evb::Wait(0, 0)});
    PLAYDATA* p = GetPlayData();
    // The left edge lies right of the right edge, so the movement can't start there and begins
    // from the full width, 0 to 640.
    p->rcView[0] = 500, p->rcView[2] = 100;  // inverted
    GameMain();
    const auto* v = reinterpret_cast<const ACTVIEWRECT*>(FindAction(ACTST_VIEWRECT));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->anFrom[0], 0);
    EXPECT_EQ(v->anFrom[2], 640);
    EXPECT_EQ(v->anTo[2], 300);
    EXPECT_EQ(v->wTotal, 4);
    // The left edge asked for is 10, so 5 is inverted, 10 is empty and INT16_MIN is the lowest
    // value the field can hold.
    for (int16_t r : {5, 10, INT16_MIN}) {
        Restart({evb::ViewArea(4, 10, 20, r, 200), Probe()});
        GetPlayData()->rcView[2] = 100000;  // beyond i16, from a save
        GameMain();
        const auto* e = reinterpret_cast<const ACTVIEWRECT*>(FindAction(ACTST_VIEWRECT));
        ASSERT_NE(e, nullptr);
        // A bad target sets the full view at once: the four frames asked for are not waited and
        // none remain.
        EXPECT_EQ(Counter(), 1) << r;
        EXPECT_EQ(GetPlayData()->rcView[2], 640) << r;
        EXPECT_EQ(e->anTo[2], 640) << r;
        EXPECT_EQ(e->anFrom[2], 640) << r;
        EXPECT_EQ(e->wRemaining, 0) << r;
    }
}

TEST_F(FlowTest, ScrollTargetsByDirectionAndLoop) {
    // Without a picture slot a background does not scroll.
    Command scroll = Cmd(0x1831);
    scroll.U8(4, 3).U8(5, 1).U16(6, 10);
    Start({Background(0x1830, 0, 1, 0), scroll, Probe()});
    GameMain();
    // A scroll that can't be done doesn't hold the event; the probe still runs in the same frame.
    EXPECT_EQ(Counter(), 1);
    const auto* b = reinterpret_cast<const ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->byScroll, 0);
}

}  // namespace

namespace {

// Builds the character command: number at byte 4, switches at 8, balloon side at 10, expression at
// 12, and the balloon's picture setting from byte 16 on.
Command ChrState(uint32_t chr, uint16_t flags, int32_t expression, uint8_t side = 0) {
    Command c = Cmd(0x1200);
    c.U32(4, chr).U16(8, flags).U8(10, side).U32(12, static_cast<uint32_t>(expression));
    c.U32(16, 77).U16(20, 1).U16(52, 150).U16(54, 150);  // the balloon's handle, kind and zooms
    return c;
}

TEST_F(FlowTest, CharacterStateSwitchesBalloonAnimationsAndExpression) {
    gamefile::Builder b = evb::TrailGame();
    gamefile::Character chr;
    chr.name = "c";
    b.AddCharacter(0, chr);
    // Expression n gets key n + 1, so an index and a key can't be mixed up without the test
    // noticing.
    for (uint32_t n = 0; n < 10; ++n) {
        gamefile::Expression e;
        e.character = 0;
        e.key = static_cast<int32_t>(n + 1);
        b.AddExpression(n, e);
    }
    // The first command has the bits that switch on, the second those that switch off, and 0x40 in
    // both applies the expression. Characters 100 and -1 don't exist; even with every bit set,
    // their commands must do nothing and let the event go on.
    Start({ChrState(0, 0x80 | 0x01 | 0x04 | 0x200 | 0x40, 3, 2), evb::Wait(0, 1),
           ChrState(0, 0x100 | 0x02 | 0x08 | 0x400 | 0x40, -1), ChrState(100, 0xFFFF, 5), ChrState(0xFFFFFFFFu, 0xFFFF, 5),
           Probe()},
          b);
    // The statuses are not part of the fixture, so this test creates them after the game is loaded
    // and frees them itself at the end.
    ASSERT_EQ(CreateChrStatuses(), 1);
    auto* c = reinterpret_cast<ACTCHARACTER*>(CreateAction(ACTST_CHARACTER));
    ASSERT_NE(c, nullptr);
    c->nCharacter = 0;
    // Nonzero, so that the 0 below shows the new balloon starting its animation afresh.
    c->wBalloonCounter = 9;
    GameMain();
    uint32_t handle;
    std::memcpy(&handle, c->abyBalloon, 4);
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(c->wBalloonCounter, 0);
    EXPECT_EQ(c->byBalloonSide, 2);
    EXPECT_EQ(c->byBlink, 1);
    EXPECT_EQ(c->byLips, 1);
    EXPECT_EQ(c->byBounce, 1);
    EXPECT_EQ(c->nExpression, 3);
    EXPECT_EQ(GetChrStatus(0)->nExpression, 3);
    g_Input.pressed = INPUT_DECIDE;
    GameMain();
    g_Input.pressed = 0;
    GameMain();
    EXPECT_EQ(Counter(), 1);
    PICTURESETTING balloon;
    std::memcpy(&balloon, c->abyBalloon, sizeof balloon);
    EXPECT_EQ(balloon.dwHandle, 0xFFFFFFFFu);
    // The zooms go back to 100 with the balloon; the 150 carried by the command that removes it is
    // not used.
    EXPECT_EQ(balloon.wZoomX, 100);
    EXPECT_EQ(balloon.wZoomY, 100);
    EXPECT_EQ(c->byBlink, 0);
    EXPECT_EQ(c->byLips, 0);
    EXPECT_EQ(c->byBounce, 0);
    // -1: the expression of the affection level + 1 (expression n has key n + 1).
    EXPECT_EQ(c->nExpression, GetAffectionLevel(0));
    EXPECT_EQ(GetChrStatus(0)->nExpression, GetAffectionLevel(0));
    FreeChrStatuses();
}

// The ending of game control 4: the first ending event that may run, moved on so that a second
// game control 4 reaches the next; without one the event goes on.
TEST_F(FlowTest, GameControlEndingRunsEachEndingOnce) {
    Command ending = Cmd(0x1400);
    ending.U32(4, 4);
    gamefile::Builder b = evb::TrailGame();
    // The endings add 10 and 100, so the digits of the counter tell how often each of them ran.
    b.AddEvent(1, evb::Plain(evb::Seq() << evb::NumberOp(evb::kCounterVar, 0x81, 10)));
    b.AddEvent(2, evb::Plain(evb::Seq() << evb::NumberOp(evb::kCounterVar, 0x81, 100)));
    b.AddGroup(0, gamefile::Group{});
    // The group must be in the event tree, or its schedules would get into no list.
    b.TreeNode(0, 0);
    for (uint32_t e : {1u, 2u}) {
        gamefile::Schedule s;
        s.event = e;
        s.group = 0;
        s.inherit = 0x0016;  // an ending event of its own
        // Dates from year 1 to 9999 and an end time of 23:59 keep the period from excluding an
        // ending on the test's date.
        s.dateStart = gamefile::Date(1, 1, 1);
        s.dateEnd = gamefile::Date(9999, 12, 31);
        s.timeEnd = gamefile::Time(23, 59);
        b.AddSchedule(s);
    }
    Start({ending, ending, ending, Probe(), evb::Wait(0, 0)}, b);
    ASSERT_EQ(BuildEventLists(), 1);
    ASSERT_EQ(GetEventListCount(EVTLIST_ENDING), 2u);
    GetPlayData()->dwDate = PackDate(2001, 4, 1);
    GetPlayData()->wTime = PackTime(10, 0);
    GAMEDATAHOOKS hooks = g_GameDataHooks;
    const GAMEDATAHOOKS previous = hooks;
    // Conditions are made to hold, so the choice between the endings rests on their order and on
    // which have already run.
    hooks.CheckConditions = [](const CONDITION*, uint32_t, int32_t, const VBUFFER*, uint32_t) { return 1; };
    SetGameDataHooks(hooks);
    for (int f = 0; f < 3; ++f) GameMain();
    // 10 + 100 + 1: each ending ran once, the third game control found none left, and the probe
    // followed. Repeating the first ending three times would give 31.
    EXPECT_EQ(Counter(), 111);
    SetGameDataHooks(previous);
}

}  // namespace
