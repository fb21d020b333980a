// A PNG file from arbitrary bytes through the surfaces' reader and every row conversion. A failure
// report goes to a bracket record of this target's own; a report is a result, not a crash.
#include <cstdint>
#include <cstdlib>

#include "display/png_image.h"
#include "foundation/error_report.h"
#include "fuzz/scratch_folder.h"

namespace {
void Nothing(int) {}
void NothingAtAll() {}
uint32_t NoExit(int32_t) { return 0; }
uint32_t GetNoExit() { return 0; }
void IgnoreReport(int, const char*, const char*, int, int32_t) {}
const ERRORBOXBRACKET g_Bracket = {Nothing, NothingAtAll, NothingAtAll, Nothing, NoExit, GetNoExit, IgnoreReport};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string path = folder.Internal("x.png");
    static const ERRORBOXBRACKET* previous = SetErrorBoxBracket(&g_Bracket);
    (void)previous;
    folder.Write("x.png", data, size);
    PNGIMAGE img;
    if (ReadPngFile(path.c_str(), &img)) {
        volatile uint32_t sum = 0;
        for (uint32_t y = 0; y < img.dwHeight; y++) {
            ConvertPngRow(&img, y);
            sum = sum + img.lpRowBuffer[0] + img.lpRowBuffer[img.dwWidth * 3 - 1];
        }
        FreePngImage(&img);
    } else if (img.lpPixels || img.lpRows || img.lpPalette || img.lpRowBuffer) {
        std::abort();
    }
    return 0;
}
