/*
 * Connects the lower layers to functions above them by filling tables of function pointers and
 * handing each table to its owner. InstallSubsystemHooks runs at start-up before the main window
 * exists, so the adapters that need the window test g_hWnd when they are called. The small
 * functions in the unnamed namespace adapt globals, fixed arguments or missing objects to the
 * signature a hook expects. Some tables start empty, while others start as a copy of the current
 * table so that entries not set here survive.
 */
#include "shell/subsystem_hooks.h"

#include "display/dxg.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/standins.h"
#include "display/input_state.h"
#include "display/input_sysvalues.h"
#include "display/render_hooks.h"
#include "engine/background_commands.h"
#include "engine/map_screen.h"
#include "engine/buffered_data.h"
#include "engine/command_input.h"
#include "engine/condition.h"
#include "engine/engine_hooks.h"
#include "engine/flow_commands.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "gamedata/save_file.h"
#include "gamedata/hooks.h"
#include "gamedata/calendar.h"
#include "gamedata/param_ops.h"
#include "gamedata/records.h"
#include "media/sound_channel.h"
#include "media/movie.h"
#include "platform/input_devices.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/message_layout.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_composition.h"
#include "presentation/chr_view.h"
#include "presentation/closeup.h"
#include "platform/message_queue.h"
#include "platform/qt_display.h"
#include "platform/window.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "shell/command_line.h"
#include "shell/debug_window.h"
#include "shell/display_hooks.h"
#include "shell/event_description.h"
#include "shell/fonts.h"
#include "shell/save_game.h"
#include "shell/shell_state.h"

namespace {

// The exit code is atomic, so the renderer reads it through this call instead of holding a copy
// that could go stale.
uint32_t RenderGetAppExit() { return g_dwAppExit.load(); }

int InputIsMoviePlaying() { return g_bMoviePlaying; }
uint32_t MovieMainWindow() { return g_hWnd; }
// Does nothing until the main window has been created.
void MovieShowWindow() {
    if (g_hWnd) WindowShow(g_hWnd, 1);
}
int InputIsAppActive() { return g_bAppActive; }
int InputGetInputMode() { return g_byInputMode; }
void InputCursorUpdated() { g_bCursorUpdated = 1; }
// Without a main window the message is dropped, not queued for later.
void InputPost(uint32_t dwMessage, uintptr_t wParam, intptr_t lParam) {
    if (g_hWnd) PostWindowMessage(g_hWnd, dwMessage, wParam, lParam);
}

// Where the picture lies in the game widget, for the mouse mapping.
InputRect PictureRect() {
    // Converts edges to origin and size: left 100, top 50, right 740, bottom 530 become 100, 50,
    // 640, 480.
    const DisplayRect r = DisplayWindowTargetRect(g_hDxgWnd);
    return InputRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The title field of the game file's header that the shell keeps in memory.
const char* HeaderTitleField() {
    // Null until a whole header is in memory, so the offset below cannot point past the image.
    if (!g_lpGameFileImage || g_dwGameFileImageSize < sizeof(GAMEFILEHEADER)) return nullptr;
    return reinterpret_cast<const char*>(g_lpGameFileImage) + offsetof(GAMEFILEHEADER, szTitle);
}

void SetTextSkip(int bOn) { g_bTextSkip = bOn; }

// The game preparation's tables and calls.
const uint8_t* PrepGameFileImage() {
    // A non-null result promises at least a complete header; a shorter image is reported as none.
    return g_lpGameFileImage && g_dwGameFileImageSize >= sizeof(GAMEFILEHEADER) ? g_lpGameFileImage : nullptr;
}
void PrepResetFrameCounter() { g_dwFrameCounter = 0; }
void PrepSetWindowTitle(const char* lpszTitle) {
    if (g_hWnd) WindowSetTitle(g_hWnd, lpszTitle);
}
// This wrapper and the ones below bind a global buffer and its starting size, because the hooks
// take no arguments. Each create has a matching free on the same global.
int PrepCreatePrimBuffer() { return CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL); }
void PrepFreePrimBuffer() { FreePrimBuffer(&g_PrimBuffer); }
int PrepCreateScratchBlock() { return CreateFixedPrimBuffer(&g_ScratchBlock, SCRATCHBLOCK_SIZE); }
void PrepFreeScratchBlock() { FreePrimBuffer(&g_ScratchBlock); }
int PrepCreateCloseupStore() { return CreatePrimBuffer(&g_CloseupStore, CLOSEUPSTORE_INITIAL); }
void PrepFreeCloseupStore() { FreePrimBuffer(&g_CloseupStore); }
void PrepClearOrderingTable() { ClearOTag(g_OrderTable, OT_SLOTS); }
void PrepEmptyTaskStack() {
    // An index of -1 marks the stack as empty; the frames themselves are not touched here.
    if (g_lpActiveTask) g_lpActiveTask->nStackTop = -1;
}
// Returns 0 when there is no active task to mark, so the caller can tell that nothing changed.
int PrepSetActiveTaskGameOver() {
    if (g_lpActiveTask == nullptr) return 0;
    g_lpActiveTask->dwState = TASKST_GAMEOVER;
    return 1;
}

// Builds the table the game preparation works through, with each creating call paired with the
// call that frees its result. It is returned by value, so SetGamePrepHooks gets a complete table
// in one step.
GAMEPREPHOOKS GamePrepHooks() {
    GAMEPREPHOOKS h{};
    h.GetGameFileImage = PrepGameFileImage;
    h.ResetFrameCounter = PrepResetFrameCounter;
    h.InitTilePool = InitTilePool;
    h.SetWindowTitle = PrepSetWindowTitle;
    h.CreatePictureSlots = CreatePictureSlots;
    h.CreateSoundCache = CreateSoundCache;
    // This makes the same g_ActionSave that CreatePlayStateBuffers checks later; that call skips
    // it once lpBase is set.
    h.CreateActionSave = CreateActionSave;
    h.CreateTransitionMasks = [] { return 1; };  // the masks are made where they are loaded
    h.CreatePictureUseFlags = CreatePictureUseFlags;
    h.InitMessageBuffers = InitMessageBuffers;
    h.CreateChrStatus = CreateChrStatuses;
    h.CreateChrViewStatus = CreateChrViewStatuses;
    h.CreateSoundOrderSave = CreateSoundOrderSave;
    h.CreatePrimBuffer = PrepCreatePrimBuffer;
    h.CreateActionPool = CreateActionPool;
    h.CreateScratchBlock = PrepCreateScratchBlock;
    h.CreateCloseupStore = PrepCreateCloseupStore;
    h.InitSurfaceCopies = InitSurfaceCopies;
    h.ClearOrderingTable = PrepClearOrderingTable;
    // Reports 1 whatever the loading did, so this step cannot stop the preparation.
    h.LoadTransitionMasks = [] {
        LoadTransitionMasks();
        return 1;
    };
    h.PreloadChrLayers = PreloadChrLayers;
    h.EmptyTaskStack = PrepEmptyTaskStack;
    // The same function also serves the game-data table below, so changing it affects both
    // callers.
    h.DeleteActionsButCursor = DeleteAllActions;
    h.SetActiveTaskGameOver = PrepSetActiveTaskGameOver;
    h.ClearParallelTasks = ClearAsyncTasks;
    h.StopAllSoundChannels = StopAllSoundChannels;
    h.UnloadSoundCache = UnloadSoundCache;
    h.FreeSurfaceCopies = FreeSurfaceCopies;
    h.FreeActionSave = [] { FreeBuffer(&g_ActionSave); };
    h.FreeChrLayers = FreeChrLayers;
    h.FreeTransitionMasks = FreeTransitionMasks;
    h.FreePictureUseFlags = FreePictureUseFlags;
    h.FreeMessageBuffers = FreeMessageBuffers;
    h.FreeChrViewStatus = FreeChrViewStatuses;
    h.FreeSoundOrderSave = FreeSoundOrderSave;
    h.FreePrimBuffer = PrepFreePrimBuffer;
    h.FreeActionPool = FreeActionPool;
    h.FreeScratchBlock = PrepFreeScratchBlock;
    h.FreeCloseupStore = PrepFreeCloseupStore;
    h.FreePictureSlots = FreePictureSlots;
    h.FreeSoundCache = FreeSoundCache;
    h.FreeChrStatus = FreeChrStatuses;
    h.FreeTilePool = FreeTilePool;
    return h;
}

}  // namespace

void InstallSubsystemHooks() {
    g_MediaHooks.lpfnUpdateMenus = UpdateMenus;
    MOVIEHOOKS movie{};
    movie.lpfnUpdateMenus = UpdateMenus;
    movie.lpfnUpdateMenusIfWindowed = UpdateMenusIfWindowed;
    movie.lpfnEnableFullscreenMenu = EnableFullscreenMenu;
    movie.lpfnBeginModal = BeginModal;
    movie.lpfnEndModal = EndModal;
    movie.lpfnMainWindow = MovieMainWindow;
    movie.lpfnShowWindow = MovieShowWindow;
    SetMovieHooks(movie);
    // Static because SetRenderHooks is given its address and the table must outlive this call. It
    // starts from the defaults, so only the four members below are replaced.
    static RENDERHOOKS render = GetDefaultRenderHooks();
    render.lpfnAppExit = AppExit;
    render.lpfnGetAppExit = RenderGetAppExit;
    render.lpfnGetFontRow = GetFontRow;
    render.lpfnGetSlotSurfaces = GetSlotSurfaces;
    SetRenderHooks(&render);
    InstallDisplayHooks();

    INPUTHOOKS input{};
    input.pfnIsMoviePlaying = InputIsMoviePlaying;
    input.pfnIsAppActive = InputIsAppActive;
    input.pfnGetInputMode = InputGetInputMode;
    input.pfnCursorUpdated = InputCursorUpdated;
    input.pfnUpdateMenus = UpdateMenus;
    input.pfnPostMessage = InputPost;
    SetInputHooks(input);
    // Passed as a function, not a rectangle, so the position can be worked out afresh after the
    // window moves or changes size.
    InputSetPictureRectSource(PictureRect);

    SYSVALUEHOOKS values{};
    values.pfnGetTitleField = HeaderTitleField;
    SetSystemValueHooks(values);

    // Starts from the table in force, so members not assigned here keep their present values.
    GAMEDATAHOOKS data = g_GameDataHooks;
    data.UpdateSystemVariable = UpdateSystemVariable;
    data.UpdateSpecialVariable = UpdateSpecialVariable;
    data.CheckConditions = CheckConditionsPercent;
    data.DeleteAllActions = DeleteAllActions;
    data.FreeTaskBuffers = FreeTaskBuffers;
    data.ClearMessageBuffers = ClearMessageBuffers;
    data.FindAction = FindDisplayWork;
    data.ResetChrStatuses = ResetChrStatuses;
    data.ClearCloseups = ClearCloseups;
    SetGameDataHooks(data);

    // Copied for the same reason: only the two operand readers are replaced.
    PARAMOPHOOKS ops = g_ParamOpHooks;
    ops.GetEvtString = GetEvtString;
    ops.GetTimerElapsed = GetTimerElapsedOperand;
    SetParamOpHooks(ops);

    // Changes go to this local copy and take effect only at SetEngineHooks, so every assignment
    // must come before that call.
    ENGINEHOOKS engine = g_EngineHooks;
    engine.lpfnUpdateInput = UpdateInput;
    engine.lpfnIsKeyPressed = IsKeyPressed;
    engine.lpfnSetTextSkip = SetTextSkip;
    engine.lpfnUpdateMenusIfWindowed = UpdateMenusIfWindowed;
    engine.lpfnLogEventCommand = LogEventCommand;
    engine.lpfnOnBufferingDataFree = OnBufferingDataFree;
    engine.lpfnChangeScrn = [](uint32_t n) { ChangeScrn(n); };
    // Gives 0 when there is no current screen state, so callers do not have to handle a null
    // pointer.
    engine.lpfnGetCurrentScrn = [] {
        const SCRN_STATE* s = GetCurrentScrnState();
        return s ? s->dwScrn : 0u;
    };
    // The screen number passed in is ignored. The actions are built from the record kept in the
    // current screen state, and nothing happens without one.
    engine.lpfnSetupScrnActions = [](uint32_t) {
        if (SCRN_STATE* s = GetCurrentScrnState()) SetupScrnActions(s->abyScrnRecord);
    };
    engine.lpfnInitCursor = InitCursor;
    // This callback and the picture marker go straight to their own setters and are not part of
    // the engine table.
    SetActionCallback(ACTCB_ONDELETEBGDWORK, OnDeleteBgdWork);
    SetBufferedPictureMarker(MarkDisplayedPictures);
    engine.lpfnBeginTextInput = BeginTextInput;
    engine.lpfnEndTextInput = EndTextInput;
    InstallMapScreen();
    engine.lpfnLimitDebugWindowText = LimitDebugWindowText;
    engine.lpfnUpdateBackgroundTimeWeather = UpdateBackgroundTimeWeather;
    SetEngineHooks(engine);
    // The save buffers need not exist yet, because only their addresses are registered.
    InstallSaveFileHooks();

    SetGamePrepHooks(GamePrepHooks());
}
