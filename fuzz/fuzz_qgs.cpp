// A QGS picture from arbitrary bytes, in a block of its exact size: QGSDecode, then LoadQGSImage.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "display/dib.h"
#include "display/qgs.h"

// Both readers get the same block in turn. The pixels of a successful decode are sampled, so a
// buffer shorter than height times stride can show up under a memory checker.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input still gets a one-byte block, but the size passed on stays 0.
    std::unique_ptr<uint8_t[]> pic(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(pic.get(), data, size);
    QGSIMAGE img;
    if (QGSDecode(pic.get(), static_cast<uint32_t>(size), &img) == 0 && img.lpPixels) {
        QGSHEADER h;
        QGSReadHeader(pic.get(), &h);
        volatile uint32_t sum = 0;
        size_t n = size_t{h.wHeight} * h.wStride;
        for (size_t i = 0; i < n; i += 97) sum = sum + img.lpPixels[i];
        sum = sum + img.lpPixels[n - 1];
    }
    QGSFree(&img);
    CDIB dib;
    if (dib.LoadQGSImage(pic.get(), static_cast<uint32_t>(size)) == 0 && dib.GetPixel(0, 0) < -1) std::abort();
    return 0;
}
