#include "presentation/screen_composition.h"

#include <cstring>

#include "engine/task.h"
#include "gamedata/gamefile.h"

namespace {

uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const SCRN_PART* PartAt(int32_t nIndex) {
    if (nIndex < 0) return nullptr;
    uint32_t len = 0;
    const uint8_t* p = GetBlockItem(GetGameBlock(GF_BLOCK_SCRN_SCRNPARTS), static_cast<uint32_t>(nIndex), &len);
    if (!p || len < sizeof(SCRN_PART)) return nullptr;
    return reinterpret_cast<const SCRN_PART*>(p);
}

}  // namespace

const uint8_t* GetCurrentScrn() {
    SCRN_STATE* s = GetCurrentScrnState();
    if (!s) return nullptr;
    const uint32_t kind = U32At(s->abyScrnRecord);
    return kind >= 1 && kind <= 4 ? s->abyScrnRecord : nullptr;
}

const SCRN_PART* GetFirstScrnPart(const uint8_t* lpScrn, uint32_t dwHeadOffset) {
    if (!lpScrn || dwHeadOffset + 4 > SCRN_RECORD_SIZE) return nullptr;
    return PartAt(static_cast<int32_t>(U32At(lpScrn + dwHeadOffset)));
}

const SCRN_PART* GetNextScrnPart(const SCRN_PART* lpPart) { return lpPart ? PartAt(lpPart->nNext) : nullptr; }

const SCRN_PART* FindScrnPart(const uint8_t* lpScrn, uint32_t dwHeadOffset, uint8_t byType) {
    const VBUFFER* block = GetGameBlock(GF_BLOCK_SCRN_SCRNPARTS);
    const uint32_t limit = block ? block->dwCount : 0;
    uint32_t steps = 0;
    for (const SCRN_PART* p = GetFirstScrnPart(lpScrn, dwHeadOffset); p && steps < limit; p = GetNextScrnPart(p), ++steps)
        if (p->byType == byType) return p;
    return nullptr;
}

void GetScrnColourPair(const uint8_t* lpScrn, uint32_t dwRow, uint32_t* lpText, uint32_t* lpShadow) {
    uint32_t text = 0xFFFFFF, shadow = 0;
    if (lpScrn && dwRow < SCRN_COLOUR_ROWS) {
        text = U32At(lpScrn + SCRN_OFS_COLOURS + dwRow * 8);
        shadow = U32At(lpScrn + SCRN_OFS_COLOURS + dwRow * 8 + 4);
    }
    if (lpText) *lpText = text;
    if (lpShadow) *lpShadow = shadow;
}

uint32_t GetScrnSystemGraphic(const uint8_t* lpScrn) {
    if (!lpScrn || U32At(lpScrn + SCRN_OFS_SYSGRAPHIC_ON) == 0) return 0xFFFFFFFFu;
    return U32At(lpScrn + SCRN_OFS_SYSGRAPHIC);
}
