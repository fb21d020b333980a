#include "presentation/standins.h"

#include <cstdio>

#include "foundation/cp936.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "presentation/picture_slot.h"

uint8_t g_byInputMode = 0;
int g_bTextSkip = 0;

TEXTENTRYHOOKS g_TextEntryHooks;
void OnInputCaretTimer() { StandInCalled("text entry", "OnInputCaretTimer"); }
// Until keyboard text entry is built, Enter ends a string input so that its screen can be left;
// every other byte is ignored.
void OnInputChar(uint64_t wParam) {
    StandInCalled("text entry", "OnInputChar");
    if (wParam == 13 && g_byInputMode == 1 && g_TextEntryHooks.lpfnFinishStringInput)
        g_TextEntryHooks.lpfnFinishStringInput();
}

// The per-file tables of the game preparation that wait for the picture slots, the message text and
// the characters: they succeed.
int CreatePictureUseFlags() {
    StandInCalled("picture slots", "CreatePictureUseFlags");
    return 1;
}
void FreePictureUseFlags() { StandInCalled("picture slots", "FreePictureUseFlags"); }
