// The save file: a 1364-byte header with the directory of blocks, then one stored buffer per block of
// the play state. Writing replaces the file only once the new one is whole on disk; reading checks
// the whole file in scratch buffers before it replaces anything of the running game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/buffer.h"

inline constexpr uint32_t SAVEFILE_HEADER_SIZE = 1364;
inline constexpr uint32_t SAVEFILE_DIRECTORY_ENTRIES = 256;
inline constexpr uint32_t SAVEFILE_END_ENTRY = 127;  // holds the file's length

struct SAVEFILEHEADER {
    uint32_t dwHeaderSize;  // 1364
    uint8_t abyZero[12];
    char szMagic[16];       // "MIVRA2 SAVEFILE ", no terminator
    char szVersion[16];     // "2001/08/31 Ver. "
    char szTitle[32];       // the game file's title field as it stands
    char szGameName[260];   // the game file's name without folder and extension, zero-padded
    uint32_t dwBlockOffset[SAVEFILE_DIRECTORY_ENTRIES];
};
static_assert(sizeof(SAVEFILEHEADER) == SAVEFILE_HEADER_SIZE, "stored save-file header");
static_assert(offsetof(SAVEFILEHEADER, szMagic) == 16 && offsetof(SAVEFILEHEADER, szVersion) == 32 &&
                  offsetof(SAVEFILEHEADER, szTitle) == 48 && offsetof(SAVEFILEHEADER, szGameName) == 80 &&
                  offsetof(SAVEFILEHEADER, dwBlockOffset) == 340 &&
                  offsetof(SAVEFILEHEADER, dwBlockOffset) + 4 * SAVEFILE_END_ENTRY == 848,
              "stored save-file header offsets");

// One row of the block table, in writing and reading order.
struct SAVEBLOCKLIST {
    VBUFFER* lpBuffer;    // the live buffer (NULL until its owner installs it)
    uint32_t dwBlock;     // directory entry
    const char* lpszName; // named in the broken-file box
};
inline constexpr uint32_t SAVEBLOCK_COUNT = 49;
extern SAVEBLOCKLIST g_SaveBlockList[SAVEBLOCK_COUNT];
// Block 68 (generated-event buffer 20) is absent from the files of older writers.
inline constexpr uint32_t SAVEBLOCK_OPTIONAL = 68;

// Puts a live buffer of a higher folder into the row of the block; 0 for a block not in the table.
int SetSaveBlockBuffer(uint32_t dwBlock, VBUFFER* lpBuffer);
VBUFFER* GetSaveBlockBuffer(uint32_t dwBlock);

// The saved actions: 340-byte copies, room for 512.
inline constexpr uint32_t ACTION_SAVE_ITEM = 340;
extern VBUFFER g_ActionSave;
int CreateActionSave();

// What the save file needs of the shell, installed at start-up.
struct SAVEFILEHOOKS {
    const char* (*lpfnGetTitleField)();  // the 32 title bytes of the loaded game file's header
    const char* (*lpfnGetGameFile)();    // the loaded game file's internal path
    void (*lpfnPrepareSaveData)();
    // The owners' checks over the scratch set, indexed by block number (NULL: not read); NULL when
    // all pass, else the name of the refused block.
    const char* (*lpfnCheckLoadedBlocks)(VBUFFER* const* lpScratch);
    void (*lpfnRestoreGameAfterLoad)();
};
extern SAVEFILEHOOKS g_SaveFileHooks;
SAVEFILEHOOKS SetSaveFileHooks(const SAVEFILEHOOKS& hooks);

// Builds the header of the loaded game: identity fields set, directory zeroed.
void BuildSaveFileHeader(SAVEFILEHEADER* lpHeader);
// The header as its 1364 stored bytes, and back.
void StoreSaveFileHeader(const SAVEFILEHEADER* lpHeader, uint8_t* lpOut);
void LoadSaveFileHeader(const uint8_t* lpIn, SAVEFILEHEADER* lpHeader);

// 1 when the file was written and has replaced the path; else 0 after error 4, the old file intact.
int WriteSaveFile(const char* lpszPath);
// 1 when the file was read and the game restored from it; else 0 after its box, nothing changed.
int ReadSaveFile(const char* lpszPath);

// The play record's clock words after a load: an older 884-byte record is completed from the clock
// globals, else the globals come from it.
void RestorePlayRecordClock();

// The save and load dialogs: 1 when a file was chosen and written (read), else 0.
int SaveGameDialog();
int LoadGameDialog();
