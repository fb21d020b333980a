// Game preparation and release, the save and load dialogs and the character packages, reached
// through stand-ins until they are built (see foundation/standins.h).
#pragma once

int GameInitial();
void ReleaseGame(int bFreeAll);
int SaveGameDialog();
int LoadGameDialog();
int CreatePackageTableList();
void FreePackageTableList();
void InitPackageFolders();
void ScanPackageTables();
