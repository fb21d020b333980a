// Shared set-up of the display fuzz targets: a headless software display at a chosen depth, the
// play record, the primitive memory and a font table of real fonts.
#pragma once

#include <cstddef>
#include <cstdint>

// Builds (or rebuilds for another depth: 16, 15, 24 or 32) the display once; returns 1 when ready.
int FuzzDisplayUp(uint32_t depth);

// Reads little-endian values from the input; past the end every value is 0.
struct FuzzReader {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    uint16_t U16() { uint16_t a = U8(); return static_cast<uint16_t>(a | U8() << 8); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() { uint32_t a = U16(); return a | static_cast<uint32_t>(U16()) << 16; }
};
