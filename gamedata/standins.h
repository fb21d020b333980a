// The save and load dialogs and the character packages, reached
// through stand-ins until they are built (see foundation/standins.h).
#pragma once

int CreatePackageTableList();
void FreePackageTableList();
void InitPackageFolders();
void ScanPackageTables();
// The action store of the save file (the game preparation's table).
int CreateActionSave();
void FreeActionSave();
