// The interpreter on the frame driver: jumps and calls, the end of an event by the frame below it,
// the skip rules, placeholders, unknown codes, the command wait and the faults that must not end
// the program or spin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/engine_hooks.h"
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "engine/map_screen.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/simple_event.h"
#include "presentation/action.h"
#include "tests/support/event_builder.h"
#include "tests/support/frame_driver.h"

using namespace evb;

namespace {

using P = std::pair<uint32_t, uint32_t>;

// Fixture for running events either by whole frames through the driver or by single
// ExecuteEventCommand calls. Trace turns the driver's recorded calls into (event, index) pairs, so
// the direct calls are checked through the task's own fields instead.
class InterpreterTest : public EngineTest {
protected:
    // The (event, index) pairs a task executed, in order (-1 the main task).
    std::vector<P> Trace(int task = -1) const {
        std::vector<P> t;
        for (const DriverCall& c : driver.calls)
            if (c.nTask == task) t.emplace_back(c.dwEvent, c.dwIndex);
        return t;
    }
    // Reads the event's done mark as a switch parameter, through a single reference of kind EVENT,
    // the way a condition in the game data would address it.
    bool EventDone(uint32_t event) const {
        PARAMREF ref{PARAMKIND_EVENT, PARAMADDR_SINGLE, 0, event, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetSwitchParam(&ref) != 0;
    }
};

// The done mark is set when the event starts, not when it ends. Two comments give three executed
// commands, as the event's closing command at index 2 counts too; it pops the last frame and
// leaves the task in the clock state.
TEST_F(InterpreterTest, EventStartedFromAnEmptyMainStackIsPushedAndMarkedDone) {
    ASSERT_EQ(Load(TrailGame().AddEvent(5, Plain(Seq() << Comment() << Comment()))), 1);
    EXPECT_FALSE(EventDone(5));
    EXPECT_EQ(driver.StartMainEvent(5), EVRET_STARTED);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENTSTART);
    EXPECT_EQ(g_lpMainTask->nStackTop, 0);
    EXPECT_TRUE(EventDone(5));
    EXPECT_EQ(g_lpMainTask->dwEventWord, 1u);
    EXPECT_EQ(g_lpMainTask->dwCommandWord, 0u);
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Trace(), (std::vector<P>{{5, 0}, {5, 1}, {5, 2}}));
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_CLOCK);
    EXPECT_EQ(driver.calls.back().nResult, EVRET_CLOCK);
    EXPECT_EQ(g_lpMainTask->dwEventWord, 0u);
}

// Mode 0 calls and comes back to the command after the jump, while mode 1 replaces the running
// event, so nothing of event 1 follows. Label -1 means the first command and -2 the closing one;
// other values are looked up as labels. In the last row flag value 4 selects the running event and
// the number 99 is ignored.
TEST_F(InterpreterTest, CallsAndJumpsByModeAndLabel) {
    // Event 1 jumps at index 1 (to event 2 or to its own label 7 at index 3).
    struct Row {
        const char* name;
        gamefile::Command jump;
        std::vector<P> trace;
    };
    const std::vector<Row> rows = {
        {"call, first command", Jump(0, 2, -1), {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"call, end command", Jump(0, 2, -2), {{1, 0}, {1, 1}, {2, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"jump to own label", Jump(1, 1, 7), {{1, 0}, {1, 1}, {1, 3}, {1, 4}}},
        {"jump away", Jump(1, 2, -1), {{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"own event by flag bit 2, reloaded", Jump(2, 99, 7, 4), {{1, 0}, {1, 1}, {1, 3}, {1, 4}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a newly set up engine, so the driver's recorded calls, the boxes and the
        // task stack hold nothing from the row before.
        TearDown();
        SetUp();
        ASSERT_EQ(Load(TrailGame()
                           .AddEvent(1, Plain(Seq() << Comment() << row.jump << Comment() << Label(7)))
                           .AddEvent(2, Plain(Seq() << Comment()))),
                  1);
        driver.StartMainEvent(1);
        ASSERT_TRUE(driver.RunFrame());
        EXPECT_EQ(Trace(), row.trace);
        EXPECT_EQ(g_lpMainTask->nStackTop, -1);
        EXPECT_EQ(BoxCount(), 0u);
    }
}

// A target that cannot be found must neither end the event nor leave anything on the stack.
// Whatever the reason, event 1 runs through all four of its commands, exactly one box appears and
// no exit is requested.
TEST_F(InterpreterTest, MissingJumpTargetsShowOneBoxAndTheNextCommandRuns) {
    const std::vector<gamefile::Command> jumps = {
        Jump(0, 2, 42),                      // label missing
        Jump(1, 2, 42),                      //
        Jump(1, 1, 42),                      // own event, no reload
        Jump(0, 0x7FFFFFFF, -1),             // no such event
        Jump(0, 0xFFFFFFFB, -1),             // -5
        JumpByVariable(0, kCounterVar, -1),  // the variable holds 0: event -1
    };
    for (size_t i = 0; i < jumps.size(); ++i) {
        SCOPED_TRACE(i);
        TearDown();
        SetUp();
        ASSERT_EQ(Load(TrailGame()
                           .AddEvent(1, Plain(Seq() << Comment() << jumps[i] << Comment()))
                           .AddEvent(2, Plain(Seq() << Comment()))),
                  1);
        driver.StartMainEvent(1);
        ASSERT_TRUE(driver.RunFrame());
        EXPECT_EQ(Trace(), (std::vector<P>{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
        EXPECT_EQ(BoxesOf(ERRID_JUMPTARGET), 1u);
        EXPECT_EQ(BoxCount(), 1u);
        EXPECT_EQ(g_dwAppExit.load(), 0u);
        // Buffer 0 belongs to the main task and must be empty again once the event has ended.
        EXPECT_EQ(g_GenEventBuffers[0].dwUsed, 0u);
    }
}

TEST_F(InterpreterTest, TheCallBeyondTheStackIsRefusedAndTheEventGoesOn) {
    // A chain of calls: event e calls e + 1; event 256 runs at depth 256, where its call is refused.
    gamefile::Builder b = TrailGame();
    // Event e runs at depth e, so event 256 fills the stack and its call to 257 has no room. Each
    // event has a comment after its call, which shows whether it went on once the call returned or
    // was refused.
    for (uint32_t e = 1; e <= 256; ++e) b.AddEvent(e, Plain(Seq() << Jump(0, e + 1, -1) << Comment()));
    b.AddEvent(257, Plain(Seq() << Comment()));
    ASSERT_EQ(Load(b), 1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(BoxesOf(ERRID_JUMPDEPTH), 1u);
    EXPECT_EQ(BoxCount(), 1u);
    bool ranComment = false, ran257 = false;
    for (const DriverCall& c : driver.calls) {
        // Index 1 of event 256 is the command right after the refused call. That it ran shows the
        // refusal was treated as a step and not as the end of the event.
        ranComment = ranComment || (c.dwEvent == 256 && c.dwIndex == 1);
        ran257 = ran257 || c.dwEvent == 257;
    }
    EXPECT_TRUE(ranComment);
    EXPECT_FALSE(ran257);
    // All 256 frames were popped again, so the refused call left no extra frame behind.
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
}

// When an event ends, the frame below decides what comes next. If the clock still matches the
// stamp in the frame, the saved state comes back; if the event moved the clock, command input and
// the map go to another state instead. The title frame leads to the title state.
TEST_F(InterpreterTest, EndOfAnEventByTheFrameBelow) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment()))), 1);
    PLAYDATA* play = GetPlayData();
    struct Row {
        uint32_t kind;
        bool moveClock;
        uint32_t state;
    };
    const std::vector<Row> rows = {
        {TASKFRAME_CMDINPUT, false, 5},
        {TASKFRAME_CMDINPUT, true, TASKST_CMDINPUT + 2},
        {TASKFRAME_MAP, false, 153},
        {TASKFRAME_MAP, true, TASKST_MAPSCREEN_END},
        {TASKFRAME_TITLE, false, TASKST_TITLE},
    };
    // The return to a map frame reopens the map itself, with no command and no push.
    const CALLMAPSCREENFN previous = SetCallMapScreenForTest([](const uint8_t* c, uint32_t scrn, int bPush) {
        // Records only a call without a command and without a push. Any other kind of call leaves
        // no entry, so the count checked below would miss it.
        if (!c && !bPush) s_hookCalls.push_back("CallMapScreen " + std::to_string(scrn));
        return 1;
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind * 10 + row.moveClock);
        InitTasks();
        s_hookCalls.clear();
        const uint32_t date = play->dwDate;
        TASK_FRAME f{};
        f.dwKind = row.kind;
        f.dwRestoreState = row.kind == TASKFRAME_CMDINPUT ? 5 : (row.kind == TASKFRAME_MAP ? 153 : 303);
        // The stamp keeps the date and time at which the frame was pushed. At the event's end it
        // is compared with the play data to tell whether time has passed.
        SetFrameStamp(&f, play->dwDate, play->wTime);
        ASSERT_EQ(PushTaskFrame(&f), 1);
        g_lpMainTask->dwState = TASKST_EVENT;
        // Pushes event 1 above the prepared frame. Its comment then returns EVRET_NEXT and its
        // closing command EVRET_DISPATCH, at which point the frame below has been handled.
        EXPECT_EQ(JumpEvent(1, -1, 0), EVRET_PUMP);
        if (row.moveClock) play->dwDate = gamefile::Date(2001, 4, 2);
        EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
        EXPECT_EQ(ExecuteEventCommand(), EVRET_DISPATCH);
        EXPECT_EQ(g_lpMainTask->dwState, row.state);
        // The command input and map frames stay on the stack at index 0, while the title frame is
        // taken off as well, leaving it empty.
        EXPECT_EQ(g_lpMainTask->nStackTop, row.kind == TASKFRAME_TITLE ? -1 : 0);
        if (row.kind == TASKFRAME_MAP && !row.moveClock) {
            EXPECT_EQ(std::count(s_hookCalls.begin(), s_hookCalls.end(), "CallMapScreen 0"), 1);
        }
        // The play data outlives InitTasks, so the date is put back; otherwise the next row would
        // start from the moved clock.
        play->dwDate = date;
    }
    // The hook is global and would otherwise stay in place for later tests.
    SetCallMapScreenForTest(previous);
}

// Slot 3 runs event 2 within the same frame in which the main event starts it. Afterwards the slot
// must match an empty task byte for byte, with nStackTop at -1 as in an unused one.
TEST_F(InterpreterTest, AParallelEventEndsItsSlot) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << RunParallel(3, 2) << Comment()))
                       .AddEvent(2, Plain(Seq() << Comment()))),
              1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrame());
    const TASK* slot = GetAsyncTask(3);
    TASK blank{};
    blank.nStackTop = -1;
    EXPECT_EQ(std::memcmp(slot, &blank, sizeof blank), 0);
    // Buffer 0 is the main task's, so slot n uses buffer n + 1: slot 3 has buffer 4.
    EXPECT_EQ(g_GenEventBuffers[4].dwUsed, 0u);
    EXPECT_EQ(log.Count(" # 并列事件(ID 03)结束\n"_cp936), 1u);
    EXPECT_EQ(Trace(3), (std::vector<P>{{2, 0}, {2, 1}}));
    EXPECT_EQ(driver.calls.back().nResult, EVRET_YIELD);
}

// Event 2 stops the very slot it runs in. The comment after the stop command must not run, because
// the slot no longer holds an event, and the main event must go on to its end untouched.
TEST_F(InterpreterTest, AParallelEventThatStopsItselfEndsOnlyItsOwnStep) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << RunParallel(4, 2) << Comment() << Comment()))
                       .AddEvent(2, Plain(Seq() << StopParallel(4) << Comment()))),
              1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrames(3));
    EXPECT_EQ(g_dwAppExit.load(), 0u);
    EXPECT_FALSE(IsTaskInUse(GetAsyncTask(4)));
    EXPECT_EQ(Trace(4), (std::vector<P>{{2, 0}}));
    // The stop command itself ends the slot's step.
    ASSERT_FALSE(driver.calls.empty());
    const auto stop = std::find_if(driver.calls.begin(), driver.calls.end(),
                                   [](const DriverCall& c) { return c.nTask == 4; });
    ASSERT_NE(stop, driver.calls.end());
    EXPECT_EQ(stop->wCode, EVCMD_STOP_PARALLEL);
    // The yield keeps the interpreter from fetching another command from a slot that was just
    // emptied, which would otherwise look like a task without a command.
    EXPECT_EQ(stop->nResult, EVRET_YIELD);
    EXPECT_EQ(Trace(), (std::vector<P>{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
}

// The slot is restarted from inside its own event. The trace goes from index 1 of event 2 to index
// 0 of event 3, so the comment at index 2 of the old event is dropped and the new event is not
// mistaken for a continuation.
TEST_F(InterpreterTest, RestartingTheOwnSlotGoesOnWithTheNewEvent) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << RunParallel(0, 2)))
                       .AddEvent(2, Plain(Seq() << Comment() << RunParallel(0, 3) << Comment()))
                       .AddEvent(3, Plain(Seq() << Comment()))),
              1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrames(2));
    EXPECT_EQ(Trace(0), (std::vector<P>{{2, 0}, {2, 1}, {3, 0}, {3, 1}}));
}

TEST_F(InterpreterTest, AnExitRequestStopsCommandsWithoutAskingAgain) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment() << Comment()))), 1);
    driver.StartMainEvent(1);
    // Sets the running state by hand, because the commands are executed here one at a time and not
    // by the driver.
    g_lpMainTask->dwState = TASKST_EVENT;
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    AppExit(0);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_GAMEOVER);
    const uint32_t exitValue = g_dwAppExit.load();
    // Once an exit is requested, each call yields before touching a command. The index stays at 1,
    // where the first comment left it, and the exit value is not written again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ExecuteEventCommand(), EVRET_YIELD);
    EXPECT_EQ(g_dwAppExit.load(), exitValue);
    EXPECT_EQ(g_lpMainTask->dwIndex, 1u);
}

// No event is started, so the main task has no command to fetch. The first call requests the exit
// and yields; the second finds the request already made and leaves the value alone, so a loop
// around it cannot spin on repeated requests.
TEST_F(InterpreterTest, ATaskWithoutCommandAsksToEndOnce) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment()))), 1);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_YIELD);
    EXPECT_EQ(g_dwAppExit.load(), 1u);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_YIELD);
    EXPECT_EQ(g_dwAppExit.load(), 1u);
}

// Returning to the title has to clear more than the running event: each parallel slot, each event
// buffer and the main stack are checked, whatever was in use before.
TEST_F(InterpreterTest, StartFromTitleFreesEverySlotAndBuffer) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << RunParallel(0, 2) << RunParallel(19, 2) << Comment()))
                       .AddEvent(2, Plain(Seq() << Comment()))),
              1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    EXPECT_TRUE(IsTaskInUse(GetAsyncTask(0)));
    EXPECT_TRUE(IsTaskInUse(GetAsyncTask(19)));
    // Buffer 7 is filled although no task was started in its slot, 6. The buffers must therefore
    // be emptied on their own account and not just along with slots in use.
    ASSERT_EQ(ReserveBuffer(&g_GenEventBuffers[7], 64), 1);
    g_GenEventBuffers[7].dwUsed = 64;
    EXPECT_EQ(StartFromTitle(), EVRET_DISPATCH);
    for (int32_t s = 0; s < static_cast<int32_t>(ASYNC_TASK_MAX); ++s) EXPECT_FALSE(IsTaskInUse(GetAsyncTask(s)));
    for (const VBUFFER& b : g_GenEventBuffers) EXPECT_EQ(b.dwUsed, 0u);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_TITLE);
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
    EXPECT_EQ(log.Count("#----- 从标题画面启动 -----\n"_cp936), 1u);
}

TEST_F(InterpreterTest, SkipRulesByTaskAndPlayMode) {
    // The probe command (with its block) stands at index 1 between comments.
    enum Outcome { kExecuted, kStepped, kSkippedBlock };
    struct Row {
        const char* name;
        std::vector<gamefile::Command> probe;
        // The expected outcome for each pairing of task and play mode. In the table below, a
        // parallel task skips messages, choices, scene changes, game control and the appear check
        // in each mode. The main task skips the first four in modes 1 and 2 only and runs the
        // appear check in all three. Conditions, switch operations and parallel starts run
        // everywhere.
        Outcome cell[2][3];  // [parallel][play mode 0, 1, 2]
    };
    const std::vector<gamefile::Command> choice = {BranchBegin(0x1000), ChoiceArm(0, 0), Comment(), BranchEnd(0x1000)};
    // A block here is the opening command, its content and the closing command. Skipping it has to
    // jump past the closing one, so that the content does not run on its own.
    const std::vector<gamefile::Command> scene = {Raw(0x1730), Comment(), Raw(0x1731)};
    const std::vector<gamefile::Command> conditions = {BranchBegin(0), BranchArm(0, 0), Comment(), BranchEnd(0)};
    const std::vector<Row> rows = {
        {"show message", {Raw(0x1001)}, {{kExecuted, kStepped, kStepped}, {kStepped, kStepped, kStepped}}},
        {"game control", {Raw(0x1400).U32(4, 2)}, {{kExecuted, kStepped, kStepped}, {kStepped, kStepped, kStepped}}},
        {"appear check", {Raw(0x1410)}, {{kExecuted, kExecuted, kExecuted}, {kStepped, kStepped, kStepped}}},
        {"choice block", choice,
         {{kExecuted, kSkippedBlock, kSkippedBlock}, {kSkippedBlock, kSkippedBlock, kSkippedBlock}}},
        {"scene change", scene,
         {{kExecuted, kSkippedBlock, kSkippedBlock}, {kSkippedBlock, kSkippedBlock, kSkippedBlock}}},
        {"conditions block", conditions, {{kExecuted, kExecuted, kExecuted}, {kExecuted, kExecuted, kExecuted}}},
        {"switch operation", {Raw(0x1100)}, {{kExecuted, kExecuted, kExecuted}, {kExecuted, kExecuted, kExecuted}}},
        {"run parallel", {RunParallel(-1, 0)}, {{kExecuted, kExecuted, kExecuted}, {kExecuted, kExecuted, kExecuted}}},
    };
    for (const Row& row : rows) {
        for (int parallel = 0; parallel < 2; ++parallel) {
            for (uint32_t mode = 0; mode < 3; ++mode) {
                SCOPED_TRACE(std::string(row.name) + (parallel ? " parallel" : " main") + " mode " +
                             std::to_string(mode));
                TearDown();
                SetUp();
                Seq s;
                s << Comment() << row.probe << Comment();
                ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(s))), 1);
                if (parallel) {
                    // Starts the event in slot 0 and makes that slot the active task, since
                    // ExecuteEventCommand works on g_lpActiveTask. In the main case no such switch
                    // is needed.
                    StartAsyncEvent(0, 1);
                    g_lpActiveTask = GetAsyncTask(0);
                } else {
                    driver.StartMainEvent(1);
                    g_lpMainTask->dwState = TASKST_EVENT;
                }
                // Set after the event has started but before its first command, so starting the
                // event does not depend on the mode under test.
                GetPlayData()->dwPlayMode = mode;
                ASSERT_EQ(ExecuteEventCommand(), EVRET_NEXT);  // the first comment
                const uint32_t before = g_lpActiveTask->dwIndex;
                const size_t logged = log.Lines().size();
                // The message command, when it runs, waits for its page.
                const bool message = row.probe[0].code == 0x1001 && row.cell[parallel][mode] == kExecuted;
                ASSERT_EQ(ExecuteEventCommand(), message ? EVRET_YIELD : EVRET_NEXT);
                const uint32_t after = g_lpActiveTask->dwIndex;
                // The index just past the probe. The choice block has four commands and begins at
                // 1, so its end is 5, the index of the last comment.
                const uint32_t blockEnd = before + static_cast<uint32_t>(row.probe.size());
                const bool single = row.probe.size() == 1;
                // kStepped and kSkippedBlock are told apart by the index: a stepped command moves
                // on by one, a skipped block lands on blockEnd. An executed block must land
                // anywhere but there, since its opening command only decides which way to go.
                switch (row.cell[parallel][mode]) {
                case kStepped:
                    EXPECT_EQ(after, before + 1);
                    EXPECT_EQ(log.Lines().size(), logged);  // no handler ran, not even a placeholder
                    break;
                case kSkippedBlock: EXPECT_EQ(after, blockEnd); break;
                case kExecuted:
                    if (single) {
                        EXPECT_EQ(after, before + 1);
                    } else {
                        EXPECT_NE(after, blockEnd);  // the block's decision entered or left it
                    }
                    if (single && row.probe[0].code != 0x1100 && row.probe[0].code != 0x1F00 && row.probe[0].code != 0x1410 &&
                        row.probe[0].code != 0x1400 &&
                        !message) {
                        EXPECT_EQ(log.Lines().size(), logged + 1);  // the placeholder's line
                    }
                    break;
                }
            }
        }
    }
}

// Only 0x1106 and 0x1234 are reported as unknown. 0x2080 is passed over silently, and 0x5070 has
// bit 14 set, so its code is 0x1070. All are stepped over, and the event runs to its closing
// command at index 5.
TEST_F(InterpreterTest, UnknownCodesAndRole80WordsAreSteppedOver) {
    ASSERT_EQ(Load(TrailGame().AddEvent(
                  1, Plain(Seq() << Raw(0x1106, 8) << Raw(0x1234, 8) << Raw(0x2080, 4) << Raw(0x5070, 8) << Comment()))),
              1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Trace(), (std::vector<P>{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));
    EXPECT_EQ(log.Count("[警告] 不正确的事件命令＜0x00001106＞\n"_cp936), 1u);
    EXPECT_EQ(log.Count("[警告] 不正确的事件命令＜0x00001234＞\n"_cp936), 1u);
    EXPECT_EQ(log.Count("[警告]"_cp936), 2u);  // flag bits 14-15 of 0x5070 are not part of the code
    EXPECT_EQ(g_dwAppExit.load(), 0u);
}

// Each probe adds its digit to the trail variable, so a single number shows both which commands
// ran and in what order. A 9 in it would mean that an arm ran whose condition does not hold.
TEST_F(InterpreterTest, TheTrailShowsWhichArmsAndCallsRan) {
    // Probes 1..6: the call runs 3 and 4 inside event 2; the conditions block takes arm 1 (5),
    // skipping arm 0 (9); the number block runs its otherwise arm (6).
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << Probe(1) << NumberOp(kCounterVar, 0x80, 4) << Probe(2)
                                                << Jump(0, 2, -1) << BranchBegin(0)
                                                << BranchArm(0, 0, NumberBelow(kCounterVar, 3)) << Probe(9)
                                                << BranchArm(0, 1, NumberBelow(kCounterVar, 5)) << Probe(5)
                                                << BranchEnd(0) << BranchBegin(0x200)
                                                << BranchArm(0x200, 0, Never()) << Probe(9) << BranchArm(0x200, 63)
                                                << Probe(6) << BranchEnd(0x200)))
                       .AddEvent(2, Plain(Seq() << Probe(3) << Probe(4)))),
              1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrame());
    // The counter is set to 4. It is not below 3, so arm 0 is passed over, but it is below 5, so
    // arm 1 runs probe 5. In the second block the first arm can never hold, which leaves the
    // otherwise arm with probe 6.
    EXPECT_EQ(Number(kTrailVar), 123456);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_CLOCK);
}

// While a scene change is prepared, a jump is handled differently by task. A parallel task yields
// and keeps its index, so it tries the same jump again later; the main task gets a warning in the
// log and goes on with the next command.
TEST_F(InterpreterTest, AJumpDuringAPreparedSceneChange) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << PrepareSceneChange(0x202, 4) << Jump(1, 2, -1) << Comment()))
                       .AddEvent(2, Plain(Seq() << Comment()))
                       .AddEvent(3, Plain(Seq() << Jump(1, 2, -1) << Comment()))),
              1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);  // the scene change is prepared
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_SCENEPREP);
    ASSERT_EQ(IsSceneChangePending(), 1);
    StartAsyncEvent(2, 3);
    g_lpActiveTask = GetAsyncTask(2);
    // Asking repeatedly must not wear the wait down: the index stays 0, so the jump itself is
    // still to be done.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ExecuteEventCommand(), EVRET_YIELD);  // waits for the next frame
    EXPECT_EQ(GetAsyncTask(2)->dwIndex, 0u);
    SelectMainTask();
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);  // refused and stepped over
    EXPECT_EQ(g_lpMainTask->dwEvent, 1u);
    // The jump stood at index 1. Index 2 in event 1 shows that it was passed over, not carried
    // out.
    EXPECT_EQ(g_lpMainTask->dwIndex, 2u);
    EXPECT_EQ(log.Count("[WARNING] event command 0x1060 refused while a scene change is prepared\n"), 1u);
    // The change executed and ended: the transition action goes, the parallel task's jump runs.
    DeleteAction(ACTST_TRANSITION);
    g_lpActiveTask = GetAsyncTask(2);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_PUMP);
    // The same command that only yielded before now loads event 2, as nothing is pending any more.
    EXPECT_EQ(GetAsyncTask(2)->dwEvent, 2u);
}

// Only the change variants (low byte 2 or more) of a transition that holds a setting are pending.
TEST_F(InterpreterTest, APendingSceneChangeIsAChangeVariant) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment()))), 1);
    EXPECT_EQ(IsSceneChangePending(), 0);
    auto* a = reinterpret_cast<ACTTRANSITION*>(GetAction(ACTST_TRANSITION));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(IsSceneChangePending(), 0);  // an empty work
    // Bit patterns with different high bytes show that only the low byte counts. 0x501 has low
    // byte 1 and is not pending, while 0x503 has 3 and is.
    for (uint16_t word : {0x100, 0x101, 0x201, 0x501, 0x102, 0x202, 0x503, 0x1FF}) {
        a->work.dwSetting = 1;
        a->work.setting.wKind = word;
        EXPECT_EQ(IsSceneChangePending(), (word & 0xFF) >= 2 ? 1 : 0) << std::hex << word;
    }
}

TEST_F(InterpreterTest, EventsSetTheCompositionOfTheirLevel) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment()))), 1);
    // A number other than 0 is put in first, so that the 0 found after the start shows the event
    // really set its level.
    GetScrnState(0)->dwScrn = 55;
    driver.StartMainEvent(1);
    EXPECT_EQ(GetScrnState(0)->dwScrn, 0u);  // no schedule and no previous composition
    EXPECT_EQ(std::count(s_hookCalls.begin(), s_hookCalls.end(), "ChangeScrn 0"), 1);
    EXPECT_EQ(GetCurrentScrnState(), GetScrnState(0));
    // Levels run from 0 to 255. One below and one above give null, so a caller must check the
    // result before using it.
    EXPECT_EQ(GetScrnState(-1), nullptr);
    EXPECT_EQ(GetScrnState(256), nullptr);
    InitTasks();
    // With the stack empty there is no level to take a composition from, so the current one is
    // null as well.
    EXPECT_EQ(GetCurrentScrnState(), nullptr);
}

// Names and strings belong to an event number, not to a place in loading order. Event 1 is left
// out and has an empty string list, which shows that a gap does not shift the texts of event 2.
TEST_F(InterpreterTest, EventTextsAreSelectedByTheEventNumber) {
    gamefile::Builder b = TrailGame();
    b.AddEvent(0, Plain(Seq() << Comment(), "zero"));
    b.AddEvent(2, Plain(Seq() << Comment(), "two"));
    gamefile::RawBlock lists;
    lists.count = 3;
    for (const auto& texts : std::vector<std::vector<std::string>>{{"a0", "a1"}, {}, {"c0", "c1", "c2"}}) {
        const gamefile::RawBlock inner = gamefile::StringList(texts);
        gamefile::Bytes item;
        // Reserves the item's size field. The size is known only once the strings are in place, so
        // it is written over this zero a few lines further down, just before the item joins the
        // list.
        gamefile::PutU32(item, 0, 0);
        gamefile::PutU32(item, 4, inner.count);
        gamefile::PutBytes(item, 8, inner.bytes);
        gamefile::PutU32(item, 0, static_cast<uint32_t>(item.size()));
        gamefile::PutBytes(lists.bytes, lists.bytes.size(), item);
    }
    b.Block(gamefile::kBlockEventStrings, lists);
    ASSERT_EQ(Load(b), 1);
    EXPECT_STREQ(GetEvtName(2), "two");
    EXPECT_STREQ(GetEvtName(1), "");
    // Numbers without an event give an empty text and not null, so callers can use the result as a
    // string directly.
    EXPECT_STREQ(GetEvtName(0x7FFFFFFF), "");
    EXPECT_STREQ(GetEvtRecordName(reinterpret_cast<const uint8_t*>(GetEvtRecord(0))), "zero");
    struct Row {
        int32_t event, id;
        std::string text;
    };
    // A set top bit in the id asks for a simple event's label by the remaining bits: 0x80000000 is
    // label 0, and 0x80000040 would be label 64, which gives an empty text. Ids past the event's
    // list, such as 3 for event 2 with its three strings, are empty too.
    const std::vector<Row> rows = {
        {2, 1, "c1"}, {0, 0, "a0"}, {2, 3, ""}, {2, -1, ""}, {1, 0, ""}, {9, 0, ""},
        {2, static_cast<int32_t>(0x80000000u), GetSimpleEventLabel(0)},
        {2, static_cast<int32_t>(0x80000040u), ""},
        {-1, 0, ""},  // no active event
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.event) + " " + std::to_string(row.id));
        EXPECT_EQ(std::string(GetEvtString(row.event, row.id)), row.text);
    }
    driver.StartMainEvent(2);
    // Event -1 stands for the active one. The same number gave an empty text in the table above,
    // when nothing was running; now it reads the list of event 2.
    EXPECT_STREQ(GetEvtString(-1, 2), "c2");
}

// A duration with the top bit set, such as 0x8005, does not wait: the next command follows and the
// task state is untouched. Without that bit the command yields and enters the wait state, even for
// a duration of 0.
TEST_F(InterpreterTest, TheCommandWait) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment()))), 1);
    driver.StartMainEvent(1);
    struct Row {
        uint16_t duration;
        int result;
        uint16_t count;
    };
    for (const Row& row : {Row{0x8005, EVRET_NEXT, 0}, Row{5, EVRET_YIELD, 5}, Row{0, EVRET_YIELD, 0}}) {
        SCOPED_TRACE(row.duration);
        g_lpMainTask->dwState = TASKST_EVENT;
        // Leftover values from an earlier wait. A new wait has to overwrite both, or it would last
        // 77 counts or be skippable.
        g_lpMainTask->wWaitCount = 77;
        g_lpMainTask->byWaitSkippable = 1;
        EXPECT_EQ(CommandWait(row.duration), row.result);
        if (row.result == EVRET_YIELD) {
            EXPECT_EQ(g_lpMainTask->wWaitCount, row.count);
            EXPECT_EQ(g_lpMainTask->byWaitSkippable, 0);
            EXPECT_EQ(g_lpMainTask->dwState, TASKST_WAIT);
        } else {
            EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
        }
    }
}

// Labels, comments and number operations do not yield, so they must all run within one frame,
// however many there are in a row here.
TEST_F(InterpreterTest, AThousandNonYieldingCommandsRunInOneFrame) {
    Seq s;
    for (int i = 0; i < 1000; ++i) s << (i % 3 == 0 ? Label(i) : i % 3 == 1 ? Comment() : NumberOp(kCounterVar, 0x81, 1));
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(s))), 1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrame());
    // The thousand commands plus the event's closing one.
    EXPECT_EQ(driver.calls.size(), 1001u);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_CLOCK);
}

}  // namespace
