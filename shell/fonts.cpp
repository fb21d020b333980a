/*
 * Makes one bold font for each table row plus a separate main font, and hands the rows out by
 * index. GetFontRow refuses a row until CreateFonts has filled it, and again after DeleteFonts.
 */
#include "shell/fonts.h"

#include "display/render_hooks.h"
#include "foundation/cp936.h"
#include "platform/display_text.h"

DisplayFont* g_hMainFont = nullptr;
FONTTABLEENTRY g_FontTable[FONTTABLE_ROWS] = {
    {nullptr, 11, 6, 12},  {nullptr, 15, 8, 16},  {nullptr, 22, 12, 24}, {nullptr, 33, 16, 36},
    {nullptr, 44, 24, 48}, {nullptr, 66, 36, 72}, {nullptr, 88, 48, 96},
};

namespace {
constexpr int kBold = 700;
constexpr int kMainFontHeight = 22;
}  // namespace

int CreateFonts() {
    // Frees what an earlier call made, so a repeated call does not leak the old fonts.
    DeleteFonts();
    g_hMainFont = DisplayFontCreate("宋体"_cp936, kMainFontHeight, kBold);
    for (FONTTABLEENTRY& row : g_FontTable)
        row.hFont = DisplayFontCreate("宋体"_cp936, static_cast<int>(row.dwHeight), kBold);
    return g_hMainFont != nullptr;
}

void DeleteFonts() {
    DisplayFontDelete(g_hMainFont);
    g_hMainFont = nullptr;
    for (FONTTABLEENTRY& row : g_FontTable) {
        DisplayFontDelete(row.hFont);
        row.hFont = nullptr;
    }
}

int GetFontRow(uint32_t dwRow, FONTROWINFO* lpOut) {
    // The range test comes first because the next one indexes the table. On 0, lpOut is left
    // untouched.
    if (dwRow >= FONTTABLE_ROWS || !g_FontTable[dwRow].hFont || !lpOut) return 0;
    lpOut->hFont = g_FontTable[dwRow].hFont;
    lpOut->dwHalfWidth = g_FontTable[dwRow].dwHalfWidth;
    lpOut->dwCell = g_FontTable[dwRow].dwCell;
    return 1;
}
