// A plain per-pixel reference of the textured device's drawing, written from its rules alone:
// quads cover [left, right) x [top, bottom) clipped to the target; pixel i of an edge shows texel
// floor(((2 k0 + 1) span + 2 i (k1 - k0)) / (2 span)) mod size, with k the source edge (u W - 1/2);
// channels widen as ((p & mask) >> shift) << loss; c = (t m + 127) / 255; out = (c a + d (255 - a)
// + 127) / 255, or min(255, d + (c a + 127) / 255) added; a keyed texel of RGB 0 leaves the target.
// Shared by the rasterizer tests and the ordering-table fuzz target.
#pragma once

#include <cstdint>

#include "platform/display_device.h"

struct RefTarget {
    uint8_t* bits;
    int64_t pitch;
    int64_t width, height;
    DisplayPixelFormat format;
};

struct RefTexture {
    const uint8_t* bits;
    int64_t pitch;
    int64_t width, height;
    bool keyed;
};

// Draws the quads of vertices the device accepted (a list of 6 per quad, or a strip of 4).
// tex NULL: the untextured quad.
void ReferenceDrawQuads(const RefTarget& target, const RefTexture* tex, const DisplayTLVertex* v, uint32_t type,
                        uint32_t count, bool additive);
// The texel index of pixel i of an edge.
int64_t ReferenceTexel(int64_t k0, int64_t k1, int64_t span, int64_t i, int64_t size);
