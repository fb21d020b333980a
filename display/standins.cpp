#include "display/standins.h"

#include "foundation/standins.h"

void DrawScreenTransition(const void*) { StandInCalled("screen transitions", "DrawScreenTransition"); }
void RestoreSurfaceCopies() { StandInCalled("system surfaces", "RestoreSurfaceCopies"); }

// The per-file tables of the game preparation that wait for the tile pool and the surface copies:
// they succeed.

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
