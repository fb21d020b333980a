// The game-file check on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/file.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string path = folder.Internal("game.mvr");
    folder.Write("game.mvr", data, size);
    // The same file is checked with both values of accept.
    for (int accept = 0; accept <= 1; ++accept) {
        char title[33];
        // Filled with a non-zero byte, so a terminator found afterwards must have been written by
        // the check.
        std::memset(title, 'x', sizeof title);
        int r = CheckGameFile(path.c_str(), title, accept);
        if (r < 0 || r > 3 || std::memchr(title, '\0', sizeof title) == nullptr) std::abort();
        // A refused file must leave an empty title.
        if (r != 0 && title[0] != '\0') std::abort();
        if (r == 0 && size < GAMEFILE_HEADER_SIZE) std::abort();
        // Passing no title buffer must not change the result.
        if (CheckGameFile(path.c_str(), nullptr, accept) != r) std::abort();
    }
    return 0;
}
