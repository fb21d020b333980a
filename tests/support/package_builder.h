// Writes character package tables (*.cpt) and packages (*.cpk) from a compact description, with
// its own offsets (it shares no header with the reader), and damage of any byte or a cut.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace package {

using Bytes = std::vector<uint8_t>;

// An item row of a table: 28 bytes.
struct Item {
    uint32_t nameIndex = 0;
    uint16_t key1 = 0, key2 = 0, key3 = 0;
    uint8_t layers = 0, images = 0;
    uint32_t offset = 0, size = 0;
};

// A table: the package file names and the 16 categories. Layout: the name count at 292, category
// descriptors {offset, count, 24 zero bytes} from 324, names of 260 bytes from 812, then the item
// arrays in category order.
struct Table {
    std::vector<std::string> names;
    std::array<std::vector<Item>, 16> categories;
    std::vector<std::pair<size_t, Bytes>> patches;  // written over the built bytes
    std::optional<size_t> cut;                      // the file ends here
    Bytes Build() const;
    // Where category c's item i lies in the built file.
    size_t ItemOffset(uint32_t category, uint32_t index) const;
};

// A layer block of a package item: the drawing position and its images (picture bytes).
struct Layer {
    uint32_t position = 0;
    std::vector<Bytes> images;
    std::string magic = "CPKG LAY";  // 8 bytes written
};

struct PackageItem {
    std::vector<Layer> layers;
};

// A package: items one after another from byte `lead`.
struct Package {
    uint32_t lead = 16;
    std::vector<PackageItem> items;
    std::vector<std::pair<size_t, Bytes>> patches;
    std::optional<size_t> cut;
    // The bytes, and for each item a table row with its offset, size, layer and image counts
    // (images of its first layer); keys and name index are the caller's.
    Bytes Build(std::vector<Item>* rows = nullptr) const;
};

void PutU16(Bytes& b, size_t offset, uint16_t v);
void PutU32(Bytes& b, size_t offset, uint32_t v);
// Writes the bytes to a host path; returns the path.
std::string WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace package
