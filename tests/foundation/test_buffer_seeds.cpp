// Writes the seed corpus of the stream-reading fuzz target, when PLAYER_WRITE_FUZZ_SEEDS names the
// fuzz/corpus folder; otherwise it is skipped. The seeds are small fixtures (valid streams of each
// view and damaged variants of them) and the shared game-block items whose streams stay small.
//   PLAYER_WRITE_FUZZ_SEEDS=$PWD/fuzz/corpus build/test_foundation --gtest_filter='BufferFuzzSeeds.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_stream.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "tests/support/corpus.h"

namespace {

// Shifting the low byte out first makes the result independent of the host's byte order:
// 0x44434241 is appended as the letters ABCD.
void Put(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The size word counts itself, so the text gets itemSize - 4 bytes, padded with zeros or cut to
// fit. Size 8 with "abc" gives three letters and one zero; size 4 gives the bare size word.
void PutText(std::vector<uint8_t>& b, const char* text, uint32_t itemSize) {
    Put(b, itemSize);
    const std::size_t n = std::strlen(text);
    for (uint32_t i = 0; i + 4 < itemSize; ++i) b.push_back(i < n ? static_cast<uint8_t>(text[i]) : 0);
}

// The stream of a buffer holding these used bytes.
std::vector<uint8_t> Stream(const std::vector<uint8_t>& used, uint32_t count, uint32_t itemSize, uint32_t fill) {
    VBUFFER b{};
    CreateBuffer(&b, static_cast<uint32_t>(used.size()), fill, itemSize, 1 << 24);
    if (!used.empty()) std::memcpy(b.lpBase, used.data(), used.size());
    // The bytes were copied straight into the buffer's memory, so the used length and count must
    // be set by hand before WriteBuffer reads them.
    b.dwUsed = static_cast<uint32_t>(used.size());
    b.dwCount = count;
    FILE* f = std::tmpfile();
    WriteBuffer(&b, f);
    FreeBuffer(&b);
    // The file position right after the write is the stream's length, so it has to be taken before
    // the rewind.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    // A short read yields an empty vector, which the seed loop tells apart from a real stream
    // because even an empty buffer writes its description.
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

// Each slot starts with its link; the rest is numbered by offset, so a 12-byte slot carries the
// bytes 4 to 11 after the link.
std::vector<uint8_t> Links(std::vector<int32_t> links, uint32_t itemSize) {
    std::vector<uint8_t> b;
    for (int32_t l : links) {
        Put(b, static_cast<uint32_t>(l));
        for (uint32_t i = 4; i < itemSize; ++i) b.push_back(static_cast<uint8_t>(i));
    }
    return b;
}

}  // namespace

TEST(BufferFuzzSeeds, WriteWhenAsked) {
    const char* root = std::getenv("PLAYER_WRITE_FUZZ_SEEDS");
    if (!root) GTEST_SKIP() << "set PLAYER_WRITE_FUZZ_SEEDS to the fuzz corpus folder to write the seeds";
    ASSERT_EQ(CreateWorkBuffers(), 1);
    std::vector<uint8_t> strings;
    PutText(strings, "abc", 8);
    // The text is 26 bytes in code page 936, seven two-byte characters and twelve letters, so the
    // 28-byte room keeps two zeros behind it.
    PutText(strings, "尺寸无法缩小。ExpandBuffer"_cp936, 32);
    PutText(strings, "", 4);
    // A nested list: size, count, two items.
    Put(strings, 8 + 8 + 12);
    Put(strings, 2);
    PutText(strings, "red", 8);
    PutText(strings, "green", 12);

    std::vector<uint8_t> records;
    for (uint32_t i = 0; i < 40; ++i) Put(records, i * 0x01010101u);

    std::vector<uint8_t> badStrings;
    PutText(badStrings, "ok", 8);
    // Size 6 is not a multiple of four, although the bytes that follow would fill an item of 8.
    Put(badStrings, 6);
    Put(badStrings, 0x41414141);
    std::vector<uint8_t> unterminated;
    PutText(unterminated, "ok", 8);
    Put(unterminated, 8);
    // These four letters fill the text room completely, so the string has no terminating zero.
    Put(unterminated, 0x44434241);
    std::vector<uint8_t> tinyNested;
    // An item of size 4 has no room for the count a nested list needs; the valid item behind it
    // checks that a walk can go on.
    Put(tinyNested, 4);
    PutText(tinyNested, "after", 12);

    std::vector<uint8_t> random(300);
    // A fixed start value makes the noise the same on each run, so rewriting the corpus does not
    // change this seed.
    uint32_t x = 2463534242u;
    for (uint8_t& v : random) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<uint8_t>(x);
    }

    // The order of this table matters: the cut and damaged forms below are built from seeds[1],
    // the string stream.
    struct Seed {
        const char* lpszName;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"empty", Stream({}, 0, 8, 0x12345678)},
        {"strings", Stream(strings, 4, 0, 0)},
        {"records", Stream(records, 10, 16, 0)},
        {"links", Stream(Links({1, 2, LINK_END, LINK_FREE, 5, LINK_END, 0}, 12), 7, 12, 0xFFFFFFFF)},
        {"link-cycle", Stream(Links({1, 0, 2, 9, LINK_FREE}, 8), 5, 8, 0xFFFFFFFF)},
        {"bad-string-size", Stream(badStrings, 2, 0, 0)},
        {"unterminated-string", Stream(unterminated, 2, 0, 0)},
        {"tiny-nested", Stream(tinyNested, 2, 0, 0)},
        {"stored-block", Stream(random, 300, 1, 0)},
        {"runs", Stream(std::vector<uint8_t>(5000, 0x20), 1250, 4, 0)},
    };
    const std::filesystem::path dir = std::filesystem::path(root) / "fuzz_read_buffer";
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir / name).c_str(), "wb");
        // A fatal assertion leaves only this lambda, so a file that cannot be opened is recorded
        // as a failure and the remaining seeds are still written.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    std::vector<uint8_t> all;
    for (const Seed& s : seeds) {
        ASSERT_FALSE(s.bytes.empty()) << s.lpszName;
        write(s.lpszName, s.bytes);
        all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    }
    write("several", all);  // streams back to back
    // The shared game-block items whose streams stay small.
    for (const CORPUSITEM& item : CorpusGameBlocks()) {
        std::vector<uint8_t> stream = Stream(item.data, item.dwCount, item.dwItemSize, 0);
        // The limit applies to the finished stream, so a large item that packs well still
        // qualifies.
        if (stream.size() <= 32768) write("corpus-" + item.strName, stream);
    }
    // Cut and inconsistent forms of the string stream.
    std::vector<uint8_t> strs = seeds[1].bytes;
    // Ten bytes end in the middle of the third word of the 16-byte description.
    write("cut-description", std::vector<uint8_t>(strs.begin(), strs.begin() + 10));
    write("cut-block", std::vector<uint8_t>(strs.begin(), strs.end() - 3));
    std::vector<uint8_t> wrongHeader = strs;
    // Byte 20 is the low byte of the block's own length word. The four string items take 8 + 32 +
    // 4 + 28 = 72 bytes, so the flip makes it 76 while the description still says 72.
    wrongHeader[20] ^= 4;
    write("wrong-header", wrongHeader);
    std::vector<uint8_t> damaged = strs;
    // Starting at 24 leaves the description, block size and block header intact, so the damage
    // gets past the size checks and reaches the unpacking.
    for (std::size_t i = 24; i < damaged.size(); i += 3) damaged[i] ^= 0x5A;
    write("damaged-payload", damaged);
    FreeWorkBuffers();
}
