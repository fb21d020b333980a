// Loading and releasing the game file's blocks, the runtime copies made from them, and the finders
// over the record blocks.
#include "gamedata/gamefile.h"

#include "foundation/cp936.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "foundation/buffer_stream.h"
#include "foundation/buffer_view.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"

// Reads the blocks of a game file into g_GameDataBlock, checks their structure, and gives the rest
// of the program finders over them. LoadGameFileData follows the header's directory, lets
// IsBlockSound judge each block right after reading it, and then builds the event index and the
// run-time buffers. The finders go through GetBlockItem, directly or by way of the index, and
// return pointers into the blocks, which end with FreeGameFileData. ResetPlayData refills the
// working copies from the blocks and can be repeated while the blocks are loaded.
VBUFFER g_GameDataBlock[GAMEFILE_DIRECTORY_ENTRIES];
// Working copies of the sheet data and memos. The blocks they come from keep the starting values,
// which is what lets ResetPlayData go back to them.
VBUFFER g_VarData, g_PlayerData, g_CharData;
VBUFFER g_VarMemo, g_PlayerMemo, g_CharMemo;
// One 4-byte element per event, indexed by event number like the event block itself.
VBUFFER g_EventDoneFlags;
VBUFFER g_EventRuntime;
VBUFFER g_GenEventBuffers[GEN_EVENT_BUFFERS];

// Pairs the directory number with its own spelling as text, so a load failure can name the block.
#define GAME_BLOCK(name) {name, #name}
// Loading and freeing both walk this table, so a block missing here is neither read nor released.
// The number of rows must equal GF_BLOCK_READ_COUNT: a surplus element would have a NULL name,
// which the loader turns into a std::string.
const GAMEBLOCKINFO g_GameBlockReadOrder[GF_BLOCK_READ_COUNT] = {
    GAME_BLOCK(GF_BLOCK_COMM_COMM),        GAME_BLOCK(GF_BLOCK_COMM_FNAME),
    GAME_BLOCK(GF_BLOCK_COMM_CONDISTR),    GAME_BLOCK(GF_BLOCK_COMM_VARSHEET),
    GAME_BLOCK(GF_BLOCK_COMM_VARSHEETNAME), GAME_BLOCK(GF_BLOCK_COMM_VARSHEETDATA),
    GAME_BLOCK(GF_BLOCK_COMM_VARSHEETMEMO), GAME_BLOCK(GF_BLOCK_SYS_SYS),
    GAME_BLOCK(GF_BLOCK_SYS_PLYRSHEET),    GAME_BLOCK(GF_BLOCK_SYS_PLYRSHEETNAME),
    GAME_BLOCK(GF_BLOCK_SYS_PLYRSHEETDATA), GAME_BLOCK(GF_BLOCK_SYS_PLYRSHEETMEMO),
    GAME_BLOCK(GF_BLOCK_SYS_CMDSCHDL),     GAME_BLOCK(GF_BLOCK_SYS_HOLILIST),
    GAME_BLOCK(GF_BLOCK_SYS_HOLINAME),     GAME_BLOCK(GF_BLOCK_SYS_CRDTLIST),
    GAME_BLOCK(GF_BLOCK_SYS_CRDTSTR),      GAME_BLOCK(GF_BLOCK_SCRN_SCRN),
    GAME_BLOCK(GF_BLOCK_SCRN_SCRNLIST),    GAME_BLOCK(GF_BLOCK_SCRN_SCRNNAME),
    GAME_BLOCK(GF_BLOCK_SCRN_SCRNPARTS),   GAME_BLOCK(GF_BLOCK_SCRN_SLOT),
    GAME_BLOCK(GF_BLOCK_SCRN_ICON),        GAME_BLOCK(GF_BLOCK_SCRN_SPOT),
    GAME_BLOCK(GF_BLOCK_SCRN_SPOTNAME),    GAME_BLOCK(GF_BLOCK_CHR_CHR),
    GAME_BLOCK(GF_BLOCK_CHR_CHRLIST),      GAME_BLOCK(GF_BLOCK_CHR_CHRNAME),
    GAME_BLOCK(GF_BLOCK_CHR_CHRSHEET),     GAME_BLOCK(GF_BLOCK_CHR_CHRSHEETNAME),
    GAME_BLOCK(GF_BLOCK_CHR_CHRSHEETDATA), GAME_BLOCK(GF_BLOCK_CHR_CHRSHEETMEMO),
    GAME_BLOCK(GF_BLOCK_CHR_CHREXPR),      GAME_BLOCK(GF_BLOCK_CHR_CHREXPRLIST),
    GAME_BLOCK(GF_BLOCK_CHR_CHRVIEW),      GAME_BLOCK(GF_BLOCK_CHR_CHRVIEWLIST),
    GAME_BLOCK(GF_BLOCK_CHR_CHRGRPNAME),   GAME_BLOCK(GF_BLOCK_EVT_EVT),
    GAME_BLOCK(GF_BLOCK_EVT_EVTSTR),       GAME_BLOCK(GF_BLOCK_EVT_EVTNAME),
    GAME_BLOCK(GF_BLOCK_EVT_LBLNAME),      GAME_BLOCK(GF_BLOCK_EVT_EVTSCHDL),
    GAME_BLOCK(GF_BLOCK_EVT_EVTTREE),      GAME_BLOCK(GF_BLOCK_EVT_EVTGROUP),
    GAME_BLOCK(GF_BLOCK_EVT_EVTGROUPNAME),
};
#undef GAME_BLOCK

namespace {

// These sizes serve twice: as the reserve of the run-time memo buffers and as the upper limit for
// the memo blocks at load time. A block that passed the check therefore fits its buffer.
constexpr uint32_t kVarMemoReserve = 100 * MEMO_TEXT_MAX;
constexpr uint32_t kPlayerMemoReserve = 4 * MEMO_TEXT_MAX;
constexpr uint32_t kCharMemoReserve = 800 * MEMO_TEXT_MAX;
constexpr uint32_t kGenEventCommit = 512 * 1024;
constexpr uint32_t kGenEventReserve = 8 * 1024 * 1024;

// Copies the bytes because string items may start at any offset, where reading through a uint32_t
// pointer could be misaligned.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Blocks the run time only loads and frees: their content is the editor's.
bool IsOpaqueBlock(uint32_t n) {
    return n == GF_BLOCK_COMM_COMM || n == GF_BLOCK_SYS_HOLINAME || n == GF_BLOCK_SCRN_SCRNLIST ||
           n == GF_BLOCK_EVT_EVTGROUPNAME;
}

// The smallest item of the record blocks.
uint32_t MinimumRecordSize(uint32_t n) {
    // A block with a minimum must have fixed-size items, since the item size 0 of string items is
    // below any of these values. Larger items are accepted; 0 means that no minimum applies.
    switch (n) {
    case GF_BLOCK_CHR_CHR: return sizeof(CHRRECORD);
    case GF_BLOCK_CHR_CHRLIST: return sizeof(CHRLISTENTRY);
    case GF_BLOCK_CHR_CHREXPR: return sizeof(CHREXPRRECORD);
    case GF_BLOCK_CHR_CHRVIEW: return sizeof(CHRVIEWRECORD);
    case GF_BLOCK_EVT_EVTSCHDL: return sizeof(EVTSCHDL);
    case GF_BLOCK_EVT_EVTTREE: return sizeof(EVTTREENODE);
    case GF_BLOCK_EVT_EVTGROUP: return sizeof(EVTGROUP);
    case GF_BLOCK_SYS_HOLILIST: return sizeof(HOLIDAY);
    case GF_BLOCK_SCRN_ICON: return 4;
    case GF_BLOCK_SYS_CRDTLIST: return 7;  // {i32 text, u8 colour row, u8 font, u8 alignment}
    default: return 0;
    }
}

uint32_t MemoReserveOf(uint32_t n) {
    switch (n) {
    case GF_BLOCK_COMM_VARSHEETMEMO: return kVarMemoReserve;
    case GF_BLOCK_SYS_PLYRSHEETMEMO: return kPlayerMemoReserve;
    case GF_BLOCK_CHR_CHRSHEETMEMO: return kCharMemoReserve;
    default: return 0;
    }
}

// The description of the next stream must describe items that lie within its used bytes.
bool IsStreamDescriptionSound(const uint8_t* desc) {
    // The words are used bytes, item count and item size. 10 items of 12 bytes in 100 used bytes
    // are refused, as 120 exceeds 100. The product needs 64 bits: 65536 times 65536 would be 0 in
    // 32. An item size of 0 means string items, which can be checked only after reading.
    const uint32_t dwUsed = LoadU32(desc), dwCount = LoadU32(desc + 4), dwItemSize = LoadU32(desc + 8);
    return dwItemSize == 0 || static_cast<uint64_t>(dwCount) * dwItemSize <= dwUsed;
}

// The string items all lie within the used bytes and hold their size word: the walk to the last
// item checks every item before it.
bool AreStringItemsSound(const VBUFFER* b) {
    return b->dwCount == 0 || GetBlockItem(b, b->dwCount - 1, nullptr) != nullptr;
}

// The event tree: groups below 1000, each met once; depths below 999, starting at 0 and never more
// than one level deeper than the node before, so every parent is a group met earlier.
bool IsEventTreeSound(const VBUFFER* b) {
    constexpr uint32_t kGroups = 1000, kDepths = 999;
    bool seen[kGroups] = {};
    uint32_t dwPrevious = 0;
    for (uint32_t i = 0; i < b->dwCount; ++i) {
        // Plain arithmetic is enough here because IsBlockSound has already checked the item size
        // and that all items lie within the used bytes.
        const uint8_t* p = b->lpBase + static_cast<uint64_t>(i) * b->dwItemSize;
        const uint32_t d = LoadU32(p), g = LoadU32(p + 4);
        if (g >= kGroups || d >= kDepths || seen[g]) return false;
        // Depths 0, 1, 2, 1, 0 pass; 0, 2 fails because no node at depth 1 came before.
        // BuildEventGroupParents relies on this to find each parent already entered.
        if (i == 0 ? d != 0 : d > dwPrevious + 1) return false;
        seen[g] = true;
        dwPrevious = d;
    }
    return true;
}

// The structure that the readers of the block rely on.
bool IsBlockSound(uint32_t n) {
    const VBUFFER* b = &g_GameDataBlock[n];
    if (IsOpaqueBlock(n)) return true;
    // The order of the checks matters: base pointer, extent and item size come first, because the
    // later checks read items directly from lpBase.
    if (b->dwCount > 0 && b->lpBase == nullptr) return false;
    if (b->dwItemSize > 0) {
        if (static_cast<uint64_t>(b->dwCount) * b->dwItemSize > b->dwUsed) return false;
    } else if (!AreStringItemsSound(b)) {
        return false;
    }
    const uint32_t dwRecord = MinimumRecordSize(n);
    // An empty block passes, as it has no item that a reader could take for a record.
    if (dwRecord > 0 && b->dwCount > 0 && b->dwItemSize < dwRecord) return false;
    // An empty system block is a game without settings (nothing reads it then); any other must
    // hold the whole settings record as item 0.
    if (n == GF_BLOCK_SYS_SYS && (b->dwUsed != 0 || b->dwCount != 0)) {
        uint32_t dwLength = 0;
        if (GetBlockItem(b, 0, &dwLength) == nullptr || dwLength < SYSSETTING_READ_SIZE) return false;
    }
    if (n == GF_BLOCK_CHR_CHR) {
        // Slots from CHARACTER_MAX on may exist but must be marked unused with -1, so GetChrRecord
        // never returns a record for such a number.
        for (uint32_t c = CHARACTER_MAX; c < b->dwCount; ++c)
            if (static_cast<int32_t>(LoadU32(b->lpBase + static_cast<uint64_t>(c) * b->dwItemSize)) != -1)
                return false;
    }
    if (n == GF_BLOCK_CHR_CHRLIST) {
        if (b->dwCount > CHARACTER_MAX) return false;
        // Every listed number has to be a possible character slot; whether that slot is in use is
        // left to GetChrRecord.
        for (uint32_t i = 0; i < b->dwCount; ++i)
            if (LoadU32(b->lpBase + static_cast<uint64_t>(i) * b->dwItemSize) >= CHARACTER_MAX) return false;
    }
    if (n == GF_BLOCK_EVT_EVTTREE && !IsEventTreeSound(b)) return false;
    const uint32_t dwMemoReserve = MemoReserveOf(n);
    if (dwMemoReserve > 0 && b->dwUsed > dwMemoReserve) return false;
    return true;
}

// Ends every failed load: reports, closes the file and returns 0. Blocks read so far stay in
// g_GameDataBlock until FreeGameFileData.
int FailLoad(FILEHANDLE* f, const char* lpszDetail) {
    ErrorExit(ERRID_GAMEFILEBROKEN, lpszDetail, "");
    FileClose(f, "");
    return 0;
}

}  // namespace

uint8_t* GetBlockItem(const VBUFFER* b, uint32_t dwIndex, uint32_t* lpLength) {
    if (b == nullptr || b->lpBase == nullptr || dwIndex >= b->dwCount) return nullptr;
    // Used bytes beyond the committed memory could not be read, so the smaller of the two is the
    // limit.
    const uint32_t dwLimit = b->dwUsed < b->dwCommitted ? b->dwUsed : b->dwCommitted;
    if (b->dwItemSize > 0) {
        // Fixed-size items are found by multiplication, in 64 bits so that a large index cannot
        // wrap below the limit.
        const uint64_t start = static_cast<uint64_t>(dwIndex) * b->dwItemSize;
        if (start + b->dwItemSize > dwLimit) return nullptr;
        if (lpLength) *lpLength = b->dwItemSize;
        return b->lpBase + start;
    }
    // String items are found by walking from the start. Each begins with a size word that counts
    // itself, so sizes 9, 4 and 12 put item 2 at byte 13. The cost grows with the index, and the
    // length handed back includes the size word.
    uint64_t pos = 0;
    for (uint32_t i = 0;; ++i) {
        if (pos + 4 > dwLimit) return nullptr;
        const uint32_t dwSize = LoadU32(b->lpBase + pos);
        // A size below 4 could not even hold its own size word, and a size of 0 would keep the
        // walk on the same spot.
        if (dwSize < 4 || pos + dwSize > dwLimit) return nullptr;
        if (i == dwIndex) {
            if (lpLength) *lpLength = dwSize;
            return b->lpBase + pos;
        }
        pos += dwSize;
    }
}

const char* GetBlockItemText(const VBUFFER* b, uint32_t dwIndex) {
    uint32_t dwLength = 0;
    const uint8_t* p = GetBlockItem(b, dwIndex, &dwLength);
    // The text starts after the size word; an item of 4 bytes or less has none.
    if (p == nullptr || dwLength <= 4) return "";
    // Text without a zero inside its item is treated as empty, so callers can use the result as a
    // C string without reading into the next item.
    if (std::memchr(p + 4, 0, dwLength - 4) == nullptr) return "";
    return reinterpret_cast<const char*>(p + 4);
}

namespace {
void BuildEventIndex();
void ResetEventIndex();
}  // namespace

int LoadGameFileData(const char* lpszPath) {
    FILEHANDLE f;
    // FailLoad passes f to FileClose even when the open failed, so it must not hold leftover
    // values.
    std::memset(&f, 0, sizeof f);
    if (!FileOpen(&f, lpszPath, "rb", "")) return FailLoad(&f, "");
    uint8_t header[sizeof(GAMEFILEHEADER)];
    if (!FileRead(&f, header, sizeof header, "")) return FailLoad(&f, "");
    const uint32_t dwFileSize = GetFileSizeByFind(lpszPath);

    for (const GAMEBLOCKINFO& block : g_GameBlockReadOrder) {
        // The directory starts at byte 64 with 4 bytes per block number: block 3 has its offset at
        // byte 76.
        const uint32_t dwOffset = LoadU32(header + 64 + 4 * block.dwNumber);
        if (dwOffset == 0) {
            DebugOutputWrite((std::string(block.lpszName) + " is not exist.\n").c_str());
            return FailLoad(&f, block.lpszName);
        }
        // A stream cannot start inside the header or past the end of the file, and FileSeek takes
        // an int, so larger offsets cannot be passed on.
        if (dwOffset < sizeof(GAMEFILEHEADER) || dwOffset >= dwFileSize || dwOffset > 0x7FFFFFFFu)
            return FailLoad(&f, block.lpszName);
        if (!FileSeek(&f, static_cast<int>(dwOffset), SEEK_SET, "")) return FailLoad(&f, "");
        // The description is looked at first, so that items beyond the stream name the block.
        uint8_t desc[16];
        // A short read is not an error at this point; ReadBuffer meets the same end of file below,
        // and its failure is handled there.
        if (std::fread(desc, 1, sizeof desc, f.fp) == sizeof desc) {
            if (!IsStreamDescriptionSound(desc)) return FailLoad(&f, block.lpszName);
        }
        // Goes back to the start of the stream, since ReadBuffer needs the description that was
        // just consumed.
        if (!FileSeek(&f, static_cast<int>(dwOffset), SEEK_SET, "")) return FailLoad(&f, "");
        if (!ReadBuffer(&g_GameDataBlock[block.dwNumber], f.fp)) {
            QuestionBox(ERRID_READ, lpszPath, "");
            return FailLoad(&f, "");
        }
        if (!IsBlockSound(block.dwNumber)) return FailLoad(&f, block.lpszName);
    }

    // Needs the finished event block, because the index records its base address, used bytes and
    // count.
    BuildEventIndex();
    ResetPlayData();
    const uint32_t dwEvents = g_GameDataBlock[GF_BLOCK_EVT_EVT].dwCount;
    CreateBuffer(&g_EventDoneFlags, dwEvents * 4u, 0, 4, dwEvents * 4u);
    // Sets the count to the number of events, so that every event has its element from the start
    // and none has to be appended.
    SetArrayCount(&g_EventDoneFlags, dwEvents);
    // Sets aside 16 bytes per event, so EVTRUNTIME must not grow beyond that without changing this
    // line.
    CreateBuffer(&g_EventRuntime, dwEvents * 16u, 0, sizeof(EVTRUNTIME), dwEvents * 16u);
    SetArrayCount(&g_EventRuntime, dwEvents);
    InitAllCharacterContacts();
    for (VBUFFER& gen : g_GenEventBuffers) CreateBuffer(&gen, kGenEventCommit, 0, 0, kGenEventReserve);
    FileClose(&f, "");
    return 1;
}

void ResetPlayData() {
    CloneBuffer(&g_VarData, &g_GameDataBlock[GF_BLOCK_COMM_VARSHEETDATA], 1);
    CloneBuffer(&g_PlayerData, &g_GameDataBlock[GF_BLOCK_SYS_PLYRSHEETDATA], 1);
    CloneBuffer(&g_CharData, &g_GameDataBlock[GF_BLOCK_CHR_CHRSHEETDATA], 1);
    struct {
        VBUFFER* lpList;
        uint32_t dwCommit, dwReserve, dwBlock;
    } const memos[] = {
        {&g_VarMemo, 64 * 1024, kVarMemoReserve, GF_BLOCK_COMM_VARSHEETMEMO},
        {&g_PlayerMemo, 256, kPlayerMemoReserve, GF_BLOCK_SYS_PLYRSHEETMEMO},
        {&g_CharMemo, 64 * 1024, kCharMemoReserve, GF_BLOCK_CHR_CHRSHEETMEMO},
    };
    for (const auto& m : memos) {
        // The memo buffers are created on the first call only and reused by later resets. Their
        // reserve is that of the k...MemoReserve constants, not the size of the block they are
        // filled from.
        if (m.lpList->lpBase == nullptr) CreateBuffer(m.lpList, m.dwCommit, 0, 0, m.dwReserve);
        CopyBuffer(m.lpList, &g_GameDataBlock[m.dwBlock]);
    }
}

void FreeGameFileData() {
    // The index is dropped along with its block. Otherwise a later block with the same address,
    // used bytes and count would be looked up with the old offsets.
    ResetEventIndex();
    for (const GAMEBLOCKINFO& block : g_GameBlockReadOrder) FreeBuffer(&g_GameDataBlock[block.dwNumber]);
    for (VBUFFER* b : {&g_VarData, &g_PlayerData, &g_CharData, &g_VarMemo, &g_PlayerMemo, &g_CharMemo})
        FreeBuffer(b);
    FreeBuffer(&g_EventDoneFlags);
    FreeBuffer(&g_EventRuntime);
    for (VBUFFER& gen : g_GenEventBuffers) FreeBuffer(&gen);
    if (g_GameDataHooks.FreeTaskBuffers) g_GameDataHooks.FreeTaskBuffers();
}

// Returns the record inside the block, so it ends with FreeGameFileData; NULL when the game has no
// settings.
const SYSSETTING* GetSysSetting() {
    uint32_t dwLength = 0;
    const uint8_t* p = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SYS_SYS], 0, &dwLength);
    if (p == nullptr || dwLength < SYSSETTING_READ_SIZE) return nullptr;
    return reinterpret_cast<const SYSSETTING*>(p);
}

// An item of a record block at least as large as its record, or NULL.
template <typename RECORD>
static RECORD* GetRecordItem(uint32_t dwBlock, uint32_t dwIndex) {
    uint32_t dwLength = 0;
    uint8_t* p = GetBlockItem(&g_GameDataBlock[dwBlock], dwIndex, &dwLength);
    // Items longer than the record are accepted and their extra bytes ignored; a shorter one
    // counts as missing, so callers may read every field.
    if (p == nullptr || dwLength < sizeof(RECORD)) return nullptr;
    return reinterpret_cast<RECORD*>(p);
}

// Searches by the key in the first 4 bytes of each item. The first match wins, and the pointer
// returned includes the key.
const uint8_t* FindIcon(uint32_t dwKey) {
    const VBUFFER* b = &g_GameDataBlock[GF_BLOCK_SCRN_ICON];
    for (uint32_t i = 0; i < b->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(b, i, &dwLength);
        if (p == nullptr || dwLength < 4) return nullptr;
        if (LoadU32(p) == dwKey) return p;
    }
    return nullptr;
}

// Goes through the schedules in record order, so if several name the same event the first one is
// returned.
EVTSCHDL* FindEventSchedule(uint32_t dwEvent) {
    const VBUFFER* b = &g_GameDataBlock[GF_BLOCK_EVT_EVTSCHDL];
    for (uint32_t i = 0; i < b->dwCount; ++i) {
        EVTSCHDL* s = GetRecordItem<EVTSCHDL>(GF_BLOCK_EVT_EVTSCHDL, i);
        if (s == nullptr) return nullptr;
        if (s->dwEvent == dwEvent) return s;
    }
    return nullptr;
}

EVTGROUP* FindEventGroup(uint32_t dwGroup) {
    // Groups are addressed by their number as item index, without a search; 0xFFFFFFFF marks an
    // unused slot.
    EVTGROUP* g = GetRecordItem<EVTGROUP>(GF_BLOCK_EVT_EVTGROUP, dwGroup);
    if (g == nullptr || g->dwUsed == 0xFFFFFFFFu) return nullptr;
    return g;
}

namespace {

// Where each event record starts, so that a lookup does not walk the string items before it. It
// belongs to the block it was made for (base, used bytes and count); any other block is walked.
struct EVENTINDEX {
    // Base, used bytes and count identify the block that the offsets were taken from;
    // IndexedEventItem compares all three before it trusts them.
    const uint8_t* lpBase = nullptr;
    uint32_t dwUsed = 0, dwCount = 0;
    std::vector<uint32_t> offsets;
};
EVENTINDEX g_EventIndex;

void BuildEventIndex() {
    const VBUFFER* b = &g_GameDataBlock[GF_BLOCK_EVT_EVT];
    g_EventIndex = EVENTINDEX{b->lpBase, b->dwUsed, b->dwCount, {}};
    // Fixed-size items need no offsets, since GetBlockItem calculates their position. The list
    // stays empty and lookups take that route.
    if (b->dwItemSize != 0) return;
    const uint32_t dwLimit = b->dwUsed < b->dwCommitted ? b->dwUsed : b->dwCommitted;
    uint64_t pos = 0;
    for (uint32_t i = 0; i < b->dwCount; ++i) {
        // Same limits as in GetBlockItem, so the index ends at the first item that the walk would
        // refuse. Items of 40, 52 and 44 bytes give the offsets 0, 40 and 92.
        if (pos + 4 > dwLimit) break;
        const uint32_t dwSize = LoadU32(b->lpBase + pos);
        if (dwSize < 4 || pos + dwSize > dwLimit) break;
        g_EventIndex.offsets.push_back(static_cast<uint32_t>(pos));
        pos += dwSize;
    }
}

void ResetEventIndex() { g_EventIndex = EVENTINDEX{}; }

uint8_t* IndexedEventItem(uint32_t dwEvent, uint32_t* lpLength) {
    const VBUFFER* b = &g_GameDataBlock[GF_BLOCK_EVT_EVT];
    // If the index does not fit the current block, the lookup falls back to the walk, which is
    // slower but gives the same answer.
    if (b->lpBase == nullptr || b->dwItemSize != 0 || b->lpBase != g_EventIndex.lpBase ||
        b->dwUsed != g_EventIndex.dwUsed || b->dwCount != g_EventIndex.dwCount)
        return GetBlockItem(b, dwEvent, lpLength);
    // Compared with the number of offsets rather than dwCount, because the index may have ended
    // early. Unlike GetBlockItem, this path writes *lpLength without a test, so the caller must
    // pass a pointer.
    if (dwEvent >= g_EventIndex.offsets.size()) return nullptr;
    uint8_t* p = b->lpBase + g_EventIndex.offsets[dwEvent];
    *lpLength = LoadU32(p);
    return p;
}

}  // namespace

EVTRECORDHEAD* GetEvtRecord(uint32_t dwEvent) {
    uint32_t dwLength = 0;
    uint8_t* p = IndexedEventItem(dwEvent, &dwLength);
    // An item that consists of its size word alone is an event number without a record.
    if (p == nullptr || dwLength < sizeof(EVTRECORDHEAD) || LoadU32(p) <= 4) return nullptr;
    return reinterpret_cast<EVTRECORDHEAD*>(p);
}

CHRRECORD* GetChrRecord(uint32_t dwCharacter) {
    CHRRECORD* c = GetRecordItem<CHRRECORD>(GF_BLOCK_CHR_CHR, dwCharacter);
    if (c == nullptr || c->nUsed == -1) return nullptr;
    return c;
}

const char* GetChrName(int32_t nCharacter) {
    // -2 stands for all characters and has its own label; any other negative number gets the label
    // for an unset character.
    if (nCharacter == -2) return "＜全角色＞"_cp936;
    const CHRRECORD* c = nCharacter >= 0 ? GetChrRecord(static_cast<uint32_t>(nCharacter)) : nullptr;
    // Testing for the name item separately keeps two cases apart: a missing item gives the unset
    // label, an existing item without text gives an empty string.
    const VBUFFER* names = &g_GameDataBlock[GF_BLOCK_CHR_CHRNAME];
    if (!c || c->nNameIndex < 0 || !GetBlockItem(names, static_cast<uint32_t>(c->nNameIndex), nullptr))
        return "未设定"_cp936;
    return GetBlockItemText(names, static_cast<uint32_t>(c->nNameIndex));
}

// Event names and strings are items of their blocks by event number.
const char* GetEvtName(uint32_t dwEvent) {
    // The name is withheld when the event has no record, even if the name block still has an item
    // under that number.
    if (GetEvtRecord(dwEvent) == nullptr) return "";
    return GetBlockItemText(&g_GameDataBlock[GF_BLOCK_EVT_EVTNAME], dwEvent);
}

const char* GetEvtRecordName(const uint8_t* lpEvent) {
    if (lpEvent == nullptr) return "";
    // The event's own number is at byte 12 of its record, so the caller must supply at least 16
    // readable bytes.
    return GetEvtName(LoadU32(lpEvent + 12));
}

const uint8_t* GetSpotRecord(uint32_t dwSpot) {
    uint32_t dwLength = 0;
    const uint8_t* p = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SCRN_SPOT], dwSpot, &dwLength);
    // A first word of 0xFFFFFFFF marks an unused spot, which is reported like one that does not
    // exist.
    if (p == nullptr || dwLength < SPOT_RECORD_SIZE || LoadU32(p) == 0xFFFFFFFFu) return nullptr;
    return p;
}
