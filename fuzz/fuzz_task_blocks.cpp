// Damaged task blocks: a saved state (the main task two events deep in a generated and a plain
// event, slots 0 and 19 in generated events) is patched by the input, checked as a save file's
// blocks are, restored and run for a few frames. The input is a list of patches of 5 bytes
// {u32 position, u8 value} over the stored main task, the 20 slots, the used bytes of the three
// generated-event buffers in use and their three used sizes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/engine_game.h"

using namespace fuzzgame;

namespace {

constexpr uint32_t kBuffers[3] = {0, 1, 20};

struct Saved {
    std::vector<uint8_t> tasks;               // main task, then the slots
    std::vector<uint8_t> copies[3];           // used bytes of the buffers in use
};

Saved g_Saved;

void Park() {
    std::vector<uint8_t> s;
    Put16(s, 0x1070);
    Put16(s, 8);
    Put32(s, 0);
    Put16(s, 0x1000);
    Put16(s, 4);
    SetEvents({Record(0, 0, s.data(), s.size()), Event1(), Event2()});
    InitTasks();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    JumpEvent(2, -1, 0);
    g_lpMainTask->dwState = TASKST_EVENT;
    for (int i = 0; i < 8 && g_lpMainTask->nStackTop < 1; ++i) ExecuteEventCommand();
    StartAsyncEvent(0, 2);
    StartAsyncEvent(19, 2);
    SaveAllTaskFrames();
    const auto* main = reinterpret_cast<const uint8_t*>(g_lpMainTask);
    g_Saved.tasks.assign(main, main + sizeof(TASK));
    g_Saved.tasks.insert(g_Saved.tasks.end(), g_AsyncTaskBuffer.lpBase, g_AsyncTaskBuffer.lpBase + g_AsyncTaskBuffer.dwUsed);
    for (int i = 0; i < 3; ++i) {
        const VBUFFER& b = g_GenEventBuffers[kBuffers[i]];
        g_Saved.copies[i].assign(b.lpBase, b.lpBase + b.dwUsed);
        if (b.dwUsed == 0) std::abort();  // the fixture lost its copies
    }
    if (g_lpMainTask->nStackTop != 1 || !CheckLoadedTaskBlocks()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), Park(), true);
    (void)once;
    ResetAppExitForTest();
    std::vector<uint8_t> tasks = g_Saved.tasks;
    std::vector<uint8_t> copies[3];
    uint32_t used[3];
    for (int i = 0; i < 3; ++i) {
        copies[i] = g_Saved.copies[i];
        used[i] = static_cast<uint32_t>(copies[i].size());
    }
    const size_t total = tasks.size() + copies[0].size() + copies[1].size() + copies[2].size() + sizeof used;
    for (size_t p = 0; p + 5 <= size; p += 5) {
        uint32_t pos;
        std::memcpy(&pos, data + p, 4);
        size_t at = pos % total;
        const uint8_t value = data[p + 4];
        if (at < tasks.size()) {
            tasks[at] = value;
            continue;
        }
        at -= tasks.size();
        bool done = false;
        for (auto& c : copies) {
            if (at < c.size()) {
                c[at] = value;
                done = true;
                break;
            }
            at -= c.size();
        }
        if (!done) reinterpret_cast<uint8_t*>(used)[at] = value;
    }
    std::memcpy(g_lpMainTask, tasks.data(), sizeof(TASK));
    std::memcpy(g_AsyncTaskBuffer.lpBase, tasks.data() + sizeof(TASK), tasks.size() - sizeof(TASK));
    ClearGenEventBuffers();
    for (int i = 0; i < 3; ++i) {
        VBUFFER& b = g_GenEventBuffers[kBuffers[i]];
        // A stored buffer holds what its stream held; the used size beyond the bytes reads zeros.
        const uint32_t n = used[i] % (64 * 1024);
        ReserveBuffer(&b, n);
        std::memset(b.lpBase, 0, n);
        std::memcpy(b.lpBase, copies[i].data(), std::min<size_t>(n, copies[i].size()));
        b.dwUsed = n;
    }
    if (CheckLoadedTaskBlocks()) {
        RestoreAllTaskFrames();
        RunFrames(4);
    }
    return 0;
}
