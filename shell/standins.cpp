// Menus, modal brackets and text-entry brackets are not built yet: their calls
// reach these stand-ins (see foundation/standins.h). The modal bracket pauses the frame timer, so
// that the time of a box or dialog is not made up afterwards.
#include "display/frame_timer.h"
#include "foundation/standins.h"
#include "shell/shell_state.h"

int g_bInDialog = 0;
int g_bSaveEnabled = 0;
int g_bLoadEnabled = 0;

void BeginModal() {
    StandInCalled("menus and modal brackets", "BeginModal");
    PauseFrameTimer();
}
void EndModal() {
    StandInCalled("menus and modal brackets", "EndModal");
    ResumeFrameTimer();
}
void UpdateMenus() { StandInCalled("menus and modal brackets", "UpdateMenus"); }
void SelectCDDriveMenu(uint32_t) { StandInCalled("menus and modal brackets", "SelectCDDriveMenu"); }
void SetImeWindowPos() { StandInCalled("text-entry brackets", "SetImeWindowPos"); }
void CancelImeComposition() { StandInCalled("text-entry brackets", "CancelImeComposition"); }
void ToggleDebugWindow() { StandInCalled("debug window", "ToggleDebugWindow"); }
