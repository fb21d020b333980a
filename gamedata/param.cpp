// The parameter store: resolving references to value slots and reading and writing them.
#include "gamedata/param.h"

#include <cstring>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "platform/cp936_text.h"

// Turns a parameter reference into a pointer to the value's bytes and builds typed reads and
// writes on that pointer. ResolveParamRef works out the effective number and character,
// GetParamSlot checks them against the sheet entry and finds the bytes in the runtime block, and
// GetParamValuePtr chains the two for the typed accessors. The pointers lead into the live blocks,
// so a write through them takes effect at once. A lookup can also change data: hooks refresh
// computed values, GetDateParam rewrites the weekday, and IsCounterDue may fill in a start date.
const PARAMRANGE g_VarNumberRange[8] = {
    {0, 1000}, {1000, 1000}, {2000, 1000}, {3000, 100}, {3100, 100}, {3200, 100}, {3300, 0}, {3300, 100},
};
// Indexed by value type like the variables' table, but the bases do not rise with the type:
// strings take 0 to 7, numbers 8 to 39. MemoParamOp has the memo row, 52 to 55, written out as
// literals, so the two must change together.
const PARAMRANGE g_PlayerParamRange[8] = {
    {56, 4}, {8, 32}, {0, 8}, {40, 4}, {44, 4}, {48, 4}, {60, 0}, {52, 4},
};
const PARAMRANGE g_CharParamRange[8] = {
    {56, 8}, {16, 16}, {0, 16}, {32, 8}, {40, 4}, {44, 4}, {64, 0}, {48, 8},
};

// A cell is found at kind * 4 + PARAMSTORE column, so the rows must stay in the order of the
// PARAMKIND values. Events have a value buffer only; GetParamSlot handles them before it would
// read their empty sheet cell.
VBUFFER* const g_ParamStoreTable[16] = {
    &g_GameDataBlock[GF_BLOCK_COMM_VARSHEET], &g_GameDataBlock[GF_BLOCK_COMM_VARSHEETNAME], &g_VarData, &g_VarMemo,
    &g_GameDataBlock[GF_BLOCK_SYS_PLYRSHEET], &g_GameDataBlock[GF_BLOCK_SYS_PLYRSHEETNAME], &g_PlayerData, &g_PlayerMemo,
    &g_GameDataBlock[GF_BLOCK_CHR_CHRSHEET], &g_GameDataBlock[GF_BLOCK_CHR_CHRSHEETNAME], &g_CharData, &g_CharMemo,
    nullptr, nullptr, &g_EventDoneFlags, nullptr,
};

namespace {

// The one entry of the events' built-in sheet: a switch at offset 0.
const PARAMDEF kEventParamDef = {PARAMTYPE_SWITCH << 24, 1, 0};

// Copied bytewise because a slot's offset comes from the sheet and need not be a multiple of 4.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint32_t SheetCount(const VBUFFER* lpSheet, uint32_t* lpLength) {
    const uint8_t* p = GetBlockItem(lpSheet, 0, lpLength);
    // An item too short for the 12-byte head counts as an empty sheet, so each lookup in it fails.
    if (p == nullptr || *lpLength < 12) return 0;
    return LoadU32(p + 4);
}

// A variable's value as a number: 0 unless it is a number variable (1000-1999) with an entry.
uint32_t ReadNumberVariable(uint32_t dwNumber) {
    if (dwNumber < 1000 || dwNumber > 1999) return 0;
    // Goes by plain number, not through a reference, so indirection is one level deep and cannot
    // loop.
    const uint8_t* p = GetParamSlot(PARAMTYPE_NUMBER, PARAMKIND_VARIABLE, dwNumber, 0);
    return p ? LoadU32(p) : 0;
}

}  // namespace

uint32_t GetParamTypeSize(uint32_t dwType) {
    switch (dwType) {
    case PARAMTYPE_SWITCH:
    case PARAMTYPE_NUMBER:
    case PARAMTYPE_DATE:
    case PARAMTYPE_MEMO: return 4;
    case PARAMTYPE_STRING: return PARAM_STRING_SLOT;
    case PARAMTYPE_TIME: return 2;
    case PARAMTYPE_COUNTER: return 8;
    // Type 6 ends up here too; the size 0 is what makes GetParamSlot refuse it.
    default: return 0;
    }
}

const PARAMDEF* FindSheetEntry(uint32_t dwNumber, const VBUFFER* lpSheet) {
    uint32_t dwLength = 0;
    const uint32_t dwCount = SheetCount(lpSheet, &dwLength);
    if (dwNumber >= dwCount) return nullptr;
    // The count word may promise more than the item holds, so the entry's end is checked as well:
    // number 2 needs 12 + 12 * 3 = 48 bytes. The 64-bit sum keeps a huge number from wrapping to a
    // small one.
    if (12 + 12 * (static_cast<uint64_t>(dwNumber) + 1) > dwLength) return nullptr;
    return reinterpret_cast<const PARAMDEF*>(GetBlockItem(lpSheet, 0, &dwLength) + 12 + 12 * static_cast<uint64_t>(dwNumber));
}

const PARAMDEF* GetVarParamDef(uint32_t n) { return FindSheetEntry(n, &g_GameDataBlock[GF_BLOCK_COMM_VARSHEET]); }
const PARAMDEF* GetPlayerParamDef(uint32_t n) { return FindSheetEntry(n, &g_GameDataBlock[GF_BLOCK_SYS_PLYRSHEET]); }
const PARAMDEF* GetCharParamDef(uint32_t n) { return FindSheetEntry(n, &g_GameDataBlock[GF_BLOCK_CHR_CHRSHEET]); }

static const char* SheetName(uint32_t dwKind, uint32_t dwNumber) {
    uint32_t dwLength = 0;
    // Names share the numbering of the sheet, so the sheet's count decides which numbers have one.
    if (dwNumber >= SheetCount(g_ParamStoreTable[dwKind * 4 + PARAMSTORE_SHEET], &dwLength)) return "";
    return GetBlockItemText(g_ParamStoreTable[dwKind * 4 + PARAMSTORE_NAMES], dwNumber);
}
const char* GetVarParamName(uint32_t n) { return SheetName(PARAMKIND_VARIABLE, n); }
const char* GetPlayerParamName(uint32_t n) { return SheetName(PARAMKIND_PLAYER, n); }
const char* GetCharParamName(uint32_t n) { return SheetName(PARAMKIND_CHARACTER, n); }

int32_t VarIndexToNumber(uint32_t dwIndex, uint32_t dwType) {
    if (dwType > 7) return -1;
    // Index 5 of the dates becomes 3000 + 5 = 3005. The index is not compared with dwCount.
    return static_cast<int32_t>(g_VarNumberRange[dwType].dwBase + dwIndex);
}
int32_t PlayerIndexToNumber(uint32_t dwIndex, uint32_t dwType) {
    if (dwType > 7) return -1;
    return static_cast<int32_t>(g_PlayerParamRange[dwType].dwBase + dwIndex);
}
int32_t VarNumberToIndex(uint32_t dwNumber) {
    // Walks down because the bases rise with the type and base 0 would match at once. Number 3105
    // passes over 3300 and 3200, stops at 3100 and gives 5.
    for (int t = 7; t >= 0; --t)
        if (dwNumber >= g_VarNumberRange[t].dwBase) return static_cast<int32_t>(dwNumber - g_VarNumberRange[t].dwBase);
    return static_cast<int32_t>(dwNumber);
}

const PARAMDEF* GetParamRefDef(const PARAMREF* lpRef) {
    if (lpRef == nullptr) return nullptr;
    switch (lpRef->byKind) {
    // Uses the stored number as it is; an indirect reference is not followed here.
    case PARAMKIND_VARIABLE: return GetVarParamDef(lpRef->dwNumber);
    case PARAMKIND_PLAYER: return GetPlayerParamDef(lpRef->dwNumber);
    case PARAMKIND_CHARACTER: return GetCharParamDef(lpRef->dwNumber);
    case PARAMKIND_EVENT: return &kEventParamDef;
    default: return nullptr;
    }
}

uint8_t* GetParamSlot(uint32_t dwType, uint32_t dwKind, uint32_t dwNumber, uint32_t dwCharacter, uint8_t** lppItem,
                      const PARAMDEF** lppDef) {
    const uint32_t dwTypeSize = GetParamTypeSize(dwType);
    // The kind is checked before it is used to index g_ParamStoreTable.
    if (dwTypeSize == 0 || dwKind > PARAMKIND_EVENT) return nullptr;

    if (dwKind == PARAMKIND_EVENT) {
        // Events hold nothing but a switch, and the event must have a record as well as a flag.
        if (dwType != PARAMTYPE_SWITCH || GetEvtRecord(dwNumber) == nullptr) return nullptr;
        const VBUFFER* flags = &g_EventDoneFlags;
        if (flags->lpBase == nullptr || flags->dwItemSize < 4 || dwNumber >= flags->dwCount) return nullptr;
        uint32_t dwLength = 0;
        uint8_t* slot = GetBlockItem(flags, dwNumber, &dwLength);
        if (slot == nullptr) return nullptr;
        if (lppItem) *lppItem = slot;
        if (lppDef) *lppDef = &kEventParamDef;
        return slot;
    }

    const PARAMDEF* def = FindSheetEntry(dwNumber, g_ParamStoreTable[dwKind * 4 + PARAMSTORE_SHEET]);
    // The type must match exactly. ExecuteNumberParamOp relies on this when it tries one type
    // after another on the same reference.
    if (def == nullptr || ParamDefType(def) != dwType) return nullptr;

    uint32_t dwItem = 0;
    if (dwKind == PARAMKIND_CHARACTER) {
        if (dwCharacter >= CHARACTER_MAX) return nullptr;
        const CHRRECORD* chr = GetChrRecord(dwCharacter);
        if (chr == nullptr) return nullptr;
        // Variables and the player keep their values in item 0; each character record names the
        // item that holds its own.
        dwItem = chr->dwDataIndex;
    }
    uint32_t dwLength = 0;
    uint8_t* item = GetBlockItem(g_ParamStoreTable[dwKind * 4 + PARAMSTORE_VALUES], dwItem, &dwLength);
    if (item == nullptr || dwLength <= 4) return nullptr;
    const uint32_t dwOffset = ParamDefOffset(def);
    // The whole value must fit, not just its first byte: a string at offset 100 needs an item of
    // at least 232 bytes.
    if (static_cast<uint64_t>(dwOffset) + dwTypeSize > dwLength) return nullptr;
    uint8_t* slot = item + dwOffset;
    // Ends the text at the last byte of the slot before a hook or caller can read it as a string.
    if (dwType == PARAMTYPE_STRING) slot[PARAM_STRING_MAX] = 0;

    if (dwKind == PARAMKIND_VARIABLE && dwNumber >= SYSVAR_BASE) {
        // The hook runs on each lookup, including one made for writing, so it sees the slot before
        // the caller stores anything.
        if (g_GameDataHooks.UpdateSystemVariable) g_GameDataHooks.UpdateSystemVariable(dwNumber, slot, dwTypeSize);
        // Repeated because the hook may have written over the last byte.
        if (dwType == PARAMTYPE_STRING) slot[PARAM_STRING_MAX] = 0;
    } else if (dwKind == PARAMKIND_CHARACTER) {
        if (g_GameDataHooks.UpdateSpecialVariable)
            g_GameDataHooks.UpdateSpecialVariable(dwNumber, dwCharacter, slot, dwTypeSize);
        if (dwType == PARAMTYPE_STRING) slot[PARAM_STRING_MAX] = 0;
    }
    // The out parameters are set on success only; callers must test the returned pointer first.
    if (lppItem) *lppItem = item;
    if (lppDef) *lppDef = def;
    return slot;
}

int32_t ResolveParamRef(uint32_t dwType, const PARAMREF* lpRef, int32_t* lpCharacter) {
    if (lpCharacter) *lpCharacter = -1;
    if (lpRef == nullptr || dwType > 7) return -1;
    uint32_t dwNumber = lpRef->dwNumber;
    uint32_t dwCharacter = lpRef->dwCharacter;
    switch (lpRef->byAddressing) {
    case PARAMADDR_SINGLE:
    case PARAMADDR_RANGE: break;
    case PARAMADDR_INDIRECT:
        switch (lpRef->byKind) {
        // The variable holds a zero-based index within the asked type, so the same reference gives
        // different numbers for different types: a value of 5 means 1005 for a number and 3005 for
        // a date.
        case PARAMKIND_VARIABLE: dwNumber = g_VarNumberRange[dwType].dwBase + ReadNumberVariable(lpRef->dwNumber); break;
        case PARAMKIND_PLAYER: dwNumber = g_PlayerParamRange[dwType].dwBase + ReadNumberVariable(lpRef->dwNumber); break;
        // Here the character is indirect and the parameter number stays as stored. Values count
        // from 1: 1 means character 0, and 0 becomes 0xFFFFFFFF, which GetParamSlot rejects
        // against CHARACTER_MAX.
        case PARAMKIND_CHARACTER: dwCharacter = ReadNumberVariable(lpRef->dwCharacter) - 1u; break;
        case PARAMKIND_EVENT: dwNumber = ReadNumberVariable(lpRef->dwNumber) - 1u; break;
        default: return -1;
        }
        break;
    default:
        ErrorExit(ERRID_GAMEFILEBROKEN, "参数资讯不正确。"_cp936, "");
        return -1;
    }
    if (lpRef->byKind > PARAMKIND_EVENT) return -1;
    if (lpCharacter && lpRef->byKind == PARAMKIND_CHARACTER) *lpCharacter = static_cast<int32_t>(dwCharacter);
    return static_cast<int32_t>(dwNumber);
}

uint8_t* GetParamValuePtr(uint32_t dwType, const PARAMREF* lpRef, uint8_t** lppItem, const PARAMDEF** lppDef) {
    if (lpRef == nullptr) return nullptr;
    int32_t nCharacter = -1;
    const int32_t nNumber = ResolveParamRef(dwType, lpRef, &nCharacter);
    // A result of -1 alone does not end the lookup, since an indirect event can also compute it;
    // GetParamSlot then fails on the number.
    if (nNumber == -1 && lpRef->byAddressing > PARAMADDR_INDIRECT) return nullptr;
    if (lpRef->byKind > PARAMKIND_EVENT) return nullptr;
    return GetParamSlot(dwType, lpRef->byKind, static_cast<uint32_t>(nNumber), static_cast<uint32_t>(nCharacter),
                        lppItem, lppDef);
}

int GetSwitchParam(const PARAMREF* r) {
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_SWITCH, r);
    return p && LoadU32(p) != 0 ? 1 : 0;
}
void SetSwitchParam(const PARAMREF* r, int bOn) {
    uint8_t* p = GetParamValuePtr(PARAMTYPE_SWITCH, r);
    if (p) StoreU32(p, bOn ? 1 : 0);
}
int32_t GetNumberParam(const PARAMREF* r) {
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, r);
    return p ? static_cast<int32_t>(LoadU32(p)) : 0;
}
void SetNumberParam(const PARAMREF* r, int32_t nValue) {
    const PARAMDEF* def = nullptr;
    uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, r, nullptr, &def);
    if (p == nullptr) return;
    // The sheet entry's limits apply on every write: with 0 to 100, 150 is stored as 100 and -5 as
    // 0.
    if (nValue > def->nMax) nValue = def->nMax;
    if (nValue < def->nMin) nValue = def->nMin;
    StoreU32(p, static_cast<uint32_t>(nValue));
}
const char* GetStringParam(const PARAMREF* r) {
    return reinterpret_cast<const char*>(GetParamValuePtr(PARAMTYPE_STRING, r));
}
void SetStringParam(const PARAMREF* r, const char* lpszText) {
    const PARAMDEF* def = nullptr;
    uint8_t* p = GetParamValuePtr(PARAMTYPE_STRING, r, nullptr, &def);
    if (p == nullptr) return;
    int32_t nMax = def->nMax;
    if (nMax < 0) nMax = 0;
    // SafeStrCopy writes nMax + 1 bytes, so 131 is the most that stays within the 132-byte slot.
    if (nMax > static_cast<int32_t>(PARAM_STRING_MAX)) nMax = PARAM_STRING_MAX;
    SafeStrCopy(reinterpret_cast<char*>(p), lpszText ? lpszText : "", nMax);
}

uint32_t PackDateWithWeekday(uint32_t dwDate) {
    // Any date with year 0 counts as no date and keeps its bits.
    if (DateYear(dwDate) == 0) return dwDate;
    PACKDATE d = dwDate;
    UpdateWeekday(&d);
    return d;
}

DATESLOT* GetDateParam(const PARAMREF* r) {
    auto* slot = reinterpret_cast<DATESLOT*>(GetParamValuePtr(PARAMTYPE_DATE, r));
    // The refreshed weekday is written back, so even a read updates the slot. Code that changes
    // the date through the returned pointer must refresh the weekday itself.
    if (slot) slot->dwDate = PackDateWithWeekday(slot->dwDate);
    return slot;
}
void SetDateParam(const PARAMREF* r, uint32_t dwDate) {
    auto* slot = reinterpret_cast<DATESLOT*>(GetParamValuePtr(PARAMTYPE_DATE, r));
    if (slot) slot->dwDate = PackDateWithWeekday(dwDate);
}
TIMESLOT* GetTimeParam(const PARAMREF* r) { return reinterpret_cast<TIMESLOT*>(GetParamValuePtr(PARAMTYPE_TIME, r)); }
COUNTERVALUE* GetCounterParam(const PARAMREF* r) {
    return reinterpret_cast<COUNTERVALUE*>(GetParamValuePtr(PARAMTYPE_COUNTER, r));
}
int IsCounterParamDue(const PARAMREF* r) {
    COUNTERVALUE* c = GetCounterParam(r);
    // The count is tested first so that an unused counter is not given a start date by
    // IsCounterDue.
    return c && c->span.byCount != 0 && IsCounterDue(c) ? 1 : 0;
}

VBUFFER* GetParamMemoList(const PARAMREF* r) {
    if (r == nullptr || r->byKind > PARAMKIND_CHARACTER) return nullptr;
    return g_ParamStoreTable[r->byKind * 4 + PARAMSTORE_MEMO];
}
const char* GetMemoParamText(const PARAMREF* r) {
    const VBUFFER* list = GetParamMemoList(r);
    if (list == nullptr) return nullptr;
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_MEMO, r);
    if (p == nullptr) return nullptr;
    // A memo slot holds an index into the owner's string list, not the text.
    return GetBlockItemText(list, LoadU32(p));
}

int IsCounterDue(COUNTERVALUE* c) {
    if (c == nullptr) return 0;
    // A counter that was never started runs from the start date in the settings, and that date is
    // stored in it for later calls.
    if (c->dwStartDate == 0) {
        const SYSSETTING* sys = GetSysSetting();
        if (sys) {
            c->dwStartDate = sys->dwStartDate;
            c->wStartTime = sys->wStartTime;
        }
    }
    if (c->span.byCount == 0) return 0;
    const PLAYDATA* play = GetPlayData();
    if (play == nullptr) return 0;
    // Works on copies, so the counter keeps its start. A span of 3 days is due from the same time
    // three days later, the exact moment included.
    PACKDATE date = c->dwStartDate;
    PACKTIME time = c->wStartTime;
    const TIMESPAN span = c->span;
    AddDateTime(&date, &time, &span);
    return CompareDateTime(date, time, play->dwDate, play->wTime) < 1 ? 1 : 0;
}

int RestartCounter(COUNTERVALUE* c) {
    if (c == nullptr) return 0;
    const PLAYDATA* play = GetPlayData();
    // Without play data the old start stays and only the due test is made.
    if (play) {
        c->dwStartDate = PackDateWithWeekday(play->dwDate);
        c->wStartTime = play->wTime;
    }
    return IsCounterDue(c);
}

int IsMemoryOverlap(const void* a, uint32_t dwLengthA, const void* b, uint32_t dwLengthB) {
    if (a == nullptr || b == nullptr || dwLengthA == 0 || dwLengthB == 0) return 0;
    const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    // The ranges exclude their ends, so blocks that merely touch do not overlap: 10 bytes at 100
    // and a block at 110 give 0.
    return pa < pb + dwLengthB && pb < pa + dwLengthA ? 1 : 0;
}

char* SafeStrCopy(char* lpDest, const char* lpSource, int32_t nMax) {
    if (lpDest == nullptr) return nullptr;
    if (nMax < 0) nMax = 0;
    if (nMax > static_cast<int32_t>(SAFESTRCOPY_MAX)) nMax = SAFESTRCOPY_MAX;
    const uint32_t dwMax = static_cast<uint32_t>(nMax);
    if (lpSource == nullptr) lpSource = "";
    // The whole characters that fit, walked from the start.
    uint32_t n = 0;
    for (;;) {
        const size_t len = Cp936CharLength(lpSource + n);
        // Stops at the terminator or at the first character that would be cut. With nMax 3 and two
        // double-byte characters, the first is copied and the second dropped whole.
        if (len == 0 || n + len > dwMax) break;
        n += static_cast<uint32_t>(len);
    }
    char temp[SAFESTRCOPY_MAX + 1];
    // The destination counts with all the bytes written below, zero fill included. n is at most
    // SAFESTRCOPY_MAX, so it fits temp.
    if (IsMemoryOverlap(lpDest, dwMax + 1, lpSource, n + 1)) {
        std::memcpy(temp, lpSource, n);
        lpSource = temp;
    }
    std::memmove(lpDest, lpSource, n);
    // n never exceeds dwMax, so at least one zero is written; lpDest must have room for nMax + 1
    // bytes.
    std::memset(lpDest + n, 0, dwMax + 1 - n);
    return lpDest;
}
