#include "display/standins.h"

#include "foundation/standins.h"

void DrawScreenTransition(const void*) { StandInCalled("screen transitions", "DrawScreenTransition"); }
void SaveSystemSurfaces() { StandInCalled("system surfaces", "SaveSystemSurfaces"); }
void RestoreSystemSurface() { StandInCalled("system surfaces", "RestoreSystemSurface"); }
void RestoreSurfaceCopies() { StandInCalled("system surfaces", "RestoreSurfaceCopies"); }

// The per-file tables of the game preparation that wait for the tile pool, the surface copies and
// the transition masks: they succeed.
int InitTilePool() {
    StandInCalled("tile pool", "InitTilePool");
    return 1;
}
void FreeTilePool() { StandInCalled("tile pool", "FreeTilePool"); }
int InitSurfaceCopies() {
    StandInCalled("surface copies", "InitSurfaceCopies");
    return 1;
}
void FreeSurfaceCopies() { StandInCalled("surface copies", "FreeSurfaceCopies"); }
int CreateTransitionMasks() {
    StandInCalled("transition masks", "CreateTransitionMasks");
    return 1;
}
int LoadTransitionMasks() {
    StandInCalled("transition masks", "LoadTransitionMasks");
    return 1;
}
void FreeTransitionMasks() { StandInCalled("transition masks", "FreeTransitionMasks"); }
