#include "presentation/standins.h"

#include "foundation/standins.h"

uint8_t g_byInputMode = 0;
int g_bTextSkip = 0;
VBUFFER g_BacklogPos;
VBUFFER g_Backlog;
VBUFFER g_TextSlotPages[TEXT_SLOT_PAGES];
VBUFFER g_ChrStatus;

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
void AcquireSystemPicture(uint32_t) { StandInCalled("system pictures", "AcquireSystemPicture"); }
TEXTENTRYHOOKS g_TextEntryHooks;
void OnInputCaretTimer() { StandInCalled("text entry", "OnInputCaretTimer"); }
// Until keyboard text entry is built, Enter ends a string input so that its screen can be left;
// every other byte is ignored.
void OnInputChar(uint64_t wParam) {
    StandInCalled("text entry", "OnInputChar");
    if (wParam == 13 && g_byInputMode == 1 && g_TextEntryHooks.lpfnFinishStringInput)
        g_TextEntryHooks.lpfnFinishStringInput();
}
int AsyncLoad_Init() {
    StandInCalled("loader thread", "AsyncLoad_Init");
    return 1;
}
void AsyncLoad_Release() { StandInCalled("loader thread", "AsyncLoad_Release"); }
