/*
 * Lays out small binary files in strings that are sized first and then filled through Put16 and
 * Put32 in little-endian order. Bmp writes a complete picture, FileImage joins ready-made parts
 * behind a table, and FrameHeader makes bytes that can serve as such a part. The functions keep no
 * state between calls.
 */
#include "tests/support/picture_files.h"

namespace picfile {

namespace {
// Never grows the string, so both bytes must already exist.
void Put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
    Put16(s, at, v);
    Put16(s, at + 2, v >> 16);
}
}  // namespace

std::string Bmp(int width, int height, int bits, const std::vector<uint32_t>& pixels,
                const std::vector<uint32_t>& palette, int clrUsed) {
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits and take 12 bytes.
    const size_t row = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    const size_t offBits = 54 + palette.size() * 4;
    // A zero or negative height leaves only headers and palette, though the height field still
    // stores the value given.
    std::string s(offBits + row * static_cast<size_t>(height > 0 ? height : 0), '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, static_cast<uint32_t>(s.size()));
    Put32(s, 10, static_cast<uint32_t>(offBits));
    Put32(s, 14, 40);
    Put32(s, 18, static_cast<uint32_t>(width));
    Put32(s, 22, static_cast<uint32_t>(height));
    Put16(s, 26, 1);
    Put16(s, 28, static_cast<uint32_t>(bits));
    uint32_t used = clrUsed >= 0 ? static_cast<uint32_t>(clrUsed) : palette.size() == 256 ? 0 : palette.size();
    Put32(s, 46, used);
    for (size_t i = 0; i < palette.size(); ++i) Put32(s, 54 + i * 4, palette[i] & 0xFFFFFF);  // B, G, R, 0
    for (int y = 0; y < height; ++y) {
        size_t at = offBits + static_cast<size_t>(height - 1 - y) * row;  // bottom-up
        for (int x = 0; x < width; ++x) {
            size_t i = static_cast<size_t>(y) * width + x;
            // Pixels missing from the list are written as zero.
            uint32_t p = i < pixels.size() ? pixels[i] : 0;
            if (bits == 8) s[at + x] = static_cast<char>(p);
            else if (bits == 16) Put16(s, at + x * 2, p);
            else if (bits == 24) {
                s[at + x * 3] = static_cast<char>(p);
                s[at + x * 3 + 1] = static_cast<char>(p >> 8);
                s[at + x * 3 + 2] = static_cast<char>(p >> 16);
            }
        }
        // Three 24-bit pixels fill bytes 0 to 8, so the marker goes into 9 to 11.
        for (size_t pad = static_cast<size_t>(width) * bits / 8; pad < row && bits >= 8; ++pad)
            s[at + pad] = static_cast<char>(0xEE);  // padding bytes that must never be read as pixels
    }
    return s;
}

std::string FileImage(const std::vector<std::pair<uint32_t, std::string>>& parts) {
    size_t at = 16 + parts.size() * 12;
    std::string s(at, '\0');
    Put32(s, 8, static_cast<uint32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        Put32(s, 16 + i * 12, parts[i].first);
        // The size before appending is this part's offset. Two parts need a 40-byte head, so a
        // first part of 5 bytes starts at 40 and the second at 45, without alignment.
        Put32(s, 20 + i * 12, static_cast<uint32_t>(s.size()));
        Put32(s, 24 + i * 12, static_cast<uint32_t>(parts[i].second.size()));
        s += parts[i].second;
    }
    return s;
}

std::string FrameHeader(uint32_t kind, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint8_t r,
                        uint8_t g, uint8_t b, size_t size) {
    // Built with at least 32 bytes so that every field write fits, then cut to the requested size,
    // which allows truncated headers.
    std::string s(size < 32 ? 32 : size, '\0');
    Put32(s, 8, kind);
    Put32(s, 12, left);
    Put32(s, 16, top);
    Put32(s, 20, right);
    Put32(s, 24, bottom);
    s[28] = static_cast<char>(r);
    s[29] = static_cast<char>(g);
    s[30] = static_cast<char>(b);
    s.resize(size);
    return s;
}

}  // namespace picfile
