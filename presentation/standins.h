// Per-file tables and the text-skip switch, reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

// The colours applied to the icon sheets of the message text.
// The text-skip switch (F3).
extern int g_bTextSkip;
// Per-file tables of the game preparation.
int CreatePictureUseFlags();
void FreePictureUseFlags();
