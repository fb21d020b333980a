// Window frames, digits, the countdown bar and a zoomed, mirrored picture drawn onto the real back
// buffer at every display format, each pixel compared with a back buffer built here by filling
// hand-computed rectangles with the fixture's colours.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/effects.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "engine/task.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/screen_composition.h"
#include "presentation/system_graphic.h"
#include "presentation/text_window.h"
#include "tests/support/display_fixture.h"
#include "tests/support/picture_fixture.h"

namespace {

// The cell-colour sheet: every 12x12 block its own colour, each channel a multiple of 8 (exact at
// 5-5-5), never black.
uint32_t SheetColour(int x, int y) {
    const int bx = x / 12, by = y / 12;
    return static_cast<uint32_t>((bx * 8 + 8) << 16 | ((by % 31) * 8 + 8) << 8 | (by / 31 * 64 + 64));
}
// The two-colour picture: left half red, right half blue.
uint32_t TwoColour(int x, int) { return x < 16 ? 0xF80000u : 0x0000F8u; }

int g_blends = 0;
void CountBlend(DisplaySurface*, const DisplayRect*, DisplaySurface*, const DisplayRect*, uint32_t, uint32_t) {
    ++g_blends;
}

class DisplayGolden : public DisplayFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        BuildDisplay(GetParam());
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
        PicturesUp(4);
        LoadFixturePicture(1, MakeSurface(240, 640, [](int x, int y) { return PixelOf(SheetColour(x, y)); }), 240, 640);
        LoadFixturePicture(2, MakeSurface(32, 16, [](int x, int y) { return PixelOf(TwoColour(x, y)); }), 32, 16);
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        m_savedRoutines = g_EffectRoutines;
        g_EffectRoutines.lpfnAlphaBlend = CountBlend;
        g_blends = 0;
        ASSERT_EQ(CreateTaskBuffers(), 1);
        g_lpMainTask->nStackTop = 0;
        uint8_t* scrn = GetCurrentScrnState()->abyScrnRecord;
        const uint32_t one = 1;
        std::memcpy(scrn, &one, 4);
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC, &one, 4);  // the sheet is handle 1
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC_ON, &one, 4);
        m_expect.assign(640 * 480, PixelOf(0));
    }
    void TearDown() override {
        g_EffectRoutines = m_savedRoutines;
        FreeActionPool();
        FreeTaskBuffers();
        PicturesDown();
        DisplayFixture::TearDown();
    }
    // The expected buffer: a rectangle of one colour, or a copy of a sheet block.
    void Fill(int x, int y, int w, int h, uint32_t rgb) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (i >= 0 && j >= 0 && i < 640 && j < 480) m_expect[j * 640 + i] = PixelOf(rgb);
    }
    void Cell(int x, int y, int sx, int sy, int w, int h) {
        for (int j = 0; j < h; j += 12)
            for (int i = 0; i < w; i += 12) Fill(x + i, y + j, 12, 12, SheetColour(sx + i, sy + j));
    }
    void Check() {
        DrawOTag(g_OrderTable, 0);
        int diffs = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (BackPixel(x, y) != m_expect[y * 640 + x] && ++diffs <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") at depth " << GetParam();
        EXPECT_EQ(diffs, 0);
    }
    EFFECTROUTINES m_savedRoutines{};
    std::vector<uint32_t> m_expect;
};

TEST_P(DisplayGolden, WindowFrameFromTheSheet) {
    TEXTWINDOW w{};
    w.nX = w.nY = 100;
    w.byColumns = 3;
    w.byRows = 2;
    w.wFlags = TWFLAG_ALWAYS;
    DrawTextWindow(&w, 123);
    // Frame 0's nine pieces from cell 0; frame 1 goes to the blend dispatcher and is not drawn.
    Cell(88, 88, 0, 0, 12, 12);
    Cell(172, 88, 36, 0, 12, 12);
    Cell(88, 148, 0, 36, 12, 12);
    Cell(172, 148, 36, 36, 12, 12);
    for (int i = 0; i < 3; ++i) {
        Cell(100 + 24 * i, 88, 12, 0, 24, 12);
        Cell(100 + 24 * i, 148, 12, 36, 24, 12);
        for (int j = 0; j < 2; ++j) Cell(100 + 24 * i, 100 + 24 * j, 12, 12, 24, 24);
    }
    for (int j = 0; j < 2; ++j) {
        Cell(88, 100 + 24 * j, 0, 12, 12, 24);
        Cell(172, 100 + 24 * j, 36, 12, 12, 24);
    }
    Check();
    EXPECT_EQ(g_blends, 20);
}

TEST_P(DisplayGolden, DigitsAndSigns) {
    DrawCellNumber(26, 200, 300, 60, 4, 7, 1);   // "+007"
    DrawCellNumber(26, 300, 300, 60, 3, -7, 1);  // "-07"
    const int plus = 96 + 10 * 12, minus = 96 + 11 * 12, zero = 96, seven = 96 + 7 * 12;
    Cell(200, 300, plus, 0, 12, 24);
    Cell(212, 300, zero, 0, 12, 24);
    Cell(224, 300, zero, 0, 12, 24);
    Cell(236, 300, seven, 0, 12, 24);
    Cell(300, 300, minus, 0, 12, 24);
    Cell(312, 300, zero, 0, 12, 24);
    Cell(324, 300, seven, 0, 12, 24);
    Check();
}

TEST_P(DisplayGolden, CountdownBar) {
    TEXTWINDOW w{};
    w.nX = 40, w.nY = 400;
    w.byColumns = 10, w.byRows = 1;
    w.wFlags = TWFLAG_BAR | TWFLAG_ALWAYS;
    w.byNoFrame = 1;
    w.wBarMax = 300, w.wBarValue = 150;
    DrawTextWindow(&w, 123);
    Fill(40, 400, 120, 24, 0x80407F);
    Check();
}

TEST_P(DisplayGolden, ZoomedMirroredPictureAtAGridPosition) {
    auto* a = reinterpret_cast<ACTPICTURE*>(CreateAction(ACTST_PICTURE));
    ASSERT_NE(a, nullptr);
    PICTURESETTING s = EmptySetting();
    s.dwHandle = 2;
    s.wKind = PSKIND_PICTURE;
    s.wFlags = PSFLAG_SYMBOLIC | PSFLAG_MIRRORX;
    s.nX = static_cast<int16_t>(0x8004);
    s.wZoomX = s.wZoomY = 200;
    s.bySlot = 30;
    PictureDisplay(reinterpret_cast<ACTION*>(a))->inEnd = s;
    PictureDisplay(reinterpret_cast<ACTION*>(a))->inStart = s;
    ResetPrimBuffer(&g_PrimBuffer);
    ExecuteAllActions();
    // Centred as a 32x16 picture: (304, 232); twice as large, its halves swapped.
    Fill(304, 232, 32, 32, 0x0000F8);
    Fill(336, 232, 32, 32, 0xF80000);
    Check();
}

INSTANTIATE_TEST_SUITE_P(Formats, DisplayGolden, ::testing::Values(16u, 15u, 24u, 32u));

}  // namespace
