/*
 * Gathers the running game into the save file's buffers and rebuilds play from them after a load.
 * InstallSaveFileHooks ties each global buffer to its block number and hands over the callbacks,
 * while CreatePlayStateBuffers fills the gaps left by the game's own preparation. PrepareSaveData
 * copies live clock, sound, task and action state into the buffers; RestoreGameAfterLoad takes the
 * same state back out in a fixed order, then brings the screen and menus up again.
 * CheckLoadedBlocks judges blocks while they are still in scratch buffers.
 */
#include "presentation/chr_view.h"
#include "presentation/message_layout.h"
#include "media/sound_channel.h"
#include "shell/save_game.h"

#include <cstring>

#include "engine/engine_hooks.h"
#include "engine/interpreter.h"
#include "engine/map_screen.h"
#include "engine/task.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "gamedata/records.h"
#include "gamedata/save_file.h"
#include "media/movie.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "presentation/standins.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"

namespace {

const char* TitleField() {
    // The size test guarantees a complete header, so the title offset stays inside the image.
    if (!g_lpGameFileImage || g_dwGameFileImageSize < sizeof(GAMEFILEHEADER)) return nullptr;
    return reinterpret_cast<const char*>(g_lpGameFileImage) + offsetof(GAMEFILEHEADER, szTitle);
}
const char* GameFile() { return g_szGameFile; }

// The owners' checks over the blocks read: the tasks with their generated copies, the actions.
const char* CheckLoadedBlocks(VBUFFER* const* lpScratch) {
    static const VBUFFER kEmpty{};
    VBUFFER gen[GEN_EVENT_BUFFERS];
    // Blocks 48 and up hold the generated copies. An absent block is passed as an empty buffer, so
    // the checker gets a full array.
    for (uint32_t i = 0; i < GEN_EVENT_BUFFERS; ++i) gen[i] = lpScratch[48 + i] ? *lpScratch[48 + i] : kEmpty;
    const VBUFFER* main = lpScratch[80] ? lpScratch[80] : &kEmpty;
    const VBUFFER* slots = lpScratch[81] ? lpScratch[81] : &kEmpty;
    const VBUFFER* states = lpScratch[82] ? lpScratch[82] : &kEmpty;
    // The returned name tells the caller which buffer was refused; null means that the blocks
    // passed.
    if (!CheckTaskBlocks(main, slots, states, gen)) return "g_MainTaskBuffer";
    const VBUFFER* actions = lpScratch[112];
    if (actions && !CheckActionRecords(actions->lpBase, actions->dwCount)) return "g_ActionSave";
    return nullptr;
}

// Actions are linked by index, so each step converts the link to a pointer; null in gives null
// out, which ends the walks below.
ACTION* NextAction(ACTION* a) { return a ? ActionFromIndex(a->lpNext) : nullptr; }

// An existing buffer keeps its contents and counts. A new one starts with dwCount items already
// counted: 100 sound orders of 16 bytes give dwUsed 1600.
bool CreateIfMissing(VBUFFER* b, uint32_t dwInitial, uint32_t dwItemSize, uint32_t dwReserve, uint32_t dwCount) {
    if (b->lpBase) return true;
    if (CreateBuffer(b, dwInitial, 0, dwItemSize, dwReserve) == 0) return false;
    b->dwUsed = dwCount * dwItemSize;
    b->dwCount = dwCount;
    return true;
}

}  // namespace

// Registers the addresses of the global buffers, not their memory, so it can run at start-up
// before they are allocated.
void InstallSaveFileHooks() {
    SetSaveBlockBuffer(36, &g_SoundOrderSave);
    SetSaveBlockBuffer(80, &g_MainTaskBuffer);
    SetSaveBlockBuffer(81, &g_AsyncTaskBuffer);
    SetSaveBlockBuffer(82, &g_ScrnStateBuffer);
    SetSaveBlockBuffer(128, &g_BacklogPos);
    SetSaveBlockBuffer(129, &g_Backlog);
    // Only the first ten text pages get a block here, numbers 144 to 153.
    for (uint32_t i = 0; i < 10; ++i) SetSaveBlockBuffer(144 + i, &g_TextSlotPages[i]);
    SetSaveBlockBuffer(160, &g_ChrStatus);
    SAVEFILEHOOKS hooks{};
    hooks.lpfnGetTitleField = TitleField;
    hooks.lpfnGetGameFile = GameFile;
    hooks.lpfnPrepareSaveData = PrepareSaveData;
    hooks.lpfnCheckLoadedBlocks = CheckLoadedBlocks;
    hooks.lpfnRestoreGameAfterLoad = RestoreGameAfterLoad;
    SetSaveFileHooks(hooks);
}

int CreatePlayStateBuffers() {
    // The chain stops at the first failure and returns 0; buffers made before it stay allocated
    // until FreePlayStateBuffers.
    bool ok = CreateIfMissing(&g_Appointments, 256, 16, 256 * 16, 0) &&
              (g_ActionSave.lpBase || CreateActionSave()) &&
              CreateIfMissing(&g_SoundOrderSave, 1600, 16, 1600, 100) &&
              CreateIfMissing(&g_ChrStatus, 400, 4, 400, 100) && CreateIfMissing(&g_BacklogPos, 4, 4, 4, 1) &&
              CreateIfMissing(&g_Backlog, 695404, 0, 8 * 695404, 0);
    for (uint32_t i = 0; ok && i < MSG_TEXTSLOTS; ++i) {
        const uint32_t size = i < 10 ? 695404 : i < 18 ? 7260 : 28908;
        ok = CreateIfMissing(&g_TextSlotPages[i], size, 0, size, 0);
    }
    return ok ? 1 : 0;
}

void FreePlayStateBuffers() {
    FreeBuffer(&g_Appointments);
    FreeBuffer(&g_ActionSave);
    FreeBuffer(&g_SoundOrderSave);
    FreeBuffer(&g_ChrStatus);
    FreeBuffer(&g_BacklogPos);
    FreeBuffer(&g_Backlog);
    for (VBUFFER& b : g_TextSlotPages) FreeBuffer(&b);
}

void SaveActionList() {
    if (!g_ActionSave.lpBase) return;
    // Records of an earlier save must go first, or the new ones would be appended to them.
    ClearBuffer(&g_ActionSave);
    const uint32_t now = timeGetTime();
    ACTION* a = ActionFromIndex(g_lpActionList);
    // The guard ends the walk after ACTION_MAX steps even if the links form a ring.
    for (uint32_t guard = 0; a && guard < ACTION_MAX; ++guard, a = NextAction(a)) {
        if (!IsSavedActionState(a->wState)) continue;
        if (!ReserveBuffer(&g_ActionSave, ACTION_SAVE_ITEM)) return;
        // Worked out after the reservation, so it stays right if growing moves the block.
        uint8_t* out = g_ActionSave.lpBase + g_ActionSave.dwUsed;
        SaveActionRecord(a, out);
        if (a->wState == ACTST_TIMER) {
            // A timer is stored as its start relative to the time of saving.
            uint32_t start;
            std::memcpy(&start, out + offsetof(ACTTIMER, dwStartTime), 4);
            // With start 5000 and now 8000 the record holds -3000 (wrapped). Loaded at 20000 it
            // becomes 17000, again 3000 ms ago. Only the copy changes; the live timer keeps its
            // start.
            start -= now;
            std::memcpy(out + offsetof(ACTTIMER, dwStartTime), &start, 4);
        }
        g_ActionSave.dwUsed += ACTION_SAVE_ITEM;
        ++g_ActionSave.dwCount;
    }
}

void RestoreActionList() {
    InitActionList();
    EngineInitCursor(1);
    RestoreActionRecords(g_ActionSave.lpBase, g_ActionSave.dwCount);
    const uint32_t now = timeGetTime();
    ACTION* a = ActionFromIndex(g_lpActionList);
    for (uint32_t guard = 0; a && guard < ACTION_MAX; ++guard, a = NextAction(a)) {
        // Undoes the subtraction made by SaveActionList, with the clock of this run.
        if (a->wState == ACTST_TIMER) reinterpret_cast<ACTTIMER*>(a)->dwStartTime += now;
    }
}

void PrepareSaveData() {
    if (PLAYDATA* play = GetPlayData()) {
        play->dwNextCalendarCheck = g_NextCalendarCheck;
        play->dwLastClockDate = g_LastClockDate;
        play->wLastClockTime = g_LastClockTime;
    }
    SaveSoundChannelOrders();
    SaveAllTaskFrames();
    SaveActionList();
}

void RestoreGameAfterLoad() {
    RestorePlayRecordClock();
    // Channels stop before their orders are replaced, and restart from the loaded orders.
    SoundStopAllChannels();
    LoadSoundChannelOrders();
    SoundRestartAllChannels();
    if (g_GameDataHooks.ClearCloseups) g_GameDataHooks.ClearCloseups();
    RestoreActionList();
    RestoreAllTaskFrames();
    if (g_GameDataHooks.ResetChrStatuses) g_GameDataHooks.ResetChrStatuses();
    g_bTextSkip = 0;

    // The main task takes up its screen again by the kind of its top frame.
    SelectMainTask();
    TASK* main = g_lpMainTask;
    const TASK_FRAME* top = GetTopFrame(main);
    // A main task with no frame has no screen to resume, so it goes to the clock state.
    if (main && !top) {
        main->dwState = TASKST_CLOCK;
    } else if (top) {
        switch (top->dwKind) {
            case TASKFRAME_EVENT:
            case TASKFRAME_CMDINPUT: EngineSetupScrnActions(EngineGetCurrentScrn()); break;
            case TASKFRAME_MAP:
                // The map is reopened with the saved screen number, and only if a screen state
                // exists.
                if (const SCRN_STATE* state = GetCurrentScrnState()) CallMapScreen(nullptr, state->dwScrn, 0);
                break;
            case TASKFRAME_TITLE: StartFromTitle(); break;
            default: break;
        }
    }
    UpdateMenus();
}
