/*
 * Reports both action-store calls through StandInCalled and creates nothing; CreateActionSave
 * answers 1.
 */
#include "gamedata/standins.h"

#include "foundation/standins.h"

int CreateActionSave() {
    StandInCalled("save file", "CreateActionSave");
    return 1;
}
void FreeActionSave() { StandInCalled("save file", "FreeActionSave"); }
