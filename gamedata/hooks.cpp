// The hook record through which the game data reaches the subsystems built on it.
#include "gamedata/hooks.h"

GAMEDATAHOOKS g_GameDataHooks;

GAMEDATAHOOKS SetGameDataHooks(const GAMEDATAHOOKS& hooks) {
    const GAMEDATAHOOKS previous = g_GameDataHooks;
    g_GameDataHooks = hooks;
    return previous;
}

GAMEPREPHOOKS g_GamePrepHooks;

GAMEPREPHOOKS SetGamePrepHooks(const GAMEPREPHOOKS& hooks) {
    const GAMEPREPHOOKS previous = g_GamePrepHooks;
    g_GamePrepHooks = hooks;
    return previous;
}
