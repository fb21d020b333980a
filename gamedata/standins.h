// Game preparation and release, the save and load dialogs and the character packages, reached
// through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include "foundation/buffer.h"

// The appointments (16-byte records, room for 256), made by the game preparation; declared here
// until that lands.
extern VBUFFER g_Appointments;

int GameInitial();
void ReleaseGame(int bFreeAll);
int CreatePackageTableList();
void FreePackageTableList();
void InitPackageFolders();
void ScanPackageTables();
