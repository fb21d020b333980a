// Writers of small picture files for the picture-slot and loader tests: BMP at 8, 16 and 24 bits
// (and any other bit count, for the refusals) with padded bottom-up rows, and keyed file images
// (frame and map files).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace picfile {

// pixels: row-major from the top row: colour indices (8 bits), 5-5-5 words (16 bits) or 0x00RRGGBB
// (24 bits). palette: 0x00RRGGBB entries (8 bits); clrUsed as stored (0: the palette's size, or 0
// when it has 256 entries).
std::string Bmp(int width, int height, int bits, const std::vector<uint32_t>& pixels,
                const std::vector<uint32_t>& palette = {}, int clrUsed = -1);

// A keyed file image: the count at byte 8, rows {key, offset, size} from byte 16, parts behind.
std::string FileImage(const std::vector<std::pair<uint32_t, std::string>>& parts);

// A frame header of the given size (at least 31 bytes for a real one).
std::string FrameHeader(uint32_t kind, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint8_t r,
                        uint8_t g, uint8_t b, size_t size = 32);

}  // namespace picfile
