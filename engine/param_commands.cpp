// The parameter commands: the target reference and the operation part go to the operation of the
// command's value type.
#include "engine/param_commands.h"

#include <cstring>

#include "engine/interpreter.h"
#include "gamedata/evcmd.h"
#include "gamedata/param_ops.h"

namespace {

using EXECUTEPARAMOP = void (*)(const PARAMREF* lpTarget, const PARAMOPREC* lpOp);

// Copies the two parts out of the record (a command may lie at any byte of its event).
int RunParamCommand(const uint8_t* lpCommand, EXECUTEPARAMOP lpfnOperation) {
    if (lpCommand == nullptr) return EVRET_NEXT;
    uint16_t wSize;
    std::memcpy(&wSize, lpCommand + 2, 2);
    if (wSize < sizeof(PARAMCMD)) return EVRET_NEXT;
    PARAMREF target;
    PARAMOPREC op;
    std::memcpy(&target, lpCommand + offsetof(PARAMCMD, target), sizeof target);
    std::memcpy(&op, lpCommand + offsetof(PARAMCMD, op), sizeof op);
    lpfnOperation(&target, &op);
    return EVRET_NEXT;
}

}  // namespace

int CmdSwitchParam(const uint8_t* lpCommand) { return RunParamCommand(lpCommand, ExecuteSwitchParamOp); }
int CmdNumberParam(const uint8_t* lpCommand) { return RunParamCommand(lpCommand, ExecuteNumberParamOp); }
int CmdStringParam(const uint8_t* lpCommand) { return RunParamCommand(lpCommand, ExecuteStringParamOp); }
int CmdDateParam(const uint8_t* lpCommand) { return RunParamCommand(lpCommand, ExecuteDateParamOp); }
int CmdTimeParam(const uint8_t* lpCommand) { return RunParamCommand(lpCommand, ExecuteTimeParamOp); }
int CmdCounterParam(const uint8_t* lpCommand) { return RunParamCommand(lpCommand, ExecuteCounterParamOp); }
int CmdMemoParam(const uint8_t* lpCommand) { return RunParamCommand(lpCommand, ExecuteMemoParamOp); }
