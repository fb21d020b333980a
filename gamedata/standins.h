// The action store of the save file, reached through a stand-in until it is built (see
// foundation/standins.h).
#pragma once

// The action store of the save file (the game preparation's table).
int CreateActionSave();
void FreeActionSave();
