#include "display/standins.h"

#include "foundation/standins.h"

void DrawScreenTransition(const void*) { StandInCalled("screen transitions", "DrawScreenTransition"); }
void SaveSystemSurfaces() { StandInCalled("system surfaces", "SaveSystemSurfaces"); }
void RestoreSystemSurface() { StandInCalled("system surfaces", "RestoreSystemSurface"); }
void RestoreSurfaceCopies() { StandInCalled("system surfaces", "RestoreSurfaceCopies"); }
