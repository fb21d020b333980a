// Icon 102: a 32x32 picture made here from a few shapes, a rose-coloured heart with a white star
// over a dark-blue rounded square.
#include <array>

#include "resources/program_resources.h"

namespace {

constexpr int kSize = 32;

constexpr uint32_t Pixel(int x, int y) {
    // Work in half pixels from the centre so the shapes are symmetric.
    const int cx = 2 * x + 1 - kSize, cy = 2 * y + 1 - kSize;  // -31..31
    // Rounded square with radius 8 (in pixels) corners.
    const int ax = cx < 0 ? -cx : cx, ay = cy < 0 ? -cy : cy;
    const int ex = ax > 15 ? ax - 15 : 0, ey = ay > 15 ? ay - 15 : 0;
    if (ex * ex + ey * ey > 16 * 16) return 0x00000000u;
    uint32_t colour = 0xFF1C2A5Au;
    // Heart: two circles and a triangle below them.
    const int l = (cx + 9) * (cx + 9) + (cy + 6) * (cy + 6), r = (cx - 9) * (cx - 9) + (cy + 6) * (cy + 6);
    const bool tri = cy >= -6 && cy <= 22 && ax <= (22 - cy) * 19 / 28;
    if (l <= 100 || r <= 100 || tri) colour = 0xFFE0507Au;
    // A small white star (a diamond with a cross) at the upper right.
    const int sx = cx - 17, sy = cy + 17;
    const int asx = sx < 0 ? -sx : sx, asy = sy < 0 ? -sy : sy;
    if (asx + asy <= 5 || (asx <= 1 && asy <= 9) || (asy <= 1 && asx <= 9)) colour = 0xFFFFFFFFu;
    return colour;
}

constexpr std::array<uint32_t, kSize * kSize> MakeIcon() {
    std::array<uint32_t, kSize * kSize> a{};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) a[static_cast<size_t>(y * kSize + x)] = Pixel(x, y);
    return a;
}

constexpr std::array<uint32_t, kSize * kSize> kMainIcon = MakeIcon();

}  // namespace

int GetIconResource(uint32_t dwId, WindowIconImage* lpIcon) {
    if (dwId != IDI_MAINICON || !lpIcon) return 0;
    *lpIcon = WindowIconImage{kMainIcon.data(), kSize, kSize};
    return 1;
}
