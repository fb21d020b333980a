#include "shell/subsystem_hooks.h"

#include "display/dxg.h"
#include "display/input_state.h"
#include "display/input_sysvalues.h"
#include "display/render_hooks.h"
#include "engine/condition.h"
#include "engine/engine_hooks.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "gamedata/hooks.h"
#include "gamedata/param_ops.h"
#include "gamedata/records.h"
#include "media/standins.h"
#include "platform/input_devices.h"
#include "presentation/action.h"
#include "presentation/chr_view.h"
#include "platform/message_queue.h"
#include "platform/qt_display.h"
#include "presentation/standins.h"
#include "shell/command_line.h"
#include "shell/display_hooks.h"
#include "shell/fonts.h"
#include "shell/shell_state.h"

namespace {

uint32_t RenderGetAppExit() { return g_dwAppExit.load(); }

int InputIsMoviePlaying() { return g_bMoviePlaying; }
int InputIsAppActive() { return g_bAppActive; }
int InputGetInputMode() { return g_byInputMode; }
void InputCursorUpdated() { g_bCursorUpdated = 1; }
void InputPost(uint32_t dwMessage, uintptr_t wParam, intptr_t lParam) {
    if (g_hWnd) PostWindowMessage(g_hWnd, dwMessage, wParam, lParam);
}

// Where the picture lies in the game widget, for the mouse mapping.
InputRect PictureRect() {
    const DisplayRect r = DisplayWindowTargetRect(g_hDxgWnd);
    return InputRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The title field of the game file's header that the shell keeps in memory.
const char* HeaderTitleField() {
    if (!g_lpGameFileImage || g_dwGameFileImageSize < sizeof(GAMEFILEHEADER)) return nullptr;
    return reinterpret_cast<const char*>(g_lpGameFileImage) + offsetof(GAMEFILEHEADER, szTitle);
}

void SetTextSkip(int bOn) { g_bTextSkip = bOn; }
void UpdateMenusIfWindowed() {
    if (g_lpDxgDevice == nullptr || g_lpDxgDevice->bWindowed) UpdateMenus();
}

// The display work of a shown character; the other kinds come with their display actions.
DISPWORK* FindActionWork(uint32_t dwKind, uint32_t dwKey) {
    if (dwKind != GDACTION_CHARACTER) return nullptr;
    ACTION* a = FindChrAction(dwKey);
    return a ? reinterpret_cast<DISPWORK*>(reinterpret_cast<ACTCHARACTER*>(a)->abyDisplay) : nullptr;
}

}  // namespace

void InstallSubsystemHooks() {
    static RENDERHOOKS render = GetDefaultRenderHooks();
    render.lpfnAppExit = AppExit;
    render.lpfnGetAppExit = RenderGetAppExit;
    render.lpfnGetFontRow = GetFontRow;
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
    InputSetPictureRectSource(PictureRect);

    SYSVALUEHOOKS values{};
    values.pfnGetTitleField = HeaderTitleField;
    SetSystemValueHooks(values);

    GAMEDATAHOOKS data = g_GameDataHooks;
    data.UpdateSystemVariable = UpdateSystemVariable;
    data.UpdateSpecialVariable = UpdateSpecialVariable;
    data.CheckConditions = CheckConditions;
    data.DeleteAllActions = DeleteAllActions;
    data.FreeTaskBuffers = FreeTaskBuffers;
    data.FindAction = FindActionWork;
    data.ResetChrStatuses = ResetChrStatuses;
    SetGameDataHooks(data);

    PARAMOPHOOKS ops = g_ParamOpHooks;
    ops.GetEvtString = GetEvtString;
    SetParamOpHooks(ops);

    ENGINEHOOKS engine = g_EngineHooks;
    engine.lpfnUpdateInput = UpdateInput;
    engine.lpfnIsKeyPressed = IsKeyPressed;
    engine.lpfnSetTextSkip = SetTextSkip;
    engine.lpfnUpdateMenusIfWindowed = UpdateMenusIfWindowed;
    SetEngineHooks(engine);
}
