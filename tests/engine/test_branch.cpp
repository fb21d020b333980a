// Branch blocks: the arm a block takes for each kind, the one draw per block, arm order and
// duplicates, nested blocks, the checks before the choice and click loops, and broken blocks.
#include <gtest/gtest.h>

#include "engine/branch.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "gamedata/evcmd.h"
#include "presentation/action.h"
#include "tests/support/event_builder.h"
#include "tests/support/frame_driver.h"

using namespace evb;

namespace {

class BranchTest : public EngineTest {
protected:
    // Loads event 1 and places the main task on its first command.
    void Start(const Seq& s) {
        ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(s))), 1);
        driver.StartMainEvent(1);
        g_lpMainTask->dwState = TASKST_EVENT;
    }
    std::vector<uint32_t> Indexes() const {
        std::vector<uint32_t> v;
        for (const DriverCall& c : driver.calls) v.push_back(c.dwIndex);
        return v;
    }
};

TEST_F(BranchTest, ProbabilityArmsShareOneDraw) {
    struct Row {
        int32_t percent;
        bool otherwise;
        uint32_t arm;
    };
    const std::vector<Row> rows = {{0, false, 0},  {29, false, 0},  {30, false, 1}, {59, false, 1},
                                   {60, false, 64}, {99, false, 64}, {60, true, 63}, {0, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.percent * 10 + row.otherwise);
        TearDown();
        SetUp();
        Seq s;
        s << BranchBegin(0x300) << BranchArm(0x300, 0, Probability(30)) << Comment()
          << BranchArm(0x300, 1, Probability(60)) << Comment();
        if (row.otherwise) s << BranchArm(0x300, 63) << Comment();
        s << BranchEnd(0x300);
        Start(s);
        const uint32_t seed = SeedForPercent(row.percent);
        SeedRandom(seed);
        EXPECT_EQ(SelectBranchItem(), row.arm);
        EXPECT_EQ(DrawRandom(), SecondDraw(seed));  // exactly one draw for the block
    }
}

TEST_F(BranchTest, ArmsAreTriedByNumberAndTheLaterOfTwoWins) {
    // File order 2, 0, 1, all holding: arm 0 runs (index 4 is its body).
    Start(Seq() << BranchBegin(0) << BranchArm(0, 2) << Comment() << BranchArm(0, 0) << Comment()
                << BranchArm(0, 1) << Comment() << BranchEnd(0) << Comment());
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 4, 5, 7, 8, 9}));  // 5: off the arm's end

    TearDown();
    SetUp();
    Start(Seq() << BranchBegin(0) << BranchArm(0, 0) << Comment() << BranchArm(0, 0) << Comment() << BranchEnd(0));
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 4, 5, 6}));

    // Nothing holds and no otherwise arm: the block's end word.
    TearDown();
    SetUp();
    Start(Seq() << BranchBegin(0) << BranchArm(0, 0, Never()) << Comment() << BranchArm(0, 5, Never()) << Comment()
                << BranchEnd(0) << Comment());
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 5, 6, 7}));
}

TEST_F(BranchTest, NestedBlocksKeepToTheirOwnArms) {
    Start(Seq() << BranchBegin(0) << BranchArm(0, 0) << BranchBegin(0x100) << BranchArm(0x100, 1) << Comment()
                << BranchArm(0x100, 2) << BranchEnd(0x100) << Comment() << BranchArm(0, 1) << Comment()
                << BranchEnd(0) << Comment());
    SeedRandom(1);
    EXPECT_EQ(SelectBranchItem(), 0u);
    EXPECT_NE(GetBranchItemCommand(0), nullptr);
    EXPECT_NE(GetBranchItemCommand(1), nullptr);
    EXPECT_EQ(GetBranchItemIndex(1), 8u);
    EXPECT_EQ(GetBranchItemCommand(2), nullptr);
    EXPECT_EQ(GetBranchItemCommand(64 + 1), GetBranchItemCommand(1));
    // Arm 0 runs its inner block (inner arm 1), then off the end of outer arm 0 to the outer end.
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 2, 4, 5, 6, 7, 8, 10, 11, 12}));
}

TEST_F(BranchTest, ABlockWithoutItsEndIsABrokenGameFile) {
    Start(Seq() << BranchBegin(0) << BranchArm(0, 0) << Comment() << BranchBegin(0) << BranchEnd(0) << Comment());
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u);
    ASSERT_EQ(BoxCount(), 1u);
    EXPECT_NE(BoxTexts()[0].find("关闭分歧区块。"_cp936), std::string::npos);
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(g_lpMainTask->dwIndex, 0u);
}

TEST_F(BranchTest, ChoicesDropFailingArmsAndStopAtEight) {
    // Three arms, one failing: two offered; the failing arm leaves the table.
    Start(Seq() << BranchBegin(0x1000) << ChoiceArm(0, 0) << Comment() << ChoiceArm(1, 0, Never()) << Comment()
                << ChoiceArm(5, 0) << Comment() << BranchEnd(0x1000) << Comment());
    CMDCURSOR begin{0, GetTaskCommand(g_lpMainTask), EventRecordEnd(GetTaskEvent(g_lpMainTask))};
    const uint8_t* arms[64];
    uint32_t indexes[64];
    ASSERT_EQ(CollectBranchItems(&begin, arms, indexes), 1);
    SeedRandom(7);
    // Without the shell's nested loop no frame runs: nothing is picked and the menu leaves nothing.
    EXPECT_EQ(SelectBranchItem(), BRANCH_NONE);
    EXPECT_EQ(FindAction(ACTST_BGSNAPSHOT), nullptr);
    EXPECT_EQ(FindAction(ACTST_TEXTWINDOW), nullptr);
    EXPECT_EQ(CountEnabledChoices(), 2u);
    EXPECT_EQ(GetBranchItemCommand(1), nullptr);
    EXPECT_NE(GetBranchItemCommand(5), nullptr);
    // Draws: one for the block, one per present arm while counting.
    SeedRandom(7);
    SelectBranchItem();
    uint32_t seed = 7;
    for (int i = 0; i < 5; ++i) seed = seed * 214013u + 2531011u;  // the fifth draw
    EXPECT_EQ(DrawRandom(), static_cast<int32_t>((seed >> 16) & 0x7FFF));
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 7, 8, 9}));

    // Nothing offered: 64 without the menu.
    TearDown();
    SetUp();
    Start(Seq() << BranchBegin(0x1000) << ChoiceArm(0, 0, Never()) << BranchEnd(0x1000));
    EXPECT_EQ(SelectBranchItem(), BRANCH_NONE);
    EXPECT_EQ(FindAction(ACTST_BGSNAPSHOT), nullptr);

    // Nine offered.
    TearDown();
    SetUp();
    Seq nine;
    nine << BranchBegin(0x1000);
    for (uint8_t a = 0; a < 9; ++a) nine << ChoiceArm(a, 0);
    nine << BranchEnd(0x1000);
    Start(nine);
    EXPECT_EQ(SelectBranchItem(), BRANCH_NONE);
    ASSERT_EQ(BoxCount(), 1u);
    EXPECT_NE(BoxTexts()[0].find("选项的分歧项目超过规定数目。"_cp936), std::string::npos);
}

TEST_F(BranchTest, ClickAreasWithoutRoomRunNoArm) {
    Start(Seq() << BranchBegin(0x1100) << ClickArm(0, 10, 10, 10, 50) << ClickArm(1, 30, 40, 20, 50)
                << ClickArm(2, 0, 5, 100, 5) << BranchEnd(0x1100) << Comment());
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(log.Count("点选分歧：有效的分歧项目不存在。\n"_cp936), 1u);
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 4, 5, 6}));

    TearDown();
    SetUp();
    Start(Seq() << BranchBegin(0x1100) << ClickArm(0, 10, 10, 11, 11) << BranchEnd(0x1100) << Comment());
    ASSERT_TRUE(driver.RunFrame());
    EXPECT_EQ(CountClickAreas(), 1u);
    EXPECT_EQ(Indexes(), (std::vector<uint32_t>{0, 2, 3, 4}));
}

TEST_F(BranchTest, ShortBranchRecordsAreABrokenGameFile) {
    struct Row {
        const char* name;
        Seq stream;
    };
    gamefile::Command shortArm = BranchArm(0x300, 0, Probability(50));
    shortArm.size = 20;
    gamefile::Command shortBegin = BranchBegin(0x1000);
    shortBegin.size = 8;
    const std::vector<Row> rows = {
        {"arm of 20 bytes", Seq() << BranchBegin(0x300) << shortArm << BranchEnd(0x300)},
        {"choice begin of 8 bytes", Seq() << shortBegin << ChoiceArm(0, 0) << BranchEnd(0x1000)},
        // An arm word of another kind is read as the block's own arm, whose condition it cannot hold.
        {"click arm in a probability block", Seq() << BranchBegin(0x300) << ClickArm(0, 0, 0, 9, 9) << BranchEnd(0x300)},
        {"probability arm in a choice block", Seq() << BranchBegin(0x1000) << BranchArm(0x300, 0, Probability(50))
                                                     << BranchEnd(0x1000)},
        {"arm of an unknown kind in a click block", Seq() << BranchBegin(0x1100) << Raw(0x2440, 4) << BranchEnd(0x1100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        Start(row.stream);
        ASSERT_TRUE(driver.RunFrame());
        EXPECT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u);
        EXPECT_EQ(g_lpMainTask->dwIndex, 0u);
    }
}

TEST_F(BranchTest, SelectingOnAWordThatIsNoBeginGivesNone) {
    Start(Seq() << Comment() << BranchEnd(0));
    EXPECT_EQ(SelectBranchItem(), BRANCH_NONE);
}

}  // namespace
