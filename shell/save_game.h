// The shell's side of the save file: what a save gathers and what a load restores across tasks,
// actions, sound, the cursor and the menus.
#pragma once

// Installs the buffers of the higher folders into the block table and the save-file hooks.
void InstallSaveFileHooks();

// Makes the per-game buffers of the save file that no preparation has made yet, with their
// stored layouts; 1 when all exist.
int CreatePlayStateBuffers();
void FreePlayStateBuffers();

void PrepareSaveData();
void RestoreGameAfterLoad();
void SaveActionList();
void RestoreActionList();
