// Handlers of the seven parameter commands (0x1100-0x1105, 0x1107). The interpreter has already
// stepped the task past the command and checked that the record holds its table size; a handler
// hands the target reference (byte 4) and the operation part (byte 20) to the parameter operation
// of its type and returns EVRET_NEXT.
#pragma once

#include <cstdint>

int CmdSwitchParam(const uint8_t* lpCommand);
int CmdNumberParam(const uint8_t* lpCommand);
int CmdStringParam(const uint8_t* lpCommand);
int CmdDateParam(const uint8_t* lpCommand);
int CmdTimeParam(const uint8_t* lpCommand);
int CmdCounterParam(const uint8_t* lpCommand);
int CmdMemoParam(const uint8_t* lpCommand);
