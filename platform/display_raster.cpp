/*
 * Clips a quad to the target, then works row by row, leaving pixel writes to the row functions.
 * Texel columns are computed once per quad and texel rows once per pixel row, both through the
 * same integer formula.
 */
#include "platform/display_raster.h"

#include <algorithm>
#include <vector>

namespace {

// Division truncates toward zero, so a negative inexact quotient steps down: -7 / 2 gives -3, then
// -4.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t Wrap(int64_t v, int64_t size) {
    const int64_t m = v % size;
    return m < 0 ? m + size : m;
}

}  // namespace

// Rounds k0 + i * (k1 - k0) / span to the nearest texel, halves up: from 0 to 2 over span 4, pixel
// 3 gives 16 / 8 = 2, which size 2 wraps to 0.
int64_t RasterTexelIndex(int64_t k0, int64_t k1, int64_t span, int64_t i, int64_t size) {
    return Wrap(FloorDiv((2 * k0 + 1) * span + 2 * i * (k1 - k0), 2 * span), size);
}

void RasterDrawQuad(const RasterTarget& t, const RasterTexture* tex, const RasterQuad& q, bool additive) {
    const int64_t x0 = std::max<int64_t>(q.left, 0), x1 = std::min<int64_t>(q.right, t.width);
    const int64_t y0 = std::max<int64_t>(q.top, 0), y1 = std::min<int64_t>(q.bottom, t.height);
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t alpha = q.diffuse >> 24;
    if (alpha == 0) return;  // nothing is added and nothing blended
    // Also steps through the texture, so its texels must be as wide as the target's pixels.
    const uint32_t bpp = t.ch.bpp;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    if (!tex) {
        // The untextured quad is the alpha rectangle; additive adds the colour.
        for (int64_t y = y0; y < y1; ++y) RowBlendSolid(t.bits + y * t.pitch + x0 * bpp, n, t.ch, q.diffuse, additive);
        return;
    }
    const int64_t dw = q.right - q.left, dh = q.bottom - q.top;
    thread_local std::vector<uint32_t> cols;
    thread_local std::vector<uint8_t> sampled;
    cols.resize(n);
    bool straight = true;  // texel columns follow each other left to right
    for (std::size_t i = 0; i < n; ++i) {
        // Counts from the unclipped left edge, so clipping does not shift the texture.
        cols[i] = static_cast<uint32_t>(RasterTexelIndex(q.kLeft, q.kRight, dw, x0 - q.left + static_cast<int64_t>(i), tex->width));
        if (i && cols[i] != cols[i - 1] + 1) straight = false;
    }
    if (!straight) sampled.resize(n * bpp);
    const bool copy = q.diffuse == 0xFFFFFFFFu && !additive;  // white and opaque: the texel itself
    // No wrapped index is -1, so the first row is sampled; repeated texel rows then reuse the
    // buffer.
    int64_t lastRow = -1;
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t r = RasterTexelIndex(q.kTop, q.kBottom, dh, y - q.top, tex->height);
        const uint8_t* trow = tex->bits + r * tex->pitch;
        const uint8_t* src = trow + static_cast<int64_t>(cols[0]) * bpp;
        if (!straight) {
            if (r != lastRow) RowSample(sampled.data(), trow, cols.data(), n, bpp);
            lastRow = r;
            src = sampled.data();
        }
        uint8_t* drow = t.bits + y * t.pitch + x0 * bpp;
        if (copy) RowCopy(drow, src, n, bpp, t.ch.rgbMask, tex->keyed, false);
        else RowBlendTexels(drow, src, n, t.ch, q.diffuse, additive, tex->keyed);
    }
}
