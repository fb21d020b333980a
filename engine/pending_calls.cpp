/*
 * Fixed answers for the calls declared in pending_calls.h. A condition holds when it is null or of
 * kind 0, the parameter commands return EVRET_NEXT without reading their record, and the
 * simple-event calls give an empty label and 0.
 */
#include "engine/pending_calls.h"

#include "engine/interpreter.h"

int CheckCondition(const CONDITION* c, int32_t, const VBUFFER*, uint32_t) { return c == nullptr || c->byKind == 0; }
int CmdSwitchParam(const uint8_t*) { return EVRET_NEXT; }
int CmdNumberParam(const uint8_t*) { return EVRET_NEXT; }
int CmdStringParam(const uint8_t*) { return EVRET_NEXT; }
int CmdDateParam(const uint8_t*) { return EVRET_NEXT; }
int CmdTimeParam(const uint8_t*) { return EVRET_NEXT; }
int CmdCounterParam(const uint8_t*) { return EVRET_NEXT; }
int CmdMemoParam(const uint8_t*) { return EVRET_NEXT; }
const char* GetSimpleEventLabel(uint32_t) { return ""; }
uint32_t GetSimpleEventSize(const uint8_t*) { return 0; }
uint32_t ExpandSimpleEvent(uint8_t*, uint8_t*, uint32_t, uint32_t) { return 0; }
