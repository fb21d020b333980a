// Saving and loading a game in progress: the save-like set (about 1.5 MB used) installed as the
// live buffers of a small game, written by WriteSaveFile through its temporary file, sync and
// rename, and read back by ReadSaveFile with its checks, commit and restore. Yardsticks in the same
// folder: the same bytes written with one write, sync and rename (and once without the sync), and
// the same file read into memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/task.h"
#include "foundation/buffer.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "gamedata/save_file.h"
#include "media/movie.h"
#include "platform/host_path.h"
#include "platform/message_box.h"
#include "presentation/action.h"
#include "presentation/standins.h"
#include "shell/command_line.h"
#include "shell/save_game.h"
#include "tests/support/buffer_sets.h"

namespace {

// The set as the live buffers, adjusted where the load checks need it.
void InstallSet() {
    for (BUFFERSETITEM item : BuildSaveLikeSet()) {
        VBUFFER* live = GetSaveBlockBuffer(item.dwBlock);
        if (!live) continue;
        switch (item.dwBlock) {
            case 35: item = {35, std::vector<uint8_t>(12 * 16, 1), 12, 16, 0}; break;
            case 160: item = {160, std::vector<uint8_t>(400, 2), 100, 4, 0}; break;
            case 80:
            case 81:
                // Stacks emptied: no frame names an event of this small game.
                for (size_t at = 0; at + 15404 <= item.data.size(); at += 15404) {
                    const int32_t empty = -1;
                    std::memcpy(item.data.data() + at + 8, &empty, 4);
                    std::memset(item.data.data() + at, 0, 4);
                    std::memset(item.data.data() + at + 15372, 0, 4);
                }
                break;
            case 112:
                for (size_t at = 0; at + 340 <= item.data.size(); at += 340) std::memset(item.data.data() + at + 4, 0, 12);
                break;
            case 129:
            case 144: case 145: case 146: case 147: case 148: case 149: case 150: case 151: case 152: case 153:
                // One page holding the runs.
                if (!item.data.empty()) {
                    const uint32_t runs = item.dwCount;
                    std::vector<uint8_t> page = item.data;
                    page.insert(page.begin(), 44, 0);
                    const uint32_t size = static_cast<uint32_t>(page.size());
                    std::memcpy(page.data(), &size, 4);
                    std::memcpy(page.data() + 12, &runs, 4);
                    item = {item.dwBlock, page, 0, 0, 0};
                }
                break;
            default: break;
        }
        if (!live->lpBase) CreateBuffer(live, 4096, item.dwFill, item.dwItemSize, 1 << 24);
        ClearBuffer(live);
        ReserveBuffer(live, static_cast<uint32_t>(item.data.size()));
        if (!item.data.empty()) std::memcpy(live->lpBase, item.data.data(), item.data.size());
        live->dwUsed = static_cast<uint32_t>(item.data.size());
        live->dwCount = item.dwCount;
        live->dwItemSize = item.dwItemSize;
        live->dwFill = item.dwFill;
    }
}

struct Game {
    std::string folder, host, internal;
    Game() {
        MessageBoxSetHandler([](const char*, const char*, uint32_t) { return 1; });
        CreateWorkBuffers();
        CreatePlayData();
        CreateTaskBuffers();
        CreateActionPool();
        InitActionList();
        for (VBUFFER* b : {&g_VarData, &g_PlayerData, &g_CharData, &g_VarMemo, &g_PlayerMemo, &g_CharMemo,
                           &g_EventDoneFlags, &g_EventRuntime})
            CreateBuffer(b, 4096, 0, 0, 1 << 24);
        for (VBUFFER& gen : g_GenEventBuffers) CreateBuffer(&gen, 4096, 0, 0, 8 << 20);
        CreatePlayStateBuffers();
        InstallSaveFileHooks();
        std::snprintf(g_szGameFile, sizeof g_szGameFile, "%s", "bench.mvr");
        InstallSet();
        // On the build folder's file system.
        folder = (std::filesystem::current_path() / "bench_save_file.tmp").string();
        std::filesystem::create_directories(folder);
        host = folder + "/a.sav";
        HostPathToInternal(host.c_str(), &internal);
    }
    ~Game() { std::filesystem::remove_all(folder); }
};

Game& TheGame() {
    static Game game;
    return game;
}

std::vector<uint8_t> FileBytes(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_Save(benchmark::State& state) {
    Game& g = TheGame();
    for (auto _ : state) {
        if (!WriteSaveFile(g.internal.c_str())) state.SkipWithError("save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(FileBytes(g.host).size());
}
BENCHMARK(BM_Save)->UseRealTime()->Unit(benchmark::kMillisecond);

// One write of the same bytes, optionally synced, and a rename in the same folder.
void WriteOnce(benchmark::State& state, bool bSync) {
    Game& g = TheGame();
    WriteSaveFile(g.internal.c_str());
    const std::vector<uint8_t> bytes = FileBytes(g.host);
    const std::string temp = g.folder + "/.y.tmp", target = g.folder + "/y.sav";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
        if (bSync) fsync(fd);
        close(fd);
        rename(temp.c_str(), target.c_str());
    }
}
void BM_YardstickWriteSync(benchmark::State& state) { WriteOnce(state, true); }
void BM_YardstickWriteNoSync(benchmark::State& state) { WriteOnce(state, false); }
BENCHMARK(BM_YardstickWriteSync)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickWriteNoSync)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    Game& g = TheGame();
    WriteSaveFile(g.internal.c_str());
    for (auto _ : state) {
        if (!ReadSaveFile(g.internal.c_str())) state.SkipWithError("load refused");
    }
}
BENCHMARK(BM_Load)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_YardstickRead(benchmark::State& state) {
    Game& g = TheGame();
    WriteSaveFile(g.internal.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(FileBytes(g.host));
}
BENCHMARK(BM_YardstickRead)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
