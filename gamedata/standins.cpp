#include "gamedata/standins.h"

#include "foundation/standins.h"

int CreatePackageTableList() {
    StandInCalled("character packages", "CreatePackageTableList");
    return 1;
}
void FreePackageTableList() { StandInCalled("character packages", "FreePackageTableList"); }
void InitPackageFolders() { StandInCalled("character packages", "InitPackageFolders"); }
void ScanPackageTables() { StandInCalled("character packages", "ScanPackageTables"); }
int CreateActionSave() {
    StandInCalled("save file", "CreateActionSave");
    return 1;
}
void FreeActionSave() { StandInCalled("save file", "FreeActionSave"); }
