/*
 * Steps through an event's command records, checking the sizes found in the data before a pointer
 * moves by them. EventRecordEnd gives the bound that a CMDCURSOR carries as lpEnd, and NextCommand
 * has CheckedRecordSize test the current record against it. A failed check calls ReportBrokenEvent
 * and then returns null or 0.
 */
#include "engine/task_stream.h"

#include "foundation/error_report.h"
#include "gamedata/evcmd.h"

void ReportBrokenEvent(const char* lpDetail) {
    ErrorExit(ERRID_GAMEFILEBROKEN, lpDetail ? lpDetail : "GF_BLOCK_EVT_EVT", "");
}

const uint8_t* EventRecordEnd(const uint8_t* lpEvent) {
    if (lpEvent == nullptr) return nullptr;
    const uint32_t dwSize = LoadU32(lpEvent);
    if (dwSize < EVENT_RECORD_MIN) {
        ReportBrokenEvent();
        return nullptr;
    }
    return lpEvent + dwSize;
}

uint32_t CheckedRecordSize(const uint8_t* p, const uint8_t* lpEnd) {
    if (p == nullptr || lpEnd == nullptr || p >= lpEnd || lpEnd - p < 4) {
        ReportBrokenEvent();
        return 0;
    }
    const uint32_t dwSize = LoadU16(p + 2);
    if (dwSize < 4 || dwSize > static_cast<uint64_t>(lpEnd - p)) {
        ReportBrokenEvent();
        return 0;
    }
    return dwSize;
}

int CheckRecordTableSize(const uint8_t* p) {
    const CMDINFO* info = GetCommandInfo(CommandCode(p));
    if (info != nullptr && LoadU16(p + 2) < info->dwSize) {
        ReportBrokenEvent();
        return 0;
    }
    return 1;
}

int NextCommand(CMDCURSOR* c) {
    const uint32_t dwSize = CheckedRecordSize(c->lpCommand, c->lpEnd);
    if (dwSize == 0) return 0;
    // The step may land exactly on lpEnd, and a further call there reports a broken event.
    c->lpCommand += dwSize;
    c->dwIndex += 1;
    return 1;
}
