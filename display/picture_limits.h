// Size limits shared by every picture reader. They are checked before anything is allocated from
// the numbers in a file, always in 64-bit arithmetic. The game's screen is 640x480, so they leave
// room for pictures many times its size while keeping a hostile file from asking for gigabytes.
#pragma once

#include <cstdint>

inline constexpr int64_t PICTURE_MAX_SIDE = 16384;                   // width or height
inline constexpr int64_t PICTURE_MAX_PIXELS = int64_t{1} << 24;      // width x height
inline constexpr uint64_t PICTURE_MAX_PIXEL_BYTES = uint64_t{64} << 20;  // a pixel buffer sized from a file
inline constexpr uint64_t PICTURE_MAX_FILE_BYTES = uint64_t{128} << 20;  // a file read whole

// 1 when a picture of this width and height (both at least 1) is within the limits.
inline int PictureSizeFits(int64_t nWidth, int64_t nHeight) {
    return nWidth >= 1 && nHeight >= 1 && nWidth <= PICTURE_MAX_SIDE && nHeight <= PICTURE_MAX_SIDE &&
           nWidth * nHeight <= PICTURE_MAX_PIXELS;
}

// Bytes of a row of nWidth pixels of nBits each, padded to a multiple of 4 (a BMP row).
inline int64_t PictureRowBytes(int64_t nWidth, int64_t nBits) { return (nWidth * nBits + 31) / 32 * 4; }

// Little-endian fields of stored layouts, read one at a time.
inline uint16_t PictureLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t PictureLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void PicturePut16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PicturePut32(uint8_t* p, uint32_t v) {
    PicturePut16(p, v);
    PicturePut16(p + 2, v >> 16);
}
