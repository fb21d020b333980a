/*
 * Builds a map file in memory from a list of areas. One pass over the pixels paints the picture
 * and the region plane together, so colour and area index agree at each spot. A second pass writes
 * each area into the record and, where the mask asks, makes its sprite. The parts are then joined
 * under their numeric keys by picfile::FileImage.
 */
#include "tests/support/map_file.h"

#include <cstring>
#include <utility>

#include "display/qgs.h"
#include "tests/support/picture_builder.h"
#include "tests/support/picture_files.h"

namespace mapfile {

namespace {

std::string AsText(const PictureBytes& b) { return std::string(b.begin(), b.end()); }

// 24-bit LZH-packed QGS of B, G, R rows.
std::string Qgs24(uint16_t w, uint16_t h, const std::vector<uint8_t>& bgr) {
    QGSSPEC q;
    q.wWidth = w;
    q.wHeight = h;
    // Rows are packed without padding, so bgr must hold exactly w * 3 bytes for each row.
    q.wStride = static_cast<uint16_t>(w * 3);
    q.dwFlags = QGS_FMT_24 | QGS_PACK_LZH << 16 | QGSF_PIXELS;
    q.block = bgr;
    return AsText(MakeQgs(q));
}

// The right and bottom edges are excluded, so areas that share an edge do not overlap, and right -
// left is the true width used for the sprite.
bool Inside(const Area& a, int x, int y) { return x >= a.left && x < a.right && y >= a.top && y < a.bottom; }

}  // namespace

std::string MapFile(const std::vector<Area>& areas, uint32_t dwSpriteMask) {
    const int W = 640, H = 480;
    // Grass, two roads, and each area in a colour of its own.
    static const uint8_t kAreaColours[][3] = {{60, 120, 40}, {150, 120, 110}, {40, 40, 160}, {160, 40, 160}};
    // 255 in the region plane means that no area covers the pixel.
    std::vector<uint8_t> picture(size_t{W} * H * 3), region(size_t{W} * H, 255);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &picture[(static_cast<size_t>(y) * W + x) * 3];
            uint8_t b = 90, g = 160, r = 100;
            if ((y >= 232 && y < 248) || (x >= 312 && x < 328)) b = g = r = 200;
            // The loop does not stop at the first hit, so where areas overlap the later one wins
            // in both planes.
            for (size_t i = 0; i < areas.size(); ++i)
                if (Inside(areas[i], x, y)) {
                    const uint8_t* c = kAreaColours[i % 4];
                    b = c[0], g = c[1], r = c[2];
                    region[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(i);
                }
            p[0] = b, p[1] = g, p[2] = r;
        }
    QGSSPEC plane;
    plane.wWidth = W;
    plane.wHeight = H;
    plane.wStride = W;
    plane.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGS_PACK_LZH << 16 | QGSF_PALETTE | QGSF_PIXELS;
    plane.dwPalCount = 256;
    // The plane's pixels are area indices and not colours, so its 256 palette entries can stay
    // zero.
    plane.palette.assign(768, 0);
    plane.block = region;
    std::string record(4864, '\0');
    std::vector<std::pair<uint32_t, std::string>> parts = {
        {0, std::string(4, '\0')}, {1, Qgs24(W, H, picture)}, {256, AsText(MakeQgs(plane))}};
    // The record has room for these 32 entries, and the mask has 32 bits. Further areas are still
    // painted above but get neither an entry nor a sprite.
    for (uint32_t i = 0; i < areas.size() && i < 32; ++i) {
        const Area& a = areas[i];
        // Entries are 152 bytes apart after a 4-byte start, so spot 2 lies at 308. The four
        // coordinates fill its first 16 bytes and the rest stays zero.
        std::memcpy(record.data() + 4 + 152 * i, &a, sizeof a);
        if (!(dwSpriteMask >> i & 1)) continue;
        // A framed sprite the size of the area.
        const uint16_t w = static_cast<uint16_t>(a.right - a.left), h = static_cast<uint16_t>(a.bottom - a.top);
        std::vector<uint8_t> sprite(size_t{w} * h * 3);
        for (size_t p = 0; p < size_t{w} * h; ++p) {
            const size_t x = p % w, y = p / w;
            // Adding 4 to x avoids a negative w - 4 turning into a huge unsigned value on narrow
            // areas. With w = 10, columns 0 to 3 and 6 to 9 are frame.
            const bool edge = x < 4 || y < 4 || x + 4 >= w || y + 4 >= h;
            sprite[p * 3] = edge ? 0 : 80;
            sprite[p * 3 + 1] = edge ? 220 : 230;
            sprite[p * 3 + 2] = 255;
        }
        parts.push_back({259 + i, Qgs24(w, h, sprite)});
    }
    parts.push_back({257, record});
    return picfile::FileImage(parts);
}

}  // namespace mapfile
