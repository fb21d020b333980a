// The program's fonts: the main font and the seven rows of the font table that the renderer's text
// primitives name by row. Made at start-up, deleted with the main window.
#pragma once

#include <cstdint>

struct DisplayFont;
struct FONTROWINFO;

// One row: the font, its height, the advance of one byte and the cell size.
struct FONTTABLEENTRY {
    DisplayFont* hFont;
    uint32_t dwHeight;
    uint32_t dwHalfWidth;
    uint32_t dwCell;
};

inline constexpr uint32_t FONTTABLE_ROWS = 7;

extern DisplayFont* g_hMainFont;
extern FONTTABLEENTRY g_FontTable[FONTTABLE_ROWS];

// Makes the main font and the table's fonts; 1 when the main font exists (the table's rows are
// not examined: a row without a font draws nothing).
int CreateFonts();
// Deletes them all; harmless when they were never made.
void DeleteFonts();
// The row for the renderer: 1 and the row's font and sizes when it has a font.
int GetFontRow(uint32_t dwRow, FONTROWINFO* lpOut);
