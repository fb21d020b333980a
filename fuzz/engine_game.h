// A small game held in memory for the engine's fuzz targets: the events block with event 0 taken
// from the input, event 1 (a plain event with labels 0-3) and event 2 (an appointment conversation
// whose sub-lists call event 1); the error boxes answer at once; a mini driver steps the tasks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine_hooks.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/message_box.h"
#include "tests/support/task_step.h"

namespace fuzzgame {

inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// An event record: header, then the stream (or settings), padded to 4 bytes.
inline std::vector<uint8_t> Record(uint32_t event, uint16_t kind, const uint8_t* body, size_t size) {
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

inline std::vector<uint8_t> Event1() {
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

inline std::vector<uint8_t> Event2() {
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

inline int g_nFrame = 0;

inline const ERRORBOXBRACKET kBracket = {
    [](int) {}, [] {}, [] {}, [](int) {}, [](int32_t code) { return AppExit(code); },
    [] { return g_dwAppExit.load(); }, [](int, const char*, const char*, int, int32_t) {},
};

inline void SetUpOnce() {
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

// An author's loop without a wait (a jump back, a slot restarting itself) runs on for ever in
// the game too; the step is cut here so the fuzzer goes on.
inline void StepTask() {
    StepActiveTask(20000, [](TASK*) { return ExecuteEventCommand(); });
}

// Makes the events block hold these items in order.
inline void SetEvents(const std::vector<std::vector<uint8_t>>& items) {
    VBUFFER* events = &g_GameDataBlock[GF_BLOCK_EVT_EVT];
    ClearBuffer(events);
    for (const auto& item : items) {
        ReserveBuffer(events, static_cast<uint32_t>(item.size()));
        std::memcpy(events->lpBase + events->dwUsed, item.data(), item.size());
        events->dwUsed += static_cast<uint32_t>(item.size());
        events->dwCount += 1;
    }
}

// Steps the main task and the slots in use for up to n frames.
inline void RunFrames(int n) {
    for (g_nFrame = 0; g_nFrame < n && g_dwAppExit.load() == 0; ++g_nFrame) {
        SelectMainTask();
        do {
            StepTask();
        } while (SelectNextTask());
    }
}

}  // namespace fuzzgame
