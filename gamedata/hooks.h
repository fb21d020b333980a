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
    // 1 when all dwCount conditions (40 bytes apart) hold; nPercent -1 draws one for the list.
    int (*CheckConditions)(const CONDITION* lpConditions, uint32_t dwCount, int32_t nPercent,
                           const VBUFFER* lpStrings, uint32_t dwIgnore);
    void (*DeleteAllActions)();
    DISPWORK* (*FindAction)(uint32_t dwKind, uint32_t dwKey);
    void (*ClearCloseups)();
    void (*ClearMessageBuffers)();
    void (*ResetChrStatuses)();
    void (*FreeTaskBuffers)();
};

extern GAMEDATAHOOKS g_GameDataHooks;
// Installs the hooks; returns the previous set.
GAMEDATAHOOKS SetGameDataHooks(const GAMEDATAHOOKS& hooks);

// The game preparation's calls into the subsystems built on the game data, one member per table
// or call, in the order GameInitial and ReleaseGame make them. A create answers 1 on success; a
// member not installed succeeds and does nothing.
struct GAMEPREPHOOKS {
    // Step 1: the game-file image the shell read (its header first) and the frame counter.
    const uint8_t* (*GetGameFileImage)();
    void (*ResetFrameCounter)();
    // Step 2: the tile pool.
    int (*InitTilePool)();
    // Step 5: the window's title (code page 936).
    void (*SetWindowTitle)(const char* lpszTitle);
    // Step 6: the five picture-slot arrays and the sound cache. A failure is reported by the member
    // itself ("malloc error!" and the exit request, ReportTableAllocFailure).
    int (*CreatePictureSlots)();
    int (*CreateSoundCache)();
    // Step 7.
    int (*CreateActionSave)();
    int (*CreateTransitionMasks)();
    int (*CreatePictureUseFlags)();
    int (*InitMessageBuffers)();
    int (*CreateChrStatus)();      // with ResetChrStatuses
    int (*CreateChrViewStatus)();  // with InitChrViewStatuses
    int (*CreateSoundOrderSave)();
    // Step 8.
    int (*CreatePrimBuffer)();
    int (*CreateActionPool)();
    int (*CreateScratchBlock)();
    int (*CreateCloseupStore)();
    int (*InitSurfaceCopies)();
    void (*ClearOrderingTable)();
    int (*LoadTransitionMasks)();
    int (*PreloadChrLayers)();
    // Step 9: the active task's stack emptied.
    void (*EmptyTaskStack)();
    // Release, step 1: 0 from SetActiveTaskGameOver when there is no active task.
    void (*DeleteActionsButCursor)();
    int (*SetActiveTaskGameOver)();
    void (*ClearParallelTasks)();
    void (*StopAllSoundChannels)();
    void (*UnloadSoundCache)();
    // Release, step 2, in this order.
    void (*FreeSurfaceCopies)();
    void (*FreeActionSave)();
    void (*FreeChrLayers)();
    void (*FreeTransitionMasks)();
    void (*FreePictureUseFlags)();
    void (*FreeMessageBuffers)();
    void (*FreeChrViewStatus)();
    void (*FreeSoundOrderSave)();
    void (*FreePrimBuffer)();
    void (*FreeActionPool)();
    void (*FreeScratchBlock)();
    void (*FreeCloseupStore)();
    void (*FreePictureSlots)();
    void (*FreeSoundCache)();
    void (*FreeChrStatus)();
    void (*FreeTilePool)();
};

extern GAMEPREPHOOKS g_GamePrepHooks;
GAMEPREPHOOKS SetGamePrepHooks(const GAMEPREPHOOKS& hooks);
