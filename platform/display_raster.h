// The rasterizer of the textured device: one axis-aligned quad, point-sampled with wrap
// addressing, modulated by one diffuse colour and blended by its alpha onto a target.
#pragma once

#include <cstdint>

#include "platform/pixel_rows.h"

struct RasterTarget {
    uint8_t* bits;
    int64_t pitch;
    int64_t width, height;
    PixelChannels ch;
};

struct RasterTexture {
    const uint8_t* bits;
    int64_t pitch;
    int64_t width, height;
    bool keyed;  // texels whose RGB bits are 0 leave the target
};

// Covers [left, right) x [top, bottom). Texel column of pixel column i from the left edge:
// floor(((2 kLeft + 1) dw + 2 i (kRight - kLeft)) / (2 dw)) mod width, rows alike.
struct RasterQuad {
    int64_t left, top, right, bottom;
    int64_t kLeft, kTop, kRight, kBottom;
    uint32_t diffuse;  // ARGB
};

// Without a texture the quad is the diffuse colour blended by its alpha (the alpha rectangle).
void RasterDrawQuad(const RasterTarget& target, const RasterTexture* texture, const RasterQuad& quad, bool additive);
// The texel index of pixel i of an edge (the integer formula above, in 64 bits).
int64_t RasterTexelIndex(int64_t k0, int64_t k1, int64_t span, int64_t i, int64_t size);
