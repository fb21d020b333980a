// Shared set-up of the display fuzz targets: a headless display on a chosen device at a chosen
// depth, the play record, the primitive memory, a font table of real fonts and file pictures.
#pragma once

#include <cstddef>
#include <cstdint>

// Builds (or rebuilds for another depth: 16, 15, 24 or 32, or another device: 0 the software
// device, 1 the textured one with the program's display hooks) the display; returns 1 when ready.
// A rebuild runs the program's device release, which frees every picture slot.
int FuzzDisplayUp(uint32_t depth, uint32_t device = 0);

// File pictures 0..count-1 of the sizes ({0, 0}: a loaded picture of no surface), filled with their
// values and owned by their slots; the slots are made on the first call, and a picture whose slot
// lost it (a rebuild, the program freeing it) is made again.
void FuzzPictures(const uint16_t (*sizes)[2], const uint32_t* fills, uint32_t count);
// The display a fuzz input's byte asks for (bits 0-1 the depth, bit 2 the device), with the
// pictures made and every exit request cleared; 0 when the display cannot be had.
int FuzzDisplayFromByte(uint8_t display, const uint16_t (*sizes)[2], const uint32_t* fills, uint32_t count);

// Reads little-endian values from the input; past the end every value is 0.
struct FuzzReader {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    uint16_t U16() { uint16_t a = U8(); return static_cast<uint16_t>(a | U8() << 8); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() { uint32_t a = U16(); return a | static_cast<uint32_t>(U16()) << 16; }
};
