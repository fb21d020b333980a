// Character packages for the view tests, the benchmarks and the sample: QGS layer images of 8 and
// 4 bits, and the small fixture character whose frames the golden tests work out by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/package_builder.h"

namespace chrfix {

using package::Bytes;

// An 8-bit QGS picture: indices top row first, a 256-entry colour table (0x00RRGGBB), stored or
// LZH-packed.
Bytes Qgs8(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels, const std::vector<uint32_t>& table,
           bool bPacked = false);
// A 4-bit QGS picture: one index a pixel (0-15), a 16-entry table.
Bytes Qgs4(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels, const std::vector<uint32_t>& table);

// The fixture character: 4 x 3 images, every layer's item under the keys 0, 0, 0.
//   layer 0 (eyes): 3 images at position 30, pixel (0, 2) = 32 + image;
//   layer 1: one 4-bit image at position 31 (never drawn);
//   layer 2 (mouth): 4 images at position 32, pixel (2, 2) = 40 + image;
//   layer 3 (body): position 10, pixels (1, 0), (2, 0) = 48 and (1, 1) = 49;
//   layer 4: a block at position 5 (all pixels 1) and one at position 20 (pixel (3, 2) = 80);
//   layer 5: position 10 (behind the body), pixels (0, 0), (1, 0) = 192 and (0, 1) = 193;
//   no layer 6-10;
//   under third key 1 (view key 1): one eye image (pixel 39), one mouth image (41), the same body.
inline constexpr uint32_t kWidth = 4, kHeight = 3;
// The colour of entry e in the table of layer L's image k (block b of layer 4): distinct for each.
uint32_t Color(uint32_t layer, uint32_t image, uint32_t entry);
// The package (items in categories 0-5) and its table naming the package by name.
struct Files {
    Bytes package;
    Bytes table;
};
Files FixturePackage(const std::string& packageName, bool bPacked = false);
// Writes both into a host folder: <dir>/<tableName> and <dir>/<packageName>.
void WriteFixturePackage(const std::string& dir, const std::string& tableName, const std::string& packageName);

}  // namespace chrfix
