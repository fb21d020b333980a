// The input-method position and the debug window are not built yet: their calls reach these
// stand-ins (see foundation/standins.h). The debug window reports itself hidden.
#include "foundation/standins.h"
#include "shell/shell_state.h"

void SetImeWindowPos() { StandInCalled("text-entry brackets", "SetImeWindowPos"); }
void CancelImeComposition() { StandInCalled("text-entry brackets", "CancelImeComposition"); }
void ShowDebugWindow() { StandInCalled("debug window", "ShowDebugWindow"); }
int IsDebugWindowVisible() { return 0; }
void CreateDebugWindow() { StandInCalled("debug window", "CreateDebugWindow"); }
void HideDebugWindow() { StandInCalled("debug window", "HideDebugWindow"); }
void DestroyDebugWindow() { StandInCalled("debug window", "DestroyDebugWindow"); }
