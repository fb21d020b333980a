// The waits around the stored form of buffers: packing a save-like set after the save dialog
// (WriteSaveSet), reading it back at a load (ReadSaveSet) and reading a game-like set at start
// (ReadGameSet). Reports the time per set, the bytes per second of used data, the file's size and
// the packed/unpacked ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_stream.h"
#include "tests/support/buffer_sets.h"

namespace {

// Turns the items into real buffers and owns them: push_back copies the descriptor, the local one
// is not freed, and the destructor releases each buffer once. "used" sums the unpacked bytes, the
// base for the rate and the ratio.
struct LoadedSet {
    std::vector<VBUFFER> buffers;
    std::size_t used = 0;
    explicit LoadedSet(const std::vector<BUFFERSETITEM>& items) {
        for (const BUFFERSETITEM& item : items) {
            VBUFFER b{};
            CreateBuffer(&b, static_cast<uint32_t>(item.data.size()), item.dwFill, item.dwItemSize, 1 << 24);
            // An empty item has no bytes to copy, and its data() may be null, which memcpy must
            // not be given.
            if (!item.data.empty()) std::memcpy(b.lpBase, item.data.data(), item.data.size());
            // The bytes were copied in directly, so the used size and the count have to be set by
            // hand.
            b.dwUsed = static_cast<uint32_t>(item.data.size());
            b.dwCount = item.dwCount;
            buffers.push_back(b);
            used += item.data.size();
        }
    }
    ~LoadedSet() {
        for (VBUFFER& b : buffers) FreeBuffer(&b);
    }
};

// The set written as one file image.
std::vector<uint8_t> FileImage(const LoadedSet& set) {
    FILE* f = std::tmpfile();
    for (const VBUFFER& b : set.buffers) WriteBuffer(&b, f);
    // The position after the last write is the length of all streams together.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

// The rate counts unpacked bytes, not file bytes. A ratio of 0.25 would mean 400000 bytes stored
// for 1600000 used.
void Report(benchmark::State& state, std::size_t used, std::size_t fileSize) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * used));
    state.counters["file_bytes"] = static_cast<double>(fileSize);
    state.counters["used_bytes"] = static_cast<double>(used);
    state.counters["ratio"] = static_cast<double>(fileSize) / static_cast<double>(used);
}

void ReadSet(benchmark::State& state, const std::vector<BUFFERSETITEM>& items) {
    CreateWorkBuffers();
    const LoadedSet set(items);
    std::vector<uint8_t> image = FileImage(set);
    for (auto _ : state) {
        // Opening the image in memory anew starts each iteration at the first stream and keeps the
        // disk out of the time.
        FILE* f = fmemopen(image.data(), image.size(), "rb");
        // The streams lie end to end in item order, so each ReadBuffer starts where the last one
        // stopped. Freeing the buffer is timed too.
        for (std::size_t i = 0; i < items.size(); ++i) {
            VBUFFER b{};
            if (!ReadBuffer(&b, f)) state.SkipWithError("a stream did not read back");
            FreeBuffer(&b);
        }
        std::fclose(f);
    }
    Report(state, set.used, image.size());
    FreeWorkBuffers();
}

void WriteSaveSet(benchmark::State& state) {
    CreateWorkBuffers();
    const LoadedSet set(BuildSaveLikeSet());
    std::size_t fileSize = 0;
    for (auto _ : state) {
        // Creating and closing the temporary file belongs to the measured time.
        FILE* f = std::tmpfile();
        for (const VBUFFER& b : set.buffers)
            if (!WriteBuffer(&b, f)) state.SkipWithError("a stream was not written");
        // Hands stdio's pending bytes to the system within the timing, but does not wait for the
        // disk.
        std::fflush(f);
        fileSize = static_cast<std::size_t>(std::ftell(f));
        std::fclose(f);
    }
    Report(state, set.used, fileSize);
    FreeWorkBuffers();
}

void ReadSaveSet(benchmark::State& state) { ReadSet(state, BuildSaveLikeSet()); }

void ReadGameSet(benchmark::State& state) { ReadSet(state, BuildGameLikeSet()); }

}  // namespace

BENCHMARK(WriteSaveSet)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSaveSet)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadGameSet)->Unit(benchmark::kMillisecond);
