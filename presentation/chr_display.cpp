#include "presentation/chr_display.h"

#include "foundation/random.h"

namespace {

const int32_t kBounce[CHR_BOUNCE_STEPS] = {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1};

ACTCHARACTER* CharacterWork(ACTION* a) {
    if (!a || a->wState != ACTST_CHARACTER) return nullptr;
    return reinterpret_cast<ACTCHARACTER*>(a);
}

uint32_t Limit(uint32_t n) { return n < CHR_CELLS_MAX ? n : CHR_CELLS_MAX; }

}  // namespace

uint32_t GetChrEyeCell(const ACTCHARACTER* w, uint32_t dwCells) {
    const uint32_t n = Limit(dwCells);
    if (!w || !w->byBlink || n == 0) return 0;
    const uint32_t v = w->byBlinkCounter < 128 ? w->byBlinkCounter : 255u - w->byBlinkCounter;
    const uint32_t d = (127 - v) / 3;
    return d < n ? n - 1 - d : 0;
}

uint32_t GetChrMouthCell(ACTCHARACTER* w, uint32_t dwCells) {
    const uint32_t m = Limit(dwCells);
    if (!w || !w->byLips) return 0;
    if (w->byLipCounter > 23) w->byLipCounter = 23;
    if (m == 0) return 0;
    const uint32_t c = w->byLipCounter;
    const uint32_t t = c < 11 ? c : 23 - c;
    const uint32_t cell = ((m - 1) * t + 5) / 11;
    return cell < m - 1 ? cell : m - 1;
}

uint32_t FitChrCell(uint32_t dwCell, uint32_t dwCells) {
    const uint32_t n = Limit(dwCells);
    if (n == 0) return 0;
    return dwCell < n ? dwCell : n - 1;
}

void AdvanceChrCounters(ACTCHARACTER* w, uint32_t dwEyeCell) {
    if (!w) return;
    uint32_t blink = w->byBlinkCounter + 1u;
    // The random extra spreads the blinks; it is drawn on every frame with open eyes.
    if (dwEyeCell == 0) blink += static_cast<uint32_t>(DrawRandom() * 7 / 32768 / 3);
    w->byBlinkCounter = static_cast<uint8_t>(blink);
    const uint32_t lip = w->byLipCounter + 1u;
    w->byLipCounter = lip > CHR_LIP_CYCLE_END ? 0 : static_cast<uint8_t>(lip);
}

int32_t AdvanceChrBounce(ACTCHARACTER* w) {
    if (!w || !w->byBounce) return 0;
    if (w->nBounceIndex < 0 || w->nBounceIndex >= static_cast<int16_t>(CHR_BOUNCE_STEPS)) w->nBounceIndex = 0;
    if (w->byBounceCountdown == 0) {
        w->nBounceIndex = static_cast<int16_t>((w->nBounceIndex + 1) % static_cast<int16_t>(CHR_BOUNCE_STEPS));
        w->byBounceCountdown = CHR_BOUNCE_HOLD;
    }
    --w->byBounceCountdown;
    return kBounce[w->nBounceIndex];
}

void GetChrBalloonPosition(int32_t x, int32_t y, int32_t nZoomX, int32_t nZoomY, int32_t nWidth, uint8_t bySide,
                           int32_t nBalloonW, int32_t nBalloonH, int32_t* lpX, int32_t* lpY) {
    const int64_t dx = int64_t{nZoomX} * (bySide ? 72 : -72) / 100 - (bySide ? 0 : nBalloonW);
    const int64_t dy = int64_t{nZoomY} * 126 / 100 - nBalloonH;
    if (lpX) *lpX = static_cast<int32_t>(x + int64_t{nZoomX} * nWidth / 200 + dx);
    if (lpY) *lpY = static_cast<int32_t>(y + dy);
}

void SetEyeAnimation(ACTION* lpAction, int bOn) {
    ACTCHARACTER* w = CharacterWork(lpAction);
    if (!w) return;
    w->byBlink = bOn ? 1 : 0;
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
