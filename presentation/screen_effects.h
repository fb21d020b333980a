// The actions that change the whole screen: the colour effect that passes from one screen effect
// to the next, the shake of the captured screen, and the opening flash of the built-in cards.
#pragma once

#include <cstdint>

struct ACTWALK;

void ActScreenEffect(ACTWALK* lpWalk);
void ActShake(ACTWALK* lpWalk);
void ActFlash(ACTWALK* lpWalk);

// The strength of the effect primitive for the remaining and total frames.
uint8_t GetScreenEffectStrength(uint16_t wRemaining, uint16_t wTotal);
// The shake's offset for its kind and frames.
void GetShakeOffset(uint16_t wKind, uint16_t wTotal, uint16_t wRemaining, int32_t* lpDx, int32_t* lpDy);
// The flash's card (0-3) and alpha for a counter; alpha 0 draws nothing.
void GetFlashFrame(uint16_t wCounter, uint32_t* lpPicture, uint32_t* lpAlpha);
