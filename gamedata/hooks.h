// Calls from the game data into subsystems built on it, installed by the shell at start-up.
// While a hook is not installed its query reports nothing (0, NULL, conditions fail) and its
// reset does nothing.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

struct DISPWORK;

// Kinds of display action asked for by the game-data accessors.
enum : uint32_t {
    GDACTION_PICTURE = 0,
    GDACTION_CHARACTER = 1,
    GDACTION_TEXT = 2,
};

struct GAMEDATAHOOKS {
    // Computed values: write the current value into the slot of dwSize bytes.
    void (*UpdateSystemVariable)(uint32_t dwNumber, void* lpSlot, uint32_t dwSize);
    void (*UpdateSpecialVariable)(uint32_t dwNumber, uint32_t dwCharacter, void* lpSlot, uint32_t dwSize);
    // 1 when all dwCount conditions (40 bytes apart) hold.
    int (*CheckConditions)(const CONDITION* lpConditions, uint32_t dwCount, const VBUFFER* lpStrings,
                           uint32_t dwIgnore);
    int (*IsRestDay)(uint32_t dwDate);
    void (*ClearAppointments)();
    void (*DeleteAllActions)();
    DISPWORK* (*FindAction)(uint32_t dwKind, uint32_t dwKey);
    void (*ClearCloseups)();
    void (*ClearMessageBuffers)();
    void (*ResetChrStatuses)();
    void (*ResetWeather)();
    void (*FreeTaskBuffers)();
};

extern GAMEDATAHOOKS g_GameDataHooks;
// Installs the hooks; returns the previous set.
GAMEDATAHOOKS SetGameDataHooks(const GAMEDATAHOOKS& hooks);
