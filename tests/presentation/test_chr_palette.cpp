// The palette of a composed view: colour shifts in both modes, the rows each layer owns and what
// the shifts of the game data point to.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "foundation/colour.h"
#include "presentation/chr_palette.h"

namespace {

// Checks three functions in turn: ShiftChrColor on single colours, ApplyChrPalette on whole
// 256-entry palettes, and SetChrPaletteShifts on the global table g_ChrPaletteRanges. The shifts
// reach ApplyChrPalette through that table and not through its arguments. The layer tests
// therefore set the shifts before they apply a palette, and the last test clears them again so
// that no row keeps a shift. The layer tables carry recognisable values, so an output colour tells
// where it came from.
COLORSHIFT Shift(int16_t a, int16_t b, int16_t c, uint16_t mode) { return COLORSHIFT{a, b, c, mode}; }
// RgbToHsl packs hue in the low 16 bits; the cases below put saturation at bit 16 and lightness at
// bit 24.
uint32_t Hue(uint32_t rgb) { return RgbToHsl(rgb) & 0xFFFF; }

}  // namespace

TEST(ChrPalette, ShiftsInBothModes) {
    struct Case {
        COLORSHIFT s;
        uint32_t in, out;
    };
    // Colours of hue 10 and 200 at saturation 255, lightness 127.
    const uint32_t hue10 = 0x00FF3C00, hue200 = 0x00B400FF;
    ASSERT_EQ(Hue(hue10), 10u);
    ASSERT_EQ(Hue(hue200), 200u);
    // Mode 0 adds a, b and c to red, green and blue; the other modes tried here add them to hue,
    // saturation and lightness. Hue wraps over 255 steps: 10 + 250 = 260 gives 5, 10 - 30 gives
    // 235 and 200 + 300 gives 245. The other parts clamp at their ends.
    const std::vector<Case> cases = {
        {Shift(300, 0, 0, 0), 0x00102030, 0x00FF2030},
        {Shift(0, -300, 0, 0), 0x00102030, 0x00100030},
        {Shift(250, 0, 0, 1), hue10, HslToRgb(5 | 255u << 16 | 127u << 24)},
        {Shift(-30, 0, 0, 1), hue10, HslToRgb(235 | 255u << 16 | 127u << 24)},
        {Shift(300, 0, 0, 1), hue200, HslToRgb(245 | 255u << 16 | 127u << 24)},
        {Shift(0, 0, 16, 1), 0x00808080, 0x00909090},
        {Shift(0, 0, 200, 2), 0x00808080, 0x00FFFFFF},
        {Shift(0, 0, -300, 1), 0x00808080, 0x00000000},
        {Shift(0, -255, 0, 1), 0x00FF0000, 0x007F7F7F},  // the grey of its lightness
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftChrColor(c.s, c.in), c.out) << c.s.a << " " << c.s.b << " " << c.s.c << " " << c.s.wMode;
    // Mode 0 clamps every channel on its own.
    EXPECT_EQ(ShiftChrColor(Shift(-20, 20, -40, 0), 0x00102030), 0x00003408u);
}

TEST(ChrPalette, RowsTakeTheirLayersEntriesAndLeaveTheRest) {
    // Layer L's table holds 0x00LL00ii at entry ii; the composition starts from 0x00EEEEEE.
    std::array<std::array<uint32_t, 256>, 16> tables{};
    for (uint32_t l = 0; l < 16; ++l)
        for (uint32_t i = 0; i < 256; ++i) tables[l][i] = l << 16 | i;
    const uint32_t* present[16] = {};
    for (uint32_t l : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u}) present[l] = tables[l].data();  // no layer 7
    // Shifts left in the global rows would change the copied colours, and the exact comparison
    // below needs them untouched.
    SetChrPaletteShifts(nullptr, nullptr);
    std::array<uint32_t, 256> out;
    out.fill(0x00EEEEEE);
    ApplyChrPalette(present, out.data());
    auto owner = [](uint32_t i) -> int {
        if (i >= 1 && i <= 31) return 4;
        if (i >= 32 && i <= 39) return 0;
        if (i >= 40 && i <= 43) return 2;
        if (i >= 44 && i <= 47) return 1;
        if (i >= 48 && i <= 79) return 3;
        if (i >= 80 && i <= 191) return 4;
        if (i >= 192 && i <= 207) return 5;
        if (i >= 208 && i <= 223) return 6;
        if (i >= 224 && i <= 231) return 7;
        if (i >= 232 && i <= 235) return 8;
        if (i >= 240) return 9;
        return -1;  // 0 and 236-239
    };
    EXPECT_EQ(out[0], CHRPAL_BACKGROUND);
    for (uint32_t i = 1; i < 256; ++i) {
        const int l = owner(i);
        // Entry 100 belongs to layer 4 and must read 0x00040064; entry 225 belongs to the absent
        // layer 7 and must keep its fill.
        const uint32_t want = l < 0 || l == 7 ? 0x00EEEEEEu : static_cast<uint32_t>(l) << 16 | i;
        EXPECT_EQ(out[i], want) << i;
    }
}

TEST(ChrPalette, ShiftsPointToTheirRecordFields) {
    CHRRECORD c{};
    CHRVIEWRECORD v{};
    c.shiftMouth = Shift(1, 0, 0, 0);
    c.shiftEyes = Shift(2, 0, 0, 0);
    c.shiftLayer1 = Shift(3, 0, 0, 0);
    c.shiftLayer3 = Shift(4, 0, 0, 0);
    c.shiftLayer4 = Shift(5, 0, 0, 0);
    v.shiftLayer4a = Shift(6, 0, 0, 0);
    v.shiftLayer4b = Shift(7, 0, 0, 0);
    v.shiftLayer5 = Shift(8, 0, 0, 0);
    v.shiftLayer6 = Shift(9, 0, 0, 0);
    v.shiftLayer8 = Shift(10, 0, 0, 0);
    v.shiftLayer9 = Shift(11, 0, 0, 0);
    SetChrPaletteShifts(&c, &v);
    // In row order: layer, first entry, count, the shift's a.
    const int rows[12][4] = {{2, 40, 4, 1},    {0, 32, 8, 2},    {1, 44, 4, 3},    {3, 48, 32, 4},
                             {4, 1, 31, 5},    {4, 80, 64, 6},   {4, 144, 48, 7},  {5, 192, 16, 8},
                             {6, 208, 16, 9},  {7, 224, 8, 5},   {8, 232, 4, 10},  {9, 240, 16, 11}};
    // CHRPAL_ROWS must not exceed the 12 rows written out above, since r indexes both tables. Two
    // rows expect a = 5: layer 7 has no field of its own here and shares shiftLayer4 with entries
    // 1-31 of layer 4.
    for (uint32_t r = 0; r < CHRPAL_ROWS; ++r) {
        const CHRPALETTERANGE& row = g_ChrPaletteRanges[r];
        EXPECT_EQ(row.dwMode, CHRPAL_RANGE) << r;
        EXPECT_EQ(static_cast<int>(row.dwLayer), rows[r][0]) << r;
        EXPECT_EQ(row.wFirst, rows[r][1]) << r;
        EXPECT_EQ(row.wCount, rows[r][2]) << r;
        ASSERT_NE(row.lpShift, nullptr) << r;
        EXPECT_EQ(row.lpShift->a, rows[r][3]) << r;
    }
    // A shifted row: layer 2's mouth range with red + 1.
    std::array<uint32_t, 256> layer2{};
    layer2.fill(0x00100000);
    const uint32_t* present[16] = {};
    present[2] = layer2.data();
    std::array<uint32_t, 256> out{};
    ApplyChrPalette(present, out.data());
    EXPECT_EQ(out[40], 0x00110000u);
    // Entry 44 lies just past layer 2's range and belongs to layer 1, which is absent, so the zero
    // fill stays.
    EXPECT_EQ(out[44], 0u);
    SetChrPaletteShifts(nullptr, nullptr);
    for (const CHRPALETTERANGE& row : g_ChrPaletteRanges) EXPECT_EQ(row.lpShift, nullptr);
}
