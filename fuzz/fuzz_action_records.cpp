// Save-file action records: cut into 340-byte records, restored into the pool, then one walk of each
// variant with the empty handlers.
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

namespace {
int QuietBox(const char*, const char*, uint32_t) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        MessageBoxSetHandler(QuietBox);
        CreatePlayData();
        CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL);
        CreateActionPool();
        ready = true;
    }
    ResetFoundationExitRequest();
    ResetRenderExitRequest();
    InitActionList();
    CreateAction(ACTST_CURSOR);
    uint32_t count = static_cast<uint32_t>(size / ACTION_SIZE);
    std::vector<uint8_t> exact(data, data + static_cast<size_t>(count) * ACTION_SIZE);
    if (RestoreActionRecords(exact.data(), count) == 0) {
        ExecuteAllActions();
        ExecuteAllInputActions();
        ExecuteAllCaptureActions();
        DeleteAllActions();
    }
    return 0;
}
