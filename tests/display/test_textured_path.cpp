// The framework on the textured device: which device runs and how it falls back, video memory,
// the cached render states, textures and batches, texture coordinates, the texture pool and the
// tile pool.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "display/ordering_table.h"
#include "display/texture_pool.h"
#include "display/tile_pool.h"
#include "platform/virtual_memory.h"
#include "shell/display_hooks.h"
#include "tests/support/display_fixture.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Runs in step with g_args: entry i of both belongs to the same device call. Whatever clears one
// has to clear the other, as Build and Sequence do.
std::vector<std::string> g_calls;
std::vector<std::pair<uint32_t, uint32_t>> g_args;
void Recorder(const char* call, uint32_t a, uint32_t b) {
    g_calls.push_back(call);
    g_args.push_back({a, b});
}

// Captions passed to the check hook, in order. RecCheck hands the result back unchanged, so the
// caller still sees the failure and takes its usual path.
std::vector<std::string> g_checks;
// Textures that TestTexture serves by id. TearDown releases what stands here, so a surface also
// listed in m_surfaces would have two owners.
DisplaySurface* g_texture[4];
HRESULT32 RecCheck(HRESULT32 hr, const char* caption) {
    g_checks.push_back(caption);
    return hr;
}
HRESULT32 NoHook() { return 0; }
// An id of 4 or more, or an empty slot, gives null; that is how a test presents a missing texture.
DisplaySurface* TestTexture(uint32_t id) { return id < 4 ? g_texture[id] : nullptr; }
// Keeps the real CreateTexturePool, so a build under these hooks could still make the pool; only
// the check and the texture lookup are the test's own.
const DXGAPPHOOKS kRecording = {CreateTexturePool, NoHook, NoHook, NoHook, RecCheck, TestTexture};

uint32_t Caps(DisplaySurface* s) {
    DisplaySurfaceDesc d;
    SurfaceGetDesc(s, &d);
    return d.dwCaps;
}

// Tests that need another depth or device list call TearDown and then Build in mid-test, so both
// must work more than once within a single test.
class TexturedTest : public DisplayFixture {
protected:
    void SetUp() override { Build(32); }
    // A null list takes the fixture's own textured build, any other list the build written out in
    // BuildDisplayWith.
    void Build(uint32_t depth, const std::vector<DisplayDriverDesc>* drivers = nullptr) {
        g_calls.clear();
        g_args.clear();
        g_checks.clear();
        // The slots are only emptied, not released. TearDown releases them but leaves the old
        // pointers in place, so without this line a second TearDown would release the same
        // surfaces again.
        for (auto& t : g_texture) t = nullptr;
        if (drivers) {
            DisplayTestEnvironmentUp();
            DisplayResetForTest();
        }
        // Only the pointer is kept. The list must outlive the build, which is why the tests hold
        // their lists in static vectors.
        m_drivers = drivers;
        BuildDisplayWith(depth);
    }
    // A failed ASSERT here leaves only this function. In SetUp that keeps the test body from
    // running, but after a rebuild in mid-test the body goes on with a half-built display.
    void BuildDisplayWith(uint32_t depth) {
        if (!m_drivers) {
            BuildDisplay(depth, true);
            return;
        }
        // The fixture's textured build over a device list of the test's own.
        DisplayTestEnvironmentUp();
        DisplayResetForTest();
        InstallDisplayHooks();
        DisplaySetFormat(DisplayFormatForDepth(depth));
        // These 8 bytes per row are the same 8 that Bytes adds; changing one without the other
        // breaks the memory sums.
        DisplayGetSettings().dwPitchPadding = 8;
        // Has to come before the enumeration below, which should find this list and not the
        // default one.
        DisplaySetDriversForTest(m_drivers);
        ResetFrameworkGlobals();
        m_window = DisplayWindowCreate(nullptr);
        g_dwDesktopBpp = DisplayGetDesktopBpp();
        ASSERT_EQ(Dxg_EnumerateDevices(nullptr), 0);
        ASSERT_EQ(Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0), 0);
        ASSERT_EQ(Dxg_Initialize3DEnvironment(m_window), 0);
        ASSERT_NE(DetectPixelFormat(0), PIXFMT_UNKNOWN);
        g_bDxgActive = g_bDxgReady = 1;
    }
    void TearDown() override {
        // Recording stops before anything is released, so teardown adds nothing to g_calls and the
        // next test does not inherit the recorder.
        Display3DSetCallRecorderForTest(nullptr);
        for (auto* t : g_texture)
            if (t) SurfaceRelease(t);
        DisplayFixture::TearDown();
    }
    // Video memory of one surface: each row is rounded up to 4 bytes and padded by 8. At 32 bits a
    // 256x256 texture takes (1024 + 8) * 256 = 264192 bytes. The depth is read from
    // g_ddsdBackBuffer, which must therefore hold the wanted format before the call.
    static uint64_t Bytes(uint32_t w, uint32_t h) {
        const uint32_t bpp = (g_ddsdBackBuffer.pixelFormat.dwBitCount + 7) / 8;
        return (uint64_t{w} * bpp + 3) / 4 * 4 * h + 8ull * h;
    }
    const std::vector<DisplayDriverDesc>* m_drivers = nullptr;
};

TEST_F(TexturedTest, TheDefaultListRunsTheTexturedDeviceAtEveryFormat) {
    for (uint32_t depth : {16u, 15u, 24u, 32u}) {
        SCOPED_TRACE(depth);
        // SetUp has already built a display at 32 bits, so each round, the first included, takes
        // down the standing one before building its own.
        TearDown();
        Build(depth);
        EXPECT_EQ(g_dwDxgDeviceCount, 2u);
        EXPECT_STREQ(g_szDxgDeviceKind, "HAL");
        EXPECT_EQ(Dxg_NeedSoftwareBlend(), 0);
        EXPECT_EQ(IsTexturePoolActive(), 1);
        EXPECT_EQ(g_bSoftwareDraw, 0);
        EXPECT_TRUE(Caps(g_lpDDSBack) & SURFCAPS_VIDEOMEMORY);
        EXPECT_TRUE(Caps(g_lpDDSPrimary) & SURFCAPS_VIDEOMEMORY);
        ASSERT_EQ(CheckDrawSurfaces(), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(IsVideoMemorySurface(GetSystemDisplaySurface(i)), i >= 2 ? 1 : 0) << "system surface " << i;
        // The six textures took their room from the budget.
        uint64_t used = 2 * Bytes(640, 480) + 6 * Bytes(256, 256) + 2 * Bytes(640, 480);
        // At 32 bits: four 640x480 surfaces of 1232640 bytes and six textures of 264192 make
        // 6515712 bytes. An exact match also shows that nothing else was taken from the budget.
        EXPECT_EQ(DisplayObjectVideoMemoryFree(g_lpDD), DISPLAY_VIDEO_MEMORY - used);
    }
    // The software-only list keeps everything on blits and in system memory.
    TearDown();
    BuildDisplay(32, false);
    EXPECT_STREQ(g_szDxgDeviceKind, "HEL");
    EXPECT_EQ(IsTexturePoolActive(), 0);
    EXPECT_EQ(g_bSoftwareDraw, 1);
    EXPECT_FALSE(Caps(g_lpDDSBack) & SURFCAPS_VIDEOMEMORY);
}

TEST_F(TexturedTest, AFailingTexturedBuildFallsBackKeepingTheRequestedMode) {
    static std::vector<DisplayDriverDesc> failing;
    failing = DisplayDefaultDrivers();
    failing[0].devices[1].bFailCreate = true;
    TearDown();
    // Stands before the build so that a box shown during either fallback is caught; the last check
    // wants none, since falling back is meant to be silent.
    MessageBoxRecorder boxes;
    Build(32, &failing);
    EXPECT_STREQ(g_szDxgDeviceKind, "HEL");
    EXPECT_EQ(g_bSoftwareDraw, 1);
    EXPECT_EQ(g_bDxgFullscreen, 0);
    // During a switch to full screen: the build on the textured device fails, the software
    // device takes the full screen that was asked for.
    TearDown();
    failing[0].devices[1].bFailCreate = false;
    Build(32, &failing);
    ASSERT_STREQ(g_szDxgDeviceKind, "HAL");
    // The flag changes inside the vector that is already installed. The build before it succeeded
    // on HAL, so the failure can only strike during the toggle.
    failing[0].devices[1].bFailCreate = true;
    ASSERT_EQ(Dxg_ToggleFullscreen(), 0);
    DetectPixelFormat(0);
    EXPECT_STREQ(g_szDxgDeviceKind, "HEL");
    EXPECT_EQ(g_bDxgFullscreen, 1);
    // The device record has to agree with g_bDxgFullscreen; checking only the global would miss a
    // software device that came up windowed.
    EXPECT_EQ(g_lpDxgDevice->bWindowed, 0);
    EXPECT_EQ(g_bSoftwareDraw, 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TexturedTest, WithoutRoomOrAMatchingTextureFormatTheProgramDrawsInSoftware) {
    static std::vector<DisplayDriverDesc> small;
    small = DisplayDefaultDrivers();
    TearDown();
    DisplaySetFormat(DisplayFormatForDepth(32));
    // Bytes takes its depth from here, and the sum below is worked out before Build has made a new
    // back buffer, so the format is put in by hand.
    g_ddsdBackBuffer.pixelFormat = DisplayFormatForDepth(32);
    // Room for both display surfaces, three textures and half of a fourth. At 32 bits 924672 bytes
    // remain after the display surfaces, three textures use 792576, and the 132096 left over
    // cannot hold another 264192.
    small[0].qwVideoMemory = 2 * Bytes(640, 480) + 3 * Bytes(256, 256) + Bytes(256, 128);
    Build(32, &small);
    // The device stays HAL: running out of texture room changes how the program draws, not which
    // device it runs on.
    EXPECT_STREQ(g_szDxgDeviceKind, "HAL");
    EXPECT_EQ(IsTexturePoolActive(), 0);
    EXPECT_EQ(g_bSoftwareDraw, 1);
    EXPECT_EQ(DisplayObjectLiveSurfaces(g_lpDD), 2u);  // the three made were released
    // A device without the 24-bit texture format at 24 bits: the pool is made, then released.
    static std::vector<DisplayDriverDesc> no24;
    no24 = DisplayDefaultDrivers();
    auto& formats = no24[0].devices[1].textureFormats;
    // Removes the entry by its position, so this test depends on the order of the formats in the
    // default list.
    formats.erase(formats.begin() + 2);
    TearDown();
    Build(24, &no24);
    EXPECT_EQ(Dxg_NeedSoftwareBlend(), 1);
    EXPECT_EQ(IsTexturePoolActive(), 0);
    EXPECT_EQ(g_bSoftwareDraw, 1);
    EXPECT_EQ(DisplayObjectLiveSurfaces(g_lpDD), 2u);
}

TEST_F(TexturedTest, RenderStatesAreCachedBelow256) {
    Display3DSetCallRecorderForTest(Recorder);
    Dxg_SetRenderState(RS_FOGENABLE, 1);
    Dxg_SetRenderState(RS_FOGENABLE, 1);
    // The second set carries the value already cached and stops there, without a device call.
    EXPECT_EQ(g_calls.size(), 1u);
    // A failed set: the cache takes what the device answers.
    DisplayGetFaults().nStateFail = 1;
    Dxg_SetRenderState(RS_FOGENABLE, 0);
    // The set to 0 failed, so the device still has 1. Had the cache kept the 0 that was asked for,
    // a later set to 0 would be taken for done and skipped.
    EXPECT_EQ(g_RenderStateCache[RS_FOGENABLE], 1u);
    Dxg_SetRenderState(300, 1);
    Dxg_SetRenderState(300, 1);
    // One call for the first fog set, one for the failed set, which is recorded too, and two for
    // state 300, which lies past the cache and goes to the device both times.
    EXPECT_EQ(g_calls.size(), 4u);
    // The refresh reads every state below 256.
    Display3DDeviceSetRenderState(g_lpD3DDevice, RS_ZFUNC, 7);
    // The set above went straight to the device, past the cache, so the cached value of RS_ZFUNC
    // is out of date until this refresh.
    Dxg_RefreshRenderStateCache();
    EXPECT_EQ(g_RenderStateCache[RS_ZFUNC], 7u);
    uint32_t v;
    Display3DDeviceGetRenderState(g_lpD3DDevice, RS_LIGHTING, &v);
    EXPECT_EQ(g_RenderStateCache[RS_LIGHTING], v);
}

// The device calls of each drawing entry, from a cache that matches nothing.
std::vector<std::string> Sequence(void (*fn)()) {
    // A value that none of the expected sequences sets, so no state call is swallowed by the
    // cache. The current texture is cached apart from this table, so the caller must prepare
    // g_lpCurrentTexture when it wants to see a SetTexture call.
    for (uint32_t& c : g_RenderStateCache) c = 0xEEEEEEEE;
    g_calls.clear();
    g_args.clear();
    // A plain function pointer, so the lambdas passed in cannot capture; that is why the item used
    // below is static.
    fn();
    std::vector<std::string> out;
    for (size_t i = 0; i < g_calls.size(); ++i)
        out.push_back(g_calls[i] + " " + std::to_string(g_args[i].first) + " " + std::to_string(g_args[i].second));
    return out;
}

TEST_F(TexturedTest, StateSequencesOfSetUpBatchesAndFills) {
    Display3DSetCallRecorderForTest(Recorder);
    g_lpCurrentTexture = reinterpret_cast<DisplaySurface*>(1);  // something other than none
    // Each entry is the call name and its two arguments. Order counts as well as content, since
    // the whole lists are compared.
    EXPECT_EQ(Sequence([] { Dxg_ResetRenderStates(); }),
              (std::vector<std::string>{"SetTexture 0 0", "SetRenderState 27 1", "SetRenderState 19 5",
                                        "SetRenderState 20 6", "SetRenderState 15 1", "SetRenderState 25 8",
                                        "SetRenderState 22 1"}));
    EXPECT_EQ(Sequence([] { Dxg_InitDeviceStates(); }),
              (std::vector<std::string>{"SetTextureStageState 2 2", "SetTextureStageState 3 0",
                                        "SetTextureStageState 1 4", "SetTextureStageState 4 2",
                                        "SetTextureStageState 5 2", "SetTextureStageState 6 0",
                                        "SetTextureStageState 17 2", "SetTextureStageState 16 2",
                                        "SetRenderState 26 0", "SetRenderState 137 1"}));
    // The item's texture 9 is not found, so no SetTexture or DrawPrimitive appears and only what
    // the batch does around its items is left. The item's null vertex pointer relies on that skip.
    const std::vector<std::string> batch = {
        "BeginScene 0 0",           "SetRenderState 27 1",      "SetRenderState 19 5",      "SetRenderState 20 6",
        "SetTextureStageState 17 1", "SetTextureStageState 16 1", "SetRenderState 15 1",    "SetRenderState 24 0",
        "SetRenderState 25 8",      "SetRenderState 41 1",      "SetRenderState 144 1",     "SetTextureStageState 4 2",
        "SetTextureStageState 5 0", "EndScene 0 0"};
    static DXGPRIMITEM item{9, PRIMTYPE_TRIANGLELIST, VERTEXFORMAT_TLVERTEX, nullptr, 6};
    EXPECT_EQ(Sequence([] { Dxg_DrawPrimitives(&item, 1, 0); }), batch);
    std::vector<std::string> additive = batch;
    // The last argument of Dxg_DrawPrimitives changes just one call of the sequence: state 20 gets
    // 2 instead of 6.
    additive[3] = "SetRenderState 20 2";
    EXPECT_EQ(Sequence([] { Dxg_DrawPrimitives(&item, 1, 1); }), additive);
    // The earlier sequences have left no texture set, so a made-up one is put back; otherwise the
    // SetTexture 0 expected from the fill would be skipped as no change.
    g_lpCurrentTexture = reinterpret_cast<DisplaySurface*>(1);
    EXPECT_EQ(Sequence([] { Dxg_FillRect(nullptr, 0x80FFFFFF); }),
              (std::vector<std::string>{"BeginScene 0 0", "SetTexture 0 0", "SetRenderState 27 1", "SetRenderState 19 5",
                                        "SetRenderState 20 6", "DrawPrimitive 5 4", "EndScene 0 0"}));
    // The made-up pointer must not be left in the cache when teardown releases the display.
    g_lpCurrentTexture = nullptr;
}

TEST_F(TexturedTest, SetTextureCachesHoldsAndRefusesLostSurfaces) {
    Dxg_SetAppHooks(&kRecording);
    Display3DSetCallRecorderForTest(Recorder);
    DisplaySurface* t = Dxg_CreateSurface(16, 16, 1, SURFCAPS_TEXTURE | SURFCAPS_VIDEOMEMORY);
    EXPECT_EQ(Dxg_SetTexture(t), 0);
    EXPECT_EQ(Dxg_SetTexture(t), 0);
    // Setting the same surface again is answered from g_lpCurrentTexture and does not reach the
    // device.
    EXPECT_EQ(g_calls.size(), 1u);
    // Released by its owner while set: still alive, held by the device, until another is set.
    const uint32_t live = DisplayObjectLiveSurfaces(g_lpDD);
    SurfaceRelease(t);
    EXPECT_EQ(DisplayObjectLiveSurfaces(g_lpDD), live);
    // The test has given up its own reference by now; the surface can be used here only because
    // the device still holds one.
    EXPECT_EQ(SurfaceColorFill(t, nullptr, 1), DISPLAY_OK);
    EXPECT_EQ(Dxg_SetTexture(nullptr), 0);
    EXPECT_EQ(DisplayObjectLiveSurfaces(g_lpDD), live - 1);
    // A lost surface: checked as "IsLost", and no texture is set.
    DisplaySurface* lost = MakeSurface(8, 8, nullptr);
    // Another texture is set first, so that the null found afterwards comes from refusing the lost
    // surface and was not there already.
    Dxg_SetTexture(MakeSurface(8, 8, nullptr));
    SurfaceSetLostForTest(lost, true);
    EXPECT_EQ(Dxg_SetTexture(lost), 0);
    EXPECT_EQ(g_checks, (std::vector<std::string>{"IsLost"}));
    EXPECT_EQ(g_lpCurrentTexture, nullptr);
    // No device: the cache is cleared.
    g_lpCurrentTexture = m_surfaces[0];
    Display3DDevice* dev = g_lpD3DDevice;
    g_lpD3DDevice = nullptr;
    EXPECT_EQ(Dxg_SetTexture(m_surfaces[1]), 0);
    EXPECT_EQ(g_lpCurrentTexture, nullptr);
    // The device pointer was only hidden for the check; it has to be back before teardown, which
    // would otherwise not find the device.
    g_lpD3DDevice = dev;
}

TEST_F(TexturedTest, BatchesSkipMissingTexturesAndRetryWhileStillDrawing) {
    Dxg_SetAppHooks(&kRecording);
    auto red = [](int, int) -> uint32_t { return 0xFF0000; };
    g_texture[1] = MakeSurface(256, 256, red);
    // Takes the surface off the fixture's list, leaving g_texture as its one owner. It must follow
    // MakeSurface directly, since it drops whatever entry is last.
    m_surfaces.pop_back();  // owned by the test's table
    Dxg_SetColorKey(g_texture[1]);
    static DXGVERTEX quad[6];
    const DisplayRect tex{0, 0, 256, 256}, src{0, 0, 10, 10}, dst{20, 20, 30, 30};
    ASSERT_EQ(Dxg_BuildTexturedQuad(&tex, &src, &dst, PRIMTYPE_TRIANGLELIST, quad), 1);
    // Dxg_BuildTexturedQuad is relied on for positions and texture coordinates; the test supplies
    // rhw and colour. White leaves the texture's red as it is, so the pixel can be compared with
    // plain red.
    for (auto& v : quad) {
        v.rhw = 1.0f;
        v.diffuse = 0xFFFFFFFF;
    }
    // Item 0 points at the empty slot 0 and item 1 at the red texture with the same quad, so a red
    // pixel shows that the missing texture skipped one item and did not end the batch.
    const DXGPRIMITEM items[2] = {{0, PRIMTYPE_TRIANGLELIST, VERTEXFORMAT_TLVERTEX, quad, 6},
                                  {1, PRIMTYPE_TRIANGLELIST, VERTEXFORMAT_TLVERTEX, quad, 6}};
    Dxg_ClearBackBuffer(0);
    Display3DSetCallRecorderForTest(Recorder);
    DisplayGetFaults().nDrawStillDrawing = 2;
    Dxg_DrawPrimitives(items, 2, 0);
    EXPECT_EQ(BackPixel(20, 20), PixelOf(0xFF0000));
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "DrawPrimitive"), 3);  // two answers, then drawn
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "EndScene"), 1);
    // Neither the missing texture nor the two still-drawing answers count as errors, so the check
    // hook hears of none of them.
    EXPECT_TRUE(g_checks.empty());
    // A failed SetTexture is checked and the item skipped; a failed draw is checked.
    Dxg_SetTexture(nullptr);
    Dxg_ClearBackBuffer(0);
    // The current texture was cleared just above. With the red one still cached, the item would
    // not call SetTexture and the fault would stay waiting for some later call.
    DisplayGetFaults().nSetTextureFail = 1;
    Dxg_DrawPrimitives(items + 1, 1, 0);
    EXPECT_EQ(g_checks, (std::vector<std::string>{"SetTexture"}));
    EXPECT_EQ(BackPixel(20, 20), 0u);
    // SetTexture now succeeds and the fault hits the draw itself; the earlier caption stays in
    // g_checks, so the list grows to two.
    DisplayGetFaults().nDrawFail = 1;
    Dxg_DrawPrimitives(items + 1, 1, 0);
    EXPECT_EQ(g_checks, (std::vector<std::string>{"SetTexture", "DrawPrimitive"}));
    // A failed BeginScene draws nothing.
    g_calls.clear();
    DisplayGetFaults().nBeginSceneFail = 1;
    Dxg_DrawPrimitives(items + 1, 1, 0);
    // There is no EndScene either: a scene that did not begin must not be ended.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"BeginScene"}));
    EXPECT_EQ(BackPixel(20, 20), 0u);
}

TEST_F(TexturedTest, TextureCoordinatesAndQuadOrders) {
    const DisplayRect tex{0, 0, 256, 256};
    float u0, v0, u1, v1;
    ASSERT_EQ(Dxg_ComputeTexCoords(&tex, &tex, &u0, &v0, &u1, &v1), 1);
    // Both edges move by half a texel: (0 + 0.5) / 256 on the left and (256 + 0.5) / 256 on the
    // right, so a source covering the whole texture ends slightly above 1.
    EXPECT_EQ(u0, 0.5f / 256);
    EXPECT_EQ(v0, 0.5f / 256);
    EXPECT_EQ(u1, 256.5f / 256);
    EXPECT_EQ(v1, 256.5f / 256);
    // A texture rectangle of no width would make the coordinates a division by zero, so both
    // functions must refuse it and answer 0.
    const DisplayRect flat{0, 0, 0, 256}, src{1, 2, 3, 4}, dst{10, 20, 30, 40};
    EXPECT_EQ(Dxg_ComputeTexCoords(&flat, &src, &u0, &v0, &u1, &v1), 0);
    EXPECT_EQ(Dxg_ComputeTexCoords(nullptr, &src, &u0, &v0, &u1, &v1), 0);
    DXGVERTEX v[6]{};
    // Type 6 is neither the triangle list nor the strip, the two layouts the builder is shown to
    // fill.
    EXPECT_EQ(Dxg_BuildTexturedQuad(&tex, &src, &dst, 6, v), 0);
    EXPECT_EQ(Dxg_BuildTexturedQuad(&flat, &src, &dst, PRIMTYPE_TRIANGLELIST, v), 0);
    EXPECT_EQ(Dxg_BuildTexturedQuad(&tex, &src, nullptr, PRIMTYPE_TRIANGLELIST, v), 0);
    ASSERT_EQ(Dxg_BuildTexturedQuad(&tex, &src, &dst, PRIMTYPE_TRIANGLESTRIP, v), 1);
    // Corners run top left, bottom left, top right, bottom right. Only the texture coordinates get
    // the half texel: source x 1 becomes 1.5 / 256, while target x 10 stays 10.
    const float strip[4][4] = {{10, 20, 1.5f / 256, 2.5f / 256}, {10, 40, 1.5f / 256, 4.5f / 256},
                               {30, 20, 3.5f / 256, 2.5f / 256}, {30, 40, 3.5f / 256, 4.5f / 256}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ((std::vector<float>{v[i].x, v[i].y, v[i].u, v[i].v}),
                                          (std::vector<float>(strip[i], strip[i] + 4))) << i;
    ASSERT_EQ(Dxg_BuildTexturedQuad(&tex, &src, &dst, PRIMTYPE_TRIANGLELIST, v), 1);
    // The two triangles share the diagonal between corners 1 and 2. They wind in opposite
    // directions, so a culling mode that drops one winding would lose half of the quad.
    const int order[6] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ((std::vector<float>{v[i].x, v[i].y, v[i].u, v[i].v}),
                  (std::vector<float>(strip[order[i]], strip[order[i]] + 4))) << i;
}

TEST_F(TexturedTest, TexturePoolSequences) {
    // Made with the display objects: six keyed 256x256 video-memory textures.
    ASSERT_EQ(IsTexturePoolActive(), 1);
    // Collects the pointers so that the size check below proves six different textures, not one
    // handed out under several indexes.
    std::set<DisplaySurface*> seen;
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) {
        DisplaySurface* t = GetPoolTexture(i);
        ASSERT_NE(t, nullptr);
        seen.insert(t);
        DisplaySurfaceDesc d;
        SurfaceGetDesc(t, &d);
        EXPECT_EQ(d.dwWidth, 256u);
        EXPECT_EQ(d.dwHeight, 256u);
        EXPECT_TRUE(d.dwCaps & SURFCAPS_VIDEOMEMORY);
        EXPECT_EQ(SurfaceGetColorKey(t), DISPLAY_OK);
        EXPECT_EQ(GetPoolTextureUse(i), 0u);
    }
    EXPECT_EQ(seen.size(), 6u);
    // Each comparison also lends a texture, in index order, so after this loop all six are out and
    // the next request gets null.
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) EXPECT_EQ(AcquirePoolTexture(), GetPoolTexture(i));
    EXPECT_EQ(AcquirePoolTexture(), nullptr);
    ReleasePoolTexture(GetPoolTexture(2));
    EXPECT_EQ(AcquirePoolTexture(), GetPoolTexture(2));  // first free in order
    ReleasePoolTexture(GetPoolTexture(2));
    ReleasePoolTexture(GetPoolTexture(2));
    // The second release of a free texture changes nothing; a count that went below zero would
    // wrap and the texture would look lent.
    EXPECT_EQ(GetPoolTextureUse(2), 0u);
    ReleasePoolTexture(nullptr);
    DisplaySurface* stranger = MakeSurface(4, 4, nullptr);
    ReleasePoolTexture(stranger);
    // Neither null nor a surface from outside the pool disturbs a count: texture 2 is still the
    // only free one.
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) EXPECT_EQ(GetPoolTextureUse(i), i == 2 ? 0u : 1u);
    // A lost texture coming back is restored.
    SurfaceSetLostForTest(GetPoolTexture(4), true);
    ReleasePoolTexture(GetPoolTexture(4));
    EXPECT_EQ(SurfaceIsLost(GetPoolTexture(4)), DISPLAY_OK);
    // Released with textures lent: everything goes.
    const uint32_t live = DisplayObjectLiveSurfaces(g_lpDD);
    ReleaseTexturePool();
    EXPECT_EQ(IsTexturePoolActive(), 0);
    // All six go, although some are still marked as lent. Pointers a borrower kept are dead from
    // here on.
    EXPECT_EQ(DisplayObjectLiveSurfaces(g_lpDD), live - 6);
    EXPECT_EQ(AcquirePoolTexture(), nullptr);
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) EXPECT_EQ(GetPoolTextureUse(i), 0u);
    // A creation failing at the fourth texture releases the three it made.
    DisplayGetFaults().nCreateFail = 0;
    // Three textures fit and the 100 bytes left over cannot hold a fourth, so creation fails
    // halfway with three surfaces to undo.
    DisplayObjectSetVideoMemoryFreeForTest(g_lpDD, 3 * Bytes(256, 256) + 100);
    EXPECT_EQ(CreateTexturePool(), 0);
    EXPECT_EQ(IsTexturePoolActive(), 0);
    EXPECT_EQ(DisplayObjectLiveSurfaces(g_lpDD), live - 6);
    // Gives back ample room, 64 MB, so the next creation shows that the failed one left nothing
    // behind to block it.
    DisplayObjectSetVideoMemoryFreeForTest(g_lpDD, 64ull << 20);
    EXPECT_EQ(CreateTexturePool(), 1);
    // On the software device there is no pool.
    TearDown();
    BuildDisplay(32, false);
    EXPECT_EQ(CreateTexturePool(), 0);
    EXPECT_EQ(IsTexturePoolActive(), 0);
    EXPECT_EQ(AcquirePoolTexture(), nullptr);
}


class TilePoolTest : public TexturedTest {
protected:
    DisplaySurface* Picture(uint32_t w, uint32_t h) {
        // Values run from 1 to 250, so no pixel is 0 and an area the blit missed cannot pass for
        // picture content in a zeroed texture. Pixel (255, 0) is 7905 % 250 + 1 = 156.
        return MakeSurface(w, h, [](int x, int y) -> uint32_t { return static_cast<uint32_t>((x * 31 + y * 17) % 250 + 1); });
    }
    // The head is only an anchor: tiles hang from next, and a null next means an empty chain,
    // which a split requires.
    TILENODE m_head{};
};

TEST_F(TilePoolTest, SplitsRowByRowIntoPoolTextures) {
    DisplaySurface* p = Picture(600, 300);
    ASSERT_EQ(SplitSurfaceIntoTiles(p, &m_head, 256), 1);
    // 600 = 256 + 256 + 88 and 300 = 256 + 44, so three columns by two rows: six tiles, exactly
    // the size of the pool.
    const int widths[3] = {256, 256, 88}, heights[2] = {256, 44};
    for (uint32_t n = 1; n <= 6; ++n) {
        DisplaySurface* t = GetTileSurface(&m_head, n);
        ASSERT_EQ(t, GetPoolTexture(n - 1)) << n;
        // Tiles are numbered from 1, row by row. Tile 5 gives column 1, row 1, so its pixels start
        // at (256, 256) in the picture.
        const int col = (n - 1) % 3, row = (n - 1) / 3;
        // The corners are enough to catch a wrong offset or a cut edge tile, whose last column or
        // row lies short of the texture's full 256.
        for (int y : {0, heights[row] - 1})
            for (int x : {0, widths[col] - 1})
                EXPECT_EQ(GetPixel(t, x, y), GetPixel(p, 256 * col + x, 256 * row + y)) << n;
    }
    EXPECT_EQ(GetTileSurface(&m_head, 0), nullptr);
    EXPECT_EQ(GetTileSurface(&m_head, 7), nullptr);
    // Freed and split again: the same textures, without asking the pool again.
    FreeTileChain(&m_head);
    EXPECT_EQ(m_head.next, nullptr);
    ASSERT_EQ(SplitSurfaceIntoTiles(Picture(500, 200), &m_head, 256), 1);
    // Texture 5 belonged to tile 6, the last of the old chain. Free nodes keep their textures, so
    // this order comes from the node list, not from the pool's first-free rule.
    EXPECT_EQ(GetTileSurface(&m_head, 1), GetPoolTexture(5));  // the free list gives the last freed first
    // No room: five textures free are not enough for six tiles.
    FreeTileChain(&m_head);
    // Free nodes still hold their pool textures. Only freeing the tile pool hands them back, so
    // that exactly one can then be lent away and five remain.
    FreeTilePool();
    DisplaySurface* lent = AcquirePoolTexture();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(SplitSurfaceIntoTiles(p, &m_head, 256), 0);
    // A split that runs out must leave the chain empty, with no partial run of tiles hanging from
    // the head.
    EXPECT_EQ(m_head.next, nullptr);
    ReleasePoolTexture(lent);
}

TEST_F(TilePoolTest, RefusalsBeforeAnyNodeOrBlit) {
    DisplaySurface* p = Picture(600, 300);
    // Sizes at and just outside the limits: 257 would no longer fit a 256 pixel texture.
    for (uint32_t size : {0u, 1u, 257u}) EXPECT_EQ(SplitSurfaceIntoTiles(p, &m_head, size), 0) << size;
    EXPECT_EQ(SplitSurfaceIntoTiles(nullptr, &m_head, 256), 0);
    EXPECT_EQ(SplitSurfaceIntoTiles(p, nullptr, 256), 0);
    TILENODE other{};
    m_head.next = &other;
    // A head that already has a chain is refused; overwriting next would lose the nodes hanging
    // from it.
    EXPECT_EQ(SplitSurfaceIntoTiles(p, &m_head, 256), 0);
    m_head.next = nullptr;
    // At tile size 240 each needs more than six tiles: 1600x1200 takes 7 * 5 = 35, 16384 pixels
    // take 69, and 1681 rows take 8, since one row past 1680 opens another tile.
    for (auto wh : {std::pair<uint32_t, uint32_t>{1600, 1200}, {16384, 240}, {240, 16384}, {240, 1681}}) {
        // Held in system memory, so these large pictures take nothing from the video memory the
        // textures live in.
        DisplaySurface* big = Dxg_CreateSurface(wh.first, wh.second, 0, SURFCAPS_SYSTEMMEMORY);
        ASSERT_NE(big, nullptr);
        const uint32_t free = GetFreeTileNodeCount();
        EXPECT_EQ(SplitSurfaceIntoTiles(big, &m_head, 240), 0);
        // An unchanged node count and unlent textures show that the size was refused up front, not
        // tried and rolled back.
        EXPECT_EQ(GetFreeTileNodeCount(), free);
        for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) EXPECT_EQ(GetPoolTextureUse(i), 0u);
        SurfaceRelease(big);
    }
    EXPECT_EQ(SplitSurfaceIntoTiles(Picture(240, 1680), &m_head, 240), 0);  // 7 tiles: refused at once
    EXPECT_EQ(SplitSurfaceIntoTiles(Picture(240, 1440), &m_head, 240), 1);  // 6 fit
}

TEST_F(TilePoolTest, DroppedTilesGoBackAndTheBlockIsLazy) {
    // Starts from no block, whatever the build left behind, so that the counts below begin at
    // zero.
    FreeTilePool();
    FreeTilePool();  // without a block: nothing
    EXPECT_EQ(GetFreeTileNodeCount(), 0u);
    TILENODE* n = AllocTileNode();  // makes the block
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(GetFreeTileNodeCount(), TILE_POOL_NODES - 1);
    EXPECT_EQ(InitTilePool(), 1);
    // Initialising again keeps the existing block. Rebuilding it would count the node still in use
    // as free.
    EXPECT_EQ(GetFreeTileNodeCount(), TILE_POOL_NODES - 1);
    // Read while the node is still the test's own; after FreeTileNode its fields belong to the
    // pool.
    DisplaySurface* t = n->tile;
    FreeTileNode(n);
    // A lost tile is given back (restored) and the node takes a texture again.
    SurfaceSetLostForTest(t, true);
    TILENODE* again = AllocTileNode();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tile, t);  // the first free texture in order: the same, restored
    EXPECT_EQ(SurfaceIsLost(t), DISPLAY_OK);
    uint32_t lent = 0;
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) lent += GetPoolTextureUse(i);
    // Exactly one texture is lent. Two would mean the lost one had not been given back before the
    // node took its replacement.
    EXPECT_EQ(lent, 1u);
    FreeTileNode(again);
    FreeTilePool();
    for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) EXPECT_EQ(GetPoolTextureUse(i), 0u);
    // The block cannot be committed: 0.
    VirtualMemoryFailCommit(1);
    EXPECT_EQ(InitTilePool(), 0);
    // Turns the forced failure off again so that later tests can commit memory.
    VirtualMemoryFailCommit(0);
}

TEST_F(TilePoolTest, RandomStepsKeepEveryTextureInOnePlace) {
    // A fixed seed repeats the same steps on every run, so a failure can be reproduced.
    std::mt19937 rng(3);
    TILENODE heads[4]{};
    // None of these needs more than six tiles at either size, so each split can succeed alone. The
    // four heads compete for six textures, though, so many splits run out of room halfway.
    const uint32_t sizes[][2] = {{256, 256}, {300, 100}, {600, 300}, {240, 640}, {100, 700}};
    std::vector<DisplaySurface*> pictures;
    for (auto& s : sizes) pictures.push_back(Picture(s[0], s[1]));
    for (int step = 0; step < 10000; ++step) {
        TILENODE& h = heads[rng() % 4];
        switch (rng() % 3) {
        // Splits only into an empty head; a filled one would be refused and the step would test
        // nothing new.
        case 0: if (!h.next) SplitSurfaceIntoTiles(pictures[rng() % pictures.size()], &h, rng() % 2 ? 256 : 240); break;
        case 1: FreeTileChain(&h); break;
        // The node can be null when the other chains hold all the textures, and then there is
        // nothing to free.
        default: if (TILENODE* n = AllocTileNode()) FreeTileNode(n); break;
        }
        // The full check runs on every 500th step, starting with step 0, which makes 20 checks
        // over the run.
        if (step % 500) continue;
        // Every pool texture is lent to exactly one node, or free in the pool: never both.
        std::multiset<DisplaySurface*> held;
        for (auto& hh : heads)
            for (TILENODE* p = hh.next; p; p = p->next) held.insert(p->tile);
        for (uint32_t i = 0; i < TEXTURE_POOL_SIZE; ++i) {
            DisplaySurface* t = GetPoolTexture(i);
            EXPECT_LE(held.count(t), 1u);
            // Checked in one direction only: a texture in no chain may still be lent, because a
            // free node keeps hold of its own.
            if (held.count(t)) EXPECT_EQ(GetPoolTextureUse(i), 1u);
        }
    }
    // The heads are locals, so their nodes go back to the pool before the only pointers to them
    // disappear.
    for (auto& h : heads) FreeTileChain(&h);
}

}  // namespace
