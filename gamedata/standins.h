// Game preparation and release and the save and load dialogs, reached
// through stand-ins until they are built (see foundation/standins.h).
#pragma once

int GameInitial();
void ReleaseGame(int bFreeAll);
int SaveGameDialog();
int LoadGameDialog();
