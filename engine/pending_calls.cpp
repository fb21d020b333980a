// Stand-ins for the parameter-command handlers until they are built: they change nothing.
#include "engine/interpreter.h"
#include "engine/param_commands.h"

int CmdSwitchParam(const uint8_t*) { return EVRET_NEXT; }
int CmdNumberParam(const uint8_t*) { return EVRET_NEXT; }
int CmdStringParam(const uint8_t*) { return EVRET_NEXT; }
int CmdDateParam(const uint8_t*) { return EVRET_NEXT; }
int CmdTimeParam(const uint8_t*) { return EVRET_NEXT; }
int CmdCounterParam(const uint8_t*) { return EVRET_NEXT; }
int CmdMemoParam(const uint8_t*) { return EVRET_NEXT; }
