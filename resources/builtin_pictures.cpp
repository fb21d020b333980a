// The "BINARY" resources: the seven built-in pictures, QGS pictures drawn here from a few shapes and
// packed with the program's own block packer when first asked for. 128, 134 and 112 are the 640x480
// 8-bit cards of the opening (3-byte palette at byte 36, pixels at 804), 114 the fourth card at 24
// bits (pixels at 36); 129 is the 256x256 weather sheet (petals, rain and snow in the cells the
// weather animations cut from it), 135 and 136 soft glows for the additive rows.
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/lzh.h"
#include "resources/program_resources.h"

namespace {

struct Picture {
    std::vector<uint8_t> bytes;
};

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

// A QGS picture: format 4 (8 bits, 3-byte palette of B, G, R) or 2 (24 bits B, G, R), its pixel
// block packed.
std::vector<uint8_t> MakeQgs(uint32_t w, uint32_t h, bool b8, const std::vector<uint8_t>& palette,
                             const std::vector<uint8_t>& pixels) {
    const uint32_t stride = w * (b8 ? 1 : 3);
    const uint32_t palOffset = 36, pixOffset = b8 ? 36 + 768 : 36;
    std::vector<uint8_t> out(pixOffset, 0);
    out[0] = 'Q';
    out[1] = 'G';
    Put16(out, 2, 0x0100);
    uint32_t flags = (b8 ? 4u : 2u) | (b8 ? 2u << 8 : 0u) | 1u << 16 | 0x800000u | (b8 ? 0x400000u : 0u);
    Put32(out, 4, flags);
    Put16(out, 8, w);
    Put16(out, 10, h);
    Put16(out, 18, h);
    Put16(out, 24, stride);
    Put16(out, 26, stride);
    Put32(out, 28, b8 ? 256 : 0);
    Put16(out, 32, b8 ? palOffset : 0);
    Put16(out, 34, pixOffset);
    if (b8) std::memcpy(out.data() + palOffset, palette.data(), 768);
    std::vector<uint8_t> block(pixels.size() + pixels.size() / 8 + 64);
    uint32_t n = LzhEncodeBlock(pixels.data(), block.data(), static_cast<uint32_t>(pixels.size()));
    out.insert(out.end(), block.begin(), block.begin() + n);
    return out;
}

// Palette entry i as B, G, R.
void SetPal(std::vector<uint8_t>& pal, int i, uint32_t rgb) {
    pal[i * 3] = static_cast<uint8_t>(rgb);
    pal[i * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
    pal[i * 3 + 2] = static_cast<uint8_t>(rgb >> 16);
}

// Cards 0-2: a field, a frame and one shape in the middle; index 0 is never used on a card.
std::vector<uint8_t> Card(int kind) {
    const uint32_t field[3] = {0x1C2A5A, 0x5A1C2A, 0x1C5A3A};
    const uint32_t ink[3] = {0xF0E6C8, 0xF0C8D8, 0xD8F0C8};
    std::vector<uint8_t> pal(768, 0), px(640 * 480);
    SetPal(pal, 1, field[kind]);
    SetPal(pal, 2, ink[kind]);
    SetPal(pal, 3, 0x202020);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int dx = x - 320, dy = y - 240;
            bool border = (x >= 24 && x < 616 && y >= 24 && y < 456) && !(x >= 32 && x < 608 && y >= 32 && y < 448);
            bool shape = false;
            if (kind == 0) shape = dx * dx + dy * dy <= 120 * 120;
            else if (kind == 1) shape = std::abs(dx) + std::abs(dy) <= 140;
            else shape = (std::abs(dx) < 110 && std::abs(dy) < 110) && (std::abs(dx) % 80 < 30);
            px[y * 640 + x] = border || shape ? 2 : 1;
        }
    return MakeQgs(640, 480, true, pal, px);
}

// Card 3 at 24 bits: a vertical colour ramp and a white four-pointed star.
std::vector<uint8_t> Card24() {
    std::vector<uint8_t> px(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t* p = &px[(y * 640 + x) * 3];
            int dx = std::abs(x - 320), dy = std::abs(y - 240);
            bool star = dx * dy <= 900 && dx < 160 && dy < 160;
            p[0] = star ? 255 : static_cast<uint8_t>(80 + y / 4);  // B
            p[1] = star ? 255 : static_cast<uint8_t>(30 + y / 8);  // G
            p[2] = star ? 255 : static_cast<uint8_t>(60);          // R
        }
    return MakeQgs(640, 480, false, {}, px);
}

// The weather sheet: transparent (index 0) but for petals (y 0-31), rain (x 64-111, y 16-31) and
// snow (x 0-47, y 32-47).
std::vector<uint8_t> WeatherSheet() {
    std::vector<uint8_t> pal(768, 0), px(256 * 256, 0);
    SetPal(pal, 1, 0xF4A6C0);  // petal
    SetPal(pal, 2, 0xB0D0F0);  // rain
    SetPal(pal, 3, 0xFFFFFF);  // snow
    auto ellipse = [&](int cx, int cy, int rx, int ry, uint8_t c) {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                if (x < 0 || y < 0 || x > 255 || y > 255) continue;
                int ex = (x - cx) * ry, ey = (y - cy) * rx;
                if (ex * ex + ey * ey <= rx * rx * ry * ry) px[y * 256 + x] = c;
            }
    };
    for (int i = 0; i < 8; ++i) ellipse(i * 24 + 12, 8, 4 + i % 3, 3, 1);        // 24x16 cells, y 0
    for (int i = 0; i < 8; ++i) ellipse(i * 8 + 4, 20, 2 + i % 2, 2, 1);         // 8x8 cells, y 16
    for (int i = 0; i < 8; ++i) ellipse(i * 8 + 4, 28, 2, 2 + i % 2, 1);         // 8x8 cells, y 24
    for (int c = 0; c < 3; ++c)                                                   // rain, x 64-111
        for (int y = 16; y < 32; ++y) px[y * 256 + 64 + c * 16 + 8] = 2;
    for (int c = 0; c < 3; ++c) ellipse(c * 16 + 8, 40, 3 + c, 3 + c, 3);       // snow, y 32-47
    return MakeQgs(256, 256, true, pal, px);
}

// A soft round glow: index = brightness, the palette a ramp to the colour.
std::vector<uint8_t> Glow(uint32_t rgb) {
    std::vector<uint8_t> pal(768, 0), px(256 * 256);
    for (int i = 0; i < 256; ++i) {
        uint32_t r = ((rgb >> 16) & 255) * i / 255, g = ((rgb >> 8) & 255) * i / 255, b = (rgb & 255) * i / 255;
        SetPal(pal, i, r << 16 | g << 8 | b);
    }
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double d = std::hypot(x - 127.5, y - 127.5) / 128.0;
            double v = d >= 1.0 ? 0.0 : (1.0 - d) * (1.0 - d);
            px[y * 256 + x] = static_cast<uint8_t>(v * 255.0);
        }
    return MakeQgs(256, 256, true, pal, px);
}

struct Builtin {
    uint32_t id;
    std::vector<uint8_t> (*make)();
    std::once_flag once;
    std::vector<uint8_t> bytes;
};

Builtin g_builtins[] = {
    {128, [] { return Card(0); }, {}, {}},     {134, [] { return Card(1); }, {}, {}},
    {112, [] { return Card(2); }, {}, {}},     {114, Card24, {}, {}},
    {129, WeatherSheet, {}, {}},               {135, [] { return Glow(0xFFC070); }, {}, {}},
    {136, [] { return Glow(0x80B0FF); }, {}, {}},
};

}  // namespace

const uint8_t* GetBinaryResource(uint32_t dwId, uint32_t* lpdwSize) {
    if (lpdwSize) *lpdwSize = 0;
    for (Builtin& b : g_builtins) {
        if (b.id != dwId) continue;
        std::call_once(b.once, [&b] { b.bytes = b.make(); });
        if (lpdwSize) *lpdwSize = static_cast<uint32_t>(b.bytes.size());
        return b.bytes.data();
    }
    return nullptr;
}
