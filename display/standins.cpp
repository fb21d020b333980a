/*
 * Reports a screen-transition call by name and draws nothing itself.
 */
#include "display/standins.h"

#include "foundation/standins.h"

void DrawScreenTransition(const void*) { StandInCalled("screen transitions", "DrawScreenTransition"); }

