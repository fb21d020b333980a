/*
 * Keeps a pool of fixed-size records and threads the live ones into a singly linked list, newest
 * at the head. Links are pool indices plus one instead of pointers, and ActionFromIndex and
 * ActionToIndex convert between the two. CreateAction fills and links a record, the Find functions
 * search from the head through FindWhere, and deletions go through UnlinkAndFree, which runs the
 * release callback and marks the record free for reuse. The stored form drops links and callback
 * numbers, so RestoreActionRecords validates the whole block first and then rebuilds both.
 * CreateActionPool has to run before records can be made.
 */
#include "presentation/action.h"

#include <cstring>

#include "foundation/error_report.h"

PRIMBUFFER g_ActionPool = {nullptr, 0, 0, 0};
uint32_t g_lpActionList = 0;

namespace {

// Fills empty callback slots, so g_Callbacks never holds null and UnlinkAndFree can call through
// it untested.
int NoCallback(ACTION*) { return 0; }
ACTIONCALLBACK g_Callbacks[ACTCB_COUNT] = {NoCallback, NoCallback, NoCallback};

// Counts every record handed out since the last reset, freed ones included: 1020 used bytes give
// 3.
uint32_t UsedRecords() { return g_ActionPool.lpMemory ? g_ActionPool.dwUsed / ACTION_SIZE : 0; }

// Assembles the value low byte first, so it needs no alignment and does not depend on the host's
// byte order: 2C 01 00 00 reads as 300.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Key32(const ACTION* a) { return ReadU32(reinterpret_cast<const uint8_t*>(a) + ACTION_KEY_OFFSET); }
uint16_t Field16(const ACTION* a, uint32_t off) { return ReadU16(reinterpret_cast<const uint8_t*>(a) + off); }
uint8_t Field8(const ACTION* a, uint32_t off) { return reinterpret_cast<const uint8_t*>(a)[off]; }

// Unlinks the action reached through link, calls and clears its callback, frees it. Returns the
// callback's result.
int UnlinkAndFree(uint32_t* link, ACTION* a) {
    *link = a->lpNext;
    int result = 0;
    bool called = false;
    if (a->lpfnOnDelete) {
        uint32_t n = a->lpfnOnDelete;
        // Cleared before the call, so the number cannot trigger a second run. The record is
        // already unlinked here, and the callback no longer meets it in the list.
        a->lpfnOnDelete = 0;
        if (n < ACTCB_COUNT) {
            result = g_Callbacks[n](a);
            called = true;
        }
    }
    // Freed only after the callback returns; earlier, a CreateAction made inside the callback
    // could take this record and wipe it.
    a->wState = ACTST_NOT;
    return called ? result : 0;
}

// Deletes every listed action for which the test holds; returns the last callback result.
template <typename Test>
int DeleteWhere(Test test) {
    int result = 0;
    uint32_t* link = &g_lpActionList;
    // The bound ends the loop even if damaged links form a cycle.
    for (uint32_t guard = 0; guard <= ACTION_MAX * 2; ++guard) {
        ACTION* a = ActionFromIndex(*link);
        if (!a) break;
        if (test(a)) {
            // Has to be read before UnlinkAndFree, which zeroes the number. Without it, a later
            // deletion that has no callback would overwrite the result with 0.
            bool hadCallback = a->lpfnOnDelete != 0 && a->lpfnOnDelete < ACTCB_COUNT;
            int r = UnlinkAndFree(link, a);
            if (hadCallback) result = r;
        } else {
            // Advances only when the record stays. After a deletion *link already holds the
            // successor, and moving on would skip it.
            link = &a->lpNext;
        }
    }
    return result;
}

// Returns the newest match, since the list runs from newest to oldest; null when none matches.
template <typename Test>
ACTION* FindWhere(Test test) {
    uint32_t index = g_lpActionList;
    for (uint32_t guard = 0; guard <= ACTION_MAX * 2; ++guard) {
        ACTION* a = ActionFromIndex(index);
        if (!a) return nullptr;
        if (a->wState != ACTST_NOT && test(a)) return a;
        index = a->lpNext;
    }
    return nullptr;
}

// Checks a stored record before it is restored. Keys are read unsigned, so a stored -1 becomes
// 4294967295 and fails the same upper bound.
bool KeyInRange(const uint8_t* rec) {
    uint16_t state = ReadU16(rec + 4);
    uint32_t key = ReadU32(rec + ACTION_KEY_OFFSET);
    switch (state) {
    case ACTST_CHARACTER: {
        // The bounce index reads the bounce table.
        const auto bounce = static_cast<int16_t>(ReadU16(rec + offsetof(ACTCHARACTER, nBounceIndex)));
        return key < 100 && bounce >= 0 && bounce < 12;
    }
    case ACTST_TEXT: return key < 10;
    case ACTST_PICTURE: return key < 100;
    default: return true;
    }
}

}  // namespace

// Number 0 stands for no callback and cannot be replaced; it and numbers from 3 up return null and
// change nothing. Passing null puts NoCallback back.
ACTIONCALLBACK SetActionCallback(uint32_t dwNumber, ACTIONCALLBACK lpfnCallback) {
    if (dwNumber == 0 || dwNumber >= ACTCB_COUNT) return nullptr;
    ACTIONCALLBACK prev = g_Callbacks[dwNumber];
    g_Callbacks[dwNumber] = lpfnCallback ? lpfnCallback : NoCallback;
    return prev;
}

// Frees an earlier pool first, so it may be called again; the new one takes 340 * 512 = 174080
// bytes. Returns the result of the buffer creation.
int CreateActionPool() {
    FreeActionPool();
    g_lpActionList = 0;
    return CreateFixedPrimBuffer(&g_ActionPool, ACTION_SIZE * ACTION_MAX);
}

void FreeActionPool() {
    FreePrimBuffer(&g_ActionPool);
    g_lpActionList = 0;
}

// Drops the records without running their release callbacks, unlike DeleteAllActions.
void InitActionList() {
    ResetPrimBuffer(&g_ActionPool);
    g_lpActionList = 0;
}

ACTION* ActionFromIndex(uint32_t dwIndex) {
    if (dwIndex == 0 || dwIndex > UsedRecords()) return nullptr;
    // Index 3 is the third record, at byte 680.
    return reinterpret_cast<ACTION*>(g_ActionPool.lpMemory + static_cast<std::size_t>(dwIndex - 1) * ACTION_SIZE);
}

uint32_t ActionToIndex(const ACTION* lpAction) {
    if (!lpAction || !g_ActionPool.lpMemory) return 0;
    auto p = reinterpret_cast<uintptr_t>(lpAction), b = reinterpret_cast<uintptr_t>(g_ActionPool.lpMemory);
    // A pointer into the middle of a record is refused as well, so a field address never passes
    // for an action.
    if (p < b || (p - b) % ACTION_SIZE) return 0;
    uint32_t i = static_cast<uint32_t>((p - b) / ACTION_SIZE);
    return i < UsedRecords() ? i + 1 : 0;
}

// Reuses the first freed record before taking a new one from the pool. wState must not be
// ACTST_NOT: the record would be linked yet count as free, and a later call would take it again.
// May return null.
ACTION* CreateAction(uint16_t wState) {
    ACTION* a = nullptr;
    for (uint32_t i = 1; i <= UsedRecords(); ++i) {
        ACTION* r = ActionFromIndex(i);
        if (r->wState == ACTST_NOT) {
            a = r;
            break;
        }
    }
    if (!a) a = static_cast<ACTION*>(AllocPoolRecord(&g_ActionPool, ACTION_SIZE));
    if (!a) return nullptr;
    // A reused record still holds the work bytes of its last owner.
    std::memset(a, 0, ACTION_SIZE);
    a->wState = wState;
    uint32_t index = ActionToIndex(a);
    if (index) {  // a scratch record after the pool's limit is never linked
        a->lpNext = g_lpActionList;
        g_lpActionList = index;
    }
    return a;
}

ACTION* FindAction(uint16_t wState) {
    return FindWhere([&](const ACTION* a) { return a->wState == wState; });
}

// Null when no such action exists and none can be created.
ACTION* GetAction(uint16_t wState) {
    ACTION* a = FindAction(wState);
    return a ? a : CreateAction(wState);
}

ACTION* FindActionByKey(uint32_t dwKey, uint16_t wState) {
    return FindWhere([&](const ACTION* a) { return a->wState == wState && Key32(a) == dwKey; });
}

ACTION* FindChrAction(uint32_t dwCharacter) { return FindActionByKey(dwCharacter, ACTST_CHARACTER); }

ACTION* FindActionByTag(uint8_t byTag, uint16_t wState) {
    return FindWhere([&](const ACTION* a) { return a->wState == wState && Field8(a, ACTION_TAG_OFFSET) == byTag; });
}

ACTION* FindWidgetAction(uint16_t wGroup, uint8_t byKind, uint8_t byIndex) {
    return FindWhere([&](const ACTION* a) {
        return a->wState == ACTST_WIDGET && Field16(a, WIDGET_GROUP_OFFSET) == wGroup &&
               Field8(a, WIDGET_KIND_OFFSET) == byKind && Field8(a, WIDGET_INDEX_OFFSET) == byIndex;
    });
}

ACTION* GetWidgetAction(uint16_t wGroup, uint8_t byKind, uint8_t byIndex) {
    ACTION* a = FindWidgetAction(wGroup, byKind, byIndex);
    if (a) return a;
    a = CreateAction(ACTST_WIDGET);
    if (!a) return nullptr;
    uint8_t* w = reinterpret_cast<uint8_t*>(a);
    // Written low byte first to match Field16, which FindWidgetAction uses: group 0x0102 is stored
    // as 02 01.
    w[WIDGET_GROUP_OFFSET] = static_cast<uint8_t>(wGroup);
    w[WIDGET_GROUP_OFFSET + 1] = static_cast<uint8_t>(wGroup >> 8);
    w[WIDGET_KIND_OFFSET] = byKind;
    w[WIDGET_INDEX_OFFSET] = byIndex;
    // CreateAction leaves the id at 0, which FindWidgetActionById(0) would match; -1 marks a
    // widget that has no id yet.
    int32_t id = -1;
    std::memcpy(w + WIDGET_ID_OFFSET, &id, 4);
    return a;
}

ACTION* FindWidgetActionById(int32_t nId) {
    return FindWhere([&](const ACTION* a) {
        return a->wState == ACTST_WIDGET && static_cast<int32_t>(ReadU32(reinterpret_cast<const uint8_t*>(a) + WIDGET_ID_OFFSET)) == nId;
    });
}

ACTION* FindTextWindowAction(uint16_t wKey) {
    return FindWhere([&](const ACTION* a) { return a->wState == ACTST_TEXTWINDOW && Field16(a, TEXTWINDOW_KEY_OFFSET) == wKey; });
}

ACTION* GetTextWindowAction(uint16_t wKey) {
    ACTION* a = FindTextWindowAction(wKey);
    if (a) return a;
    a = CreateAction(ACTST_TEXTWINDOW);
    if (!a) return nullptr;
    uint8_t* w = reinterpret_cast<uint8_t*>(a);
    w[TEXTWINDOW_KEY_OFFSET] = static_cast<uint8_t>(wKey);
    w[TEXTWINDOW_KEY_OFFSET + 1] = static_cast<uint8_t>(wKey >> 8);
    return a;
}

void DeleteTextWindowAction(uint16_t wKey) {
    DeleteWhere([&](const ACTION* a) { return a->wState == ACTST_TEXTWINDOW && Field16(a, TEXTWINDOW_KEY_OFFSET) == wKey; });
}

// Returns what the last callback run returned, or 0 when none ran.
int DeleteAction(uint16_t wState) {
    return DeleteWhere([&](const ACTION* a) { return a->wState == wState; });
}

// Both ends are included: 4 to 7 removes the three screen part groups and the command panel.
void DeleteActionRange(uint16_t wFirst, uint16_t wLast) {
    DeleteWhere([&](const ACTION* a) { return a->wState >= wFirst && a->wState <= wLast; });
}

void DeleteActionsByKey(uint32_t dwKey, uint16_t wState) {
    DeleteWhere([&](const ACTION* a) { return a->wState == wState && Key32(a) == dwKey; });
}

// The cursor and the background survive.
void DeleteAllActions() {
    DeleteWhere([](const ACTION* a) { return a->wState != ACTST_CURSOR && a->wState != ACTST_BACKGROUND; });
}

void DeleteCurrentAction(ACTWALK* lpWalk) {
    if (!lpWalk || !lpWalk->lpCurrent || !lpWalk->lpLink) return;
    UnlinkAndFree(lpWalk->lpLink, lpWalk->lpCurrent);
    // lpLink stays as it is: the word it points to now holds the successor's index, which Walk
    // reads next.
    lpWalk->lpCurrent = nullptr;
}

// Decides which records CheckActionRecords counts and RestoreActionRecords recreates; both must
// use the same test, or the room reserved would not match the records made.
int IsSavedActionState(uint16_t wState) {
    switch (wState) {
    case ACTST_BACKGROUND: case ACTST_PARTS_A: case ACTST_PARTS_B: case ACTST_PARTS_C: case ACTST_CMDPANEL:
    case ACTST_WIDGET: case ACTST_CHARACTER: case ACTST_TEXT: case ACTST_PICTURE: case ACTST_MESSAGE:
    case ACTST_TIMER: case ACTST_VIEWRECT: case ACTST_EFFECT: case ACTST_WEATHER: case ACTST_PARTICLE:
    case ACTST_FACE: case ACTST_MAPSCREEN:
        return 1;
    default:
        return 0;
    }
}

void SaveActionRecord(const ACTION* lpAction, uint8_t* lpOut) {
    if (!lpAction || !lpOut) return;
    std::memcpy(lpOut, lpAction, ACTION_SIZE);
    // Link and callback number mean something only in the running list, so they are stored as 0;
    // lpOut needs room for 340 bytes.
    std::memset(lpOut, 0, 4);
    std::memset(lpOut + 8, 0, 4);
    if (lpAction->wState == ACTST_MAPSCREEN) std::memset(lpOut + offsetof(ACTMAPSCREEN, dwMapRecord), 0, 4);
}

int CheckActionRecords(const uint8_t* lpData, uint32_t dwCount, uint32_t* lpdwSaved) {
    if (dwCount && !lpData) return 0;
    // The limit of 511 applies to all records passed, including those of unsaved states that are
    // skipped below.
    if (dwCount > ACTION_MAX - 1) return 0;
    uint32_t saved = 0;
    for (uint32_t i = 0; i < dwCount; ++i) {
        const uint8_t* rec = lpData + static_cast<std::size_t>(i) * ACTION_SIZE;
        if (!IsSavedActionState(ReadU16(rec + 4))) continue;
        if (!KeyInRange(rec)) return 0;
        ++saved;
    }
    if (lpdwSaved) *lpdwSaved = saved;
    return 1;
}

int RestoreActionRecords(const uint8_t* lpData, uint32_t dwCount) {
    uint32_t saved = 0;
    if (!CheckActionRecords(lpData, dwCount, &saved)) return ERRID_SAVEBROKEN;
    // Records that would not fit beside the actions already there: refused before any is made.
    uint32_t live = 0;
    // Freed records do not count, since CreateAction fills them again. With 500 live, 12 saved
    // records fit and 13 are refused.
    for (uint32_t i = 1; i <= UsedRecords(); ++i) live += ActionFromIndex(i)->wState != ACTST_NOT;
    if (saved > ACTION_MAX - live) return ERRID_SAVEBROKEN;
    // Find the tail, so that the stored order follows the actions already listed.
    uint32_t* tail = &g_lpActionList;
    for (uint32_t guard = 0; guard <= ACTION_MAX; ++guard) {
        ACTION* a = ActionFromIndex(*tail);
        if (!a) break;
        tail = &a->lpNext;
    }
    for (uint32_t i = 0; i < dwCount; ++i) {
        const uint8_t* rec = lpData + static_cast<std::size_t>(i) * ACTION_SIZE;
        uint16_t state = ReadU16(rec + 4);
        if (!IsSavedActionState(state)) continue;
        uint32_t head = g_lpActionList;
        ACTION* a = CreateAction(state);  // linked at the head; moved to the tail below
        uint32_t index = ActionToIndex(a);
        // Index 0 covers both a failed creation and a record outside the pool, which cannot be
        // linked.
        if (!index) return ERRID_SAVEBROKEN;
        // Undoes the head link made by CreateAction. In an empty list this puts back 0, and the
        // tail write below then sets the head itself.
        g_lpActionList = head;
        // Skips the 12-byte head, whose fields are set separately below.
        std::memcpy(reinterpret_cast<uint8_t*>(a) + 12, rec + 12, ACTION_SIZE - 12);
        a->wState = state;
        a->wReserved = 0;
        a->lpNext = 0;
        // The callback follows from the state, because the stored number is not used.
        a->lpfnOnDelete = state == ACTST_BACKGROUND ? ACTCB_ONDELETEBGDWORK
                          : state == ACTST_MAPSCREEN ? ACTCB_FREEMAPDATA
                                                     : ACTCB_NONE;
        // The copy above brought in the stored handle, which has no map data behind it in this
        // run.
        if (state == ACTST_MAPSCREEN) reinterpret_cast<ACTMAPSCREEN*>(a)->dwMapRecord = 0;
        *tail = index;
        // With X listed and A, B stored, the list becomes X, A, B.
        tail = &a->lpNext;
    }
    return 0;
}
