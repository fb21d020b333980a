// Helpers shared by the picture reader tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/dib.h"
#include "tests/support/picture_builder.h"
#include "tests/support/temp_tree.h"

inline std::string TestdataHost(const std::string& rel) { return std::string(PLAYER_TESTDATA_DIR) + "/" + rel; }

// The colour 0xRRGGBB of pixel (x, y) of a CDIB through its colour table at byte 54 (4 and 8 bits)
// or its samples (24 bits).
inline uint32_t DibColour(const CDIB& dib, int32_t x, int32_t y) {
    const uint8_t* row = dib.Bits() + uint64_t{dib.RowBytes()} * (dib.nHeight - 1 - y);
    uint32_t index;
    switch (dib.wBitCount) {
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF; break;
    case 8: index = row[x]; break;
    case 24: return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
    default: return 0xFFFFFFFF;
    }
    const BMPCOLOR& c = dib.ColorTable()[index];
    return c.byBlue | c.byGreen << 8 | c.byRed << 16;
}

// Every pixel of the CDIB against the R, G, B samples of a netpbm picture.
inline void ExpectDibEqualsPnm(const CDIB& dib, const PNMPICTURE& pnm, const std::string& what) {
    ASSERT_EQ(uint32_t(dib.nWidth), pnm.nWidth) << what;
    ASSERT_EQ(uint32_t(dib.nHeight), pnm.nHeight) << what;
    int bad = 0;
    for (uint32_t y = 0; y < pnm.nHeight; y++) {
        for (uint32_t x = 0; x < pnm.nWidth; x++) {
            const uint8_t* s = &pnm.samples[(size_t{y} * pnm.nWidth + x) * pnm.nChannels];
            uint32_t want = pnm.nChannels == 3 ? (s[0] << 16 | s[1] << 8 | s[2]) : (s[0] * 0x010101u);
            uint32_t got = DibColour(dib, int32_t(x), int32_t(y));
            if (got != want && bad++ < 5) ADD_FAILURE() << what << " at " << x << "," << y << std::hex << " got " << got << " want " << want;
        }
    }
    EXPECT_EQ(bad, 0) << what;
}

inline PNMPICTURE ToolPicture(const std::string& cmd) {
    int status = 0;
    PNMPICTURE pnm;
    PictureBytes out = RunToolOutput(cmd, &status);
    EXPECT_EQ(status, 0) << cmd;
    EXPECT_TRUE(ParsePnm(out, &pnm)) << cmd;
    return pnm;
}

// A P6 file of R, G, B samples.
inline PictureBytes MakePpm(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb) {
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    PictureBytes b(head.begin(), head.end());
    b.insert(b.end(), rgb.begin(), rgb.end());
    return b;
}

inline std::string AsText(const PictureBytes& b) { return std::string(b.begin(), b.end()); }
