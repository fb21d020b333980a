// Loading the game file: all blocks, the runtime copies and tables, the finders, and every kind of
// damaged or hostile file ending in the right error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "tests/gamedata/gamedata_fixture.h"

using namespace gamefile;

namespace {

// A game in which every block holds something.
Builder FullGame() {
    Builder b = BasicGame();
    // Variables 1000 and 3300 are looked up again by number in RuntimeCopiesAreIndependent, which
    // expects the start value 7 and exactly this memo text, so the values there must follow a
    // change here.
    b.Variable(1000, NumberParam(-100, 100, 7));
    b.Variable(2000, StringParam(20, "text"));
    b.Variable(3300, MemoParam("variable memo"));
    b.PlayerParam(8, NumberParam(0, 50, 3));
    b.PlayerParam(52, MemoParam("player memo"));
    b.CharParam(16, NumberParam(0, 999, 10));
    b.CharParam(36, DateParam());
    b.CharParam(37, DateParam());
    b.CharParam(48, MemoParam("character memo"));
    Character c;
    c.name = "first";
    b.AddCharacter(0, c);
    Event e;
    e.name = "event";
    b.AddEvent(0, e);
    Schedule s;
    // The schedule refers to event 0, added above, and to group 0, added just below, so both
    // indexes resolve once the game is built. FullGameLoadsEveryBlock relies on there being a
    // single event with a single schedule: it expects one done flag and one runtime entry.
    s.event = 0;
    s.group = 0;
    b.AddSchedule(s);
    b.AddGroup(0, Group{});
    b.TreeNode(0, 0);
    b.AddHoliday(Bytes(60, 0));
    b.AddIcon(5);
    b.FileNames({"a.png"});
    b.ConditionStrings({"yes"});
    b.AddExpression(0, Expression{});
    b.AddView(0, View{});
    b.Block(30, ArrayBlock(7, {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}}));  // one blank credit line
    // This must stay last, since it looks at what the builder holds so far and gives a one-string
    // list to each block that is still empty. Without it MissingBlockStopsAtIt could not tell a
    // loaded block from one that was not reached, because it expects a count above zero for every
    // loaded block.
    for (const BlockName& n : ReadOrder())
        if (b.BlockContent(n.number).bytes.empty()) b.Block(n.number, StringList({std::string("block ") + n.name}));
    return b;
}

// Tests the pointer, the item count and the used size together, so a buffer that was allocated but
// not filled does not pass as empty.
bool IsEmptyBuffer(const VBUFFER& b) { return b.lpBase == nullptr && b.dwCount == 0 && b.dwUsed == 0; }

// Copies the used bytes, not the committed ones, so spare room behind the data does not take part
// in comparisons. An unloaded buffer, with a null base and nothing used, gives an empty vector.
Bytes BufferBytes(const VBUFFER& b) { return Bytes(b.lpBase, b.lpBase + b.dwUsed); }

}  // namespace

using GameFileLoad = GameDataTest;

// A builder without any content still makes a game that loads without a message box. With no
// events there are no done flags or runtime entries, yet the general event buffers are set up all
// the same, at 512 KB committed out of 8 MB reserved.
TEST_F(GameFileLoad, EmptyBlocksLoad) {
    ASSERT_EQ(Load(Builder()), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(g_EventDoneFlags.dwCount, 0u);
    EXPECT_EQ(g_EventRuntime.dwCount, 0u);
    for (const VBUFFER& gen : g_GenEventBuffers) {
        EXPECT_EQ(gen.dwCommitted, 512u * 1024);
        EXPECT_EQ(gen.dwReserved, 8u * 1024 * 1024);
        EXPECT_EQ(gen.dwItemSize, 0u);
        EXPECT_EQ(gen.dwFill, 0u);
    }
}

// Compares each loaded block with the builder's own description of it, so the bytes, the item
// count and the item size have to survive the trip through the file. The two event tables are not
// in the file; the loader makes them, with items of 4 and 16 bytes.
TEST_F(GameFileLoad, FullGameLoadsEveryBlock) {
    const Builder b = FullGame();
    ASSERT_EQ(Load(b), 1);
    for (const BlockName& n : ReadOrder()) {
        const RawBlock want = b.BlockContent(n.number);
        EXPECT_EQ(BufferBytes(g_GameDataBlock[n.number]), want.bytes) << n.name;
        EXPECT_EQ(g_GameDataBlock[n.number].dwCount, want.count) << n.name;
        EXPECT_EQ(g_GameDataBlock[n.number].dwItemSize, want.itemSize) << n.name;
    }
    EXPECT_EQ(g_EventDoneFlags.dwCount, 1u);
    EXPECT_EQ(g_EventDoneFlags.dwItemSize, 4u);
    EXPECT_EQ(g_EventRuntime.dwCount, 1u);
    EXPECT_EQ(g_EventRuntime.dwItemSize, 16u);
}

TEST_F(GameFileLoad, StoredAndPackedLoadAlike) {
    ASSERT_EQ(Load(FullGame()), 1);
    std::vector<Bytes> stored;
    // The bytes are copied out because FreeGameFileData releases the buffers before the packed
    // game is loaded. Both passes walk ReadOrder, so entry k of the copy belongs to the same block
    // in each.
    for (const BlockName& n : ReadOrder()) stored.push_back(BufferBytes(g_GameDataBlock[n.number]));
    FreeGameFileData();
    Builder packed = FullGame();
    packed.Packed();
    ASSERT_EQ(Load(packed), 1);
    for (size_t k = 0; k < ReadOrder().size(); ++k)
        EXPECT_EQ(BufferBytes(g_GameDataBlock[ReadOrder()[k].number]), stored[k]) << ReadOrder()[k].name;
}

// Drops block k, and the one after it, from a full game and does this for each place in the
// reading order. For k = 2 the blocks at places 0 and 1 stay loaded, those from place 2 on are
// empty, and the one message box names the block at place 2.
TEST_F(GameFileLoad, MissingBlockStopsAtIt) {
    const auto& order = ReadOrder();
    for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k].name);
        Builder b = FullGame();
        b.DropBlock(order[k].number);
        if (k + 1 < order.size()) b.DropBlock(order[k + 1].number);  // only the first is reported
        FakeBracket bracket;  // a fresh exit request for each file
        MessageBoxRecorder recorder;
        DebugCapture capture;
        EXPECT_EQ(Load(b), 0);
        // ASSERT rather than EXPECT, since the next line indexes the first box and an empty list
        // would be read out of bounds.
        ASSERT_EQ(recorder.Boxes().size(), 1u);
        EXPECT_EQ(recorder.Boxes()[0].strText, BrokenGameBox(order[k].name));
        EXPECT_NE(capture.Text().find(std::string(order[k].name) + " is not exist.\n"), std::string::npos);
        for (size_t j = 0; j < order.size(); ++j) {
            const VBUFFER& buf = g_GameDataBlock[order[j].number];
            if (j < k) {
                EXPECT_GT(buf.dwCount, 0u) << order[j].name;
            } else {
                EXPECT_TRUE(IsEmptyBuffer(buf)) << order[j].name;
            }
        }
        // A failed load leaves the earlier blocks in memory, as the loop above has just checked.
        // They are released here so that the next round's test for empty buffers does not meet
        // blocks of this one.
        FreeGameFileData();
    }
}

TEST_F(GameFileLoad, CutStreamIsAFailedRead) {
    const Builder full = FullGame();
    for (const BlockName& block : ReadOrder()) {
        const uint32_t number = block.number;
        const uint32_t start = full.StreamOffset(number);
        // The first two cuts fall within the first 20 bytes of the stream; 18 lands inside the
        // four bytes at offset 16 that the block size case of HostileFiles patches. The third lies
        // behind those 20 bytes, in the data: for 100 bytes of content it keeps 119 bytes of the
        // stream.
        for (size_t cut : {size_t{10}, size_t{18}, full.BlockContent(number).bytes.size() + 20 - 1}) {
            SCOPED_TRACE(std::string(block.name) + " cut at " + std::to_string(cut));
            Builder b = full;
            b.Truncate(start + cut);
            FakeBracket bracket;
            MessageBoxRecorder recorder;
            EXPECT_EQ(Load(b), 0);
            const auto shown = recorder.Boxes();
            // Two boxes come in a fixed order: the read error with the file's path, then the
            // broken game message without a block name. A missing block, in contrast, gives the
            // second kind alone and with its name.
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[0].strText, std::string(GetErrorMessage(ERRID_READ)) + "\n" + Path() + "\n");
            EXPECT_EQ(shown[0].dwStyle, 0x30u);
            EXPECT_EQ(shown[1].strText, BrokenGameBox(""));
            FreeGameFileData();
        }
    }
}

// Play changes the runtime buffers, while the blocks read from the file must keep their bytes. The
// test changes a number and a memo through the runtime side, reads both back, and then compares
// the two file blocks with what the builder wrote.
TEST_F(GameFileLoad, RuntimeCopiesAreIndependent) {
    const Builder b = FullGame();
    ASSERT_EQ(Load(b), 1);
    const PARAMREF number{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, 1000, 0, 0};
    const PARAMREF memo{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, 3300, 0, 0};
    EXPECT_EQ(GetNumberParam(&number), 7);
    EXPECT_STREQ(GetMemoParamText(&memo), "variable memo");
    SetNumberParam(&number, 42);
    // The memo variable 3300 is item 0 of the runtime memo buffer, which the read through its
    // PARAMREF confirms below. A negative result would mean that the text was not changed.
    ASSERT_GE(ChangeStringBuffer(&g_VarMemo, 0, "changed memo"), 0);
    EXPECT_EQ(GetNumberParam(&number), 42);
    EXPECT_STREQ(GetMemoParamText(&memo), "changed memo");
    EXPECT_EQ(BufferBytes(g_GameDataBlock[GF_BLOCK_COMM_VARSHEETDATA]), b.BlockContent(kBlockVarData).bytes);
    EXPECT_EQ(BufferBytes(g_GameDataBlock[GF_BLOCK_COMM_VARSHEETMEMO]), b.BlockContent(kBlockVarMemo).bytes);
    // Reservations are rounded up to whole units of 65536 bytes. For the variable memos 100 *
    // 32772 = 3277200 needs 51 units, giving 3342336; for the character memos 800 * 32772 =
    // 26217600 needs 401 units, giving 26279936.
    EXPECT_EQ(g_VarData.dwReserved, (g_VarData.dwCommitted + 65535) / 65536 * 65536);
    EXPECT_EQ(g_VarMemo.dwReserved, (100u * 32772 + 65535) / 65536 * 65536);
    EXPECT_EQ(g_CharMemo.dwReserved, (800u * 32772 + 65535) / 65536 * 65536);
}

// Characters 0 and 2 are used and listed, so their two date slots move to 2002-03-31. Character 1
// is used but not listed and keeps the default of 2000-01-01, which differs from the new date so
// that an untouched slot can be told apart.
TEST_F(GameFileLoad, ListedCharactersGetContactDates) {
    Builder b = BasicGame();
    b.CharParam(16, NumberParam(0, 100, 1));
    b.CharParam(36, DateParam(Date(2000, 1, 1)));
    b.CharParam(37, DateParam(Date(2000, 1, 1)));
    for (uint32_t c : {0u, 1u, 2u}) b.AddCharacter(c, Character{});
    Character unused;
    unused.used = false;
    b.AddCharacter(3, unused);
    b.CharacterList({0, 3, 2});  // a listed unused record is kept and skipped
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(g_GameDataBlock[GF_BLOCK_CHR_CHRLIST].dwCount, 3u);
    const uint32_t end = Date(2002, 3, 31);
    for (uint32_t c : {0u, 1u, 2u}) {
        for (uint32_t n : {36u, 37u}) {
            // The fourth member is the parameter number and the fifth the character, so the two
            // loops visit six slots: parameters 36 and 37 of the three used characters.
            const PARAMREF ref{PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 0, n, c, 0};
            const DATESLOT* d = GetDateParam(&ref);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(Val(d->dwDate), c == 1 ? Date(2000, 1, 1) : end) << c << " " << n;
        }
    }
}

// Four memos of 32767 characters are the most the player memo buffer is shown to take;
// HostileFiles has the refusal of five. Each memo repeats its own letter, a to d, so a text taken
// from the wrong item would be noticed.
TEST_F(GameFileLoad, PlayerMemosUpToTheReservation) {
    Builder b = BasicGame();
    for (uint32_t i = 0; i < 4; ++i) b.PlayerParam(52 + i, MemoParam(std::string(32767, static_cast<char>('a' + i))));
    ASSERT_EQ(Load(b), 1);
    ASSERT_EQ(g_PlayerMemo.dwCount, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const PARAMREF ref{PARAMKIND_PLAYER, PARAMADDR_SINGLE, 0, 52 + i, 0, 0};
        const char* text = GetMemoParamText(&ref);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), std::string(32767, static_cast<char>('a' + i)));
    }
}

TEST_F(GameFileLoad, Finders) {
    Builder b = BasicGame();
    // Key 5 appears twice with different contents. FindIcon must return the first, which is why
    // its result is compared with the start of the block.
    b.IconItemSize(24).AddIcon(5, Bytes{1}).AddIcon(7).AddIcon(5, Bytes{2});
    Schedule s1, s2, s3;
    s1.event = 3;
    s2.event = 4;
    s2.priority = 1;
    s3.event = 4;
    s3.priority = 2;
    b.AddSchedule(s1).AddSchedule(s2).AddSchedule(s3);
    Group unused;
    unused.used = false;
    b.AddGroup(0, Group{}).AddGroup(1, unused).AddGroup(2, Group{});
    ASSERT_EQ(Load(b), 1);
    const uint8_t* icon = FindIcon(5);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, g_GameDataBlock[GF_BLOCK_SCRN_ICON].lpBase);
    EXPECT_NE(FindIcon(7), nullptr);
    EXPECT_EQ(FindIcon(9), nullptr);
    ASSERT_NE(FindEventSchedule(4), nullptr);
    // Two schedules belong to event 4, with priorities 1 and 2 in that order, and the finder takes
    // the first one stored. Event 5 has none and gives null.
    EXPECT_EQ(Val(FindEventSchedule(4)->dwPriority), 1u);
    EXPECT_EQ(FindEventSchedule(5), nullptr);
    EXPECT_NE(FindEventGroup(0), nullptr);
    EXPECT_EQ(FindEventGroup(1), nullptr);
    EXPECT_NE(FindEventGroup(2), nullptr);
    EXPECT_EQ(FindEventGroup(3), nullptr);
    // The largest index checks the bounds test itself: adding one to it in 32 bits wraps to 0,
    // which would look like a valid position.
    EXPECT_EQ(FindEventGroup(0xFFFFFFFFu), nullptr);
}

TEST_F(GameFileLoad, FreeReleasesEverything) {
    ASSERT_EQ(Load(FullGame()), 1);
    FreeGameFileData();
    for (const BlockName& n : ReadOrder()) EXPECT_EQ(g_GameDataBlock[n.number].lpBase, nullptr) << n.name;
    for (const VBUFFER* b : {&g_VarData, &g_PlayerData, &g_CharData, &g_VarMemo, &g_PlayerMemo, &g_CharMemo,
                             &g_EventDoneFlags, &g_EventRuntime})
        EXPECT_EQ(b->lpBase, nullptr);
    for (const VBUFFER& gen : g_GenEventBuffers) EXPECT_EQ(gen.lpBase, nullptr);
    // The list of calls must not be empty before back() is used on it. The rfind with position 0
    // matches only at the start of the text, so the last recorded call has to begin with
    // FreeTaskBuffers.
    ASSERT_FALSE(hooks.calls.empty());
    EXPECT_EQ(hooks.calls.back().rfind("FreeTaskBuffers", 0), 0u);
}

// Hostile files: each must end in exactly the stated error.
namespace {

// One way to spoil a full game. The damage runs on a builder made afresh for the case, so cases do
// not affect one another. Where readBox is set the detail is empty, because the read fails before
// the load can blame a block by name.
struct Hostile {
    const char* what;
    std::function<void(Builder&)> damage;
    std::string detail;  // the detail of error 161
    bool readBox;        // error 3 with the path comes first
};

Character UsedCharacter() { return Character{}; }

}  // namespace

TEST_F(GameFileLoad, HostileFiles) {
    // The cases sit right at the limits: 575 is one below the first offset a block may have, and
    // the file's size is one past its last byte. The count 0x40000000 with items of 28 bytes makes
    // exactly 7 * 2^32 bytes, which is 0 in 32 bits and would pass a check done in that width.
    // Items one byte too short, such as 371, hold a single zeroed item, so the item size alone is
    // wrong.
    const std::vector<Hostile> cases = {
        {"directory entry below the header", [](Builder& b) { b.DirectoryEntry(kBlockVarSheet, 575); },
         "GF_BLOCK_COMM_VARSHEET", false},
        {"directory entry at the file's size",
         [](Builder& b) { b.DirectoryEntry(kBlockSystem, static_cast<uint32_t>(Builder(b).Build().size())); },
         "GF_BLOCK_SYS_SYS", false},
        {"directory entry of 2^31", [](Builder& b) { b.DirectoryEntry(kBlockEvents, 0x80000000u); },
         "GF_BLOCK_EVT_EVT", false},
        {"directory entry of 2^32 - 1", [](Builder& b) { b.DirectoryEntry(kBlockComm, 0xFFFFFFFFu); },
         "GF_BLOCK_COMM_COMM", false},
        {"block size past the file's end",
         [](Builder& b) { b.PatchStream(kBlockGroupNames, 16, Bytes{0xFF, 0xFF, 0, 0}); }, "", true},
        {"block unpacking to another length",
         [](Builder& b) { b.SetDescription(kBlockFileNames, Description{.used = 4}); }, "", true},
        {"stored block longer than its header",
         [](Builder& b) {
             // The word at stream offset 20 holds the length with its top bit set. Writing four
             // bytes less than the content has makes the word disagree with the data that follows,
             // while the description in front still gives the true size.
             const uint32_t used = static_cast<uint32_t>(b.BlockContent(kBlockFileNames).bytes.size());
             Bytes h;
             PutU32(h, 0, 0x80000000u | (used - 4));
             b.PatchStream(kBlockFileNames, 20, h);
         },
         "", true},
        {"array items beyond used",
         [](Builder& b) { b.SetDescription(kBlockSchedules, Description{.count = 2}); }, "GF_BLOCK_EVT_EVTSCHDL",
         false},
        {"array items beyond 2^32 bytes",
         [](Builder& b) { b.SetDescription(kBlockGroups, Description{.count = 0x40000000u, .itemSize = 28}); },
         "GF_BLOCK_EVT_EVTGROUP", false},
        {"string items past used", [](Builder& b) { b.SetDescription(kBlockFileNames, Description{.count = 2}); },
         "GF_BLOCK_COMM_FNAME", false},
        {"string item shorter than 4",
         [](Builder& b) { b.Block(kBlockSpotNames, RawBlock{1, 0, 0, Bytes{2, 0, 0, 0, 0, 0, 0, 0}}); },
         "GF_BLOCK_SCRN_SPOTNAME", false},
        {"schedule item one below its record",
         [](Builder& b) { b.Block(kBlockSchedules, ArrayBlock(371, {Bytes(371, 0)})); }, "GF_BLOCK_EVT_EVTSCHDL", false},
        {"character item one below its record",
         [](Builder& b) { b.Block(kBlockCharacters, ArrayBlock(1519, {Bytes(1519, 0)})); }, "GF_BLOCK_CHR_CHR", false},
        {"character item of the old size",
         [](Builder& b) { b.Block(kBlockCharacters, ArrayBlock(1464, {Bytes(1464, 0)})); }, "GF_BLOCK_CHR_CHR", false},
        {"expression item one below its record",
         [](Builder& b) { b.Block(kBlockExpressions, ArrayBlock(19, {Bytes(19, 0)})); }, "GF_BLOCK_CHR_CHREXPR", false},
        {"view item one below its record",
         [](Builder& b) { b.Block(kBlockViews, ArrayBlock(91, {Bytes(91, 0)})); }, "GF_BLOCK_CHR_CHRVIEW", false},
        {"list item one below its record",
         [](Builder& b) { b.Block(kBlockCharacterList, ArrayBlock(7, {Bytes(7, 0)})); }, "GF_BLOCK_CHR_CHRLIST", false},
        {"tree item one below its record",
         [](Builder& b) { b.Block(kBlockEventTree, ArrayBlock(7, {Bytes(7, 0)})); }, "GF_BLOCK_EVT_EVTTREE", false},
        {"group item one below its record",
         [](Builder& b) { b.Block(kBlockGroups, ArrayBlock(27, {Bytes(27, 0)})); }, "GF_BLOCK_EVT_EVTGROUP", false},
        {"holiday item one below its record",
         [](Builder& b) { b.Block(kBlockHolidays, ArrayBlock(59, {Bytes(59, 0)})); }, "GF_BLOCK_SYS_HOLILIST", false},
        {"icon item one below its key",
         [](Builder& b) { b.Block(kBlockIcons, ArrayBlock(3, {Bytes(3, 0)})); }, "GF_BLOCK_SCRN_ICON", false},
        {"records as strings", [](Builder& b) { b.Block(kBlockSchedules, StringList({"x"})); },
         "GF_BLOCK_EVT_EVTSCHDL", false},
        {"system settings of 1271 bytes", [](Builder& b) { b.Sys().itemSize = 1271; }, "GF_BLOCK_SYS_SYS", false},
        {"system block without item 0",
         [](Builder& b) { b.Block(kBlockSystem, RawBlock{0, 0, 0, Bytes(1272, 0)}); }, "GF_BLOCK_SYS_SYS", false},
        {"used character at 100", [](Builder& b) { b.AddCharacter(100, UsedCharacter()).CharacterList({0}); },
         "GF_BLOCK_CHR_CHR", false},
        {"101 list entries",
         [](Builder& b) { b.CharacterList(std::vector<uint32_t>(101, 0)); }, "GF_BLOCK_CHR_CHRLIST", false},
        {"list entry 100", [](Builder& b) { b.CharacterList({0, 100}); }, "GF_BLOCK_CHR_CHRLIST", false},
        {"variable memos above their reservation",
         [](Builder& b) {
             // One memo more than the factor of 100 that RuntimeCopiesAreIndependent finds in the
             // reservation, each at 32767 characters.
             std::vector<std::string> memos(101, std::string(32767, 'm'));
             b.Block(kBlockVarMemo, StringList(memos));
         },
         "GF_BLOCK_COMM_VARSHEETMEMO", false},
        {"player memos above their reservation",
         [](Builder& b) { b.Block(kBlockPlayerMemo, StringList(std::vector<std::string>(5, std::string(32767, 'p')))); },
         "GF_BLOCK_SYS_PLYRSHEETMEMO", false},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        Builder b = FullGame();
        c.damage(b);
        FakeBracket bracket;
        MessageBoxRecorder recorder;
        EXPECT_EQ(Load(b), 0);
        const auto shown = recorder.Boxes();
        // The count decides which boxes may be indexed below. With two boxes the read error is
        // first; in either case the last box is the broken game message, so back() fits both.
        ASSERT_EQ(shown.size(), c.readBox ? 2u : 1u);
        if (c.readBox) {
            EXPECT_EQ(shown[0].strText, std::string(GetErrorMessage(ERRID_READ)) + "\n" + Path() + "\n");
        }
        EXPECT_EQ(shown.back().strText, BrokenGameBox(c.detail));
        FreeGameFileData();
    }
}

// The limit of 100 characters applies to used records: HostileFiles has a used one at 100 refused,
// while an unused one at 120 loads here. The finder still gives null for it.
TEST_F(GameFileLoad, UnusedCharactersBeyondTheLimitAreAccepted) {
    Builder b = BasicGame();
    b.AddCharacter(0, Character{});
    Character unused;
    unused.used = false;
    b.AddCharacter(120, unused);
    EXPECT_EQ(Load(b), 1);
    EXPECT_EQ(GetChrRecord(120), nullptr);
    EXPECT_NE(GetChrRecord(0), nullptr);
}
