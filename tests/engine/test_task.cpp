// Tasks: the frame stack, the parallel slots, the order of steps, the walks of the active task, the
// per-task generated-event copies and the stored task blocks with their load check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/buffer_stream.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "tests/support/event_builder.h"
#include "tests/support/frame_driver.h"

using namespace evb;

namespace {

using P = std::pair<uint32_t, uint32_t>;

class TaskTest : public EngineTest {
protected:
    // The driver records the calls of every task in one list; this picks out one task's (event,
    // index) pairs in the order they ran. The main task is -1 and a parallel task has its slot
    // number.
    std::vector<P> Trace(int task) const {
        std::vector<P> t;
        for (const DriverCall& c : driver.calls)
            if (c.nTask == task) t.emplace_back(c.dwEvent, c.dwIndex);
        return t;
    }
    // Runs the active task's commands until it stands on (event, index) or n calls have run.
    bool RunTo(uint32_t event, uint32_t index, int n = 1000) {
        // The position is tested before each step, so on success the command at (event, index) has
        // not run yet. It works on the active task, so callers select that first. The step limit
        // stops a script that loops, and a result other than the three accepted ones, such as a
        // yield, ends the run with false.
        for (int i = 0; i < n; ++i) {
            if (g_lpActiveTask->dwEvent == event && g_lpActiveTask->dwIndex == index && GetTaskCommand(g_lpActiveTask))
                return true;
            const int r = ExecuteEventCommand();
            if (r != EVRET_NEXT && r != EVRET_PUMP && r != EVRET_STARTED) return false;
        }
        return false;
    }
};

TEST_F(TaskTest, PushCopiesThePayloadOfItsKindAndRecordsTheCaller) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment() << Comment()))), 1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwIndex = 1;  // the caller's position, written into its frame by the push
    struct Row {
        uint32_t kind;
        size_t payload;
    };
    // The second number is how many bytes of the frame belong to that kind, counted after the kind
    // and restore-state words. The rows push onto the same stack, so each one lands a frame
    // higher.
    for (const Row& row : {Row{TASKFRAME_EVENT, 24}, Row{TASKFRAME_CMDINPUT, 8}, Row{TASKFRAME_MAP, 8},
                           Row{TASKFRAME_TITLE, 52}, Row{TASKFRAME_EMPTY, 0}}) {
        SCOPED_TRACE(row.kind);
        const int32_t top = g_lpMainTask->nStackTop;
        TASK_FRAME* dst = &g_lpMainTask->TaskStack[top + 1];
        std::memset(dst, 0xEE, sizeof *dst);  // guard bytes
        TASK_FRAME f;
        // The source is filled with 0x5A and the target with 0xEE, so each byte shows whether it
        // was copied or left alone.
        std::memset(&f, 0x5A, sizeof f);
        f.dwKind = row.kind;
        f.dwRestoreState = 77;
        ASSERT_EQ(PushTaskFrame(&f), 1);
        EXPECT_EQ(g_lpMainTask->nStackTop, top + 1);
        const auto* bytes = reinterpret_cast<const uint8_t*>(dst);
        EXPECT_EQ(dst->dwKind, row.kind);
        EXPECT_EQ(dst->dwRestoreState, 77u);
        // For an event frame bytes 8 to 31 must be 0x5A and the rest still 0xEE. For an empty
        // frame nothing past byte 7 may be touched.
        for (size_t i = 8; i < sizeof *dst; ++i) EXPECT_EQ(bytes[i], i < 8 + row.payload ? 0x5A : 0xEE) << i;
    }
    EXPECT_EQ(g_lpMainTask->TaskStack[0].dwIndex, 1u);
}

TEST_F(TaskTest, RefusedPushesChangeNothing) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment()))), 1);
    TASK_FRAME f{};
    f.dwKind = TASKFRAME_EMPTY;
    // The whole task is compared byte for byte, so even a changed position or stack top would show
    // up in a refused push.
    TASK before;
    std::memcpy(&before, g_lpMainTask, sizeof before);
    EXPECT_EQ(PushTaskFrame(nullptr), 0);
    f.dwKind = 5;
    EXPECT_EQ(PushTaskFrame(&f), 0);
    EXPECT_EQ(std::memcmp(&before, g_lpMainTask, sizeof before), 0);
    f.dwKind = TASKFRAME_EMPTY;
    // Starting from an empty stack, 256 pushes fill frames 0 to 255. The next one must be refused,
    // since it would write past the last frame.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(PushTaskFrame(&f), 1);
    std::memcpy(&before, g_lpMainTask, sizeof before);
    EXPECT_EQ(PushTaskFrame(&f), 0);
    EXPECT_EQ(std::memcmp(&before, g_lpMainTask, sizeof before), 0);
    EXPECT_EQ(g_lpMainTask->nStackTop, 255);
}

TEST_F(TaskTest, PopRestoresTheStateAndResumesAfterTheCall) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << Comment() << Jump(0, 2, -1) << Comment()))
                       .AddEvent(2, Plain(Seq() << Comment()))),
              1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    ASSERT_TRUE(RunTo(2, 0));
    EXPECT_EQ(g_lpMainTask->TaskStack[0].dwEvent, 1u);
    // The comment has index 0 and the jump index 1, so the caller's frame records 2, the command
    // after the call.
    EXPECT_EQ(g_lpMainTask->TaskStack[0].dwIndex, 2u);
    // A frame's restore state is the state at its push, set again when it is the top once more.
    EXPECT_EQ(g_lpMainTask->TaskStack[0].dwRestoreState, TASKST_EVENTSTART);
    EXPECT_EQ(g_lpMainTask->TaskStack[1].dwRestoreState, TASKST_EVENT);
    // An arbitrary state, so the check below proves that the pop writes the state and does not
    // merely leave it. The value comes from frame 0, the new top, and not from the frame removed.
    g_lpMainTask->dwState = 1234;
    PopTaskFrame();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENTSTART);
    EXPECT_EQ(g_lpMainTask->dwEvent, 1u);
    EXPECT_EQ(g_lpMainTask->dwIndex, 2u);
    // The pop must also find the command again in the caller's event; the numbers alone would not
    // be enough to run on.
    EXPECT_EQ(GetTaskCommand(g_lpMainTask), GetScript(GetTaskEvent(g_lpMainTask), 2));
}

TEST_F(TaskTest, StartAsyncEventChecksBeforeItClears) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << Comment()))
                       .AddEvent(2, Appointment(Seq() << Comment(), Seq(), Seq()))
                       .AddEvent(3, Plain(Seq()))),
              1);
    // Takes in the slot block together with the used sizes of the copy buffers, so a refused start
    // that had already cleared the slot or its copy would show.
    const auto snapshot = [] {
        std::vector<uint8_t> b(g_AsyncTaskBuffer.lpBase, g_AsyncTaskBuffer.lpBase + g_AsyncTaskBuffer.dwUsed);
        for (const VBUFFER& g : g_GenEventBuffers) b.push_back(static_cast<uint8_t>(g.dwUsed));
        return b;
    };
    // Slot 5 is given a generated event first, so that a refused start on the same slot has
    // something to lose.
    StartAsyncEvent(5, 2);
    const auto before = snapshot();
    // Slots run from 0 to 19, so -1 and 20 lie just outside on either side. The other two rows use
    // a valid slot with events that do not exist.
    for (auto [slot, event] : {std::pair<int32_t, uint32_t>{-1, 1}, {20, 1}, {5, 99}, {5, 0x7FFFFFFF}}) {
        SCOPED_TRACE(std::to_string(slot) + " " + std::to_string(event));
        StartAsyncEvent(slot, event);
        EXPECT_EQ(snapshot(), before);
    }
    // The first copy goes to the slot's own buffer; the main task's stays untouched.
    EXPECT_EQ(g_GenEventBuffers[0].dwUsed, 0u);
    // Buffer 0 belongs to the main task and slot n uses buffer n + 1, hence 6 for slot 5.
    const uint32_t copy = g_GenEventBuffers[6].dwUsed;
    EXPECT_GT(copy, 20u);
    EXPECT_EQ(GetAsyncTask(5)->TaskStack[0].dwCopySize, copy);
    EXPECT_EQ(GetAsyncTask(5)->dwGenBuffer, 6u);
    // Restarting the running slot drops its old copy.
    StartAsyncEvent(5, 2);
    // The size is again that of one copy; a restart that kept the old one would double it.
    EXPECT_EQ(g_GenEventBuffers[6].dwUsed, copy);
    StartAsyncEvent(5, 1);
    // A plain event runs without a copy, so the buffer is empty, yet the slot keeps its buffer
    // number for the next generated event.
    EXPECT_EQ(g_GenEventBuffers[6].dwUsed, 0u);
    EXPECT_EQ(GetAsyncTask(5)->dwGenBuffer, 6u);
    EXPECT_EQ(GetAsyncTask(5)->dwEvent, 1u);
    EXPECT_EQ(GetAsyncTask(5)->dwState, TASKST_EVENT);
}

TEST_F(TaskTest, SlotsStartedDuringAFrameRunByTheirPlaceInTheOrder) {
    // Main starts slot 5; slot 5 starts slots 2 (lower: next frame) and 7 (higher: same frame).
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << RunParallel(5, 2)))
                       .AddEvent(2, Plain(Seq() << RunParallel(2, 3) << RunParallel(7, 3)))
                       .AddEvent(3, Plain(Seq() << Comment()))),
              1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrame());
    // Three calls are the two starts and the end command. Slot 7 comes after 5 in the same pass
    // and runs its comment and end, while slot 2 has been passed already and is merely marked as
    // in use.
    EXPECT_EQ(Trace(5).size(), 3u);
    EXPECT_EQ(Trace(7).size(), 2u);
    EXPECT_TRUE(Trace(2).empty());
    EXPECT_TRUE(IsTaskInUse(GetAsyncTask(2)));
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Trace(2).size(), 2u);
    EXPECT_FALSE(IsTaskInUse(GetAsyncTask(2)));
    SelectMainTask();
    // With every slot finished, the selection returns 0 and falls back to the main task, whose
    // index is -1.
    EXPECT_EQ(SelectNextTask(), 0);
    EXPECT_EQ(g_lpActiveTask, g_lpMainTask);
    EXPECT_EQ(GetActiveTaskIndex(), -1);
}

TEST_F(TaskTest, GetScriptPastTheEndGivesTheEndCommand) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment() << Comment()))), 1);
    const uint8_t* event = reinterpret_cast<const uint8_t*>(GetEvtRecord(1));
    const uint8_t* end = GetScript(event, 2);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(CommandCode(end), 0x1000);
    EXPECT_EQ(log.Count("直到缓冲区末端。GetScript\n"_cp936), 0u);
    // Index 2 is the end command itself and is reached without a message. Index 9 lies beyond it:
    // the walk stops at the same end command and logs one line.
    EXPECT_EQ(GetScript(event, 9), end);
    EXPECT_EQ(log.Count("直到缓冲区末端。GetScript\n"_cp936), 1u);
    EXPECT_EQ(GetScript(nullptr, 0), nullptr);
}

TEST_F(TaskTest, SkipTaskCommandBlock) {
    struct Row {
        const char* name;
        Seq stream;          // the skip starts at index 0
        uint32_t expected;   // index after the skip
    };
    // In the first row the skip must ignore the ends at 5 and 9, which close inner blocks, and
    // stop after the matching one at 10, giving 11. In the second, the 0x1731 at 4 belongs to the
    // nested 0x1730 at 3, so the one at 7 counts. Unclosed blocks stop on the end command, at
    // index 3, and do not run past it.
    const std::vector<Row> rows = {
        {"choice holding condition blocks",
         Seq() << BranchBegin(0x1000) << ChoiceArm(0, 0) << BranchBegin(0) << BranchArm(0, 0) << Comment()
               << BranchEnd(0) << ChoiceArm(1, 0) << BranchBegin(0x300) << BranchArm(0x300, 63) << BranchEnd(0x300)
               << BranchEnd(0x1000) << Comment(),
         11},
        {"scene change past a nested pair in a block",
         Seq() << Raw(0x1730) << BranchBegin(0) << BranchArm(0, 0) << Raw(0x1730) << Raw(0x1731) << BranchEnd(0)
               << Comment() << Raw(0x1731) << Comment(),
         8},
        {"scene change without its execute stops on the end", Seq() << Raw(0x1730) << Comment() << Comment(), 3},
        {"choice without its end stops on the end", Seq() << BranchBegin(0x1000) << ChoiceArm(0, 0) << Comment(), 3},
        {"any other command", Seq() << Comment() << Comment(), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(row.stream))), 1);
        StartAsyncEvent(0, 1);
        // The skip works on the active task and takes no argument, so the slot has to be selected
        // by hand.
        g_lpActiveTask = GetAsyncTask(0);
        SkipTaskCommandBlock();
        EXPECT_EQ(g_lpActiveTask->dwIndex, row.expected);
        EXPECT_EQ(GetTaskCommand(g_lpActiveTask), GetScript(GetTaskEvent(g_lpActiveTask), row.expected));
        // An unclosed block is not reported to the player: the skip just stops at the end.
        EXPECT_EQ(BoxCount(), 0u);
    }
}

TEST_F(TaskTest, EachTaskKeepsItsOwnCopies) {
    // Main runs generated G, whose first sub-list starts generated P on slot 3 and then ends; P calls
    // plain event 5 and goes on after the call.
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Appointment(Seq() << RunParallel(3, 2), Seq(), Seq()))
                       .AddEvent(2, Appointment(Seq() << Jump(0, 5, -1) << Comment(), Seq() << Comment(), Seq()))
                       .AddEvent(5, Plain(Seq() << Comment()))),
              1);
    const uint32_t mainBefore = g_GenEventBuffers[0].dwUsed;
    driver.StartMainEvent(1);
    EXPECT_GT(g_GenEventBuffers[0].dwUsed, mainBefore);
    // Run the main task alone to its end.
    g_lpMainTask->dwState = TASKST_EVENT;
    while (g_lpMainTask->nStackTop >= 0) ASSERT_NE(ExecuteEventCommand(), EVRET_YIELD);
    // The main task has run to its end and given back its copy, while slot 3, which it started,
    // must still own one.
    EXPECT_EQ(g_GenEventBuffers[0].dwUsed, mainBefore);
    TASK* p = GetAsyncTask(3);
    ASSERT_TRUE(IsTaskInUse(p));
    const uint32_t size = p->TaskStack[0].dwCopySize;
    ASSERT_EQ(g_GenEventBuffers[4].dwUsed, size);
    // A copy starts with its own size and has the event's number at byte 12, so these two words
    // show that buffer 4 holds event 2 and not the main task's event 1.
    EXPECT_EQ(LoadU32(g_GenEventBuffers[4].lpBase), size);
    EXPECT_EQ(LoadU32(g_GenEventBuffers[4].lpBase + 12), 2u);
    // P runs: the call, event 5, then its own next command.
    driver.calls.clear();
    ASSERT_TRUE(driver.RunFrames(3));
    const std::vector<P> trace = Trace(3);
    ASSERT_GE(trace.size(), 4u);
    bool resumed = false;
    // A call in event 5 followed directly by one in event 2 means the task came back to its own
    // copy after the plain event ended.
    for (size_t i = 0; i + 1 < trace.size(); ++i)
        if (trace[i].first == 5 && trace[i + 1].first == 2) resumed = true;
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(IsTaskInUse(p));
    EXPECT_EQ(g_GenEventBuffers[4].dwUsed, 0u);
    EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(TaskTest, NestedGeneratedEventsStackAndReleaseTheirCopies) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Appointment(Seq() << Jump(0, 2, -1) << Comment(), Seq(), Seq()))
                       .AddEvent(2, Appointment(Seq() << Comment(), Seq(), Seq()))),
              1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    const uint32_t one = g_GenEventBuffers[0].dwUsed;
    ASSERT_TRUE(RunTo(2, 0));
    const uint32_t two = g_GenEventBuffers[0].dwUsed;
    // The called event's copy is put behind the caller's in the same buffer, and the frame
    // remembers its size so that the pop can take off exactly that much.
    EXPECT_EQ(two, one + g_lpMainTask->TaskStack[1].dwCopySize);
    while (g_lpMainTask->nStackTop == 1) ASSERT_NE(ExecuteEventCommand(), EVRET_YIELD);
    // Ending the inner event releases the copy on top and leaves the caller's bytes, which the
    // task still has to run.
    EXPECT_EQ(g_GenEventBuffers[0].dwUsed, one);
    EXPECT_EQ(g_lpMainTask->dwEvent, 1u);
    while (g_lpMainTask->nStackTop == 0) ASSERT_NE(ExecuteEventCommand(), EVRET_YIELD);
    EXPECT_EQ(g_GenEventBuffers[0].dwUsed, 0u);
}

TEST_F(TaskTest, AGeneratedEventCallingItselfStacksTwoCopies) {
    // Sub-list 1 counts and calls the event again while the counter is below 2; the trail shows
    // each copy running on after its own call.
    ASSERT_EQ(Load(TrailGame().AddEvent(
                  1, Appointment(Seq() << NumberOp(kCounterVar, 0x81, 1) << BranchBegin(0)
                                       << BranchArm(0, 0, NumberBelow(kCounterVar, 2)) << Jump(0, 1, -1)
                                       << BranchEnd(0) << Probe(1),
                                 Seq(), Seq()))),
              1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    // Both copies are of the same event and so equally long, which makes one the unit for the
    // checks below.
    const uint32_t one = g_GenEventBuffers[0].dwUsed;
    uint32_t deepest = 0;
    while (g_lpMainTask->nStackTop >= 0) {
        deepest = std::max(deepest, g_GenEventBuffers[0].dwUsed);
        // The size is checked against the depth before each command, and again after it when the
        // task is at the lower level, so a copy released too early or too late is caught at that
        // step.
        if (g_lpMainTask->nStackTop == 1) {
            EXPECT_EQ(g_GenEventBuffers[0].dwUsed, 2 * one);
        }
        ASSERT_NE(ExecuteEventCommand(), EVRET_YIELD);
        if (g_lpMainTask->nStackTop == 0) {
            EXPECT_EQ(g_GenEventBuffers[0].dwUsed, one);
        }
    }
    EXPECT_EQ(deepest, 2 * one);
    EXPECT_EQ(g_GenEventBuffers[0].dwUsed, 0u);
    // The first copy counts to 1 and calls; the second counts to 2, does not call, and leaves its
    // mark. The first then goes on behind its call and leaves another, which makes 11.
    EXPECT_EQ(Number(kTrailVar), 11);
    EXPECT_EQ(Number(kCounterVar), 2);
}

TEST_F(TaskTest, JumpsReplaceTheCopyOfTheEventTheyLeave) {
    ASSERT_EQ(Load(TrailGame()
                       // H calls G; G jumps (mode 1) to plain P; after P, H resumes on its own bytes.
                       .AddEvent(1, Appointment(Seq() << Jump(0, 2, -1) << Comment() << Label(9), Seq(), Seq()))
                       .AddEvent(2, Appointment(Seq() << Comment() << Jump(1, 3, -1), Seq(), Seq()))
                       .AddEvent(3, Plain(Seq() << Comment()))
                       // R reloads itself (mode 2): the copy is replaced in place.
                       .AddEvent(4, Appointment(Seq() << Comment() << Jump(2, 4, 9, 4) << Label(9), Seq(), Seq()))),
              1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    const uint32_t h = g_GenEventBuffers[0].dwUsed;
    ASSERT_TRUE(RunTo(3, 0));
    // The call to event 2 added a second copy, and the jump to the plain event 3 dropped it again
    // within the same frame. The buffer is back to the first event's copy, and frame 1 records a
    // copy size of 0.
    EXPECT_EQ(g_GenEventBuffers[0].dwUsed, h);
    EXPECT_EQ(g_lpMainTask->TaskStack[1].dwCopySize, 0u);
    while (g_lpMainTask->nStackTop == 1) ASSERT_NE(ExecuteEventCommand(), EVRET_YIELD);
    EXPECT_EQ(g_lpMainTask->dwEvent, 1u);
    EXPECT_EQ(CommandCode(GetTaskCommand(g_lpMainTask)), 0x1070);
    // The event number in the header is still 1, so dropping the copy above has not disturbed the
    // bytes the caller resumes on.
    EXPECT_EQ(LoadU32(GetTaskEvent(g_lpMainTask) + 12), 1u);

    // The second half starts from empty tasks and empty copy buffers; a leftover copy would put
    // event 4's copy at another place and spoil the size compared below.
    InitTasks();
    ClearGenEventBuffers();
    driver.StartMainEvent(4);
    g_lpMainTask->dwState = TASKST_EVENT;
    const uint32_t used = g_GenEventBuffers[0].dwUsed;
    const uint8_t* copy = GetTaskEvent(g_lpMainTask);
    ASSERT_TRUE(RunTo(4, 6));  // past the jump, standing after the label
    // Reloading must release the old copy before adding the new one, or the size would double. The
    // same address shows that the new copy took the old one's place.
    EXPECT_EQ(g_GenEventBuffers[0].dwUsed, used);
    EXPECT_EQ(GetTaskEvent(g_lpMainTask), copy);
    EXPECT_EQ(BoxCount(), 0u);
}

// ---------------------------------------------------------------- stored task blocks

class TaskBlocksTest : public TaskTest {
protected:
    static gamefile::Builder Game() {
        return TrailGame()
            .AddEvent(0, Plain(Seq() << Comment() << Comment()))
            .AddEvent(1, Appointment(Seq() << Jump(0, 2, -1) << Comment(), Seq(), Seq()))
            .AddEvent(2, Appointment(Seq() << Comment() << Jump(0, 3, -1) << Comment(), Seq(), Seq()))
            .AddEvent(3, Appointment(Seq() << Comment() << Comment() << Comment(), Seq(), Seq()))
            .AddEvent(4, Plain(Seq() << Jump(0, 3, -1) << Comment()));
    }
    // The main task two calls deep in generated events, slot 0 in a called generated event, slot 19
    // in a generated event; returns each task's (event, index).
    std::vector<P> Park() {
        // The main task and slot 0 both stop inside event 3, one command apart, so a load that
        // mixed up their copies or positions would be seen. Slot 19 is the last slot and uses the
        // last copy buffer.
        driver.StartMainEvent(1);
        g_lpMainTask->dwState = TASKST_EVENT;
        EXPECT_TRUE(RunTo(3, 4));
        StartAsyncEvent(0, 4);
        g_lpActiveTask = GetAsyncTask(0);
        EXPECT_TRUE(RunTo(3, 5));
        StartAsyncEvent(19, 2);
        g_lpActiveTask = GetAsyncTask(19);
        EXPECT_TRUE(RunTo(2, 4));
        // Writes the running positions into the frames. It has to come before the blocks are
        // stored, because the tasks are restored from what the frames hold.
        SaveAllTaskFrames();
        return {{3, 4}, {3, 5}, {2, 4}};
    }
    std::vector<VBUFFER*> Blocks() {
        // The order here is the order in the file. Store and Reload both take it from this
        // function, so they cannot drift apart.
        std::vector<VBUFFER*> v;
        for (VBUFFER& b : g_GenEventBuffers) v.push_back(&b);
        v.push_back(&g_MainTaskBuffer);
        v.push_back(&g_AsyncTaskBuffer);
        v.push_back(&g_ScrnStateBuffer);
        return v;
    }
    FILE* Store() {
        FILE* fp = std::tmpfile();
        for (VBUFFER* b : Blocks()) EXPECT_EQ(WriteBuffer(b, fp), 1);
        // The same stream is handed to Reload for reading, so it is set back to the start; Reload
        // closes it once the blocks are read.
        std::rewind(fp);
        return fp;
    }
    // A fresh engine reads the blocks back and restores the tasks.
    int Reload(FILE* fp) {
        // Throws away the running engine, so whatever the tasks hold afterwards came from the
        // file. The game is loaded again first, because the blocks refer to its events by number.
        TearDown();
        SetUp();
        if (Load(Game()) != 1) return -1;
        for (VBUFFER* b : Blocks())
            if (ReadBuffer(b, fp) != 1) return -2;
        std::fclose(fp);
        // The check comes before the restore, which follows the stored numbers into the stack and
        // the buffers. 0 means the blocks were refused, 1 that they were restored; the negative
        // results mark a failed game load or read, so a test cannot take those for a refusal.
        if (!CheckLoadedTaskBlocks()) return 0;
        RestoreAllTaskFrames();
        return 1;
    }
    // The first (event, index) each task runs after the load.
    P FirstRun(int task) {
        for (const DriverCall& c : driver.calls)
            if (c.nTask == task) return {c.dwEvent, c.dwIndex};
        // Not a position in this game, so a task that never ran cannot pass for one that resumed.
        return {0xFFFFFFFF, 0};
    }
};

TEST_F(TaskBlocksTest, SavedTasksResumeAtTheirCommandsWithTheirOwnCopies) {
    ASSERT_EQ(Load(Game()), 1);
    const std::vector<P> at = Park();
    // Once saved, a task that stands in an event has 1 in its event word, and an unused slot such
    // as 7 has 0.
    EXPECT_EQ(g_lpMainTask->dwEventWord, 1u);
    EXPECT_EQ(g_lpMainTask->dwCommandWord, 0u);
    EXPECT_EQ(GetAsyncTask(0)->dwGenBuffer, 1u);
    EXPECT_EQ(GetAsyncTask(19)->dwGenBuffer, 20u);
    EXPECT_EQ(GetAsyncTask(7)->dwEventWord, 0u);
    ASSERT_EQ(Reload(Store()), 1);
    // Slot 19 was the active task when the blocks were stored; after the load the main task must
    // be selected again.
    EXPECT_EQ(GetActiveTaskIndex(), -1);
    ASSERT_TRUE(driver.RunFrames(5));
    EXPECT_EQ(FirstRun(-1), at[0]);
    EXPECT_EQ(FirstRun(0), at[1]);
    EXPECT_EQ(FirstRun(19), at[2]);
    // Event 0 is never started by Park, so a run of (0, 0) would mean that a task had lost its
    // stored position.
    for (int t : {-1, 0, 19}) EXPECT_EQ(FirstRun(t) == P(0, 0), false);
    // Every task ran on to its end and released exactly its copies.
    for (const VBUFFER& b : g_GenEventBuffers) EXPECT_EQ(b.dwUsed, 0u);
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
    EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(TaskBlocksTest, AnOldLayoutSaveLoadsAndItsFreeSlotsStayFree) {
    ASSERT_EQ(Load(Game()), 1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    ASSERT_TRUE(RunTo(3, 4));
    SaveAllTaskFrames();
    // As the old player wrote it: pointer words hold addresses, never-started slots hold the link
    // buffer's free word, stack top 0 and no event.
    g_lpMainTask->dwEventWord = 0x0147A2C0;
    g_lpMainTask->dwCommandWord = 0x0147A31C;
    for (int32_t s = 0; s < static_cast<int32_t>(ASYNC_TASK_MAX); ++s) {
        // A zeroed slot has stack top 0, where a free one would otherwise be -1, and its buffer
        // word is far outside 0 to 20. Both have to be accepted because the slot stands in no
        // event; in a used slot a buffer word of 21 is refused.
        TASK* t = GetAsyncTask(s);
        std::memset(t, 0, sizeof *t);
        t->dwGenBuffer = 0xFFFFFFFF;
    }
    ASSERT_EQ(Reload(Store()), 1);
    // Each calendar screen of the appointment events takes a frame.
    ASSERT_TRUE(driver.RunFrames(10));
    EXPECT_EQ(FirstRun(-1), P(3, 4));
    // A slot wrongly taken as running would show up here with its own number.
    for (const DriverCall& c : driver.calls) EXPECT_EQ(c.nTask, -1);
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
    EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(TaskBlocksTest, BrokenTaskBlocksAreABrokenSaveFile) {
    struct Row {
        const char* name;
        void (*damage)();
    };
    // Each row breaks one rule of a block that is otherwise valid. Stack tops 256 and -2 lie just
    // outside -1 to 255, and the changed header byte turns event 2 into 3. The lambdas capture
    // nothing and alter the engine's live blocks directly, before they are written to the file.
    const std::vector<Row> rows = {
        {"main block of two tasks", [] { SetArrayCount(&g_MainTaskBuffer, 2); }},
        {"slots block of 19 tasks", [] { g_AsyncTaskBuffer.dwCount = 19; }},
        {"screen states of the wrong size", [] { g_ScrnStateBuffer.dwItemSize = 1452; }},
        {"stack top 256", [] { g_lpMainTask->nStackTop = 256; }},
        {"stack top -2", [] { g_lpMainTask->nStackTop = -2; }},
        {"frame kind 7", [] { g_lpMainTask->TaskStack[1].dwKind = 7; }},
        {"event beyond the block", [] { g_lpMainTask->TaskStack[0].dwEvent = 4000; }},
        {"copy size not the header's", [] { g_lpMainTask->TaskStack[2].dwCopySize += 4; }},
        {"copy larger than the buffer", [] { g_lpMainTask->TaskStack[0].dwCopySize = 0x7FFFFFF0; }},
        {"plain event with a copy size", [] { GetAsyncTask(0)->TaskStack[0].dwCopySize = 24; }},
        {"buffer word 21", [] { GetAsyncTask(19)->dwGenBuffer = 21; }},
        {"another slot's buffer", [] { GetAsyncTask(0)->dwGenBuffer = 20; }},
        {"another slot's buffer holding the same copies", [] {
             // The bytes are copied over as well, so sizes and headers agree with the frames. What
             // remains wrong is the ownership: slot 0 must use buffer 1.
             CopyBuffer(&g_GenEventBuffers[2], &g_GenEventBuffers[1]);
             GetAsyncTask(0)->dwGenBuffer = 2;
         }},
        {"title frame in a parallel task", [] { GetAsyncTask(0)->TaskStack[0].dwKind = TASKFRAME_TITLE; }},
        {"copy header of another event", [] { g_GenEventBuffers[20].lpBase[12] ^= 1; }},
        {"copied stream without end", [] {
             VBUFFER& b = g_GenEventBuffers[20];
             // Starts at byte 20, behind the copy's header, and turns each four bytes into a
             // command 0x1070 followed by the number 4. No end command is left, so a walk that
             // trusted the stream would run out of the buffer.
             for (uint32_t i = 20; i + 4 <= b.dwUsed; i += 4) {
                 b.lpBase[i] = 0x70;
                 b.lpBase[i + 1] = 0x10;
                 b.lpBase[i + 2] = 4;
                 b.lpBase[i + 3] = 0;
             }
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        ASSERT_EQ(Load(Game()), 1);
        Park();
        // The damage goes between Park, which saves the frames, and Store, so neither a later save
        // nor the reload can repair it.
        row.damage();
        // 0 and not -2: the blocks can be read from the file, and it is the check that turns them
        // down, with a single message to the player.
        EXPECT_EQ(Reload(Store()), 0);
        EXPECT_EQ(BoxesOf(ERRID_SAVEBROKEN), 1u);
    }
}

}  // namespace
