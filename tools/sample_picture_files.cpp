// The sample game's pictures in the readers' formats and its transition masks: written beside the
// game file (Bgd, Picture and Mask folders), named in its file-name list, and the masks entered as the
// game's transition masks.
#include <filesystem>
#include <string>

#include "tests/support/gamefile_builder.h"
#include "tests/support/sample_pictures.h"
#include "tools/sample_parts.h"

void AddSamplePictureFiles(gamefile::Builder& b, const char* lpszGameFile) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(lpszGameFile).parent_path();
    uint32_t nMask = 0;
    for (const SAMPLEPICTURE& pic : MakeSamplePictures()) {
        std::string host = pic.strName;
        for (char& c : host)
            if (c == '\\') c = '/';
        fs::create_directories((dir / host).parent_path());
        WritePictureFile((dir / host).string(), pic.file);
        uint32_t number = b.AddFileName(pic.strName);
        // Eight 8-byte entries at byte 888 of the settings, each opening with a file-name number.
        if (pic.bMask && nMask < 8) {
            gamefile::Bytes entry = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
            b.Sys().patches.push_back({888 + 8 * nMask++, entry});
        }
    }
}
