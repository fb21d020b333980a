#include "presentation/standins.h"

#include "foundation/standins.h"

uint8_t g_byInputMode = 0;
int g_bTextSkip = 0;

int HitTestWidgetActions(uint16_t) {
    StandInCalled("system panel widgets", "HitTestWidgetActions");
    return 0;
}
void RedrawAllActions(int, int, int) { StandInCalled("screen redraw", "RedrawAllActions"); }
void ClearCursorOverride() { StandInCalled("cursor override", "ClearCursorOverride"); }
void SetCursorOverride(int) { StandInCalled("cursor override", "SetCursorOverride"); }
void AcquireSystemPicture(uint32_t) { StandInCalled("system pictures", "AcquireSystemPicture"); }
void BeginTextInput(int, int) { StandInCalled("text entry", "BeginTextInput"); }
void EndTextInput() { StandInCalled("text entry", "EndTextInput"); }
void OnInputCaretTimer() { StandInCalled("text entry", "OnInputCaretTimer"); }
void OnInputChar(uint64_t) { StandInCalled("text entry", "OnInputChar"); }
int AsyncLoad_Init() {
    StandInCalled("loader thread", "AsyncLoad_Init");
    return 1;
}
void AsyncLoad_Release() { StandInCalled("loader thread", "AsyncLoad_Release"); }
PICTURE_SLOT* GetPictureSlot(uint32_t) {
    StandInCalled("picture slots", "GetPictureSlot");
    return nullptr;
}
void AcquirePicture(PICTURE_SLOT*, uint32_t, uint32_t, int) { StandInCalled("picture slots", "AcquirePicture"); }
void FitBmpSurface(PICTURE_SLOT*, const uint8_t*, uint32_t, const char*, int) {
    StandInCalled("picture slots", "FitBmpSurface");
}
void FreePictureSlot(PICTURE_SLOT*) { StandInCalled("picture slots", "FreePictureSlot"); }
uint32_t* PictureSlotFlags(PICTURE_SLOT*) {
    StandInCalled("picture slots", "PictureSlotFlags");
    static uint32_t dwNone;
    dwNone = 0xFFFFFFFFu;
    return &dwNone;
}
const char* GetSpotName(int32_t) {
    StandInCalled("map spots", "GetSpotName");
    return "";
}
