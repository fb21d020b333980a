// The layers of a composed view: the drawing chain the loads build, the frees, the reloads when keys
// change, the refusals of items too large for the node buffer, and frames composed by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "gamedata/package.h"
#include "presentation/chr_layers.h"
#include "presentation/chr_palette.h"
#include "tests/support/chr_fixture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_tree.h"

namespace {

using package::Bytes;

class ChrLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree.MakeDir("game");
        SetBaseDirectory(m_tree.Internal("game\\").c_str());
        ASSERT_TRUE(CreatePackageTableList());
        m_prevSink = SetDebugLogSink([](const char*) {});
        std::memset(&m_status, 0, sizeof m_status);
        ResetChrViewStatus(&m_status);
        ASSERT_NE(m_status.nodes.lpBase, nullptr);
        g_ChrComposeDib.Release();
        ASSERT_EQ(g_ChrComposeDib.Create(CHR_COMPOSE_WIDTH, CHR_COMPOSE_HEIGHT, 8), 0);
    }
    void TearDown() override {
        ReleaseChrLayerImages(&m_status);
        FreeBuffer(&m_status.nodes);
        g_ChrComposeDib.Release();
        FreePackageTableList();
        SetBaseDirectory("");
        SetDebugLogSink(m_prevSink);
    }
    PKGTABLE* Table(const Bytes& table, const Bytes& pkg) {
        m_tree.Write("game/p.cpk", std::string(pkg.begin(), pkg.end()));
        m_tree.Write("game/t.cpt", std::string(table.begin(), table.end()));
        FreePackageTableList();
        CreatePackageTableList();
        ScanPackageTables();
        return FindPackageTable("t.cpt");
    }
    // The drawing chain as the layer of every node that is not an order node, with the count of
    // its further images after a colon when it has some.
    std::string Chain() {
        std::string out;
        int32_t link = m_status.nHead;
        for (uint32_t guard = 0; link != LINK_END && guard < 300; ++guard) {
            auto* n = static_cast<CHRLAYERNODE*>(GetArrayPointerNoCheck(&m_status.nodes, static_cast<uint32_t>(link)));
            if (n->nLayer >= 0) {
                out += (out.empty() ? "" : " ") + std::to_string(n->nLayer);
                uint32_t more = 0;
                for (int32_t e = n->nImages; e != LINK_END && more < 300; ++more)
                    e = static_cast<CHRLAYERNODE*>(GetArrayPointerNoCheck(&m_status.nodes, static_cast<uint32_t>(e)))->nNext;
                if (more) out += ":" + std::to_string(more);
            }
            link = n->nNext;
        }
        return out;
    }
    uint32_t Index(int x, int y) const { return static_cast<uint32_t>(g_ChrComposeDib.GetPixel(x, y)); }
    uint32_t Entry(uint32_t e) const {
        uint32_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(g_ChrComposeDib.ColorTable()) + 4 * e, 4);
        return v;
    }

    TempTree m_tree;
    CHRVIEW_STATUS m_status;
    DEBUGLOGSINK m_prevSink = nullptr;
};

// A package whose category c items are layer blocks at the given positions, one image each (bytes
// that do not decode: the nodes are made all the same).
struct Script {
    uint32_t layer;
    std::vector<uint32_t> positions;
};

}  // namespace

TEST_F(ChrLayerTest, TheDrawingChainFollowsTheOrderNodesAndTheLoadOrder) {
    struct Case {
        std::vector<Script> loads;
        std::string chain;
        int freed;           // layer freed afterwards, -1 none
        std::string after;
        std::string reloaded;  // the chain once the freed layer is loaded again
    } cases[] = {
        // Two layers behind one order node: the one loaded first lies on top (drawn last).
        {{{3, {10}}, {5, {10}}}, "5 3", -1, "", ""},
        // One layer in front of and behind another.
        {{{4, {5, 20}}, {3, {10}}}, "4 3 4", 4, "3", "4 3 4"},
        // Two adjacent nodes of one layer, freed together; loaded again, they lie behind the other.
        {{{4, {10, 10}}, {3, {10}}}, "3 4 4", 4, "3", "4 4 3"},
        // The last node of the chain freed.
        {{{3, {0}}, {4, {63}}}, "3 4", 4, "3", "3 4"},
        {{{6, {63}}}, "6", 6, "", "6"},
    };
    for (const Case& c : cases) {
        package::Package p;
        package::Table t;
        t.names = {"p.cpk"};
        for (const Script& s : c.loads) {
            package::PackageItem item;
            for (uint32_t pos : s.positions) item.layers.push_back({pos, {Bytes{1, 2, 3}}});
            p.items.push_back(item);
        }
        std::vector<package::Item> rows;
        const Bytes pkg = p.Build(&rows);
        for (size_t i = 0; i < c.loads.size(); ++i) t.categories[c.loads[i].layer].push_back(rows[i]);
        PKGTABLE* table = Table(t.Build(), pkg);
        ASSERT_NE(table, nullptr);
        ResetChrViewStatus(&m_status);
        for (const Script& s : c.loads) {
            LoadChrLayer(&m_status, table, s.layer, 0, 0, 0);
            EXPECT_EQ(m_status.adwCounts[s.layer], 1u);
        }
        EXPECT_EQ(Chain(), c.chain);
        if (c.freed >= 0) {
            const uint32_t used = m_status.nodes.dwCount;
            FreeChrLayer(&m_status, static_cast<uint32_t>(c.freed));
            EXPECT_EQ(Chain(), c.after) << c.chain;
            EXPECT_EQ(m_status.adwCounts[c.freed], 0u);
            // The freed nodes are taken again by the next load.
            LoadChrLayer(&m_status, table, static_cast<uint32_t>(c.freed), 0, 0, 0);
            EXPECT_EQ(Chain(), c.reloaded);
            EXPECT_EQ(m_status.nodes.dwCount, used);
        }
    }
}

TEST_F(ChrLayerTest, FurtherImagesChainBehindTheirBlockAndOnlyChangedKeysReload) {
    // Every layer 0-10 has items under two sets of keys; each item has 2 blocks of 3 images.
    package::Package p;
    package::PackageItem item;
    item.layers = {{40, {Bytes{1}, Bytes{2}, Bytes{3}}}, {41, {Bytes{4}, Bytes{5}, Bytes{6}}}};
    p.items.push_back(item);
    std::vector<package::Item> rows;
    const Bytes pkg = p.Build(&rows);
    package::Table t;
    t.names = {"p.cpk"};
    CHRRECORD chr{};
    CHREXPRRECORD a{}, b{};
    CHRVIEWRECORD view{};
    a.awLayerKey2[0] = 1, a.awLayerKey2[1] = 2, a.awLayerKey2[2] = 3, a.wLayer7Key2 = 4;
    b.awLayerKey2[0] = 5, b.awLayerKey2[1] = 6, b.awLayerKey2[2] = 7, b.wLayer7Key2 = 8;
    view.wKey3 = 9;
    for (const CHREXPRRECORD* e : {&a, &b})
        for (uint32_t layer = 0; layer < CHR_LAYERS; ++layer) {
            uint16_t k[3];
            ASSERT_EQ(GetChrLayerKeys(layer, &chr, e, &view, k), 1);
            package::Item r = rows[0];
            r.key1 = k[0], r.key2 = k[1], r.key3 = k[2];
            if (e == &a || layer <= 2 || layer == 7) t.categories[layer].push_back(r);
        }
    PKGTABLE* table = Table(t.Build(), pkg);
    ASSERT_NE(table, nullptr);

    auto update = [&](const CHREXPRRECORD* e) {
        std::string loaded;
        for (uint32_t layer = 0; layer < CHR_LAYERS; ++layer)
            if (UpdateChrLayer(&m_status, table, layer, &chr, e, &view)) loaded += std::to_string(layer) + " ";
        return loaded;
    };
    EXPECT_EQ(update(&a), "0 1 2 3 4 5 6 7 8 9 10 ");
    // 11 layers x 2 blocks, each block a node with 2 further images: 64 + 66 nodes.
    EXPECT_EQ(m_status.nodes.dwCount, 64u + 66u);
    EXPECT_EQ(m_status.adwCounts[4], 3u);
    EXPECT_EQ(update(&a), "");
    EXPECT_EQ(update(&b), "0 1 2 7 ");
    EXPECT_EQ(m_status.nodes.dwCount, 64u + 66u);  // the freed nodes were taken again
    std::string chain = Chain();
    EXPECT_EQ(chain.substr(0, 6), "7:2 2:");
    // A changed package reloads even with the same keys.
    EXPECT_EQ(update(&b), "");
    EXPECT_EQ(UpdateChrLayer(&m_status, nullptr, 3, &chr, &b, &view), 1);
    EXPECT_EQ(m_status.adwCounts[3], 0u);
}

TEST_F(ChrLayerTest, ItemsBeyondTheFreeNodesAndBrokenBlocksLinkNothingOrStopEarly) {
    MessageBoxRecorder boxes;
    // 3 x 64 = 192 nodes fit beside the 64 order nodes; 193 do not.
    auto item = [](uint32_t blocks, uint32_t images) {
        package::PackageItem it;
        for (uint32_t b = 0; b < blocks; ++b) it.layers.push_back({b, std::vector<Bytes>(images, Bytes{9})});
        return it;
    };
    package::Package p;
    p.items = {item(3, 64), item(1, 193)};
    // A second block with a bad magic: the first block stays, the count does not change.
    package::PackageItem broken = item(2, 2);
    broken.layers[1].magic = "CPKG LAX";
    p.items.push_back(broken);
    std::vector<package::Item> rows;
    const Bytes pkg = p.Build(&rows);
    package::Table t;
    t.names = {"p.cpk"};
    t.categories[3] = {rows[0]};
    t.categories[4] = {rows[1]};
    t.categories[5] = {rows[2]};
    // 255 x 255 nodes announced by the table for a tiny item.
    package::Item huge = rows[2];
    huge.layers = huge.images = 255;
    huge.size = 12;
    t.categories[6] = {huge};
    PKGTABLE* table = Table(t.Build(), pkg);
    ASSERT_NE(table, nullptr);

    LoadChrLayer(&m_status, table, 4, 0, 0, 0);
    EXPECT_EQ(Chain(), "");
    EXPECT_EQ(m_status.adwCounts[4], 0u);
    LoadChrLayer(&m_status, table, 6, 0, 0, 0);
    EXPECT_EQ(Chain(), "");
    LoadChrLayer(&m_status, table, 3, 0, 0, 0);
    EXPECT_EQ(Chain(), "3:63 3:63 3:63");
    EXPECT_EQ(m_status.nodes.dwCount, CHR_NODES_MAX);
    FreeChrLayer(&m_status, 3);
    LoadChrLayer(&m_status, table, 5, 0, 0, 0);
    EXPECT_EQ(Chain(), "5:1");
    EXPECT_EQ(m_status.adwCounts[5], 0u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ChrLayerTest, FramesComposedByHand) {
    const chrfix::Files f = chrfix::FixturePackage("p.cpk");
    PKGTABLE* table = Table(f.table, f.package);
    ASSERT_NE(table, nullptr);
    for (uint32_t layer : {3u, 4u, 5u, 6u, 8u, 9u, 10u, 0u, 1u, 2u, 7u}) LoadChrLayer(&m_status, table, layer, 0, 0, 0);
    EXPECT_EQ(m_status.adwCounts[0], 3u);
    EXPECT_EQ(m_status.adwCounts[2], 4u);
    EXPECT_EQ(m_status.adwCounts[7], 0u);
    // Entries that no layer sets keep what the composition held: mark them.
    uint32_t before[256];
    for (uint32_t e = 0; e < 256; ++e) before[e] = 0x00AB0000u | e;
    std::memcpy(g_ChrComposeDib.ColorTable(), before, sizeof before);

    CHRRECORD chr{};
    CHRVIEWRECORD view{};
    chr.shiftLayer3 = COLORSHIFT{300, 0, -300, 0};  // red to 255, blue to 0
    view.shiftLayer5 = COLORSHIFT{10, 0, 0, 1};      // hue
    SetChrPaletteShifts(&chr, &view);

    struct Frame {
        uint32_t i, j;
        bool withoutLayer5;
        uint32_t pixels[12];
    } frames[] = {
        {0, 0, false, {192, 48, 48, 1, 193, 49, 1, 1, 32, 1, 40, 80}},
        {2, 0, false, {192, 48, 48, 1, 193, 49, 1, 1, 34, 1, 40, 80}},
        {1, 2, true, {1, 48, 48, 1, 1, 49, 1, 1, 33, 1, 42, 80}},
        {2, 3, true, {1, 48, 48, 1, 1, 49, 1, 1, 34, 1, 43, 80}},
    };
    for (const Frame& fr : frames) {
        if (fr.withoutLayer5) FreeChrLayer(&m_status, 5);
        ComposeChrPicture(&m_status, fr.i, fr.j);
        const std::string at = "frame " + std::to_string(fr.i) + "," + std::to_string(fr.j);
        for (int p = 0; p < 12; ++p) EXPECT_EQ(Index(p % 4, p / 4), fr.pixels[p]) << at << " pixel " << p;
        EXPECT_EQ(Index(4, 0), 0u) << at;
        EXPECT_EQ(Index(319, 479), 0u) << at;
        // Colour table literals: the background, the body's red shift, the eyes of row i, the
        // mouth of column j, layer 4's front block (drawn last), the stale entries.
        EXPECT_EQ(Entry(0), 0x00C08080u) << at;
        EXPECT_EQ(Entry(48), 0x00FF3000u) << at;  // Color(3, 0, 48) = 0x3D30AA shifted
        EXPECT_EQ(Entry(32), chrfix::Color(0, fr.i, 32)) << at;
        EXPECT_EQ(Entry(40), chrfix::Color(2, fr.j, 40)) << at;
        EXPECT_EQ(Entry(1), 0x00550124u) << at;   // Color(4, 1, 1)
        EXPECT_EQ(Entry(80), 0x00555011u) << at;  // Color(4, 1, 80)
        for (uint32_t e : {44u, 47u, 208u, 224u, 231u, 236u, 239u, 255u}) EXPECT_EQ(Entry(e), before[e]) << at << " " << e;
        // Layer 5's range: shifted while it is loaded, then carried over from the frame before.
        const uint32_t e192 = Entry(192);
        EXPECT_NE(e192, chrfix::Color(5, 0, 192));
        EXPECT_EQ(e192, ShiftChrColor(view.shiftLayer5, chrfix::Color(5, 0, 192)));
        for (uint32_t e = 0; e < 256; ++e) {
            uint32_t want = before[e];
            if (e == 0) want = 0x00C08080u;
            else if (e < 32 || (e >= 80 && e < 192)) want = chrfix::Color(4, 1, e);
            else if (e < 40) want = chrfix::Color(0, fr.i, e);
            else if (e < 44) want = chrfix::Color(2, fr.j, e);
            else if (e >= 48 && e < 80) want = (chrfix::Color(3, 0, e) & 0x00FF00u) | 0xFF0000u;
            else if (e >= 192 && e < 208) want = ShiftChrColor(view.shiftLayer5, chrfix::Color(5, 0, e));
            EXPECT_EQ(Entry(e), want) << at << " entry " << e;
        }
    }
    EXPECT_EQ(Entry(48), 0x00FF3000u);
    // The same frames from a package whose pictures are LZH-packed.
    const chrfix::Files packed = chrfix::FixturePackage("p.cpk", true);
    table = Table(packed.table, packed.package);
    ResetChrViewStatus(&m_status);
    for (uint32_t layer : {3u, 4u, 5u, 0u, 1u, 2u}) LoadChrLayer(&m_status, table, layer, 0, 0, 0);
    ComposeChrPicture(&m_status, 2, 0);
    for (int p = 0; p < 12; ++p) EXPECT_EQ(Index(p % 4, p / 4), frames[1].pixels[p]) << "packed pixel " << p;
}
