// The program's device-independent bitmap: one complete bottom-up BMP file image in one heap block,
// with the picture's size and depth copied into the object.
#pragma once

#include <cstdint>

enum : int {
    CDIBERR_HOLDS = -1,
    CDIBERR_NOMEMORY = -4,
    CDIBERR_NOTBMP = -9,
};

class CDIB {
public:
    CDIB() { Init(); }
    ~CDIB() { Release(); }
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    void Init();
    // Frees an owned image and empties the object; an image owned elsewhere is kept.
    void Release();
    // Takes over a BMP file image in memory (allocated with malloc when owned).
    int Attach(uint8_t* lpImage, int bOwns);
    // Turns a top-down image bottom-up in place.
    int MakeBottomUp();

    uint8_t* lpImage;
    uint32_t dwImageSize;
    int32_t nWidth;
    int32_t nHeight;
    uint16_t wBitCount;
    uint16_t wOwns;
};
