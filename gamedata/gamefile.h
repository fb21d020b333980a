// The game file: its 45 blocks loaded into buffers, the runtime copies made from them, and the
// finders over the record blocks.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

// Block numbers (directory entries).
enum : uint32_t {
    GF_BLOCK_COMM_COMM = 1,
    GF_BLOCK_COMM_FNAME = 3,
    GF_BLOCK_COMM_VARSHEET = 4,
    GF_BLOCK_COMM_VARSHEETNAME = 5,
    GF_BLOCK_COMM_VARSHEETDATA = 6,
    GF_BLOCK_COMM_VARSHEETMEMO = 7,
    GF_BLOCK_COMM_CONDISTR = 8,
    GF_BLOCK_SYS_SYS = 16,
    GF_BLOCK_SYS_PLYRSHEET = 20,
    GF_BLOCK_SYS_PLYRSHEETNAME = 21,
    GF_BLOCK_SYS_PLYRSHEETDATA = 22,
    GF_BLOCK_SYS_PLYRSHEETMEMO = 23,
    GF_BLOCK_SYS_CMDSCHDL = 24,
    GF_BLOCK_SYS_HOLILIST = 28,
    GF_BLOCK_SYS_HOLINAME = 29,
    GF_BLOCK_SYS_CRDTLIST = 30,
    GF_BLOCK_SYS_CRDTSTR = 31,
    GF_BLOCK_SCRN_SCRN = 32,
    GF_BLOCK_SCRN_SCRNLIST = 33,
    GF_BLOCK_SCRN_SCRNNAME = 34,
    GF_BLOCK_SCRN_SCRNPARTS = 35,
    GF_BLOCK_SCRN_SLOT = 40,
    GF_BLOCK_SCRN_ICON = 41,
    GF_BLOCK_SCRN_SPOT = 44,
    GF_BLOCK_SCRN_SPOTNAME = 45,
    GF_BLOCK_CHR_CHR = 48,
    GF_BLOCK_CHR_CHRLIST = 49,
    GF_BLOCK_CHR_CHRNAME = 50,
    GF_BLOCK_CHR_CHRSHEET = 52,
    GF_BLOCK_CHR_CHRSHEETNAME = 53,
    GF_BLOCK_CHR_CHRSHEETDATA = 54,
    GF_BLOCK_CHR_CHRSHEETMEMO = 55,
    GF_BLOCK_CHR_CHREXPR = 56,
    GF_BLOCK_CHR_CHREXPRLIST = 57,
    GF_BLOCK_CHR_CHRVIEW = 58,
    GF_BLOCK_CHR_CHRVIEWLIST = 59,
    GF_BLOCK_CHR_CHRGRPNAME = 60,
    GF_BLOCK_EVT_EVT = 64,
    GF_BLOCK_EVT_EVTSTR = 65,
    GF_BLOCK_EVT_EVTNAME = 66,
    GF_BLOCK_EVT_LBLNAME = 67,
    GF_BLOCK_EVT_EVTSCHDL = 72,
    GF_BLOCK_EVT_EVTTREE = 73,
    GF_BLOCK_EVT_EVTGROUP = 74,
    GF_BLOCK_EVT_EVTGROUPNAME = 75,
};

inline constexpr uint32_t GF_BLOCK_READ_COUNT = 45;
struct GAMEBLOCKINFO {
    uint32_t dwNumber;
    const char* lpszName;
};
// The blocks in the order they are read.
extern const GAMEBLOCKINFO g_GameBlockReadOrder[GF_BLOCK_READ_COUNT];

// The block buffers, indexed by block number (entries of unused numbers stay empty).
extern VBUFFER g_GameDataBlock[GAMEFILE_DIRECTORY_ENTRIES];
inline VBUFFER* GetGameBlock(uint32_t dwNumber) {
    return dwNumber < GAMEFILE_DIRECTORY_ENTRIES ? &g_GameDataBlock[dwNumber] : nullptr;
}

// Runtime copies and tables.
extern VBUFFER g_VarData, g_PlayerData, g_CharData;
extern VBUFFER g_VarMemo, g_PlayerMemo, g_CharMemo;
extern VBUFFER g_EventDoneFlags;
extern VBUFFER g_EventRuntime;
inline constexpr uint32_t GEN_EVENT_BUFFERS = 21;
extern VBUFFER g_GenEventBuffers[GEN_EVENT_BUFFERS];

inline constexpr uint32_t MEMO_TEXT_MAX = 32772;  // bytes of one memo item at most

int LoadGameFileData(const char* lpszPath);
void FreeGameFileData();

// Items of a block located by the view its item size gives: string items (size 0) walked by
// their size words, else fixed-size items. Returns the item and its length, or NULL.
uint8_t* GetBlockItem(const VBUFFER* lpBlock, uint32_t dwIndex, uint32_t* lpLength);
// The text of a string item, "" when the item is missing or holds no zero byte.
const char* GetBlockItemText(const VBUFFER* lpBlock, uint32_t dwIndex);

// Record finders.
const SYSSETTING* GetSysSetting();  // NULL until the system block holds item 0
const uint8_t* FindIcon(uint32_t dwKey);
EVTSCHDL* FindEventSchedule(uint32_t dwEvent);
EVTGROUP* FindEventGroup(uint32_t dwGroup);
EVTRECORDHEAD* GetEvtRecord(uint32_t dwEvent);
CHRRECORD* GetChrRecord(uint32_t dwCharacter);
// The character's name: "＜全角色＞" for -2 (all characters), "未设定" for one that does not exist or
// has no name item.
const char* GetChrName(int32_t nCharacter);
// The event's name ("" when there is no such event), and that of an event record.
const char* GetEvtName(uint32_t dwEvent);
const char* GetEvtRecordName(const uint8_t* lpEvent);
// A map spot record (192 bytes at least, kind at byte 0 not -1), or NULL.
inline constexpr uint32_t SPOT_RECORD_SIZE = 192;
const uint8_t* GetSpotRecord(uint32_t dwSpot);
