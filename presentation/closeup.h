// Close-ups: snapshots of the display actions on screen, registered per character with a sequence
// number, replayed by the staff roll.
#pragma once

#include <cstddef>
#include <cstdint>

#include "presentation/action.h"

#pragma pack(push, 1)
// One registered snapshot. Native and never stored: the copied states hold no pointer.
struct CLOSEUP {
    uint16_t wCharacter;
    uint16_t wSequence;
    ACTION action;
};
static_assert(sizeof(CLOSEUP) == 344 && offsetof(CLOSEUP, action) == 4);
#pragma pack(pop)

inline constexpr uint32_t CLOSEUP_CHARACTERS = 100;

// 1 + the highest sequence number registered for the character, 0 when none (and for a number
// that no u16 field can hold).
uint32_t NextCloseupNumber(int64_t nCharacter);
// Appends one close-up per background, character, text, picture, screen-effect, weather and
// particle action, in list order, under one new sequence number. Characters 0-99 only.
void RegisterCloseup(int32_t nCharacter);
// Empties the registry: the block is created again with room for 1024 close-ups.
void ClearCloseups();
// The number of registered entries and the n-th of them (NULL outside).
uint32_t GetCloseupCount();
const CLOSEUP* GetCloseup(uint32_t dwIndex);
// 1 for the states a close-up captures.
int IsCloseupState(uint16_t wState);
