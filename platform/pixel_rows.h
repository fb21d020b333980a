// The pixel rows of the display layer: reading and writing one pixel, sampling a row through a
// column table, the keyed (and mirrored) copy row, and the blend rows of the alpha rectangle and
// of textured drawing. The blit and the rasterizer both draw with these, so no row exists twice.
// Every vector form gives exactly the pixels of the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display_device.h"

// The channel layout of a format: c8 = ((p & mask) >> shift) << loss, and back.
struct PixelChannels {
    uint32_t bpp;  // bytes per pixel
    uint32_t rgbMask;
    uint32_t mask[3];  // red, green, blue
    uint32_t shift[3];
    uint32_t loss[3];
};
PixelChannels PixelChannelsOf(const DisplayPixelFormat& format);

uint32_t PixelRead(const uint8_t* p, uint32_t bpp);
void PixelWrite(uint8_t* p, uint32_t bpp, uint32_t v);

// dst[i] = src[cols[i]] for n pixels.
void RowSample(uint8_t* dst, const uint8_t* src, const uint32_t* cols, std::size_t n, uint32_t bpp);
// One row copied forwards or mirrored; keyed, a source pixel whose RGB bits are 0 is skipped.
void RowCopy(uint8_t* dst, const uint8_t* src, std::size_t n, uint32_t bpp, uint32_t rgbMask, bool keyed, bool mirror);
// A solid colour over n pixels: out = (c * a + d * (255 - a) + 127) / 255 per channel, or added:
// min(255, d + (c * a + 127) / 255). Alpha 0 leaves the pixels as they are.
void RowBlendSolid(uint8_t* dst, std::size_t n, const PixelChannels& ch, uint32_t argb, bool additive = false);
// Texels modulated by the diffuse colour (c = (t * m + 127) / 255) and blended by its alpha, or
// added (out = min(255, d + (c * a + 127) / 255)); keyed, a texel whose RGB bits are 0 is skipped.
void RowBlendTexels(uint8_t* dst, const uint8_t* texels, std::size_t n, const PixelChannels& ch, uint32_t diffuse,
                    bool additive, bool keyed);
// The plain loops of the blend rows (tests compare the vector forms with them).
void RowBlendSolidPlain(uint8_t* dst, std::size_t n, const PixelChannels& ch, uint32_t argb, bool additive);
void RowBlendTexelsPlain(uint8_t* dst, const uint8_t* texels, std::size_t n, const PixelChannels& ch,
                         uint32_t diffuse, bool additive, bool keyed);
