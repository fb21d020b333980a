#include "engine/character_animation.h"

#include "presentation/action.h"
#include "presentation/chr_display.h"

// The switches of the shown character of that number (none shown: nothing).
void SetEyeAnimation(uint32_t c, int bOn) { SetEyeAnimation(FindChrAction(c), bOn); }
void SetMouthAnimation(uint32_t c, int bOn) { SetMouthAnimation(FindChrAction(c), bOn); }
void SetWalkAnimation(uint32_t c, int bOn) { SetWalkAnimation(FindChrAction(c), bOn); }
