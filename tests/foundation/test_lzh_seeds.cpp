// Writes the seed corpora of the codec's fuzz targets from the shared builders, when
// PLAYER_WRITE_FUZZ_SEEDS names the fuzz/corpus folder; otherwise it is skipped.
//   PLAYER_WRITE_FUZZ_SEEDS=$PWD/fuzz/corpus build/test_foundation --gtest_filter='LzhFuzzSeeds.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/lzh.h"
#include "foundation/lzh_internal.h"
#include "tests/support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file already at the path is overwritten. The fatal assertion leaves only this helper, so after
// a failed open the test is marked failed but its caller goes on to the next seed.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// Lowest byte first, whatever the byte order of the host: 0x80000010 becomes 10 00 00 80.
Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// The encoder gets room for the data plus 4 bytes, and the block is then cut to the length it
// returns.
Bytes Pack(const Bytes& data) {
    Bytes block(data.size() + 4);
    block.resize(LzhEncodeBlock(data.data(), block.data(), static_cast<uint32_t>(data.size())));
    return block;
}

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes v = a;
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

// Small inputs: short slices of the game blocks and texts, runs and patterns.
std::vector<std::pair<std::string, Bytes>> SeedData() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (auto& item : CorpusGameBlocks()) {
        // The minimum keeps the end iterator inside items shorter than 3000 bytes.
        Bytes slice(item.data.begin(), item.data.begin() + std::min<size_t>(item.data.size(), 3000));
        seeds.push_back({item.strName, slice});
    }
    // WriteWhenAsked looks for this name to derive its damaged seeds; renaming it here alone would
    // drop them without an error.
    seeds.push_back({"cp936", CorpusCp936Text(2500, 41)});
    Bytes en = CorpusEnglishText();
    if (en.size() > 2500) en.resize(2500);
    // An empty text adds no seed.
    if (!en.empty()) seeds.push_back({"english", en});
    seeds.push_back({"zeros64", Bytes(64, 0)});
    Bytes aab(20, 0x41);
    aab.push_back(0x42);
    seeds.push_back({"run-then-byte", aab});
    seeds.push_back({"run300", Bytes(300, 0x41)});
    seeds.push_back({"pairs", {0x41, 0x41, 0x42, 0x42}});
    Bytes pattern;
    for (int i = 0; i < 100; i++) pattern.insert(pattern.end(), {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    seeds.push_back({"pattern", pattern});
    Bytes spaces(32, ' ');
    seeds.push_back({"spaces-text", Join(spaces, CorpusCp936Text(200, 42))});
    seeds.push_back({"random", CorpusRandomBytes(500, 43)});
    seeds.push_back({"abc", {0x61, 0x62, 0x63}});
    return seeds;
}

TEST(LzhFuzzSeeds, WriteWhenAsked) {
    const char* root = std::getenv("PLAYER_WRITE_FUZZ_SEEDS");
    // Only an unset variable skips the test; one set to an empty string does not.
    if (!root) GTEST_SKIP() << "set PLAYER_WRITE_FUZZ_SEEDS to the fuzz corpus folder to write the seeds";
    namespace fs = std::filesystem;
    fs::path decode = fs::path(root) / "fuzz_lzh_decode";
    fs::path roundtrip = fs::path(root) / "fuzz_lzh_roundtrip";
    fs::create_directories(decode);
    fs::create_directories(roundtrip);

    // Each name becomes a file name in both folders, so a repeated name would overwrite the
    // earlier seed.
    for (auto& [name, data] : SeedData()) {
        WriteFile(roundtrip / name, data);
        Bytes block = Pack(data);
        uint32_t capacity = static_cast<uint32_t>(data.size());
        // A decode seed is the output capacity in 4 bytes followed by the block, while a roundtrip
        // seed is the plain data.
        WriteFile(decode / name, Join(Le32(capacity), block));
        // The damaged forms of the bad-input cases.
        if (name == "cp936") {
            // The capacity still fits the whole text, but the second half of the block is gone.
            WriteFile(decode / "cut", Join(Le32(capacity), Bytes(block.begin(), block.begin() + block.size() / 2)));
            // Here the block is whole and the room is halved: 2500 would become 1250.
            WriteFile(decode / "small-capacity", Join(Le32(capacity / 2), block));
        }
    }
    WriteFile(decode / "empty-stored", Join(Le32(0), Le32(0x80000000u)));
    WriteFile(decode / "empty-packed", Join(Le32(0), Le32(0)));
    // Two bytes of block, fewer than a 4-byte header needs.
    WriteFile(decode / "short", Join(Le32(16), {0x01, 0x00}));
    // The low bits of the header give 16 bytes, but only 8 follow; the capacity of 64 is not the
    // limit here.
    WriteFile(decode / "stored-too-long", Join(Le32(64), Join(Le32(0x80000010u), Bytes(8, 0x55))));
    // Capacity and header both say 16777215 bytes, with only 16 bytes of payload behind them.
    WriteFile(decode / "zero-bits", Join(Le32(0x00FFFFFF), Join(Le32(0x00FFFFFF), Bytes(16, 0x00))));
    WriteFile(decode / "one-bits", Join(Le32(0x00FFFFFF), Join(Le32(0x00FFFFFF), Bytes(16, 0xFF))));
    // A run length of six groups, carried as it stands by the LZHUF stage.
    Bytes runCoded = {0x41, 0x41, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    Bytes payload(64);
    // The zero turns the run stage off, so the hand-made run bytes are not coded a second time.
    LZHSTAGEOPTIONS opt{64, 0, 1, nullptr};
    payload.resize(LzhStageEncode(runCoded.data(), static_cast<uint32_t>(runCoded.size()), payload.data(), 64, opt));
    WriteFile(decode / "six-groups", Join(Le32(10), Join(Le32(10), payload)));
}

}  // namespace
