// A BMP file from arbitrary bytes: LoadBMP, pixel reads over a grid, a blit into an 8-bit canvas,
// and Attach of the same bytes in a block of their exact size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/dib.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string path = folder.Internal("x.bmp");
    folder.Write("x.bmp", data, size);
    static CDIB canvas;
    if (!canvas.lpImage && canvas.Create(64, 48, 8) != 0) std::abort();

    volatile int32_t sum = 0;
    CDIB dib;
    if (dib.LoadBMP(path.c_str()) == 0) {
        if (dib.nHeight <= 0 || dib.lpImage == nullptr) std::abort();
        for (int32_t y = -1; y <= dib.nHeight; y += 1 + dib.nHeight / 16)
            for (int32_t x = -1; x <= dib.nWidth; x += 1 + dib.nWidth / 16) sum = sum + dib.GetPixel(x, y);
        PUTDIBOPT opt{PUTDIB_MODE_SRCKEY, 0, 0};
        if (dib.wBitCount == 8) canvas.PutDIB(-3, -2, 70, 50, dib.lpImage + 14, 1, 1, &opt);
    } else if (dib.lpImage) {
        std::abort();
    }
    if (size >= 6) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
        std::memcpy(block, data, size);
        uint32_t n = static_cast<uint32_t>(size);
        block[2] = uint8_t(n), block[3] = uint8_t(n >> 8), block[4] = uint8_t(n >> 16), block[5] = uint8_t(n >> 24);
        CDIB attached;
        if (attached.Attach(block, 0) == 0) sum = sum + attached.GetPixel(0, 0);
        std::free(block);
    }
    return 0;
}
