// Map files for tests and the sample: a 640x480 picture (key 1), its region plane (key 256) naming
// each spot's area by its index, the 4864-byte map record (key 257) with the spots' areas, and one
// framed sprite per spot (keys 259 + i) where asked, all LZH-packed QGS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapfile {

struct Area {
    int32_t left, top, right, bottom;
};

// Spot i's area is areas[i]; its sprite is written when bit i of the mask is set.
std::string MapFile(const std::vector<Area>& areas, uint32_t dwSpriteMask = 0xFFFFFFFFu);

}  // namespace mapfile
