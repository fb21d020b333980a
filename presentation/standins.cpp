#include "presentation/standins.h"

#include "media/sound_channel.h"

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
void AsyncLoad_LoadWaveWait(const LOADREF* lpRef) {
    StandInCalled("loader thread", "AsyncLoad_LoadWaveWait");
    if (lpRef && lpRef->type == 2) PreloadSound(lpRef->id);
}
int AsyncLoad_RequestWave(const LOADREF* lpRef, LOADDONE*) {
    StandInCalled("loader thread", "AsyncLoad_RequestWave");
    if (lpRef && lpRef->type == 2) PreloadSound(lpRef->id);
    return 1;
}
int AsyncLoad_RequestReleaseWave(const LOADREF* lpRef, LOADDONE*) {
    StandInCalled("loader thread", "AsyncLoad_RequestReleaseWave");
    if (lpRef && lpRef->type == 2) UnloadSound(lpRef->id);
    return 1;
}
