#include "gamedata/standins.h"

#include "foundation/standins.h"

VBUFFER g_Appointments;

// Fails, so that start-up ends through the shutdown list.
int GameInitial() {
    StandInCalled("game preparation", "GameInitial");
    return 0;
}
void ReleaseGame(int) { StandInCalled("game release", "ReleaseGame"); }
int CreatePackageTableList() {
    StandInCalled("character packages", "CreatePackageTableList");
    return 1;
}
void FreePackageTableList() { StandInCalled("character packages", "FreePackageTableList"); }
void InitPackageFolders() { StandInCalled("character packages", "InitPackageFolders"); }
void ScanPackageTables() { StandInCalled("character packages", "ScanPackageTables"); }
