// Calls into the conditions, the parameter commands and the simple-event expansion.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

// Nonzero means the condition holds. In pending_calls.cpp a null pointer or a record of kind 0 is
// enough, and the other three arguments do not affect the answer.
int CheckCondition(const CONDITION* lpCondition, int32_t nPercent, const VBUFFER* lpStrings, uint32_t dwIgnore);
// The handlers take a pointer to the command's record and return an EVRET code.
int CmdSwitchParam(const uint8_t* lpCommand);
int CmdNumberParam(const uint8_t* lpCommand);
int CmdStringParam(const uint8_t* lpCommand);
int CmdDateParam(const uint8_t* lpCommand);
int CmdTimeParam(const uint8_t* lpCommand);
int CmdCounterParam(const uint8_t* lpCommand);
int CmdMemoParam(const uint8_t* lpCommand);
const char* GetSimpleEventLabel(uint32_t dwLabel);
uint32_t GetSimpleEventSize(const uint8_t* lpEvent);
uint32_t ExpandSimpleEvent(uint8_t* lpEvent, uint8_t* lpOutput, uint32_t dwEvent, uint32_t dwOutputSize);
