// The makers of the textured path on the textured device: cells, window frames and built-in
// pictures as vertex primitives, their fall-back to sprites, and the switch with tiles alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/texture_pool.h"
#include "display/tile_pool.h"
#include "engine/buffered_data.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/random.h"
#include "platform/sys_clock.h"
#include "platform/text_encoding.h"
#include "presentation/action.h"
#include "presentation/picture_setting.h"
#include "presentation/screen_composition.h"
#include "presentation/system_graphic.h"
#include "presentation/text_window.h"
#include "presentation/textured_quads.h"
#include "presentation/weather.h"
#include "shell/display_hooks.h"
#include "tests/support/display_fixture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/picture_fixture.h"

namespace {

// Every 12x12 block of the sheet its own colour, never black.
uint32_t SheetColour(int x, int y) {
    const int bx = x / 12, by = y / 12;
    return static_cast<uint32_t>((bx * 8 + 8) << 16 | ((by % 31) * 8 + 8) << 8 | (by / 31 * 64 + 64));
}

class TexturedMakers : public DisplayFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override { Prepare(true); }
    void Prepare(bool bTextured) {
        BuildDisplay(GetParam(), bTextured);
        ASSERT_EQ(g_bSoftwareDraw, bTextured ? 0 : 1);
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        NewFrame();
        PicturesUp(4);
        ASSERT_EQ(CreateTaskBuffers(), 1);
        g_lpMainTask->nStackTop = 0;
        uint8_t* scrn = GetCurrentScrnState()->abyScrnRecord;
        const uint32_t one = 1;
        std::memcpy(scrn, &one, 4);
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC, &one, 4);  // the sheet is handle 1
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC_ON, &one, 4);
    }
    void TearDown() override {
        FreeTaskBuffers();
        PicturesDown();
        DisplayFixture::TearDown();
    }
    void NewFrame() {
        ++g_dwFrameCounter;  // a failed cut is tried again in the next frame
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
    }
    // The sheet, owned by the fixture or (bSlotOwned) by its slot.
    DisplaySurface* LoadSheet(uint32_t w = 240, uint32_t h = 640, bool bSlotOwned = false) {
        auto colour = [](int x, int y) { return PixelOf(SheetColour(x, y)); };
        DisplaySurface* s = nullptr;
        if (bSlotOwned) {
            s = Dxg_CreateSurface(w, h, 1, SURFCAPS_SYSTEMMEMORY);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) SetPixel(s, x, y, colour(x, y));
        } else {
            s = MakeSurface(w, h, colour);
            Dxg_SetColorKey(s);
        }
        LoadFixturePicture(1, s, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        return s;
    }
    std::vector<uint32_t> Frame() {
        DrawOTag(g_OrderTable, 0);
        std::vector<uint32_t> out;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) out.push_back(BackPixel(x, y));
        return out;
    }
    friend std::vector<struct SceneImage> RunScriptedScene(TexturedMakers& t, bool textured);
    static uint32_t CountType(uint8_t type, std::vector<const OTPRIM*>* out = nullptr) {
        uint32_t n = 0;
        for (uint32_t slot = 0; slot < OT_SLOTS; ++slot)
            for (uintptr_t w = g_OrderTable[slot]; w && !(w & 3);) {
                const auto* p = reinterpret_cast<const OTPRIM*>(w);
                if (p->byType == type) {
                    ++n;
                    if (out) out->push_back(p);
                }
                w = p->lpLink;
            }
        return n;
    }
};

TEST_P(TexturedMakers, EveryCellAsAQuadEqualsItsSprite) {
    LoadSheet();
    for (uint32_t first = 0; first < SYSGRAPHIC_CELLS; first += 108) {
        std::vector<uint32_t> frames[2];
        for (int soft = 1; soft >= 0; --soft) {
            g_bSoftwareDraw = soft;
            NewFrame();
            for (uint32_t n = first; n < first + 108 && n < SYSGRAPHIC_CELLS; ++n)
                DrawSystemGraphicCell(n, static_cast<int32_t>((n - first) % 12 * 52), static_cast<int32_t>((n - first) / 12 * 52), 60, 0);
            if (!soft) {
                EXPECT_GT(CountType(PRIM_VERTEX), 0u);
                EXPECT_EQ(CountType(PRIM_SPRITE), 0u);
            }
            frames[soft] = Frame();
        }
        EXPECT_TRUE(frames[0] == frames[1]) << "cells from " << first;
    }
    // Cells 20-25 lie right of the sheet: nothing on either path.
    for (int soft : {1, 0}) {
        g_bSoftwareDraw = soft;
        NewFrame();
        for (uint32_t n = 20; n <= 25; ++n) DrawSystemGraphicCell(n, 100, 100, 60, 0);
        const std::vector<uint32_t> f = Frame();
        EXPECT_EQ(std::count(f.begin(), f.end(), 0u), 640 * 480) << soft;
    }
    // Transparency is not applied to a quad.
    g_bSoftwareDraw = 0;
    NewFrame();
    DrawSystemGraphicCell(62, 10, 10, 60, 50);
    Frame();
    EXPECT_EQ(BackPixel(10, 10), PixelOf(SheetColour(0, 72)));
}

TEST_P(TexturedMakers, AShortSheetDrawsNothingPastItsBottom) {
    LoadSheet(240, 100);
    for (int soft : {1, 0}) {
        g_bSoftwareDraw = soft;
        NewFrame();
        DrawSystemGraphicCell(286, 100, 100, 60, 0);  // (24, 456): past the bottom
        const std::vector<uint32_t> f = Frame();
        EXPECT_EQ(std::count(f.begin(), f.end(), 0u), 640 * 480) << soft;
    }
}

TEST_P(TexturedMakers, WindowFramesAreOnePrimitiveFrameOneFirst) {
    LoadSheet();
    TEXTWINDOW w{};
    w.nX = w.nY = 100;
    w.byColumns = 3;
    w.byRows = 2;
    w.wFlags = TWFLAG_ALWAYS;
    DrawTextWindow(&w, 123);
    std::vector<const OTPRIM*> prims;
    ASSERT_EQ(CountType(PRIM_VERTEX, &prims), 1u);
    EXPECT_EQ(CountType(PRIM_SPRITE), 0u);
    const auto* vp = reinterpret_cast<const VERTEXPRIM*>(prims[0]);
    ASSERT_EQ(vp->dwItemCount, 1u);
    const DXGPRIMITEM& item = VertexPrimItems(vp)[0];
    EXPECT_EQ(item.dwTextureId, 0u);
    ASSERT_EQ(item.dwVertexCount, 2u * 5 * 4 * 6);
    EXPECT_EQ(item.lpVertices[0].x, 88.0f);
    EXPECT_EQ(item.lpVertices[0].y, 88.0f);
    EXPECT_EQ(item.lpVertices[0].diffuse, 0x7FFFFFFFu);
    const DXGVERTEX* frame0 = item.lpVertices + 20 * 6;
    EXPECT_EQ(frame0[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(frame0[3 * 6].x, 172.0f);  // the fourth piece: bottom-right corner
    EXPECT_EQ(frame0[3 * 6].y, 148.0f);
    // Drawn: frame 0 opaque over frame 1, and the sheet has no keyed pixel, so frame 0 shows.
    Frame();
    EXPECT_EQ(BackPixel(88, 88), PixelOf(SheetColour(0, 0)));
    EXPECT_EQ(BackPixel(183, 159), PixelOf(SheetColour(47, 47)));
    EXPECT_EQ(BackPixel(110, 110), PixelOf(SheetColour(12, 12)));
    // 0 x 0: the corners only; 255 x 255 at the corner of the screen: allocated and clipped.
    NewFrame();
    w.byColumns = w.byRows = 0;
    DrawTextWindow(&w, 123);
    prims.clear();
    ASSERT_EQ(CountType(PRIM_VERTEX, &prims), 1u);
    EXPECT_EQ(VertexPrimItems(reinterpret_cast<const VERTEXPRIM*>(prims[0]))[0].dwVertexCount, 2u * 4 * 6);
    NewFrame();
    w.nX = w.nY = -32768;
    w.byColumns = w.byRows = 255;
    DrawTextWindow(&w, 123);
    prims.clear();
    ASSERT_EQ(CountType(PRIM_VERTEX, &prims), 1u);
    EXPECT_EQ(VertexPrimItems(reinterpret_cast<const VERTEXPRIM*>(prims[0]))[0].dwVertexCount, 2u * 257 * 257 * 6);
    Frame();
}

// A window drawn again takes the frame it built before; another place or sheet size builds anew.
TEST_P(TexturedMakers, AWindowDrawnAgainHasTheSameFrameVertices) {
    const auto vertices = [this](int16_t x, uint8_t cols) {
        NewFrame();
        TEXTWINDOW w{};
        w.nX = x;
        w.nY = 100;
        w.byColumns = cols;
        w.byRows = 2;
        w.wFlags = TWFLAG_ALWAYS;
        DrawTextWindow(&w, 123);
        std::vector<const OTPRIM*> prims;
        std::vector<uint8_t> bytes;
        if (CountType(PRIM_VERTEX, &prims) != 1) return bytes;
        const DXGPRIMITEM& item = VertexPrimItems(reinterpret_cast<const VERTEXPRIM*>(prims[0]))[0];
        const auto* b = reinterpret_cast<const uint8_t*>(item.lpVertices);
        bytes.assign(b, b + sizeof(DXGVERTEX) * item.dwVertexCount);
        return bytes;
    };
    LoadSheet();
    const std::vector<uint8_t> first = vertices(100, 3);
    ASSERT_EQ(first.size(), sizeof(DXGVERTEX) * 2 * 5 * 4 * 6);
    EXPECT_EQ(vertices(100, 3), first);
    const std::vector<uint8_t> wider = vertices(100, 4);
    EXPECT_EQ(wider.size(), sizeof(DXGVERTEX) * 2 * 6 * 4 * 6);
    const std::vector<uint8_t> moved = vertices(124, 3);
    ASSERT_EQ(moved.size(), first.size());
    const auto* v0 = reinterpret_cast<const DXGVERTEX*>(first.data());
    const auto* v1 = reinterpret_cast<const DXGVERTEX*>(moved.data());
    for (size_t i = 0; i < first.size() / sizeof(DXGVERTEX); ++i) {
        EXPECT_EQ(v1[i].x, v0[i].x + 24) << i;
        EXPECT_EQ(v1[i].u, v0[i].u) << i;
    }
    // A sheet 30 pixels high keeps only the top row of each frame: two corners and three edges.
    LoadSheet(240, 30);
    EXPECT_EQ(vertices(100, 3).size(), sizeof(DXGVERTEX) * 2 * 5 * 6);
    LoadSheet();
    EXPECT_EQ(vertices(100, 3), first);
    EXPECT_EQ(vertices(100, 4), wider);
}

TEST_P(TexturedMakers, WithoutATextureTheSpritesDraw) {
    LoadSheet();
    // Every pool texture lent elsewhere: the cell and the frame are sprites, and they show.
    std::vector<DisplaySurface*> lent;
    while (DisplaySurface* t = AcquirePoolTexture()) lent.push_back(t);
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    TEXTWINDOW w{};
    w.nX = w.nY = 100;
    w.byColumns = w.byRows = 1;
    w.wFlags = TWFLAG_ALWAYS;
    DrawTextWindow(&w, 123);
    EXPECT_EQ(CountType(PRIM_VERTEX), 0u);
    EXPECT_EQ(CountType(PRIM_SPRITE), 1u + 9 + 9);
    Frame();
    EXPECT_EQ(BackPixel(10, 10), PixelOf(SheetColour(0, 72)));
    for (DisplaySurface* t : lent) ReleasePoolTexture(t);
}

// The weather's three tiles and one sheet fill the pool: a second composition's sheet is drawn
// as sprites, and its cells still show.
TEST_P(TexturedMakers, ASecondSheetWithWeatherRunningIsDrawnAsSprites) {
    LoadSheet();
    DisplaySurface* weather[3];
    for (auto*& t : weather) t = AcquirePoolTexture();
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    EXPECT_EQ(CountType(PRIM_VERTEX), 1u);
    DisplaySurface* second = MakeSurface(240, 640, [](int x, int y) { return PixelOf(SheetColour(239 - x, y)); });
    LoadFixturePicture(3, second, 240, 640);
    const uint32_t three = 3;
    std::memcpy(GetCurrentScrnState()->abyScrnRecord + SCRN_OFS_SYSGRAPHIC, &three, 4);
    DrawSystemGraphicCell(62, 100, 10, 60, 0);
    EXPECT_EQ(CountType(PRIM_VERTEX), 1u);
    EXPECT_EQ(CountType(PRIM_SPRITE), 1u);
    Frame();
    EXPECT_EQ(BackPixel(100, 10), PixelOf(SheetColour(239, 72)));
    EXPECT_EQ(BackPixel(10, 10), 0u);  // the first sheet's tiles are not the current composition's
    for (auto* t : weather) ReleasePoolTexture(t);
}

TEST_P(TexturedMakers, TextureIdsGiveTilesOrBuiltInPictures) {
    LoadSheet();
    EXPECT_EQ(App_GetTexture(0), GetPoolTexture(0));
    EXPECT_EQ(App_GetTexture(1), GetPoolTexture(1));
    EXPECT_EQ(App_GetTexture(2), GetPoolTexture(2));
    EXPECT_EQ(App_GetTexture(3), nullptr);
    DisplaySurface* drop = MakeSurface(256, 256, nullptr);
    LoadFixturePicture(0x82000004, drop, 256, 256);
    EXPECT_EQ(App_GetTexture(0x82000004), drop);
    EXPECT_EQ(SurfaceGetColorKey(drop), DISPLAY_OK);
    EXPECT_EQ(App_GetTexture(0x82000009), nullptr);
    EXPECT_EQ(App_GetTexture(0x83000000), nullptr);
    // A weather frame on picture 4 is a quad; on a missing picture the caller draws the sprite.
    InstallDisplayHooks();
    const DisplayRect src{0, 0, 8, 16}, dst{50, 60, 58, 76};
    EXPECT_EQ(AddWeatherFrameQuad(4, src, dst, 128, 29), 1);
    EXPECT_EQ(AddWeatherFrameQuad(5, src, dst, 128, 29), 0);
    std::vector<const OTPRIM*> prims;
    ASSERT_EQ(CountType(PRIM_VERTEX, &prims), 1u);
    const DXGPRIMITEM& item = VertexPrimItems(reinterpret_cast<const VERTEXPRIM*>(prims[0]))[0];
    EXPECT_EQ(item.dwTextureId, 0x82000004u);
    EXPECT_EQ(item.lpVertices[0].diffuse >> 24, 128u);
    // The weather's own drawer: a quad unless additive; a sprite when the picture has no texture.
    NewFrame();
    WEATHERDRAW f{0, 0, 8, 16, 50, 60, 8, 16, 128, 4, 29, 0};
    DrawWeatherFrame(&f);
    f.bAdditive = 1;
    DrawWeatherFrame(&f);
    f.bAdditive = 0;
    f.byPicture = 5;
    DrawWeatherFrame(&f);
    EXPECT_EQ(CountType(PRIM_VERTEX), 1u);
    EXPECT_EQ(CountType(PRIM_SPRITE), 2u);
    FreePictureSlot(GetPictureSlot(0x82000005));  // the sprite loaded the built-in picture
}

TEST_P(TexturedMakers, TheSwitchReleasesEverySurfaceWithTilesAlive) {
    LoadSheet(240, 640, true);
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    Frame();  // tiles cut, a tile set as the current texture, system surfaces made
    ASSERT_NE(g_lpCurrentTexture, nullptr);
    MessageBoxRecorder boxes;
    ASSERT_EQ(Dxg_ToggleFullscreen(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(g_bDxgFullscreen, 1);
    DetectPixelFormat(0);
    EXPECT_EQ(g_bSoftwareDraw, 0);
    EXPECT_EQ(IsTexturePoolActive(), 1);
    // The new display object starts with its whole budget.
    const uint32_t bpp = (g_ddsdBackBuffer.pixelFormat.dwBitCount + 7) / 8;
    const uint64_t back = ((640ull * bpp + 3) / 4 * 4 + 8) * 480, tex = ((256ull * bpp + 3) / 4 * 4 + 8) * 256;
    EXPECT_EQ(DisplayObjectVideoMemoryFree(g_lpDD), DISPLAY_VIDEO_MEMORY - 2 * back - 6 * tex);
}

HRESULT32 FreesNothing() { return 0; }

TEST_P(TexturedMakers, AReleaseThatFreesNothingFailsTheLeakCheck) {
    LoadSheet(240, 640, true);
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    Frame();
    static DXGAPPHOOKS hooks;
    hooks = DXGAPPHOOKS{App_OnCreateDevice, FreesNothing, App_OnRestoreSurfaces, App_OnRender, App_CheckResult, App_GetTexture};
    Dxg_SetAppHooks(&hooks);
    MessageBoxRecorder boxes;
    EXPECT_EQ(Dxg_ToggleFullscreen(), DXGERR_NONZEROREFCOUNT);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    FreePictureSlot(GetPictureSlot(1));  // what the release left; the rest goes with the fixture
}

TEST_P(TexturedMakers, ALostDeviceIsRestoredAndTheFrameDropped) {
    LoadSheet();
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    Frame();
    MessageBoxRecorder boxes;
    DisplayObjectLoseVideoMemoryForTest(g_lpDD);
    EXPECT_EQ(Dxg_Render3DEnvironment(), 0);
    EXPECT_EQ(SurfaceIsLost(g_lpDDSBack), DISPLAY_OK);
    EXPECT_EQ(SurfaceIsLost(GetPoolTexture(2)), DISPLAY_OK);
    Dxg_ClearBackBuffer(0);
    Frame();
    EXPECT_EQ(BackPixel(10, 10), PixelOf(SheetColour(0, 72)));
    EXPECT_EQ(CountType(PRIM_VERTEX), 1u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// One scene on both devices: a background, keyed, scaled and translucent pictures, fills, a framed
// text window, cells, a drop and a view with bands. Outside the window's frame the two presented
// images are identical (at 32 bits up to the spare byte).
TEST_P(TexturedMakers, OneSceneLooksTheSameOnBothDevices) {
    std::vector<uint32_t> images[2];
    for (int textured : {1, 0}) {
        if (!textured) {
            TearDown();
            Prepare(false);
        }
        LoadSheet();
        auto disc = [](int x, int y) {
            const int dx = x - 16, dy = y - 16;
            return dx * dx + dy * dy < 200 ? PixelOf(0xE05070) : 0u;
        };
        DisplaySurface* bg = MakeSurface(640, 480, [](int x, int y) { return PixelOf(static_cast<uint32_t>((x / 3) << 16 | (y / 2) << 8 | 0x40)); });
        LoadFixturePicture(2, MakeSurface(32, 32, disc), 32, 32);
        LoadFixturePicture(0, bg, 640, 480);
        SetView(0, 40, 640, 440);
        NewFrame();
        AddSpritePrim(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0);
        AddSpritePrim(20, 2, 50, 60, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0);
        AddSpritePrim(20, 2, 150, 60, 80, 48, 0, 0, 0, 0, 255, 0, 0, 0, 0);
        AddSpritePrim(20, 2, 250, 60, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1);
        AddFillPrim(300, 200, 120, 50, 0x80FF8020, 30);
        AddFillPrim(-20, 400, 100, 100, 0xFF102030, 30);
        TEXTWINDOW w{};
        w.nX = 80, w.nY = 300;
        w.byColumns = 6, w.byRows = 2;
        w.wFlags = TWFLAG_ALWAYS;
        DrawTextWindow(&w, 123);
        DrawCellNumber(26, 500, 100, 60, 4, 1234, 1);
        DrawSystemGraphicCell(62, 560, 420, 60, 0);  // across the bottom band
        // An opaque unscaled drop of built-in picture 4: a quad, or the sprite in software.
        if (textured) InstallDisplayHooks();
        LoadFixturePicture(0x82000004, MakeSurface(256, 256, disc), 256, 256);
        const DisplayRect src{0, 0, 32, 32}, dst{400, 150, 432, 182};
        if (!textured || !AddWeatherFrameQuad(4, src, dst, 255, 29))
            AddSpritePrim(29, 0x82000004, 400, 150, 32, 32, 0, 0, 32, 32, 255, 0, 0, 0, 0);
        if (textured) {
            EXPECT_GT(CountType(PRIM_VERTEX), 0u);
        }
        images[textured] = Frame();
        EXPECT_EQ(BackPixel(416, 166), PixelOf(0xE05070)) << "the drop";
        SetView(0, 0, 640, 480);
    }
    // At 32 bits the black bands differ in the spare byte alone (a colour fill sets it, a quad not).
    const uint32_t rgb = g_ddsdBackBuffer.pixelFormat.dwRBitMask | g_ddsdBackBuffer.pixelFormat.dwGBitMask |
                         g_ddsdBackBuffer.pixelFormat.dwBBitMask;
    // The window's frame differs by the paths' own rule: software lays frame 1 over frame 0 at 50 %,
    // the quads lay frame 0 opaque over frame 1, so there the textured image is frame 0 itself.
    auto inFrame = [](size_t i) {
        const int x = static_cast<int>(i % 640), y = static_cast<int>(i / 640);
        return x >= 68 && x < 236 && y >= 288 && y < 360;
    };
    EXPECT_EQ(images[1][300 * 640 + 70], PixelOf(SheetColour(2, 12)));
    int diffs = 0;
    for (size_t i = 0; i < images[0].size(); ++i)
        if (!inFrame(i) && (images[0][i] & rgb) != (images[1][i] & rgb) && ++diffs <= 3)
            ADD_FAILURE() << "pixel (" << i % 640 << ", " << i / 640 << "): " << std::hex << images[0][i] << " soft, "
                          << images[1][i] << " textured";
    EXPECT_EQ(diffs, 0);
}

// A sheet that cannot be cut (two textures free for its three tiles) is tried once a frame, however
// many cells the frame draws; meanwhile its cells are sprites.
TEST_P(TexturedMakers, AFailedCutIsTriedOncePerFrame) {
    LoadSheet();
    std::vector<DisplaySurface*> lent;
    for (int i = 0; i < 4; ++i) lent.push_back(AcquirePoolTexture());
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    EXPECT_EQ(CountType(PRIM_VERTEX), 0u);
    // The failed cut left textures 4 and 5 on free nodes. Lost now, a second cut would give them back
    // restored and take them again.
    SurfaceSetLostForTest(GetPoolTexture(4), true);
    SurfaceSetLostForTest(GetPoolTexture(5), true);
    for (int n = 1; n < 20; ++n) DrawSystemGraphicCell(62, 10 + 30 * (n % 20), 10 + 30 * (n / 20), 60, 0);
    EXPECT_EQ(CountType(PRIM_SPRITE), 20u);
    EXPECT_EQ(SurfaceIsLost(GetPoolTexture(4)), DISPLAYERR_SURFACELOST) << "cut again in the same frame";
    EXPECT_EQ(SurfaceIsLost(GetPoolTexture(5)), DISPLAYERR_SURFACELOST);
    NewFrame();
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    EXPECT_EQ(SurfaceIsLost(GetPoolTexture(4)), DISPLAY_OK) << "not cut again in the next frame";
    EXPECT_EQ(CountType(PRIM_VERTEX), 0u);
    // With a third texture back, the next frame's cut succeeds and the cells are quads.
    ReleasePoolTexture(lent.back());
    lent.pop_back();
    NewFrame();
    DrawSystemGraphicCell(62, 10, 10, 60, 0);
    EXPECT_EQ(CountType(PRIM_VERTEX), 1u);
    Frame();
    EXPECT_EQ(BackPixel(10, 10), PixelOf(SheetColour(0, 72)));
    for (DisplaySurface* t : lent) ReleasePoolTexture(t);
}

// The largest difference of one blend between the device (8 bits a channel) and the software
// routines, in units of the channel: 1 at 5 bits, 2 at 6 bits, 9 at 24 bpp, 2 at 32 bpp.
bool WithinBlendBound(uint32_t depth, const DisplayPixelFormat& f, uint32_t a, uint32_t b, uint32_t layers) {
    const uint32_t masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    for (uint32_t m : masks) {
        const int64_t x = (a & m) >> __builtin_ctz(m), y = (b & m) >> __builtin_ctz(m);
        const int64_t bound = depth == 24 ? 9 : depth == 32 ? 2 : __builtin_popcount(m) == 6 ? 2 : 1;
        if (std::llabs(x - y) > bound * layers) return false;
    }
    return true;
}

// Every weather frame of the built-in sheet, as a quad and as a sprite over a patterned background:
// the unscaled rows (snow, petals) cover the same pixels within the blend bounds, the magnified rain
// stays inside its rectangle, and the additive glare is a sprite on both paths. A magnified quad's
// last column and row sample one texel past the frame, so the sheet keeps those transparent.
TEST_P(TexturedMakers, WeatherFramesAsQuadsMatchTheirSprites) {
    InstallDisplayHooks();
    PICTURE_SLOT* sheet = GetPictureSlot(0x82000004);
    AcquireSystemPicture(sheet, 4, 0);
    ASSERT_NE(sheet->base, nullptr);
    // The built-in pictures 4-6 (the glare's sprites load 5 and 6) are the program's, so they go with the test.
    struct Free {
        ~Free() {
            for (uint32_t i = 4; i <= 6; ++i) FreePictureSlot(GetPictureSlot(0x82000000 + i));
        }
    } freeBuiltIns;
    for (uint32_t row = 0; row < 9; ++row) {
        const WEATHERANIM& a = g_WeatherAnims[row];
        for (uint32_t k = 0; k < a.dwFrameCount; ++k) {
            // The texels a quad of the frame samples: one column (row) more when magnified.
            const WEATHERFRAME& f = a.lpFrames[k];
            const int32_t cols = f.nSrcWidth + (f.nWidth > f.nSrcWidth), rows = f.nSrcHeight + (f.nHeight > f.nSrcHeight);
            for (int32_t i = 0; i < cols; ++i)
                for (int32_t j = 0; j < rows; ++j) {
                    if (i < f.nSrcWidth && j < f.nSrcHeight) continue;
                    ASSERT_EQ(GetPixel(sheet->base, (f.nSrcX + i) % 256, (f.nSrcY + j) % 256), 0u)
                        << "row " << row << " frame " << k << " at " << f.nSrcX + i << ", " << f.nSrcY + j;
                }
        }
    }
    LoadFixturePicture(0, MakeSurface(640, 480, [](int x, int y) { return PixelOf(static_cast<uint32_t>((x / 3) << 16 | (y / 2) << 8 | 0x40)); }), 640, 480);
    NewFrame();
    AddSpritePrim(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0);
    const std::vector<uint32_t> background = Frame();
    const uint32_t depth = GetParam();
    const DisplayPixelFormat& fmt = g_ddsdBackBuffer.pixelFormat;
    struct Drop {
        DisplayRect r;
        bool scaled;
    };
    for (uint32_t row = 0; row < WEATHERANIM_COUNT; ++row) {
        const WEATHERANIM& a = g_WeatherAnims[row];
        std::vector<uint32_t> images[2];
        std::vector<Drop> drops;
        for (int soft : {1, 0}) {
            g_bSoftwareDraw = soft;
            NewFrame();
            drops.clear();
            AddSpritePrim(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0);
            for (uint32_t k = 0; k < a.dwSequenceLength; ++k) {
                uint16_t counter = static_cast<uint16_t>(6 * k);
                WEATHERDRAW d;
                ASSERT_EQ(GetWeatherAnimFrame(a.wId, &counter, &d, static_cast<int32_t>(8 + 70 * (k % 9)), static_cast<int32_t>(40 + 260 * (k / 9))), 1);
                DrawWeatherFrame(&d);
                drops.push_back({{d.nX, d.nY, d.nX + d.nWidth, d.nY + d.nHeight},
                                 d.nWidth != d.nSrcRight - d.nSrcLeft || d.nHeight != d.nSrcBottom - d.nSrcTop});
            }
            if (!soft) {
                std::vector<const OTPRIM*> prims;
                EXPECT_EQ(CountType(PRIM_VERTEX, &prims), a.dwFlags & 1 ? 0u : a.dwSequenceLength) << "row " << row;
                if (row == 0 && !prims.empty()) {
                    EXPECT_EQ(VertexPrimItems(reinterpret_cast<const VERTEXPRIM*>(prims[0]))[0].lpVertices[0].diffuse >> 24, 128u);
                }
            }
            images[soft] = Frame();
        }
        if (a.dwFlags & 1) {
            EXPECT_TRUE(images[0] == images[1]) << "additive row " << row;
            continue;
        }
        int bad = 0;
        uint32_t drawn = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const size_t i = static_cast<size_t>(y) * 640 + x;
                const Drop* in = nullptr;
                for (const Drop& d : drops)
                    if (x >= d.r.left && x < d.r.right && y >= d.r.top && y < d.r.bottom) in = &d;
                const bool changed[2] = {images[0][i] != background[i], images[1][i] != background[i]};
                drawn += changed[0];
                const bool ok = in ? in->scaled || (changed[0] == changed[1] &&
                                                    WithinBlendBound(depth, fmt, images[0][i], images[1][i], 1))
                                   : !changed[0] && !changed[1];
                if (!ok && ++bad <= 3)
                    ADD_FAILURE() << "row " << row << " (" << x << ", " << y << "): " << std::hex << images[0][i]
                                  << " textured, " << images[1][i] << " software, " << background[i] << " before";
            }
        EXPECT_EQ(bad, 0) << "row " << row;
        EXPECT_GT(drawn, 0u) << "row " << row;
    }
}

// ---------------------------------------------------------------- the scripted scene on both devices

DisplayFont* g_sceneFont = nullptr;
int SceneFontRow(uint32_t row, FONTROWINFO* out) {
    if (row != 2) return 0;
    *out = FONTROWINFO{g_sceneFont, 11, 22};
    return 1;
}

// One presented frame: a hash of every pixel outside the drops and the window's frame (RGB bits), the
// drops in drawing order, and the pixels covered by unmagnified drops alone with their layer count.
struct SceneImage {
    uint64_t hash = 1469598103934665603ull;
    std::vector<std::array<int32_t, 5>> drops;  // left, top, right, bottom, magnified
    std::vector<uint32_t> under;
    std::vector<uint8_t> layers;
    uint32_t quads = 0, sprites = 0;
    uint32_t frameMisses = 0;  // textured: frame pixels that are not frame 0's texel
};

// The drops of the weather's sheet in the frame's ordering table, as sprites or as quads.
void CollectDrops(SceneImage& img) {
    const PICTURE_SLOT* sheet = GetPictureSlot(0x82000004);
    ForEachOTPrim(g_OrderTable, [&](const OTPRIM* head) {
        if (head->byType == PRIM_SPRITE) {
            const auto* p = reinterpret_cast<const SPRITEPRIM*>(head);
            if (p->lpSlot == sheet) {
                img.drops.push_back({p->nX, p->nY, p->nX + p->wWidth, p->nY + p->wHeight,
                                     p->wWidth != p->wSrcWidth || p->wHeight != p->wSrcHeight});
                ++img.sprites;
            }
        } else if (head->byType == PRIM_VERTEX) {
            const auto* vp = reinterpret_cast<const VERTEXPRIM*>(head);
            for (uint32_t n = 0; n < vp->dwItemCount; ++n) {
                const DXGPRIMITEM& it = VertexPrimItems(vp)[n];
                if (it.dwTextureId != 0x82000004u) continue;
                for (uint32_t q = 0; q + 6 <= it.dwVertexCount; q += 6) {
                    const DXGVERTEX* v = it.lpVertices + q;
                    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y, u0 = v[0].u, u1 = v[0].u, t0 = v[0].v, t1 = v[0].v;
                    for (int k = 1; k < 6; ++k) {
                        x0 = std::min(x0, v[k].x), x1 = std::max(x1, v[k].x), y0 = std::min(y0, v[k].y), y1 = std::max(y1, v[k].y);
                        u0 = std::min(u0, v[k].u), u1 = std::max(u1, v[k].u), t0 = std::min(t0, v[k].v), t1 = std::max(t1, v[k].v);
                    }
                    const bool magnified = std::lround((u1 - u0) * 256) != std::lround(x1 - x0) ||
                                           std::lround((t1 - t0) * 256) != std::lround(y1 - y0);
                    img.drops.push_back({static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                                         static_cast<int32_t>(y1), magnified});
                    ++img.quads;
                }
            }
        }
    });
}

// Frame 0's texel under a pixel of a window frame (sheet position of its piece).
int FramePieceTexel(int p, int origin, int cells) {
    if (p < origin) return p - (origin - 12);
    if (p >= origin + 24 * cells) return 36 + (p - (origin + 24 * cells));
    return 12 + (p - origin) % 24;
}

// 120 frames of a scripted scene (fixed seed, scripted clock): a background, keyed, scaled, mirrored
// and translucent pictures, fills, a message text, a framed text window, cells, rain and snow, and a
// view with bands, all through the real makers and the action walk.
std::vector<SceneImage> RunScriptedScene(TexturedMakers& t, bool textured) {
    std::vector<SceneImage> out;
    const uint32_t rgb = g_ddsdBackBuffer.pixelFormat.dwRBitMask | g_ddsdBackBuffer.pixelFormat.dwGBitMask |
                         g_ddsdBackBuffer.pixelFormat.dwBBitMask;
    if (!g_sceneFont) g_sceneFont = DisplayFontCreate("SimSun", 22, 400);
    RENDERHOOKS hooks = GetRenderHooks();
    hooks.lpfnGetFontRow = SceneFontRow;
    const RENDERHOOKS* previous = SetRenderHooks(&hooks);
    InstallDisplayHooks();
    EXPECT_EQ(CreateActionPool(), 1);
    InitActionList();
    reinterpret_cast<ACTWEATHER*>(CreateAction(ACTST_WEATHER))->wKind = 513;
    reinterpret_cast<ACTWEATHER*>(CreateAction(ACTST_WEATHER))->wKind = 514;
    std::fill(std::begin(g_awParticleEmitter), std::end(g_awParticleEmitter), 0);
    SeedRandom(20001);
    ClockUseScripted(1000);
    t.SetView(0, 40, 640, 440);
    static const std::string text = Utf8ToCp936("雨雪 rain and snow 雨雪\n第二行 the second line");
    TEXTWINDOW w{};
    w.nX = 80, w.nY = 300;
    w.byColumns = 6, w.byRows = 2;
    w.wFlags = TWFLAG_ALWAYS;
    for (int frame = -240; frame < 120; ++frame) {
        ++g_dwFrameCounter;
        ClockAdvance(17);
        ExecuteAllActions();
        if (frame < 0) continue;  // the weather reaches its steady state first
        AddSpritePrim(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0);
        AddSpritePrim(20, 2, 50, 60, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0);
        AddSpritePrim(20, 2, 150, 60, 80, 48, 0, 0, 0, 0, 255, 0, 0, 0, 0);
        AddSpritePrim(20, 2, 250, 60, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1);
        AddSpritePrim(20, 2, 330 + frame, 60, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0);
        AddFillPrim(300, 200, 120, 50, 0x80FF8020, 30);
        AddFillPrim(-20, 400, 100, 100, 0xFF102030, 30);
        auto* m = static_cast<TEXTPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(TEXTPRIM)));
        std::memset(m, 0, sizeof *m);
        m->head.byType = PRIM_TEXT;
        m->head.byRed = m->head.byGreen = m->head.byBlue = 255;
        m->nX = m->nClipX = 20, m->nY = m->nClipY = 130;
        m->nClipWidth = 600, m->nClipHeight = 44;
        m->lpText = text.c_str();
        m->byFont = 2;
        AddPrim(g_OrderTable, 125, m);
        DrawTextWindow(&w, 123);
        DrawCellNumber(26, 500, 100, 60, 4, frame * 37, 1);
        DrawSystemGraphicCell(62, 560, 420, 60, 0);  // across the bottom band
        SceneImage img;
        CollectDrops(img);
        DrawOTag(g_OrderTable, 0);
        // Which pixels the drops and the frame cover.
        std::vector<uint8_t> cover(640 * 480, 0);  // low bits: unmagnified drops; 0x80 magnified; 0x40 frame
        for (const auto& d : img.drops)
            for (int y = std::max(d[1], 0); y < std::min(d[3], 480); ++y)
                for (int x = std::max(d[0], 0); x < std::min(d[2], 640); ++x) {
                    uint8_t& c = cover[y * 640 + x];
                    c = d[4] ? (c | 0x80) : static_cast<uint8_t>((c & 0xC0) | std::min((c & 0x3F) + 1, 0x3F));
                }
        for (int y = 288; y < 360; ++y)
            for (int x = 68; x < 236; ++x) cover[y * 640 + x] |= 0x40;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint8_t c = cover[y * 640 + x];
                const uint32_t px = t.BackPixel(x, y) & rgb;
                if (c & 0x40) {
                    if (textured && px != (t.PixelOf(SheetColour(FramePieceTexel(x, 80, 6), FramePieceTexel(y, 300, 2))) & rgb))
                        ++img.frameMisses;
                } else if (c & 0x80) {
                } else if (c) {
                    img.under.push_back(px);
                    img.layers.push_back(c);
                } else {
                    img.hash = (img.hash ^ px) * 1099511628211ull;
                }
            }
        out.push_back(std::move(img));
    }
    ClockUseReal();
    ReleaseDirectDrawData();  // every slot with its tiles and copies, the system surfaces, the tile pool
    FreeActionPool();
    t.SetView(0, 0, 640, 480);
    SetRenderHooks(previous);
    return out;
}

TEST_P(TexturedMakers, AScriptedSceneLooksTheSameOnBothDevices) {
    const uint32_t depth = GetParam();
    auto pictures = [this]() {
        LoadSheet(240, 640, true);
        auto owned = [this](uint32_t h, uint32_t w, uint32_t hgt, uint32_t (*colour)(int, int)) {
            DisplaySurface* s = Dxg_CreateSurface(w, hgt, 1, SURFCAPS_SYSTEMMEMORY);
            for (uint32_t y = 0; y < hgt; ++y)
                for (uint32_t x = 0; x < w; ++x) SetPixel(s, x, y, colour(x, y));
            LoadFixturePicture(h, s, static_cast<uint16_t>(w), static_cast<uint16_t>(hgt));
        };
        owned(0, 640, 480, [](int x, int y) { return PixelOf(static_cast<uint32_t>((x / 3) << 16 | (y / 2) << 8 | 0x40)); });
        owned(2, 32, 32, [](int x, int y) {
            const int dx = x - 16, dy = y - 16;
            return dx * dx + dy * dy < 200 ? PixelOf(static_cast<uint32_t>(0xE05070 + x * 4)) : 0u;
        });
    };
    pictures();
    const std::vector<SceneImage> quads = RunScriptedScene(*this, true);
    TearDown();
    Prepare(false);
    pictures();
    const std::vector<SceneImage> sprites = RunScriptedScene(*this, false);
    ASSERT_EQ(quads.size(), 120u);
    ASSERT_EQ(sprites.size(), 120u);
    const DisplayPixelFormat& fmt = g_ddsdBackBuffer.pixelFormat;
    uint32_t drops = 0, drawnAsQuads = 0;
    for (size_t f = 0; f < 120; ++f) {
        const SceneImage& a = quads[f];
        const SceneImage& b = sprites[f];
        ASSERT_EQ(a.drops, b.drops) << "frame " << f << ": the same drops in the same order";
        EXPECT_EQ(a.hash, b.hash) << "frame " << f << ": outside the drops and the frame";
        EXPECT_EQ(a.frameMisses, 0u) << "frame " << f << ": the textured frame is frame 0";
        ASSERT_EQ(a.under.size(), b.under.size());
        int bad = 0;
        for (size_t i = 0; i < a.under.size(); ++i)
            if (!WithinBlendBound(depth, fmt, a.under[i], b.under[i], a.layers[i]) && ++bad <= 3)
                ADD_FAILURE() << "frame " << f << ": " << std::hex << a.under[i] << " textured, " << b.under[i]
                              << " software under " << std::dec << int{a.layers[i]} << " drops";
        drops += static_cast<uint32_t>(a.drops.size());
        drawnAsQuads += a.quads;
        EXPECT_EQ(b.quads, 0u);
    }
    EXPECT_GT(drops, 120u * 10) << "the weather is falling";
    EXPECT_EQ(drawnAsQuads, drops) << "every drop a quad on the textured device";
}

INSTANTIATE_TEST_SUITE_P(Formats, TexturedMakers, ::testing::Values(16u, 15u, 24u, 32u));

}  // namespace
