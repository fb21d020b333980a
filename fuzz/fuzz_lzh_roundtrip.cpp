// Packs any bytes into exactly length + 4 bytes and unpacks them again: they must come back equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/lzh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    uint32_t length = static_cast<uint32_t>(size);
    std::unique_ptr<uint8_t[]> block(new uint8_t[length + 4]);
    uint32_t blockSize = LzhEncodeBlock(data, block.get(), length);
    if (blockSize < 4 || blockSize > length + 4) std::abort();
    std::unique_ptr<uint8_t[]> back(new uint8_t[length ? length : 1]);
    if (LzhDecodeBlock(block.get(), blockSize, back.get(), length) != length) std::abort();
    if (length && std::memcmp(back.get(), data, length) != 0) std::abort();
    return 0;
}
