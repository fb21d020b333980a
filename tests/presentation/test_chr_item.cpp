// The layer blocks of a package item, from its preloaded data and from its file alike, with every
// length and position checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "gamedata/package.h"
#include "presentation/chr_item.h"
#include "tests/support/chr_fixture.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_tree.h"

namespace {

using package::Bytes;

// What the reader handed out, as text: "L5" for a layer at position 5, "i0:abc" for image 0.
struct Seen {
    // Layers and images go into one list, so a comparison checks the order of the two callbacks
    // against each other as well as their arguments.
    std::vector<std::string> events;
};
// The answer is 1 for every position, so no run is cut short by the visitor, and where the events
// end is the reader's doing.
int OnLayer(void* c, uint32_t pos) {
    static_cast<Seen*>(c)->events.push_back("L" + std::to_string(pos));
    return 1;
}
// The bytes are copied into the string during the call, so the record does not depend on how long
// b stays valid. An image of length 0 leaves just its prefix, such as "i0:".
void OnImage(void* c, uint32_t j, const uint8_t* b, uint32_t n) {
    static_cast<Seen*>(c)->events.push_back("i" + std::to_string(j) + ":" + std::string(b, b + n));
}

// The terminating zero is not included, so an eight-character magic patches exactly eight bytes.
Bytes Img(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A fuzz input: the table's length, the table, the package.
Bytes WithLength(const chrfix::Files& f) {
    Bytes out;
    package::PutU32(out, 0, static_cast<uint32_t>(f.table.size()));
    // The order must match the u32 written before it: the length tells where the table ends and
    // the package begins.
    out.insert(out.end(), f.table.begin(), f.table.end());
    out.insert(out.end(), f.package.begin(), f.package.end());
    return out;
}

// Each test gets its own directory tree and a fresh table list. The base directory, the table list
// and the log sink are global, so TearDown has to put them back for the tests that follow.
class ChrItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree.MakeDir("game");
        SetBaseDirectory(m_tree.Internal("game\\").c_str());
        ASSERT_TRUE(CreatePackageTableList());
        m_prevSink = SetDebugLogSink([](const char*) {});
    }
    void TearDown() override {
        FreePackageTableList();
        SetBaseDirectory("");
        SetDebugLogSink(m_prevSink);
    }
    // Writes the package and a table with its first item; the item as loaded (or not).
    PKGITEM* Item(const package::Package& p, bool preload, std::vector<std::pair<size_t, Bytes>> damage = {},
                  int sizeDelta = 0) {
        // Build fills in one row per item, and the table below is made from these rows, so the
        // package has to be built first.
        std::vector<package::Item> rows;
        package::Package q = p;
        // The patches go into a copy because callers reuse p for several cases.
        q.patches = std::move(damage);
        const Bytes bytes = q.Build(&rows);
        m_tree.Write("game/p.cpk", std::string(bytes.begin(), bytes.end()));
        // Only the row in the table changes, not the package bytes. The sum is taken as signed int
        // so that a negative delta works: 46 - 21 gives 25.
        rows[0].size = static_cast<uint32_t>(static_cast<int>(rows[0].size) + sizeDelta);
        package::Table t;
        t.names = {"p.cpk"};
        t.categories[0] = {rows[0]};
        const Bytes tb = t.Build();
        m_tree.Write("game/t.cpt", std::string(tb.begin(), tb.end()));
        // The files were just rewritten, so the list is dropped and scanned again. Table and item
        // pointers from an earlier call must not be used after this.
        FreePackageTableList();
        CreatePackageTableList();
        ScanPackageTables();
        PKGTABLE* table = FindPackageTable("t.cpt");
        if (!table) return nullptr;
        m_table = table;
        PKGITEM* it = GetPackageItem(table, 0, 0);
        if (preload) {
            // The item is marked first, since the load that follows works on marked items. Without
            // these two calls the reader has to go to the package file.
            MarkPackageItem(table, 0, 0, 0, 0);
            LoadMarkedPackageItems(table);
        }
        return it;
    }
    TempTree m_tree;
    PKGTABLE* m_table = nullptr;
    DEBUGLOGSINK m_prevSink = nullptr;
};

}  // namespace

// Each case runs once on preloaded data and once on the file, and both must give the same result
// and events. A fault makes the result 0, but the blocks and images handed out before it stay
// handed out, so a visitor has to cope with a partial item.
TEST_F(ChrItemTest, BothSourcesHandOutTheSameBlocksAndStopAtTheFirstFault) {
    package::Package p;
    p.items.push_back({{{5, {Img("ab"), Img("cde")}}, {63, {Img(""), Img("f")}}}});
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, Bytes>> damage;  // offsets within the package file
        int sizeDelta;
        int result;
        std::vector<std::string> events;
    };
    // The item starts at 16: header 16-27, "ab" length at 28, "cde" length at 34, second header at 41.
    auto u32 = [](uint32_t v) {
        Bytes b;
        package::PutU32(b, 0, v);
        return b;
    };
    const std::vector<std::string> all = {"L5", "i0:ab", "i1:cde", "L63", "i0:", "i1:f"};
    // The item is 46 bytes long and ends at 62. With -21 it ends at 41, so an image of 4 bytes
    // starting at 38 would end at 42, one byte too far, though the file goes on. With -5 it ends
    // at 57, just where the length of the last image would start, so "L63" and "i0:" still arrive.
    const std::vector<Case> cases = {
        {"sound", {}, 0, 1, all},
        {"bad magic in the first header", {{16, Img("CPKG LAX")}}, 0, 0, {}},
        {"bad magic in a later header", {{41, Img("XPKG LAY")}}, 0, 0, {"L5", "i0:ab", "i1:cde"}},
        {"position 64", {{49, u32(64)}}, 0, 0, {"L5", "i0:ab", "i1:cde"}},
        {"image past the item", {{34, u32(4)}}, -21, 0, {"L5", "i0:ab"}},
        {"image length 0xFFFFFFFF", {{34, u32(0xFFFFFFFF)}}, 0, 0, {"L5", "i0:ab"}},
        {"item cut inside a header", {}, -5, 0, {"L5", "i0:ab", "i1:cde", "L63", "i0:"}},
    };
    for (const Case& c : cases)
        for (bool preload : {true, false}) {
            PKGITEM* it = Item(p, preload, c.damage, c.sizeDelta);
            ASSERT_NE(it, nullptr) << c.what;
            // The comparison goes through std::string because c.what is a pointer, and == on two
            // pointers would compare addresses instead of text. A bad first magic is exempt: for
            // that case the test does not require the preload to yield data.
            if (preload && c.what != std::string("bad magic in the first header")) {
                ASSERT_NE(it->lpData, nullptr) << c.what;
            }
            // A new record for each run, or the events of the preloaded pass would show up in the
            // file pass.
            Seen seen;
            const CHRITEMVISITOR v{&seen, OnLayer, OnImage};
            EXPECT_EQ(ReadChrItemBlocks(m_table, it, &v), c.result) << c.what << (preload ? " (preloaded)" : " (file)");
            EXPECT_EQ(seen.events, c.events) << c.what << (preload ? " (preloaded)" : " (file)");
        }
}

TEST_F(ChrItemTest, AnItemOutsideItsPackageOrWithoutLayersReadsNothing) {
    package::Package p;
    p.items.push_back({{{1, {Img("x")}}}});
    PKGITEM* it = Item(p, false, {}, 1);  // one byte past the file
    ASSERT_NE(it, nullptr);
    Seen seen;
    const CHRITEMVISITOR v{&seen, OnLayer, OnImage};
    EXPECT_EQ(ReadChrItemBlocks(m_table, it, &v), 0);
    EXPECT_TRUE(seen.events.empty());
    it = Item(p, false);
    // The count is changed in the loaded row, not in the table file. No layers is a valid, empty
    // item with result 1, unlike the missing item below, which gives 0.
    it->byLayers = 0;
    EXPECT_EQ(ReadChrItemBlocks(m_table, it, &v), 1);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(ReadChrItemBlocks(m_table, nullptr, &v), 0);
}

// The committed seeds of the layer fuzz target equal what the builders make (PLAYER_WRITE_SEEDS=1
// rewrites them): a u32 table length, the table, the package.
TEST(ChrItemSeeds, LayerSeedsAreTheBuilders) {
    package::Package p;
    p.items.push_back({{{5, {Img("ab"), Img("cde")}}, {63, {Img(""), Img("f")}}}});
    p.items.push_back({{{0, {Img("one")}}}});
    // Damage alters the package bytes, while editRows alters the rows after the build, so the
    // table can disagree with a sound package. It takes auto because every lambda passed in has
    // its own type.
    auto seed = [&](std::vector<std::pair<size_t, Bytes>> damage, auto editRows) {
        package::Package q = p;
        q.patches = std::move(damage);
        std::vector<package::Item> rows;
        const Bytes pkg = q.Build(&rows);
        editRows(rows);
        package::Table t;
        t.names = {"p.cpk"};
        t.categories[0] = {rows[0]};
        t.categories[7] = {rows[1]};
        const Bytes table = t.Build();
        Bytes out;
        package::PutU32(out, 0, static_cast<uint32_t>(table.size()));
        out.insert(out.end(), table.begin(), table.end());
        out.insert(out.end(), pkg.begin(), pkg.end());
        return out;
    };
    auto none = [](std::vector<package::Item>&) {};
    auto u32 = [](uint32_t v) {
        Bytes b;
        package::PutU32(b, 0, v);
        return b;
    };
    // The image length of 40 at offset 34 would run from 38 to 78, beyond the first item's end at
    // 62. The 255 by 255 seed announces 65025 images where the item holds 2 blocks of 2.
    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"sound", seed({}, none)},
        {"bad_magic_later", seed({{41, Img("XPKG LAY")}}, none)},
        {"position_64", seed({{49, u32(64)}}, none)},
        {"image_past_item", seed({{34, u32(40)}}, none)},
        {"image_length_max", seed({{34, u32(0xFFFFFFFF)}}, none)},
        {"many_layers_and_images", seed({}, [](std::vector<package::Item>& r) { r[0].layers = r[0].images = 255; })},
        {"item_past_package", seed({}, [](std::vector<package::Item>& r) { r[1].size += 1; })},
        {"offset_2_31", seed({}, [](std::vector<package::Item>& r) { r[1].offset = 0x80000000u; })},
        {"fixture_character", WithLength(chrfix::FixturePackage("p.cpk"))},
        {"fixture_character_packed", WithLength(chrfix::FixturePackage("p.cpk", true))},
    };
    const std::string dir = std::string(PLAYER_SOURCE_DIR) + "/fuzz/corpus/fuzz_package_layers/";
    for (const auto& [name, bytes] : seeds) {
        const std::string path = dir + name;
        // Any value of the variable counts, even 0, since only its presence is tested. Writing
        // comes before reading, so a rewriting run compares the new file.
        if (std::getenv("PLAYER_WRITE_SEEDS")) package::WriteFile(path, bytes);
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. A file that cannot be opened reads as empty and fails the
        // comparison.
        const Bytes on((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(on, bytes) << path << " differs from the builder's output; PLAYER_WRITE_SEEDS=1 rewrites it";
    }
}
