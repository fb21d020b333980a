// The scene drawn once into the snapshot that screens show behind them, the snapshot's own
// handler, and the one-line caption windows of the screens.
#pragma once

#include <cstdint>

struct ACTWALK;

// Draws the scene once without the cursor and the message text (without the part groups too with
// bHideParts) and clears the table; with bCopy the back buffer goes into system surface 2, darkened
// to half brightness with bDarken.
void RedrawAllActions(int bCopy, int bDarken, int bHideParts);
// The same through the capture variant of the walk, copied into system surface 2.
void RenderProfileSnapshot();
// The snapshot handler: the system surface named by its key (0-3) over the whole screen in slot 1.
void ActBgSnapshot(ACTWALK* lpWalk);
// A text window with the key holding one centred line, at the top (y 24) or the bottom (y 432).
int ShowCaptionItem(uint16_t wKey, const char* lpText, int bTop);
