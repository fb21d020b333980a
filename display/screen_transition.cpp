/*
 * Turns the frames left of a transition into a blend level or into rectangles and paints the
 * matching picture. DrawScreenTransition splits the transition word into type and variant and
 * calls the Draw function for that type. Each of these takes a value from TransitionProgress that
 * falls to 0 as the frames run out; the fades pass it to the effect routines, the others pass
 * rectangles to the Transition steps, which blit through Piece. The work is only read here, so its
 * owner must lower wRemaining between calls. The play mode is shared state, moved on when no
 * frames are left.
 */
#include "display/screen_transition.h"

#include "display/dxg.h"
#include "display/effects.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "engine/buffered_data.h"
#include "gamedata/playdata.h"

namespace {

constexpr DisplayRect kScreen{0, 0, 640, 480};

bool IsEmpty(const DisplayRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// A rectangle of a 640x480 surface: non-empty and inside it.
bool IsDrawable(const DisplayRect& r) {
    return !IsEmpty(r) && r.left >= 0 && r.top >= 0 && r.right <= 640 && r.bottom <= 480;
}

DisplaySurface* Surface(int bThird) { return GetSystemDisplaySurface(bThird ? 3 : 2); }

// One piece: the source rectangle of a system surface onto the back buffer.
void Piece(DisplaySurface* lpSource, DisplayRect src, DisplayRect dst, bool bClip) {
    // Clipping has to come before the check below: a picture that is still partly off the screen
    // would otherwise fail IsDrawable and vanish whole instead of being cut.
    if (bClip) ClipRectToView(&src, &dst, 0);
    if (!lpSource || !IsDrawable(src) || !IsDrawable(dst)) return;
    BltSurface(g_lpDDSBack, &dst, lpSource, &src, DDBLT_WAIT, nullptr);
}

// The whole surface at a rectangle of the screen (moved or scaled), clipped to the view.
void WholeAt(DisplaySurface* lpSource, const DisplayRect& dst) { Piece(lpSource, kScreen, dst, true); }

// The rule image of a direction word; every other number is mask 0.
const uint8_t* RuleImage(uint16_t wNumber) {
    // The number comes straight from the command's direction word, so one without an image gets
    // this zero-filled buffer and the mask effects still receive a full-size mask.
    static const uint8_t kNoMask[TRANSITION_MASK_BYTES] = {};
    const uint8_t* m = GetTransitionMask(wNumber);
    return m ? m : kNoMask;
}

void SetPlayMode(uint32_t dwMode) {
    if (PLAYDATA* p = GetPlayData()) p->dwPlayMode = dwMode;
}
uint32_t GetPlayMode() {
    const PLAYDATA* p = GetPlayData();
    return p ? p->dwPlayMode : PLAYMODE_NORMAL;
}

// The play mode after the last frame: a disappear variant keeps showing its picture.
uint32_t ModeAfter(const TRANSWORK* w) {
    return w && w->dwSetting && (w->setting.wKind & 0xFF) == 1 ? PLAYMODE_SCENEPREP : PLAYMODE_NORMAL;
}

void DrawFades(const TRANSWORK* w, uint16_t wType, uint8_t byVariant, const DisplayRect& v) {
    if (IsEmpty(v)) return;
    DisplaySurface* s2 = Surface(0);
    DisplaySurface* s3 = Surface(1);
    if (wType == TRANS_SOFTRULE) {
        // The level runs over -255 to 255 so that it has twice the range of a plain fade. Variant
        // 0 climbs and the others fall: with 10 of 30 frames left d is 170, giving 85 for variant
        // 0 and -85 otherwise.
        const int32_t d = static_cast<int32_t>(TransitionProgress(w, 510));
        Eff_AlphaMaskFade(nullptr, &v, s2, s3, byVariant == 0 ? 255 - d : d - 255, RuleImage(w->setting.wDirection));
        return;
    }
    // Falls from 255 to 0, so variant 0 raises the level and the other variants lower it. With 10
    // of 30 frames left l is 85 and the level is 170 or 85.
    const uint32_t l = TransitionProgress(w, 255) & 0xFF;
    const uint32_t level = byVariant == 0 ? 255 - l : l;
    if (wType == TRANS_FADE) Eff_CrossFade(nullptr, &v, s2, s3, level);
    else Eff_MaskFade(nullptr, &v, s2, s3, level, RuleImage(w->setting.wDirection));
}

void DrawBox(const TRANSWORK* w, uint8_t byVariant) {
    // A variant the box does not list is a change.
    if (byVariant > 3) byVariant = 2;
    // Half the width and height still to be covered. With half the frames left x is 160 and y is
    // 120, which makes the box {160, 120, 480, 360} whether it grows or shrinks.
    const int32_t x = static_cast<int32_t>(TransitionProgress(w, 320));
    const int32_t y = static_cast<int32_t>(TransitionProgress(w, 240));
    const bool bGrow = byVariant == 0 || byVariant == 2;
    int32_t bx = bGrow ? 320 - x : x, by = bGrow ? 240 - y : y;
    // Direction 1 pins the height to the full screen so that only the width moves; direction 2
    // does the reverse.
    if (w->setting.wDirection == 1) by = 240;
    else if (w->setting.wDirection == 2) bx = 320;
    const DisplayRect box{320 - bx, 240 - by, 320 + bx, 240 + by};
    TransitionBox(w, &box, byVariant == 2);
}

// The arriving (A) and leaving (B) rectangles of a slide or curtain; a direction without a
// movement shows the arriving picture whole.
void SlideRects(const TRANSWORK* w, DisplayRect* a, DisplayRect* b) {
    const uint16_t dir = w->setting.wDirection;
    // The distance still to travel, measured along the axis of the movement. The two rectangles
    // always share an edge: direction 7 with g = 120 puts A at {0, -120, 640, 360} and B at {0,
    // 360, 640, 840}.
    const int32_t g = static_cast<int32_t>(TransitionProgress(w, dir == 1 || dir == 7 ? 480 : 640));
    switch (dir) {
        case 1: *a = {0, g, 640, g + 480}; *b = {0, g - 480, 640, g}; break;
        case 3: *a = {g, 0, g + 640, 480}; *b = {g - 640, 0, g, 480}; break;
        case 5: *a = {-g, 0, 640 - g, 480}; *b = {640 - g, 0, 1280 - g, 480}; break;
        case 7: *a = {0, -g, 640, 480 - g}; *b = {0, 480 - g, 640, 960 - g}; break;
        default: *a = kScreen; *b = {0, 0, 0, 0}; break;
    }
}

void DrawSlide(const TRANSWORK* w, uint16_t wType, uint8_t byVariant) {
    DisplayRect a, b;
    SlideRects(w, &a, &b);
    // Variant 0 brings surface 2 in and pushes surface 3 out; every other variant swaps the roles.
    const DisplayRect& r2 = byVariant == 0 ? a : b;
    const DisplayRect& r3 = byVariant == 0 ? b : a;
    if (wType == TRANS_SLIDE) TransitionSlide(w, &r2, &r3);
    else TransitionScroll(w, &r2, &r3);
}

void DrawSplitFour(const TRANSWORK* w, uint16_t wType, uint8_t byVariant) {
    // hq and wq are the parts of each quarter, measured from its outer edges, that are not shown.
    // In the A type they fall to 0, so the pieces close in from the corners; the B type inverts
    // them and the pieces move out.
    int32_t hq = static_cast<int32_t>(TransitionProgress(w, 320));
    int32_t wq = static_cast<int32_t>(TransitionProgress(w, 240));
    bool bFrom3;
    if (wType == TRANS_SPLIT4A) {
        bFrom3 = byVariant != 0;
    } else {
        hq = 320 - hq;
        wq = 240 - wq;
        bFrom3 = byVariant == 0;
    }
    if (w->setting.wDirection == 1) wq = 0;
    else if (w->setting.wDirection == 2) hq = 0;
    // Each source piece touches the screen centre. At hq = 160 and wq = 120 the first is {160,
    // 120, 320, 240}, and TransitionSplitFour draws it at {0, 0, 160, 120}.
    const DisplayRect quarters[4] = {
        {hq, wq, 320, 240}, {320, wq, 640 - hq, 240}, {hq, 240, 320, 480 - wq}, {320, 240, 640 - hq, 480 - wq}};
    TransitionSplitFour(w, quarters, bFrom3);
}

void DrawSplitTwo(const TRANSWORK* w, uint16_t wType, uint8_t byVariant) {
    int32_t x = static_cast<int32_t>(TransitionProgress(w, 320));
    int32_t y = static_cast<int32_t>(TransitionProgress(w, 240));
    bool bFrom3;
    if (wType == TRANS_SPLIT2A) {
        bFrom3 = byVariant == 0;
    } else {
        // The A type shrinks a centred window from full screen to nothing, while this one opens
        // it. The surface inside is chosen to match, so variant 0 ends on surface 2 in both types.
        x = 320 - x;
        y = 240 - y;
        bFrom3 = byVariant != 0;
    }
    if (w->setting.wDirection == 1) y = 240;
    else if (w->setting.wDirection == 2) x = 320;
    const DisplayRect r{320 - x, 240 - y, 320 + x, 240 + y};
    TransitionSplitTwo(w, &r, bFrom3);
}

}  // namespace

uint32_t TransitionProgress(const TRANSWORK* w, uint32_t dwN) {
    // A zero duration must not reach the division. The product fits in 32 bits for the callers
    // here: 65535 x 640 is 41,942,400.
    if (!w || w->wDuration == 0 || w->wRemaining == 0) return 0;
    return static_cast<uint32_t>(w->wRemaining) * dwN / w->wDuration;
}

void TransitionBox(const TRANSWORK*, const DisplayRect* lpBox, int bNewInBox) {
    // The background surface goes down first at full size; the other one is then scaled whole into
    // the box, unlike TransitionSplitTwo, which cuts its window out unscaled.
    Piece(Surface(!bNewInBox), kScreen, kScreen, false);
    if (lpBox) WholeAt(Surface(bNewInBox), *lpBox);
}

void TransitionSlide(const TRANSWORK*, const DisplayRect* lpRect2, const DisplayRect* lpRect3) {
    if (lpRect3) WholeAt(Surface(1), *lpRect3);
    if (lpRect2) WholeAt(Surface(0), *lpRect2);
}

void TransitionScroll(const TRANSWORK*, const DisplayRect* lpRect2, const DisplayRect* lpRect3) {
    if (lpRect3) WholeAt(Surface(1), *lpRect3);
    // Source and destination are the same rectangle, so surface 2 stays in place and is covered or
    // uncovered, whereas TransitionSlide moves it.
    if (lpRect2) Piece(Surface(0), *lpRect2, *lpRect2, true);
}

void TransitionSplitFour(const TRANSWORK*, const DisplayRect* q, int bPiecesFrom3) {
    Piece(Surface(!bPiecesFrom3), kScreen, kScreen, false);
    if (!q) return;
    DisplaySurface* s = Surface(bPiecesFrom3);
    const int32_t w0 = q[0].right - q[0].left, h0 = q[0].bottom - q[0].top;
    const int32_t w1 = q[1].right - q[1].left, h1 = q[1].bottom - q[1].top;
    const int32_t w2 = q[2].right - q[2].left, h2 = q[2].bottom - q[2].top;
    const int32_t w3 = q[3].right - q[3].left, h3 = q[3].bottom - q[3].top;
    Piece(s, q[0], DisplayRect{0, 0, w0, h0}, false);
    Piece(s, q[1], DisplayRect{640 - w1, 0, 640, h1}, false);
    Piece(s, q[2], DisplayRect{0, 480 - h2, w2, 480}, false);
    Piece(s, q[3], DisplayRect{640 - w3, 480 - h3, 640, 480}, false);
}

void TransitionSplitTwo(const TRANSWORK*, const DisplayRect* lpRect, int bRectFrom3) {
    Piece(Surface(!bRectFrom3), kScreen, kScreen, false);
    if (!lpRect) return;
    // The rectangle is trimmed in the proportion in which the whole screen is clipped to the view.
    DisplayRect src = *lpRect, dst = kScreen;
    ClipRectToView(&src, &dst, 0);
    Piece(Surface(bRectFrom3), src, src, false);
}

void DrawScreenTransition(const TRANSWORK* lpWork) {
    if (!lpWork || lpWork->dwSetting == 0) {
        // An unfinished transition without its setting (a loaded game, a frame never drawn) ends.
        if (GetPlayMode() == PLAYMODE_TRANSITION) SetPlayMode(PLAYMODE_NORMAL);
        return;
    }
    if (!CheckDrawSurfaces()) {
        // With nothing to draw on, the last frame must still change the mode, or the play data
        // would stay in the transition.
        if (lpWork->wRemaining == 0) SetPlayMode(ModeAfter(lpWork));
        return;
    }
    Dxg_ClearBackBuffer(0);
    const uint16_t wType = lpWork->setting.wKind & 0xFF00;
    const uint8_t byVariant = lpWork->setting.wKind & 0xFF;
    switch (wType) {
        case TRANS_FADE:
        case TRANS_RULE:
        case TRANS_SOFTRULE: DrawFades(lpWork, wType, byVariant, GetClampedViewRect()); break;
        case TRANS_BOX: DrawBox(lpWork, byVariant); break;
        case TRANS_SLIDE:
        case TRANS_SCROLL: DrawSlide(lpWork, wType, byVariant); break;
        case TRANS_SPLIT4A:
        case TRANS_SPLIT4B: DrawSplitFour(lpWork, wType, byVariant); break;
        case TRANS_SPLIT2A:
        case TRANS_SPLIT2B: DrawSplitTwo(lpWork, wType, byVariant); break;
        default: break;  // the mosaic and the unlisted types: black frames
    }
    if (lpWork->wRemaining == 0) SetPlayMode(ModeAfter(lpWork));
    PresentBackBuffer();
}

uint32_t ColourToPixel(uint32_t dwColour) {
    auto channel = [](uint32_t v8, uint8_t loss, uint8_t shift, uint32_t mask) -> uint32_t {
        // Drops the low bits the screen cannot hold, then moves the rest into place. With losses
        // 3, 2, 3 and shifts 11, 5, 0 (a 5-6-5 screen) 0xFF8040 becomes 0xFC08. A loss or shift
        // out of range yields 0 for that channel.
        return loss < 8 && shift < 32 ? (v8 >> loss) << shift & mask : 0;
    };
    return channel(dwColour >> 16 & 0xFF, g_byRedLoss, g_byRedShift, g_dwRedMask) |
           channel(dwColour >> 8 & 0xFF, g_byGreenLoss, g_byGreenShift, g_dwGreenMask) |
           channel(dwColour & 0xFF, g_byBlueLoss, g_byBlueShift, g_dwBlueMask);
}
