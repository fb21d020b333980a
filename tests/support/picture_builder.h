// Picture fixtures: BMP, PNG, JPEG and QGS files written from a description of their fields, so that
// tests can make every depth and layout, then override any field or cut the bytes. PNGs go through
// libpng's write API, JPEGs through libjpeg's compress API, QGS pixel blocks through LzhEncodeBlock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using PictureBytes = std::vector<uint8_t>;

// Patching stored fields of a written file.
void PutLe16(PictureBytes& bytes, size_t nOffset, uint32_t v);
void PutLe32(PictureBytes& bytes, size_t nOffset, uint32_t v);

// A BMP. Rows are given top row first, each (width x bits + 7) / 8 bytes; the writer pads them and
// stores them bottom-up (or top-down with a negative height field).
struct BMPSPEC {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    uint16_t wBits = 8;
    uint32_t dwCompression = 0;
    bool bTopDown = false;
    uint32_t dwInfoSize = 40;            // 108 or 124 for V4 and V5 headers (zeros after 40 bytes)
    std::vector<uint32_t> palette;       // 0x00RRGGBB; written as B, G, R, 0 right after the info header
    std::vector<uint8_t> rows;           // top row first, unpadded
    std::vector<uint32_t> bitfields;     // masks written after the info header (BITFIELDS)
};
PictureBytes MakeBmp(const BMPSPEC& spec);
// Bytes of one unpadded row.
size_t PictureRowUsed(int32_t nWidth, int32_t nBits);

// A PNG through libpng. Rows are the file's own packed rows (top row first) at its bit depth.
struct PNGSPEC {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    int nBitDepth = 8;
    int nColorType = 2;                   // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool bInterlace = false;
    std::vector<uint8_t> palette;          // R, G, B triplets (colour type 3)
    std::vector<uint8_t> rows;             // height rows of the packed row size
};
PictureBytes MakePng(const PNGSPEC& spec);
size_t PngSpecRowBytes(const PNGSPEC& spec);

// A JPEG through libjpeg. Pixels are interleaved samples of the input colour space, top row first.
struct JPEGSPEC {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    int nComponents = 3;        // 1 grey, 3 RGB, 4 CMYK
    int nQuality = 90;
    bool bProgressive = false;
    bool b444 = false;          // no chroma subsampling (default 4:2:0)
    int nRestartRows = 0;       // restart interval in MCU rows
    std::vector<uint8_t> pixels;
};
PictureBytes MakeJpeg(const JPEGSPEC& spec);

// A QGS picture. The palette and the pixel block (unpacked stored bytes) follow the header in that
// order; their offsets are computed unless given. With packing 1 the block is one LZHBLOCK.
struct QGSSPEC {
    uint32_t dwFlags = 0;       // format | palette format << 8 | packing << 16 | QGSF_ bits
    uint16_t wWidth = 0;
    uint16_t wHeight = 0;
    uint16_t wX = 0;
    uint16_t wY = 0;
    uint16_t wRows = 0;
    uint32_t dwFill = 0;
    uint16_t wStride = 0;
    uint16_t wRowBytes = 0;
    uint32_t dwPalCount = 0;
    int32_t nPalOffset = -1;    // -1: right after the header
    int32_t nPixOffset = -1;    // -1: right after the palette
    std::vector<uint8_t> palette;
    std::vector<uint8_t> block;
};
PictureBytes MakeQgs(const QGSSPEC& spec);

// Files and their reading.
void WritePictureFile(const std::string& strHostPath, const PictureBytes& bytes);
PictureBytes ReadPictureFile(const std::string& strHostPath);
// The internal path (code page 936, backslashes) of a host path; empty when it does not convert.
std::string PictureInternalPath(const std::string& strHostPath);

// A picture drawn by rule: B, G, R pixels (top row first, width x 3 bytes a row) of a gradient with
// discs and stripes, the same for the same seed.
std::vector<uint8_t> DrawPictureBgr(uint32_t nWidth, uint32_t nHeight, uint32_t nSeed);
// 8-bit indices of rings, stripes and checkers (top row first, width bytes a row).
std::vector<uint8_t> DrawPictureIndices(uint32_t nWidth, uint32_t nHeight, uint32_t nColors, uint32_t nSeed);

// A netpbm picture (P5 grey or P6 colour, 8 bits): width, height and R, G, B (or grey) samples.
struct PNMPICTURE {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t nChannels = 0;
    std::vector<uint8_t> samples;
};
bool ParsePnm(const PictureBytes& bytes, PNMPICTURE* lpOut);
// Runs a shell command and gives its standard output; the exit status goes to *lpnStatus.
PictureBytes RunToolOutput(const std::string& strCommand, int* lpnStatus = nullptr);
// A host path quoted for the shell.
std::string ShellQuote(const std::string& s);
