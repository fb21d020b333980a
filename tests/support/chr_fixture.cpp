/*
 * Builds a small character package in memory whose colours follow a formula, so expected frames
 * can be worked out by hand. FixturePackage sets colour indices, pairs them with a table made by
 * Color and encodes both through Qgs8 or Qgs4, which fill a QGSSPEC for MakeQgs. The pictures
 * become layers of package items. Building the package yields the rows from which the table is
 * made, so it has to come first.
 */
#include "tests/support/chr_fixture.h"

#include "display/qgs.h"
#include "tests/support/picture_builder.h"

namespace chrfix {

namespace {

// Writes three bytes an entry, blue first, so 0x3D30AA becomes AA 30 3D. The result has n entries
// whatever the table's size: missing ones are black, surplus ones are dropped.
std::vector<uint8_t> PaletteBgr(const std::vector<uint32_t>& table, size_t n) {
    std::vector<uint8_t> p;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = i < table.size() ? table[i] : 0;
        p.insert(p.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    }
    return p;
}

std::vector<uint32_t> Table(uint32_t layer, uint32_t image, size_t n = 256) {
    std::vector<uint32_t> t(n);
    for (uint32_t e = 0; e < n; ++e) t[e] = Color(layer, image, e);
    return t;
}

// A 4 x 3 picture of index 0 with the given pixels set.
std::vector<uint8_t> Pixels(std::initializer_list<std::pair<int, uint8_t>> set) {
    std::vector<uint8_t> p(kWidth * kHeight, 0);
    for (const auto& [at, v] : set) p[static_cast<size_t>(at)] = v;
    return p;
}

int At(int x, int y) { return y * static_cast<int>(kWidth) + x; }

}  // namespace

Bytes Qgs8(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels, const std::vector<uint32_t>& table,
           bool bPacked) {
    QGSSPEC q;
    q.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGSF_PALETTE | QGSF_PIXELS | (bPacked ? QGS_PACK_LZH << 16 : 0);
    q.wWidth = static_cast<uint16_t>(w);
    q.wHeight = static_cast<uint16_t>(h);
    q.wStride = static_cast<uint16_t>(w);
    q.palette = PaletteBgr(table, 256);
    q.block = pixels;
    // Missing pixels become index 0 and surplus ones are cut, so the block matches stride times
    // height.
    q.block.resize(size_t{w} * h, 0);
    return MakeQgs(q);
}

Bytes Qgs4(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels, const std::vector<uint32_t>& table) {
    QGSSPEC q;
    q.dwFlags = QGS_FMT_4 | QGS_PAL_3BYTE << 8 | QGSF_PALETTE | QGSF_PIXELS;
    q.wWidth = static_cast<uint16_t>(w);
    q.wHeight = static_cast<uint16_t>(h);
    const uint32_t stride = (w + 1) / 2;
    q.wStride = static_cast<uint16_t>(stride);
    q.palette = PaletteBgr(table, 16);
    q.block.assign(size_t{stride} * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w && size_t{y} * w + x < pixels.size(); ++x) {
            const uint8_t v = pixels[size_t{y} * w + x] & 0xF;
            // The left pixel of a pair takes the high half: indices 5 and 6 make 0x56. The stride
            // rounds up because an odd width leaves one pixel over, so width 5 needs 3 bytes.
            q.block[size_t{y} * stride + x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
        }
    return MakeQgs(q);
}

uint32_t Color(uint32_t layer, uint32_t image, uint32_t entry) {
    // Red steps by 20 a layer and 4 an image, which keeps up to five images of a layer apart.
    // Entry 48 of layer 3, image 0 gives 61, 48 and 170, or 0x3D30AA.
    return ((layer * 20 + image * 4 + 1) & 0xFF) << 16 | (entry & 0xFF) << 8 | ((entry * 3 + layer * 7 + 5) & 0xFF);
}

Files FixturePackage(const std::string& packageName, bool bPacked) {
    using package::Layer;
    auto img = [&](uint32_t layer, uint32_t image, std::vector<uint8_t> px) {
        return Qgs8(kWidth, kHeight, px, Table(layer, image), bPacked);
    };
    package::Package p;
    // Category 0: the eyes, three images.
    Layer eyes{30, {}};
    for (uint32_t k = 0; k < 3; ++k) eyes.images.push_back(img(0, k, Pixels({{At(0, 2), uint8_t(32 + k)}})));
    p.items.push_back({{eyes}});
    // Category 1: a 4-bit image covering everything.
    p.items.push_back({{Layer{31, {Qgs4(kWidth, kHeight, std::vector<uint8_t>(12, 5), Table(1, 0, 16))}}}});
    // Category 2: the mouth, four images.
    Layer mouth{32, {}};
    for (uint32_t k = 0; k < 4; ++k) mouth.images.push_back(img(2, k, Pixels({{At(2, 2), uint8_t(40 + k)}})));
    p.items.push_back({{mouth}});
    // Category 3: the body.
    p.items.push_back({{Layer{10, {img(3, 0, Pixels({{At(1, 0), 48}, {At(2, 0), 48}, {At(1, 1), 49}}))}}}});
    // Category 4: one block behind the body, one in front.
    p.items.push_back({{Layer{5, {img(4, 0, std::vector<uint8_t>(12, 1))}},
                        Layer{20, {img(4, 1, Pixels({{At(3, 2), 80}}))}}}});
    // Category 5: behind the same order node as the body, loaded after it.
    p.items.push_back({{Layer{10, {img(5, 0, Pixels({{At(0, 0), 192}, {At(1, 0), 192}, {At(0, 1), 193}}))}}}});
    // Under third key 1, a view with one eye row and one mouth column (and the same body).
    p.items.push_back({{Layer{30, {img(0, 3, Pixels({{At(0, 2), 39}}))}}}});
    // Mouth image 1 also uses index 41, but there red is 45 and here 57, so a drawn pixel tells
    // the two apart.
    p.items.push_back({{Layer{32, {img(2, 4, Pixels({{At(2, 2), 41}}))}}}});
    std::vector<package::Item> rows;
    Files f;
    f.package = p.Build(&rows);
    package::Table t;
    t.names = {packageName};
    for (uint32_t c = 0; c < 6; ++c) t.categories[c] = {rows[c]};
    // Each row is a copy, so changing its third key leaves the rows stored above as they were.
    // Rows 6 and 7 are the last two items; reusing row 3 lets both views share one stored body.
    for (auto [c, row] : {std::pair{0u, rows[6]}, {2u, rows[7]}, {3u, rows[3]}}) {
        row.key3 = 1;
        t.categories[c].push_back(row);
    }
    f.table = t.Build();
    return f;
}

void WriteFixturePackage(const std::string& dir, const std::string& tableName, const std::string& packageName) {
    const Files f = FixturePackage(packageName);
    package::WriteFile(dir + "/" + tableName, f.table);
    package::WriteFile(dir + "/" + packageName, f.package);
}

}  // namespace chrfix
