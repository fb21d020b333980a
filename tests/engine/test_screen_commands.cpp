// The input-screen commands and their task states, run frame by frame through GameMain on small
// games, with the screens' drawing and sounds recorded.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/screen_commands.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "presentation/text_entry.h"
#include "tests/support/frame_driver.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/input_screen_recorder.h"

namespace {

using gamefile::Builder;
using gamefile::Command;
using gamefile::Event;

// A parameter reference of a command record at the offset: kind, single, number.
Command& RefAt(Command& c, size_t offset, uint8_t kind, uint32_t number) {
    c.U8(offset, kind).U8(offset + 1, 0).U32(offset + 4, number).U32(offset + 8, 0xFFFFFFFFu);
    return c;
}

class ScreenTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_Input = INPUTSTATE{};
        ResetTextEntryForTest();
        ResetGameMainForTest();
    }
    void TearDown() override {
        ResetTextEntryForTest();
        ResetGameMainForTest();
        EngineTest::TearDown();
    }
    // Loads the game and starts event 0 on the main task.
    void Start(Builder& b) {
        ASSERT_EQ(Load(b), 1);
        SelectMainTask();
        JumpEvent(0, -1, 0);
        g_lpMainTask->dwState = TASKST_EVENT;
    }
    // One frame with the pointer at (x, y) and the held bits.
    void Frame(int32_t x, int32_t y, uint32_t held = 0) {
        g_Input.x = x;
        g_Input.y = y;
        g_Input.previous = g_Input.current;
        g_Input.current = held;
        g_Input.pressed = held & ~g_Input.previous;
        g_Input.released = g_Input.previous & ~held;
        GameMain();
    }
    static int32_t Var(uint32_t n) {
        const PARAMREF r{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, n, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&r);
    }
    InputScreenRecorder rec;
};

Builder NumberGame(int32_t min, int32_t max, int32_t value) {
    Builder b;
    b.Variable(1000, gamefile::NumberParam(min, max, value));
    Command c{0x1440};
    c.U32(4, 0);
    RefAt(c, 8, 0, 1000);
    Event e;
    e.commands = {c};
    e.strings = {"数"};
    b.AddEvent(0, e);
    return b;
}

TEST(CountDigits, OfTheEdgeValues) {
    const struct {
        int32_t n;
        int digits;
    } rows[] = {{0, 1}, {9, 1}, {10, 2}, {-50, 2}, {1000, 4}, {INT32_MAX, 10}, {INT32_MIN, 10}};
    for (const auto& r : rows) EXPECT_EQ(CountDigits(r.n), r.digits) << r.n;
}

// The frame table of the number screen: -50..1000 from 7, four digits from x 272.
TEST_F(ScreenTest, NumberScreenStepsOnThePressAndEveryTenthHeldFrameFromTheFortieth) {
    for (bool bClamp : {true, false}) {
        SCOPED_TRACE(bClamp ? "with the clamp" : "without");
        TearDown();
        SetUp();
        Builder b = NumberGame(-50, 1000, 7);
        Start(b);
        Frame(0, 0);
        ASSERT_EQ(g_lpMainTask->dwState, 103u);
        auto* s = reinterpret_cast<ACTNUMINPUT*>(FindAction(ACTST_NUMINPUT));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->byDigits, 4);
        EXPECT_EQ(s->nX, 272);
        EXPECT_EQ(s->nY, 216);
        rec.Clear();
        Frame(330, 200);  // the pointer enters +10
        EXPECT_EQ(s->nValue, 7);
        EXPECT_EQ(rec.Sounds(), std::vector<int>{0});
        Frame(330, 200, INPUT_DECIDE);  // held frame 1
        EXPECT_EQ(s->nValue, 17);
        for (int held = 2; held <= 39; ++held) Frame(330, 200, INPUT_DECIDE);
        EXPECT_EQ(s->nValue, 17);
        for (int want : {27, 37, 47}) {
            Frame(330, 200, INPUT_DECIDE);
            EXPECT_EQ(s->nValue, want);
            for (int i = 0; i < 9; ++i) Frame(330, 200, INPUT_DECIDE);
        }
        EXPECT_EQ(s->nValue, 47);
        EXPECT_EQ(rec.Sounds(), std::vector<int>{0});
        Frame(330, 200);
        Frame(0, 0);
        rec.Clear();
        if (bClamp) {
            Frame(280, 250, INPUT_DECIDE);  // enters -1000 with decide held: applied at once, clamped
            EXPECT_EQ(s->nValue, -50);
            EXPECT_EQ(rec.Sounds(), (std::vector<int>{0, 3}));
            Frame(0, 0);
        }
        rec.Clear();
        Frame(300, 300);  // over the confirm button
        Frame(300, 300);
        EXPECT_EQ(rec.Sounds(), std::vector<int>{0});
        Frame(300, 300, INPUT_DECIDE);
        EXPECT_EQ(rec.Sounds(), (std::vector<int>{0, 1}));
        EXPECT_EQ(Var(1000), bClamp ? -50 : 47);
        EXPECT_EQ(g_lpMainTask->dwState, 102u);
        Frame(0, 0);
        EXPECT_NE(g_lpMainTask->dwState, 102u);
        EXPECT_EQ(FindAction(ACTST_NUMINPUT), nullptr);
        EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_NORMAL);
    }
}

TEST_F(ScreenTest, NumberScreenCellsAndTheRangesThatGiveTenDigits) {
    struct Row {
        int32_t min, max, value, stored, digits;
    } rows[] = {{-50, 1000, 7, 7, 4}, {INT32_MIN, INT32_MAX, 5, 5, 10}, {10, 5, 7, 10, 2}, {0, 99, 500, 99, 2}};
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        Builder b = NumberGame(r.min, r.max, r.value);
        Start(b);
        rec.Clear();
        Frame(0, 0);
        const auto* s = reinterpret_cast<const ACTNUMINPUT*>(FindAction(ACTST_NUMINPUT));
        ASSERT_NE(s, nullptr) << r.min;
        EXPECT_EQ(s->nValue, r.stored) << r.min;
        EXPECT_EQ(s->byDigits, r.digits) << r.min;
        EXPECT_EQ(Var(1000), r.stored) << r.min;
        ACTWALK w{FindAction(ACTST_NUMINPUT), nullptr};
        rec.Clear();
        ActNumberInput(&w);
        const int32_t x = 320 - 12 * r.digits;
        EXPECT_TRUE(rec.HasCell(4, x, 192, 125));
        EXPECT_TRUE(rec.HasCell(5, x + 24 * (r.digits - 1), 240, 125));
        EXPECT_TRUE(rec.HasCell(72, x - 24, 216, 125));
        EXPECT_TRUE(rec.HasCell(6, 296, 288, 125));
        // Zero-padded digits, the last at x + 24 (digits - 1).
        int64_t v = r.stored;
        for (int i = r.digits - 1; i >= 0; --i, v /= 10)
            EXPECT_TRUE(rec.HasCell(62 + static_cast<uint32_t>(v % 10), x + 24 * i, 216, 125)) << r.min << " " << i;
    }
    // A negative value shows the minus sign.
    TearDown();
    SetUp();
    Builder b = NumberGame(-50, 1000, -7);
    Start(b);
    Frame(0, 0);
    ACTWALK w{FindAction(ACTST_NUMINPUT), nullptr};
    rec.Clear();
    ActNumberInput(&w);
    EXPECT_TRUE(rec.HasCell(73, 248, 216, 125));
    EXPECT_TRUE(rec.HasCell(62 + 7, 344, 216, 125));
}

TEST_F(ScreenTest, ANumberTargetThatDoesNotResolveOpensNothing) {
    Builder b;
    Command c{0x1440};
    RefAt(c, 8, 0, 2500);  // a string variable
    Event e;
    e.commands = {c};
    b.AddEvent(0, e);
    Start(b);
    Frame(0, 0);
    EXPECT_EQ(FindAction(ACTST_NUMINPUT), nullptr);
    EXPECT_EQ(FindAction(ACTST_TEXTWINDOW), nullptr);
    EXPECT_FALSE(g_lpMainTask->dwState >= 100 && g_lpMainTask->dwState <= 103) << g_lpMainTask->dwState;
}

TEST_F(ScreenTest, TheNumberScreenWithoutItsActionEnds) {
    Builder b = NumberGame(0, 9, 1);
    Start(b);
    Frame(0, 0);
    ASSERT_EQ(g_lpMainTask->dwState, 103u);
    DeleteAction(ACTST_NUMINPUT);
    Frame(0, 0);
    EXPECT_EQ(g_lpMainTask->dwState, 102u);
}

}  // namespace
