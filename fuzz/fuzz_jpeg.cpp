// A JPEG file from arbitrary bytes: open, decode, every row, close; the first byte's low bit also
// closes a decoder without decoding.
#include <cstdint>
#include <cstdlib>

#include "display/jpeg_reader.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string path = folder.Internal("x.jpg");
    static const JPEGOPTIONS options = {JPEGOPT_DCT | JPEGOPT_DITHER, 0, 2, 0, nullptr, 0, 0, 0};
    folder.Write("x.jpg", data, size);
    JPEGDECODER* d = JpegOpen(path.c_str(), &options);
    if (!d) return 0;
    if (size > 0 && (data[size - 1] & 1)) {
        JpegClose(d);
        return 0;
    }
    int wh[2];
    if (JpegDecode(d, wh)) {
        volatile uint32_t sum = 0;
        for (int y = 0; y < wh[1]; y++) {
            uint8_t* row = JpegGetRow(d, y);
            if (!row) std::abort();
            sum = sum + row[0] + row[wh[0] * 3 - 1];
        }
    }
    JpegClose(d);
    return 0;
}
