// Picture slots: the pools behind the handles, acquisition through the loader, the use counts, the
// video-memory copy, the surface caps, the built-in pictures and the renderer's view of a slot.
#include <gtest/gtest.h>

#include <atomic>

#include "display/render_hooks.h"
#include "engine/buffered_data.h"
#include "engine/game_main.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "presentation/async_load.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_slot.h"
#include "tests/presentation/picture_fixture.h"

namespace {

std::atomic<int> g_nLoads{0};
std::atomic<uint32_t> g_dwLastFlags{0};

// A picture step that makes a 4x2 surface without files or decoders.
void CountingLoad(PICTURE_SLOT* lpSlot, const char*, uint32_t dwFlags) {
    ++g_nLoads;
    g_dwLastFlags = dwFlags;
    // The step fills in surfaces and sizes but leaves lpSlot->flags alone, so flags that appear
    // during AcquirePicture are not set here. A base is made even when only grey is asked for,
    // unless the slot has one or is flagged as having it.
    if (!(lpSlot->flags & PICFLAG_BASE) && !lpSlot->base) {
        lpSlot->base = Dxg_CreateSurface(4, 2, 1, GetSurfaceCaps(0));
        lpSlot->width = 4;
        lpSlot->height = 2;
    }
    if ((dwFlags & PICFLAG_GREY) && !lpSlot->grey) lpSlot->grey = Dxg_CreateSurface(4, 2, 1, GetSurfaceCaps(0));
}

class SlotTest : public PictureFixture {
protected:
    void SetUp() override {
        Build(32, {"a.bmp", "b.bmp", "c.bmp"}, true);
        LOADERSTEPS steps = GetDefaultLoaderSteps();
        steps.lpfnLoadPictureFile = CountingLoad;
        SetLoaderSteps(steps);
        g_nLoads = 0;
    }
};

TEST_F(SlotTest, HandlesNameTheirPoolsSlots) {
    // The top byte picks the pool and the rest is the index: 0x00 files, 0x01 paths, 0x80 map,
    // 0x82 system. These pools are probed at their last slot and one past it, so with three file
    // names 2 is valid and 3 is not.
    struct Row {
        uint32_t handle;
        PICTURE_SLOT* expect;
    } rows[] = {
        {0x00000002, &g_lpFilePictureSlots[2]},
        {0x00000003, nullptr},
        {0x01000003, &g_lpPathPictureSlots[3]},
        {0x01000004, nullptr},
        {0x02000000, nullptr},
        {0x7FFFFFFF, nullptr},
        {0x83000000, nullptr},
        {0xFFFFFFFF, nullptr},
        {0x8000001F, &g_lpMapPictureSlots[31]},
        {0x80000020, nullptr},
        {0x81000000, nullptr},  // the game has no character views
        {0x8200000D, &g_lpSystemPictureSlots[13]},
        {0x8200000E, nullptr},
    };
    for (const Row& r : rows) EXPECT_EQ(GetPictureSlot(r.handle), r.expect) << std::hex << r.handle;
}

TEST_F(SlotTest, AcquireLoadsOnlyWhatIsMissing) {
    // A load happens when an asked flag is absent from the slot: row three has the base but not
    // grey, so it loads once. Uses are added either way; row four asks for nothing and still
    // counts one.
    struct Row {
        uint32_t slotFlags, asked;
        int uses;
        int loads;
        int16_t usesAfter;
        bool catchUpCleared;
    } rows[] = {
        {0, PICFLAG_BASE, 1, 1, 1, true},
        {PICFLAG_BASE, PICFLAG_BASE, 2, 0, 2, false},
        {PICFLAG_BASE, PICFLAG_GREY, 0, 1, 0, true},
        {0, 0, 1, 0, 1, false},
    };
    for (const Row& r : rows) {
        FrameLockScope frame;
        PICTURE_SLOT* s = GetPictureSlot(1);
        FreePictureSlot(s);
        // The base flag is set without making a surface for it. AcquirePicture goes by the flags,
        // so row two must not load.
        s->flags = r.slotFlags;
        g_nLoads = 0;
        // Set beforehand so that a clearing shows: the rows expect 0 after a load and an untouched
        // 1 when nothing had to be loaded.
        g_bFrameCatchUp = 1;
        g_dwFrameCounter = 77;
        AcquirePicture(s, 1, r.asked, r.uses);
        // Read straight after the call, so AcquirePicture must not return before the step has run.
        EXPECT_EQ(g_nLoads.load(), r.loads);
        EXPECT_EQ(s->uses, r.usesAfter);
        EXPECT_EQ(s->lastUse, 77u);
        EXPECT_EQ(g_bFrameCatchUp.load() == 0, r.catchUpCleared);
        EXPECT_EQ(s->flags & r.asked, r.asked);
        FreePictureSlot(s);
    }
    g_bFrameCatchUp = 1;
}

TEST_F(SlotTest, GreyOnAnEmptySlotEndsWithBaseAndGrey) {
    FrameLockScope frame;
    PICTURE_SLOT* s = GetPictureSlot(0);
    AcquirePicture(s, 0, PICFLAG_GREY, 1);
    EXPECT_EQ(g_dwLastFlags.load(), PICFLAG_GREY);
    EXPECT_NE(s->base, nullptr);
    EXPECT_NE(s->grey, nullptr);
    EXPECT_EQ(s->flags & (PICFLAG_BASE | PICFLAG_GREY), PICFLAG_GREY);  // the counting step sets no base flag
}

TEST_F(SlotTest, AcquireWithoutSlotOrNameIsFatal) {
    // Two different failures: no slot at all is reported as a program error, a slot without a name
    // as broken game files.
    struct Row {
        PICTURE_SLOT* slot;
        uint32_t handle;
        int message;
    } rows[] = {{nullptr, 0, ERRID_PROGRAM}, {GetPictureSlot(0x01000000), 0x01000000, ERRID_GAMEFILEBROKEN}};
    size_t n = 0;
    for (const Row& r : rows) {
        m_bracket->SetAppExitValue(0);
        AcquirePicture(r.slot, r.handle, PICFLAG_BASE, 1);
        auto boxes = m_boxes->Boxes();
        // The boxes pile up over the rows, so each failure must add exactly one.
        ASSERT_EQ(boxes.size(), ++n);
        EXPECT_EQ(boxes.back().strText.rfind(GetErrorMessage(r.message), 0), 0u);
        EXPECT_EQ(m_bracket->AppExitValue(), 1u);
        EXPECT_EQ(g_nLoads.load(), 0);
    }
    EXPECT_EQ(GetPictureSlot(0x01000000)->uses, 0);
}

TEST_F(SlotTest, UseCountsStopAtTheirLimits) {
    PICTURE_SLOT* s = GetPictureSlot(0);
    s->uses = -1;
    EXPECT_EQ(AddPictureRef(s), 0);  // no surface
    EXPECT_EQ(s->uses, -1);
    s->uses = 0;
    // At 0 a release is refused, so the count does not fall to -1.
    EXPECT_EQ(ReleasePictureRef(s), 0);
    EXPECT_EQ(s->uses, 0);
    EXPECT_EQ(AddPictureRef(nullptr), 0);
    EXPECT_EQ(ReleasePictureRef(nullptr), 0);
    EXPECT_EQ(TouchPictureSlot(nullptr), 0);
    s->base = Dxg_CreateSurface(4, 2, 1, GetSurfaceCaps(0));
    s->flags = PICFLAG_BASE;
    EXPECT_EQ(AddPictureRef(s), 1);
    EXPECT_EQ(ReleasePictureRef(s), 1);
}

TEST_F(SlotTest, VideoCopyIsKeptOnlyWhenItLandsInVideoMemory) {
    for (bool bVideo : {false, true}) {
        // Free video memory is the switch: 64 << 20 is 67108864 bytes, ample for a 4x2 surface,
        // while with 0 no copy can land there.
        DisplayObjectSetVideoMemoryFreeForTest(g_lpDD, bVideo ? (64ull << 20) : 0);
        PICTURE_SLOT* s = GetPictureSlot(0);
        EXPECT_EQ(CheckVram(s), nullptr);  // no base flag: no copy
        s->base = Dxg_CreateSurface(4, 2, 1, GetSurfaceCaps(0));
        s->flags = PICFLAG_BASE;
        // Counted after the base is made, so live includes the base but no copy; the checks below
        // are differences from it.
        uint32_t live = Live();
        // Add at uses 0.
        EXPECT_EQ(AddPictureRef(s), 1);
        // Going from 0 to 1 use makes the copy. Without video memory vram stays null and the
        // surface count is unchanged, so the attempt must leave nothing behind.
        EXPECT_EQ(s->vram != nullptr, bVideo);
        EXPECT_EQ(Live(), live + (bVideo ? 1 : 0));
        EXPECT_EQ(CheckVram(s), bVideo ? s->vram : s->base);
        // A lost copy is made again.
        if (bVideo) {
            DisplaySurface* old = s->vram;
            SurfaceSetLostForTest(old, true);
            DisplaySurface* now = CheckVram(s);
            EXPECT_NE(now, nullptr);
            EXPECT_EQ(now, s->vram);
            EXPECT_EQ(SurfaceIsLost(now), 0);
            // Still just one more: the lost copy must not stay alive beside its replacement.
            EXPECT_EQ(Live(), live + 1);
        }
        // Release to 0: the copy is released and, as the rule has it, made again.
        EXPECT_EQ(ReleasePictureRef(s), 1);
        EXPECT_EQ(s->vram != nullptr, bVideo);
        EXPECT_EQ(Live(), live + (bVideo ? 1 : 0));
        FreePictureSlot(s);
        EXPECT_EQ(Live(), live - 1);
    }
}

TEST_F(SlotTest, SurfaceCapsByKindAndSize) {
    EXPECT_EQ(GetSurfaceCaps(0), 0x2840u);
    EXPECT_EQ(GetSurfaceCaps(1), 0x2040u);
    EXPECT_EQ(GetSurfaceCaps(2), 0x1000u);
    EXPECT_EQ(GetSurfaceCaps(7), 0x2840u);
    // The two squares get the caps of kind 2. 256x512 shows that sides of those lengths are not
    // enough when they differ; it falls back to the caps of kind 0.
    EXPECT_EQ(GetSurfaceCapsForSize(256, 256), 0x1000u);
    EXPECT_EQ(GetSurfaceCapsForSize(512, 512), 0x1000u);
    for (auto [w, h] : {std::pair{256u, 512u}, {254u, 256u}, {640u, 480u}}) EXPECT_EQ(GetSurfaceCapsForSize(w, h), 0x2840u);
}

TEST_F(SlotTest, SystemPicturesLoadOnTheCallingThread) {
    PICTURE_SLOT* s = GetPictureSlot(0x82000000);
    AcquireSystemPicture(s, 0, 1);
    EXPECT_EQ(AsyncLoad_QueuedCount(), 0u);
    EXPECT_EQ(g_nLoads.load(), 0);
    EXPECT_EQ(s->uses, 1);
    EXPECT_EQ(s->handle, 0u);
    // The built-in picture is decoded here, not by the file step.
    ASSERT_NE(s->base, nullptr);
    EXPECT_NE(s->flags & PICFLAG_BASE, 0u);
    EXPECT_GT(s->width, 0);
    // A slot that holds a base loads nothing more.
    DisplaySurface* const base = s->base;
    // 99 is a marker: the next call passes 9, so a kept 99 shows that the slot was not filled
    // again. That call adds 0 uses, hence the count stays 1.
    s->handle = 99;
    AcquireSystemPicture(s, 9, 0);
    EXPECT_EQ(s->handle, 99u);
    EXPECT_EQ(s->base, base);
    EXPECT_EQ(s->uses, 1);
    AcquireSystemPicture(nullptr, 0, 1);
    ASSERT_EQ(m_boxes->Boxes().size(), 1u);
    EXPECT_EQ(m_boxes->Boxes()[0].strText.rfind(GetErrorMessage(ERRID_PROGRAM), 0), 0u);
}

TEST_F(SlotTest, RendererSeesOnlyWhatTheFlagsSay) {
    PICTURE_SLOT s{};
    DisplaySurface* a = Dxg_CreateSurface(2, 2, 1, 0x2840);
    DisplaySurface* b = Dxg_CreateSurface(2, 2, 1, 0x2840);
    DisplaySurface* c = Dxg_CreateSurface(2, 2, 1, 0x2840);
    s.base = a;
    s.grey = b;
    s.dark = c;
    s.white = a;
    s.width = 2;
    s.height = 2;
    // It starts uninitialised, so the call must write the fields read below even when no flag is
    // set.
    SLOTSURFACES out;
    ASSERT_EQ(GetSlotSurfaces(&s, &out), 1);
    EXPECT_EQ(out.lpBase, nullptr);
    EXPECT_EQ(out.wWidth, 0);
    EXPECT_EQ(out.lpVariant[0], nullptr);
    s.flags = PICFLAG_BASE | PICFLAG_DARK | PICFLAG_WHITE;
    ASSERT_EQ(GetSlotSurfaces(&s, &out), 1);
    EXPECT_EQ(out.lpBase, a);
    EXPECT_EQ(out.wWidth, 2);
    EXPECT_EQ(out.lpVariant[0], nullptr);  // grey not flagged
    EXPECT_EQ(out.lpVariant[2], c);        // variant 3: dark
    EXPECT_EQ(out.lpVariant[3], a);        // variant 4: white
    s.base = s.grey = s.dark = s.white = nullptr;
    // Released through the local names, once each; going through the slot's fields would release a
    // twice, as base and as white.
    for (DisplaySurface* x : {a, b, c}) SurfaceRelease(x);
}

TEST_F(SlotTest, RestorableHandlesNeedASlotAndAName) {
    EXPECT_EQ(IsRestorablePictureHandle(2), 1);
    EXPECT_EQ(IsRestorablePictureHandle(3), 0);
    EXPECT_EQ(IsRestorablePictureHandle(0x01000000), 0);  // no name
    EXPECT_EQ(IsRestorablePictureHandle(0x01000001), 1);  // an (empty) path buffer
    // This handle does have a slot, as the fatal-error test shows, so the missing name alone makes
    // it not restorable.
    EXPECT_EQ(GetResourceFileName(0x1000000), nullptr);
    EXPECT_STREQ(GetResourceFileName(1), "b.bmp");
    EXPECT_EQ(GetResourceFileName(3), nullptr);
}

}  // namespace

// The built-in pictures: QGS headers of the sizes and formats the program expects, palettes and
// pixel blocks inside them, and blocks that unpack to exactly one picture.
#include "foundation/lzh.h"
#include "resources/program_resources.h"

namespace {

TEST(BuiltinPictures, EachIsAPackedQgsPictureOfItsSize) {
    // Format 4 has one byte a pixel and 768 bytes between palette and pixels, room for 256 entries
    // of 3. Format 2 has three bytes a pixel, palette offset 0 and pixels from 36 on.
    struct Row {
        uint32_t id, w, h, format, palOffset, pixOffset;
    } rows[] = {{128, 640, 480, 4, 36, 804}, {134, 640, 480, 4, 36, 804}, {112, 640, 480, 4, 36, 804},
                {114, 640, 480, 2, 0, 36},   {129, 256, 256, 4, 36, 804}, {135, 256, 256, 4, 36, 804},
                {136, 256, 256, 4, 36, 804}};
    auto le16 = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); };
    for (const Row& r : rows) {
        uint32_t size = 0;
        const uint8_t* p = GetBinaryResource(r.id, &size);
        ASSERT_NE(p, nullptr) << r.id;
        // This also guards the decoder call below: size - r.pixOffset is unsigned and would wrap
        // for a shorter block.
        ASSERT_GT(size, r.pixOffset + 4);
        uint32_t flags = le16(p + 4) | le16(p + 6) << 16;
        EXPECT_EQ(flags & 0xFF, r.format) << r.id;
        EXPECT_EQ((flags >> 16) & 0x3F, 1u) << r.id;  // packed
        EXPECT_EQ(le16(p + 8), r.w);
        EXPECT_EQ(le16(p + 10), r.h);
        EXPECT_EQ(le16(p + 32), r.palOffset);
        EXPECT_EQ(le16(p + 34), r.pixOffset);
        uint32_t stride = le16(p + 24);
        EXPECT_EQ(stride, r.w * (r.format == 4 ? 1 : 3));
        // Room for exactly one picture: 640 * 480 = 307200 bytes in format 4, 1920 * 480 = 921600
        // in format 2. The decoder must return that same count, so a block that unpacks to less
        // fails.
        std::vector<uint8_t> pixels(stride * r.h);
        EXPECT_EQ(LzhDecodeBlock(p + r.pixOffset, size - r.pixOffset, pixels.data(), static_cast<uint32_t>(pixels.size())),
                  pixels.size())
            << r.id;
    }
    // Starts at 1 so that the expected 0 must have been written by the failed lookup.
    uint32_t size = 1;
    EXPECT_EQ(GetBinaryResource(137, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
