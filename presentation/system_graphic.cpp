/*
 * Turns a cell number of the system graphic into a rectangle of the sheet and queues that
 * rectangle for drawing. A cell is first tried as a textured quad on one of the sheet's tiles and
 * becomes a picture sprite when no texture is ready. The answers of the quad functions carry that
 * choice from the lookup to the drawing. The sheet is found through the current composition on
 * each call, unless a caller resolves one tile beforehand and uses it for many cells.
 */
#include "presentation/system_graphic.h"

#include "display/pixel_format.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_composition.h"
#include "presentation/textured_quads.h"

namespace {

// A run of cells placed side by side to the right.
struct CELLRUN {
    uint16_t wFirst, wLast;
    uint16_t wWidth, wHeight;
    uint16_t wX, wY;
};

// The runs cover cells 0 to 294 without a gap; the frame pieces from 295 up come from kPieces.
// Runs may share pixels: cells 26, 91, 156 and 167 all start at (96, 0).
constexpr CELLRUN kRuns[] = {
    {0, 1, 48, 48, 0, 0},        {2, 5, 24, 24, 0, 48},       {6, 7, 48, 24, 0, 144},      {8, 9, 24, 24, 96, 144},
    {10, 25, 24, 24, 0, 168},    {26, 37, 12, 24, 96, 0},     {38, 49, 12, 24, 96, 24},    {50, 61, 12, 24, 96, 48},
    {62, 71, 24, 24, 0, 72},     {72, 81, 24, 24, 0, 96},     {82, 90, 24, 24, 0, 120},    {91, 100, 12, 24, 96, 0},
    {101, 101, 24, 24, 96, 240}, {102, 106, 48, 24, 0, 192},  {107, 111, 48, 24, 0, 216},  {112, 113, 48, 24, 0, 240},
    {114, 114, 24, 24, 120, 240}, {115, 119, 48, 24, 0, 264}, {120, 124, 48, 24, 0, 288},  {125, 129, 48, 24, 0, 312},
    {130, 134, 48, 24, 0, 336},  {135, 139, 48, 24, 0, 360},  {140, 144, 48, 24, 0, 384},  {145, 145, 48, 24, 0, 408},
    {146, 146, 24, 24, 144, 240}, {147, 148, 48, 24, 144, 408}, {149, 153, 48, 24, 0, 432}, {154, 155, 48, 24, 48, 408},
    {156, 165, 12, 24, 96, 0},   {166, 166, 24, 24, 168, 240}, {167, 176, 12, 24, 96, 0},  {177, 177, 24, 24, 192, 240},
    {178, 179, 36, 48, 0, 480},  {180, 183, 36, 24, 72, 480}, {184, 186, 36, 24, 72, 504}, {187, 201, 16, 16, 0, 528},
    {202, 216, 16, 16, 0, 544},  {217, 231, 16, 16, 0, 560},  {232, 246, 16, 16, 0, 576},  {247, 261, 16, 16, 0, 592},
    {262, 276, 16, 16, 0, 608},  {277, 284, 16, 16, 0, 624},  {285, 294, 24, 24, 0, 456},
};

// The nine pieces of a 48x48 frame cell: corners, edges and centre.
constexpr uint16_t kPieces[9][4] = {{0, 0, 12, 12},  {12, 0, 24, 12},  {36, 0, 12, 12},  {0, 12, 12, 24}, {12, 12, 24, 24},
                                    {36, 12, 12, 24}, {0, 36, 12, 12}, {12, 36, 24, 12}, {36, 36, 12, 12}};

}  // namespace

namespace {

// The quad of a cell on a loaded sheet of width x height; -1 for a cell not wholly inside the sheet
// and its tile: beside it lie texels of nothing.
int SheetQuad(int64_t width, int64_t height, const CELLRECT& cell, int32_t x, int32_t y, uint8_t byAlpha, TEXQUAD* lpQuad) {
    // Source rows count from the top of the cell's tile, not of the sheet: a cell at y 408 starts
    // at row 168 of tile 1. A cell that crosses a tile border is refused, since one quad draws
    // from one texture.
    const int64_t top = cell.nY % SYSGRAPHIC_TILE;
    if (cell.nX < 0 || cell.nY < 0 || cell.nX + int64_t{cell.nWidth} > width || cell.nY + int64_t{cell.nHeight} > height ||
        top + cell.nHeight > SYSGRAPHIC_TILE)
        return -1;
    lpQuad->rcSource = DisplayRect{cell.nX, static_cast<int32_t>(top), cell.nX + cell.nWidth,
                                   static_cast<int32_t>(top + cell.nHeight)};
    lpQuad->rcDest = DisplayRect{x, y, static_cast<int32_t>(int64_t{x} + cell.nWidth), static_cast<int32_t>(int64_t{y} + cell.nHeight)};
    lpQuad->byAlpha = byAlpha;
    return 1;
}

}  // namespace

int GetSystemGraphicCellQuad(const CELLRECT& cell, int32_t x, int32_t y, uint8_t byAlpha, TEXQUAD* lpQuad) {
    const uint32_t handle = GetScrnSystemGraphic(GetCurrentScrn());
    if (handle == 0xFFFFFFFFu) return -1;
    const PICTURE_SLOT* slot = LoadPictureEntry(handle, PICFLAG_BASE);
    if (!slot || !(slot->flags & PICFLAG_BASE)) return 0;
    TEXQUAD q;
    // The bounds are tested before the tile is asked for: a cell outside the sheet gives -1 even
    // when there is no texture, so the caller doesn't fall back to a sprite.
    if (SheetQuad(slot->width, slot->height, cell, x, y, byAlpha, &q) < 0) return -1;
    if (!GetSystemGraphicTile(static_cast<uint32_t>(cell.nY) / SYSGRAPHIC_TILE)) return 0;
    *lpQuad = q;
    return 1;
}

int OpenSystemGraphicTile(uint32_t dwTile, SYSGRAPHICTILE* lpTile) {
    const uint32_t handle = GetScrnSystemGraphic(GetCurrentScrn());
    // A missing system graphic is 0 here, not -1; the per-cell path then tells the two cases
    // apart.
    if (handle == 0xFFFFFFFFu) return 0;
    const PICTURE_SLOT* slot = LoadPictureEntry(handle, PICFLAG_BASE);
    if (!slot || !(slot->flags & PICFLAG_BASE) || !GetSystemGraphicTile(dwTile)) return 0;
    *lpTile = SYSGRAPHICTILE{slot->width, slot->height, dwTile};
    return 1;
}

int GetSystemGraphicTileQuad(const SYSGRAPHICTILE& tile, const CELLRECT& cell, int32_t x, int32_t y, uint8_t byAlpha,
                             TEXQUAD* lpQuad) {
    if (cell.nY < 0 || static_cast<uint32_t>(cell.nY) / SYSGRAPHIC_TILE != tile.dwTile)
        return GetSystemGraphicCellQuad(cell, x, y, byAlpha, lpQuad);
    return SheetQuad(tile.nWidth, tile.nHeight, cell, x, y, byAlpha, lpQuad);
}

int GetSystemGraphicCell(uint32_t n, CELLRECT* r) {
    if (!r || n >= SYSGRAPHIC_CELLS) return 0;
    if (n >= SYSGRAPHIC_FRAME0) {
        // Frame 1 lies 48 pixels to the right of frame 0: cell 306 is piece 2 of frame 1, at (84,
        // 0), 12 by 12.
        const uint32_t frame = n >= SYSGRAPHIC_FRAME1 ? 1 : 0, piece = n - (frame ? SYSGRAPHIC_FRAME1 : SYSGRAPHIC_FRAME0);
        *r = CELLRECT{static_cast<int32_t>(48 * frame + kPieces[piece][0]), kPieces[piece][1], kPieces[piece][2],
                      kPieces[piece][3]};
        return 1;
    }
    // Cell 28 falls in the run 26 to 37, two cells of 12 pixels after x 96, so its rectangle
    // starts at (120, 0).
    for (const CELLRUN& run : kRuns)
        if (n >= run.wFirst && n <= run.wLast) {
            *r = CELLRECT{run.wX + static_cast<int32_t>(n - run.wFirst) * run.wWidth, run.wY, run.wWidth, run.wHeight};
            return 1;
        }
    return 0;
}

void DrawSystemGraphicCell(uint32_t n, int32_t x, int32_t y, uint32_t dwSlot, uint32_t dwTransparency) {
    CELLRECT cell{};
    if (!GetSystemGraphicCell(n, &cell)) return;
    // Textured, a cell is opaque whatever its transparency; without a texture it is a sprite.
    if (!g_bSoftwareDraw && dwSlot < OT_SLOTS) {
        TEXQUAD q;
        const int r = GetSystemGraphicCellQuad(cell, x, y, 255, &q);
        if (r < 0) return;
        // An answer of 0, or a quad that could not be queued, falls through to the sprite.
        if (r > 0 && AddTexturedQuads(static_cast<uint32_t>(cell.nY) / SYSGRAPHIC_TILE, &q, 1, dwSlot)) return;
    }
    const uint32_t handle = GetScrnSystemGraphic(GetCurrentScrn());
    if (handle == 0xFFFFFFFFu) return;
    PICTURESETTING s = EmptySetting();
    s.dwHandle = handle;
    s.wKind = PSKIND_PICTURE;
    s.nSrcX = static_cast<int16_t>(cell.nX);
    s.nSrcY = static_cast<int16_t>(cell.nY);
    s.wWidth = static_cast<uint16_t>(cell.nWidth);
    s.wHeight = static_cast<uint16_t>(cell.nHeight);
    s.byTransparency = static_cast<uint8_t>(dwTransparency > 100 ? 100 : dwTransparency);
    s.bySlot = static_cast<uint8_t>(dwSlot);
    if (dwSlot >= OT_SLOTS) return;
    AddPictureSprite(x, y, &s);
}

// Fills the given number of cells, the sign included, with leading zeros; the cells from first are
// the digits 0 to 9, then plus and minus. A value too long loses its high digits: 1234 in three
// cells shows 234. Without bSign a negative value shows its magnitude only.
void DrawCellNumber(uint32_t first, int32_t x, int32_t y, uint32_t dwSlot, uint32_t digits, int32_t nValue, int bSign) {
    CELLRECT cell{};
    if (digits == 0 || !GetSystemGraphicCell(first, &cell)) return;
    const int64_t cw = cell.nWidth;
    int64_t px = x;
    uint32_t count = digits;
    if (bSign) {
        DrawSystemGraphicCell(first + (nValue >= 0 ? 10 : 11), x, y, dwSlot, 0);
        px += cw;
        --count;
    }
    // Negated in 64 bits because the lowest int32 has no positive counterpart in 32 bits.
    uint64_t v = nValue < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(nValue)) : static_cast<uint64_t>(nValue);
    // Digits are taken from the right: -45 in four signed cells puts 5 in the last, 4 before it
    // and 0 after the sign.
    for (uint32_t i = 0; i < count; ++i, v /= 10)
        DrawSystemGraphicCell(first + static_cast<uint32_t>(v % 10), static_cast<int32_t>(px + (count - 1 - i) * cw), y,
                              dwSlot, 0);
}
