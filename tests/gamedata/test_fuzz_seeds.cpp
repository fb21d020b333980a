// The seed files of the game-file fuzz targets are written by the fixture builder. This keeps the
// committed seeds equal to what the builder makes (PLAYER_WRITE_SEEDS=1 rewrites them) and checks
// that each seed meets its expected outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "tests/gamedata/gamedata_fixture.h"

using namespace gamefile;

namespace {

// Touches many block kinds at once so that a mutated seed can reach many readers. Characters and
// events use indices 0 and 2, which leaves a hole at 1, and the schedule's dates lie inside the
// period set by BasicGame.
Builder Typical() {
    Builder b = BasicGame();
    b.Title("Seed game");
    b.Variable(5, SwitchParam(1));
    b.Variable(1000, NumberParam(-100, 100, 7));
    b.Variable(1003, NumberParam(-10, 10, 2));
    b.Variable(2000, StringParam(20, "text"));
    b.Variable(3000, DateParam(Date(2001, 4, 1)));
    b.Variable(3200, CounterParam(2, 1, 0, 0));
    b.Variable(3300, MemoParam("memo"));
    b.Variable(3440, NumberParam(0, 640, 0));
    b.PlayerParam(2, StringParam(20, "hero"));
    b.PlayerParam(8, NumberParam(0, 50, 3));
    b.PlayerParam(52, MemoParam("player"));
    b.CharParam(16, NumberParam(0, 999, 10));
    b.CharParam(36, DateParam());
    b.CharParam(37, DateParam());
    b.CharParam(48, MemoParam("chr"));
    Character c;
    Condition cond;
    cond.kind = 0xF0;
    cond.left = Ref(2, 0, 16, 0);
    c.levels = {{cond}, {cond}};
    b.AddCharacter(0, c).AddCharacter(2, Character{});
    Event e;
    Command wait;
    wait.code = 0x1010;
    e.commands = {wait};
    b.AddEvent(0, e).AddEvent(2, Event{});
    Schedule s;
    s.event = 0;
    s.group = 1;
    s.repeat = 2;
    s.dateStart = Date(2001, 4, 5);
    s.dateEnd = Date(2001, 4, 20);
    b.AddSchedule(s);
    Group g;
    g.inherit = 0x1;
    b.AddGroup(1, g).AddGroup(2, Group{});
    b.TreeNode(0, 2).TreeNode(1, 1);
    b.AddHoliday(Bytes(60, 0));
    b.AddIcon(5);
    // The second band ends at a lower time than it starts, 22:00 to 02:00, so the seed also covers
    // a band that runs past midnight.
    b.Sys().bands[4] = {{Time(6, 0), Time(11, 59)}, {Time(22, 0), Time(2, 0)}};
    b.FileNames({"a.png", "b.wav"});
    return b;
}

struct FileSeed {
    std::string name;
    Builder builder;
    // The result expected from LoadGameFileData: 1 for a game that loads, 0 for one that is
    // refused with an error box.
    int loads;
};

std::vector<FileSeed> FileSeeds() {
    std::vector<FileSeed> seeds;
    seeds.push_back({"minimal", Builder(), 1});
    Builder stored = BasicGame();
    stored.PlayerParam(8, NumberParam(0, 50, 3)).CharParam(16, NumberParam(0, 99, 1));
    stored.AddCharacter(0, Character{}).AddEvent(0, Event{}).AddGroup(0, Group{}).TreeNode(0, 0);
    seeds.push_back({"stored_small", stored, 1});
    // Takes its builder by value, so the caller's stays unpacked.
    auto packed = [](Builder b) {
        b.Packed();
        return b;
    };
    seeds.push_back({"typical", packed(Typical()), 1});
    Builder arrays = Typical();
    arrays.SheetsAsArrays();
    seeds.push_back({"sheets_as_arrays", packed(arrays), 1});
    // Damages a fresh packed Typical each time, so the seeds do not inherit each other's defects.
    // All of them are expected to be refused.
    auto damaged = [&](const std::string& name, auto damage) {
        Builder b = packed(Typical());
        damage(b);
        seeds.push_back({name, b, 0});
    };
    damaged("dropped_block", [](Builder& b) { b.DropBlock(kBlockEvents); });
    // Offset 100 falls inside the directory itself, which fills bytes 64 to 575 of the file.
    damaged("directory_low", [](Builder& b) { b.DirectoryEntry(kBlockSystem, 100); });
    // This offset is far beyond the end of the file, and negative if read as a signed 32-bit
    // number.
    damaged("directory_high", [](Builder& b) { b.DirectoryEntry(kBlockGroups, 0x90000000u); });
    // Keeps the block's 16-byte description and only 14 bytes of what follows it.
    damaged("truncated", [](Builder& b) { b.Truncate(b.StreamOffset(kBlockCharacters) + 30); });
    damaged("unpacks_short", [](Builder& b) { b.SetDescription(kBlockFileNames, Description{.used = 8}); });
    // Typical holds one schedule, so a count of 3 promises more records than there are.
    damaged("array_count", [](Builder& b) { b.SetDescription(kBlockSchedules, Description{.count = 3}); });
    damaged("string_count", [](Builder& b) { b.SetDescription(kBlockVarNames, Description{.count = 5000}); });
    damaged("short_record", [](Builder& b) { b.Block(kBlockGroups, ArrayBlock(27, {Bytes(27, 0)})); });
    damaged("short_system", [](Builder& b) { b.Sys().itemSize = 1271; });
    // The list is set to {0} so that the record numbered 100 is what gets refused. The next seed
    // is the counterpart, where only the list names 100.
    damaged("character_100", [](Builder& b) { b.AddCharacter(100, Character{}).CharacterList({0}); });
    damaged("list_entry_100", [](Builder& b) { b.CharacterList({0, 100}); });
    return seeds;
}

// Input of the block-content target: selector, count, item size, length, bytes per block.
Bytes DataSeed(const Builder& b, const std::vector<uint32_t>& blocks, const Bytes& tail) {
    // The selector byte is a position in this array, so its order is part of the seed format:
    // kBlockVarSheet is 0 and kBlockVarData is 2. Reordering entries would change what existing
    // seeds mean.
    static const uint32_t order[] = {kBlockVarSheet,   kBlockVarNames,     kBlockVarData,   kBlockVarMemo,
                                     kBlockSystem,     kBlockPlayerSheet,  kBlockPlayerData, kBlockPlayerMemo,
                                     kBlockCharacters, kBlockCharacterList, kBlockCharSheet, kBlockCharData,
                                     kBlockCharMemo,   kBlockEvents,       kBlockSchedules, kBlockEventTree,
                                     kBlockGroups,     kBlockHolidays,     kBlockIcons,     kBlockCharNames};
    Bytes out;
    for (uint32_t n : blocks) {
        const RawBlock r = b.BlockContent(n);
        const size_t selector = std::find(std::begin(order), std::end(order), n) - std::begin(order);
        out.push_back(static_cast<uint8_t>(selector));
        Bytes head;
        PutU32(head, 0, r.count);
        PutU32(head, 4, r.itemSize);
        // The length has 16 bits, so a block's content must stay below 65536 bytes.
        PutU16(head, 8, static_cast<uint16_t>(r.bytes.size()));
        PutBytes(out, out.size(), head);
        PutBytes(out, out.size(), r.bytes);
    }
    // Ends the block list. Selectors go no higher than 20, so 0xFF cannot be taken for one; a seed
    // without blocks starts with this byte.
    out.push_back(0xFF);
    PutBytes(out, out.size(), tail);
    return out;
}

// A sheet holds a 12-byte entry for each number up to its highest. Ending at 1003 instead of 3440
// shrinks those entries from about 41 KB to 12 KB.
Builder SmallTypical() {
    Builder b = Typical();
    b.Block(kBlockVarSheet, Builder().Variable(1000, NumberParam(-100, 100, 7))
                                .Variable(1003, NumberParam(-10, 10, 2))
                                .BlockContent(kBlockVarSheet));
    return b;
}

std::map<std::string, Bytes> DataSeeds() {
    const Builder t = SmallTypical();
    Bytes refs;
    // Appends one record to the tail: a reference with the value v at offset 12.
    auto ref = [&](uint8_t kind, uint8_t addr, uint32_t n, uint32_t c, uint32_t v) {
        Bytes r = Ref(kind, addr, n, c);
        PutU32(r, 12, v);
        PutBytes(refs, refs.size(), r);
    };
    ref(0, 0, 1000, 0, 5);
    ref(0, 2, 1003, 0, 9);
    ref(1, 2, 1003, 0, 1);
    ref(2, 0, 16, 0, 500);
    ref(2, 2, 16, 1003, 4);
    ref(3, 0, 0, 0, 1);
    // Numbers 2000 and 3200 lie past the small sheet, whose last entry is 1003, so these
    // references point outside it.
    ref(0, 0, 2000, 0, 0);
    ref(0, 0, 3200, 0, 0);
    const std::vector<uint32_t> all = {kBlockVarSheet,  kBlockVarData,   kBlockVarMemo,     kBlockPlayerSheet,
                                       kBlockPlayerData, kBlockPlayerMemo, kBlockCharacters, kBlockCharacterList,
                                       kBlockCharSheet, kBlockCharData,  kBlockCharMemo,    kBlockEvents,
                                       kBlockSchedules, kBlockEventTree, kBlockGroups,      kBlockIcons};
    Builder arrays = SmallTypical();
    arrays.SheetsAsArrays();
    // The four seeds share the same references. The last two supply few blocks or none, so the
    // references also meet data that is not there.
    return {
        {"typical", DataSeed(t, all, refs)},
        {"sheets_as_arrays", DataSeed(arrays, all, refs)},
        {"values_only", DataSeed(t, {kBlockVarSheet, kBlockVarData}, refs)},
        {"empty", DataSeed(t, {}, refs)},
    };
}

std::filesystem::path CorpusDir(const char* target) {
    return std::filesystem::path(PLAYER_SOURCE_DIR) / "fuzz" / "corpus" / target;
}

// A file that cannot be opened gives empty bytes, so Keep reports an absent seed as a difference.
Bytes ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes before it compares, so a rewriting run also checks what reached the disk. Any value of
// the variable switches rewriting on, even "0".
void Keep(const std::filesystem::path& p, const Bytes& bytes) {
    if (std::getenv("PLAYER_WRITE_SEEDS")) {
        std::filesystem::create_directories(p.parent_path());
        // The stream is a temporary, closed and flushed at the end of this statement, before
        // ReadAll opens the same file.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(ReadAll(p), bytes) << p << " differs from the builder's output; PLAYER_WRITE_SEEDS=1 rewrites it";
}

using FuzzSeeds = GameDataTest;

}  // namespace

TEST_F(FuzzSeeds, GameFileSeedsAreTheBuilders) {
    for (const FileSeed& s : FileSeeds()) {
        SCOPED_TRACE(s.name);
        Keep(CorpusDir("fuzz_game_file") / (s.name + ".mvr"), s.builder.Build());
        FakeBracket bracket;
        // A new recorder for each seed, so Boxes() cannot hold a box left by an earlier one.
        MessageBoxRecorder recorder;
        EXPECT_EQ(Load(s.builder), s.loads);
        if (!s.loads) {
            // Must stop the test here, because back() on an empty vector is undefined.
            ASSERT_FALSE(recorder.Boxes().empty());
            // rfind with position 0 matches only at the start, so this tests the prefix and leaves
            // the detail after it open.
            EXPECT_EQ(recorder.Boxes().back().strText.rfind(GetErrorMessage(ERRID_GAMEFILEBROKEN), 0), 0u);
        }
        // Releases this game before the next seed loads; TearDown would do so only once, at the
        // end.
        FreeGameFileData();
    }
}

TEST_F(FuzzSeeds, GameDataSeedsAreTheBuilders) {
    for (const auto& [name, bytes] : DataSeeds()) Keep(CorpusDir("fuzz_game_data") / (name + ".bin"), bytes);
}
