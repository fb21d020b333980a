/*
 * Draws a character each frame with blinking eyes, moving lips, a walking bounce and a balloon.
 * ActCharacter turns the blink and lip counters into an eye and a mouth cell, obtains the matching
 * picture, and only then advances the counters. DrawCharacterTween draws the incoming and outgoing
 * pictures between their start and end settings and counts the remaining frames down. The position
 * and zoom it reports for the incoming picture then place the balloon.
 */
#include "presentation/chr_display.h"

#include <cstring>

#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "presentation/chr_frames.h"
#include "presentation/chr_view.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"

namespace {

const int32_t kBounce[CHR_BOUNCE_STEPS] = {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1};

// Guards the cast: an action in another state has a different layout, so callers get null and do
// nothing.
ACTCHARACTER* CharacterWork(ACTION* a) {
    if (!a || a->wState != ACTST_CHARACTER) return nullptr;
    return reinterpret_cast<ACTCHARACTER*>(a);
}

uint32_t Limit(uint32_t n) { return n < CHR_CELLS_MAX ? n : CHR_CELLS_MAX; }

constexpr uint32_t kBalloonSlot = 108;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Gives from when remaining equals total and to when it is 0. From 100 to 200 with 4 of 10 frames
// remaining: (100 * 4 + 200 * 6) / 10 = 160. A total of 0 gives the end value and avoids the
// division.
int64_t Tween(int64_t from, int64_t to, int64_t total, int64_t remaining) {
    if (total == 0) return to;
    return (from * remaining + to * (total - remaining)) / total;
}

// The frame picture of a setting's view for the cells, each limited to that view's own rows and
// columns (the cells are the shown view's).
PICTURE_SLOT* FramePicture(const PICTURESETTING& s, uint32_t eye, uint32_t mouth) {
    // A variant outside 0-4 has no picture flag: nothing is drawn.
    if (s.wVariant > 4) return nullptr;
    const CHRVIEW_STATUS* st = GetChrViewStatus(static_cast<int32_t>(s.dwHandle));
    if (!st) return nullptr;
    return AcquireChrViewPicture(s.dwHandle, PictureVariantFlag(s.wVariant), FitChrCell(eye, st->adwCounts[0]),
                                 FitChrCell(mouth, st->adwCounts[2]));
}

struct ENDPOS {
    int32_t x, y, zx, zy;
};

// One end pair of the display tweened at remaining of total frames and drawn; false when its end
// shows nothing or its frame picture cannot be made ready.
bool DrawEnd(const PICTURESETTING& from, const PICTURESETTING& to, int64_t T, int64_t R, int32_t dx, int32_t dy,
             uint32_t eye, uint32_t mouth, ENDPOS* out) {
    if (to.wKind == 0 || to.dwHandle == kNone) return false;
    PICTURE_SLOT* frame = FramePicture(to, eye, mouth);
    if (!frame || frame->width == 0) return false;
    const int32_t w = frame->width, h = frame->height;
    int32_t fx = 0, fy = 0, tx = 0, ty = 0;
    // Both ends are resolved with the size of the end's picture, the one that is drawn, so the
    // path does not depend on what the start setting showed.
    ResolveDisplayPos(&from, &fx, &fy, w, h);
    ResolveDisplayPos(&to, &tx, &ty, w, h);
    const ENDPOS p{static_cast<int32_t>(Tween(fx, tx, T, R)), static_cast<int32_t>(Tween(fy, ty, T, R)),
                   static_cast<int32_t>(Tween(from.wZoomX, to.wZoomX, T, R)),
                   static_cast<int32_t>(Tween(from.wZoomY, to.wZoomY, T, R))};
    const int64_t transparency = Tween(from.byTransparency, to.byTransparency, T, R);
    const int64_t slot = Tween(from.bySlot, to.bySlot, T, R);
    // Position, zoom, slot and transparency are tweened; view, variant and mirror bits come from
    // the end setting from the first frame on.
    DrawChrViewSprite(to.dwHandle, p.x + dx, p.y + dy, static_cast<uint32_t>(slot), to.wVariant,
                      static_cast<uint8_t>(to.wFlags & 3), static_cast<uint32_t>(transparency < 0 ? 0 : transparency),
                      p.zx, p.zy, frame);
    if (out) *out = p;
    return true;
}

}  // namespace

uint32_t GetChrEyeCell(const ACTCHARACTER* w, uint32_t dwCells) {
    const uint32_t n = Limit(dwCells);
    if (!w || !w->byBlink || n == 0) return 0;
    // Folds the counter into a rise and fall, 0 to 127 and back, with the last cell at the peak.
    // With 4 cells, counter 127 gives d = 0 and cell 3, 124 gives cell 2, 121 cell 1, and 118 or
    // less cell 0, the open eyes.
    const uint32_t v = w->byBlinkCounter < 128 ? w->byBlinkCounter : 255u - w->byBlinkCounter;
    const uint32_t d = (127 - v) / 3;
    return d < n ? n - 1 - d : 0;
}

uint32_t GetChrMouthCell(ACTCHARACTER* w, uint32_t dwCells) {
    const uint32_t m = Limit(dwCells);
    if (!w || !w->byLips) return 0;
    // Written back to the work, because 23 - c below would wrap for a larger counter.
    if (w->byLipCounter > 23) w->byLipCounter = 23;
    if (m == 0) return 0;
    const uint32_t c = w->byLipCounter;
    const uint32_t t = c < 11 ? c : 23 - c;
    // Scales the fold to the cells, the 5 rounding to nearest: with 3 cells, t = 5 gives (2 * 5 +
    // 5) / 11 = 1. At counter 11 t is 12, which can pass the last cell, hence the limit in the
    // return.
    const uint32_t cell = ((m - 1) * t + 5) / 11;
    return cell < m - 1 ? cell : m - 1;
}

uint32_t FitChrCell(uint32_t dwCell, uint32_t dwCells) {
    const uint32_t n = Limit(dwCells);
    if (n == 0) return 0;
    // A cell past the end becomes the last one: cell 5 of 3 gives 2.
    return dwCell < n ? dwCell : n - 1;
}

// Both counters run whether or not their animation is on; the cell functions test the switches.
// The eye cell passed in must be the one computed before this advance.
void AdvanceChrCounters(ACTCHARACTER* w, uint32_t dwEyeCell) {
    if (!w) return;
    uint32_t blink = w->byBlinkCounter + 1u;
    // The random extra spreads the blinks; it is drawn on every frame with open eyes.
    if (dwEyeCell == 0) blink += static_cast<uint32_t>(DrawRandom() * 7 / 32768 / 3);
    // The cast wraps the counter after 255 and so starts the next blink cycle.
    w->byBlinkCounter = static_cast<uint8_t>(blink);
    const uint32_t lip = w->byLipCounter + 1u;
    w->byLipCounter = lip > CHR_LIP_CYCLE_END ? 0 : static_cast<uint8_t>(lip);
}

int32_t AdvanceChrBounce(ACTCHARACTER* w) {
    if (!w || !w->byBounce) return 0;
    // Keeps the index inside kBounce whatever the work holds.
    if (w->nBounceIndex < 0 || w->nBounceIndex >= static_cast<int16_t>(CHR_BOUNCE_STEPS)) w->nBounceIndex = 0;
    // Each step is held for CHR_BOUNCE_HOLD calls. From a cleared state the first call moves
    // straight to step 1, so the bounce shows at once.
    if (w->byBounceCountdown == 0) {
        w->nBounceIndex = static_cast<int16_t>((w->nBounceIndex + 1) % static_cast<int16_t>(CHR_BOUNCE_STEPS));
        w->byBounceCountdown = CHR_BOUNCE_HOLD;
    }
    --w->byBounceCountdown;
    return kBounce[w->nBounceIndex];
}

void GetChrBalloonPosition(int32_t x, int32_t y, int32_t nZoomX, int32_t nZoomY, int32_t nWidth, uint8_t bySide,
                           int32_t nBalloonW, int32_t nBalloonH, int32_t* lpX, int32_t* lpY) {
    // Offsets scale with the zoom in percent. At zoom 100, x 300, width 200 and a balloon 50 wide,
    // the centre is 400: side 0 gives 400 - 72 - 50 = 278, the other side 472.
    const int64_t dx = int64_t{nZoomX} * (bySide ? 72 : -72) / 100 - (bySide ? 0 : nBalloonW);
    const int64_t dy = int64_t{nZoomY} * 126 / 100 - nBalloonH;
    if (lpX) *lpX = static_cast<int32_t>(x + int64_t{nZoomX} * nWidth / 200 + dx);
    if (lpY) *lpY = static_cast<int32_t>(y + dy);
}

void SetEyeAnimation(ACTION* lpAction, int bOn) {
    ACTCHARACTER* w = CharacterWork(lpAction);
    if (!w) return;
    w->byBlink = bOn ? 1 : 0;
    // Switching off rewinds the counter, so the next blink starts from the beginning of its cycle.
    if (!bOn) w->byBlinkCounter = 0;
}

void SetMouthAnimation(ACTION* lpAction, int bOn) {
    ACTCHARACTER* w = CharacterWork(lpAction);
    if (!w) return;
    w->byLips = bOn ? 1 : 0;
    if (!bOn) w->byLipCounter = 0;
}

void SetWalkAnimation(ACTION* lpAction, int bOn) {
    ACTCHARACTER* w = CharacterWork(lpAction);
    if (!w) return;
    w->byBounce = bOn ? 1 : 0;
    if (!bOn) {
        w->nBounceIndex = 0;
        w->byBounceCountdown = 0;
    }
}

void DrawChrViewSprite(uint32_t dwView, int32_t x, int32_t y, uint32_t dwSlot, uint16_t wVariant, uint8_t byMirror,
                       uint32_t dwTransparency, int32_t nZoomX, int32_t nZoomY, const PICTURE_SLOT* lpFrame) {
    if (!lpFrame || nZoomX == 0 || nZoomY == 0) return;
    const CHRVIEWRECORD* view = GetChrViewRecord(dwView);
    if (!view || !GetChrViewStatus(static_cast<int32_t>(dwView)) || !GetChrStatus(view->nCharacter)) return;
    const CHRRECORD* chr = GetChrRecord(static_cast<uint32_t>(view->nCharacter));
    const int64_t w = int64_t{lpFrame->width} * nZoomX / 100, h = int64_t{lpFrame->height} * nZoomY / 100;
    // A negative zoom, or one so small that the size rounds to 0, draws nothing.
    if (w <= 0 || h <= 0) return;
    InsertSpritePrim(dwSlot, lpFrame, x, int64_t{y} + chr->nOffsetY, w, h, 0, 0, lpFrame->width, lpFrame->height,
                     TransparencyToAlpha(dwTransparency), SpriteVariant(wVariant), 0, byMirror);
}

// Returns 0 if there is no character action or it was just deleted, otherwise 1. The position and
// zoom outputs are written only when the incoming picture was drawn, which lpbIncoming tells.
int DrawCharacterTween(ACTWALK* lpWalk, int32_t* lpX, int32_t* lpY, int32_t* lpZoomX, int32_t* lpZoomY, int32_t nDx,
                       int32_t nDy, uint32_t dwEyeCell, uint32_t dwMouthCell, int* lpbIncoming) {
    if (lpbIncoming) *lpbIncoming = 0;
    ACTCHARACTER* w = lpWalk ? CharacterWork(lpWalk->lpCurrent) : nullptr;
    if (!w) return 0;
    DISPWORK d;
    std::memcpy(&d, w->abyDisplay, sizeof d);
    const int64_t T = w->wTotal, R = w->wRemaining;
    // The erase waits for a call that finds no frames remaining. The work belongs to the deleted
    // action, so it must not be used afterwards.
    if (R == 0 && w->byEraseWhenDone) {
        w->byEraseWhenDone = 0;
        DeleteCurrentAction(lpWalk);
        return 0;
    }
    ENDPOS p{};
    const bool in = DrawEnd(R ? d.inStart : d.inEnd, d.inEnd, T, R, nDx, nDy, dwEyeCell, dwMouthCell, &p);
    if (in) {
        if (lpX) *lpX = p.x;
        if (lpY) *lpY = p.y;
        if (lpZoomX) *lpZoomX = p.zx;
        if (lpZoomY) *lpZoomY = p.zy;
        if (lpbIncoming) *lpbIncoming = 1;
    }
    // The outgoing picture is drawn only while the tween runs. The count drops after drawing, so a
    // tween of 10 draws its start at 10 and its exact end at 0.
    if (R != 0) {
        DrawEnd(d.outStart, d.outEnd, T, R, nDx, nDy, dwEyeCell, dwMouthCell, nullptr);
        --w->wRemaining;
    }
    return 1;
}

void ActCharacter(ACTWALK* lpWalk) {
    ACTCHARACTER* w = lpWalk ? CharacterWork(lpWalk->lpCurrent) : nullptr;
    if (!w) return;
    const CHRVIEW_STATUS* st = GetChrViewStatus(w->nView);
    if (!st) return;
    const uint32_t eye = GetChrEyeCell(w, st->adwCounts[0]);
    const uint32_t mouth = GetChrMouthCell(w, st->adwCounts[2]);
    PICTURESETTING command;
    std::memcpy(&command, w->abySetting, sizeof command);
    if (command.wVariant > 4) return;
    const PICTURE_SLOT* frame =
        AcquireChrViewPicture(static_cast<uint32_t>(w->nView), PictureVariantFlag(command.wVariant), eye, mouth);
    // Leaving before the counters move holds the blink, bounce and tween until the picture can be
    // had.
    if (!frame) return;
    const int32_t dy = AdvanceChrBounce(w);
    AdvanceChrCounters(w, eye);
    int32_t x = 0, y = 0, zx = 100, zy = 100;
    int bIncoming = 0;
    // On 0 the action may be gone, so w must not be touched; without an incoming picture there is
    // no position for a balloon.
    if (DrawCharacterTween(lpWalk, &x, &y, &zx, &zy, 0, dy, eye, mouth, &bIncoming) != 1 || !bIncoming) return;
    PICTURESETTING balloon;
    std::memcpy(&balloon, w->abyBalloon, sizeof balloon);
    if (balloon.wKind == 0 || balloon.dwHandle == kNone) return;
    CELLRECT cell{};
    w->wBalloonCounter = GetAnimCellRect(&cell, &balloon, w->wBalloonCounter);
    int32_t bx = 0, by = 0;
    GetChrBalloonPosition(x, y, zx, zy, frame->width, w->byBalloonSide, cell.nWidth, cell.nHeight, &bx, &by);
    AddSpritePrim(kBalloonSlot, balloon.dwHandle, bx, by, cell.nWidth, cell.nHeight, cell.nX, cell.nY, cell.nWidth,
                  cell.nHeight, 255, 0, 0, 0, 0);
}
