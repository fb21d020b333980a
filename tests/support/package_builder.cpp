/*
 * Lays out package tables and packages as byte vectors, computing each offset from the sizes of
 * what comes before it. Package::Build can return rows with the offsets and sizes it used; the
 * caller adds keys and a name index and places them in a Table, so the two files agree. Both
 * builders apply patches and the cut last, so damage can hit any field already written.
 */
#include "tests/support/package_builder.h"

#include <algorithm>

#include <cstring>
#include <fstream>

namespace package {

namespace {

// The last descriptor starts at 324 + 15 * 32 = 804, so its offset and count end exactly where the
// names begin at 812. Writing more of that descriptor would overwrite the first name.
constexpr size_t kNameCount = 292, kDescriptors = 324, kDescriptorSize = 32, kNames = 812, kNameSize = 260;
constexpr size_t kItemSize = 28, kLayerHeader = 12;

// Applies patches in order, so a later one wins where they overlap, and fills any gap past the end
// with zeros. The cut comes afterwards and can shorten the bytes but not extend them.
void Damage(Bytes& b, const std::vector<std::pair<size_t, Bytes>>& patches, const std::optional<size_t>& cut) {
    for (const auto& [offset, bytes] : patches) {
        if (b.size() < offset + bytes.size()) b.resize(offset + bytes.size(), 0);
        std::memcpy(b.data() + offset, bytes.data(), bytes.size());
    }
    if (cut && *cut < b.size()) b.resize(*cut);
}

}  // namespace

void PutU16(Bytes& b, size_t offset, uint16_t v) {
    if (b.size() < offset + 2) b.resize(offset + 2, 0);
    b[offset] = static_cast<uint8_t>(v);
    b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// Stores the low byte first and grows the buffer when needed, so writing at b.size() appends.
void PutU32(Bytes& b, size_t offset, uint32_t v) {
    if (b.size() < offset + 4) b.resize(offset + 4, 0);
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Adds up the names and the items of all earlier categories. With one name and two items in
// category 0, category 1 starts at 812 + 260 + 56 = 1128. The index is not checked against the
// category's size.
size_t Table::ItemOffset(uint32_t category, uint32_t index) const {
    size_t at = kNames + kNameSize * names.size();
    for (uint32_t c = 0; c < category && c < 16; ++c) at += kItemSize * categories[c].size();
    return at + kItemSize * index;
}

Bytes Table::Build() const {
    Bytes b(kNames + kNameSize * names.size(), 0);
    PutU32(b, kNameCount, static_cast<uint32_t>(names.size()));
    // Copying at most 259 bytes leaves a zero at the end of each name's field.
    for (size_t k = 0; k < names.size(); ++k)
        std::memcpy(b.data() + kNames + kNameSize * k, names[k].data(), std::min(names[k].size(), kNameSize - 1));
    for (uint32_t c = 0; c < 16; ++c) {
        const size_t at = ItemOffset(c, 0);
        // An empty category gets offset 0, not the place where its items would have begun.
        PutU32(b, kDescriptors + kDescriptorSize * c, categories[c].empty() ? 0 : static_cast<uint32_t>(at));
        PutU32(b, kDescriptors + kDescriptorSize * c + 4, static_cast<uint32_t>(categories[c].size()));
        for (size_t i = 0; i < categories[c].size(); ++i) {
            const Item& it = categories[c][i];
            const size_t o = at + kItemSize * i;
            PutU32(b, o, it.nameIndex);
            PutU16(b, o + 4, it.key1);
            PutU16(b, o + 6, it.key2);
            PutU16(b, o + 8, it.key3);
            // The two bytes below are written by plain indexing, which does not grow the buffer,
            // so the row's full 28 bytes must exist first.
            b.resize(std::max(b.size(), o + kItemSize), 0);
            b[o + 10] = it.layers;
            b[o + 11] = it.images;
            PutU32(b, o + 12, it.offset);
            PutU32(b, o + 16, it.size);
            PutU32(b, o + 20, 0);
            PutU32(b, o + 24, 0);
        }
    }
    Damage(b, patches, cut);
    return b;
}

Bytes Package::Build(std::vector<Item>* rows) const {
    Bytes b(lead, 0);
    if (rows) rows->clear();
    for (const PackageItem& item : items) {
        Item row;
        // Taken before the item's layers are appended, so the first item starts at lead. One layer
        // with one image of 10 bytes gives a size of 12 + 4 + 10 = 26.
        row.offset = static_cast<uint32_t>(b.size());
        row.layers = static_cast<uint8_t>(item.layers.size());
        row.images = item.layers.empty() ? 0 : static_cast<uint8_t>(item.layers[0].images.size());
        for (const Layer& layer : item.layers) {
            const size_t h = b.size();
            b.resize(h + kLayerHeader, 0);
            // A magic shorter than 8 bytes is padded with the zeros from the resize, and a longer
            // one is cut.
            std::memcpy(b.data() + h, layer.magic.data(), std::min<size_t>(layer.magic.size(), 8));
            PutU32(b, h + 8, layer.position);
            for (const Bytes& image : layer.images) {
                PutU32(b, b.size(), static_cast<uint32_t>(image.size()));
                b.insert(b.end(), image.begin(), image.end());
            }
        }
        row.size = static_cast<uint32_t>(b.size() - row.offset);
        if (rows) rows->push_back(row);
    }
    // The rows are already filled in, so they describe the package as it was before patches and
    // cut.
    Damage(b, patches, cut);
    return b;
}

std::string WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace package
