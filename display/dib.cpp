#include "display/dib.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void CDIB::Init() {
    lpImage = nullptr;
    dwImageSize = 0;
    nWidth = nHeight = 0;
    wBitCount = 0;
    wOwns = 1;
}

void CDIB::Release() {
    if (!wOwns || lpImage == nullptr) return;
    std::free(lpImage);
    lpImage = nullptr;
    dwImageSize = 0;
    nWidth = nHeight = 0;
    wBitCount = 0;
}

int CDIB::Attach(uint8_t* lpNew, int bOwns) {
    if (lpImage != nullptr) return CDIBERR_HOLDS;
    if (lpNew == nullptr || lpNew[0] != 'B' || lpNew[1] != 'M') return CDIBERR_NOTBMP;
    lpImage = lpNew;
    dwImageSize = U32(lpNew + 2);
    std::memcpy(&nWidth, lpNew + 18, 4);
    std::memcpy(&nHeight, lpNew + 22, 4);
    std::memcpy(&wBitCount, lpNew + 28, 2);
    wOwns = bOwns ? 1 : 0;
    return MakeBottomUp();
}

int CDIB::MakeBottomUp() {
    if (lpImage == nullptr || nHeight >= 0) return 0;
    const int64_t height = -static_cast<int64_t>(nHeight);
    const uint64_t row = ((static_cast<uint64_t>(nWidth < 0 ? 0 : nWidth) * wBitCount + 31) / 32) * 4;
    const uint64_t offset = U32(lpImage + 10);
    // Rows outside the image are not swapped: the header is what it is.
    if (row != 0 && offset + row * static_cast<uint64_t>(height) <= dwImageSize) {
        auto* tmp = static_cast<uint8_t*>(std::malloc(row));
        if (tmp == nullptr) return CDIBERR_NOMEMORY;
        for (int64_t a = 0, b = height - 1; a < b; ++a, --b) {
            uint8_t* ra = lpImage + offset + row * static_cast<uint64_t>(a);
            uint8_t* rb = lpImage + offset + row * static_cast<uint64_t>(b);
            std::memcpy(tmp, ra, row);
            std::memcpy(ra, rb, row);
            std::memcpy(rb, tmp, row);
        }
        std::free(tmp);
    }
    nHeight = static_cast<int32_t>(height > INT32_MAX ? INT32_MAX : height);
    std::memcpy(lpImage + 22, &nHeight, 4);
    return 0;
}
