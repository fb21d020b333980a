// Package tables and packages: the scan of the base folder, the checks of a table before use, the
// accessors, and the loading of marked items with every offset and size checked against the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/file.h"
#include "foundation/folders.h"
#include "gamedata/memory_hook.h"
#include "gamedata/package.h"
#include "platform/key_file.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_tree.h"

namespace {

using package::Bytes;

// The sink and the hooks are plain function pointers without a context argument, so what they
// record has to live in globals. SetUp empties these before each test.
std::vector<std::string> g_Log;
void LogSink(const char* text) { g_Log.emplace_back(text); }
size_t Warnings(const std::string& part) {
    size_t n = 0;
    // Adds one for a line that holds both the warning tag and the given text, so a message logged
    // at another level does not count.
    for (const std::string& l : g_Log) n += l.find("[WARNING]") != std::string::npos && l.find(part) != std::string::npos;
    return n;
}

struct FileHookCall {
    int code;
    std::string path;
};
std::vector<FileHookCall> g_FileHook;
// The path is copied into a string at once, so the record does not depend on the handle after the
// hook returns. A call without a handle is recorded with an empty path.
void RecordFileHook(int nCode, FILEHANDLE* f, const char*) { g_FileHook.push_back({nCode, f ? f->szPath : ""}); }

std::vector<int32_t> g_MemoryHook;
int32_t RecordMemoryHook(int32_t nCode) {
    g_MemoryHook.push_back(nCode);
    return 0;
}

// Builds the string from a range, not from a C string, because tables and packages are full of
// zero bytes that would end it early.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A package of one item: one layer at position 5 with one 4-byte image holding the marker.
Bytes OneItemPackage(const std::string& marker, std::vector<package::Item>* rows) {
    package::Package p;
    // The builder reports where the item landed through rows, and tests put that row into a table
    // to point at the package. A four-character marker is later found at bytes 16 to 19 of the
    // loaded item.
    p.items.push_back({{{5, {Bytes(marker.begin(), marker.end())}}}});
    return p.Build(rows);
}

// The value names written to the key file, one for each kind of resource that has a sample folder.
// Parts is not among them, which the case of a kind without sample folders in
// PackageNamesAreResolvedAsResourceNames depends on.
const char* const kKindFolders[] = {"Picture", "Bgd",  "Frame", "Cursor",    "Icon",  "Map",       "Design",
                                    "Button",  "Face", "Balloon", "Character", "Title", "Animation", "Mask",
                                    "Bgm",     "Se",   "Voice", "Movie",     "Package"};

// Gives each test an empty game folder and recorders in place of the log sink and the error hooks.
// All of these settings, like the table list, are global to the process, so the previous sink and
// hooks are kept and put back afterwards.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Log.clear();
        g_FileHook.clear();
        g_MemoryHook.clear();
        m_prevSink = SetDebugLogSink(LogSink);
        m_prevFile = SetFileErrorHook(RecordFileHook);
        m_prevMemory = SetMemoryErrorHook(RecordMemoryHook);
        m_tree.MakeDir("game");
        // No test writes none.reg, so by default there is no key file and no sample folder comes
        // from one. The path has to be set before UseBase, which reads the sample folders.
        SetKeyFilePath(m_tree.Internal("none.reg").c_str());
        UseBase();
        ASSERT_TRUE(CreatePackageTableList());
    }
    void TearDown() override {
        FreePackageTableList();
        // Clears a failure that was armed but not reached, which would otherwise strike an
        // allocation of the next test.
        SetAllocMemoryFailure(0);
        SetDebugLogSink(m_prevSink);
        SetFileErrorHook(m_prevFile);
        SetMemoryErrorHook(m_prevMemory);
        SetBaseDirectory("");
        SetKeyFilePath(m_tree.Internal("none.reg").c_str());
        // Reads the folders again with an empty base and no key file, so that the global folder
        // settings stop pointing into the temporary tree before it is removed.
        ReadSampleFolders();
        SetKeyFilePath(nullptr);
    }
    void UseBase() {
        // The base comes first because the two calls after it work out the sample folders for the
        // folder set here.
        SetBaseDirectory(m_tree.Internal("game\\").c_str());
        ReadSampleFolders();
        InitSampleFolders();
    }
    void UseKeyFile(const std::string& root) {
        std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orbisworks\\晨星互动剧本工坊２\\1.0\\SAMPLE]\n";
        for (const char* f : kKindFolders) text += std::string("\"") + f + "\"=\"" + root + "/" + f + "\"\n";
        m_tree.Write("player.reg", text);
        SetKeyFilePath(m_tree.Internal("player.reg").c_str());
        UseBase();
    }
    void WriteTable(const std::string& rel, const package::Table& t) { m_tree.Write("game/" + rel, Str(t.Build())); }
    // Reads the entries straight from the list's memory. GetPackageTable would also read the table
    // files, and most files in the scan test are a few bytes long and would be refused as tables.
    std::vector<std::pair<std::string, uint32_t>> Listed() const {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (uint32_t i = 0; i < g_PackageTableList.dwCount; ++i) {
            const auto* e = reinterpret_cast<const PKGTABLE*>(g_PackageTableList.lpBase + i * sizeof(PKGTABLE));
            out.emplace_back(e->szName, e->dwSize);
        }
        return out;
    }

    TempTree m_tree;
    DEBUGLOGSINK m_prevSink = nullptr;
    FILEERRORPROC m_prevFile = nullptr;
    MEMORYERRORPROC m_prevMemory = nullptr;
};

// A table written byte by byte: two names, category 3 with two items, category 15 with one.
Bytes LiteralTable() {
    // The size follows from the layout: names start at 812 and take 260 bytes each, so two end at
    // 1332. Category 3 has two items of 28 bytes there, up to 1388, and category 15 has one, up to
    // 1416. Category entries start at 324 with 32 bytes each; the last begins at 804, and its
    // offset and count end exactly where the names start.
    Bytes b(1416, 0);
    package::PutU32(b, 292, 2);
    package::PutU32(b, 324 + 32 * 3, 1332);
    package::PutU32(b, 324 + 32 * 3 + 4, 2);
    package::PutU32(b, 324 + 32 * 15, 1388);
    package::PutU32(b, 324 + 32 * 15 + 4, 1);
    // Copies the characters without their terminator, 5 and 14 of them; the zero that ends each
    // name is already there from the cleared buffer.
    std::memcpy(&b[812], "a.cpk", 5);
    std::memcpy(&b[812 + 260], "\\Package\\b.cpk", 14);
    // Fills the first 20 of an item's 28 bytes and leaves the last 8 zero.
    auto item = [&](size_t o, uint32_t name, uint16_t k1, uint16_t k2, uint16_t k3, uint8_t layers, uint8_t images,
                    uint32_t offset, uint32_t size) {
        package::PutU32(b, o, name);
        package::PutU16(b, o + 4, k1);
        package::PutU16(b, o + 6, k2);
        package::PutU16(b, o + 8, k3);
        b[o + 10] = layers;
        b[o + 11] = images;
        package::PutU32(b, o + 12, offset);
        package::PutU32(b, o + 16, size);
    };
    item(1332, 0, 1, 2, 3, 4, 5, 0x11223344, 0x55667788);
    item(1360, 1, 1, 2, 9, 1, 1, 16, 20);
    // The keys 0xFFFF and 0x8000 would turn negative if they were read as signed 16-bit values.
    // The name index 7 is past the two names, yet the table is accepted, since an index is judged
    // when the item is loaded and not when the table is read.
    item(1388, 7, 0xFFFF, 0x8000, 0, 0, 0, 0, 0);
    return b;
}

package::Table LiteralTableDescription() {
    package::Table t;
    // Describes the same table as LiteralTable for the builder. ATableIsReadThroughEveryAccessor
    // requires equal bytes from both, so a change to one needs the same change in the other. That
    // comparison is also what vouches for the builder in the remaining tests.
    t.names = {"a.cpk", "\\Package\\b.cpk"};
    t.categories[3] = {{0, 1, 2, 3, 4, 5, 0x11223344, 0x55667788}, {1, 1, 2, 9, 1, 1, 16, 20}};
    t.categories[15] = {{7, 0xFFFF, 0x8000, 0, 0, 0, 0, 0}};
    return t;
}

}  // namespace

TEST_F(PackageTest, ATableIsReadThroughEveryAccessor) {
    m_tree.Write("game/t.cpt", Str(LiteralTable()));
    EXPECT_EQ(LiteralTableDescription().Build(), LiteralTable());  // the builder writes the same bytes
    ASSERT_EQ(ScanPackageTables(), 1u);
    PKGTABLE* t = GetPackageTable(0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->szName, "t.cpt");
    EXPECT_EQ(t->dwSize, 1416u);
    EXPECT_STREQ(GetPackageFileName(t, 0), "a.cpk");
    EXPECT_STREQ(GetPackageFileName(t, 1), "\\Package\\b.cpk");
    EXPECT_EQ(GetPackageFileName(t, 2), nullptr);
    // Runs one past the last category, 15, so it also shows that an index out of range counts as
    // zero items.
    for (uint32_t c = 0; c < 17; ++c) EXPECT_EQ(GetPackageItemCount(t, c), c == 3 ? 2u : c == 15 ? 1u : 0u) << c;
    const PKGITEM* a = GetPackageItem(t, 3, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dwNameIndex, 0u);
    EXPECT_EQ(a->wKey1, 1);
    EXPECT_EQ(a->wKey2, 2);
    EXPECT_EQ(a->wKey3, 3);
    EXPECT_EQ(a->byLayers, 4);
    EXPECT_EQ(a->byImages, 5);
    EXPECT_EQ(a->dwOffset, 0x11223344u);
    EXPECT_EQ(a->dwSize, 0x55667788u);
    EXPECT_EQ(a->bNeeded, 0u);
    EXPECT_EQ(a->lpData, nullptr);
    EXPECT_EQ(GetPackageItem(t, 3, 2), nullptr);
    EXPECT_EQ(GetPackageItem(t, 16, 0), nullptr);
    const PKGITEM* last = GetPackageItem(t, 15, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->wKey1, 0xFFFF);
    EXPECT_EQ(last->wKey2, 0x8000);
    // All three keys must match; the first of equal items wins.
    EXPECT_EQ(FindPackageItem(t, 3, 1, 2, 3), a);
    // The two items of category 3 differ in their third key alone, 3 against 9, so this fails if
    // that key is ignored.
    EXPECT_EQ(FindPackageItem(t, 3, 1, 2, 9), GetPackageItem(t, 3, 1));
    EXPECT_EQ(FindPackageItem(t, 3, 1, 2, 4), nullptr);
    EXPECT_EQ(FindPackageItem(t, 3, 9, 2, 3), nullptr);
    EXPECT_EQ(FindPackageItem(t, 2, 1, 2, 3), nullptr);
    EXPECT_EQ(FindPackageItem(t, 15, 0xFFFF, 0x8000, 0), last);
    // Marking sets the item's flag and the table's.
    EXPECT_EQ(MarkPackageItem(t, 3, 1, 2, 4), nullptr);
    EXPECT_EQ(t->bUsed, 0u);
    // Marking returns the table that holds the item, or null without a match. The failed attempt
    // above must leave the table's flag clear, as that flag decides whether LoadMarkedPackageItems
    // does anything.
    EXPECT_EQ(MarkPackageItem(t, 3, 1, 2, 9), t);
    EXPECT_EQ(GetPackageItem(t, 3, 1)->bNeeded, 1u);
    EXPECT_EQ(t->bUsed, 1u);
    ResetPackageItems(t);
    EXPECT_EQ(GetPackageItem(t, 3, 1)->bNeeded, 0u);
    EXPECT_EQ(t->bUsed, 0u);
    // The file image is never written.
    EXPECT_EQ(Bytes(t->lpTable->lpImage, t->lpTable->lpImage + t->lpTable->dwSize), LiteralTable());
}

TEST_F(PackageTest, TheScanListsTablesOfTheBaseFolder) {
    struct Case {
        const char* what;
        std::function<void(TempTree&)> make;
        std::vector<std::pair<std::string, uint32_t>> listed;
    };
    // The listed pairs give both the order and the sizes. X.CPT comes after link.cpt, though in
    // byte order the capital would be first, so sorting ignores case; names that differ in case
    // alone fall back to byte order. The link appears with its target's 4 bytes, while the folder,
    // the FIFO and the .bak file are left out. The two spellings of one Chinese name give a single
    // entry, the 812-byte one stored in UTF-8.
    const std::vector<Case> cases = {
        {"case order",
         [](TempTree& t) {
             t.Write("game/b.cpt", "bb");
             t.Write("game/A.cpt", "a");
             t.Write("game/c.cpt", "ccc");
         },
         {{"A.cpt", 1}, {"b.cpt", 2}, {"c.cpt", 3}}},
        {"kinds",
         [](TempTree& t) {
             t.Write("game/X.CPT", "x");
             t.Write("game/y.cpt", "yyyy");
             t.MakeDir("game/z.cpt");
             t.MakeFifo("game/w.cpt");
             t.MakeLink("game/link.cpt", t.Host("game/y.cpt"));
             t.Write("game/v.cpt.bak", "v");
             // A size of 2^32 does not fit the 32-bit size of an entry, where it would read as 0.
             // The file must therefore be missing from the list. It is sparse so that it takes no
             // real disk space.
             t.MakeSparse("game/u.cpt", 1ull << 32);
         },
         {{"link.cpt", 4}, {"X.CPT", 1}, {"y.cpt", 4}}},
        {"names equal without case",
         [](TempTree& t) {
             t.Write("game/a.cpt", "aa");
             t.Write("game/A.cpt", "A");
         },
         {{"A.cpt", 1}, {"a.cpt", 2}}},
        {"one name in UTF-8 and in GBK bytes",
         [](TempTree& t) {
             t.Write("game/角色.cpt", std::string(812, '\0'));
             t.Write("game/\xBD\xC7\xC9\xAB.cpt", "gbk");
         },
         {{"角色.cpt"_cp936, 812}}},
        {"GBK trail bytes that are letters",
         [](TempTree& t) {
             // The second bytes, 0x41 and 0x61, are the codes of A and a, but here they are halves
             // of two different characters. Folding case byte by byte would make the names equal.
             t.Write("game/\x81\x41.cpt", "1");
             t.Write("game/\x81\x61.cpt", "22");
         },
         {{"\x81\x41.cpt", 1}, {"\x81\x61.cpt", 2}}},
        {"a name outside code page 936", [](TempTree& t) { t.Write("game/\xF0\x9F\x98\x80.cpt", "e"); }, {}},
    };
    for (const Case& c : cases) {
        // Each case has a tree of its own, so files of one do not turn up in the scan of the next.
        // The list is created anew for the same reason.
        TempTree tree;
        SetBaseDirectory(tree.Internal("game\\").c_str());
        tree.MakeDir("game");
        c.make(tree);
        ASSERT_TRUE(CreatePackageTableList());
        EXPECT_EQ(ScanPackageTables(), c.listed.size()) << c.what;
        EXPECT_EQ(Listed(), c.listed) << c.what;
    }
    // The last case's tree is gone by now, so the base folder goes back to the fixture's tree.
    UseBase();
}

TEST_F(PackageTest, FindingATableIgnoresCaseAndTakesTheFirst) {
    // A file of 812 zero bytes is the smallest sound table: a header with no names and no items.
    // Finding a table also reads it, so the files that are to be found must pass the checks.
    m_tree.Write("game/A.cpt", std::string(812, '\0'));
    m_tree.Write("game/a.cpt", std::string(900, '\0'));
    m_tree.Write("game/角色.cpt", std::string(812, '\0'));
    m_tree.Write("game/\xBD\xC7\xC9\xAB.cpt", "gbk");
    m_tree.Write("game/\x81\x41.cpt", std::string(812, '\0'));
    m_tree.Write("game/\x81\x61.cpt", std::string(812, '\0'));
    ScanPackageTables();
    PKGTABLE* t = FindPackageTable("a.CPT");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->szName, "A.cpt");
    t = FindPackageTable("角色.CPT"_cp936);
    ASSERT_NE(t, nullptr);
    // The size tells the two spellings apart: 812 belongs to the UTF-8 file, and the three bytes
    // of the other one would be refused as a table.
    EXPECT_EQ(t->dwSize, 812u);
    t = FindPackageTable("\x81\x61.CPT");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->szName, "\x81\x61.cpt");
    EXPECT_EQ(FindPackageTable("\\A.cpt"), nullptr);  // entries have no folder
    EXPECT_EQ(FindPackageTable(nullptr), nullptr);
}

TEST_F(PackageTest, TheListHoldsAtMost256Tables) {
    for (int i = 0; i < 257; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "game/t%03d.cpt", i);
        // The files may be empty because the scan lists them without reading them. That is also
        // why the warning for t256.cpt, the 257th, is the single line in the log.
        m_tree.Write(name, "");
    }
    EXPECT_EQ(ScanPackageTables(), 256u);
    EXPECT_EQ(Listed().back().first, "t255.cpt");
    EXPECT_EQ(Warnings("t256.cpt"), 1u);
    EXPECT_EQ(g_Log.size(), 1u);
}

TEST_F(PackageTest, ATableIsReadOnceAndAFailedReadIsTriedAgain) {
    package::Table t;
    t.names = {"p.cpk"};
    WriteTable("t.cpt", t);
    WriteTable("gone.cpt", t);
    ScanPackageTables();
    // The allocation counter stands in for a count of reads: reading a table takes one allocation,
    // so two finds that add one to it mean that the second used the table in memory.
    const uint64_t before = GetAllocMemoryCalls();
    ASSERT_NE(FindPackageTable("t.cpt"), nullptr);
    ASSERT_NE(FindPackageTable("t.cpt"), nullptr);
    EXPECT_EQ(GetAllocMemoryCalls() - before, 1u);

    ::unlink(m_tree.Host("game/gone.cpt").c_str());
    // The scan has listed gone.cpt, but the file was deleted before its first use. The failed open
    // goes to the file hook and is not remembered, so the find succeeds once the file is back. A
    // table refused for its contents is treated differently, as ABrokenTableIsRefusedOnce shows.
    EXPECT_EQ(FindPackageTable("gone.cpt"), nullptr);
    ASSERT_EQ(g_FileHook.size(), 1u);
    EXPECT_EQ(g_FileHook[0].code, FILEERR_OPEN);
    EXPECT_NE(g_FileHook[0].path.find("gone.cpt"), std::string::npos);
    WriteTable("gone.cpt", t);
    EXPECT_NE(FindPackageTable("gone.cpt"), nullptr);
    EXPECT_TRUE(g_Log.empty());
}

TEST_F(PackageTest, ABrokenTableIsRefusedOnce) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* field;
    };
    package::Table good;
    good.names = {"p.cpk"};
    good.categories[2] = {{0, 1, 2, 3, 1, 1, 16, 20}};
    Bytes shortFile = good.Build();
    shortFile.resize(811);
    // The sound table has 812 + 260 + 28 = 1100 bytes. Three names would need 812 + 780 = 1592.
    // With 0xFFFFFFFF names the end comes to 552 when computed in 32 bits, which lies inside the
    // file, so the check has to use wider numbers.
    Bytes names = good.Build(), namesAll = good.Build(), past = good.Build(), wide = good.Build();
    package::PutU32(names, 292, 3);
    package::PutU32(namesAll, 292, 0xFFFFFFFF);
    package::PutU32(past, 324 + 32 * 2 + 4, 2);  // the second item would end past the file
    package::PutU32(wide, 324 + 32 * 9, 0xFFFFFFF0);
    package::PutU32(wide, 324 + 32 * 9 + 4, 0x10000000);  // beyond 2^32 in 32 bits
    const std::vector<Case> cases = {
        {"below 812 bytes", shortFile, "the header"},
        {"name count past the end", names, "the name count"},
        {"name count 0xFFFFFFFF", namesAll, "the name count"},
        {"category past the end", past, "category 2"},
        {"category beyond 2^32", wide, "category 9"},
    };
    for (const Case& c : cases) {
        g_Log.clear();
        // A new list forgets that bad.cpt was refused in the round before; otherwise the next
        // damaged version would not be read at all.
        ASSERT_TRUE(CreatePackageTableList());
        m_tree.Write("game/bad.cpt", Str(c.bytes));
        ScanPackageTables();
        EXPECT_EQ(FindPackageTable("bad.cpt"), nullptr) << c.what;
        // The counter is taken after the first refusal. The second find must give null without a
        // new allocation and without a second warning, so a broken table costs one read and one
        // log line however often it is asked for.
        const uint64_t calls = GetAllocMemoryCalls();
        EXPECT_EQ(FindPackageTable("bad.cpt"), nullptr) << c.what;
        EXPECT_EQ(GetAllocMemoryCalls(), calls) << c.what;  // not read again
        EXPECT_EQ(Warnings(c.field), 1u) << c.what;
        EXPECT_EQ(g_Log.size(), 1u) << c.what;
        EXPECT_TRUE(g_FileHook.empty()) << c.what;
    }
}

TEST_F(PackageTest, NamesWithoutATerminatorAndIndexesPastTheNamesLoadNothing) {
    std::vector<package::Item> rows;
    m_tree.Write("game/p.cpk", Str(OneItemPackage("DATA", &rows)));
    package::Table t;
    t.names = {"p.cpk", "x"};
    package::Item named = rows[0], past = rows[0];
    past.nameIndex = 2;
    named.nameIndex = 1;
    t.categories[0] = {named, past};
    // Overwrites all 260 bytes of the second name's slot, from 1072 to 1331, so no zero is left
    // within it.
    t.patches = {{812 + 260, Bytes(260, 'p')}};  // name 1 without a zero byte
    WriteTable("t.cpt", t);
    ScanPackageTables();
    PKGTABLE* table = FindPackageTable("t.cpt");
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(GetPackageFileName(table, 0), "p.cpk");
    EXPECT_EQ(GetPackageFileName(table, 1), nullptr);
    EXPECT_EQ(GetPackageFileName(table, 2), nullptr);
    // The flags are set by hand because both items carry the same keys, and MarkPackageItem would
    // find the first one twice.
    GetPackageItem(table, 0, 0)->bNeeded = GetPackageItem(table, 0, 1)->bNeeded = 1;
    table->bUsed = 1;
    const uint64_t calls = GetAllocMemoryCalls();
    LoadMarkedPackageItems(table);
    EXPECT_EQ(GetPackageItem(table, 0, 0)->lpData, nullptr);
    EXPECT_EQ(GetPackageItem(table, 0, 1)->lpData, nullptr);
    // Neither item gets as far as an allocation or the opening of a file: the name is checked
    // first, and each failure leaves one warning.
    EXPECT_EQ(GetAllocMemoryCalls(), calls);
    EXPECT_EQ(Warnings("names no package file"), 2u);
    EXPECT_TRUE(g_FileHook.empty());
}

TEST_F(PackageTest, MarkedItemsLoadTheirBytesAndNothingElse) {
    package::Package p;
    p.items.push_back({{{3, {Bytes{1, 2, 3}}}, {4, {Bytes{4}}}}});
    p.items.push_back({{{7, {Bytes{9, 9}}}}});
    p.items.push_back({{{8, {Bytes{5}}}}});
    // Spoils the magic of the third item's layer. Its offset and size stay right, so it passes the
    // range check and is refused only after its bytes have been looked at.
    p.items[2].layers[0].magic = "CPKG LAX";
    std::vector<package::Item> rows;
    const Bytes pkg = p.Build(&rows);
    m_tree.Write("game/p.cpk", Str(pkg));
    package::Table t;
    t.names = {"p.cpk"};
    // The builder's rows give place and size; the keys are added here so that MarkPackageItem can
    // tell the items apart. The second item goes to another category and is left unmarked.
    rows[0].key1 = 1;
    rows[1].key1 = 2;
    rows[2].key1 = 3;
    t.categories[0] = {rows[0], rows[2]};
    t.categories[7] = {rows[1]};
    WriteTable("t.cpt", t);
    ScanPackageTables();
    PKGTABLE* table = FindPackageTable("t.cpt");
    ASSERT_NE(table, nullptr);

    // With the used flag clear nothing loads, even with items marked.
    GetPackageItem(table, 0, 0)->bNeeded = 1;
    LoadMarkedPackageItems(table);
    EXPECT_EQ(GetPackageItem(table, 0, 0)->lpData, nullptr);

    // The first item is already marked by hand; what this call adds is the table's used flag,
    // without which the load above did nothing.
    ASSERT_EQ(MarkPackageItem(table, 0, 1, 0, 0), table);
    ASSERT_EQ(MarkPackageItem(table, 0, 3, 0, 0), table);
    LoadMarkedPackageItems(table);
    const PKGITEM* a = GetPackageItem(table, 0, 0);
    ASSERT_NE(a->lpData, nullptr);
    // The loaded item must equal the package's bytes from its offset on, headers included, so
    // loading neither unpacks nor shifts anything.
    EXPECT_EQ(Bytes(a->lpData, a->lpData + a->dwSize), Bytes(pkg.begin() + rows[0].offset, pkg.begin() + rows[0].offset + rows[0].size));
    EXPECT_EQ(GetPackageItem(table, 7, 0)->lpData, nullptr);  // not marked
    EXPECT_EQ(GetPackageItem(table, 0, 1)->lpData, nullptr);  // bad magic
    EXPECT_EQ(Warnings("no layer data"), 1u);
    EXPECT_TRUE(g_FileHook.empty());
    FreePackageItems(table);
    EXPECT_EQ(GetPackageItem(table, 0, 0)->lpData, nullptr);
}

TEST_F(PackageTest, ItemsOutsideThePackageAreLeftWithoutAllocating) {
    std::vector<package::Item> rows;
    m_tree.Write("game/p.cpk", Str(OneItemPackage("DATA", &rows)));  // 36 bytes
    package::Item pastEnd = rows[0], at31 = rows[0], tiny = rows[0], noLayers = rows[0];
    // One byte more takes the item past the end of the 36-byte file. The next has size 0 but
    // starts at 2^31, which is outside as well and would be negative as a signed number. The third
    // lies inside the file, but 4 bytes are too few for the layer it claims, and it gets the same
    // warning.
    pastEnd.size += 1;
    at31.offset = 0x80000000u;
    at31.size = 0;
    tiny.size = 4;
    noLayers.layers = 0;
    noLayers.size = 4;
    package::Table t;
    t.names = {"p.cpk"};
    t.categories[0] = {pastEnd, at31, tiny, noLayers};
    WriteTable("t.cpt", t);
    ScanPackageTables();
    PKGTABLE* table = FindPackageTable("t.cpt");
    ASSERT_NE(table, nullptr);
    // All four items are copies of one row and share their keys, so the marks are set directly.
    for (uint32_t i = 0; i < 4; ++i) GetPackageItem(table, 0, i)->bNeeded = 1;
    table->bUsed = 1;
    const uint64_t calls = GetAllocMemoryCalls();
    LoadMarkedPackageItems(table);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(GetPackageItem(table, 0, i)->lpData, nullptr) << i;
    EXPECT_EQ(Warnings("lies outside"), 3u);
    // An item without layers has no header to check; its bytes load.
    ASSERT_NE(GetPackageItem(table, 0, 3)->lpData, nullptr);
    // The one allocation belongs to the item that loads. The three refused ones must be turned
    // away before memory is requested for them.
    EXPECT_EQ(GetAllocMemoryCalls() - calls, 1u);
    EXPECT_TRUE(g_FileHook.empty());
}

TEST_F(PackageTest, PackageNamesAreResolvedAsResourceNames) {
    // Each case has one of three outcomes: a file is opened and its item loads, the name resolves
    // but opening fails and the file hook is called, or no path is found and a warning is logged.
    // opened and hook together say which.
    struct Case {
        const char* what;
        const char* name;
        std::vector<std::string> files;  // relative to the tree; each holds its own marker
        bool keyFile;
        std::string opened;              // the file whose item loads; "" none
        bool hook;
    };
    // With chr.cpk and CHR.cpk both present and neither equal to the name asked for, the capital
    // one wins, being first in byte order. The game's own sample folder comes before that of the
    // key file. For the name that leads up from the base folder the file does exist in the tree,
    // yet the result is a failed open.
    const std::vector<Case> cases = {
        {"letter case", "Chr.CPK", {"game/chr.cpk"}, false, "game/chr.cpk", false},
        {"byte order among cases", "Chr.cpk", {"game/chr.cpk", "game/CHR.cpk"}, false, "game/CHR.cpk", false},
        {"the game's sample folder", "\\Package\\p.cpk", {"game/Sample/Package/p.cpk", "kit/Package/p.cpk"}, true,
         "game/Sample/Package/p.cpk", false},
        {"the key file's sample folder", "\\package\\p.cpk", {"kit/Package/p.cpk"}, true, "kit/Package/p.cpk", false},
        {"no sample folders", "\\Package\\p.cpk", {}, false, "", false},
        {"an absolute name", "/x/p.cpk", {"x/p.cpk"}, false, "", false},
        {"a kind without sample folders", "\\Parts\\p.cpk", {}, true, "", false},
        {"up from the base folder", "..\\p.cpk", {"p.cpk"}, false, "", true},
        {"a missing file", "p.cpk", {}, false, "", true},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.MakeDir("game");
        std::vector<package::Item> rows;
        auto marker = [](size_t i) { return std::string("m") + static_cast<char>('0' + i) + "xx"; };
        // Rows are taken over from whichever package was built last. That works because all
        // markers have four characters, so the item has the same offset and size in each file.
        for (size_t i = 0; i < c.files.size(); ++i) tree.Write(c.files[i], Str(OneItemPackage(marker(i), &rows)));
        // Without files there is still a table to write, and it needs a row; the package built
        // here is thrown away.
        if (c.files.empty()) OneItemPackage("none", &rows);
        g_Log.clear();
        g_FileHook.clear();
        SetBaseDirectory(tree.Internal("game\\").c_str());
        if (c.keyFile) {
            std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orbisworks\\晨星互动剧本工坊２\\1.0\\SAMPLE]\n";
            for (const char* f : kKindFolders) text += std::string("\"") + f + "\"=\"" + tree.Host("kit") + "/" + f + "\"\n";
            tree.Write("player.reg", text);
            SetKeyFilePath(tree.Internal("player.reg").c_str());
        } else {
            SetKeyFilePath(tree.Internal("none.reg").c_str());
        }
        // Both the base folder and the key file path must be set by now, as the sample folders are
        // derived from them.
        ReadSampleFolders();
        InitSampleFolders();
        package::Table t;
        t.names = {c.name};
        t.categories[0] = {rows[0]};
        tree.Write("game/t.cpt", Str(t.Build()));
        ASSERT_TRUE(CreatePackageTableList());
        ScanPackageTables();
        PKGTABLE* table = FindPackageTable("t.cpt");
        ASSERT_NE(table, nullptr) << c.what;
        ASSERT_EQ(MarkPackageItem(table, 0, 0, 0, 0), table);
        LoadMarkedPackageItems(table);
        const PKGITEM* item = GetPackageItem(table, 0, 0);
        if (c.opened.empty()) {
            EXPECT_EQ(item->lpData, nullptr) << c.what;
        } else {
            ASSERT_NE(item->lpData, nullptr) << c.what;
            // Looks up which file was expected to open; its place in the list gives the marker.
            // With several candidates the marker shows which one was really read, and not just
            // that something loaded.
            size_t index = 0;
            while (index < c.files.size() && c.files[index] != c.opened) ++index;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(item->lpData) + 16, 4), marker(index)) << c.what;
        }
        EXPECT_EQ(g_FileHook.size(), c.hook ? 1u : 0u) << c.what;
        if (c.hook && !g_FileHook.empty()) {
            EXPECT_EQ(g_FileHook[0].code, FILEERR_OPEN) << c.what;
        }
        // The warning belongs to names that resolve to nothing. A failed open is reported through
        // the hook and must not add this warning.
        EXPECT_EQ(Warnings("cannot be found"), !c.hook && c.opened.empty() ? 1u : 0u) << c.what;
    }
    // The list still names tables in the last case's tree, so it is dropped and built again on the
    // fixture's folder, which is the state TearDown expects.
    FreePackageTableList();
    SetKeyFilePath(m_tree.Internal("none.reg").c_str());
    UseBase();
    CreatePackageTableList();
}

TEST_F(PackageTest, AFailedAllocationGoesToTheMemoryHook) {
    // Arms a single failure for the second allocation from here. The first and the third succeed,
    // the second gives null, and the hook receives -2 once.
    SetAllocMemoryFailure(2);
    void* first = AllocMemory(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(AllocMemory(16), nullptr);
    EXPECT_EQ(g_MemoryHook, std::vector<int32_t>{-2});
    void* third = AllocMemory(16);
    EXPECT_NE(third, nullptr);
    FreeMemory(first);
    FreeMemory(third);
    // Setting a hook returns the one it replaces, which also leaves RecordMemoryHook in place
    // again after these two lines.
    EXPECT_EQ(SetMemoryErrorHook(nullptr), RecordMemoryHook);
    EXPECT_EQ(SetMemoryErrorHook(RecordMemoryHook), nullptr);
    // A table whose image cannot be allocated stays unread.
    package::Table t;
    WriteTable("t.cpt", t);
    ScanPackageTables();
    SetAllocMemoryFailure(1);
    // The failed allocation is not remembered against the table, so the second find reads it again
    // and succeeds.
    EXPECT_EQ(FindPackageTable("t.cpt"), nullptr);
    EXPECT_NE(FindPackageTable("t.cpt"), nullptr);
}

TEST_F(PackageTest, FreeingTheListFreesLoadedItems) {
    std::vector<package::Item> rows;
    m_tree.Write("game/p.cpk", Str(OneItemPackage("DATA", &rows)));
    package::Table t;
    t.names = {"p.cpk"};
    t.categories[1] = {rows[0]};
    WriteTable("t.cpt", t);
    ScanPackageTables();
    PKGTABLE* table = FindPackageTable("t.cpt");
    ASSERT_NE(table, nullptr);
    MarkPackageItem(table, 1, 0, 0, 0);
    LoadMarkedPackageItems(table);
    ASSERT_NE(GetPackageItem(table, 1, 0)->lpData, nullptr);
    // The item is still loaded at this point, so freeing the list has to release it too. TearDown
    // frees the list once more, which means that a second call on an empty list has to work.
    FreePackageTableList();  // LeakSanitizer reports the item if it stays
    EXPECT_EQ(GetPackageTableCount(), 0u);
    EXPECT_EQ(GetPackageTable(0), nullptr);
}

// The committed seeds of the table fuzz target equal what the builder makes (PLAYER_WRITE_SEEDS=1
// rewrites them): a sound table and one per kind of damage.
TEST(PackageSeeds, TableSeedsAreTheBuilders) {
    package::Table good;
    good.names = {"chr.cpk", "\\Package\\p.cpk"};
    good.categories[0] = {{0, 1, 2, 3, 1, 3, 16, 100}, {1, 1, 2, 3, 1, 1, 116, 40}};
    good.categories[2] = {{0, 1, 9, 3, 2, 4, 200, 60}};
    good.categories[7] = {{5, 0, 7, 3, 1, 1, 300, 20}};
    // Each call copies the sound table before adding its patches and cut, so the seeds do not
    // build on one another.
    auto with = [&](std::vector<std::pair<size_t, Bytes>> patches, std::optional<size_t> cut = std::nullopt) {
        package::Table t = good;
        t.patches = std::move(patches);
        t.cut = cut;
        return t.Build();
    };
    auto u32 = [](uint32_t v) {
        Bytes b;
        package::PutU32(b, 0, v);
        return b;
    };
    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"literal", LiteralTable()},
        {"sound", good.Build()},
        {"short", with({}, 811)},
        {"name_count_past_end", with({{292, u32(3)}})},
        {"name_count_max", with({{292, u32(0xFFFFFFFF)}})},
        {"category_past_end", with({{324 + 32 * 2 + 4, u32(2)}})},
        {"category_beyond_2_32", with({{324 + 32 * 9, u32(0xFFFFFFF0)}, {324 + 32 * 9 + 4, u32(0x10000000)}})},
        {"name_without_zero", with({{812, Bytes(260, 'n')}})},
        {"name_index_past_names", with({{good.ItemOffset(0, 0), u32(2)}})},
    };
    const std::string dir = std::string(PLAYER_SOURCE_DIR) + "/fuzz/corpus/fuzz_package_table/";
    for (const auto& [name, bytes] : seeds) {
        const std::string path = dir + name;
        // The variable's presence is what counts, not its value, so setting it to 0 rewrites the
        // files as well. Writing comes before reading, so a rewriting run then compares what it
        // has just stored.
        if (std::getenv("PLAYER_WRITE_SEEDS")) package::WriteFile(path, bytes);
        std::ifstream in(path, std::ios::binary);
        // A seed file that cannot be opened reads as empty bytes and fails the comparison below.
        const Bytes on((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(on, bytes) << path << " differs from the builder's output; PLAYER_WRITE_SEEDS=1 rewrites it";
    }
}

// The main thread and the loader may ask for the same unread table at once: it is read once.
TEST_F(PackageTest, TwoThreadsAskingForATableReadItOnce) {
    package::Table t;
    t.names = {"p.cpk"};
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%02d.cpt", i);
        WriteTable(name, t);
    }
    ScanPackageTables();
    const uint64_t before = GetAllocMemoryCalls();
    // Each thread writes to its own half, so the vector needs no lock. The loader goes through the
    // tables backwards, and the two threads meet on the way instead of one simply following the
    // other.
    std::vector<PKGTABLE*> seen(2 * 40);
    std::thread loader([&] {
        for (uint32_t i = 0; i < 40; ++i) seen[40 + i] = GetPackageTable(39 - i);
    });
    for (uint32_t i = 0; i < 40; ++i) seen[i] = GetPackageTable(i);
    loader.join();
    // There are 40 tables and one allocation for each read. If both threads read the same table,
    // the count would be higher.
    EXPECT_EQ(GetAllocMemoryCalls() - before, 40u);
    for (uint32_t i = 0; i < 40; ++i) {
        ASSERT_NE(seen[i], nullptr);
        // The loader stored table 39 - i at slot 40 + i, so table i is at slot 79 - i: table 0 at
        // slot 79, table 39 at slot 40. Both threads must have been given the same entry.
        EXPECT_EQ(seen[i], seen[40 + 39 - i]);
        EXPECT_NE(seen[i]->lpTable, nullptr);
    }
}
