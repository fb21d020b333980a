// The sample game's pictures: every format the readers take, drawn by rule (bands, discs, stripes,
// checkers) and written with the picture builder. The sample writer puts them beside the game file;
// the tests decode them and compare with the pixels drawn here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/picture_builder.h"

struct SAMPLEPICTURE {
    std::string strName;        // internal name relative to the game folder, e.g. "Picture\\pal8.png"
    PictureBytes file;          // the file's bytes
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t nBits = 0;         // depth a reader gives: 4, 8, 16 or 24 (0 for a JPEG)
    std::vector<uint8_t> rows;  // what a CDIB or the record holds, top row first: indices packed at
                                // the depth, 16-bit words, or B, G, R (unpadded rows)
    std::vector<uint32_t> palette;  // 0x00RRGGBB of the indices
    bool bMask = false;         // one of the transition masks
};

std::vector<SAMPLEPICTURE> MakeSamplePictures();
