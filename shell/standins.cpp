// The input-method position is not built yet: its calls reach these stand-ins (see
// foundation/standins.h).
#include "foundation/standins.h"
#include "shell/shell_state.h"

void SetImeWindowPos() { StandInCalled("text-entry brackets", "SetImeWindowPos"); }
void CancelImeComposition() { StandInCalled("text-entry brackets", "CancelImeComposition"); }
