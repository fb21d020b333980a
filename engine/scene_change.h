// Screen transitions and prepared scene changes from the event commands, and the capture of the
// current scene into a system surface.
#pragma once

#include <cstdint>

// Draws the current scene without the mouse cursor onto the back buffer (nothing presented, the
// ordering table and primitive memory emptied after) and copies it into system surface 0-3.
void CaptureSceneChange(uint32_t dwSurface);
