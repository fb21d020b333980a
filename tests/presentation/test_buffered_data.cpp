// The release of buffered pictures at the engine's boundaries: what a running display shows stays,
// everything else goes; a time check frees all; the system surfaces survive a display switch; the
// transition masks.
#include <gtest/gtest.h>

#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "engine/buffered_data.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/async_load.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_slot.h"
#include "shell/display_hooks.h"
#include "tests/presentation/picture_fixture.h"
#include "tests/support/frame_driver.h"
#include "tests/support/picture_files.h"

namespace {

// The display actions' marker of the test: a picture action marks the file number in its work.
void MarkFromWork(const ACTION* a, uint8_t* files, uint32_t dwFiles, uint8_t*, uint32_t) {
    // The file number is the first work byte. A number past the array is ignored, and actions in
    // states other than ACTST_PICTURE mark nothing.
    uint32_t n = a->abyWork[0];
    if (a->wState == ACTST_PICTURE && n < dwFiles) files[n] = 1;
}

// Loads real picture files into slots and keeps an action list beside them, so that
// OnBufferingDataFree can ask the marker which files the running actions still show.
class BufferedDataTest : public PictureFixture {
protected:
    void SetUp() override {
        Build(32, {"a.bmp", "b.bmp", "c.bmp"}, true);
        for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) m_tree.Write(n, picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        SetBufferedPictureMarker(MarkFromWork);
    }
    void TearDown() override {
        // The marker is global and is removed before the actions and their pool go.
        SetBufferedPictureMarker(nullptr);
        DeleteAllActions();
        FreeActionPool();
        for (int i = 0; i < 4; ++i) {
            // Releasing the surface leaves the global entry pointing at it, so the entry is
            // cleared as well.
            if (auto* s = GetSystemDisplaySurface(i)) SurfaceRelease(s);
            SetSystemSurface(i, nullptr);
        }
        PictureFixture::TearDown();
    }
    // The number is both the slot handle and the file id. The frame lock is held for the acquire
    // only and ends with the scope.
    void Show(uint32_t n) {
        FrameLockScope frame;
        AcquirePicture(GetPictureSlot(n), n, PICFLAG_BASE, 0);
    }
};

TEST_F(BufferedDataTest, ARunningDisplayKeepsItsPictureAtAnEventEnd) {
    for (uint32_t n = 0; n < 3; ++n) Show(n);
    // Picture 1 is kept through the marker alone; its use count is not raised by the test.
    ACTION* shown = CreateAction(ACTST_PICTURE);
    shown->abyWork[0] = 1;
    // Picture 2 has no action that marks it, so only the use count can keep it.
    GetPictureSlot(2)->uses = 1;  // still held by a display
    CreateAction(ACTST_EFFECT);
    GetPictureSlot(0x80000003)->flags = PICFLAG_BASE;  // a map sprite
    LogCapture log;
    OnBufferingDataFree(1, 1);
    EXPECT_EQ(GetPictureSlot(0)->base, nullptr);  // shown earlier and erased
    EXPECT_NE(GetPictureSlot(1)->base, nullptr);
    EXPECT_NE(GetPictureSlot(2)->base, nullptr);
    EXPECT_EQ(GetPictureSlot(0x80000003)->flags, 0u);
    EXPECT_EQ(log.Count("[WARNING]"), 0u);
    GetPictureSlot(2)->uses = 0;
}

TEST_F(BufferedDataTest, UnknownAndFreeRecordsAreNamedInTheLog) {
    ACTION* a = CreateAction(ACTST_TEXT);
    ACTION* b = CreateAction(ACTST_TEXT);
    // The records stay in the action list with altered states, so the walk over the list meets
    // both.
    a->wState = 999;
    b->wState = ACTST_NOT;
    LogCapture log;
    OnBufferingDataFree(0, 1);
    EXPECT_EQ(log.Count("Unknown Action State (999)"), 1u);
    EXPECT_EQ(log.Count("OnBufferingDataFree : ACTST_NOT"), 1u);
    // Valid states again before the teardown deletes the actions.
    a->wState = b->wState = ACTST_TEXT;
}

TEST_F(BufferedDataTest, ATimeCheckFreesEveryPictureAndTheyLoadAgain) {
    Show(0);
    // A use count kept a picture at the event end above; with 0 as the second argument even a
    // count of 3 does not.
    GetPictureSlot(0)->uses = 3;
    CheckDrawSurfaces();
    OnBufferingDataFree(1, 0);
    EXPECT_EQ(GetPictureSlot(0)->flags, 0u);
    EXPECT_EQ(GetSystemDisplaySurface(0), nullptr);
    Show(0);
    EXPECT_NE(GetPictureSlot(0)->base, nullptr);
}

TEST_F(BufferedDataTest, TheSystemSurfacesSurviveADisplaySwitch) {
    InstallDisplayHooks();
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    ASSERT_NE(GetSystemDisplaySurface(2), nullptr);
    FillSurfaceRect(GetSystemDisplaySurface(2), nullptr, 0x336699);  // a frozen snapshot
    Show(0);
    // The order matters: the contents are saved while the surfaces exist, then everything is
    // freed, the display switched and the surfaces made again.
    SaveSystemSurfaces();
    OnBufferingDataFree(0, 0);
    EXPECT_EQ(Dxg_ToggleFullscreen(), 0);  // nothing left alive from the old objects
    RestoreSystemSurface();
    ASSERT_NE(GetSystemDisplaySurface(2), nullptr);
    // The pixel is converted back from the display's format before it is compared with the fill
    // colour.
    EXPECT_EQ(DisplayPixelToRgb32(g_ddsdBackBuffer.pixelFormat, GetPixel(GetSystemDisplaySurface(2), 5, 7)), 0x336699u);
    EXPECT_EQ(Dxg_ToggleFullscreen(), 0);
    for (int i = 0; i < 4; ++i) {
        if (auto* s = GetSystemDisplaySurface(i)) SurfaceRelease(s);
        SetSystemSurface(i, nullptr);
    }
    // The live count is taken anew, after both switches and with the system surfaces released.
    m_dwBaseLive = Live();
    Dxg_SetAppHooks(nullptr);
}

TEST_F(BufferedDataTest, MasksOutsideTheEightGiveTheFirst) {
    EXPECT_EQ(GetTransitionMask(0), nullptr);
    LoadTransitionMasks();
    ASSERT_NE(GetTransitionMask(0), nullptr);
    EXPECT_EQ(GetTransitionMask(9), GetTransitionMask(0));
    // The masks lie one after another in a single block, so mask 7 starts seven mask sizes after
    // mask 0.
    EXPECT_EQ(GetTransitionMask(7), GetTransitionMask(0) + 7 * TRANSITION_MASK_BYTES);
    FreeTransitionMasks();
}

TEST_F(BufferedDataTest, ReleasingAnInterfaceClearsItsSlot) {
    DisplaySurface* s = Dxg_CreateSurface(2, 2, 0, 0x2840);
    // Counted with the surface alive, so its release must lower the count by exactly one.
    uint32_t live = Live();
    ReleaseComObject(&s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(Live(), live - 1);
    // The pointer is null by now, so this call has nothing to release; the next one passes no
    // pointer at all.
    ReleaseComObject(&s);
    ReleaseComObject(nullptr);
}

}  // namespace
