#include "presentation/standins.h"

#include "foundation/standins.h"

uint8_t g_byInputMode = 0;
int g_bTextSkip = 0;

int HitTestWidgetActions(uint16_t) {
    StandInCalled("system panel widgets", "HitTestWidgetActions");
    return 0;
}
int AdvanceBacklogPosition() {
    StandInCalled("message pages", "AdvanceBacklogPosition");
    return 0;
}
int IsBacklogPageContinued() {
    StandInCalled("message pages", "IsBacklogPageContinued");
    return 0;
}
void ResetBacklogPosition() { StandInCalled("message pages", "ResetBacklogPosition"); }
void FinishMessagePage() { StandInCalled("message pages", "FinishMessagePage"); }
int IsMessagePageDone() {
    StandInCalled("message pages", "IsMessagePageDone");
    return 1;
}
void RedrawAllActions(int, int, int) { StandInCalled("screen redraw", "RedrawAllActions"); }
void ClearCursorOverride() { StandInCalled("cursor override", "ClearCursorOverride"); }
void SetCursorOverride(int) { StandInCalled("cursor override", "SetCursorOverride"); }
void BeginTextInput(int, int) { StandInCalled("text entry", "BeginTextInput"); }
void EndTextInput() { StandInCalled("text entry", "EndTextInput"); }
void OnInputCaretTimer() { StandInCalled("text entry", "OnInputCaretTimer"); }
void OnInputChar(uint64_t) { StandInCalled("text entry", "OnInputChar"); }
const void* GetChrViewRecord(uint32_t) {
    StandInCalled("character views", "GetChrViewRecord");
    return nullptr;
}
void ReleaseChrViewPictures(uint32_t) { StandInCalled("character views", "ReleaseChrViewPictures"); }
void BuildChrViewPictures(PICTURE_SLOT*, uint32_t, uint32_t) {
    StandInCalled("character views", "BuildChrViewPictures");
}
void ResetChrViewStatus(uint32_t) { StandInCalled("character views", "ResetChrViewStatus"); }
void ResetAllChrViews() { StandInCalled("character views", "ResetAllChrViews"); }
void ResetChrView(uint32_t) { StandInCalled("character views", "ResetChrView"); }
void InvalidateIconSheetColours() { StandInCalled("message icon sheets", "InvalidateIconSheetColours"); }
