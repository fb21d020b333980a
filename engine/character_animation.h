// The eye, mouth and walk animations of a shown character, switched on and off by the commands.
#pragma once

#include <cstdint>

void SetEyeAnimation(uint32_t dwCharacter, int bOn);
void SetMouthAnimation(uint32_t dwCharacter, int bOn);
void SetWalkAnimation(uint32_t dwCharacter, int bOn);
