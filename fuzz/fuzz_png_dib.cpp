// A PNG file from arbitrary bytes through the bitmaps' reader: LoadPNG, and PngOpen with rows asked
// for with and without a callback.
#include <cstdint>
#include <cstdlib>

#include "display/dib.h"
#include "display/png_dib.h"
#include "fuzz/scratch_folder.h"

namespace {
uint8_t* FirstByteRow(uint8_t* lpRow, uint8_t* lpBuffer, const uint8_t* lpPalette, void*) {
    lpBuffer[0] = lpPalette[3 * lpRow[0]];
    return lpBuffer;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string path = folder.Internal("x.png");
    folder.Write("x.png", data, size);
    volatile uint32_t sum = 0;
    CDIB dib;
    if (dib.LoadPNG(path.c_str()) == 0) sum = sum + dib.Bits()[0];
    PNGINFO info;
    PNGIMAGE* img = PngOpen(path.c_str(), &info);
    if (!img) return 0;
    for (uint32_t y = 0; y < info.wHeight; y++) {
        uint8_t* row = PngGetRow(img, y, nullptr, nullptr);
        if (!row) std::abort();
        sum = sum + row[0];
        if (info.byPalette && info.byBits == 8) sum = sum + PngGetRow(img, y, FirstByteRow, nullptr)[0];
    }
    PngClose(img);
    return 0;
}
