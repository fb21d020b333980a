#include "gamedata/standins.h"

#include "foundation/standins.h"

// Fails, so that start-up ends through the shutdown list.
int GameInitial() {
    StandInCalled("game preparation", "GameInitial");
    return 0;
}
void ReleaseGame(int) { StandInCalled("game release", "ReleaseGame"); }
int SaveGameDialog() {
    StandInCalled("save dialog", "SaveGameDialog");
    return 0;
}
int LoadGameDialog() {
    StandInCalled("load dialog", "LoadGameDialog");
    return 0;
}
