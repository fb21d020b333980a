// Characters, expressions and views: the record accessors, the statuses, the package keys each layer
// asks for, and the preloading of the expression layers at game start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/package.h"
#include "gamedata/playdata.h"
#include "presentation/chr_view.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_tree.h"

namespace {

using gamefile::Builder;
using gamefile::Character;
using gamefile::Expression;
using gamefile::View;

// Runs the character, expression and view code on small game files made for each test. A test
// describes its records with a Builder, Load writes and loads them, and the accessors, statuses,
// layer keys or preloading are then checked against the global game data. SetUp must come first,
// because loading needs the work buffers and the package scan needs its table list and the base
// directory. TearDown gives these back, while the play data is made once and stays for the tests
// that follow.
class ChrViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateWorkBuffers(), 1);
        if (!GetPlayData()) {
            ASSERT_EQ(CreatePlayData(), 1);
        }
        m_tree.MakeDir("game");
        SetBaseDirectory(m_tree.Internal("game\\").c_str());
        ASSERT_TRUE(CreatePackageTableList());
    }
    // Runs after every test of the fixture, also after a failed one, so the status frees must cope
    // with statuses that were never created, as in the accessor test.
    void TearDown() override {
        FreeChrViewStatuses();
        FreeChrStatuses();
        FreePackageTableList();
        FreeGameFileData();
        FreeWorkBuffers();
        SetBaseDirectory("");
    }
    void Load(const Builder& b) {
        // A failed ASSERT leaves only this helper and not the calling test. The test that writes
        // its package files after Load has to scan again.
        ASSERT_EQ(LoadGameFileData(b.WriteTo(m_tree.Host("game.mvr")).c_str()), 1);
        ScanPackageTables();
    }
    TempTree m_tree;
};

}  // namespace

TEST_F(ChrViewTest, RecordAccessors) {
    Builder b;
    // Four cases of a name: a real one, an empty one, an unused record and a name index past the
    // name list.
    Character named, unnamed, pastNames;
    named.name = "小明"_cp936;
    named.packageFile = 1;
    unnamed.packageFile = 5;  // past the file-name list
    pastNames.nameIndex = 40;
    Character unused;
    unused.used = false;
    b.AddCharacter(0, named).AddCharacter(1, unnamed).AddCharacter(2, unused).AddCharacter(3, pastNames);
    b.FileNames({"a.png", "chr.cpt"});
    Expression e;
    e.character = 1;
    e.key = 4;
    Expression unusedExpr = e;
    unusedExpr.used = false;
    Expression other = e;
    other.character = 3;
    // Number 0 has the same character and key but is unused, and 2 and 3 are equal, so a search
    // must pass over 0 and stop at the first match, 2.
    b.AddExpression(0, unusedExpr).AddExpression(1, other).AddExpression(2, e).AddExpression(3, e);
    View v;
    v.character = 1;
    v.key = 2;
    View unusedView = v;
    unusedView.used = false;
    b.AddView(0, unusedView).AddView(1, v).AddView(2, v);
    Load(b);

    struct NameCase {
        int32_t character;
        std::string name;
    };
    // Character 1 has a record with an empty name and gives an empty string, not the fallback
    // text. The fallback stands for an unused record, a bad name index and numbers outside the
    // records, while -2 has a text of its own.
    for (const NameCase& c : std::vector<NameCase>{{0, "小明"_cp936}, {-2, "＜全角色＞"_cp936}, {1, ""},
                                                   {2, "未设定"_cp936}, {3, "未设定"_cp936}, {-1, "未设定"_cp936},
                                                   {100, "未设定"_cp936}})
        EXPECT_EQ(GetChrName(c.character), c.name) << c.character;

    EXPECT_EQ(FindChrExpr(1, 4), 2);  // the unused record and another character's are skipped
    EXPECT_EQ(FindChrExpr(3, 4), 1);
    EXPECT_EQ(FindChrExpr(1, 5), -1);
    EXPECT_EQ(FindChrExpr(0, 4), -1);
    EXPECT_EQ(FindChrView(1, 2), 1);
    EXPECT_EQ(FindChrView(1, 3), -1);
    EXPECT_EQ(GetChrExprRecord(0), nullptr);
    EXPECT_NE(GetChrExprRecord(3), nullptr);
    EXPECT_EQ(GetChrExprRecord(4), nullptr);
    EXPECT_EQ(GetChrViewRecord(0), nullptr);
    EXPECT_EQ(GetChrViewRecord(3), nullptr);

    EXPECT_STREQ(GetChrPackageFileName(0), "chr.cpt");
    EXPECT_EQ(GetChrPackageFileName(1), nullptr);  // number past the list
    EXPECT_EQ(GetChrPackageFileName(3), nullptr);  // -1
    EXPECT_EQ(GetChrPackageFileName(2), nullptr);  // no record
}

TEST_F(ChrViewTest, EveryLayerAsksForItsOwnKeys) {
    Builder b;
    Character c;
    // Every key field gets a value of its own, so a key taken from the wrong field or record shows
    // up in the comparison.
    c.layerKey1 = {0x101, 0x102, 0x103, 0x104};
    c.layer3Key2 = 0x105;
    b.AddCharacter(0, c);
    Expression e;
    e.layerKey2 = {0x201, 0x202, 0x203};
    e.layer7Key2 = 0x204;
    b.AddExpression(0, e);
    View v;
    v.key3 = 0x301;
    v.layer4Key1 = 0x302;
    v.layer4Key2 = 0x303;
    v.layer5Key2 = 0x304;
    v.layer6Key2 = 0x305;
    v.layer8Key2 = 0x306;
    v.layer9Key2 = 0x307;
    v.layer10Key2 = 0x308;
    b.AddView(0, v);
    Load(b);
    // Each row is key 1, key 2 and key 3 of a layer. Key 3 is the view's key3 throughout. Layers
    // 0-2 mix character and expression, layer 3 takes both keys from the character, layer 4 both
    // from the view, and from layer 5 on key 1 is 0.
    const uint16_t rows[11][3] = {
        {0x101, 0x201, 0x301}, {0x102, 0x202, 0x301}, {0x103, 0x203, 0x301}, {0x104, 0x105, 0x301},
        {0x302, 0x303, 0x301}, {0, 0x304, 0x301},     {0, 0x305, 0x301},     {0, 0x204, 0x301},
        {0, 0x306, 0x301},     {0, 0x307, 0x301},     {0, 0x308, 0x301},
    };
    for (uint32_t layer = 0; layer < 11; ++layer) {
        uint16_t k[3] = {};
        ASSERT_EQ(GetChrLayerKeys(layer, GetChrRecord(0), GetChrExprRecord(0), GetChrViewRecord(0), k), 1) << layer;
        EXPECT_EQ(k[0], rows[layer][0]) << layer;
        EXPECT_EQ(k[1], rows[layer][1]) << layer;
        EXPECT_EQ(k[2], rows[layer][2]) << layer;
    }
    uint16_t k[3];
    EXPECT_EQ(GetChrLayerKeys(11, GetChrRecord(0), GetChrExprRecord(0), GetChrViewRecord(0), k), 0);
    // Layer 7 takes key 2 from the expression and fails without one; layer 3 reads nothing from
    // it, so the next call succeeds with null.
    EXPECT_EQ(GetChrLayerKeys(7, GetChrRecord(0), nullptr, GetChrViewRecord(0), k), 0);
    EXPECT_EQ(GetChrLayerKeys(3, GetChrRecord(0), nullptr, GetChrViewRecord(0), k), 1);
}

TEST_F(ChrViewTest, StatusesAndTheDefaultExpression) {
    Builder b;
    for (uint32_t n : {0u, 1u, 2u, 7u}) b.AddCharacter(n, Character{});
    Expression e;
    auto expr = [&](uint32_t number, int32_t character, int32_t key) {
        e.character = character;
        e.key = key;
        b.AddExpression(number, e);
    };
    expr(0, 1, 0);  // character 1, default, but listed after number 3
    expr(1, 1, 3);
    expr(2, 2, 3);
    expr(3, 1, 0);
    expr(4, 7, 0);
    // The default is chosen in the order of this list and not by record number. For character 1
    // the list reaches 3 before 0, so 3 wins. Number 9 has no record and must be passed over to
    // reach 4, the default of character 7.
    b.ExpressionList({2, 1, 3, 0, 9, 4});
    View v;
    b.AddView(0, v).AddView(2, v);
    Load(b);

    GAMEDATAHOOKS hooks{};
    // InitialGameData reaches the status reset through this hook, so it has to be installed before
    // the call; the previous hooks are put back afterwards.
    hooks.ResetChrStatuses = ResetChrStatuses;
    const GAMEDATAHOOKS previous = SetGameDataHooks(hooks);
    ASSERT_EQ(CreateChrStatuses(), 1);
    // All 100 slots get a value that the reset must replace. The array is addressed directly
    // because GetChrStatus gives null for characters without a record.
    for (uint32_t c = 0; c < 100; ++c)
        static_cast<CHR_STATUS*>(GetArrayPointer(&g_ChrStatus, c))->nExpression = 55;
    InitialGameData(0);
    SetGameDataHooks(previous);
    EXPECT_EQ(GetChrStatus(1)->nExpression, 3);  // the first listed default
    EXPECT_EQ(GetChrStatus(2)->nExpression, 0);  // none with key 0
    EXPECT_EQ(GetChrStatus(7)->nExpression, 4);
    EXPECT_EQ(GetChrStatus(3), nullptr);  // no record
    EXPECT_EQ(GetChrStatus(100), nullptr);
    EXPECT_EQ(GetChrStatus(-1), nullptr);
    EXPECT_EQ(static_cast<CHR_STATUS*>(GetArrayPointer(&g_ChrStatus, 50))->nExpression, 0);

    ASSERT_EQ(CreateChrViewStatuses(), 1);
    // The count covers the highest view number plus one, so the unused number 1 has a slot
    // although its accessor gives null.
    EXPECT_EQ(g_ChrViewStatus.dwCount, 3u);
    EXPECT_NE(GetChrViewStatus(0), nullptr);
    EXPECT_EQ(GetChrViewStatus(1), nullptr);  // unused record
    EXPECT_NE(GetChrViewStatus(2), nullptr);
    EXPECT_EQ(GetChrViewStatus(3), nullptr);
    const CHRVIEW_STATUS* s = GetChrViewStatus(2);
    EXPECT_EQ(s->bBuilt, 0);
    EXPECT_EQ(s->nExpression, -1);
    EXPECT_EQ(s->lpPackage, nullptr);
    for (uint32_t l = 0; l < 16; ++l) {
        EXPECT_EQ(s->anKey1[l], -1);
        EXPECT_EQ(s->anKey3[l], -1);
        EXPECT_EQ(s->adwCounts[l], 0u);
    }
    // The drawing chain: the 64 order nodes in their order.
    std::vector<int32_t> chain;
    // Follows the node numbers from nHead through nNext to LINK_END. The limit of 300 ends the
    // loop even if the chain runs in a circle, and the size check then fails.
    for (int32_t n = s->nHead; n != LINK_END && chain.size() < 300;) {
        const auto* node = static_cast<const CHRLAYERNODE*>(GetArrayPointer(&s->nodes, static_cast<uint32_t>(n)));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->nLayer, -1);
        EXPECT_EQ(node->lpImage, nullptr);
        chain.push_back(n);
        n = node->nNext;
    }
    ASSERT_EQ(chain.size(), 64u);
    for (int32_t k = 0; k < 64; ++k) EXPECT_EQ(chain[k], k);
    // A second reset must leave 64 nodes in place and not add another 64.
    ResetChrViewStatus(GetChrViewStatus(2));
    EXPECT_EQ(GetChrViewStatus(2)->nodes.dwCount, 64u);
}

TEST_F(ChrViewTest, PreloadMarksTheExpressionLayersOfEveryPairAndLoadsThem) {
    // Character 0 with expressions 0 and 2 and composed views of keys 5 and 6; a picture-file view
    // (key 7), an expression and a view of character 1 add nothing.
    Builder b;
    Character c;
    c.packageFile = 0;
    c.layerKey1 = {10, 11, 12, 13};
    b.AddCharacter(0, c);
    Character c1 = c;
    c1.packageFile = -1;
    b.AddCharacter(1, c1);
    // The case differs from the chr.cpt on disk and from the later lookup, so the test passes only
    // if names match without regard to case.
    b.FileNames({"Chr.CPT"});
    Expression e0, e2, other;
    e0.layerKey2 = {20, 21, 22};
    e0.layer7Key2 = 27;
    e2.layerKey2 = {30, 31, 32};
    e2.layer7Key2 = 37;
    other.character = 1;
    other.layerKey2 = {40, 41, 42};
    b.AddExpression(0, e0).AddExpression(1, other).AddExpression(2, e2);
    View v5, v6, file, v1;
    v5.key3 = 5;
    v6.key3 = 6;
    file.key3 = 7;
    file.kind = 1;
    v1.key3 = 8;
    v1.character = 1;
    b.AddView(0, v5).AddView(1, file).AddView(2, v6).AddView(3, v1);
    Load(b);

    // A package item for every key combination the table could ask for, in categories 0-10.
    package::Package p;
    p.items.push_back({{{1, {package::Bytes{7, 7, 7}}}}});
    // Build also returns the table row of the item it packed. That row serves as the pattern for
    // the table entries below, so they share one piece of data and differ in their keys.
    std::vector<package::Item> rows;
    const package::Bytes pkg = p.Build(&rows);
    m_tree.Write("game/chr.cpk", std::string(pkg.begin(), pkg.end()));
    package::Table t;
    t.names = {"chr.cpk"};
    const uint16_t key1[] = {10, 11, 12, 13};
    const uint16_t key2[][4] = {{20, 21, 22, 27}, {30, 31, 32, 37}, {40, 41, 42, 0}};
    for (uint32_t cat = 0; cat < 11; ++cat)
        for (const auto& k2 : key2)
            for (uint16_t k3 : {5, 6, 7, 8}) {
                package::Item it = rows[0];
                // Category 7 reads the fourth column of key2, which holds the layer 7 keys.
                // Categories 4 and up other than 7 fall back to the first column, so they hold
                // items which the preloading must leave alone.
                const uint32_t slot = cat == 7 ? 3 : cat;
                it.key1 = cat < 3 ? key1[cat] : 0;
                it.key2 = slot < 4 ? k2[slot] : k2[0];
                it.key3 = k3;
                t.categories[cat].push_back(it);
            }
    const package::Bytes table = t.Build();
    m_tree.Write("game/chr.cpt", std::string(table.begin(), table.end()));
    // The scan inside Load ran before these files were written, so the table is found only now.
    ASSERT_EQ(ScanPackageTables(), 1u);

    ASSERT_EQ(PreloadChrLayers(), 1);
    PKGTABLE* pt = FindPackageTable("chr.cpt");
    ASSERT_NE(pt, nullptr);
    std::vector<std::string> marked;
    for (uint32_t cat = 0; cat < 16; ++cat)
        for (uint32_t i = 0; i < GetPackageItemCount(pt, cat); ++i) {
            const PKGITEM* it = GetPackageItem(pt, cat, i);
            // Loading must follow the mark exactly: a marked item has data of the full size, an
            // unmarked one has none.
            if (it->bNeeded) {
                marked.push_back(std::to_string(cat) + ":" + std::to_string(it->wKey1) + "/" + std::to_string(it->wKey2) +
                                 "/" + std::to_string(it->wKey3));
                ASSERT_NE(it->lpData, nullptr);
                EXPECT_EQ(it->dwSize, rows[0].size);
            } else {
                EXPECT_EQ(it->lpData, nullptr);
            }
        }
    // Two expressions times two composed views times the four layers 0, 1, 2 and 7 give 16 items,
    // in the order the table was filled.
    const std::vector<std::string> want = {
        "0:10/20/5", "0:10/20/6", "0:10/30/5", "0:10/30/6", "1:11/21/5", "1:11/21/6", "1:11/31/5", "1:11/31/6",
        "2:12/22/5", "2:12/22/6", "2:12/32/5", "2:12/32/6", "7:0/27/5",  "7:0/27/6",  "7:0/37/5",  "7:0/37/6",
    };
    EXPECT_EQ(marked, want);
    FreeChrLayers();
    for (uint32_t cat = 0; cat < 16; ++cat)
        for (uint32_t i = 0; i < GetPackageItemCount(pt, cat); ++i) EXPECT_EQ(GetPackageItem(pt, cat, i)->lpData, nullptr);
}
