// The character on screen, frame by frame: eye and mouth cells, the counters that drive them, the
// walking bounce and the three animation switches.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/random.h"
#include "presentation/action.h"
#include "presentation/chr_display.h"

namespace {

ACTCHARACTER Work() {
    ACTCHARACTER w{};
    w.abyHead[4] = ACTST_CHARACTER;
    return w;
}

}  // namespace

TEST(ChrDisplay, EyeCells) {
    const uint8_t counters[] = {0, 104, 121, 122, 124, 125, 127, 128, 130, 131, 133, 134, 151, 152, 255};
    // The eye cell by counter for each number of cells; 10 cells behave as 8.
    struct Row {
        uint32_t cells;
        std::vector<uint32_t> want;
    };
    const std::vector<Row> rows = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1, 0, 0, 0, 0}},
        {8, {0, 0, 5, 6, 6, 7, 7, 7, 7, 6, 6, 5, 0, 0, 0}},
        {10, {0, 0, 5, 6, 6, 7, 7, 7, 7, 6, 6, 5, 0, 0, 0}},
    };
    for (const Row& r : rows)
        for (size_t i = 0; i < std::size(counters); ++i) {
            ACTCHARACTER w = Work();
            w.byBlinkCounter = counters[i];
            EXPECT_EQ(GetChrEyeCell(&w, r.cells), 0u) << "blink off";
            w.byBlink = 1;
            EXPECT_EQ(GetChrEyeCell(&w, r.cells), r.want[i]) << r.cells << " cells, counter " << int(counters[i]);
        }
    // Three cells over the whole cycle: 1 for 122-124 and 131-133, 2 for 125-130, else 0.
    ACTCHARACTER w = Work();
    w.byBlink = 1;
    for (int c = 0; c < 256; ++c) {
        w.byBlinkCounter = static_cast<uint8_t>(c);
        const uint32_t want = (c >= 125 && c <= 130) ? 2 : ((c >= 122 && c <= 124) || (c >= 131 && c <= 133)) ? 1 : 0;
        EXPECT_EQ(GetChrEyeCell(&w, 3), want) << c;
    }
}

TEST(ChrDisplay, MouthCells) {
    ACTCHARACTER w = Work();
    w.byLips = 1;
    const std::vector<uint32_t> four = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0};
    for (uint8_t c = 0; c <= 22; ++c) {
        w.byLipCounter = c;
        EXPECT_EQ(GetChrMouthCell(&w, 4), four[c]) << int(c);
        EXPECT_EQ(GetChrMouthCell(&w, 1), 0u) << int(c);
    }
    w.byLipCounter = 11;
    EXPECT_EQ(GetChrMouthCell(&w, 8), 7u);
    w.byLipCounter = 200;  // from a save: limited to 23 first, so t = 0
    EXPECT_EQ(GetChrMouthCell(&w, 4), 0u);
    EXPECT_EQ(w.byLipCounter, 23);
    w.byLips = 0;
    w.byLipCounter = 10;
    EXPECT_EQ(GetChrMouthCell(&w, 4), 0u);
}

TEST(ChrDisplay, CellsOfAnotherView) {
    // A cell of the shown view, taken for a view with fewer cells: its last one, 0 without cells.
    EXPECT_EQ(FitChrCell(2, 3), 2u);
    EXPECT_EQ(FitChrCell(2, 1), 0u);
    EXPECT_EQ(FitChrCell(5, 3), 2u);
    EXPECT_EQ(FitChrCell(3, 0), 0u);
    EXPECT_EQ(FitChrCell(9, 12), 7u);
}

TEST(ChrDisplay, BounceFollowsTheTableFourFramesAStep) {
    ACTCHARACTER w = Work();
    ACTION* a = reinterpret_cast<ACTION*>(&w);
    SetWalkAnimation(a, 1);
    std::vector<int32_t> offsets;
    for (int f = 0; f < 49; ++f) offsets.push_back(AdvanceChrBounce(&w));
    const int32_t steps[] = {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0};
    for (int f = 0; f < 48; ++f) EXPECT_EQ(offsets[f], steps[f / 4]) << f;
    EXPECT_EQ(offsets[48], 1);
    SetWalkAnimation(a, 0);
    EXPECT_EQ(w.nBounceIndex, 0);
    EXPECT_EQ(w.byBounceCountdown, 0);
    EXPECT_EQ(AdvanceChrBounce(&w), 0);
    EXPECT_EQ(w.nBounceIndex, 0);  // off: nothing advances
}

TEST(ChrDisplay, CountersAdvanceWithTheDraws) {
    // Seed 1 draws 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464, ...
    SeedRandom(1);
    ACTCHARACTER w = Work();
    w.byBlink = 1;
    std::vector<int> blink;
    for (int f = 0; f < 10; ++f) {
        AdvanceChrCounters(&w, GetChrEyeCell(&w, 3));
        blink.push_back(w.byBlinkCounter);
    }
    EXPECT_EQ(blink, (std::vector<int>{1, 3, 4, 6, 8, 10, 11, 14, 16, 18}));

    // No draw while the eye cell is not 0: the sequence stays where it was.
    SeedRandom(1);
    w.byBlinkCounter = 126;
    AdvanceChrCounters(&w, GetChrEyeCell(&w, 3));
    EXPECT_EQ(w.byBlinkCounter, 127);
    EXPECT_EQ(DrawRandom(), 41);
    // Blink off still draws; the counter wraps at 256.
    SeedRandom(1);
    w.byBlink = 0;
    w.byBlinkCounter = 255;
    AdvanceChrCounters(&w, GetChrEyeCell(&w, 3));
    EXPECT_EQ(w.byBlinkCounter, 0);
    EXPECT_EQ(DrawRandom(), 18467);
    // The lip counter wraps after 22, lips on or off.
    for (uint8_t c : {21, 22, 200}) {
        w.byLipCounter = c;
        AdvanceChrCounters(&w, 1);
        EXPECT_EQ(w.byLipCounter, c == 21 ? 22 : 0) << int(c);
    }
}

TEST(ChrDisplay, SwitchesSetFlagsAndResetCounters) {
    ACTCHARACTER w = Work();
    ACTION* a = reinterpret_cast<ACTION*>(&w);
    w.byBlinkCounter = 50;
    w.byLipCounter = 9;
    w.nBounceIndex = 4;
    w.byBounceCountdown = 2;
    SetEyeAnimation(a, 1);
    SetMouthAnimation(a, 1);
    SetWalkAnimation(a, 1);
    EXPECT_EQ(w.byBlink, 1);
    EXPECT_EQ(w.byLips, 1);
    EXPECT_EQ(w.byBounce, 1);
    EXPECT_EQ(w.byBlinkCounter, 50);  // on keeps the counters
    EXPECT_EQ(w.nBounceIndex, 4);
    SetEyeAnimation(a, 0);
    SetMouthAnimation(a, 0);
    EXPECT_EQ(w.byBlink, 0);
    EXPECT_EQ(w.byBlinkCounter, 0);
    EXPECT_EQ(w.byLips, 0);
    EXPECT_EQ(w.byLipCounter, 0);
    // NULL and other states do nothing.
    SetEyeAnimation(nullptr, 1);
    ACTCHARACTER picture = Work();
    picture.abyHead[4] = 24;
    SetEyeAnimation(reinterpret_cast<ACTION*>(&picture), 1);
    SetWalkAnimation(reinterpret_cast<ACTION*>(&picture), 0);
    EXPECT_EQ(picture.byBlink, 0);
}

TEST(ChrDisplay, BalloonBesideTheHead) {
    struct Case {
        int32_t zoom;
        uint8_t side;
        int32_t x, y;
    };
    // A 320-pixel-wide character at 100, 200 and a 120 x 80 balloon.
    const Case cases[] = {
        {100, 0, 100 + 160 - 72 - 120, 200 + 46},
        {100, 1, 100 + 160 + 72, 200 + 46},
        {50, 0, 100 + 80 - 36 - 120, 200 + 63 - 80},
        {50, 1, 100 + 80 + 36, 200 + 63 - 80},
        {33, 0, 100 + 52 - 23 - 120, 200 + 41 - 80},  // truncated toward zero
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        GetChrBalloonPosition(100, 200, c.zoom, c.zoom, 320, c.side, 120, 80, &x, &y);
        EXPECT_EQ(x, c.x) << c.zoom << " " << int(c.side);
        EXPECT_EQ(y, c.y) << c.zoom << " " << int(c.side);
    }
}
