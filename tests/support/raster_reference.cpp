/*
 * Draws textured or plain rectangles pixel by pixel with integer blending, as a slow reference for
 * comparing a renderer's output. ReferenceDrawQuads finds each rectangle and its texel range,
 * ReferenceTexel picks the texel for each pixel, and Pixel blends it into the target.
 */
#include "tests/support/raster_reference.h"

#include <cmath>
#include <cstring>

namespace {

// C++ division rounds towards zero, so the remainder is made positive first: -3 / 2 gives -2 here.
int64_t Floor(int64_t a, int64_t b) {
    // Exact floor division for b > 0.
    int64_t r = a % b;
    if (r < 0) r += b;
    return (a - r) / b;
}

uint32_t Get(const uint8_t* p, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void Put(uint8_t* p, uint32_t bytes, uint32_t v) {
    for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int Bits(uint32_t m) {
    int n = 0;
    for (; m; m &= m - 1) ++n;
    return n;
}

int Low(uint32_t m) {
    if (!m) return 0;
    int n = 0;
    while (!(m & 1)) m >>= 1, ++n;
    return n;
}

// Shifts a channel up to 8 bits without filling the low bits, so a full 5-bit channel becomes 248,
// not 255.
uint32_t Widen(uint32_t p, uint32_t mask) {
    const int loss = Bits(mask) < 8 ? 8 - Bits(mask) : 0;
    return ((p & mask) >> Low(mask)) << loss;
}

uint32_t Narrow(uint32_t c, uint32_t mask) {
    const int loss = Bits(mask) < 8 ? 8 - Bits(mask) : 0;
    return ((c >> loss) << Low(mask)) & mask;
}

void Pixel(const RefTarget& t, int64_t x, int64_t y, const RefTexture* tex, int64_t tx, int64_t ty, uint32_t diffuse,
           bool additive) {
    const uint32_t bytes = (t.format.dwBitCount + 7) / 8;
    const uint32_t masks[3] = {t.format.dwRBitMask, t.format.dwGBitMask, t.format.dwBBitMask};
    const uint32_t a = diffuse >> 24;
    if (a == 0) return;
    uint8_t* p = t.bits + y * t.pitch + x * bytes;
    const uint32_t d = Get(p, bytes);
    uint32_t colour[3] = {(diffuse >> 16) & 0xFF, (diffuse >> 8) & 0xFF, diffuse & 0xFF};
    if (tex) {
        // The texture is read with the target's pixel size and masks, so both must share one
        // format.
        const uint32_t texel = Get(tex->bits + ty * tex->pitch + tx * bytes, bytes);
        if (tex->keyed && (texel & (masks[0] | masks[1] | masks[2])) == 0) return;
        // The direct copy keeps texel bits outside the colour masks, which the blending path would
        // drop.
        if (diffuse == 0xFFFFFFFFu && !additive) {  // white and opaque: the texel itself
            Put(p, bytes, texel);
            return;
        }
        for (int c = 0; c < 3; ++c) colour[c] = (Widen(texel, masks[c]) * colour[c] + 127) / 255;
    }
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t d8 = Widen(d, masks[c]);
        uint32_t o;
        if (additive) {
            o = d8 + (colour[c] * a + 127) / 255;
            if (o > 255) o = 255;
        } else {
            // Adding 127 rounds to the nearest value: colour 200 at alpha 128 over 100 gives 38427
            // / 255 = 150.
            o = (colour[c] * a + d8 * (255 - a) + 127) / 255;
        }
        out |= Narrow(o, masks[c]);
    }
    Put(p, bytes, out);
}

// Turns a texture coordinate into a texel index measured from texel centres: 2.5 / 64 with size 64
// gives 2.
int64_t Edge(float f, int64_t size) { return static_cast<int64_t>(std::llround(static_cast<double>(f) * size - 0.5)); }

}  // namespace

// Computes the floor of k0 + 1/2 + i * (k1 - k0) / span in whole numbers, then wraps it into the
// texture. For k0 = 0, k1 = 4, span = 8 and i = 3 this is 32 / 16 = 2.
int64_t ReferenceTexel(int64_t k0, int64_t k1, int64_t span, int64_t i, int64_t size) {
    int64_t t = Floor((2 * k0 + 1) * span + 2 * i * (k1 - k0), 2 * span) % size;
    return t < 0 ? t + size : t;
}

void ReferenceDrawQuads(const RefTarget& t, const RefTexture* tex, const DisplayTLVertex* v, uint32_t type,
                        uint32_t count, bool additive) {
    // Type 5 draws a single quad. Other types take six vertices for each, and a remainder is
    // ignored.
    const uint32_t quads = type == 5 ? 1 : count / 6;
    for (uint32_t q = 0; q < quads; ++q) {
        const DisplayTLVertex* g = v + (type == 5 ? 0 : 6 * q);
        const int64_t l = static_cast<int64_t>(g[0].x), top = static_cast<int64_t>(g[0].y);
        const int64_t r = static_cast<int64_t>(g[2].x), b = static_cast<int64_t>(g[1].y);
        // Skipping empty or reversed rectangles also keeps the span positive, as Floor needs.
        if (l >= r || top >= b) continue;
        int64_t kl = 0, kr = 0, kt = 0, kb = 0;
        if (tex) {
            kl = Edge(g[0].u, tex->width);
            kr = Edge(g[2].u, tex->width);
            kt = Edge(g[0].v, tex->height);
            kb = Edge(g[1].v, tex->height);
        }
        // Clipping moves only the starting pixel. Texels are still counted from the unclipped
        // edge, so the texture does not shift.
        for (int64_t y = top < 0 ? 0 : top; y < b && y < t.height; ++y) {
            for (int64_t x = l < 0 ? 0 : l; x < r && x < t.width; ++x) {
                const int64_t tx = tex ? ReferenceTexel(kl, kr, r - l, x - l, tex->width) : 0;
                const int64_t ty = tex ? ReferenceTexel(kt, kb, b - top, y - top, tex->height) : 0;
                Pixel(t, x, y, tex, tx, ty, g[0].diffuse, additive);
            }
        }
    }
}
