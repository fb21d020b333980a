// A small PNG reader of its own (zlib's inflate, its own filters, Adam7 and sample unpacking, nothing
// of libpng), the independent reference of the PNG reader tests.
#pragma once

#include <cstdint>
#include <vector>

struct PNGREFERENCE {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    int nBitDepth = 0;
    int nColorType = 0;
    int nChannels = 0;
    bool bInterlace = false;
    std::vector<uint8_t> plte;       // R, G, B of the PLTE chunk
    std::vector<uint16_t> samples;   // width x height x channels, top row first, at the file's depth
};

// false for anything it cannot read (no signature at byte 0, a bad chunk, a short image).
bool ReadPngReference(const std::vector<uint8_t>& file, PNGREFERENCE* lpOut);
