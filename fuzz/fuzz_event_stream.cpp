// An event command stream from arbitrary bytes, run by the interpreter on the main task for a few
// frames, with key presses now and then. Event 1 (a plain event with labels 0-3) and event 2 (an
// appointment conversation calling event 1) are there to be jumped to, called or run in parallel.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine_hooks.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/message_box.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// An event record: header, then the stream (or settings), padded to 4 bytes.
std::vector<uint8_t> Record(uint32_t event, uint16_t kind, const uint8_t* body, size_t size) {
    std::vector<uint8_t> r;
    Put32(r, 0);
    Put32(r, 20);
    Put16(r, kind);
    Put16(r, 0);
    Put32(r, event);
    Put32(r, 0);
    r.insert(r.end(), body, body + size);
    while (r.size() % 4) r.push_back(0);
    const uint32_t total = static_cast<uint32_t>(r.size());
    std::memcpy(r.data(), &total, 4);
    return r;
}

std::vector<uint8_t> Event1() {
    std::vector<uint8_t> s;
    for (uint32_t label = 0; label < 4; ++label) {
        Put16(s, 0x1062);
        Put16(s, 8);
        Put32(s, label);
    }
    Put16(s, 0x1000);
    Put16(s, 4);
    return Record(1, 0, s.data(), s.size());
}

std::vector<uint8_t> Event2() {
    std::vector<uint8_t> settings(96, 0);
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(&settings[8], &none, 4);
    std::vector<uint8_t> sub;
    Put16(sub, 0x1060);
    Put16(sub, 32);
    sub.resize(sub.size() + 28, 0);
    sub[4] = 0;
    sub[8] = 1;
    Put16(sub, 0x1000);
    Put16(sub, 4);
    for (int i = 0; i < 3; ++i) {
        const uint32_t offset = static_cast<uint32_t>(settings.size()), size = static_cast<uint32_t>(sub.size());
        std::memcpy(&settings[72 + 8 * i], &offset, 4);
        std::memcpy(&settings[76 + 8 * i], &size, 4);
        settings.insert(settings.end(), sub.begin(), sub.end());
    }
    return Record(2, 0x1001, settings.data(), settings.size());
}

int g_nFrame = 0;

const ERRORBOXBRACKET kBracket = {
    [](int) {}, [] {}, [] {}, [](int) {}, [](int32_t code) { return AppExit(code); },
    [] { return g_dwAppExit.load(); }, [](int, const char*, const char*, int, int32_t) {},
};

void SetUpOnce() {
    MessageBoxSetHandler([](const char*, const char*, uint32_t) { return 1; });
    SetErrorBoxBracket(&kBracket);
    ENGINEHOOKS hooks{};
    hooks.lpfnIsKeyPressed = [](uint32_t slot) -> uint32_t { return (g_nFrame + slot) % 3 == 0; };
    SetEngineHooks(hooks);
    CreateWorkBuffers();
    CreatePlayData();
    for (VBUFFER& gen : g_GenEventBuffers) CreateBuffer(&gen, 512 * 1024, 0, 0, 8 * 1024 * 1024);
    CreateBuffer(&g_GameDataBlock[GF_BLOCK_EVT_EVT], 64 * 1024, 0, 0, 8 * 1024 * 1024);
    CreateTaskBuffers();
}

void StepTask() {
    TASK* t = g_lpActiveTask;
    if (TASK_FRAME* top = GetTopFrame(t); top != nullptr && top->dwKind == TASKFRAME_EVENT) PollKeyTrigger();
    if (t->dwState == TASKST_WAIT) {
        if (t->wWaitCount != 0) {
            t->wWaitCount -= 1;
            return;
        }
        t->dwState = TASKST_EVENT;
    }
    if (t->dwState == TASKST_EVENTSTART) t->dwState = TASKST_EVENT;
    if (t->dwState != TASKST_EVENT) return;
    // An author's loop without a wait (a jump back, a slot restarting itself) runs on for ever in
    // the game too; the step is cut here so the fuzzer goes on.
    for (int calls = 0; calls < 20000; ++calls) {
        const int r = ExecuteEventCommand();
        if (r != EVRET_NEXT && r != EVRET_STARTED && r != EVRET_PUMP) return;
        t->dwState = TASKST_EVENT;
        if (t != g_lpMainTask && !IsTaskInUse(t)) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size > 65536) return 0;
    ResetAppExitForTest();
    SeedRandom(static_cast<uint32_t>(size));
    VBUFFER* events = &g_GameDataBlock[GF_BLOCK_EVT_EVT];
    ClearBuffer(events);
    std::vector<std::vector<uint8_t>> items = {Record(0, 0, data, size), Event1(), Event2()};
    for (const auto& item : items) {
        ReserveBuffer(events, static_cast<uint32_t>(item.size()));
        std::memcpy(events->lpBase + events->dwUsed, item.data(), item.size());
        events->dwUsed += static_cast<uint32_t>(item.size());
        events->dwCount += 1;
    }
    InitTasks();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    if (PLAYDATA* play = GetPlayData()) play->dwPlayMode = size % 3;
    JumpEvent(0, -1, 0);
    for (g_nFrame = 0; g_nFrame < 8 && g_dwAppExit.load() == 0; ++g_nFrame) {
        SelectMainTask();
        do {
            StepTask();
        } while (SelectNextTask());
    }
    return 0;
}
