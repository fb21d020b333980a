// One scene rendered and presented at every display format: keyed sprites (one scaled, one
// mirrored), a half-transparent fill, a text and the bands of the view. The presented pictures
// agree within the loss of each format's channels.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "display/ordering_table.h"
#include "platform/display_text.h"
#include "shell/display_hooks.h"
#include "tests/support/display_fixture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/message_box_recorder.h"

namespace {

// The sprites carry this struct's address cast to PICTURE_SLOT and SceneGetSlot casts it back, so
// both ends must agree on the type.
struct SceneSlot {
    SLOTSURFACES s;
};
int SceneGetSlot(const PICTURE_SLOT* slot, SLOTSURFACES* out) {
    *out = reinterpret_cast<const SceneSlot*>(slot)->s;
    return 1;
}
DisplayFont* g_sceneFont = nullptr;
int SceneFontRow(uint32_t row, FONTROWINFO* out) {
    // Row 2 is the one the text primitive names in byFont; other rows report no font.
    if (row != 2) return 0;
    *out = FONTROWINFO{g_sceneFont, 11, 22};
    return 1;
}

// The picture's colours, as 8-bit RGB; 0 is the transparent black.
uint32_t PictureColour(int x, int y) {
    // Cells of 4x4 pixels, one diagonal in five transparent, give the colour key edges inside the
    // sprite and not just around it.
    if ((x / 4 + y / 4) % 5 == 0) return 0;
    return static_cast<uint32_t>((x * 8) << 16 | (y * 8) << 8 | ((x + y) * 4 + 20));
}

class SceneTest : public DisplayFixture {
protected:
    // Builds nothing, because the depth is the test's choice: Render and the last test call
    // BuildDisplay themselves.
    void SetUp() override {}
    QImage Render(uint32_t depth) {
        BuildDisplay(depth);
        if (!g_sceneFont) g_sceneFont = DisplayFontCreate(IconvUtf8ToCp936("宋体").c_str(), 22, 400);
        RENDERHOOKS hooks = GetDefaultRenderHooks();
        hooks.lpfnGetSlotSurfaces = SceneGetSlot;
        hooks.lpfnGetFontRow = SceneFontRow;
        SetRenderHooks(&hooks);
        SceneSlot slot{};
        slot.s.lpBase = MakeSurface(32, 32, nullptr);
        // The pixels are stored in the display's own format, so this has to follow BuildDisplay
        // for the depth.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) SetPixel(slot.s.lpBase, x, y, PixelOf(PictureColour(x, y)));
        slot.s.wWidth = slot.s.wHeight = 32;
        PRIMBUFFER prims{};
        EXPECT_EQ(CreatePrimBuffer(&prims, PRIMBUFFER_INITIAL), 1);
        ClearOTag(g_OrderTable, OT_SLOTS);
        // A size of 0 leaves the sprite at the slot's own 32x32; 80 stretches it to 80x80.
        auto sprite = [&](int16_t x, int16_t y, uint16_t w, uint8_t mirror) {
            auto* p = static_cast<SPRITEPRIM*>(AllocPrim(&prims, sizeof(SPRITEPRIM)));
            std::memset(p, 0, sizeof *p);
            p->head.byType = PRIM_SPRITE;
            p->nX = x, p->nY = y, p->wWidth = p->wHeight = w;
            p->byAlpha = 255;
            p->byMirror = mirror;
            p->lpSlot = reinterpret_cast<const PICTURE_SLOT*>(&slot);
            AddPrim(g_OrderTable, 10, p);
        };
        // It spans rows 30 to 61 and the view starts at 40, so its first ten rows lie under the
        // band.
        sprite(100, 30, 0, 0);   // across the top band
        sprite(200, 100, 80, 0);  // scaled
        sprite(300, 100, 0, 1);   // mirrored
        auto* fill = static_cast<FILLPRIM*>(AllocPrim(&prims, sizeof(FILLPRIM)));
        std::memset(fill, 0, sizeof *fill);
        fill->head.byType = PRIM_FILL;
        fill->head.byRed = 200, fill->head.byGreen = 100, fill->head.byBlue = 50;
        // Covers x 180 to 379 and y 90 to 149, which overlaps both the scaled and the mirrored
        // sprite, so the blend meets sprite pixels as well as plain background.
        fill->nX = 180, fill->nY = 90, fill->nWidth = 200, fill->nHeight = 60;
        fill->byAlpha = 128;
        AddPrim(g_OrderTable, 20, fill);
        // Static because the primitive keeps only the pointer, which must stay valid until the
        // table is drawn.
        static const std::string text = IconvUtf8ToCp936("场景 Scene 文字");
        auto* t = static_cast<TEXTPRIM*>(AllocPrim(&prims, sizeof(TEXTPRIM)));
        std::memset(t, 0, sizeof *t);
        t->head.byType = PRIM_TEXT;
        t->head.byRed = 255, t->head.byGreen = 255, t->head.byBlue = 0;
        t->byOutlineBlue = 200;
        t->nX = 50, t->nY = 300, t->nClipX = 50, t->nClipY = 300, t->nClipWidth = 400, t->nClipHeight = 44;
        t->lpText = text.c_str();
        t->byFont = 2;
        AddPrim(g_OrderTable, 30, t);
        SetView(0, 40, 640, 440);
        DrawOTagAndPresent(g_OrderTable);
        // The copy detaches the picture from the window, which is torn down before the caller
        // looks at it.
        QImage img = DisplayWindowImage(m_window)->copy();
        // Freed only after drawing, since the ordering table links to primitives inside this
        // buffer.
        FreePrimBuffer(&prims);
        DisplayFixture::TearDown();
        return img;
    }
};

TEST_F(SceneTest, EveryFormatShowsTheSameScene) {
    const QImage ref = Render(32);
    ASSERT_EQ(ref.size(), QSize(640, 480));
    ref.save("/tmp/display_scene_32.png");
    struct Fmt {
        uint32_t depth;
        int r, g, b;  // allowed difference per channel
    };
    // The allowances are one step of each channel: 5 bits move in steps of 8, the 6-bit green of
    // depth 16 in steps of 4, and 24 bits must match exactly.
    for (Fmt f : {Fmt{24, 0, 0, 0}, Fmt{16, 8, 4, 8}, Fmt{15, 8, 8, 8}}) {
        const QImage img = Render(f.depth);
        int shapeDiffs = 0, colourDiffs = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                QRgb a = ref.pixel(x, y), b = img.pixel(x, y);
                // Counted apart from the colours, because 0x000008 against black would pass a
                // tolerance of 8 although a transparent pixel has turned solid or the reverse.
                bool blackA = (a & 0xFFFFFF) == 0, blackB = (b & 0xFFFFFF) == 0;
                if (blackA != blackB) ++shapeDiffs;
                if (std::abs(qRed(a) - qRed(b)) > f.r || std::abs(qGreen(a) - qGreen(b)) > f.g ||
                    std::abs(qBlue(a) - qBlue(b)) > f.b)
                    ++colourDiffs;
            }
        EXPECT_EQ(shapeDiffs, 0) << "depth " << f.depth;
        EXPECT_EQ(colourDiffs, 0) << "depth " << f.depth;
    }
    // The top band covers the sprite drawn across it.
    EXPECT_EQ(ref.pixel(110, 35) & 0xFFFFFF, 0u);
    // Both points fall on coloured cells of the sprite: (110, 35) is its pixel (10, 5) and (101,
    // 45) its pixel (1, 15), each with a cell sum of 3. The black at the first is therefore the
    // band's doing.
    EXPECT_NE(ref.pixel(101, 45) & 0xFFFFFF, 0u);
}

TEST_F(SceneTest, TheProgramsCheckHookIsFatalAndPassesTheResultOn) {
    BuildDisplay(32);
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    EXPECT_EQ(App_CheckResult(0, "Front Blt"), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    // The hook reports the failure in a box yet returns the code unchanged, so callers can still
    // act on it.
    EXPECT_EQ(App_CheckResult(DISPLAYERR_SURFACEBUSY, "Front Blt"), DISPLAYERR_SURFACEBUSY);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find("Front Blt\nDDERR_SURFACEBUSY\n"), std::string::npos);
    InstallDisplayHooks();
    EXPECT_EQ(Dxg_Render3DEnvironment(), 0);
    DisplayFixture::TearDown();
}

}  // namespace
