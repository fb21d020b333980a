// The system graphic: the composition's 240-pixel-wide sheet of window frames, buttons, digits,
// arrows and icons at fixed cells, and the sprites and numbers drawn from it.
#pragma once

#include <cstdint>

#include "presentation/picture_setting.h"

inline constexpr uint32_t SYSGRAPHIC_CELLS = 313;
inline constexpr uint32_t SYSGRAPHIC_FRAME0 = 295;  // nine pieces of frame 0
inline constexpr uint32_t SYSGRAPHIC_FRAME1 = 304;  // nine pieces of frame 1

// The cell's rectangle in the sheet; 0 for a cell outside the table.
int GetSystemGraphicCell(uint32_t dwCell, CELLRECT* lpRect);
struct TEXQUAD;
// The textured form of a cell at (x, y): 1 with the quad on its tile (row cell.nY / 240), 0 when
// there is no texture for it (the caller draws the sprite), -1 when nothing is drawn (no system
// graphic, or a cell not wholly inside the sheet).
int GetSystemGraphicCellQuad(const CELLRECT& cell, int32_t x, int32_t y, uint8_t byAlpha, TEXQUAD* lpQuad);
// One tile of the current composition's system graphic, resolved once for many cells.
struct SYSGRAPHICTILE {
    int64_t nWidth, nHeight;  // the sheet's
    uint32_t dwTile;
};
// 1 when the sheet is loaded and has tile n (lpTile filled); else 0, and each cell goes through
// GetSystemGraphicCellQuad.
int OpenSystemGraphicTile(uint32_t dwTile, SYSGRAPHICTILE* lpTile);
// GetSystemGraphicCellQuad's answer for a cell, from the resolved tile when the cell lies on it.
int GetSystemGraphicTileQuad(const SYSGRAPHICTILE& tile, const CELLRECT& cell, int32_t x, int32_t y, uint8_t byAlpha,
                             TEXQUAD* lpQuad);
void DrawSystemGraphicCell(uint32_t dwCell, int32_t x, int32_t y, uint32_t dwSlot, uint32_t dwTransparency);
void DrawCellNumber(uint32_t dwFirstCell, int32_t x, int32_t y, uint32_t dwSlot, uint32_t dwDigits, int32_t nValue,
                    int bSign);
