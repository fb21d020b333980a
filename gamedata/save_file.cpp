/*
 * Writes and reads the game's save file: a header with an offset directory, then one buffer stream
 * for each row of g_SaveBlockList. Saving writes the streams first and notes their offsets, then
 * puts the header in front and lets the temporary file replace the target. Loading goes through
 * the header match, a scratch copy and check of the blocks, and the commit, in that order, so a
 * refused file leaves the contents of the live buffers as they were. The block table and the hooks
 * are shared state: owners install their buffers and callbacks there before a save or load.
 */
#include "gamedata/save_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/buffer_stream.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "foundation/path_util.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "platform/sys_clock.h"

VBUFFER g_ActionSave;
// Starts out zeroed, and the code here tests a hook for null before calling it, so a hook that is
// not installed is skipped.
SAVEFILEHOOKS g_SaveFileHooks;

// The block number indexes both the header's offset directory and SCRATCHSET::aByBlock, so it must
// be unique and below SAVEFILE_DIRECTORY_ENTRIES. Streams are written in row order, but loading
// seeks by offset and does not depend on that order. Rows with nullptr are filled through
// SetSaveBlockBuffer; until then they save as empty and accept only an empty block. The text is
// what the error box shows when the block is refused.
SAVEBLOCKLIST g_SaveBlockList[SAVEBLOCK_COUNT] = {
    {&g_VarData, 16, "g_VarData"},
    {&g_VarMemo, 17, "g_VarMemo"},
    {&g_PlayerData, 18, "g_PlayerData"},
    {&g_PlayerMemo, 19, "g_PlayerMemo"},
    {&g_CharData, 20, "g_CharData"},
    {&g_CharMemo, 21, "g_CharMemo"},
    {&g_PlayData, 32, "g_PlayData"},
    {&g_EventDoneFlags, 33, "g_EventDoneFlags"},
    {&g_EventRuntime, 34, "g_EventRuntime"},
    {&g_Appointments, 35, "g_Appointments"},
    {nullptr, 36, "g_SoundOrderSave"},
    {&g_GenEventBuffers[0], 48, "g_GenEventBuffers"},
    {&g_GenEventBuffers[1], 49, "g_GenEventBuffers"},
    {&g_GenEventBuffers[2], 50, "g_GenEventBuffers"},
    {&g_GenEventBuffers[3], 51, "g_GenEventBuffers"},
    {&g_GenEventBuffers[4], 52, "g_GenEventBuffers"},
    {&g_GenEventBuffers[5], 53, "g_GenEventBuffers"},
    {&g_GenEventBuffers[6], 54, "g_GenEventBuffers"},
    {&g_GenEventBuffers[7], 55, "g_GenEventBuffers"},
    {&g_GenEventBuffers[8], 56, "g_GenEventBuffers"},
    {&g_GenEventBuffers[9], 57, "g_GenEventBuffers"},
    {&g_GenEventBuffers[10], 58, "g_GenEventBuffers"},
    {&g_GenEventBuffers[11], 59, "g_GenEventBuffers"},
    {&g_GenEventBuffers[12], 60, "g_GenEventBuffers"},
    {&g_GenEventBuffers[13], 61, "g_GenEventBuffers"},
    {&g_GenEventBuffers[14], 62, "g_GenEventBuffers"},
    {&g_GenEventBuffers[15], 63, "g_GenEventBuffers"},
    {&g_GenEventBuffers[16], 64, "g_GenEventBuffers"},
    {&g_GenEventBuffers[17], 65, "g_GenEventBuffers"},
    {&g_GenEventBuffers[18], 66, "g_GenEventBuffers"},
    {&g_GenEventBuffers[19], 67, "g_GenEventBuffers"},
    {&g_GenEventBuffers[20], 68, "g_GenEventBuffers"},
    {nullptr, 80, "g_MainTaskBuffer"},
    {nullptr, 81, "g_AsyncTaskBuffer"},
    {nullptr, 82, "g_ScrnStateBuffer"},
    {&g_ActionSave, 112, "g_ActionSave"},
    {nullptr, 128, "g_BacklogPos"},
    {nullptr, 129, "g_Backlog"},
    {nullptr, 144, "g_TextSlotPages"},
    {nullptr, 145, "g_TextSlotPages"},
    {nullptr, 146, "g_TextSlotPages"},
    {nullptr, 147, "g_TextSlotPages"},
    {nullptr, 148, "g_TextSlotPages"},
    {nullptr, 149, "g_TextSlotPages"},
    {nullptr, 150, "g_TextSlotPages"},
    {nullptr, 151, "g_TextSlotPages"},
    {nullptr, 152, "g_TextSlotPages"},
    {nullptr, 153, "g_TextSlotPages"},
    {nullptr, 160, "g_ChrStatus"},
};

namespace {

// Exactly 16 characters with no terminator, as is kVersion: compare and copy them by length, not
// as C strings.
constexpr char kMagic[16] = {'M', 'I', 'V', 'R', 'A', '2', ' ', 'S', 'A', 'V', 'E', 'F', 'I', 'L', 'E', ' '};
constexpr char kVersion[16] = {'2', '0', '0', '1', '/', '0', '8', '/', '3', '1', ' ', 'V', 'e', 'r', '.', ' '};

// The stored task records: 15404 bytes each, the timer target of a timer wait at byte 15400.
constexpr uint32_t kTaskRecordSize = 15404;
constexpr uint32_t kTaskTimerTarget = 15400;
constexpr uint32_t kTaskState = 15388;
constexpr uint32_t kTaskStateTimerWait = 50;
constexpr uint32_t kPlayRecordSize = 896;
// 12 bytes shorter than the present record. CheckPlayRecord accepts both sizes, and
// RestorePlayRecordClock raises the short one to 896.
constexpr uint32_t kOlderPlayRecordSize = 884;
constexpr uint32_t kPageHeadSize = 44;
constexpr uint32_t kPageRunSize = 164;

// Host byte order, for words inside buffers. The copy through memcpy matters because a size word
// may follow an item of odd length and so lie at an unaligned address.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Shifts out single bytes, so the stored order is low byte first on any host: 1364 (0x0554)
// becomes 54 05 00 00.
void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t LoadLe32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; without that, a top byte of 0x80 or more
    // would be shifted into the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The length of a text within a field that need not be terminated.
size_t FieldLength(const char* lpField, size_t nSize) {
    size_t n = 0;
    while (n < nSize && lpField[n] != '\0') ++n;
    return n;
}
// Bytes after the first zero are ignored, so two fields with the same text but different leftovers
// still match. A field filled to its last byte is compared over all nSize bytes.
bool SameFieldText(const char* a, const char* b, size_t nSize) {
    const size_t na = FieldLength(a, nSize);
    return na == FieldLength(b, nSize) && std::memcmp(a, b, na) == 0;
}

// Adds a time to the timer target of every task record of a task block (u32 arithmetic).
// Only a task waiting for its timer reads the target: the others keep theirs as they are, so that a
// save does not depend on the time it was made.
void ShiftTaskTimers(VBUFFER* lpBuffer, uint32_t dwDelta) {
    // A tail shorter than one record is left alone, so no word is touched outside the used bytes.
    for (uint64_t at = 0; at + kTaskRecordSize <= lpBuffer->dwUsed; at += kTaskRecordSize) {
        if (LoadLe32(lpBuffer->lpBase + at + kTaskState) != kTaskStateTimerWait) continue;
        uint8_t* word = lpBuffer->lpBase + at + kTaskTimerTarget;
        StoreLe32(word, LoadLe32(word) + dwDelta);
    }
}
bool IsTaskBlock(uint32_t dwBlock) { return dwBlock == 80 || dwBlock == 81; }

// ---- checks of the blocks read, each over its scratch buffer and the live one it would replace

bool HoldsItems(const VBUFFER& s, uint32_t dwItemSize, uint32_t dwCount) {
    // The product is taken in 64 bits: 65536 items of 65536 bytes would come to 0 in 32 bits and
    // pass for an empty buffer.
    return s.dwItemSize == dwItemSize && s.dwCount == dwCount && s.dwUsed == uint64_t{dwItemSize} * dwCount;
}

// The length of string item i's walk: the size words of a string buffer, each at least 4.
bool WalkStringItems(const VBUFFER& b, uint32_t (*lpfnItem)(const uint8_t*, uint32_t, void*), void* lpContext) {
    // A 64-bit position keeps at + size from wrapping when a file holds a huge size word.
    uint64_t at = 0;
    for (uint32_t i = 0; i < b.dwCount; ++i) {
        if (at + 4 > b.dwUsed) return false;
        const uint32_t size = LoadU32(b.lpBase + at);
        // The minimum of 4 covers the size word itself and also guarantees progress; a size of 0
        // would leave the walk on the same item.
        if (size < 4 || at + size > b.dwUsed) return false;
        if (lpfnItem && !lpfnItem(b.lpBase + at, size, lpContext)) return false;
        at += size;
    }
    // The items must fill the used bytes exactly. Two items of 8 and 12 bytes pass with dwUsed 20,
    // but fail with 24.
    return at == b.dwUsed;
}

// Values: the item layout of the live copy made from the loaded game.
bool CheckValues(const VBUFFER& s, const VBUFFER& live) {
    // Equal totals are enough for fixed-size items. With item size 0 the buffer is a string list,
    // where the same total could be split differently, so the walk below compares item by item.
    if (s.dwItemSize != live.dwItemSize || s.dwCount != live.dwCount || s.dwUsed != live.dwUsed) return false;
    if (s.dwItemSize != 0) return true;
    if (s.dwUsed == 0) return true;
    struct WALK {
        const VBUFFER* live;
        uint64_t at;
    } walk{&live, 0};
    return WalkStringItems(
        s,
        [](const uint8_t* p, uint32_t size, void* c) {
            auto* w = static_cast<WALK*>(c);
            // The live position moves in step with the scratch walk, and each size must be equal.
            // Live sizes 8, 12 refuse loaded sizes 12, 8 although both add up to 20. The bound is
            // tested first so that the live word is read only inside its used bytes.
            if (w->at + 4 > w->live->dwUsed || LoadU32(w->live->lpBase + w->at) != size) return uint32_t{0};
            (void)p;
            w->at += size;
            return uint32_t{1};
        },
        &walk);
}

// Memos: a string list whose items end their text inside themselves.
bool CheckMemos(const VBUFFER& s, const VBUFFER&) {
    if (s.dwItemSize != 0) return false;
    if (s.dwUsed == 0) return s.dwCount == 0;
    return WalkStringItems(
        s,
        [](const uint8_t* p, uint32_t size, void*) {
            if (size % 4 != 0 || size > MEMO_TEXT_MAX) return uint32_t{0};
            // The terminator must lie after the size word and inside the item, so that reading the
            // text cannot run into the next one. An item of size 4 has no room for it and is
            // refused; 8 is the smallest that can pass.
            return std::memchr(p + 4, 0, size - 4) != nullptr ? uint32_t{1} : uint32_t{0};
        },
        nullptr);
}

bool CheckPlayRecord(const VBUFFER& s, const VBUFFER&) {
    // One record whose item size agrees with its used size, in either of the two known lengths.
    return s.dwCount == 1 && s.dwItemSize == s.dwUsed && (s.dwUsed == kPlayRecordSize || s.dwUsed == kOlderPlayRecordSize);
}
// Item size and count must equal those of the live buffer, so the live buffers have to be set up
// for the loaded game before a save is read.
bool CheckPerEvent(const VBUFFER& s, const VBUFFER& live) { return HoldsItems(s, live.dwItemSize, live.dwCount); }
bool CheckAppointments(const VBUFFER& s, const VBUFFER&) { return s.dwCount <= 256 && HoldsItems(s, 16, s.dwCount); }
bool CheckSoundOrders(const VBUFFER& s, const VBUFFER&) { return HoldsItems(s, 16, 100); }
bool CheckAny(const VBUFFER&, const VBUFFER&) { return true; }
bool CheckTaskMain(const VBUFFER& s, const VBUFFER&) { return HoldsItems(s, kTaskRecordSize, 1); }
bool CheckTaskSlots(const VBUFFER& s, const VBUFFER&) { return HoldsItems(s, kTaskRecordSize, 20); }
bool CheckScrnStates(const VBUFFER& s, const VBUFFER&) { return HoldsItems(s, 1456, 256); }
bool CheckActions(const VBUFFER& s, const VBUFFER&) {
    // One item fewer than the 512 that CreateActionSave reserves, so a full loaded list still
    // leaves room for one more.
    return s.dwCount <= 511 && HoldsItems(s, ACTION_SAVE_ITEM, s.dwCount);
}
// The four bytes must be there, while the item count may be 0 or 1.
bool CheckPosition(const VBUFFER& s, const VBUFFER&) { return s.dwUsed == 4 && s.dwCount <= 1; }
// Message pages back to back: each size word 44 + 164 × its run count, ending at the used end.
bool CheckPages(const VBUFFER& s, const VBUFFER&) {
    uint64_t at = 0;
    while (at < s.dwUsed) {
        // The fixed head must fit before the size word and the run count at byte 12 are read.
        if (at + kPageHeadSize > s.dwUsed) return false;
        const uint32_t size = LoadU32(s.lpBase + at);
        const uint32_t runs = LoadU32(s.lpBase + at + 12);
        // For 3 runs the size must be 44 + 164 × 3 = 536. The sum is made in 64 bits, so a huge
        // run count cannot wrap round to a small matching size. The lower bound on size also keeps
        // the loop moving.
        if (size < kPageHeadSize || uint64_t{kPageHeadSize} + uint64_t{kPageRunSize} * runs != size ||
            at + size > s.dwUsed)
            return false;
        at += size;
    }
    return true;
}
bool CheckStatuses(const VBUFFER& s, const VBUFFER&) { return HoldsItems(s, 4, 100); }

using BLOCKCHECK = bool (*)(const VBUFFER& scratch, const VBUFFER& live);
// A new block needs its case here. Without one it falls to CheckAny, as the generated-event blocks
// 48 to 68 do, and only the general tests of ReadBlocks and the lpfnCheckLoadedBlocks hook apply
// to it.
BLOCKCHECK CheckOf(uint32_t dwBlock) {
    switch (dwBlock) {
        case 16: case 18: case 20: return CheckValues;
        case 17: case 19: case 21: return CheckMemos;
        case 32: return CheckPlayRecord;
        case 33: case 34: return CheckPerEvent;
        case 35: return CheckAppointments;
        case 36: return CheckSoundOrders;
        case 80: return CheckTaskMain;
        case 81: return CheckTaskSlots;
        case 82: return CheckScrnStates;
        case 112: return CheckActions;
        case 128: return CheckPosition;
        case 129: return CheckPages;
        case 160: return CheckStatuses;
        default: return dwBlock >= 144 && dwBlock <= 153 ? CheckPages : CheckAny;
    }
}

// The row's live buffer, or an empty record for a row whose owner has not installed one.
const VBUFFER& LiveOf(const SAVEBLOCKLIST& row) {
    static const VBUFFER kEmpty{};
    return row.lpBuffer ? *row.lpBuffer : kEmpty;
}

void SaveFailed(const char* lpszPath) { QuestionBox(ERRID_SAVE, lpszPath, ""); }

// Writes every block from the file's position, noting each stream's offset.
bool WriteBlocks(FILEHANDLE* lpFile, SAVEFILEHEADER* lpHeader) {
    // Read once, so the timers of both task blocks are measured from the same moment.
    const uint32_t now = timeGetTime();
    for (const SAVEBLOCKLIST& row : g_SaveBlockList) {
        const int pos = FileTell(lpFile, "");
        if (pos < 0) return false;
        // The position is taken before the stream is written, because loading seeks to the
        // stream's start.
        lpHeader->dwBlockOffset[row.dwBlock] = static_cast<uint32_t>(pos);
        const VBUFFER& live = LiveOf(row);
        if (IsTaskBlock(row.dwBlock) && live.dwUsed != 0) {
            // The stored records hold each timer target as the time left; the live ones stay absolute.
            VBUFFER copy{};
            if (CloneBuffer(&copy, &live, 0) == 0) return false;
            // Adding 0 - now subtracts now modulo 2^32. A target of 5000 saved at 3000 is stored
            // as 2000; CommitBlocks adds its own clock, so a load at 10000 gives 12000, still 2000
            // ahead.
            ShiftTaskTimers(&copy, 0u - now);
            // The result is kept until the clone is freed, so a failed write does not leak it.
            const int ok = WriteBuffer(&copy, lpFile->fp);
            FreeBuffer(&copy);
            if (!ok) return false;
        } else if (!WriteBuffer(&live, lpFile->fp)) {
            return false;
        }
    }
    const int end = FileTell(lpFile, "");
    if (end < 0) return false;
    lpHeader->dwBlockOffset[SAVEFILE_END_ENTRY] = static_cast<uint32_t>(end);
    return true;
}

// ---- reading

struct SCRATCHSET {
    // Owns the loaded copies, one for each table row. aByBlock points into this array by block
    // number, so a set must not be copied or moved while those pointers are in use.
    VBUFFER aBuffer[SAVEBLOCK_COUNT];
    VBUFFER* aByBlock[SAVEFILE_DIRECTORY_ENTRIES];
    ~SCRATCHSET() {
        // Runs over all rows, including those a failed load never reached; these are still zeroed
        // from the value-initialising new in ReadSaveFile.
        for (VBUFFER& b : aBuffer) FreeBuffer(&b);
    }
};

// A scratch buffer that can hold what its live buffer could grow to, and no more.
bool PrepareScratch(VBUFFER* lpScratch, const VBUFFER& live) {
    *lpScratch = VBUFFER{};
    if (live.lpBase == nullptr || live.dwReserved == 0) return true;
    // Starts with at most 4096 bytes: a reserve of 1000 starts at 1000, one of 100000 at 4096. The
    // full reserve is passed as the limit for growth.
    const uint32_t initial = live.dwReserved < 4096 ? live.dwReserved : 4096;
    if (CreateBuffer(lpScratch, initial, live.dwFill, live.dwItemSize, live.dwReserved) == 0) return false;
    lpScratch->dwTag = live.dwTag;
    return true;
}

void Broken(const char* lpszDetail) { ErrorBox(ERRID_SAVEBROKEN, lpszDetail, ""); }

bool HeaderMatches(const SAVEFILEHEADER& h) {
    SAVEFILEHEADER own;
    // The expected header is built from the hooks as they stand now, so the save's title and game
    // name must be those of the game currently loaded. The directory offsets are not compared
    // here.
    BuildSaveFileHeader(&own);
    return h.dwHeaderSize == SAVEFILE_HEADER_SIZE && std::memcmp(h.szMagic, kMagic, 16) == 0 &&
           std::memcmp(h.szVersion, kVersion, 16) == 0 && SameFieldText(h.szTitle, own.szTitle, 32) &&
           SameFieldText(h.szGameName, own.szGameName, 260);
}

// Reads and checks every block into the scratch set. Returns 1, or 0 after the file's boxes.
int ReadBlocks(FILEHANDLE* lpFile, const char* lpszPath, uint64_t qwLength, const SAVEFILEHEADER& h, SCRATCHSET* set) {
    std::memset(set->aByBlock, 0, sizeof set->aByBlock);
    for (uint32_t i = 0; i < SAVEBLOCK_COUNT; ++i) {
        const SAVEBLOCKLIST& row = g_SaveBlockList[i];
        const VBUFFER& live = LiveOf(row);
        VBUFFER* scratch = &set->aBuffer[i];
        if (!PrepareScratch(scratch, live)) {
            Broken(row.lpszName);
            return 0;
        }
        // Entered before the offset is examined, so the hook below gets an empty buffer, not a
        // null pointer, for an absent optional block. Numbers without a table row stay null.
        set->aByBlock[row.dwBlock] = scratch;
        const uint32_t offset = h.dwBlockOffset[row.dwBlock];
        // Offset 0 can mark a missing block because the header occupies the start of the file.
        if (offset == 0) {
            // An older writer has no block 68: generated-event buffer 20 is then emptied.
            if (row.dwBlock == SAVEBLOCK_OPTIONAL) continue;
            DebugOutputWrite("lpList->dwBlock is not exist.\n");
            Broken("lpList->dwBlock");
            return 0;
        }
        // The length is tested before 16 is subtracted, since the unsigned difference would wrap
        // for a shorter file. The length came from an int, so an offset that passes these limits
        // also fits the cast to int.
        if (offset < SAVEFILE_HEADER_SIZE || qwLength < 16 || offset > qwLength - 16 ||
            !FileSeek(lpFile, static_cast<int>(offset), SEEK_SET, "")) {
            Broken(row.lpszName);
            return 0;
        }
        if (!ReadBuffer(scratch, lpFile->fp)) {
            QuestionBox(ERRID_READ, lpszPath, "");
            Broken(row.lpszName);
            return 0;
        }
        // A row without memory of its own can take an empty block only.
        if ((live.lpBase == nullptr && scratch->dwUsed != 0) || !CheckOf(row.dwBlock)(*scratch, live)) {
            Broken(row.lpszName);
            return 0;
        }
    }
    if (g_SaveFileHooks.lpfnCheckLoadedBlocks) {
        // Called once all blocks have passed their own checks, and therefore able to compare
        // blocks with each other. Null accepts the file; a returned text refuses it and is shown
        // in the box.
        if (const char* lpszRefused = g_SaveFileHooks.lpfnCheckLoadedBlocks(set->aByBlock)) {
            Broken(lpszRefused);
            return 0;
        }
    }
    return 1;
}

// Replaces every live buffer by its scratch copy, inside the live buffer's own memory. Nothing is
// changed unless every live buffer can first hold what it takes.
bool CommitBlocks(SCRATCHSET* set) {
    // All growth happens in this first pass. Joining it with the copy loop would let a failed
    // expansion leave some blocks from the file and others from the running game.
    for (uint32_t i = 0; i < SAVEBLOCK_COUNT; ++i) {
        VBUFFER* live = g_SaveBlockList[i].lpBuffer;
        const VBUFFER& s = set->aBuffer[i];
        if (live == nullptr || s.dwUsed <= live->dwCommitted) continue;
        if (ExpandBuffer(live, s.dwUsed) < s.dwUsed) return false;
    }
    // The load-time clock, shared by both task blocks, turns their stored remaining times back
    // into absolute targets.
    const uint32_t now = timeGetTime();
    for (uint32_t i = 0; i < SAVEBLOCK_COUNT; ++i) {
        VBUFFER* live = g_SaveBlockList[i].lpBuffer;
        VBUFFER& s = set->aBuffer[i];
        if (live == nullptr) continue;
        // An empty block may have null pointers on either side, so the copy is skipped. A
        // non-empty one has live memory, as ReadBlocks has already required.
        if (s.dwUsed != 0) std::memcpy(live->lpBase, s.lpBase, s.dwUsed);
        live->dwUsed = s.dwUsed;
        live->dwCount = s.dwCount;
        // A scratch without memory comes from a live buffer that had none either; its zeroed
        // layout fields must not overwrite the live item size and fill.
        if (s.lpBase != nullptr) {
            live->dwItemSize = s.dwItemSize;
            live->dwFill = s.dwFill;
        }
        if (IsTaskBlock(g_SaveBlockList[i].dwBlock)) ShiftTaskTimers(live, now);
    }
    return true;
}

}  // namespace

// Replaces the whole set and does not merge: hooks left null in the new set are switched off.
// Passing the returned set back restores the earlier state.
SAVEFILEHOOKS SetSaveFileHooks(const SAVEFILEHOOKS& hooks) {
    SAVEFILEHOOKS previous = g_SaveFileHooks;
    g_SaveFileHooks = hooks;
    return previous;
}

// The table keeps the pointer itself, so the buffer must outlive its use by saves and loads;
// nullptr detaches it. Returns 0 when no row has this block number.
int SetSaveBlockBuffer(uint32_t dwBlock, VBUFFER* lpBuffer) {
    for (SAVEBLOCKLIST& row : g_SaveBlockList) {
        if (row.dwBlock == dwBlock) {
            row.lpBuffer = lpBuffer;
            return 1;
        }
    }
    return 0;
}

// Null means either an unknown block number or a row with no buffer installed.
VBUFFER* GetSaveBlockBuffer(uint32_t dwBlock) {
    for (SAVEBLOCKLIST& row : g_SaveBlockList) {
        if (row.dwBlock == dwBlock) return row.lpBuffer;
    }
    return nullptr;
}

int CreateActionSave() {
    // Reserves room for 512 items. As long as g_ActionSave has no memory, ReadBlocks refuses a
    // save whose block 112 holds any actions.
    return CreateBuffer(&g_ActionSave, 4096, 0, ACTION_SAVE_ITEM, ACTION_SAVE_ITEM * 512) != 0;
}

// Leaves the directory zeroed; WriteBlocks fills it in later. Also used by HeaderMatches, so a
// change to these fields decides which existing saves are still accepted.
void BuildSaveFileHeader(SAVEFILEHEADER* h) {
    std::memset(h, 0, sizeof *h);
    h->dwHeaderSize = SAVEFILE_HEADER_SIZE;
    std::memcpy(h->szMagic, kMagic, 16);
    std::memcpy(h->szVersion, kVersion, 16);
    const char* title = g_SaveFileHooks.lpfnGetTitleField ? g_SaveFileHooks.lpfnGetTitleField() : nullptr;
    // Copies the full 32 bytes whatever the text length, so the hook must return a field of at
    // least that size.
    if (title) std::memcpy(h->szTitle, title, 32);
    const char* game = g_SaveFileHooks.lpfnGetGameFile ? g_SaveFileHooks.lpfnGetGameFile() : nullptr;
    if (game) {
        char name[520];
        char bare[520];
        GetFileNamePart(name, game);
        RemoveFileExtension(bare, name);
        // Takes at most 259 of the 260 bytes; the last one keeps its zero from the memset, and the
        // stored name is always terminated.
        std::memcpy(h->szGameName, bare, FieldLength(bare, 259));
    }
}

// Places the fields at fixed file offsets, independent of the struct's layout in memory. Bytes 4
// to 15 stay zero, the name ends at 80 + 260 = 340 where the directory begins, and the entry of
// block 16 lies at 340 + 64 = 404.
void StoreSaveFileHeader(const SAVEFILEHEADER* h, uint8_t* out) {
    std::memset(out, 0, SAVEFILE_HEADER_SIZE);
    StoreLe32(out, h->dwHeaderSize);
    std::memcpy(out + 16, h->szMagic, 16);
    std::memcpy(out + 32, h->szVersion, 16);
    std::memcpy(out + 48, h->szTitle, 32);
    std::memcpy(out + 80, h->szGameName, 260);
    for (uint32_t i = 0; i < SAVEFILE_DIRECTORY_ENTRIES; ++i) StoreLe32(out + 340 + 4 * i, h->dwBlockOffset[i]);
}

// The mirror of StoreSaveFileHeader; the offsets in both must change together. Nothing is judged
// here: HeaderMatches checks the identity and ReadBlocks the offsets.
void LoadSaveFileHeader(const uint8_t* in, SAVEFILEHEADER* h) {
    std::memset(h, 0, sizeof *h);
    h->dwHeaderSize = LoadLe32(in);
    std::memcpy(h->szMagic, in + 16, 16);
    std::memcpy(h->szVersion, in + 32, 16);
    std::memcpy(h->szTitle, in + 48, 32);
    std::memcpy(h->szGameName, in + 80, 260);
    for (uint32_t i = 0; i < SAVEFILE_DIRECTORY_ENTRIES; ++i) h->dwBlockOffset[i] = LoadLe32(in + 340 + 4 * i);
}

int WriteSaveFile(const char* lpszPath) {
    // Runs before anything is written, so the data it prepares is what WriteBlocks finds in the
    // live buffers.
    if (g_SaveFileHooks.lpfnPrepareSaveData) g_SaveFileHooks.lpfnPrepareSaveData();
    SAVEFILEHEADER header;
    BuildSaveFileHeader(&header);

    // Blocks from byte 1364, then the header at 0, into a temporary file that replaces the target
    // only once it is whole on disk: no failure costs the previous save.
    FILEREPLACE replace;
    if (!FileReplaceBegin(&replace, lpszPath)) {
        SaveFailed(lpszPath);
        return 0;
    }
    uint8_t stored[SAVEFILE_HEADER_SIZE];
    // Leaves room for the header, which cannot be written yet because its offsets are known only
    // after the blocks are out.
    bool ok = FileSeek(&replace.File, static_cast<int>(SAVEFILE_HEADER_SIZE), SEEK_SET, "") &&
              WriteBlocks(&replace.File, &header);
    if (ok) {
        StoreSaveFileHeader(&header, stored);
        ok = FileSeek(&replace.File, 0, SEEK_SET, "") && FileWrite(&replace.File, stored, sizeof stored, "");
    }
    // The commit is attempted only after every write succeeded; a failed write and a failed commit
    // both end in the abort.
    if (!ok || !FileReplaceCommit(&replace)) {
        FileReplaceAbort(&replace);
        SaveFailed(lpszPath);
        return 0;
    }
    return 1;
}

int ReadSaveFile(const char* lpszPath) {
    FILEHANDLE file;
    if (!FileOpenQuiet(&file, lpszPath)) {
        QuestionBox(ERRID_OPEN, lpszPath, "");
        return 0;
    }
    int result = 0;
    uint8_t stored[SAVEFILE_HEADER_SIZE];
    SAVEFILEHEADER header;
    // Stays -1 if the seek to the end fails, which the next test treats like a file too short for
    // a header.
    int length = -1;
    if (FileSeek(&file, 0, SEEK_END, "")) length = FileTell(&file, "");
    if (length < static_cast<int>(SAVEFILE_HEADER_SIZE) || !FileSeek(&file, 0, SEEK_SET, "") ||
        !FileRead(&file, stored, sizeof stored, "")) {
        Broken("");
    } else {
        LoadSaveFileHeader(stored, &header);
        if (!HeaderMatches(header)) {
            Broken("");
        } else {
            // The parentheses zero the whole set, which its destructor relies on when reading
            // stops early.
            auto* set = new SCRATCHSET();
            if (ReadBlocks(&file, lpszPath, static_cast<uint64_t>(length), header, set)) {
                if (CommitBlocks(set)) {
                    result = 1;
                } else {
                    Broken("");
                }
            }
            // Correct after success as well, because CommitBlocks copied the bytes and the live
            // buffers hold no pointer into the set.
            delete set;
        }
    }
    FileClose(&file, "");
    // Called only after a full commit and with the file closed, so it sees the loaded blocks in
    // place.
    if (result && g_SaveFileHooks.lpfnRestoreGameAfterLoad) g_SaveFileHooks.lpfnRestoreGameAfterLoad();
    return result;
}

// Carries the clock values in one of two directions. A record of 896 bytes sets the globals; one
// of 884 has its size raised and takes the current globals instead. An empty g_PlayData changes
// nothing.
void RestorePlayRecordClock() {
    PLAYDATA* play = GetPlayData();
    if (g_PlayData.lpBase == nullptr) return;
    if (g_PlayData.dwUsed == kOlderPlayRecordSize) {
        // Both sizes go up together to keep the rule of CheckPlayRecord that item size equals used
        // size, so the next save writes the longer record. The record is then fetched again under
        // its new size.
        g_PlayData.dwUsed = kPlayRecordSize;
        g_PlayData.dwItemSize = kPlayRecordSize;
        play = GetPlayData();
        if (play == nullptr) return;
        play->dwNextCalendarCheck = g_NextCalendarCheck;
        play->dwLastClockDate = g_LastClockDate;
        play->wLastClockTime = g_LastClockTime;
        return;
    }
    if (play == nullptr) return;
    g_NextCalendarCheck = play->dwNextCalendarCheck;
    g_LastClockDate = play->dwLastClockDate;
    g_LastClockTime = play->wLastClockTime;
}
