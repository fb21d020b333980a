// Throughput of the block codec on each corpus item, with zlib (level 6) beside it as a yardstick.
// Bytes per second count unpacked bytes; "ratio" is packed size / unpacked size. For the 24-bit
// backgrounds, "frames" is one unpack's share of a 60 Hz frame (16.7 ms): a picture loaded
// synchronously holds the main thread that long. LzhufPlainDecode runs the plain decoder of the
// published algorithm on the same packed block; LzhDecode's "plain_over_ours" counter is the plain
// decoder's processor time per unpack over ours, from the two run in turn after the timing.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/lzh.h"
#include "tests/support/corpus.h"
#include "tests/support/lzhuf_plain.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

struct ITEM {
    std::string strName;
    std::vector<uint8_t> data;
    std::vector<uint8_t> block;  // packed by LzhEncodeBlock
    std::vector<uint8_t> zlib;   // packed by compress2, level 6
    bool bPicture24;
    bool bPacked;                       // the block is packed (not stored)
};

double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<ITEM>& Items() {
    static std::vector<ITEM> items;
    return items;
}

void SetCommon(benchmark::State& state, const ITEM& item, size_t packed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(item.data.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(item.data.size());
}

// One unpack's wall time as a share of a frame, for the 24-bit backgrounds.
void SetFrameShare(benchmark::State& state, const ITEM& item, std::chrono::steady_clock::time_point start) {
    if (!item.bPicture24 || state.iterations() == 0) return;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["frames"] = elapsed.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
}

void LzhEncode(benchmark::State& state, const ITEM* item) {
    std::vector<uint8_t> block(item->data.size() + 4);
    uint32_t n = 0;
    for (auto _ : state) {
        n = LzhEncodeBlock(item->data.data(), block.data(), static_cast<uint32_t>(item->data.size()));
        benchmark::DoNotOptimize(n);
    }
    SetCommon(state, *item, n);
}

void LzhufPlainDecode(benchmark::State& state, ITEM* item) {
    LzhufPlainDecoder plain;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        plain.Decode(item->block.data(), static_cast<uint32_t>(item->block.size()), &out);
        benchmark::ClobberMemory();
    }
    SetCommon(state, *item, item->block.size());
}

void LzhDecode(benchmark::State& state, const ITEM* item) {
    std::vector<uint8_t> out(item->data.size());
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint32_t n = LzhDecodeBlock(item->block.data(), static_cast<uint32_t>(item->block.size()), out.data(),
                                    static_cast<uint32_t>(out.size()));
        if (n != item->data.size()) {
            state.SkipWithError("unpacked length differs");
            break;
        }
        benchmark::ClobberMemory();
    }
    SetCommon(state, *item, item->block.size());
    SetFrameShare(state, *item, start);
    if (item->bPacked && state.iterations()) {
        // The yardstick in the same run: the plain decoder and ours in turn, so that both see the
        // same load on the machine; the median of the pairs' ratios.
        LzhufPlainDecoder plain;
        std::vector<uint8_t> plainOut;
        std::vector<double> ratios;
        for (int i = 0; i < 7; i++) {
            double t0 = ThreadSeconds();
            plain.Decode(item->block.data(), static_cast<uint32_t>(item->block.size()), &plainOut);
            double t1 = ThreadSeconds();
            LzhDecodeBlock(item->block.data(), static_cast<uint32_t>(item->block.size()), out.data(),
                           static_cast<uint32_t>(out.size()));
            double t2 = ThreadSeconds();
            if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
        }
        state.counters["plain_over_ours"] = Median(ratios);
    }
}

void ZlibCompress(benchmark::State& state, const ITEM* item) {
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(item->data.size())));
    uLongf n = 0;
    for (auto _ : state) {
        n = out.size();
        compress2(out.data(), &n, item->data.data(), static_cast<uLong>(item->data.size()), 6);
        benchmark::DoNotOptimize(n);
    }
    SetCommon(state, *item, n);
}

void ZlibUncompress(benchmark::State& state, const ITEM* item) {
    std::vector<uint8_t> out(item->data.size());
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uLongf n = out.size();
        if (uncompress(out.data(), &n, item->zlib.data(), static_cast<uLong>(item->zlib.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    SetCommon(state, *item, item->zlib.size());
    SetFrameShare(state, *item, start);
}

// Builds the corpus and registers four benchmarks per item before the benchmark main runs.
const int g_nRegistered = [] {
    for (auto& c : CorpusAll()) {
        ITEM item;
        item.strName = c.strName;
        item.data = std::move(c.data);
        item.bPicture24 = item.strName.rfind("bg24-", 0) == 0;
        item.block.resize(item.data.size() + 4);
        item.block.resize(LzhEncodeBlock(item.data.data(), item.block.data(), static_cast<uint32_t>(item.data.size())));
        uLongf n = compressBound(static_cast<uLong>(item.data.size()));
        item.zlib.resize(n);
        compress2(item.zlib.data(), &n, item.data.data(), static_cast<uLong>(item.data.size()), 6);
        item.zlib.resize(n);
        item.bPacked = item.block.size() >= 4 && !(item.block[3] & 0x80) && !item.data.empty();
        if (item.bPacked) {  // the yardstick must give the same bytes
            LzhufPlainDecoder plain;
            std::vector<uint8_t> out;
            if (!plain.Decode(item.block.data(), static_cast<uint32_t>(item.block.size()), &out) || out != item.data) {
                std::fprintf(stderr, "plain decoder differs on %s\n", item.strName.c_str());
                std::abort();
            }
        }
        Items().push_back(std::move(item));
    }
    for (ITEM& item : Items()) {
        benchmark::RegisterBenchmark(("LzhEncode/" + item.strName).c_str(), LzhEncode, &item)->Unit(benchmark::kMillisecond);
        if (item.bPacked)
            benchmark::RegisterBenchmark(("LzhufPlainDecode/" + item.strName).c_str(), LzhufPlainDecode, &item)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("LzhDecode/" + item.strName).c_str(), LzhDecode, &item)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ZlibCompress/" + item.strName).c_str(), ZlibCompress, &item)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ZlibUncompress/" + item.strName).c_str(), ZlibUncompress, &item)->Unit(benchmark::kMillisecond);
    }
    return static_cast<int>(Items().size());
}();

}  // namespace
