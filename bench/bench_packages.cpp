// Start-up with 200 package tables of about 10 KB: the scan of the base folder against readdir and
// fstatat of the same folder, reading every table against plain reads of the same files, and the
// preload of 100 characters' expression layers against plain reads of the same item bytes.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/package.h"
#include "presentation/chr_view.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_tree.h"

namespace {

// Times the game's package table and layer loading against plain system calls on the same
// generated files. One shared folder holds the files, and the baselines take host paths, offsets
// and sizes recorded while it was built. The benchmarks of the game's own functions call Prepare
// first, since those functions work from a base directory set once for the process. They then go
// through list creation, scan and table reading in that order, and free the list before they
// return, so that none leaves its tables to the next.
constexpr int kTables = 200;

struct Folder {
    TempTree tree;
    std::vector<std::string> tables;  // host paths
    // One entry for each expression layer, so an item shared by four layers is listed four times.
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> items;  // package, offset, size
    Folder() {
        // Each character has its own table (about 10 KB: 330 items) and package; its two
        // expressions and one view mark 8 items of 4 KB.
        gamefile::Builder b;
        std::vector<std::string> files;
        package::Package p;
        // Item i is 4096 bytes of the value i.
        for (int i = 0; i < 4; ++i) p.items.push_back({{{1, {package::Bytes(4096, static_cast<uint8_t>(i))}}}});
        std::vector<package::Item> rows;
        // Build also fills rows with the place of each item in the package; the tables and the
        // plain reads both take their offsets from it.
        const package::Bytes pkg = p.Build(&rows);
        for (int t = 0; t < kTables; ++t) {
            char name[32];
            std::snprintf(name, sizeof name, "chr%03d", t);
            package::Table table;
            table.names = {std::string(name) + ".cpk"};
            for (uint32_t cat = 0; cat < 11; ++cat)
                for (uint16_t k = 0; k < 30; ++k) {
                    package::Item it = rows[k % 4];
                    // The key is unique within a category, though the bytes are shared: k = 6 gets
                    // key 6 and the place of item 2.
                    it.key2 = k;
                    table.categories[cat].push_back(it);
                }
            const package::Bytes bytes = table.Build();
            tree.Write(std::string("game/") + name + ".cpt", std::string(bytes.begin(), bytes.end()));
            tables.push_back(tree.Host(std::string("game/") + name + ".cpt"));
            // Tables 100 to 199 name a package that is never written; they only add to the scan
            // and to the table reads.
            if (t < 100) {
                tree.Write(std::string("game/") + name + ".cpk", std::string(pkg.begin(), pkg.end()));
                files.push_back(std::string(name) + ".cpt");
                gamefile::Character c;
                // An index into files, which holds as long as the names are pushed in the order of
                // t from 0.
                c.packageFile = t;
                b.AddCharacter(static_cast<uint32_t>(t), c);
                gamefile::Expression e1, e2;
                e1.character = e2.character = t;
                e2.key = 1;
                e2.layerKey2 = {1, 1, 1};
                e2.layer7Key2 = 1;
                // Two consecutive ids for each character: t = 7 gives expressions 14 and 15.
                b.AddExpression(static_cast<uint32_t>(2 * t), e1).AddExpression(static_cast<uint32_t>(2 * t + 1), e2);
                gamefile::View v;
                v.character = t;
                b.AddView(static_cast<uint32_t>(t), v);
                for (int k = 0; k < 2; ++k)
                    for (int l = 0; l < 4; ++l)
                        items.push_back({tree.Host(std::string("game/") + name + ".cpk"), {rows[k % 4].offset, rows[k % 4].size}});
            }
        }
        b.FileNames(files);
        // Written beside the game folder, not in it, so neither the scan nor readdir meets it.
        b.WriteTo(tree.Host("game.mvr"));
    }
};

// Built on the first call and kept until the process ends, when the statics are destroyed.
Folder& TheFolder() {
    static Folder f;
    return f;
}

// The library may call a benchmark function several times while it settles the iteration count, so
// the flag keeps the set-up to one run.
void Prepare() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    CreateWorkBuffers();
    SetBaseDirectory(TheFolder().tree.Internal("game\\").c_str());
}

void BM_ScanPackageTables(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        // Making the list is timed together with the scan.
        CreatePackageTableList();
        benchmark::DoNotOptimize(ScanPackageTables());
    }
    FreePackageTableList();
}
BENCHMARK(BM_ScanPackageTables)->Unit(benchmark::kMicrosecond);

void BM_ReaddirFstatat(benchmark::State& state) {
    const std::string dir = TheFolder().tree.Host("game");
    for (auto _ : state) {
        DIR* d = opendir(dir.c_str());
        uint64_t total = 0;
        while (dirent* e = readdir(d)) {
            struct stat st;
            // Counts the packages and the two dot entries as well as the tables. The sum gives the
            // loop a result to keep.
            if (fstatat(dirfd(d), e->d_name, &st, 0) == 0) total += static_cast<uint64_t>(st.st_size);
        }
        closedir(d);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReaddirFstatat)->Unit(benchmark::kMicrosecond);

void BM_ReadAllTables(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a new list, outside the timing, so that tables read by the
        // previous one are not reused.
        CreatePackageTableList();
        ScanPackageTables();
        state.ResumeTiming();
        for (uint32_t i = 0; i < GetPackageTableCount(); ++i) benchmark::DoNotOptimize(GetPackageTable(i));
        state.PauseTiming();
        FreePackageTableList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadAllTables)->Unit(benchmark::kMicrosecond);

// Plain reads into one buffer.
void BM_PlainReadTables(benchmark::State& state) {
    // 64 KB takes a whole table of about 10 KB in one read.
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        for (const std::string& path : TheFolder().tables) {
            int fd = open(path.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(read(fd, buf.data(), buf.size()));
            close(fd);
        }
    }
}
BENCHMARK(BM_PlainReadTables)->Unit(benchmark::kMicrosecond);

// Plain reads, each file into memory of its own kept until all are read, as the tables are.
void BM_PlainReadTablesKept(benchmark::State& state) {
    std::vector<void*> kept;
    for (auto _ : state) {
        for (const std::string& path : TheFolder().tables) {
            int fd = open(path.c_str(), O_RDONLY);
            struct stat st;
            fstat(fd, &st);
            void* p = std::malloc(static_cast<size_t>(st.st_size));
            benchmark::DoNotOptimize(read(fd, p, static_cast<size_t>(st.st_size)));
            close(fd);
            kept.push_back(p);
        }
        state.PauseTiming();
        for (void* p : kept) std::free(p);
        // Without this the next iteration would free the same pointers again.
        kept.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainReadTablesKept)->Unit(benchmark::kMicrosecond);

void BM_PreloadChrLayers(benchmark::State& state) {
    Prepare();
    LoadGameFileData(TheFolder().tree.Internal("game.mvr").c_str());
    CreatePackageTableList();
    ScanPackageTables();
    // Reads the tables before the timing starts, leaving the layers as the work to be measured.
    for (uint32_t i = 0; i < GetPackageTableCount(); ++i) GetPackageTable(i);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PreloadChrLayers());
        state.PauseTiming();
        // Drops the layers untimed, so that the next iteration has to load them again.
        FreeChrLayers();
        state.ResumeTiming();
    }
    FreePackageTableList();
    FreeGameFileData();
}
BENCHMARK(BM_PreloadChrLayers)->Unit(benchmark::kMicrosecond);

void BM_PlainReadItems(benchmark::State& state) {
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        for (const auto& [path, at] : TheFolder().items) {
            int fd = open(path.c_str(), O_RDONLY);
            // The pair holds offset then size, while pread takes size then offset.
            benchmark::DoNotOptimize(pread(fd, buf.data(), at.second, at.first));
            close(fd);
        }
    }
}
BENCHMARK(BM_PlainReadItems)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
