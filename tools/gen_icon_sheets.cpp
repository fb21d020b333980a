// Writes the message text's seven icon sheets as C++ data: for each font size 12-96, an 8-bit
// bottom-up BMP of 12 x 12 cells (column = symbol, row = style), packed as an LZH block. Twelve
// plain symbols drawn from geometric shapes; row k uses colour 2k + 1 for the body and 2k + 2 for a
// one-pixel outline, index 0 is transparent. The output is deterministic.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/lzh.h"

namespace {

constexpr int kSizes[7] = {12, 16, 24, 36, 48, 72, 96};
constexpr int kIds[7] = {142, 143, 140, 144, 145, 146, 147};

struct P {
    double x, y;
};

bool InPolygon(const std::vector<P>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    }
    return in;
}

bool Circle(double x, double y, double cx, double cy, double r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

std::vector<P> Star(int points, double outer, double inner) {
    std::vector<P> v;
    for (int i = 0; i < points * 2; ++i) {
        const double a = -M_PI / 2 + M_PI * i / points;
        const double r = i % 2 ? inner : outer;
        v.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return v;
}

// Symbol n at (x, y) in [-1, 1] (y downwards).
bool Inside(int n, double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    switch (n) {
        case 0:  // heart
            return Circle(x, y, -0.45, -0.3, 0.5) || Circle(x, y, 0.45, -0.3, 0.5) ||
                   InPolygon({{-0.93, -0.1}, {0.93, -0.1}, {0, 0.95}}, x, y);
        case 1: return InPolygon(Star(5, 1.0, 0.42), x, y * 1.05 - 0.05);  // star
        case 2:  // note
            return Circle(x * 0.8, y * 1.1, -0.25, 0.55, 0.38) || (x >= 0.05 && x <= 0.25 && y >= -0.9 && y <= 0.55) ||
                   InPolygon({{0.25, -0.9}, {0.8, -0.45}, {0.8, -0.2}, {0.25, -0.55}}, x, y);
        case 3:  // drop
            return Circle(x, y, 0, 0.35, 0.6) || InPolygon({{0, -0.95}, {0.55, 0.1}, {-0.55, 0.1}}, x, y);
        case 4: return Circle(x, y, 0, 0, 0.9);                            // disc
        case 5: return Circle(x, y, 0, 0, 0.92) && !Circle(x, y, 0, 0, 0.5);  // ring
        case 6: return ax + ay <= 0.95;                                    // diamond
        case 7: return ax <= 0.8 && ay <= 0.8;                             // square
        case 8: return InPolygon({{0, -0.9}, {0.9, 0.75}, {-0.9, 0.75}}, x, y);  // triangle
        case 9: return (ax <= 0.28 && ay <= 0.9) || (ay <= 0.28 && ax <= 0.9);  // plus
        case 10: return Circle(x, y, 0, 0, 0.9) && !Circle(x, y, 0.4, -0.25, 0.7);  // crescent
        default:  // lightning
            return InPolygon({{0.2, -0.95}, {-0.6, 0.1}, {-0.05, 0.1}, {-0.25, 0.95}, {0.6, -0.15}, {0.05, -0.15}}, x, y);
    }
}

void Put16(std::vector<uint8_t>& b, size_t o, uint32_t v) {
    b[o] = v & 0xFF;
    b[o + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& b, size_t o, uint32_t v) {
    Put16(b, o, v & 0xFFFF);
    Put16(b, o + 2, v >> 16);
}

std::vector<uint8_t> Sheet(int s) {
    const int side = 12 * s;
    const uint32_t row = (static_cast<uint32_t>(side) + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 1024;
    std::vector<uint8_t> b(offset + row * side, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(side));
    Put32(b, 22, static_cast<uint32_t>(side));
    Put16(b, 26, 1);
    Put16(b, 28, 8);
    // Default colours until a screen composition recolours them: white bodies, black outlines.
    for (int k = 0; k < 12; ++k) Put32(b, 54 + 4 * (2 * k + 1), 0x00FFFFFF);
    // One cell's mask: body inside pixels 1 .. s - 2, so its outline stays inside the cell.
    for (int n = 0; n < 12; ++n) {
        std::vector<uint8_t> mask(static_cast<size_t>(s * s), 0);
        const double inner = s - 2;
        for (int y = 1; y < s - 1; ++y)
            for (int x = 1; x < s - 1; ++x) {
                const double u = (x - 1 + 0.5) / inner * 2 - 1, v = (y - 1 + 0.5) / inner * 2 - 1;
                if (Inside(n, u, v)) mask[static_cast<size_t>(y * s + x)] = 1;
            }
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                if (mask[static_cast<size_t>(y * s + x)] != 0) continue;
                const bool edge = (x > 0 && mask[static_cast<size_t>(y * s + x - 1)] == 1) ||
                                  (x + 1 < s && mask[static_cast<size_t>(y * s + x + 1)] == 1) ||
                                  (y > 0 && mask[static_cast<size_t>((y - 1) * s + x)] == 1) ||
                                  (y + 1 < s && mask[static_cast<size_t>((y + 1) * s + x)] == 1);
                if (edge) mask[static_cast<size_t>(y * s + x)] = 2;
            }
        for (int k = 0; k < 12; ++k)
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x) {
                    const uint8_t m = mask[static_cast<size_t>(y * s + x)];
                    if (m == 0) continue;
                    const int px = n * s + x, py = k * s + y;  // from the top
                    b[offset + row * static_cast<uint32_t>(side - 1 - py) + static_cast<uint32_t>(px)] =
                        static_cast<uint8_t>(2 * k + m);
                }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_icon_sheets OUTPUT\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "// Generated by tools/gen_icon_sheets.cpp. Do not edit.\n");
    for (int i = 0; i < 7; ++i) {
        const std::vector<uint8_t> bmp = Sheet(kSizes[i]);
        std::vector<uint8_t> block(bmp.size() + 4);
        const uint32_t n = LzhEncodeBlock(bmp.data(), block.data(), static_cast<uint32_t>(bmp.size()));
        if (n == 0) return 1;
        std::fprintf(f, "alignas(4) constexpr uint8_t kIconSheet%d[] = {", kIds[i]);
        for (uint32_t k = 0; k < n; ++k) std::fprintf(f, "%s%u,", k % 32 ? "" : "\n", block[k]);
        std::fprintf(f, "\n};\n");
    }
    std::fprintf(f, "constexpr ProgramResource kIconSheets[] = {\n");
    for (int i = 0; i < 7; ++i) std::fprintf(f, "    {\"Binary\", %d, kIconSheet%d, sizeof kIconSheet%d},\n", kIds[i], kIds[i], kIds[i]);
    std::fprintf(f, "};\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
