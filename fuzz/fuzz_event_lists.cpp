// The event tree, groups and schedules from outside, through the loader's check and the list
// building: every listed schedule appears once, in its kind's list, each list is ordered by
// unsigned priority, and every entry lies inside the schedule block.
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "foundation/buffer.h"
#include "foundation/error_report.h"
#include "fuzz/game_file_writer.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"

namespace {

// Aborts instead of using assert, so a broken property ends the run as a crash even in a build
// that defines NDEBUG.
void Check(bool ok) {
    if (!ok) std::abort();
}

// The process id in the name keeps fuzzers running side by side from overwriting each other's
// file.
const std::string& Path() {
    static const std::string path = "/tmp/fuzz_event_lists_" + std::to_string(getpid()) + ".mvr";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs once per process, because the buffers and handlers serve every
    // later input.
    static const bool ready = [] {
        MessageBoxSetHandler([](const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; });
        DebugOutputSetSink([](void*, const char*, std::size_t) {}, nullptr);
        CreateWorkBuffers();
        CreatePlayData();
        return true;
    }();
    (void)ready;
    if (size < 3 || size > (1u << 20)) return 0;
    // Byte 0: tree nodes, byte 1: groups; then the nodes (8 bytes), the groups (28), the schedules (372).
    const size_t nodes = data[0] % 64, groups = data[1] % 64;
    size_t at = 2;
    // Hands out the next n bytes, or only what is left. With 20 input bytes and three nodes, 24
    // bytes are asked for at offset 2 and 18 come back, so the last record can be cut short.
    auto take = [&](size_t n) {
        fuzzfile::Bytes b;
        const size_t k = std::min(n, size - std::min(at, size));
        b.assign(data + at, data + at + k);
        at += k;
        return b;
    };
    std::map<uint32_t, fuzzfile::Block> blocks;
    blocks[GF_BLOCK_EVT_EVTTREE] = fuzzfile::Records(sizeof(EVTTREENODE), take(nodes * sizeof(EVTTREENODE)));
    blocks[GF_BLOCK_EVT_EVTGROUP] = fuzzfile::Records(sizeof(EVTGROUP), take(groups * sizeof(EVTGROUP)));
    // Asking for size bytes always exceeds what remains, so the schedules get the whole rest of
    // the input.
    blocks[GF_BLOCK_EVT_EVTSCHDL] = fuzzfile::Records(sizeof(EVTSCHDL), take(size));
    blocks[GF_BLOCK_EVT_EVT] = fuzzfile::Events(16);
    if (!fuzzfile::Write(Path(), blocks)) return 0;
    ResetFoundationExitRequest();
    if (LoadGameFileData(Path().c_str())) {
        Check(BuildEventLists() == 1);
        const VBUFFER* s = &g_GameDataBlock[GF_BLOCK_EVT_EVTSCHDL];
        // Shared by all the lists, so a schedule that turns up in two different lists fails as
        // well as one repeated within a list.
        std::set<const EVTSCHDL*> seen;
        for (uint32_t k = 0; k < EVTLIST_COUNT; ++k) {
            // Starts at the largest unsigned value, so the first entry of each list passes the
            // order check whatever its priority.
            uint32_t previous = 0xFFFFFFFFu;
            for (uint32_t i = 0; i < GetEventListCount(k); ++i) {
                const EVTSCHDL* e = GetEventListItem(k, i);
                const auto* p = reinterpret_cast<const uint8_t*>(e);
                Check(p >= s->lpBase && p + sizeof(EVTSCHDL) <= s->lpBase + s->dwUsed);
                // A pointer inside the block must also fall on a record boundary, not in the
                // middle of a schedule.
                Check((p - s->lpBase) % s->dwItemSize == 0);
                Check(seen.insert(e).second);
                // List k holds kind k + 1: list 0 holds kind 1.
                Check(GetEventKindInherited(e) == static_cast<int32_t>(k + 1));
                // Compared as unsigned, so an inherited priority of -1 becomes 0xFFFFFFFF and
                // belongs at the front.
                const uint32_t priority = static_cast<uint32_t>(GetEventPriorityInherited(e));
                Check(priority <= previous && GetEventListPriority(k, i) == priority);
                previous = priority;
            }
        }
        // The entries point into the schedule block, so the lists go before the block they refer
        // to.
        FreeEventLists();
    }
    FreeGameFileData();
    std::remove(Path().c_str());
    return 0;
}
