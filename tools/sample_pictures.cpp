// The sample's pictures, drawn here and written beside the game file: a 640x480 background (an
// 8-bit picture, the smallest form of that size), a heart keyed on colour index 0 and a star at
// 24 bits keyed on black. The game's name block names them.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"
#include "tests/support/picture_files.h"

namespace {

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Background() {
    std::vector<uint32_t> pal(256, 0);
    for (int i = 0; i < 128; ++i) pal[i] = static_cast<uint32_t>(0x30 + i / 2) << 16 | (0x60 + i) << 8 | 0xE0;  // sky
    for (int i = 128; i < 256; ++i) pal[i] = static_cast<uint32_t>(0x20 + (i - 128) / 4) << 16 | (0x80 + (i - 128) / 2) << 8 | 0x30;  // hills
    std::vector<uint32_t> px(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            double hill = 330 + 40 * std::sin(x / 90.0) + 20 * std::sin(x / 37.0 + 1.0);
            px[y * 640 + x] = y < hill ? static_cast<uint32_t>(1 + y * 126 / 480) : static_cast<uint32_t>(128 + (y > 270 ? (y - 270) * 127 / 210 : 0));
        }
    return picfile::Bmp(640, 480, 8, px, pal);
}

std::string Heart() {
    std::vector<uint32_t> pal(256, 0);
    pal[0] = 0x00FF00;  // the key colour is not black: index 0 is transparent all the same
    pal[1] = 0xE0507A;
    pal[2] = 0xFFFFFF;
    std::vector<uint32_t> px(96 * 96, 0);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            int cx = 2 * x - 95, cy = 2 * y - 95;
            int l = (cx + 28) * (cx + 28) + (cy + 20) * (cy + 20), r = (cx - 28) * (cx - 28) + (cy + 20) * (cy + 20);
            bool tri = cy >= -20 && cy <= 80 && std::abs(cx) <= (80 - cy) * 56 / 100;
            if (l <= 32 * 32 || r <= 32 * 32 || tri) px[y * 96 + x] = (l <= 12 * 12) ? 2 : 1;
        }
    return picfile::Bmp(96, 96, 8, px, pal);
}

std::string Star() {
    std::vector<uint32_t> px(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int dx = std::abs(2 * x - 63), dy = std::abs(2 * y - 63);
            if (dx * dy <= 160 && dx < 62 && dy < 62) px[y * 64 + x] = 0xFFE060;
        }
    return picfile::Bmp(64, 64, 24, px);
}

}  // namespace

void AddSamplePictures(gamefile::Builder&, std::vector<std::string>& names, const std::string& gameFile) {
    const std::filesystem::path dir = std::filesystem::path(gameFile).parent_path();
    WriteFile(dir / "Bgd" / "sample_bg.bmp", Background());
    WriteFile(dir / "Picture" / "sample_heart.bmp", Heart());
    WriteFile(dir / "Picture" / "sample_star.bmp", Star());
    for (const char* name : {"Bgd\\sample_bg.bmp", "Picture\\sample_heart.bmp", "Picture\\sample_star.bmp"})
        names.push_back(name);
}
