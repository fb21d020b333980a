// The event-command interpreter: executes the active task's current command after the command
// table's rules for parallel tasks and scene changes, the key trigger and the branch words; the end
// of an event with the return to its caller; jumps and calls between events; the two restarts.
#pragma once

#include <cstdint>

// Interpreter results.
enum : int {
    EVRET_YIELD = 0,
    EVRET_DISPATCH = 1,
    EVRET_NEXT = 2,
    EVRET_CMDINPUT = 3,
    EVRET_CLOCK = 4,
    EVRET_STARTED = 6,
    EVRET_PUMP = 7,
    EVRET_SCENECHANGE = 8,
};

// Label ids of JumpEvent.
inline constexpr int32_t JUMPLABEL_FIRST = -1;
inline constexpr int32_t JUMPLABEL_END = -2;

int ExecuteEventCommand();
int JumpEvent(uint32_t dwEvent, int32_t nLabel, uint32_t dwMode);
int EventJumpCommand(const uint8_t* lpCommand);
int EventEndCommand(const uint8_t* lpCommand);
int KeyTriggerCommand(const uint8_t* lpCommand);
int StartOver();
int StartFromTitle();
int IsSceneChangePending();
void PollKeyTrigger();

// The command wait: bit 15 of the duration goes on at once (EVRET_NEXT); otherwise the task waits
// duration & 0x7FFF frames in TASKST_WAIT (EVRET_YIELD).
int CommandWait(uint16_t wDuration);
