// Save-file action records: cut into 340-byte records, restored into the pool, then three walks of
// each variant with the real handlers, each walk's table drawn onto a real back buffer. The system
// pictures (the flash cards and the weather sheets) are there as in the program.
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
#include "presentation/picture_slot.h"
#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    static std::vector<PICTURE_SLOT> systemSlots(PICSLOT_SYSTEM_COUNT);
    static RENDERHOOKS hooks;
    if (!FuzzDisplayUp(32)) return 0;
    if (!ready) {
        CreateActionPool();
        g_lpSystemPictureSlots = systemSlots.data();
        hooks = GetRenderHooks();
        hooks.lpfnGetSlotSurfaces = GetSlotSurfaces;
        SetRenderHooks(&hooks);
        ready = true;
    }
    InitActionList();
    CreateAction(ACTST_CURSOR);
    uint32_t count = static_cast<uint32_t>(size / ACTION_SIZE);
    std::vector<uint8_t> exact(data, data + static_cast<size_t>(count) * ACTION_SIZE);
    if (RestoreActionRecords(exact.data(), count) == 0) {
        for (auto walk : {ExecuteAllActions, ExecuteAllInputActions, ExecuteAllCaptureActions})
            for (int frame = 0; frame < 3; ++frame) {
                walk();
                DrawOTag(g_OrderTable, 0);
            }
        DeleteAllActions();
    }
    return 0;
}
