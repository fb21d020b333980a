// Unpacks any bytes as a block. The first 4 bytes give the destination's capacity (at most 1 MiB);
// the destination is a heap area of exactly that size, so that any write past it is caught. A packed
// block that unpacks must give the bytes of the plain decoder of the published algorithm.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/lzh.h"
#include "tests/support/lzhuf_plain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t capacity = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (capacity > (1u << 20)) capacity = 1u << 20;
    size_t blockSize = size - 4;
    // The block in an area of its own exact size, so that a read past it is caught too.
    std::unique_ptr<uint8_t[]> block(new uint8_t[blockSize ? blockSize : 1]);
    if (blockSize) std::memcpy(block.get(), data + 4, blockSize);
    std::unique_ptr<uint8_t[]> dest(new uint8_t[capacity ? capacity : 1]);
    uint32_t n = LzhDecodeBlock(block.get(), static_cast<uint32_t>(blockSize), dest.get(), capacity);
    if (n != LZH_DECODE_FAILED && n > capacity) std::abort();
    // A packed block that unpacked gives the plain decoder's bytes.
    if (n != LZH_DECODE_FAILED && n > 0 && !(block[3] & 0x80)) {
        static LzhufPlainDecoder plain;
        std::vector<uint8_t> expect;
        if (!plain.Decode(block.get(), static_cast<uint32_t>(blockSize), &expect) || expect.size() != n ||
            std::memcmp(expect.data(), dest.get(), n) != 0)
            std::abort();
    }
    return 0;
}
