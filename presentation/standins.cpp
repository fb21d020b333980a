#include "presentation/standins.h"

#include <cstdio>

#include "foundation/cp936.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "presentation/picture_slot.h"

int g_bTextSkip = 0;

int HitTestWidgetActions(uint16_t) {
    StandInCalled("system panel widgets", "HitTestWidgetActions");
    return 0;
}
void RedrawAllActions(int, int, int) { StandInCalled("screen redraw", "RedrawAllActions"); }
void RenderProfileSnapshot() { StandInCalled("screen redraw", "RenderProfileSnapshot"); }
char* FormatSpotName(int32_t nSpot, char* lpBuffer, uint32_t dwSize) {
    StandInCalled("map spot names", "FormatSpotName");
    if (lpBuffer && dwSize) {
        std::snprintf(lpBuffer, dwSize, "%s", nSpot == -2 ? "＜月历＞"_cp936 : "未设定"_cp936);
    }
    return lpBuffer;
}
void ClearCursorOverride() { StandInCalled("cursor override", "ClearCursorOverride"); }
void SetCursorOverride(int) { StandInCalled("cursor override", "SetCursorOverride"); }

// The per-file tables of the game preparation that wait for the picture slots, the message text and
// the characters: they succeed.
int CreatePictureUseFlags() {
    StandInCalled("picture slots", "CreatePictureUseFlags");
    return 1;
}
void FreePictureUseFlags() { StandInCalled("picture slots", "FreePictureUseFlags"); }
void ReleaseChrViewPictures(uint32_t) { StandInCalled("character views", "ReleaseChrViewPictures"); }
void BuildChrViewPictures(PICTURE_SLOT*, uint32_t, uint32_t) {
    StandInCalled("character views", "BuildChrViewPictures");
}
void ResetAllChrViews() { StandInCalled("character views", "ResetAllChrViews"); }
void ResetChrView(uint32_t) { StandInCalled("character views", "ResetChrView"); }
const char* GetSpotName(int32_t) {
    StandInCalled("map spots", "GetSpotName");
    return "";
}

PICTURE_SLOT* AcquireChrViewPicture(uint32_t, uint32_t, uint32_t, uint32_t) {
    StandInCalled("characters", "AcquireChrViewPicture");
    return nullptr;
}
