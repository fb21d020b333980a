// Handlers of commands whose work is not built yet. Each steps the task over its command (the
// interpreter has already done so for the handlers that do not step themselves), logs one warning
// line and lets the event go on in the same frame.
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/debug_log.h"
#include "gamedata/evcmd.h"

namespace {

int NotBuiltYet(const uint8_t* lpCommand, int bStep) {
    const uint16_t wCode = CommandCode(lpCommand);
    if (bStep) NextTaskCommand();
    const CMDINFO* info = GetCommandInfo(wCode);
    DebugLog(5, "[WARNING] event command 0x%04X (%s) not built yet, stepped over\n", wCode,
             info && info->lpszName ? info->lpszName : "");
    return EVRET_NEXT;
}

}  // namespace

int CmdStaffCredits(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
