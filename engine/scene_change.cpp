// The screen-transition, prepare and execute scene-change and view-area commands.
#include "engine/scene_change.h"

#include <algorithm>
#include <cstring>

#include "display/dxg.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/screen_transition.h"
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"

namespace {

constexpr DisplayRect kScreen{0, 0, 640, 480};

void SetPlayMode(uint32_t dwMode) {
    if (PLAYDATA* p = GetPlayData()) p->dwPlayMode = dwMode;
}

// The transition action takes a copy of the command's setting, the colour and the frames twice.
void StartTransitionWork(const uint8_t* lpCommand, uint32_t dwColour) {
    auto* a = reinterpret_cast<ACTTRANSITION*>(GetAction(ACTST_TRANSITION));
    if (!a) return;
    TRANSWORK& w = a->work;
    w.dwSetting = 1;
    std::memcpy(&w.setting, lpCommand + 8, sizeof w.setting);
    w.byRed = static_cast<uint8_t>(dwColour >> 16);
    w.byGreen = static_cast<uint8_t>(dwColour >> 8);
    w.byBlue = static_cast<uint8_t>(dwColour);
    w.byAlpha = 255;
    w.wDuration = w.wRemaining = w.setting.wFrames & 0x7FFF;
}

int16_t NarrowToI16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

void CaptureSceneChange(uint32_t dwSurface) {
    ExecuteAllActionsButCursor();
    DrawOTag(g_OrderTable, 0);
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
    DisplaySurface* target = dwSurface < 4 ? GetSystemDisplaySurface(static_cast<int>(dwSurface)) : nullptr;
    // A back buffer that is lost (or not there) has nothing to give.
    if (target && CheckDrawSurfaces()) BltSurface(target, &kScreen, g_lpDDSBack, &kScreen, DDBLT_WAIT, nullptr);
}

int CmdScreenTransition(const uint8_t* lpCommand) {
    TASK* t = g_lpActiveTask;
    if (LoadU16(lpCommand + 8) == 0) {
        // Kind 0 cancels a transition or a prepared scene change.
        SetPlayMode(PLAYMODE_NORMAL);
        g_bFrameCatchUp.store(0);
        DeleteAction(ACTST_TRANSITION);
        t->dwState = TASKST_EVENT;
        return EVRET_NEXT;
    }
    const uint32_t dwColour = LoadU32(lpCommand + 4) & 0xFFFFFF;
    CaptureSceneChange(2);
    if (DisplaySurface* s3 = GetSystemDisplaySurface(3)) FillSurfaceRect(s3, nullptr, ColourToPixel(dwColour));
    StartTransitionWork(lpCommand, dwColour);
    g_bFrameCatchUp.store(0);
    t->wWaitCount = LoadU16(lpCommand + 14) & 0x7FFF;
    t->byWaitSkippable = 0;
    t->dwState = TASKST_TRANSITION;
    return EVRET_DISPATCH;
}

int CmdPrepareSceneChange(const uint8_t* lpCommand) {
    CaptureSceneChange(2);
    // The other picture starts as the old scene too, so that every kind shows the old scene while
    // the new one is built.
    DisplaySurface* s2 = GetSystemDisplaySurface(2);
    DisplaySurface* s3 = GetSystemDisplaySurface(3);
    if (s2 && s3) BltSurface(s3, &kScreen, s2, &kScreen, DDBLT_WAIT, nullptr);
    StartTransitionWork(lpCommand, 0);
    SetPlayMode(PLAYMODE_SCENEPREP);
    return EVRET_NEXT;
}

int CmdExecuteSceneChange(const uint8_t*) {
    const auto* a = reinterpret_cast<const ACTTRANSITION*>(FindAction(ACTST_TRANSITION));
    // Nothing prepared, or the empty work that a finished disappear variant leaves.
    if (!a || a->work.dwSetting == 0) return EVRET_NEXT;
    CaptureSceneChange(3);
    TASK* t = g_lpActiveTask;
    t->wWaitCount = a->work.setting.wFrames & 0x7FFF;
    t->byWaitSkippable = 0;
    return EVRET_SCENECHANGE;
}

int CmdChangeViewArea(const uint8_t* lpCommand) {
    PLAYDATA* p = GetPlayData();
    if (!p) return EVRET_NEXT;
    int32_t* v = p->rcView;
    if (v[0] > v[2] || v[1] > v[3]) v[0] = 0, v[1] = 0, v[2] = 640, v[3] = 480;
    auto* a = reinterpret_cast<ACTVIEWRECT*>(GetAction(ACTST_VIEWRECT));
    if (!a) return EVRET_NEXT;
    int16_t to[4];
    for (int i = 0; i < 4; ++i) {
        a->anFrom[i] = NarrowToI16(v[i]);
        to[i] = static_cast<int16_t>(LoadU16(lpCommand + 8 + 2 * i));
    }
    const uint16_t wFrames = LoadU16(lpCommand + 4);
    if (to[0] < to[2] && to[1] < to[3]) {
        std::memcpy(a->anTo, to, sizeof to);
        a->wTotal = a->wRemaining = wFrames & 0x7FFF;
        return CommandWait(wFrames);
    }
    // An empty target is the whole screen at once.
    static constexpr int16_t kWhole[4] = {0, 0, 640, 480};
    v[0] = 0, v[1] = 0, v[2] = 640, v[3] = 480;
    std::memcpy(a->anFrom, kWhole, sizeof kWhole);
    std::memcpy(a->anTo, kWhole, sizeof kWhole);
    a->wTotal = a->wRemaining = 0;
    return EVRET_NEXT;
}
