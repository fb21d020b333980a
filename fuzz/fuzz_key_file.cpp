// The key file from arbitrary bytes: sample folders and string values never overrun their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/folders.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string path = folder.Internal("player.reg");
    folder.Write("player.reg", data, size);
    SetKeyFilePath(path.c_str());

    int all = ReadSampleFolders();
    char buf[260];
    for (uint32_t k = 0; k < RESKIND_COUNT; ++k) {
        // A kind has a sample folder when every kind was read and its value is not empty.
        int got = GetSampleFolder(k, buf);
        if (got != (all && k < RESKIND_PARTS && buf[0] != '\0') || std::strlen(buf) > 258) std::abort();
    }

    CRegistryKey key;
    if (!key.Open(g_lpszSampleKey, HKEY_LOCAL_MACHINE)) return 0;
    const uint32_t sizes[] = {1, 258, 260};
    for (uint32_t k = 0; k < RESKIND_COUNT; ++k) {
        for (uint32_t n : sizes) {
            // Exactly n bytes on the heap, so that any write past them is caught.
            std::unique_ptr<char[]> out(new char[n]);
            if (key.QueryString(GetResourceKindFolder(k), out.get(), n) && std::strlen(out.get()) + 2 > n)
                std::abort();
        }
    }
    return 0;
}
