// Screen transitions and the keeping of system surfaces across a display switch, reached through
// stand-ins until they are built (see foundation/standins.h).
#pragma once

void DrawScreenTransition(const void* lpSetting);
void SaveSystemSurfaces();
void RestoreSystemSurface();
void RestoreSurfaceCopies();
// Per-file tables of the game preparation.
int InitTilePool();
void FreeTilePool();
int InitSurfaceCopies();
void FreeSurfaceCopies();
int CreateTransitionMasks();
int LoadTransitionMasks();
void FreeTransitionMasks();
