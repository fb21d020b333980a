// Screen transitions and the keeping of system surfaces across a display switch, reached through
// stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

#include "platform/display_device.h"

void DrawScreenTransition(const void* lpSetting);
void RestoreSurfaceCopies();
// Per-file tables of the game preparation.
int InitTilePool();
void FreeTilePool();
int InitSurfaceCopies();
void FreeSurfaceCopies();
// The tile pool of the textured path: until built it holds nothing and its creation succeeds.
int InitTilePool();
void FreeTilePool();
