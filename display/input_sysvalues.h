// The computed values that game expressions read: system variables from 3400 (appointment today,
// key slots, cursor, title, game and computer date and time) and two character parameters (age,
// appointment today). The parameter store calls these when it hands out such a slot.
#pragma once

#include <cstdint>

// What these values read of parts built above the input state. Installed by the shell; until then
// there is no title.
struct SYSVALUEHOOKS {
    // The 32-byte title field of the game file header (not necessarily terminated), or NULL.
    const char* (*pfnGetTitleField)();
};

void SetSystemValueHooks(const SYSVALUEHOOKS& hooks);

// Writes the current value of variable dwNumber into its slot of dwSize bytes (the size of the
// slot's value type): a value is written only where it fits; other numbers leave the slot alone.
void UpdateSystemVariable(uint32_t dwNumber, void* lpSlot, uint32_t dwSize);
// Likewise for character parameters: the age and the appointment of today.
void UpdateSpecialVariable(uint32_t dwNumber, uint32_t dwCharacter, void* lpSlot, uint32_t dwSize);

// Whole years from the birthday to the date; 0 for a birthday of 0 (no date) or a later one.
int32_t GetAgeOnDate(uint32_t dwBirthday, uint32_t dwDate);
