#include "presentation/standins.h"

#include <cstdio>

#include "foundation/cp936.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "presentation/picture_slot.h"

int g_bTextSkip = 0;


// The per-file tables of the game preparation that wait for the picture slots, the message text and
// the characters: they succeed.
int CreatePictureUseFlags() {
    StandInCalled("picture slots", "CreatePictureUseFlags");
    return 1;
}
void FreePictureUseFlags() { StandInCalled("picture slots", "FreePictureUseFlags"); }
