/*
 * Builds the single 256-entry colour table of a composed view from the tables of its layers.
 * SetChrPaletteShifts points the rows of g_ChrPaletteRanges to the colour shifts in the records;
 * ApplyChrPalette then walks the rows and fills their entries, through ShiftChrColor where a row
 * has a shift. The rows are shared state, so the shifts must be set for a view before its frames
 * are composed, and the records must stay in place until that is done.
 */
#include "presentation/chr_palette.h"

#include "foundation/colour.h"

// Row 0 takes entries 40-43 from layer 2. SetChrPaletteShifts addresses the rows by index, so
// moving or inserting one means renumbering there.
CHRPALETTERANGE g_ChrPaletteRanges[CHRPAL_ROWS] = {
    {CHRPAL_RANGE, nullptr, 2, 40, 4},   {CHRPAL_RANGE, nullptr, 0, 32, 8},   {CHRPAL_RANGE, nullptr, 1, 44, 4},
    {CHRPAL_RANGE, nullptr, 3, 48, 32},  {CHRPAL_RANGE, nullptr, 4, 1, 31},   {CHRPAL_RANGE, nullptr, 4, 80, 64},
    {CHRPAL_RANGE, nullptr, 4, 144, 48}, {CHRPAL_RANGE, nullptr, 5, 192, 16}, {CHRPAL_RANGE, nullptr, 6, 208, 16},
    {CHRPAL_RANGE, nullptr, 7, 224, 8},  {CHRPAL_RANGE, nullptr, 8, 232, 4},  {CHRPAL_RANGE, nullptr, 9, 240, 16},
};

namespace {

int32_t Clamp(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

void SetChrPaletteShifts(const CHRRECORD* c, const CHRVIEWRECORD* v) {
    // Without this, a missing record would leave its rows pointing to the shifts of the view
    // composed before.
    for (CHRPALETTERANGE& r : g_ChrPaletteRanges) r.lpShift = nullptr;
    if (c) {
        g_ChrPaletteRanges[0].lpShift = &c->shiftMouth;
        g_ChrPaletteRanges[1].lpShift = &c->shiftEyes;
        g_ChrPaletteRanges[2].lpShift = &c->shiftLayer1;
        g_ChrPaletteRanges[3].lpShift = &c->shiftLayer3;
        g_ChrPaletteRanges[4].lpShift = &c->shiftLayer4;
        // Row 9 takes its entries from layer 7 but shares the shift of layer 4.
        g_ChrPaletteRanges[9].lpShift = &c->shiftLayer4;
    }
    if (v) {
        g_ChrPaletteRanges[5].lpShift = &v->shiftLayer4a;
        g_ChrPaletteRanges[6].lpShift = &v->shiftLayer4b;
        g_ChrPaletteRanges[7].lpShift = &v->shiftLayer5;
        g_ChrPaletteRanges[8].lpShift = &v->shiftLayer6;
        g_ChrPaletteRanges[10].lpShift = &v->shiftLayer8;
        g_ChrPaletteRanges[11].lpShift = &v->shiftLayer9;
    }
}

uint32_t ShiftChrColor(const COLORSHIFT& s, uint32_t dwRgb) {
    const int32_t a = s.a, b = s.b, c = s.c;
    // Red 250 with a shift of 10 gives 260 and is clamped to 255.
    if (s.wMode == 0) {
        const int32_t r = Clamp(static_cast<int32_t>((dwRgb >> 16) & 0xFF) + a);
        const int32_t g = Clamp(static_cast<int32_t>((dwRgb >> 8) & 0xFF) + b);
        const int32_t bl = Clamp(static_cast<int32_t>(dwRgb & 0xFF) + c);
        return static_cast<uint32_t>(r << 16 | g << 8 | bl);
    }
    const HSLCOLOR hsl = RgbToHsl(dwRgb);
    // The hue stays on the circle 0-254 whatever the sign of the sum.
    int32_t hue = (static_cast<int32_t>(hsl & 0xFFFF) + a) % 255;
    // The remainder keeps the sign of the sum: hue 10 with a shift of -20 gives -10, which becomes
    // 245.
    if (hue < 0) hue += 255;
    const int32_t sat = Clamp(static_cast<int32_t>((hsl >> 16) & 0xFF) + b);
    const int32_t light = Clamp(static_cast<int32_t>(hsl >> 24) + c);
    return HslToRgb(static_cast<HSLCOLOR>(hue) | static_cast<HSLCOLOR>(sat) << 16 | static_cast<HSLCOLOR>(light) << 24);
}

void ApplyChrPalette(const uint32_t* const alpLayerTables[16], uint32_t* lpdwTable) {
    for (const CHRPALETTERANGE& r : g_ChrPaletteRanges) {
        const uint32_t* src = r.dwLayer < 16 ? alpLayerTables[r.dwLayer] : nullptr;
        if (r.wCount == 0 || !src) continue;
        // A shifted entry loses its top byte first, while an unshifted one is copied whole.
        const bool shift = r.dwMode == CHRPAL_RANGE && r.lpShift;
        for (uint32_t i = r.wFirst; i < uint32_t{r.wFirst} + r.wCount && i < 256; ++i)
            lpdwTable[i] = shift ? ShiftChrColor(*r.lpShift, src[i] & 0xFFFFFF) : src[i];
    }
    lpdwTable[0] = CHRPAL_BACKGROUND;
}
