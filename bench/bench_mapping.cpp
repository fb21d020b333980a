// The path mapping in a folder of 5,000 files: 1,000 names whose letter case differs from the disk
// (each a search of the folder), the same names spelled as on disk, and a plain stat of the exact
// host path for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_path.h"
#include "tests/support/temp_tree.h"

namespace {

struct Names {
    TempTree tree;
    std::vector<std::string> folded, onDisk, host;
    Names() {
        for (int i = 0; i < 5000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Picture_%04d.Png", i);
            tree.Write(std::string("game/bgd/") + name, "x");
            if (i % 5 != 0) continue;
            std::string upper = name;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            folded.push_back(tree.Internal("GAME\\BGD\\" + upper));
            onDisk.push_back(tree.Internal(std::string("game\\bgd\\") + name));
            host.push_back(tree.Host(std::string("game/bgd/") + name));
        }
    }
};

Names& TheNames() {
    static Names names;
    return names;
}

void BM_MapSizeCaseFolded(benchmark::State& state) {
    Names& n = TheNames();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MapFileSize(n.folded[i++ % n.folded.size()].c_str()));
}
BENCHMARK(BM_MapSizeCaseFolded);

void BM_MapOpenCaseFolded(benchmark::State& state) {
    Names& n = TheNames();
    size_t i = 0;
    for (auto _ : state) {
        int fd = MapOpenFile(n.folded[i++ % n.folded.size()].c_str(), O_RDONLY);
        if (fd >= 0) close(fd);
    }
}
BENCHMARK(BM_MapOpenCaseFolded);

void BM_MapSizeAsOnDisk(benchmark::State& state) {
    Names& n = TheNames();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MapFileSize(n.onDisk[i++ % n.onDisk.size()].c_str()));
}
BENCHMARK(BM_MapSizeAsOnDisk);

void BM_PlainStat(benchmark::State& state) {
    Names& n = TheNames();
    size_t i = 0;
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(stat(n.host[i++ % n.host.size()].c_str(), &st));
}
BENCHMARK(BM_PlainStat);

}  // namespace
