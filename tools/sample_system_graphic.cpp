// The sample's system graphic: a 240x640 sheet in the cell layout of a composition's system
// graphic, drawn with shapes and flat colours (no text), black transparent, written as a palette
// PNG beside the game file. Frame 0 (cell 0) is an opaque border, frame 1 (cell 1) a backing.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "presentation/picture_setting.h"
#include "presentation/system_graphic.h"
#include "tests/support/picture_builder.h"
#include "tools/sample_parts.h"

namespace {

constexpr int kW = 240, kH = 640;

// Palette: 0 black (the key), then flat colours.
const uint8_t kPalette[] = {0, 0, 0,       240, 240, 250, 40, 60, 140,   90, 120, 200, 250, 200, 60,
                            200, 70, 90,   80, 170, 110,  30, 30, 60,    160, 160, 180};

void Cell(std::vector<uint8_t>& px, const CELLRECT& r, uint32_t n) {
    const int w = r.nWidth, h = r.nHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int gx = r.nX + x, gy = r.nY + y;
            if (gx < 0 || gy < 0 || gx >= kW || gy >= kH) continue;
            const bool edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            const int dx = 2 * x - (w - 1), dy = 2 * y - (h - 1);
            const bool disc = dx * dx + dy * dy <= (w - 6) * (h - 6);
            uint8_t c = 0;
            if (n == 0) c = edge || (x >= 4 && y >= 4 && x < w - 4 && y < h - 4) ? (edge ? 1 : 2) : 3;  // frame 0
            else if (n == 1) c = 7;                                                                   // frame 1
            else if (disc) c = static_cast<uint8_t>(4 + n % 3);                                         // buttons, digits
            else if (edge) c = 8;
            px[static_cast<size_t>(gy) * kW + gx] = c;
        }
}

}  // namespace

void AddSampleSystemGraphic(const std::string& gameFile) {
    std::vector<uint8_t> px(kW * kH, 0);
    for (uint32_t n = 0; n < SYSGRAPHIC_FRAME0; ++n) {
        CELLRECT r{};
        if (GetSystemGraphicCell(n, &r)) Cell(px, r, n);
    }
    DrawSampleNumerals(px, kW, 1);
    PNGSPEC spec;
    spec.nWidth = kW;
    spec.nHeight = kH;
    spec.nBitDepth = 8;
    spec.nColorType = 3;
    spec.palette.assign(std::begin(kPalette), std::end(kPalette));
    spec.rows = px;
    const PictureBytes bytes = MakePng(spec);
    const std::filesystem::path p = std::filesystem::path(gameFile).parent_path() / "Picture" / "sample_system.png";
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
