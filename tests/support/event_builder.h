// Command records for the engine tests, written into the game-file builder's Command form with the
// offsets of the command table: labels, jumps, key triggers, parallel events, branch words and the
// number operations that serve as a trail of which commands ran.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/gamefile_builder.h"

namespace evb {

using gamefile::Command;
using gamefile::Condition;

// The number variable that carries the trail, and the one the tests read as their counter.
inline constexpr uint32_t kTrailVar = 1000;
inline constexpr uint32_t kCounterVar = 1001;

Command Label(uint32_t id);
Command Comment();
Command End();
// 0x1060: mode at 4, flags at 5, event at 8, label at 20.
Command Jump(uint8_t mode, uint32_t event, int32_t label, uint8_t flags = 0);
// 0x1060 with flag bit 0: the event number is the number variable's value minus one.
Command JumpByVariable(uint8_t mode, uint32_t variable, int32_t label);
Command KeyTrigger(int32_t label, uint16_t slot, uint16_t count);
Command RunParallel(int32_t slot, uint32_t event);
Command StopParallel(int32_t slot);
// A record of any code with the builder's size (or the one given) and zero arguments.
Command Raw(uint16_t code, uint16_t size = 0);

// Scene changes, waits and timers.
// 0x1720: colour at 4, transition word at 8, direction word at 10, frames at 14.
Command ScreenTransition(uint16_t word, uint16_t frames, uint32_t colour = 0, uint16_t direction = 0);
Command PrepareSceneChange(uint16_t word, uint16_t frames, uint16_t direction = 0);  // 0x1730
Command ExecuteSceneChange();                                                      // 0x1731
Command ViewArea(uint16_t frames, int16_t left, int16_t top, int16_t right, int16_t bottom);  // 0x1740
Command Wait(uint16_t frames, uint8_t skippable);                                  // 0x1010
Command ScreenEffect(uint16_t code, uint16_t frames, uint32_t value = 0);           // 0x1710
Command ResetTimer(uint16_t timer);                                                // 0x1F10
Command TimerWait(uint16_t timer, uint32_t ms);                                    // 0x1F11

// Number operation on a variable: op 0x80 set, 0x81 add, 0x83 mul with a constant.
Command NumberOp(uint32_t variable, uint8_t op, int32_t value);
// Trail probe: the trail becomes trail * 10 + digit (two commands).
std::vector<Command> Probe(int digit);

// Branch words: kind 0x0000 conditions, 0x0100 switch, 0x0200 number, 0x0300 probability,
// 0x1000 choice, 0x1100 click.
Command BranchBegin(uint16_t kind, uint16_t timeLimit = 0);
Command BranchArm(uint16_t kind, uint8_t arm, const Condition& c = {});
Command ChoiceArm(uint8_t arm, uint32_t textId, const Condition& c = {});
Command ClickArm(uint8_t arm, int16_t left, int16_t top, int16_t right, int16_t bottom);
Command BranchEnd(uint16_t kind);

// Conditions: a probability below the bound (kind 0x90, constant right operand) and one that
// never holds (0xFF).
Condition Probability(int32_t bound);
Condition Never();
// The number variable is below the constant (kind 0x23).
Condition NumberBelow(uint32_t variable, int32_t value);
Condition Always();

// An event from pieces: commands and command lists concatenated in order.
struct Seq {
    std::vector<Command> commands;
    Seq& operator<<(const Command& c);
    Seq& operator<<(const std::vector<Command>& cs);
};
gamefile::Event Plain(const Seq& s, const std::string& name = "");

// A simple event of kind 0x1001 (appointment conversation) whose three sub-lists hold the given
// commands; the success condition decides between sub-lists 2 and 3 (default: holds).
gamefile::Event Appointment(const Seq& first, const Seq& success, const Seq& failure,
                            const Condition& condition = {});

// A seed whose first draw gives the percent (0..99); the seed's second draw, for counting draws.
uint32_t SeedForPercent(int32_t percent);
int32_t SecondDraw(uint32_t seed);

// A game with the trail and counter variables and the given events.
gamefile::Builder TrailGame();

}  // namespace evb
