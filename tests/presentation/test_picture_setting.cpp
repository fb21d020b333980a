// Picture settings: alpha, symbolic positions, animation cells, merging, item rectangles, sprites,
// the start of display tweens, the system graphic's cells and text windows.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "gamedata/playdata.h"
#include "presentation/picture_setting.h"
#include "presentation/system_graphic.h"
#include "presentation/text_window.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/picture_fixture.h"
#include "tests/support/prim_record.h"

namespace {

class PictureSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The buffer is created once and kept, as TearDown does not free it; later tests only
        // reset it.
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
        PicturesUp(8);
        LoadFixturePicture(0, nullptr, 200, 100);  // handle 0: 200x100
        LoadFixturePicture(1, nullptr, 48, 48);    // handle 1: 2x2 cells of 24
        LoadFixturePicture(2, nullptr, 0, 0);      // a picture of size 0
    }
    void TearDown() override { PicturesDown(); }
    // EmptySetting leaves the handle at -1, which means "keep the old picture" when moving (see
    // MovesTweenOrCrossFade), so a setting that shows something needs its handle and kind filled
    // in here.
    static PICTURESETTING Picture(uint32_t handle) {
        PICTURESETTING s = EmptySetting();
        s.dwHandle = handle;
        s.wKind = PSKIND_PICTURE;
        return s;
    }
};

TEST_F(PictureSettingTest, TransparencyToAlpha) {
    // Expected alpha is 255 * (100 - p) / 100 rounded down: 10 gives 229.5 and so 229, 50 gives
    // 127.5 and so 127. Past 100 it stays at 0 instead of wrapping round.
    const std::pair<uint32_t, uint8_t> rows[] = {{0, 255}, {10, 229}, {50, 127}, {90, 25}, {100, 0}, {200, 0}};
    for (auto [p, a] : rows) EXPECT_EQ(TransparencyToAlpha(p), a) << p;
}

TEST_F(PictureSettingTest, SymbolicPositionsOfA200By100Picture) {
    struct Row {
        uint16_t code;
        int32_t x, y;
    };
    // The numbers assume a 640x480 screen. 0x8000 to 0x8008 go row by row through left, centre and
    // right: (640 - 200) / 2 = 220 and 640 - 200 = 440 across, 190 and 380 down. The 0x9000 codes
    // centre the picture on x 64, 320 or 576, so 64 - 100 = -36, with y 0. The 0xA000 codes lie
    // just off the screen, at -200 or 640 across or at -100 or 480 down.
    const Row rows[] = {
        {0x8000, 0, 0},     {0x8001, 220, 0},     {0x8002, 440, 0},     {0x8003, 0, 190},   {0x8004, 220, 190},
        {0x8005, 440, 190}, {0x8006, 0, 380},     {0x8007, 220, 380},   {0x8008, 440, 380}, {0x9000, -36, 0},
        {0x9002, 220, 0},   {0x9FF4, 476, 0},     {0xA000, -200, -100}, {0xA001, 0, -100},  {0xA002, 220, -100},
        {0xA003, 440, -100}, {0xA004, 640, -100}, {0xA005, -200, 0},    {0xA006, -200, 190}, {0xA007, -200, 380},
        {0xA008, 640, 0},   {0xA009, 640, 190},   {0xA00A, 640, 380},   {0xA00B, -200, 480}, {0xA00C, 0, 480},
        {0xA00D, 220, 480}, {0xA00E, 440, 480},   {0xA00F, 640, 480},
        // Outside the three ranges: the stored x (the code) and y stay.
        {0x8009, static_cast<int16_t>(0x8009), 7}, {0xA010, static_cast<int16_t>(0xA010), 7},
    };
    for (const Row& r : rows) {
        PICTURESETTING s = Picture(0);
        s.wFlags = PSFLAG_SYMBOLIC;
        // The code travels in the signed position field, so 0x8009 is stored as -32759, and that
        // is the x expected back when a code is in no range.
        s.nX = static_cast<int16_t>(r.code);
        s.nY = 7;
        int32_t x = 0, y = 0;
        ResolveDisplayPos(&s, &x, &y, 200, 100);
        EXPECT_EQ(x, r.x) << std::hex << r.code;
        EXPECT_EQ(y, r.y) << std::hex << r.code;
    }
}

TEST_F(PictureSettingTest, AnimationCellsStepLoopAndStop) {
    PICTURESETTING s = Picture(1);
    s.wFlags = PSFLAG_ANIMATED;
    s.wWidth = s.wHeight = 24;
    s.wFrames = 8;
    // Loop frame 0xFFFF: each cell for two frames, then the last cell from the eighth frame on.
    s.wLoopFrame = 0xFFFF;
    uint16_t counter = 0;
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < 11; ++i) {
        CELLRECT r{};
        // The caller holds the counter: each call takes the present frame, fills in its cell and
        // returns the frame to pass next time. Dropping the result would freeze the animation.
        counter = GetAnimCellRect(&r, &s, counter);
        cells.emplace_back(r.nX, r.nY);
        EXPECT_EQ(r.nWidth, 24);
    }
    const std::vector<std::pair<int, int>> stop = {{0, 0},   {0, 0},   {24, 0},  {24, 0},  {0, 24},  {0, 24},
                                                   {24, 24}, {24, 24}, {24, 24}, {24, 24}, {24, 24}};
    EXPECT_EQ(cells, stop);
    // Loop frame 2: after frame 7 the animation goes on at frame 2.
    s.wLoopFrame = 2;
    std::vector<uint16_t> counters;
    counter = 0;
    for (int i = 0; i < 10; ++i) {
        CELLRECT r{};
        counter = GetAnimCellRect(&r, &s, counter);
        counters.push_back(counter);
    }
    // These are the returned counters, so the call for frame 7 gives 2 and 8 does not appear.
    // Frame 2 is the first of the second cell, so the loop leaves out cell (0, 0).
    EXPECT_EQ(counters, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 2, 3, 4}));
    // Frames 0, a cell of width 0, a picture of size 0: the first cell and counter 0.
    for (int c = 0; c < 3; ++c) {
        PICTURESETTING t = s;
        // 0x8000 must count as no frames: taken as a length of 32768 it would carry the counter
        // from 5 to 6 instead of back to 0.
        if (c == 0) t.wFrames = 0x8000;
        if (c == 1) t.nSrcX = 48;  // no whole column right of the source corner
        if (c == 2) t.dwHandle = 2;
        CELLRECT r{};
        EXPECT_EQ(GetAnimCellRect(&r, &t, 5), 0) << c;
        EXPECT_EQ(r.nX, c == 1 ? 48 : 0) << c;
        EXPECT_EQ(r.nY, 0) << c;
    }
}

TEST_F(PictureSettingTest, MergeKeepsSlotAndPositionAsAsked) {
    PICTURESETTING old = Picture(0);
    old.nX = 10, old.nY = 20, old.bySlot = 5, old.nSrcX = 3, old.wFlags = PSFLAG_ANIMATED | PSFLAG_SYMBOLIC;
    old.wFrames = 9;
    struct Row {
        uint32_t handle;
        uint16_t flags;
        int16_t x;
        uint8_t slot;
        bool symbolic;
        int16_t srcX;
    };
    // The new setting: x 99, slot 7, mirror bit, source x 0.
    const Row rows[] = {
        {0, 0, 99, 7, false, 0},
        {0, PSFLAG_KEEPSLOT, 99, 5, false, 0},
        {0, PSFLAG_KEEPPOS, 10, 7, true, 0},
        {0xFFFFFFFFu, 0, 99, 7, false, 3},
        {0xFFFFFFFFu, PSFLAG_KEEPSLOT | PSFLAG_KEEPPOS, 10, 5, true, 3},
    };
    // Two choices are independent: handle -1 takes the old source and animation, the keep flags
    // take the old slot and position. The last row uses both: x 10 and slot 5 through the flags,
    // source x 3 through the handle.
    for (const Row& r : rows) {
        PICTURESETTING n = Picture(r.handle);
        n.nX = 99, n.nY = 1, n.bySlot = 7, n.wFlags = static_cast<uint16_t>(r.flags | PSFLAG_MIRRORX);
        n.byTransparency = 40, n.wZoomX = 150;
        MergeSetting(&n, &old);
        SCOPED_TRACE(std::to_string(r.handle) + " " + std::to_string(r.flags));
        EXPECT_EQ(n.nX, r.x);
        EXPECT_EQ(n.bySlot, r.slot);
        // The symbolic bit goes with the position, because it decides whether nX is a coordinate
        // or a code.
        EXPECT_EQ((n.wFlags & PSFLAG_SYMBOLIC) != 0, r.symbolic);
        EXPECT_EQ(n.nSrcX, r.srcX);
        // The keep bits are requests to this one merge, so the result must not carry them into a
        // later one.
        EXPECT_EQ(n.wFlags & (PSFLAG_KEEPSLOT | PSFLAG_KEEPPOS), 0);
        EXPECT_EQ(n.wFlags & PSFLAG_MIRRORX, PSFLAG_MIRRORX);
        EXPECT_EQ(n.byTransparency, 40);
        EXPECT_EQ(n.wZoomX, 150);
        EXPECT_EQ(n.dwHandle, 0u);
        // A handle of -1 takes the old picture's animation too.
        EXPECT_EQ((n.wFlags & PSFLAG_ANIMATED) != 0, r.handle == 0xFFFFFFFFu);
    }
}

TEST_F(PictureSettingTest, ItemRectangleKeepsTheCentreWhenAsked) {
    PICTURESETTING s = Picture(0);
    s.nX = s.nY = 100;
    ITEMRECT r{};
    ASSERT_EQ(GetPanelItemRect(&s, 150, 150, &r), 1);
    // Without the flag the top left corner stays put: 150 percent of 200x100 is 300x150, so right
    // is 400 and bottom 250.
    EXPECT_EQ((std::vector<int32_t>{r.nLeft, r.nTop, r.nRight, r.nBottom}), (std::vector<int32_t>{100, 100, 400, 250}));
    s.wFlags = PSFLAG_CENTREZOOM;
    ASSERT_EQ(GetPanelItemRect(&s, 150, 150, &r), 1);
    // Now the centre (200, 150) of the unzoomed picture stays put, and half of 300x150 is taken
    // off it: 200 - 150 = 50 and 150 - 75 = 75.
    EXPECT_EQ((std::vector<int32_t>{r.nLeft, r.nTop, r.nRight, r.nBottom}), (std::vector<int32_t>{50, 75, 350, 225}));
    ASSERT_EQ(GetPanelItemRect(&s, 100, 100, &r), 1);
    EXPECT_EQ((std::vector<int32_t>{r.nLeft, r.nTop, r.nRight, r.nBottom}), (std::vector<int32_t>{100, 100, 300, 200}));
    s.wKind = PSKIND_TEXTBOX;
    EXPECT_EQ(GetPanelItemRect(&s, 100, 100, &r), 0);
    // Extremes of position and zoom stay defined.
    s = Picture(0);
    s.nX = INT16_MIN, s.nY = INT16_MAX, s.wFlags = PSFLAG_CENTREZOOM;
    EXPECT_EQ(GetPanelItemRect(&s, 65535, 65535, &r), 1);
}

TEST_F(PictureSettingTest, PictureSpriteTrimsTheSourceAtTheEdgesAndNeedsASlot) {
    struct Row {
        int16_t sx, sy;
        uint16_t w, h;
        bool drawn;
        uint16_t sw, sh;
    };
    // Width and height 0 ask for the whole picture. When either side of the asked area runs past
    // the edge, both are replaced by what is left from the corner: from (150, 0) that is 50x100,
    // not 50x50, and from (0, 80) it is 200x20. A corner on the right edge or left of the picture
    // draws nothing.
    const Row rows[] = {
        {0, 0, 0, 0, true, 200, 100},    {150, 0, 100, 50, true, 50, 100}, {0, 80, 50, 50, true, 200, 20},
        {10, 10, 20, 20, true, 20, 20},  {200, 0, 10, 10, false, 0, 0},    {-1, 0, 10, 10, false, 0, 0},
    };
    for (const Row& r : rows) {
        ClearOTag(g_OrderTable, OT_SLOTS);
        PICTURESETTING s = Picture(0);
        s.nSrcX = r.sx, s.nSrcY = r.sy, s.wWidth = r.w, s.wHeight = r.h, s.bySlot = 9;
        AddPictureSprite(5, 6, &s);
        const std::vector<const OTPRIM*> prims = PrimsInSlot(9);
        // This has to be an ASSERT, because prims[0] is read next and must exist.
        ASSERT_EQ(prims.size(), r.drawn ? 1u : 0u) << r.sx << "," << r.sy;
        if (!r.drawn) continue;
        const auto* p = reinterpret_cast<const SPRITEPRIM*>(prims[0]);
        EXPECT_EQ(p->wSrcWidth, r.sw);
        EXPECT_EQ(p->wSrcHeight, r.sh);
        EXPECT_EQ(p->nX, 5);
    }
    // Handles of no slot, of other pools and invalid ones draw nothing.
    for (uint32_t h : {8u, 100u, 0x01000000u, 0x80000000u, 0x81000000u, 0x83000000u, 0xFFFFFFFFu}) {
        ClearOTag(g_OrderTable, OT_SLOTS);
        PICTURESETTING s = Picture(h);
        s.bySlot = 9;
        AddPictureSprite(0, 0, &s);
        AddSpritePrim(9, h, 0, 0, 10, 10, 0, 0, 10, 10, 255, 0, 0, 0, 0);
        EXPECT_TRUE(PrimsInSlot(9).empty()) << std::hex << h;
    }
    // Variants past 4 draw the base picture.
    for (uint16_t v : {uint16_t{5}, uint16_t{31}, uint16_t{65535}}) EXPECT_EQ(VariantFlag(v), PICFLAG_BASE);
    EXPECT_EQ(SpriteVariant(65535), 0);
}

// Start of a show: the kinds move the start in from outside.
TEST_F(PictureSettingTest, ShowStartsFromOutsideByKind) {
    struct Row {
        uint16_t kind;
        int16_t x, y;
        uint16_t zoom;
        uint8_t transparency;
    };
    // Kinds 1 to 4 shift the start by a whole screen, not by the picture's size: 100 - 640 = -540,
    // 100 + 640 = 740, 50 - 480 = -430, 50 + 480 = 530. Kind 5 grows from zoom 0, and 6 and 129
    // begin fully transparent.
    const Row rows[] = {{0, 100, 50, 100, 0},   {1, -540, 50, 100, 0}, {2, 740, 50, 100, 0}, {3, 100, -430, 100, 0},
                        {4, 100, 530, 100, 0},  {5, 100, 50, 0, 0},    {6, 100, 50, 100, 100}, {129, 100, 50, 100, 100}};
    for (const Row& r : rows) {
        DISPWORK w{};
        PICTURESETTING s = Picture(0);
        s.nX = 100, s.nY = 50;
        const DISPTRANSITION t{0, r.kind, 10};
        ASSERT_EQ(StartDisplayTransition(&w, &s, 0, &t, 200, 100), 1);
        EXPECT_EQ(w.inStart.nX, r.x) << r.kind;
        EXPECT_EQ(w.inStart.nY, r.y) << r.kind;
        EXPECT_EQ(w.inStart.wZoomX, r.zoom) << r.kind;
        EXPECT_EQ(w.inStart.byTransparency, r.transparency) << r.kind;
        EXPECT_EQ(w.inEnd.nX, 100);
        EXPECT_EQ(w.outEnd.dwHandle, 0xFFFFFFFFu);
    }
    DISPWORK w{};
    EXPECT_EQ(StartDisplayTransition(nullptr, nullptr, 0, nullptr, 0, 0), 0);
    PICTURESETTING s = Picture(0);
    EXPECT_EQ(StartDisplayTransition(&w, &s, 0, nullptr, 0, 0), 0);
}

TEST_F(PictureSettingTest, MovesTweenOrCrossFade) {
    PICTURESETTING a = Picture(0), b = Picture(1), keep = EmptySetting();
    a.nX = 100;
    b.nX = 300;
    const DISPTRANSITION none{0, 0, 10}, fade129{0, 129, 10};
    // To another picture with kind 0: both travel from 100 to 300.
    DISPWORK w{};
    // The first call, with 0, shows a; the second, with 1, takes what w holds as the picture to
    // leave. The pair must run in this order on the same w, and each case starts from a fresh
    // DISPWORK.
    StartDisplayTransition(&w, &a, 0, &none, 200, 100);
    StartDisplayTransition(&w, &b, 1, &none, 48, 48);
    EXPECT_EQ(w.outStart.dwHandle, 0u);
    EXPECT_EQ(w.outStart.nX, 100);
    EXPECT_EQ(w.outEnd.nX, 300);
    // The old picture ends at transparency 100 and the new one starts there, so one blends into
    // the other on the way.
    EXPECT_EQ(w.outEnd.byTransparency, 100);
    EXPECT_EQ(w.inStart.nX, 100);
    EXPECT_EQ(w.inStart.byTransparency, 100);
    EXPECT_EQ(w.inEnd.nX, 300);
    // Kind 129: the old one fades where it stands, the new one at its place.
    w = DISPWORK{};
    StartDisplayTransition(&w, &a, 0, &none, 200, 100);
    StartDisplayTransition(&w, &b, 1, &fade129, 48, 48);
    EXPECT_EQ(w.outEnd.nX, 100);
    EXPECT_EQ(w.inStart.nX, 300);
    // Handle -1: the picture and its source are kept, only the position moves; a plain tween.
    w = DISPWORK{};
    a.nSrcX = 4;
    StartDisplayTransition(&w, &a, 0, &none, 200, 100);
    keep.nX = 250;
    // A merge takes the zoom from the new setting even for handle -1, so keep must state a's 100
    // itself; otherwise the last case would not count as unchanged.
    keep.wZoomX = keep.wZoomY = 100;
    StartDisplayTransition(&w, &keep, 1, &fade129, 200, 100);
    EXPECT_EQ(w.outEnd.dwHandle, 0u) << "a kept picture moved with kind 129 cross-fades";
    keep.nX = 250;
    w = DISPWORK{};
    StartDisplayTransition(&w, &a, 0, &none, 200, 100);
    StartDisplayTransition(&w, &keep, 1, &none, 200, 100);
    EXPECT_EQ(w.inEnd.dwHandle, 0u);
    EXPECT_EQ(w.inEnd.nSrcX, 4);
    EXPECT_EQ(w.inEnd.nX, 250);
    EXPECT_EQ(w.inStart.nX, 100);
    // One moving picture is enough here: the incoming half runs from 100 to 250 and the outgoing
    // half is left at -1, no picture.
    EXPECT_EQ(w.outEnd.dwHandle, 0xFFFFFFFFu);
    // Same place, kind 129, handle -1: the merged copy is unchanged, so a plain tween.
    w = DISPWORK{};
    StartDisplayTransition(&w, &a, 0, &none, 200, 100);
    keep.nX = 100;
    StartDisplayTransition(&w, &keep, 1, &fade129, 200, 100);
    EXPECT_EQ(w.outEnd.dwHandle, 0xFFFFFFFFu);
    EXPECT_EQ(w.inEnd.nSrcX, 4);
}

TEST_F(PictureSettingTest, SystemGraphicCellsLieInTheSheet) {
    for (uint32_t n = 0; n < SYSGRAPHIC_CELLS; ++n) {
        CELLRECT r{};
        ASSERT_EQ(GetSystemGraphicCell(n, &r), 1) << n;
        const bool inside = r.nX >= 0 && r.nY >= 0 && r.nX + r.nWidth <= 240 && r.nY + r.nHeight <= 640;
        // Cells 20 to 25 are expected outside the 240x640 sheet, yet the call returns 1 for them
        // too. A 1 therefore says that the number is known, not that its cell lies in the sheet.
        EXPECT_EQ(inside, !(n >= 20 && n <= 25)) << n;
    }
    CELLRECT r{};
    EXPECT_EQ(GetSystemGraphicCell(313, &r), 0);
    EXPECT_EQ(GetSystemGraphicCell(0xFFFFFFFFu, &r), 0);
}

}  // namespace
