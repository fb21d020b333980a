// Game preparation and release, the event lists built from the schedules and the event tree, and
// the affection rules of contacts and periods.
#include "gamedata/game_init.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/app_exit.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/calendar.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/cp936_text.h"
#include "platform/sys_clock.h"

// Prepares a loaded game for play, releases it again, and maintains what is derived from its
// records: the event lists and the characters' affection. GameInitial works through its steps in
// order and hands a failed step to Fail, which frees through the same FreeTables that ReleaseGame
// uses for a full release. The lists hold pointers into the schedule block while g_ListKeys holds
// the inherited values under the same indexes, so the two have to be filled and emptied together.
// The contact and periodic functions change affection and dates through the parameter functions,
// guided by the flags in the character record.
const uint8_t* g_lpGameFileHeader = nullptr;
const SYSSETTING* g_lpSysSetting = nullptr;
VBUFFER g_SortedCharacters;

namespace {

constexpr uint32_t kTitleField = 32;
constexpr uint32_t kSortedCharacterSlots = 102;
constexpr uint32_t kDefaultsOffset = 8;
constexpr uint32_t kDefaultsSize = 768;

// The inherited owner and priority of each list entry, computed once when the lists are built.
struct ListKeys {
    int32_t nOwner;
    uint32_t dwPriority;
};
// Row i of g_ListKeys[k] belongs to entry i of g_EventList[k]; code that adds, drops or reorders
// entries in one has to do the same in the other.
std::vector<ListKeys> g_ListKeys[EVTLIST_COUNT];

// A hook that is not set counts as success, so GameInitial goes on without it; only a hook that
// returns 0 stops the preparation.
int Call(int (*fn)()) { return fn ? fn() : 1; }
void Call(void (*fn)()) {
    if (fn) fn();
}

// The title: the header field up to its first zero, whole characters only.
void CopyTitle(char* lpOut) {
    // The output needs kTitleField + 1 bytes. Zeroing them all leaves a terminator at index 32
    // even when the title fills its whole field.
    std::memset(lpOut, 0, kTitleField + 1);
    if (g_lpGameFileHeader == nullptr) return;
    std::memcpy(lpOut, g_lpGameFileHeader + offsetof(GAMEFILEHEADER, szTitle), kTitleField);
    uint32_t i = 0;
    while (i < kTitleField && lpOut[i] != '\0') {
        // A lead byte without its second byte is cut off. With 31 single-byte characters and a
        // lead byte at index 31, the title ends after 31 characters instead of in half a
        // character.
        if (Cp936IsLeadByte(lpOut[i]) && (i + 1 == kTitleField || lpOut[i + 1] == '\0')) {
            lpOut[i] = '\0';
            break;
        }
        i += static_cast<uint32_t>(Cp936CharLength(lpOut + i));
    }
}

// The format must take exactly five numbers, in the order year, month, day, hour, minute.
void LogStamp(const char* lpFormat, uint32_t dwDate, uint16_t wTime) {
    DebugLog(5, lpFormat, DateYear(dwDate), DateMonth(dwDate), DateDay(dwDate), TimeHour(wTime), TimeMinute(wTime));
}

int CreateEventLists() {
    const uint32_t dwSchedules = g_GameDataBlock[GF_BLOCK_EVT_EVTSCHDL].dwCount;
    // With no schedules there is still room for one pointer, so the request is never for zero
    // bytes. Commit and reserve are equal, as a list can at most hold each schedule once.
    const uint32_t dwBytes = std::max<uint32_t>(dwSchedules, 1) * sizeof(EVTSCHDL*);
    for (VBUFFER& list : g_EventList) {
        FreeBuffer(&list);
        if (!CreateBuffer(&list, dwBytes, 0, sizeof(EVTSCHDL*), dwBytes)) return 0;
    }
    return 1;
}

// Step 2 of the release: every table, each pointer NULL afterwards.
void FreeTables() {
    // Also runs from Fail, when only some of the tables have been made, so every release hook has
    // to cope with a table that was never created.
    const GAMEPREPHOOKS& h = g_GamePrepHooks;
    Call(h.FreeSurfaceCopies);
    FreeBuffer(&g_Appointments);
    Call(h.FreeActionSave);
    Call(h.FreeChrLayers);
    Call(h.FreeTransitionMasks);
    Call(h.FreePictureUseFlags);
    Call(h.FreeMessageBuffers);
    Call(h.FreeChrViewStatus);
    Call(h.FreeSoundOrderSave);
    FreeEventLists();
    FreeBuffer(&g_SortedCharacters);
    Call(h.FreePrimBuffer);
    Call(h.FreeActionPool);
    Call(h.FreeScratchBlock);
    Call(h.FreeCloseupStore);
    Call(h.FreePictureSlots);
    Call(h.FreeSoundCache);
    Call(h.FreeChrStatus);
    Call(h.FreeTilePool);
    g_lpGameFileHeader = nullptr;
    g_lpSysSetting = nullptr;
}

int Fail() {
    FreeTables();
    return 0;
}

PARAMREF CharacterRef(uint32_t dwNumber, uint32_t dwCharacter) {
    return PARAMREF{PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 0, dwNumber, dwCharacter, 0xFFFFFFFFu};
}

void ChangeAffection(uint32_t dwCharacter, int32_t nChange) {
    const PARAMREF ref = CharacterRef(CHRPARAM_AFFECTION, dwCharacter);
    // The sum is formed in 64 bits and then clamped, so affection stops at the limit instead of
    // wrapping: 2147483000 + 1000 is stored as 2147483647.
    int64_t v = static_cast<int64_t>(GetNumberParam(&ref)) + nChange;
    v = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
    SetNumberParam(&ref, static_cast<int32_t>(v));
}

}  // namespace

void ReportTableAllocFailure() {
    ErrorExit(ERRID_NOMEMORY, "malloc error!", "");
    AppExit(1);
}

int GameInitial() {
    const GAMEPREPHOOKS& h = g_GamePrepHooks;
    // 1: seed, frame counter, the header.
    SeedRandom(timeGetTime());
    Call(h.ResetFrameCounter);
    // Has to come before CopyTitle, which reads the header through this pointer and yields an
    // empty title when it is NULL.
    g_lpGameFileHeader = h.GetGameFileImage ? h.GetGameFileImage() : nullptr;
    // 2: the tile pool.
    if (!Call(h.InitTilePool)) {
        ErrorExit(ERRID_NOMEMORY, "", "");
        return Fail();
    }
    // 3-5: title, settings, clock.
    char szTitle[kTitleField + 1];
    CopyTitle(szTitle);
    DebugLog(5, "\n> 游戏标题：%s\n"_cp936, szTitle);
    DebugLog(5, "%s", "\n> 游戏设定资料初始化\n"_cp936);
    // Points into the settings block, not to a copy, and is NULL for a game without settings; the
    // copy in step 9 is skipped then.
    g_lpSysSetting = GetSysSetting();
    InitGameClock();
    const PLAYDATA* play = GetPlayData();
    LogStamp(">   游戏开始时刻：%04u/%02u/%02u-%02u:%02u\n"_cp936, play ? play->dwDate : 0, play ? play->wTime : 0);
    LogStamp(">   游戏结束时刻：%04u/%02u/%02u-%02u:%02u\n"_cp936, g_GameEndDate, g_GameEndTime);
    if (h.SetWindowTitle) h.SetWindowTitle(szTitle);
    // 6: the picture slots and the sound cache (their members report a failure).
    if (!Call(h.CreatePictureSlots) || !Call(h.CreateSoundCache)) return Fail();
    // 7: the buffers, in the order of the table.
    if (!CreateEventLists()) return Fail();
    if (!CreateBuffer(&g_SortedCharacters, kSortedCharacterSlots * sizeof(void*), 0, sizeof(void*),
                      kSortedCharacterSlots * sizeof(void*)))
        return Fail();
    if (!CreateAppointments()) return Fail();
    // The hooks run in the order written and the first failure ends the loop. The transition masks
    // have to be created here because step 8 loads them.
    for (int (*create)() : {h.CreateActionSave, h.CreateTransitionMasks, h.CreatePictureUseFlags,
                            h.InitMessageBuffers, h.CreateChrStatus, h.CreateChrViewStatus, h.CreateSoundOrderSave})
        if (!Call(create)) return Fail();
    // 8: the linear blocks, surface copies, event lists, ordering table, masks, character layers.
    for (int (*create)() : {h.CreatePrimBuffer, h.CreateActionPool, h.CreateScratchBlock, h.CreateCloseupStore,
                            h.InitSurfaceCopies})
        if (!Call(create)) return Fail();
    BuildEventLists();
    Call(h.ClearOrderingTable);
    if (!Call(h.LoadTransitionMasks) || !Call(h.PreloadChrLayers)) return Fail();
    // 9: the defaults of the play record, the view, the task stack.
    PLAYDATA* out = GetPlayData();
    // Bytes 8 to 775 of the settings record become the first 768 bytes of the play record.
    // BuildEventLists has already repacked the start and end dates in that same settings record,
    // so if they lie in this range the copy carries the repacked values.
    if (out && g_lpSysSetting)
        std::memcpy(out, reinterpret_cast<const uint8_t*>(g_lpSysSetting) + kDefaultsOffset, kDefaultsSize);
    // Set after the copy, so the view is 640 by 480 whatever the defaults contain, and also when
    // there are no settings.
    if (out) {
        out->rcView[0] = 0;
        out->rcView[1] = 0;
        out->rcView[2] = 640;
        out->rcView[3] = 480;
    }
    Call(h.EmptyTaskStack);
    return 1;
}

void ReleaseGame(int bFreeAll) {
    const GAMEPREPHOOKS& h = g_GamePrepHooks;
    Call(h.DeleteActionsButCursor);
    // A refusal of this hook is only traced; the rest of the release still has to run.
    if (h.SetActiveTaskGameOver && !h.SetActiveTaskGameOver()) DebugTrace("%s", "[WARNING] g_lpActiveTask == NULL\n");
    Call(h.ClearParallelTasks);
    // The channels are stopped before the cache is unloaded, so that none is still playing when
    // its sounds go.
    Call(h.StopAllSoundChannels);
    Call(h.UnloadSoundCache);
    // Without bFreeAll the tables, the lists and both global pointers stay valid.
    if (bFreeAll) FreeTables();
}

void BuildEventGroupParents() {
    // Groups that the tree does not mention keep -1, the same value as groups at the top level.
    std::fill(std::begin(g_EventGroupParent), std::end(g_EventGroupParent), -1);
    // The loader's check keeps depths below 999 and each group below 1000, met once.
    static int32_t last[EVENT_GROUP_MAX + 1];
    // last[d] is the latest group met one level above depth d, thus the parent of the next node at
    // depth d. The nodes (depth, group) (0,5), (1,7), (2,3), (1,9) give 5 the parent -1, 7 the
    // parent 5, 3 the parent 7 and 9 the parent 5. Entries left from an earlier branch do no harm,
    // because a deeper node can only follow its own parent's level, which has just rewritten them.
    last[0] = -1;
    const VBUFFER* tree = &g_GameDataBlock[GF_BLOCK_EVT_EVTTREE];
    for (uint32_t i = 0; i < tree->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(tree, i, &dwLength);
        if (p == nullptr || dwLength < sizeof(EVTTREENODE)) break;
        const auto* node = reinterpret_cast<const EVTTREENODE*>(p);
        const uint32_t d = node->dwDepth, g = node->dwGroup;
        if (d >= EVENT_GROUP_MAX || g >= EVENT_GROUP_MAX) break;
        g_EventGroupParent[g] = last[d];
        // d + 1 can be as large as EVENT_GROUP_MAX, which is why the array has one element more
        // than there are groups.
        last[d + 1] = static_cast<int32_t>(g);
    }
}

int BuildEventLists() {
    BuildEventGroupParents();
    const VBUFFER* schedules = &g_GameDataBlock[GF_BLOCK_EVT_EVTSCHDL];
    const uint32_t dwSchedules = schedules->dwCount;
    // Existing lists are reused when each has room for all schedules; otherwise all of them are
    // made anew, for example after FreeEventLists.
    bool bRoom = true;
    for (const VBUFFER& list : g_EventList)
        if (list.lpBase == nullptr || list.dwReserved < static_cast<uint64_t>(dwSchedules) * sizeof(EVTSCHDL*))
            bRoom = false;
    if (!bRoom && !CreateEventLists()) return 1;
    for (VBUFFER& list : g_EventList) ClearBuffer(&list);
    for (auto& keys : g_ListKeys) keys.clear();

    // The const is cast away because the dates are repacked in place, in the loaded block; every
    // later reader of the settings sees the new values.
    if (SYSSETTING* sys = const_cast<SYSSETTING*>(GetSysSetting())) {
        sys->dwStartDate = PackDateWithWeekday(sys->dwStartDate);
        sys->dwEndDate = PackDateWithWeekday(sys->dwEndDate);
    }

    // Schedules by group in record order, with their keys computed once.
    struct Entry {
        EVTSCHDL* lpSchedule;
        int32_t nKind;
        ListKeys keys;
    };
    std::vector<std::vector<Entry>> byGroup(EVENT_GROUP_MAX);
    for (uint32_t i = 0; i < dwSchedules; ++i) {
        uint32_t dwLength = 0;
        uint8_t* p = GetBlockItem(schedules, i, &dwLength);
        if (p == nullptr || dwLength < sizeof(EVTSCHDL)) break;
        auto* s = reinterpret_cast<EVTSCHDL*>(p);
        // Schedules with a group out of range, without an event record, or with an inherited kind
        // outside 1 to 6 appear in no list.
        if (s->dwGroup >= EVENT_GROUP_MAX || GetEvtRecord(s->dwEvent) == nullptr) continue;
        const int32_t nKind = GetEventKindInherited(s);
        if (nKind < 1 || nKind > 6) continue;
        byGroup[s->dwGroup].push_back(Entry{s, nKind,
                                            ListKeys{GetEventOwnerInherited(s),
                                                     static_cast<uint32_t>(GetEventPriorityInherited(s))}});
    }
    // Tree order, then record order; each list ordered by priority, highest first, ties as met.
    std::vector<Entry> met[EVTLIST_COUNT];
    const VBUFFER* tree = &g_GameDataBlock[GF_BLOCK_EVT_EVTTREE];
    for (uint32_t i = 0; i < tree->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(tree, i, &dwLength);
        if (p == nullptr || dwLength < sizeof(EVTTREENODE)) break;
        const uint32_t g = reinterpret_cast<const EVTTREENODE*>(p)->dwGroup;
        if (g >= EVENT_GROUP_MAX) continue;
        // Kind 1 goes to list 0 and kind 6 to list 5. Clearing the group afterwards means it is
        // taken once only, and a group that no tree node names contributes nothing.
        for (const Entry& e : byGroup[g]) met[e.nKind - 1].push_back(e);
        byGroup[g].clear();
    }
    for (uint32_t k = 0; k < EVTLIST_COUNT; ++k) {
        // The sort must be stable: with priorities 5, 9, 5 the result is the second, the first,
        // then the third entry, so equal priorities keep tree and record order.
        std::stable_sort(met[k].begin(), met[k].end(),
                         [](const Entry& a, const Entry& b) { return a.keys.dwPriority > b.keys.dwPriority; });
        for (const Entry& e : met[k]) {
            void* slot = AddArrayPointer(&g_EventList[k]);
            // Leaving before the key is pushed keeps both arrays the same length.
            if (slot == nullptr) break;
            std::memcpy(slot, &e.lpSchedule, sizeof e.lpSchedule);
            g_ListKeys[k].push_back(e.keys);
        }
    }
    return 1;
}

uint32_t GetEventListCount(uint32_t dwList) {
    return dwList < EVTLIST_COUNT && g_EventList[dwList].lpBase ? g_EventList[dwList].dwCount : 0;
}

// The result points to the schedule inside the game data block; the list does not own it, and it
// is valid only as long as that block is loaded.
EVTSCHDL* GetEventListItem(uint32_t dwList, uint32_t dwIndex) {
    if (dwIndex >= GetEventListCount(dwList)) return nullptr;
    EVTSCHDL* s = nullptr;
    const void* p = GetArrayPointer(&g_EventList[dwList], dwIndex);
    if (p) std::memcpy(&s, p, sizeof s);
    return s;
}

int32_t GetEventListOwner(uint32_t dwList, uint32_t dwIndex) {
    // The stored key saves working out the inheritance on each query; without a stored row the
    // owner is derived from the list item again.
    if (dwList < EVTLIST_COUNT && dwIndex < g_ListKeys[dwList].size()) return g_ListKeys[dwList][dwIndex].nOwner;
    return GetEventOwnerInherited(GetEventListItem(dwList, dwIndex));
}

uint32_t GetEventListPriority(uint32_t dwList, uint32_t dwIndex) {
    if (dwList < EVTLIST_COUNT && dwIndex < g_ListKeys[dwList].size()) return g_ListKeys[dwList][dwIndex].dwPriority;
    return static_cast<uint32_t>(GetEventPriorityInherited(GetEventListItem(dwList, dwIndex)));
}

void FreeEventLists() {
    for (VBUFFER& list : g_EventList) FreeBuffer(&list);
    // Swapping with an empty vector gives the memory back, which clear() would not have to do.
    for (auto& keys : g_ListKeys) std::vector<ListKeys>().swap(keys);
}

void SetCharacterContact(uint32_t dwCharacter, uint32_t dwDate) {
    const CHRRECORD* chr = GetChrRecord(dwCharacter);
    if (chr == nullptr) return;
    // Setting the period date too makes a contact restart the count towards the next periodic
    // change.
    for (uint32_t n : {CHRPARAM_CONTACTDATE, CHRPARAM_PERIODDATE}) {
        const PARAMREF ref = CharacterRef(n, dwCharacter);
        SetDateParam(&ref, dwDate);
    }
    if (chr->byFlags & 0x01) ChangeAffection(dwCharacter, chr->nContactChange);
}

void UpdateCharacterPeriodic(uint32_t dwCharacter, uint32_t dwDate) {
    const CHRRECORD* chr = GetChrRecord(dwCharacter);
    if (chr == nullptr || !(chr->byFlags & 0x02)) return;
    const TIMESPAN period = chr->period;
    // A zero period could not move the date forward, so there is nothing to apply.
    if (period.byCount == 0) return;
    // Only a date is stored and the time restarts at 0 in every step, so a unit that moves just
    // the time could never add up to a day. The warning appears once per run, for the first
    // character concerned.
    if (period.byUnit < TSU_DAY || period.byUnit > TSU_YEAR) {
        static bool bWarned = false;
        if (!bWarned) {
            bWarned = true;
            DebugLog(5, "[WARNING] character %u: periodic change with a period of unit %u is not applied\n",
                     dwCharacter, period.byUnit);
        }
        return;
    }
    const PARAMREF ref = CharacterRef(CHRPARAM_PERIODDATE, dwCharacter);
    const DATESLOT* slot = GetDateParam(&ref);
    if (slot == nullptr) return;
    PACKDATE p = slot->dwDate;
    const PACKDATE start = p;
    for (;;) {
        PACKDATE q = p;
        PACKTIME t = 0;
        AddDateTime(&q, &t, &period);
        // A step that fails to move forward would repeat for ever, hence the first test. A step
        // landing on dwDate itself is left for a later call: with a 7-day period, a stored 1 March
        // and dwDate 15 March, only 8 March is applied and stored.
        if (q <= p || q >= dwDate) break;
        p = q;
        ChangeAffection(dwCharacter, chr->nPeriodicChange);
    }
    // The date reached is stored, not dwDate, so the days of an unfinished period count next time.
    if (p != start) SetDateParam(&ref, p);
}

void UpdateAllCharactersPeriodic(uint32_t dwDate) {
    const VBUFFER* list = &g_GameDataBlock[GF_BLOCK_CHR_CHRLIST];
    for (uint32_t i = 0; i < list->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(list, i, &dwLength);
        // The items have one fixed size, so if one is too short the following ones are as well.
        if (p == nullptr || dwLength < sizeof(CHRLISTENTRY)) break;
        uint32_t dwCharacter;
        std::memcpy(&dwCharacter, p, 4);
        UpdateCharacterPeriodic(dwCharacter, dwDate);
    }
}
