/*
 * Queues message pages as primitives in the ordering table and reveals them step by step.
 * AdvanceMessagePage moves a page's dwShownRuns and each run's dwShown forward, and
 * DrawMessagePage shows what these counters allow, including the run still being typed. Before
 * queuing, it has PrepareIconSheets recolour the sheets the page needs, and g_anAppliedComposition
 * remembers which composition each sheet was last prepared for. Drawing is off until
 * SetMessageDrawEnable turns it on. The backlog functions walk pages of varying size packed into
 * one buffer.
 */
#include "media/sound_channel.h"
#include "engine/buffered_data.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "presentation/message_page.h"

#include <algorithm>
#include <cstring>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "engine/game_main.h"
#include "media/movie.h"
#include "platform/cp936_text.h"
#include "presentation/message_text.h"
#include "presentation/scrn_record.h"
#include "presentation/standins.h"

void (*g_lpfnMessageSound)(int nNumber) = PlaySystemSound;

namespace {

int g_bMessageDrawEnable = 0;
// -1 means no composition applied. The list must have one entry per sheet: a missing one would
// start at 0 and pass for composition 0.
int32_t g_anAppliedComposition[MSG_ICONSHEETS] = {-1, -1, -1, -1, -1, -1, -1};

// A run's block is allocated before its kind is known, so it has to hold the larger of the two
// primitives.
constexpr uint32_t kPrimBytes = std::max(sizeof(SPRITEPRIM), sizeof(TEXTPRIM));
constexpr uint32_t kSheetSlotBase = 0x82000007u;
// The text colour pairs of a composition record: 12 of {u32 text, u32 shadow}, bytes R, G, B, 0.
constexpr uint32_t kColourPairOffset = 116;
// 12 pairs of 8 bytes from offset 116 take a record's bytes 116 to 211.
constexpr uint32_t kColourPairs = 12;

// Primitives hold 16-bit coordinates. Values are computed in 64 bits and tested here before the
// narrowing casts.
bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

MSGPAGE* SlotPage(VBUFFER* b) {
    if (b->lpBase == nullptr || b->dwCommitted < sizeof(MSGPAGE)) return nullptr;
    return reinterpret_cast<MSGPAGE*>(b->lpBase);
}

// Builds a square sprite in a block from AllocPrim, scaling ss source pixels to size screen
// pixels. When a coordinate or the source's far edge leaves the 16-bit range, nothing is queued.
void Sprite(void* mem, int64_t x, int64_t y, uint32_t size, int64_t sx, int64_t sy, uint32_t ss, PICTURE_SLOT* slot) {
    if (!Fits16(x) || !Fits16(y) || !Fits16(sx) || !Fits16(sy) || !Fits16(sx + ss) || !Fits16(sy + ss)) return;
    auto* p = static_cast<SPRITEPRIM*>(mem);
    std::memset(p, 0, sizeof *p);
    p->head.byRed = p->head.byGreen = p->head.byBlue = 255;
    p->head.byType = PRIM_SPRITE;
    p->nX = static_cast<int16_t>(x), p->nY = static_cast<int16_t>(y);
    p->wWidth = p->wHeight = static_cast<uint16_t>(size);
    p->nSrcX = static_cast<int16_t>(sx), p->nSrcY = static_cast<int16_t>(sy);
    p->wSrcWidth = p->wSrcHeight = static_cast<uint16_t>(ss);
    p->byAlpha = 255;
    p->lpSlot = slot;
    AddPrim(g_OrderTable, OT_SLOT_MESSAGE, p);
}

}  // namespace

// Pages lie one behind the other and differ in size, so page n is reached by adding up the sizes
// of the pages before it.
MSGPAGE* GetBacklogPage(int32_t nPage) {
    const VBUFFER* b = &g_Backlog;
    const uint32_t n = static_cast<uint32_t>(nPage);
    if (b->lpBase == nullptr || n >= b->dwCount) return nullptr;
    uint64_t offset = 0;
    for (uint32_t i = 0;; ++i) {
        // The header must lie inside the used bytes before dwSize may be read from it.
        if (offset + sizeof(MSGPAGE) > b->dwUsed) return nullptr;
        auto* page = reinterpret_cast<MSGPAGE*>(b->lpBase + offset);
        // A size of at least one header also makes the walk move on with each page.
        if (page->dwSize < sizeof(MSGPAGE) || offset + page->dwSize > b->dwUsed) return nullptr;
        if (i == n) return page;
        offset += page->dwSize;
    }
}

MSGPAGE* GetTextSlotPage(uint32_t dwSlot) { return dwSlot < MSG_TEXTSLOTS ? SlotPage(&g_TextSlotPages[dwSlot]) : nullptr; }

// The destination needs room for the prefix and a final zero. With "a b c" and n = 2, a counts 1,
// the space counts nothing and b counts 2, so "a b" is copied. Text with fewer visible characters
// is copied whole, and n = 0 gives an empty string.
void CopyVisiblePrefix(char* lpDest, const char* lpText, uint32_t n) {
    size_t end = 0;
    uint32_t seen = 0;
    if (n > 0) {
        for (size_t i = 0; lpText[i] != '\0';) {
            const size_t len = Cp936CharLength(lpText + i);
            i += len;
            if (!(len == 1 && lpText[i - 1] == ' ') && ++seen == n) {
                end = i;
                break;
            }
            end = i;
        }
        if (seen < n) end = std::strlen(lpText);
    }
    std::memcpy(lpDest, lpText, end);
    lpDest[end] = '\0';
}

// The result is negative while runs are outstanding: 3 of 5 shown gives -2. A null page or an
// unusable rectangle gives 0, as a finished page does. lpOverride replaces the run colours, with
// text in bytes 0 to 2 and outline in bytes 4 to 6; nRow other than -1 replaces the style row of
// symbols.
int32_t DrawMessagePage(MSGPAGE* lpPage, const MSGRECT* lpRect, int bWaitCursor, const uint8_t* lpOverride,
                        int32_t nRow) {
    if (lpPage == nullptr) return 0;
    if (lpRect != nullptr) {
        // The rectangle is kept in the page, so a later call with a null lpRect draws at the same
        // place.
        lpPage->nLeft = lpRect->nLeft, lpPage->nTop = lpRect->nTop;
        lpPage->nRight = lpRect->nRight, lpPage->nBottom = lpRect->nBottom;
    }
    const int64_t left = lpPage->nLeft, top = lpPage->nTop;
    const int64_t width = static_cast<int64_t>(lpPage->nRight) - left, height = static_cast<int64_t>(lpPage->nBottom) - top;
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return 0;

    // The icon picture: a file picture only.
    PICTURE_SLOT* icon = nullptr;
    // The top byte of the picture number selects the pool. Any pool but 0 and 1 leaves icon null,
    // which drops icon runs and the wait cursor.
    const uint32_t pool = lpPage->dwIconPicture >> 24;
    if (pool == 0x00 || pool == 0x01) {
        icon = GetPictureSlot(lpPage->dwIconPicture);
        if (icon != nullptr) AcquirePicture(icon, lpPage->dwIconPicture, PICFLAG_BASE, 0);
    }
    // Recolouring comes before the runs because the sprites queued below refer to these sheet
    // slots.
    PrepareIconSheets(lpPage->nComposition, lpPage->wSheetBits);
    PICTURE_SLOT* sheets[MSG_ICONSHEETS];
    for (uint32_t i = 0; i < MSG_ICONSHEETS; ++i) sheets[i] = GetPictureSlot(kSheetSlotBase + i);

    const bool on = g_bMessageDrawEnable != 0;
    // The extra run is the one being typed: with 2 shown of 5, runs 0 to 2 are visited. The sum is
    // 64-bit so that it cannot wrap to 0.
    const uint32_t n = std::min<uint64_t>(static_cast<uint64_t>(lpPage->dwShownRuns) + 1, lpPage->dwRunCount);
    MSGRUN* runs = PageRuns(lpPage);
    for (uint32_t i = 0; i < n; ++i) {
        MSGRUN* r = &runs[i];
        void* prim = AllocPrim(&g_PrimBuffer, kPrimBytes);
        if (prim == nullptr) continue;
        const int64_t x = left + r->nX, y = top + r->nY;
        const uint32_t px = r->wPixelSize;
        switch (r->wType) {
            case MSGKIND_TEXT: {
                const char* text = r->szText;
                // The primitive keeps just a pointer to its text, so a partly revealed prefix goes
                // into primitive memory instead of a local buffer that would be gone on return. A
                // fully revealed run points into the page itself.
                if (r->dwShown < r->dwCharacters) {
                    auto* block = static_cast<char*>(AllocPrim(&g_PrimBuffer, MSGRUN_TEXT));
                    if (block == nullptr) break;
                    std::memset(block, 0, MSGRUN_TEXT);
                    CopyVisiblePrefix(block, r->szText, r->dwShown);
                    text = block;
                }
                // Text counts as drawn even while drawing is off; the other kinds set this mark
                // after the test of on.
                r->dwDrawn = 1;
                if (!on || r->wFont > 6 || !Fits16(x) || !Fits16(y)) break;
                auto* t = static_cast<TEXTPRIM*>(prim);
                std::memset(t, 0, sizeof *t);
                t->head.byType = PRIM_TEXT;
                t->head.byRed = lpOverride ? lpOverride[0] : r->byTextRed;
                t->head.byGreen = lpOverride ? lpOverride[1] : r->byTextGreen;
                t->head.byBlue = lpOverride ? lpOverride[2] : r->byTextBlue;
                t->byOutlineRed = lpOverride ? lpOverride[4] : r->byOutlineRed;
                t->byOutlineGreen = lpOverride ? lpOverride[5] : r->byOutlineGreen;
                t->byOutlineBlue = lpOverride ? lpOverride[6] : r->byOutlineBlue;
                t->nX = static_cast<int16_t>(x), t->nY = static_cast<int16_t>(y);
                t->nClipX = static_cast<int16_t>(left), t->nClipY = static_cast<int16_t>(top);
                t->nClipWidth = static_cast<int16_t>(width), t->nClipHeight = static_cast<int16_t>(height);
                t->lpText = text;
                t->byFont = static_cast<uint8_t>(r->wFont);
                AddPrim(g_OrderTable, OT_SLOT_MESSAGE, t);
                break;
            }
            case MSGKIND_ICON:
                if (!on || icon == nullptr) break;
                Sprite(prim, x, y, px, r->wCodeX, r->wCodeY, 24, icon);
                r->dwDrawn = 1;
                break;
            case MSGKIND_SYMBOL: {
                if (!on || r->wFont > 6) break;
                // A negative nRow other than -1 turns into a huge row and fails the limit below.
                // Code 3 in row 2 at 24 pixels reads the sheet at x 72, y 48.
                const uint32_t row = nRow == -1 ? r->wStyle : static_cast<uint32_t>(nRow);
                if (row > 11 || r->wCodeX > 11 || sheets[r->wFont] == nullptr) break;
                Sprite(prim, x, y, px, static_cast<int64_t>(r->wCodeX) * px, static_cast<int64_t>(row) * px, px,
                       sheets[r->wFont]);
                r->dwDrawn = 1;
                break;
            }
            case MSGKIND_SOUND:
                if (!on) break;
                // dwDrawn lets the sound play on the first enabled draw and keeps later frames
                // from repeating it.
                if (r->dwDrawn == 0 && g_lpfnMessageSound != nullptr) g_lpfnMessageSound(r->wCodeX);
                r->dwDrawn = 1;
                break;
            default: break;
        }
    }
    if (bWaitCursor && on && icon != nullptr) {
        if (void* prim = AllocPrim(&g_PrimBuffer, kPrimBytes)) {
            // The cursor has four cells and changes every 8 counts of the frame counter: counter
            // 17 gives cell 2, source x 192.
            Sprite(prim, left + lpPage->nPenX, top + lpPage->nPenY, 24, 144 + 24 * ((g_dwFrameCounter >> 3) & 3), 144, 24,
                   icon);
        }
    }
    return static_cast<int32_t>(static_cast<int64_t>(lpPage->dwShownRuns) - lpPage->dwRunCount);
}

// Each call takes one tick from the current run's countdown. With byFrames 3, two calls just count
// and the third reveals a character and reloads the countdown. Runs with nothing left to reveal
// are passed within the same call.
int32_t AdvanceMessagePage(MSGPAGE* lpPage) {
    if (lpPage == nullptr) return 0;
    MSGRUN* runs = PageRuns(lpPage);
    while (lpPage->dwShownRuns < lpPage->dwRunCount) {
        MSGRUN* r = &runs[lpPage->dwShownRuns];
        if (r->dwShown < r->dwCharacters) {
            const uint8_t was = r->byCountdown--;
            if (was != 1) return static_cast<int32_t>(lpPage->dwShownRuns);
            r->byCountdown = r->byFrames;
            if (++r->dwShown >= r->dwCharacters) ++lpPage->dwShownRuns;
            return static_cast<int32_t>(lpPage->dwShownRuns);
        }
        ++lpPage->dwShownRuns;
    }
    return static_cast<int32_t>(lpPage->dwShownRuns);
}

int32_t FinishMessagePage(MSGPAGE* lpPage) {
    if (lpPage == nullptr) return 0;
    MSGRUN* runs = PageRuns(lpPage);
    for (uint32_t i = 0; i < lpPage->dwRunCount; ++i) {
        runs[i].dwShown = runs[i].dwCharacters;
        // Marking the runs drawn keeps sounds that were skipped from playing at the next draw.
        runs[i].dwDrawn = 1;
    }
    lpPage->dwShownRuns = lpPage->dwRunCount;
    return static_cast<int32_t>(lpPage->dwRunCount);
}

// A null page counts as done, so waiting for it ends at once.
int IsMessagePageDone(const MSGPAGE* lpPage) { return lpPage == nullptr || lpPage->dwShownRuns >= lpPage->dwRunCount; }

int AdvanceBacklogPosition() {
    const uint32_t position = static_cast<uint32_t>(GetBacklogPosition());
    // Stops at the last page: with 3 pages, position 2 stays. Position -1 becomes 0xFFFFFFFF, and
    // the 64-bit sum keeps it from wrapping to page 0.
    if (static_cast<uint64_t>(position) + 1 >= g_Backlog.dwCount) return 0;
    SetBacklogPosition(static_cast<int32_t>(position + 1));
    return 1;
}

// The position is set one behind the last page, where GetBacklogPage finds no page.
void ResetBacklogPosition() { SetBacklogPosition(static_cast<int32_t>(g_Backlog.dwCount)); }

int IsBacklogPageContinued() {
    const MSGPAGE* page = GetBacklogPage(GetBacklogPosition());
    return page != nullptr && page->bContinue != 0;
}

void SetMessageDrawEnable(int bOn) { g_bMessageDrawEnable = bOn; }
int GetMessageDrawEnable() { return g_bMessageDrawEnable; }

// Makes the next PrepareIconSheets recolour each sheet it is asked for, even for an unchanged
// composition.
void InvalidateIconSheetColours() {
    for (int32_t& c : g_anAppliedComposition) c = -1;
}

void PrepareIconSheets(int32_t nComposition, uint32_t dwSheetBits) {
    const uint8_t* record = GetScrnRecord(nComposition);
    if (record == nullptr) return;
    for (uint32_t i = 0; i < MSG_ICONSHEETS; ++i) {
        if ((dwSheetBits & (1u << i)) == 0) continue;
        if (g_anAppliedComposition[i] != nComposition) {
            PICTURE_SLOT* slot = GetPictureSlot(kSheetSlotBase + i);
            if (slot != nullptr) {
                // RecolourIconSheet refuses a slot whose flags are not 0, so the slot is emptied
                // first.
                FreePictureSlot(slot);
                RecolourIconSheet(&g_IconSheets[i], slot, record);
            }
        }
        // Noted even when there was no slot to recolour, so the sheet is not tried again until the
        // composition changes or the colours are invalidated.
        g_anAppliedComposition[i] = nComposition;
    }
}

// Overwrites palette entries 1 to 24 in the sheet's bitmap in memory, then builds the slot's
// surface from it. Entry 0 is left alone because FitBmpSurface treats index 0 as transparent.
void RecolourIconSheet(CDIB* lpSheet, PICTURE_SLOT* lpSlot, const uint8_t* lpScrnRecord) {
    if (lpSlot == nullptr || lpScrnRecord == nullptr || lpSlot->flags != 0) return;
    if (lpSheet->lpImage == nullptr || lpSheet->wBitCount != 8 || lpSheet->dwImageSize < 54 + 4 * 25) return;
    uint8_t* table = lpSheet->lpImage + 54;
    for (uint32_t k = 0; k < kColourPairs; ++k) {
        for (uint32_t m = 0; m < 2; ++m) {
            const uint8_t* rgb = lpScrnRecord + kColourPairOffset + 8 * k + 4 * m;
            // Pair 0 fills entries 1 and 2, pair 11 fills entries 23 and 24. The record stores R,
            // G, B and the bitmap palette B, G, R, hence the swap.
            uint8_t* entry = table + 4 * (2 * k + 1 + m);
            entry[0] = rgb[2], entry[1] = rgb[1], entry[2] = rgb[0], entry[3] = 0;
        }
    }
    FitBmpSurface(lpSlot, lpSheet->lpImage, lpSheet->dwImageSize, "", 0);
    // FitBmpSurface sets no flags. Without this one, LoadPictureFile would take the slot for
    // unloaded.
    lpSlot->flags = PICFLAG_BASE;
}
