// A whole-file image from arbitrary bytes: every lookup stays inside the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/file.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string path = folder.Internal("image.frm");
    folder.Write("image.frm", data, size);

    FILEIMAGE* img = LoadFileImage(path.c_str());
    if (!img) {
        if (size >= 16) std::abort();  // a readable file of 16 bytes or more always loads
        return 0;
    }
    if (img->dwSize != size) std::abort();
    // Three fixed keys are tried with every file; the loop below adds the words found every 12
    // bytes from offset 16, so that lookups can also hit. A 40-byte file adds two, from offsets 16
    // and 28.
    std::vector<uint32_t> keys = {0, 1, 256};
    for (size_t at = 16; at + 12 <= size && keys.size() < 4096; at += 12)
        keys.push_back(static_cast<uint32_t>(data[at]) | data[at + 1] << 8 | data[at + 2] << 16 |
                       static_cast<uint32_t>(data[at + 3]) << 24);
    // Volatile keeps the compiler from dropping the reads below, which touch each byte of a found
    // part.
    volatile uint32_t sum = 0;
    for (uint32_t key : keys) {
        uint32_t partSize = 0;
        const uint8_t* part = FindFileImageEntry(img, key, &partSize);
        if (!part) continue;
        // The sum is made in 64 bits; in 32 bits a huge partSize could wrap round and pass.
        if (part < img->lpData || partSize == 0 || part - img->lpData + static_cast<uint64_t>(partSize) > img->dwSize)
            std::abort();
        for (uint32_t i = 0; i < partSize; ++i) sum = sum + part[i];
    }
    FreeFileImage(img);
    return 0;
}
