// Save-file action records: cut into 340-byte records, restored into the pool, then one walk of each
// variant with the display handlers, each walk's table drawn onto a real back buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "foundation/error_report.h"
#include "gamedata/playdata.h"
#include "platform/message_box.h"
#include "presentation/action.h"
#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        CreateActionPool();
        ready = true;
    }
    if (!FuzzDisplayUp(32)) return 0;
    InitActionList();
    CreateAction(ACTST_CURSOR);
    uint32_t count = static_cast<uint32_t>(size / ACTION_SIZE);
    std::vector<uint8_t> exact(data, data + static_cast<size_t>(count) * ACTION_SIZE);
    if (RestoreActionRecords(exact.data(), count) == 0) {
        ExecuteAllActions();
        DrawOTag(g_OrderTable, 0);
        ExecuteAllInputActions();
        DrawOTag(g_OrderTable, 0);
        ExecuteAllCaptureActions();
        DrawOTag(g_OrderTable, 0);
        DeleteAllActions();
    }
    return 0;
}
