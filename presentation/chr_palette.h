// The palette of a composed character view: the ranges of the colour table that each layer owns,
// the colour shifts of the game data pointed to before each composition, and the shift itself.
#pragma once

#include <cstdint>

#include "gamedata/records.h"

inline constexpr uint32_t CHRPAL_RANGE = 0xFFFF;  // the row is a range
inline constexpr uint32_t CHRPAL_ROWS = 12;
inline constexpr uint32_t CHRPAL_BACKGROUND = 0x00C08080;  // entry 0 of every composition

struct CHRPALETTERANGE {
    uint32_t dwMode;           // CHRPAL_RANGE, or 0 for no range
    const COLORSHIFT* lpShift; // set before each composition; NULL: the entries are copied unchanged
    uint32_t dwLayer;
    uint16_t wFirst, wCount;
};

// The rows in their order; later rows override earlier ones. Entries 236-239 belong to none.
extern CHRPALETTERANGE g_ChrPaletteRanges[CHRPAL_ROWS];

// Clears every row's shift, then points the rows to the shifts of the character and view records.
void SetChrPaletteShifts(const CHRRECORD* lpChr, const CHRVIEWRECORD* lpView);

// One colour table entry 0x00RRGGBB shifted: mode 0 adds to red, green and blue; any other mode
// adds to hue (modulo 255), saturation and lightness. Every channel is clamped to 0-255.
uint32_t ShiftChrColor(const COLORSHIFT& shift, uint32_t dwRgb);

// The composition's colour table from the layers' tables (256 entries each, NULL for a layer that
// drew no 8-bit image): each row with a table of its layer sets its entries, shifted when the row
// has a shift; entries no row sets keep their values; entry 0 is the background.
void ApplyChrPalette(const uint32_t* const alpLayerTables[16], uint32_t* lpdwTable);
