// Generated-event copies: the commands of a simple event written behind a 20-byte header at the end
// of the active task's generated-event buffer.
#include <cstring>

#include "gamedata/simple_event.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "gamedata/gamefile.h"

// Lays the commands out like an ordinary event record, so GetScript can walk them. Every failure
// returns nullptr before dwUsed moves, leaving earlier copies in place.
const uint8_t* ExpandGeneratedEvent(uint32_t dwEvent, uint32_t* lpSize) {
    if (lpSize) *lpSize = 0;
    uint32_t dwLength = 0;
    uint8_t* record = GetBlockItem(&g_GameDataBlock[GF_BLOCK_EVT_EVT], dwEvent, &dwLength);
    VBUFFER* b = GetTaskGenBuffer(g_lpActiveTask);
    if (record == nullptr || dwLength < EVENT_RECORD_MIN || b == nullptr || b->lpBase == nullptr) return nullptr;
    const uint32_t dwCommands = GetSimpleEventSize(record);
    if (dwCommands == 0) return nullptr;
    // Summed in 64 bits so that a very large command size cannot wrap round and pass the limit
    // test below.
    const uint64_t qwTotal = static_cast<uint64_t>(dwCommands) + GENEVENT_HEAD_SIZE;
    if (qwTotal + b->dwUsed > b->dwReserved) return nullptr;
    const uint32_t dwTotal = static_cast<uint32_t>(qwTotal);
    if (!ReserveBuffer(b, dwTotal)) return nullptr;
    uint8_t* copy = b->lpBase + b->dwUsed;
    std::memset(copy, 0, dwTotal);
    const auto* head = reinterpret_cast<const EVTRECORDHEAD*>(record);
    GENEVENTHEAD h{};
    h.dwSize = dwTotal;
    h.dwScriptOffset = GENEVENT_HEAD_SIZE;
    // Marks the copy as already expanded; the original kind stays in the stored record.
    h.wSimpleKind = 0;
    h.wUnused10 = head->wUnused10;
    h.dwEvent = head->dwEvent;
    h.dwUnused16 = head->dwUnused16;
    std::memcpy(copy, &h, sizeof h);
    if (ExpandSimpleEvent(record, copy + GENEVENT_HEAD_SIZE, dwEvent, dwCommands) == 0) return nullptr;
    // Counted only after the expansion succeeded, which makes this copy the last in the buffer.
    b->dwUsed += dwTotal;
    if (lpSize) *lpSize = dwTotal;
    return copy;
}
