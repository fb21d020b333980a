// Key triggers and damaged command streams. A "frame" of the trigger table is one PollKeyTrigger
// call with fresh input while the task stands on its next command; the interpreter call comes after.
#include <gtest/gtest.h>

#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "tests/support/event_builder.h"
#include "tests/support/frame_driver.h"

using namespace evb;

namespace {

// Drives the key trigger of the command interpreter through its two halves: PollKeyTrigger, which
// counts down and notes a press in the top task frame, and ExecuteEventCommand, which turns a
// noted press into a jump. A test first loads an event and makes it the main task, runs the
// trigger command to arm it, then mixes polls with executed commands. Presses travel through the
// shared set s_pressed, which holds key slots. The second fixture feeds the same interpreter
// malformed records and checks that the event stops with one error box and no further progress.
class KeyTriggerTest : public EngineTest {
protected:
    // Event 1: the trigger, three comments, label 5 at index 4, a comment.
    void Arm(uint16_t count, uint16_t slot = 0, int32_t label = 5) {
        // Leaves the task on index 1, with the trigger command already executed, so the next poll
        // is the first one that sees it armed.
        ASSERT_EQ(Load(TrailGame().AddEvent(
                      1, Plain(Seq() << KeyTrigger(label, slot, count) << Comment() << Comment() << Comment()
                                     << Label(5) << Comment()))),
                  1);
        driver.StartMainEvent(1);
        g_lpMainTask->dwState = TASKST_EVENT;
        ASSERT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    }
    TASK_FRAME& Top() { return *GetTopFrame(g_lpMainTask); }
    void Frames(int n, bool press) {
        // One pass is one frame. The set is rebuilt before every poll, so with press set the key
        // counts as pressed in all n frames, not just the first.
        for (int i = 0; i < n; ++i) {
            s_pressed.clear();
            if (press) s_pressed.insert(Top().wKeySlot);
            PollKeyTrigger();
        }
        s_pressed.clear();
    }
};

TEST_F(KeyTriggerTest, CountdownsAndPresses) {
    Arm(0);
    // A count of 0 arms the trigger as 0x7FFF, which stands for no limit: 10000 polls leave the
    // value as it was.
    EXPECT_EQ(Top().wKeyCount, 0x7FFF);
    EXPECT_EQ(Top().nKeyLabel, 5);
    Frames(10000, false);
    EXPECT_EQ(Top().wKeyCount, 0x7FFF);

    // The fixture is rebuilt by hand between cases, so no task frame or trigger count carries over
    // from the case before.
    TearDown();
    SetUp();
    Arm(5);
    Frames(5, false);
    // The five polls before this one used up the count, so the press in the sixth comes too late
    // and the pending comment at index 1 runs as usual.
    Frames(1, true);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    EXPECT_EQ(g_lpMainTask->dwIndex, 2u);  // no jump

    TearDown();
    SetUp();
    Arm(0x8005);
    Frames(2, false);
    // The poll counts in the low 15 bits and keeps the top bit: 0x8005 less two frames is 0x8003.
    EXPECT_EQ(Top().wKeyCount, 0x8003);

    TearDown();
    SetUp();
    Arm(100);
    Frames(2, false);
    Frames(1, true);
    // The poll just sets the flag. The jump waits for the next ExecuteEventCommand, which answers
    // EVRET_PUMP instead of running the pending command.
    EXPECT_EQ(Top().byKeyPressed, 1);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_PUMP);
    EXPECT_EQ(g_lpMainTask->dwIndex, 4u);  // at the label
    EXPECT_EQ(Top().byKeyPressed, 0);
    // Taking the jump uses up the trigger: the flag is cleared and the low 15 bits drop to 0, so a
    // second press cannot jump again.
    EXPECT_EQ(Top().wKeyCount & 0x7FFF, 0);

    // A limited trigger also counts down once per executed command.
    TearDown();
    SetUp();
    Arm(3);
    // The comments at 1, 2 and 3 take the count from 3 to 0 without a poll. The press then finds
    // nothing armed, and the label at 4 runs as a plain command, leaving index 5.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    Frames(1, true);
    EXPECT_EQ(Top().byKeyPressed, 0);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    EXPECT_EQ(g_lpMainTask->dwIndex, 5u);
}

TEST_F(KeyTriggerTest, WithoutATriggerPressesDoNothing) {
    ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(Seq() << Comment() << Label(0) << Comment()))), 1);
    driver.StartMainEvent(1);
    for (int i = 0; i < 3; ++i) {
        s_pressed = {0};
        ASSERT_TRUE(driver.RunFrame());
    }
    // Two comments, the label and the end command give four calls when each runs once. Label 0 is
    // there so that a press wrongly taken as a jump to 0 would find a target.
    EXPECT_EQ(driver.calls.size(), 4u);
}

TEST_F(KeyTriggerTest, KeySlotsBeyondTheTableNeverFire) {
    Arm(0, 40);
    // Slot 40 really is in the pressed set, so the flag staying 0 shows that the poll refuses the
    // slot, not that the press was missing.
    s_pressed = {40};
    PollKeyTrigger();
    EXPECT_EQ(Top().byKeyPressed, 0);
}

TEST_F(KeyTriggerTest, ACallersTriggerWaitsForTheCallee) {
    ASSERT_EQ(Load(TrailGame()
                       .AddEvent(1, Plain(Seq() << KeyTrigger(5, 0, 0) << Jump(0, 2, -1) << Comment() << Label(5)
                                                << Comment()))
                       .AddEvent(2, Plain(Seq() << Comment() << Comment()))),
              1);
    driver.StartMainEvent(1);
    g_lpMainTask->dwState = TASKST_EVENT;
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_PUMP);  // in the callee
    s_pressed = {0};
    PollKeyTrigger();
    // The poll looks at the top frame, here the callee's, so the trigger armed in stack entry 0
    // neither fires nor counts.
    EXPECT_EQ(g_lpMainTask->TaskStack[0].wKeyCount, 0x7FFF);
    EXPECT_EQ(g_lpMainTask->TaskStack[0].byKeyPressed, 0);
    while (g_lpMainTask->nStackTop == 1) ASSERT_NE(ExecuteEventCommand(), EVRET_YIELD);
    EXPECT_EQ(g_lpMainTask->dwIndex, 2u);
    g_lpMainTask->dwState = TASKST_EVENT;  // as GameMain's start state does
    // Slot 0 is still in s_pressed. With the caller on top again the same press now fires, and the
    // jump goes from index 2 to the label at 3.
    PollKeyTrigger();
    EXPECT_EQ(ExecuteEventCommand(), EVRET_PUMP);
    EXPECT_EQ(g_lpMainTask->dwIndex, 3u);
}

TEST_F(KeyTriggerTest, AMissingLabelSkipsNothing) {
    Arm(0, 0, 77);
    s_pressed = {0};
    PollKeyTrigger();
    EXPECT_EQ(ExecuteEventCommand(), EVRET_PUMP);
    // The event has no label 77. The failed jump reports one box and leaves the index at 1, so the
    // command that was waiting is not lost.
    EXPECT_EQ(BoxesOf(ERRID_JUMPTARGET), 1u);
    EXPECT_EQ(g_lpMainTask->dwIndex, 1u);
    EXPECT_EQ(ExecuteEventCommand(), EVRET_NEXT);  // the pending command runs
    EXPECT_EQ(g_lpMainTask->dwIndex, 2u);
}

// ---------------------------------------------------------------- damaged streams

class BrokenStreamTest : public EngineTest {};

TEST_F(BrokenStreamTest, BrokenRecordsStopTheEventWithinTheFrame) {
    struct Row {
        const char* name;
        gamefile::Event event;
        bool startRefused;  // the jump itself finds the stream broken
    };
    // Builds a normal record and then overwrites its size word, so the size disagrees with the
    // real length.
    auto withSize = [](uint16_t code, uint16_t size) {
        gamefile::Command c = Raw(code);
        c.size = size;
        return c;
    };
    gamefile::Event noEnd = Plain(Seq() << Comment() << Comment());
    noEnd.endCommand = false;
    gamefile::Event past = Plain(Seq() << Comment() << withSize(0x1070, 400));
    past.endCommand = false;
    // The rows cover sizes that cannot advance the walk, sizes past the item, a stream without an
    // end, and records too short for their arguments. In the last row the short label lies on the
    // jump's way to its target.
    const std::vector<Row> rows = {
        {"size 0", Plain(Seq() << Comment() << withSize(0x1070, 0)), false},
        {"size 2", Plain(Seq() << Comment() << withSize(0x1070, 2)), false},
        {"past the item", past, false},
        {"no end command", noEnd, false},
        {"parameter command of 8 bytes", Plain(Seq() << Comment() << withSize(0x1100, 8)), false},
        {"label of 4 bytes before the target", Plain(Seq() << Comment() << Jump(1, 1, 3) << withSize(0x1062, 4)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        ASSERT_EQ(Load(TrailGame().AddEvent(1, row.event)), 1);
        driver.StartMainEvent(1);
        ASSERT_TRUE(driver.RunFrames(3));
        EXPECT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u);
        // Three frames are run but one box is expected: a broken stream is reported once, and the
        // later frames do not meet it again.
        EXPECT_EQ(BoxCount(), 1u);
        EXPECT_NE(g_dwAppExit.load(), 0u);
        EXPECT_LE(driver.calls.size(), 4u);
    }
}

TEST_F(BrokenStreamTest, ARecordReachingPastTheItemDoesNotRun) {
    // Event 1: a comment, then a key trigger whose size word claims 400 bytes where 12 are left.
    gamefile::Bytes item(20 + 8 + 12, 0);
    gamefile::PutU32(item, 0, static_cast<uint32_t>(item.size()));
    gamefile::PutU32(item, 4, 20);
    gamefile::PutU16(item, 20, EVCMD_COMMENT);
    gamefile::PutU16(item, 22, 8);
    gamefile::PutU16(item, 28, EVCMD_KEY_TRIGGER);
    gamefile::PutU16(item, 30, 400);
    gamefile::Builder b = TrailGame();
    gamefile::RawBlock block;
    // Three items: an empty one as event 0, the damaged one as event 1, and the filler behind it.
    block.count = 3;
    block.bytes = gamefile::StringItem("");
    gamefile::PutBytes(block.bytes, block.bytes.size(), item);
    // Bytes behind the item that a walk past it would read as the trigger's arguments.
    gamefile::PutBytes(block.bytes, block.bytes.size(), gamefile::StringItem(std::string(500, '\x01')));
    b.Block(gamefile::kBlockEvents, block);
    ASSERT_EQ(Load(b), 1);
    driver.StartMainEvent(1);
    ASSERT_TRUE(driver.RunFrames(3));
    EXPECT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u);
    const TASK_FRAME* top = GetTopFrame(g_lpMainTask);
    ASSERT_NE(top, nullptr);
    // An executed trigger with count 0 would show 0x7FFF here, so 0 proves that its arguments were
    // never taken. Index 1 shows that the comment before it did run.
    EXPECT_EQ(top->wKeyCount, 0u);
    EXPECT_EQ(g_lpMainTask->dwIndex, 1u);
}

TEST_F(BrokenStreamTest, EventItemsTooSmallForAStream) {
    // Sizes 8 and 12 are shorter than the 20-byte header, and 20 is a header with no command
    // behind it. Loading accepts them, so the refusal has to come when the event is started.
    for (uint32_t size : {8u, 12u, 20u}) {
        SCOPED_TRACE(size);
        TearDown();
        SetUp();
        gamefile::Builder b = TrailGame();
        gamefile::Bytes item(size, 0);
        gamefile::PutU32(item, 0, size);
        gamefile::PutU32(item, 4, 20);
        gamefile::RawBlock block;
        block.count = 2;
        block.bytes = gamefile::StringItem("");
        gamefile::PutBytes(block.bytes, block.bytes.size(), item);
        b.Block(gamefile::kBlockEvents, block);
        ASSERT_EQ(Load(b), 1);
        driver.StartMainEvent(1);
        StartAsyncEvent(0, 1);
        // Both the main and the async start hit the damaged item, yet the report appears once, and
        // neither task is left holding a frame.
        EXPECT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u);
        EXPECT_EQ(g_lpMainTask->nStackTop, -1);
        EXPECT_FALSE(IsTaskInUse(GetAsyncTask(0)));
    }
}

}  // namespace
