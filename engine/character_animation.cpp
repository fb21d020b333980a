#include "engine/character_animation.h"

#include "presentation/action.h"

namespace {

ACTCHARACTER* Shown(uint32_t c) { return reinterpret_cast<ACTCHARACTER*>(FindChrAction(c)); }

}  // namespace

void SetEyeAnimation(uint32_t c, int bOn) {
    ACTCHARACTER* a = Shown(c);
    if (!a) return;
    a->byBlink = bOn ? 1 : 0;
    if (!bOn) a->byBlinkCounter = 0;
}

void SetMouthAnimation(uint32_t c, int bOn) {
    ACTCHARACTER* a = Shown(c);
    if (!a) return;
    a->byLips = bOn ? 1 : 0;
    if (!bOn) a->byLipCounter = 0;
}

void SetWalkAnimation(uint32_t c, int bOn) {
    ACTCHARACTER* a = Shown(c);
    if (!a) return;
    a->byBounce = bOn ? 1 : 0;
    if (!bOn) {
        a->nBounceIndex = 0;
        a->byBounceCountdown = 0;
    }
}
