// The input-screen commands and their task states, run frame by frame through GameMain on small
// games, with the screens' drawing and sounds recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "foundation/gamedate.h"
#include "engine/interpreter.h"
#include "engine/screen_commands.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/chr_view.h"
#include "presentation/input_screens.h"
#include "presentation/text_entry.h"
#include "tests/support/cp936_decode_check.h"
#include "tests/support/frame_driver.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/input_screen_recorder.h"
#include "tests/support/screen_builder.h"

namespace {

using gamefile::Builder;
using gamefile::Command;
using gamefile::Event;

// A parameter reference of a command record at the offset: kind, single, number.
Command& RefAt(Command& c, size_t offset, uint8_t kind, uint32_t number) {
    // With offset 8 the writes land at 8, 9, 12 and 16, so the reference ends below byte 20, where
    // the tests put a command's own options. The second number is 0xFFFFFFFF, the same value Var
    // uses for the words a single reference leaves unused.
    c.U8(offset, kind).U8(offset + 1, 0).U32(offset + 4, number).U32(offset + 8, 0xFFFFFFFFu);
    return c;
}

// Input, text entry and GameMain keep their state in globals, so the fixture resets them on both
// sides of a test. Several tests also call TearDown and SetUp by hand for each table row, so the
// pair must work when repeated within one test.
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
        // A failed ASSERT here leaves just this helper; the calling test runs on and then fails at
        // its own checks.
        ASSERT_EQ(Load(b), 1);
        // JumpEvent takes no task argument, so the main task is made the active one first. The
        // state is written after the jump, which makes the first Frame run commands whatever state
        // the jump left.
        SelectMainTask();
        JumpEvent(0, -1, 0);
        g_lpMainTask->dwState = TASKST_EVENT;
    }
    // One frame with the pointer at (x, y) and the held bits: GameMain, then the actions.
    void Frame(int32_t x, int32_t y, uint32_t held = 0) {
        // The input has to be in place before GameMain reads it. Successive calls with the same
        // held bits form one long press, and a call without them is the release, so tests put a
        // Frame(0, 0) between two separate clicks.
        SetFrameInput(x, y, held);
        GameMain();
        GameIdleUpdate(1);
    }
    // Reads the variable through the engine's own parameter lookup, so a test sees what was stored
    // and not the working value inside a screen's action.
    static int32_t Var(uint32_t n) {
        const PARAMREF r{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, n, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&r);
    }
    // Being a fixture member, the recorder is not rebuilt when a test calls TearDown and SetUp
    // itself. Tests therefore clear it right before the frames or draw calls they want to examine.
    InputScreenRecorder rec;
};

// The limits and the start value belong to variable 1000 and not to the command, so a test chooses
// the range of the screen through these arguments. The command just refers to the variable.
Builder NumberGame(int32_t min, int32_t max, int32_t value) {
    Builder b;
    b.Variable(1000, gamefile::NumberParam(min, max, value));
    Command c;
    c.code = 0x1440;
    c.U32(4, 0);
    RefAt(c, 8, 0, 1000);
    Event e;
    e.commands = {c};
    e.strings = {"数"};
    b.AddEvent(0, e);
    return b;
}

// The sign takes no digit, so -50 counts as 2, and zero still counts as 1. INT32_MIN is the hard
// row: its magnitude 2147483648 does not fit an int32_t, so simply negating it would overflow
// before the ten digits are counted.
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
        // gtest calls SetUp once per test, so each pass rebuilds the engine by hand. The first
        // TearDown matches gtest's SetUp, and gtest's closing TearDown matches the last SetUp made
        // here.
        TearDown();
        SetUp();
        Builder b = NumberGame(-50, 1000, 7);
        Start(b);
        Frame(0, 0);
        ASSERT_EQ(g_lpMainTask->dwState, 103u);
        auto* s = reinterpret_cast<ACTNUMINPUT*>(FindAction(ACTST_NUMINPUT));
        ASSERT_NE(s, nullptr);
        // The width follows the longer limit: 1000 has four digits and -50 has two. With cells 24
        // wide centred on 320, the first one starts at 320 - 12 * 4 = 272.
        EXPECT_EQ(s->byDigits, 4);
        EXPECT_EQ(s->nX, 272);
        EXPECT_EQ(s->nY, 216);
        rec.Clear();
        // (330 - 272) / 24 gives column 2, the third of four and so the tens. Entering the cell
        // plays sound 0 and leaves the value alone.
        Frame(330, 200);  // the pointer enters +10
        EXPECT_EQ(s->nValue, 7);
        EXPECT_EQ(rec.Sounds(), std::vector<int>{0});
        Frame(330, 200, INPUT_DECIDE);  // held frame 1
        EXPECT_EQ(s->nValue, 17);
        // The first held frame has already stepped 7 to 17. Frames 2 to 39 are the delay before
        // repeating, so nothing may change in them.
        for (int held = 2; held <= 39; ++held) Frame(330, 200, INPUT_DECIDE);
        EXPECT_EQ(s->nValue, 17);
        // Frame 40 gives 27, frame 50 gives 37 and frame 60 gives 47. The nine frames after each
        // step must be idle, which is why the value is still 47 at frame 69.
        for (int want : {27, 37, 47}) {
            Frame(330, 200, INPUT_DECIDE);
            EXPECT_EQ(s->nValue, want);
            for (int i = 0; i < 9; ++i) Frame(330, 200, INPUT_DECIDE);
        }
        EXPECT_EQ(s->nValue, 47);
        // The one sound is from entering the cell; neither the press nor the repeats add another.
        EXPECT_EQ(rec.Sounds(), std::vector<int>{0});
        // The button is released over the cell before the pointer leaves, so the hold is over and
        // the next press counts from its own first frame.
        Frame(330, 200);
        Frame(0, 0);
        rec.Clear();
        if (bClamp) {
            // x 280 is in column 0, the thousands, and y 250 is in the lower row of cells. 47 -
            // 1000 is -953, which the lower limit turns into -50. Sound 3 follows the entry sound
            // here, while the steps that stayed within the range were silent.
            Frame(280, 250, INPUT_DECIDE);  // enters -1000 with decide held: applied at once, clamped
            EXPECT_EQ(s->nValue, -50);
            EXPECT_EQ(rec.Sounds(), (std::vector<int>{0, 3}));
            Frame(0, 0);
        }
        rec.Clear();
        Frame(300, 300);  // over the confirm button
        // A second frame on the button adds no sound, since sound 0 belongs to entering it and not
        // to resting on it.
        Frame(300, 300);
        EXPECT_EQ(rec.Sounds(), std::vector<int>{0});
        Frame(300, 300, INPUT_DECIDE);
        EXPECT_EQ(rec.Sounds(), (std::vector<int>{0, 1}));
        // The confirming frame itself writes the variable and moves the task to 102. The action is
        // gone and the play mode normal after the following frame, so s must not be used past that
        // point.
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
        // The third row has its limits crossed: 7 becomes 10, so the lower limit wins, and the
        // width of 2 comes from that 10. The last row brings 500 down to 99. The full int32_t
        // range needs ten digits.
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
        // The variable already holds the value brought into range after the opening frame,
        // although nothing has been confirmed yet.
        EXPECT_EQ(Var(1000), r.stored) << r.min;
        // The action's function is called directly with a hand-made walk, after clearing the
        // recorder, so the cells found below come from this one drawing.
        ACTWALK w{FindAction(ACTST_NUMINPUT), nullptr};
        rec.Clear();
        ActNumberInput(&w);
        // Two digits start at x 296, four at 272 and ten at 200. The step cells sit 24 above and
        // below the digit row at y 216, the sign takes one column to the left, and the confirm
        // button stays at 296 whatever the width.
        const int32_t x = 320 - 12 * r.digits;
        EXPECT_TRUE(rec.HasCell(4, x, 192, 125));
        EXPECT_TRUE(rec.HasCell(5, x + 24 * (r.digits - 1), 240, 125));
        EXPECT_TRUE(rec.HasCell(72, x - 24, 216, 125));
        EXPECT_TRUE(rec.HasCell(6, 296, 288, 125));
        // Zero-padded digits, the last at x + 24 (digits - 1).
        int64_t v = r.stored;
        // Goes from the last digit to the first: 7 in four digits is checked as 7, 0, 0, 0. The
        // stored values in this table are not negative, which the cast of v % 10 to unsigned
        // relies on.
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
    // The sign takes the column before the first digit, 272 - 24 = 248. The digit itself is drawn
    // from the magnitude, so -7 shows cell 62 + 7 in the last column, 272 + 72 = 344.
    EXPECT_TRUE(rec.HasCell(73, 248, 216, 125));
    EXPECT_TRUE(rec.HasCell(62 + 7, 344, 216, 125));
}

TEST_F(ScreenTest, ANumberTargetThatDoesNotResolveOpensNothing) {
    Builder b;
    Command c;
    c.code = 0x1440;
    RefAt(c, 8, 0, 2500);  // a string variable
    Event e;
    e.commands = {c};
    b.AddEvent(0, e);
    Start(b);
    Frame(0, 0);
    EXPECT_EQ(FindAction(ACTST_NUMINPUT), nullptr);
    EXPECT_EQ(FindAction(ACTST_TEXTWINDOW), nullptr);
    // The task must not be left in the range that holds 102 and 103, the states seen while a
    // number screen ends and waits. Otherwise it would wait on an action that was never created.
    EXPECT_FALSE(g_lpMainTask->dwState >= 100 && g_lpMainTask->dwState <= 103) << g_lpMainTask->dwState;
}

TEST_F(ScreenTest, TheNumberScreenWithoutItsActionEnds) {
    Builder b = NumberGame(0, 9, 1);
    Start(b);
    Frame(0, 0);
    ASSERT_EQ(g_lpMainTask->dwState, 103u);
    // Takes the action away while the task waits in 103. The task has to notice and go to 102, the
    // state it also reaches after a confirm, or it would wait for good.
    DeleteAction(ACTST_NUMINPUT);
    Frame(0, 0);
    EXPECT_EQ(g_lpMainTask->dwState, 102u);
}

// The counters live outside the fixture because the hooks are lambdas without captures and cannot
// reach its members. SetUp zeroes them for each test.
int s_nBegin = 0, s_nEnd = 0;

// The text-entry brackets as the shell keeps them: the mode set and cleared, each call counted.
class TextScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        s_nBegin = s_nEnd = 0;
        // Starts from a copy of the hooks in force after the base set-up and replaces two of them,
        // so the others keep working as before.
        ENGINEHOOKS hooks = g_EngineHooks;
        // A begin call with bEnable 0 is counted too but leaves the input mode as it was.
        hooks.lpfnBeginTextInput = [](int bEnable, uint8_t byMode) {
            ++s_nBegin;
            if (bEnable) g_byInputMode = byMode;
        };
        hooks.lpfnEndTextInput = [] {
            ++s_nEnd;
            g_byInputMode = 0;
        };
        SetEngineHooks(hooks);
    }
    static void Type(const std::string& bytes) {
        // Each byte goes in as its own character message, so a Chinese character arrives in two
        // calls. The unsigned type keeps lead bytes above 0x7F from turning negative.
        for (unsigned char c : bytes) OnInputChar(c);
    }
    static std::string PlayerText(uint32_t n) {
        const PARAMREF r = SingleRef(PARAMKIND_PLAYER, n);
        const char* t = GetStringParam(&r);
        // Building a std::string from null is undefined, so an absent text comes back as an empty
        // one and the comparison fails cleanly.
        return t ? t : "";
    }
};

TEST_F(TextScreenTest, TheStringScreenStoresWhatWasTypedWhenEnterEndsIt) {
    Builder b;
    b.Variable(2000, gamefile::StringParam(10, ""));
    Command c;
    c.code = 0x1441;
    RefAt(c, 8, 0, 2000);
    Event e;
    e.commands = {c};
    e.strings = {"名"};
    b.AddEvent(0, e);
    Start(b);
    Frame(0, 0);  // 110: the frame yields
    Frame(0, 0);  // 111: the bracket and the caret, then 113
    ASSERT_EQ(g_lpMainTask->dwState, 113u);
    EXPECT_EQ(s_nBegin, 1);
    EXPECT_EQ(g_byInputMode, 1);
    const std::string zhang = IconvUtf8ToCp936("张三");
    // The backspace removes the b, the escape byte leaves the text as it is, and the carriage
    // return ends the entry. What remains is the two Chinese characters and an a.
    Type(zhang + "ab\x08\x1B\x0D");
    // Enter takes effect inside the character call: the state is 112 and the bracket closed before
    // another frame runs. Storing the text and removing the action are checked after the next
    // frame.
    EXPECT_EQ(g_lpMainTask->dwState, 112u);
    EXPECT_EQ(s_nEnd, 1);
    EXPECT_EQ(g_byInputMode, 0);
    Frame(0, 0);
    EXPECT_EQ(g_lpMainTask->dwState == 112u, false);
    const PARAMREF r = SingleRef(PARAMKIND_VARIABLE, 2000);
    EXPECT_EQ(std::string(GetStringParam(&r)), zhang + "a");
    EXPECT_TRUE(IconvDecodesWholeCp936(GetStringParam(&r)));
    EXPECT_EQ(FindAction(ACTST_STRINPUT), nullptr);
}

// Parameter 0 shows up as fields[1] and parameter 1 as fields[0]. The start values are chosen to
// show a change: the lower-case "ab" is stored back in capitals, and 31 January has no counterpart
// in February.
Builder ProfileGame(uint32_t flags) {
    Builder b;
    gamefile::Param p0 = gamefile::StringParam(131, "B");
    p0.name = "NameB";
    gamefile::Param p1 = gamefile::StringParam(12, "AA");
    p1.name = "NameA";
    b.PlayerParam(0, p0);
    b.PlayerParam(1, p1);
    b.PlayerParam(4, gamefile::StringParam(4, "ab"));
    b.PlayerParam(40, gamefile::DateParam(gamefile::Date(2000, 1, 31)));
    Command c;
    c.code = 0x1445;
    c.U32(8, flags);
    Event e;
    e.commands = {c};
    e.strings = {"p"};
    b.AddEvent(0, e);
    return b;
}

// Fields B and A with the birthday and blood type: type, Enter, type, OK, back, OK, February, OK.
TEST_F(TextScreenTest, TheProtagonistScreenTakesItsFieldsAcrossBothPages) {
    Builder b = ProfileGame(0x1B);
    Start(b);
    Frame(0, 0);
    ASSERT_EQ(g_lpMainTask->dwState, 163u);
    auto* p = reinterpret_cast<ACTPROFILEINPUT*>(FindAction(ACTST_PROFILEINPUT));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->byFirstMode, 2);
    EXPECT_EQ(p->byBloodType, 2);  // "ab"
    EXPECT_STREQ(p->fields[1].szLabel, "NameB");
    EXPECT_EQ(g_byInputMode, 2);
    // The entry begins in the NameB field with the caret behind its one byte, so the x typed next
    // makes "Bx". Enter then moves on to the other field, where the y lands, instead of ending the
    // entry as it does on the string screen.
    EXPECT_EQ(g_nInputCaret, 1);
    Type("x\x0D" "y");
    EXPECT_STREQ(p->fields[1].szValue, "Bx");
    EXPECT_STREQ(p->fields[0].szValue, "AAy");
    // The page turns within the frame of the click, while the task changes state in the next one.
    // That frame is also the release, without which the following click would not be a new press.
    Frame(300, 420, INPUT_MOUSEL | INPUT_DECIDE);  // OK: page 1
    EXPECT_EQ(p->byPage, 1);
    Frame(0, 0);
    EXPECT_EQ(g_lpMainTask->dwState, 164u);
    Frame(370, 420, INPUT_MOUSEL | INPUT_DECIDE);  // back: 161, the entry still on
    Frame(0, 0);
    EXPECT_EQ(g_lpMainTask->dwState, 163u);
    EXPECT_EQ(p->byPage, 0);
    // Going back does not open the text bracket a second time. The caret of 2 is the length of
    // "Bx", so the entry stands in the NameB field again.
    EXPECT_EQ(s_nBegin, 1);
    EXPECT_EQ(g_nInputCaret, 2);
    Frame(300, 420, INPUT_MOUSEL | INPUT_DECIDE);
    Frame(0, 0);
    ASSERT_EQ(g_lpMainTask->dwState, 164u);
    Frame(200, 90, INPUT_DECIDE);   // the month chooser
    Frame(0, 0);
    Frame(162, 142, INPUT_DECIDE);  // February: the 31st becomes the 29th
    Frame(0, 0);
    Frame(300, 420, INPUT_MOUSEL | INPUT_DECIDE);  // OK: finished
    Frame(0, 0);
    Frame(0, 0);
    EXPECT_EQ(s_nEnd, 1);
    EXPECT_EQ(s_nBegin, 1);
    EXPECT_EQ(PlayerText(0), "Bx");
    EXPECT_EQ(PlayerText(1), "AAy");
    EXPECT_EQ(PlayerText(4), "AB");
    const PARAMREF bd = SingleRef(PARAMKIND_PLAYER, 40);
    // The stored date carries its weekday, although the game was built with a plain date. 2000 is
    // a leap year, so the day is cut to 29 and not 28.
    EXPECT_EQ(GetDateParam(&bd)->dwDate, PackDateWithWeekday(gamefile::Date(2000, 2, 29)));
    EXPECT_EQ(FindAction(ACTST_PROFILEINPUT), nullptr);
}

TEST_F(TextScreenTest, AProtagonistScreenWithoutTextFieldsNeverOpensTheEntry) {
    Builder b = ProfileGame(0x10);
    Start(b);
    Frame(0, 0);
    // With no text field to fill, the task goes straight to 164 and neither bracket is called. The
    // blood type is still written in capitals at the end.
    EXPECT_EQ(g_lpMainTask->dwState, 164u);
    Frame(300, 420, INPUT_MOUSEL | INPUT_DECIDE);
    Frame(0, 0);
    Frame(0, 0);
    EXPECT_EQ(s_nBegin, 0);
    EXPECT_EQ(s_nEnd, 0);
    EXPECT_EQ(PlayerText(4), "AB");
}

// The character screen's list: the group mask, the switch, a -1 record, list order; pick-alone and
// an empty list end the command without any action.
TEST_F(ScreenTest, CharacterScreenListsAndPicksAlone) {
    struct Row {
        const char* name;
        uint32_t mask;
        int32_t sw;
        uint8_t pick;
        size_t listed;      // entries in the list (0: none)
        int32_t stored;     // the target's value afterwards
        bool screen;
    } rows[] = {
        {"mask 1 takes characters 2 and 0 in list order", 1, -1, 0, 2, 0, true},
        {"mask 2 takes character 1 alone", 2, -1, 0, 1, 0, true},
        {"alone with the flag: stored, no screen", 2, -1, 1, 1, 2, false},
        {"the switch leaves character 0", 1, 58, 0, 1, 0, true},
        {"no character shares the mask", 8, -1, 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        Builder b;
        b.Variable(1000, gamefile::NumberParam(0, 99, 0));
        b.CharParam(3, gamefile::StringParam(40, ""));
        b.CharParam(58, gamefile::SwitchParam(0));
        gamefile::Character c0, c1, c2, c3;
        c0.values[58] = gamefile::SwitchParam(1);
        b.AddCharacter(0, c0).AddCharacter(1, c1).AddCharacter(2, c2);
        // A word of -1 has every bit set and would match any mask, so such a record needs a check
        // of its own. The row with mask 8 would list this character if that check were gone.
        c3.used = false;
        b.AddCharacter(3, c3);
        b.CharacterList({2, 3, 1, 0});
        // The group word is the record's first word: characters 0 and 2 in group 1, 1 in group 2.
        Command cmd;
        cmd.code = 0x1443;
        RefAt(cmd, 8, 0, 1000);
        // The mask is at 20, the switch number at 24 and the pick-alone flag in byte 30. A switch
        // of -1 sets no condition; 58 keeps character 0, the one whose switch is on.
        cmd.U32(20, r.mask).U32(24, static_cast<uint32_t>(r.sw)).U8(30, r.pick);
        Event e;
        e.commands = {cmd};
        e.strings = {"c"};
        b.AddEvent(0, e);
        Start(b);
        // The records are written after Start has loaded the game and before the first frame, in
        // which the command reads them.
        for (uint32_t n : {0u, 2u}) GetChrRecord(n)->nUsed = 1;
        GetChrRecord(1)->nUsed = 2;
        Frame(0, 0);
        size_t listed = 0;
        while (listed < 100 && g_ChrScreenList[listed].nCharacter != -1) ++listed;
        EXPECT_EQ(listed, r.listed) << r.name;
        if (r.listed == 2) {
            EXPECT_EQ(g_ChrScreenList[0].nCharacter, 2) << r.name;
            EXPECT_EQ(g_ChrScreenList[1].nCharacter, 0) << r.name;
        }
        EXPECT_EQ(FindAction(ACTST_CHARASCREEN) != nullptr, r.screen) << r.name;
        if (!r.screen) {
            EXPECT_EQ(FindAction(ACTST_TEXTWINDOW), nullptr) << r.name;
        }
        // An open screen leaves the target at 0, because nothing has been chosen yet. Picking
        // character 1 alone stores 2, which is not its own number.
        EXPECT_EQ(Var(1000), r.stored) << r.name;
    }
}

// Pick-alone over Sundays: one qualifying day is stored without a screen, two open it.
TEST_F(ScreenTest, CalendarPicksAloneOnlyOneQualifyingDay) {
    // 1 April 2000 was a Saturday, so the range up to the 7th holds one Sunday, the 2nd, while the
    // range up to the 9th holds two.
    for (uint32_t lastDay : {7u, 9u}) {
        TearDown();
        SetUp();
        Builder b;
        b.Variable(3000, gamefile::DateParam(0));
        Command c;
        c.code = 0x1442;
        RefAt(c, 8, 0, 3000);
        c.U16(20, 2).U16(22, 1).U16(24, 0x01);
        c.U32(28, gamefile::Date(2000, 4, 1)).U32(32, gamefile::Date(2000, 4, lastDay));
        Event e;
        e.commands = {c};
        e.strings = {"d"};
        b.AddEvent(0, e);
        Start(b);
        Frame(0, 0);
        const PARAMREF r = SingleRef(PARAMKIND_VARIABLE, 3000);
        if (lastDay == 7) {
            // The picked day is stored as a plain date, without the weekday that the protagonist
            // screen packs into a birthday.
            EXPECT_EQ(GetDateParam(&r)->dwDate, gamefile::Date(2000, 4, 2));
            EXPECT_EQ(FindAction(ACTST_CALENDAR), nullptr);
        } else {
            EXPECT_EQ(GetDateParam(&r)->dwDate, 0u);
            const auto* a = reinterpret_cast<const ACTCALENDAR*>(FindAction(ACTST_CALENDAR));
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->dwMode, 2u);
            EXPECT_EQ(g_lpMainTask->dwState, 123u);
        }
    }
}

// 0x1446: the profile composition is the n-th of kind 4 by the character's group bits; the profile
// shows every part group and expression 0, and its end puts back the hide flags and the expression.
TEST_F(ScreenTest, TheProfilePicksItsCompositionByGroupAndPutsTheSceneBack) {
    struct Row {
        int32_t group;     // the character's group word
        // The compositions of kind 4 have indices 1, 3 and 4. Group 2 is bit 1 and takes the
        // second, index 3; group 6 has bits 1 and 2 and goes by the lower one. Group 8 would need
        // a fourth, so it falls back to the first, as group 0 does.
        int32_t scrn;      // the composition changed to, -1 none
    } rows[] = {{1, 1}, {2, 3}, {4, 4}, {6, 3}, {8, 1}, {0, 1}, {-1, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.group);
        TearDown();
        SetUp();
        Builder b;
        gamefile::Character c0;
        b.AddCharacter(0, c0);
        screens::ScreenSet set;
        for (int32_t kind : {1, 4, 1, 4, 4}) {
            screens::Composition scrn;
            scrn.kind = kind;
            set.compositions.push_back(scrn);
            set.names.push_back("s");
        }
        set.Apply(b);
        Command show;
        show.code = 0x1446;
        show.U32(4, 0).U32(8, 0);
        Event e;
        e.commands = {show};
        b.AddEvent(0, e);
        Start(b);
        ASSERT_EQ(CreateChrStatuses(), 1);
        GetChrStatus(0)->nExpression = 5;
        GetChrRecord(0)->nUsed = r.group;  // -1: no such character
        // The flags are deliberately unequal: putting back the same value for all three would be
        // noticed. The expression of 5 serves the same purpose.
        g_bHidePartsA = 1, g_bHidePartsB = 0, g_bHidePartsC = 1;
        s_hookCalls.clear();
        Frame(0, 0);
        const std::string change = "ChangeScrn " + std::to_string(r.scrn);
        if (r.scrn < 0) {
            EXPECT_EQ(FindAction(ACTST_PROFILE), nullptr);
            EXPECT_EQ(g_bHidePartsA, 1);
            // The statuses were created by hand in this pass, so both ways out of it must free
            // them.
            FreeChrStatuses();
            continue;
        }
        ASSERT_NE(FindAction(ACTST_PROFILE), nullptr);
        EXPECT_EQ(g_lpMainTask->dwState, 173u);  // waits for a decide
        EXPECT_EQ(std::count(s_hookCalls.begin(), s_hookCalls.end(), change), 1);
        EXPECT_EQ(g_bHidePartsA + g_bHidePartsB + g_bHidePartsC, 0);
        EXPECT_NE(GetChrStatus(0)->nExpression, 5);
        Frame(0, 0, INPUT_DECIDE);
        // Allows up to three frames for the closing, so the test does not depend on the exact
        // number.
        for (int i = 0; i < 3 && FindAction(ACTST_PROFILE); ++i) Frame(0, 0);
        EXPECT_EQ(FindAction(ACTST_PROFILE), nullptr);
        EXPECT_EQ(g_bHidePartsA, 1);
        EXPECT_EQ(g_bHidePartsB, 0);
        EXPECT_EQ(g_bHidePartsC, 1);
        EXPECT_EQ(GetChrStatus(0)->nExpression, 5);
        FreeChrStatuses();
    }
}

}  // namespace
