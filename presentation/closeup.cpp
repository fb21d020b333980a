/*
 * Keeps copied display actions as a packed array in g_CloseupStore, in the order they were
 * registered. Registering walks the action list twice: once to learn whether anything can be
 * captured, then to append the copies under one shared sequence number. That number is found by
 * scanning the stored entries, so no separate counter has to be kept in step with the array.
 */
#include "presentation/closeup.h"

#include <cstring>

#include "display/prim_buffer.h"
#include "foundation/debug_log.h"

namespace {

constexpr uint32_t kSequenceMax = 0xFFFF;
// The warning of a character out of sequence numbers is written once per registry.
int g_bSequenceWarned = 0;

}  // namespace

int IsCloseupState(uint16_t wState) {
    switch (wState) {
        case ACTST_BACKGROUND: case ACTST_CHARACTER: case ACTST_TEXT: case ACTST_PICTURE:
        case ACTST_EFFECT: case ACTST_WEATHER: case ACTST_PARTICLE:
            return 1;
        default: return 0;
    }
}

uint32_t GetCloseupCount() {
    return g_CloseupStore.lpMemory ? g_CloseupStore.dwUsed / sizeof(CLOSEUP) : 0;
}

const CLOSEUP* GetCloseup(uint32_t dwIndex) {
    if (dwIndex >= GetCloseupCount()) return nullptr;
    return reinterpret_cast<const CLOSEUP*>(g_CloseupStore.lpMemory + static_cast<std::size_t>(dwIndex) * sizeof(CLOSEUP));
}

// With sequences 0, 1 and 2 stored the result is 3. The sum is 32 bits wide, so a stored 65535
// gives 65536 rather than 0, and RegisterCloseup can see that the numbers have run out.
uint32_t NextCloseupNumber(int64_t nCharacter) {
    if (nCharacter < 0 || nCharacter > 0xFFFF) return 0;
    uint32_t dwNext = 0;
    const uint32_t n = GetCloseupCount();
    for (uint32_t i = 0; i < n; ++i) {
        const CLOSEUP* c = GetCloseup(i);
        if (c->wCharacter == nCharacter && c->wSequence + 1u > dwNext) dwNext = c->wSequence + 1u;
    }
    return dwNext;
}

void RegisterCloseup(int32_t nCharacter) {
    if (nCharacter < 0 || nCharacter >= static_cast<int32_t>(CLOSEUP_CHARACTERS) || !g_CloseupStore.lpMemory) return;
    const uint32_t dwSequence = NextCloseupNumber(nCharacter);
    bool bAny = false;
    // Index 0 ends the list; the guard bounds the walk should the links ever form a loop.
    for (uint32_t i = g_lpActionList, guard = 0; i && guard < ACTION_MAX * 2; ++guard) {
        const ACTION* a = ActionFromIndex(i);
        if (!a) break;
        if (IsCloseupState(a->wState)) bAny = true;
        i = a->lpNext;
    }
    // Checked before the sequence limit, so a screen with nothing to capture raises no warning.
    if (!bAny) return;
    // The u16 field would wrap, and the roll would replay an older snapshot under that number.
    if (dwSequence > kSequenceMax) {
        if (!g_bSequenceWarned) {
            g_bSequenceWarned = 1;
            DebugLog(5, "[WARNING] RegisterCloseup : character %d has 65536 close-ups; no more are registered\n",
                     nCharacter);
        }
        return;
    }
    for (uint32_t i = g_lpActionList, guard = 0; i && guard < ACTION_MAX * 2; ++guard) {
        const ACTION* a = ActionFromIndex(i);
        if (!a) break;
        if (IsCloseupState(a->wState)) {
            auto* c = static_cast<CLOSEUP*>(AllocPrim(&g_CloseupStore, sizeof(CLOSEUP)));
            if (!c) return;
            c->wCharacter = static_cast<uint16_t>(nCharacter);
            c->wSequence = static_cast<uint16_t>(dwSequence);
            std::memcpy(&c->action, a, sizeof(ACTION));
        }
        i = a->lpNext;
    }
}

void ClearCloseups() {
    FreePrimBuffer(&g_CloseupStore);
    // An emptied registry numbers from 0 again, so the warning is armed again too.
    g_bSequenceWarned = 0;
    CreatePrimBuffer(&g_CloseupStore, CLOSEUPSTORE_INITIAL);
}
