/*
 * Carries out event commands that change or scroll the background and start colour, shake and
 * weather effects. A command reads fixed byte offsets of its record, writes into the work of an
 * action and returns a code for the interpreter; where it takes time it also sets a wait on the
 * active task. CmdChangeBackground stores four picture choices, and UpdateBackgroundTimeWeather
 * selects among them by date and time. CmdScrollBackground needs a background action to exist and
 * starts from the position held in it.
 */
#include "engine/background_commands.h"

#include <algorithm>
#include <cstring>

#include "display/dxg.h"
#include "display/pixel_format.h"
#include "display/screen_transition.h"
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"
#include "presentation/action.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_snapshot.h"

namespace {

constexpr uint32_t BGFLAG_TIMEWEATHER = 0x1000;
constexpr uint32_t BGFLAG_WEATHERANIM = 0x2000;
constexpr uint32_t kNone = 0xFFFFFFFFu;

PICTURESETTING CurrentSetting(const ACTBACKGROUND* b) {
    PICTURESETTING s;
    std::memcpy(&s, b->abySetting, sizeof s);
    return s;
}

// The scroll targets are computed in 64 bits; extreme values stop at the limits here instead of
// wrapping round.
int32_t NarrowToI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The background's drawn size, as its handler draws it: the setting's, or the picture's where 0.
bool ScrollablePicture(const PICTURESETTING& s, int32_t* w, int32_t* h) {
    if (!IsPictureKind(s.wKind)) return false;
    const PICTURE_SLOT* slot = LoadPictureEntry(s.dwHandle, PICFLAG_BASE);
    if (!slot || slot->width == 0 || slot->height == 0) return false;
    GetDisplaySize(&s, w, h);
    if (s.wWidth == 0) *w = slot->width;
    if (s.wHeight == 0) *h = slot->height;
    return *w > 0 && *h > 0;
}

// The scroll target of one axis by its mode.
int64_t ScrollTarget(int mode, bool loop, int64_t pos, int64_t screen, int64_t size) {
    // Mode 0 moves towards the far edge, mode 2 towards the near one. A picture 1280 wide on a 640
    // screen ends at -640 or 0 without a loop; with a loop it travels exactly one picture size
    // from pos, so the end looks like the start.
    if (mode == 0) return (loop ? pos : screen) - size;
    if (mode == 1) return pos;
    return loop ? pos + size : 0;
}

}  // namespace

uint32_t GetBackgroundVariant(int nTimeBand, int nWeather) {
    // The order decides: band 2 beats any weather, and weather 2 to 4 beats band 1. Band 1 with
    // weather 3 therefore gives variant 1, not 2.
    if (nTimeBand == 2) return 3;
    if (nWeather == 2 || nWeather == 3 || nWeather == 4) return 1;
    if (nTimeBand == 1) return 2;
    return 0;
}

// 512 stands for no animation: UpdateBackgroundTimeWeather creates no weather action for it.
uint16_t GetWeatherAnimation(int nTimeBand, int nWeather) {
    switch (nWeather) {
        case 1: return nTimeBand == 0 ? 515 : 512;
        case 3: return 513;
        case 4: return 514;
        default: return 512;
    }
}

void UpdateBackgroundTimeWeather() {
    auto* b = reinterpret_cast<ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
    const PLAYDATA* p = GetPlayData();
    if (!b || !p) return;
    const int nBand = GetTimeBand(p->dwDate, p->wTime);
    const int nWeather = GetWeather(p->dwDate);
    if (b->dwCommandFlags & BGFLAG_TIMEWEATHER) {
        const uint32_t i = GetBackgroundVariant(nBand, nWeather);
        PICTURESETTING s = CurrentSetting(b);
        // Only the handle and kind are replaced, so position and size stay as the command gave
        // them.
        s.dwHandle = b->adwTimeBandPictures[2 * i];
        s.wKind = static_cast<uint16_t>(b->adwTimeBandPictures[2 * i + 1]);
        std::memcpy(b->abySetting, &s, sizeof s);
        b->dwTimeBand = i;
    }
    if (!(b->dwCommandFlags & BGFLAG_WEATHERANIM)) {
        DeleteAction(ACTST_WEATHER);
        DeleteAction(ACTST_PARTICLE);
        return;
    }
    const uint16_t wWanted = GetWeatherAnimation(nBand, nWeather);
    const auto* w = reinterpret_cast<const ACTWEATHER*>(FindAction(ACTST_WEATHER));
    // Returning when the kind is unchanged keeps a running animation from starting over. A missing
    // action counts as 0, which differs from every wanted kind.
    if (wWanted == (w ? w->wKind : 0)) return;
    DeleteAction(ACTST_WEATHER);
    DeleteAction(ACTST_PARTICLE);
    if (wWanted == 512) return;
    if (auto* n = reinterpret_cast<ACTWEATHER*>(CreateAction(ACTST_WEATHER))) n->wKind = wWanted;
}

// The code picks the family: below 256 a colour effect, 256 to 511 a shake or instant effect, 512
// to 767 a weather animation. Higher codes do nothing.
int CmdScreenEffect(const uint8_t* lpCommand) {
    const uint16_t wCode = LoadU16(lpCommand + 4);
    const uint16_t wFrames = LoadU16(lpCommand + 6) & 0x7FFF;
    const uint32_t dwValue = LoadU32(lpCommand + 8) & 0xFFFFFF;
    PLAYDATA* p = GetPlayData();
    TASK* t = g_lpActiveTask;
    if (wCode < 256) {
        if (auto* e = reinterpret_cast<ACTEFFECT*>(GetAction(ACTST_EFFECT))) {
            // The former target becomes the starting point, so this must come before wEffectB is
            // overwritten.
            e->wEffectA = e->wEffectB;
            e->wEffectB = wCode;
            e->wTotal = e->wRemaining = wFrames;
        }
        if (p) p->wColourMode = wCode;
        // Bit 15 is not looked at; a count of 0 still ends the step for one frame.
        t->wWaitCount = wFrames;
        t->byWaitSkippable = 0;
        t->dwState = TASKST_WAIT;
        return EVRET_YIELD;
    }
    if (wCode < 512) {
        // Skipped while a transition or scene preparation is under way, before any action or
        // surface is touched.
        if (p && (p->dwPlayMode == PLAYMODE_TRANSITION || p->dwPlayMode == PLAYMODE_SCENEPREP)) return EVRET_NEXT;
        RedrawAllActions(1, 0, 0);
        if (auto* s = reinterpret_cast<ACTSHAKE*>(GetAction(ACTST_SHAKE))) {
            s->wKind = wCode;
            s->dwColour = dwValue;
            s->wTotal = s->wRemaining = wFrames;
        }
        // The colour is converted first because the fill takes a pixel value in the screen's own
        // format.
        if (wCode == 260)
            if (DisplaySurface* s2 = GetSystemDisplaySurface(2)) FillSurfaceRect(s2, nullptr, ColourToPixel(dwValue));
        t->dwState = TASKST_INSTANTEFFECT;
        g_bFrameCatchUp.store(0);
        return EVRET_DISPATCH;
    }
    if (wCode < 768) {
        DeleteAction(ACTST_WEATHER);
        if (auto* w = reinterpret_cast<ACTWEATHER*>(CreateAction(ACTST_WEATHER))) w->wKind = wCode;
        if (p) p->wWeatherAnimation = wCode;
    }
    return EVRET_NEXT;
}

int CmdChangeBackground(const uint8_t* lpCommand) {
    auto* b = reinterpret_cast<ACTBACKGROUND*>(GetAction(ACTST_BACKGROUND));
    if (!b) return EVRET_NEXT;
    // The old setting and position are saved before the new ones overwrite them.
    std::memcpy(b->abyPrevious, b->abySetting, sizeof b->abyPrevious);
    b->anPrevPicture[0] = b->anPrevDrawn[0] = b->nX;
    b->anPrevPicture[1] = b->anPrevDrawn[1] = b->nY;
    std::memcpy(b->abySetting, lpCommand + 4, sizeof b->abySetting);
    b->dwCommandFlags = LoadU32(lpCommand + 60);
    const PICTURESETTING s = CurrentSetting(b);
    // Entry 0 is the picture itself; only the long form (88 bytes) carries the three variants.
    const bool bLong = LoadU16(lpCommand + 2) >= 88;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t dwHandle = s.dwHandle, dwKind = s.wKind;
        if (i > 0 && bLong) {
            // Variants 1 to 3 are pairs of handle and kind from byte 64 on; the last pair ends at
            // byte 88, hence the length test. A handle of all ones leaves the main picture in that
            // entry.
            const uint32_t h = LoadU32(lpCommand + 64 + 8 * (i - 1));
            if (h != kNone) dwHandle = h, dwKind = LoadU32(lpCommand + 68 + 8 * (i - 1));
        }
        b->adwTimeBandPictures[2 * i] = dwHandle;
        b->adwTimeBandPictures[2 * i + 1] = dwKind;
    }
    // Must follow the filling of the table it reads, and precede the size and position below,
    // since it may switch to another picture.
    UpdateBackgroundTimeWeather();
    const PICTURESETTING cur = CurrentSetting(b);
    int32_t w = 0, h = 0, x = cur.nX, y = cur.nY;
    GetDisplaySize(&cur, &w, &h);
    ResolveDisplayPos(&cur, &x, &y, w, h);
    b->nX = b->anResting[0] = x;
    b->nY = b->anResting[1] = y;
    b->byScroll = b->byTile = b->byRepeat = 0;
    b->anScrollFrom[0] = b->anScrollFrom[1] = b->anScrollTo[0] = b->anScrollTo[1] = 0;
    const uint16_t wFrames = LoadU16(lpCommand + 58) & 0x7FFF;
    b->wTotal = b->wRemaining = wFrames;
    b->anScrollOrigin[0] = x;
    b->anScrollOrigin[1] = y;
    uint16_t sw = 0, sh = 0;
    // Scrolling covers at most two screens along one axis, and width takes precedence. A size of
    // 1600x600 gives 1280x480, 600x1200 gives 600x960, and a picture that fits keeps 0x0.
    if (w > 640) sw = static_cast<uint16_t>(std::min(w, 1280)), sh = static_cast<uint16_t>(std::min(h, 480));
    else if (h > 480) sw = static_cast<uint16_t>(std::min(w, 640)), sh = static_cast<uint16_t>(std::min(h, 960));
    b->awScrollSize[0] = sw;
    b->awScrollSize[1] = sh;
    b->byFits = w <= 640 && h <= 480;
    if (wFrames == 0) return EVRET_NEXT;
    // Bit 15 is not looked at here.
    TASK* t = g_lpActiveTask;
    t->wWaitCount = wFrames;
    t->byWaitSkippable = 0;
    t->dwState = TASKST_WAIT;
    return EVRET_YIELD;
}

int CmdScrollBackground(const uint8_t* lpCommand) {
    auto* b = reinterpret_cast<ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
    const uint8_t byDirection = lpCommand[4], byLoop = lpCommand[5];
    const uint16_t wFrames = LoadU16(lpCommand + 6);
    int32_t w = 0, h = 0;
    // The direction is checked against 8 because it indexes the mode table below. An unusable
    // picture also ends the command without a wait.
    if (!b || byDirection > 8 || !ScrollablePicture(CurrentSetting(b), &w, &h)) return EVRET_NEXT;
    if (byDirection == 0) {
        // The picture stays where it was last drawn.
        b->byScroll = b->byTile = b->byRepeat = 0;
        b->wTotal = b->wRemaining = 0;
        b->anScrollFrom[0] = b->anScrollFrom[1] = b->anScrollTo[0] = b->anScrollTo[1] = 0;
        return EVRET_NEXT;
    }
    // Horizontal and vertical modes of directions 1-8.
    static constexpr uint8_t kModes[9][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 0}, {2, 0}, {0, 2}, {2, 2}};
    const bool bLoop = byLoop != 0;
    b->byTile = b->byRepeat = byLoop;
    b->byScroll = byDirection;
    b->wTotal = b->wRemaining = wFrames & 0x7FFF;
    b->anScrollFrom[0] = b->nX;
    b->anScrollFrom[1] = b->nY;
    // Each axis has its own mode. Direction 3 has modes 2 and 1, so without a loop x runs to 0
    // while y stays where it is.
    b->anScrollTo[0] = NarrowToI32(ScrollTarget(kModes[byDirection][0], bLoop, b->nX, 640, w));
    b->anScrollTo[1] = NarrowToI32(ScrollTarget(kModes[byDirection][1], bLoop, b->nY, 480, h));
    // Receives the frame word with bit 15 intact, whereas the counts stored above have it removed.
    return CommandWait(wFrames);
}
