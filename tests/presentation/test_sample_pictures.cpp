// The sample game's pictures through the real loader thread and the renderer, offscreen: the
// background and the two keyed pictures are drawn by sprites and compared, pixel by pixel, with
// Qt's own reading of the same files.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "display/ordering_table.h"
#include "display/render_hooks.h"
#include "engine/buffered_data.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "platform/host_path.h"
#include "presentation/async_load.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_slot.h"
#include "tests/presentation/picture_fixture.h"

namespace {

// Loads the sample game over a picture fixture and holds what the engine makes of it against a
// second reading. SetUp loads the game file, sets the base directory, makes the picture slots and
// installs the render hooks; Draw then puts one slot's picture on the back buffer as a sprite. The
// first test acquires and draws three pictures and counts the pixels that differ from an image
// built with QImage. The second compares the loaded transition masks with the picture list from
// the support header.
class SamplePictures : public PictureFixture {
protected:
    void SetUp() override {
        Build(32, {}, true);
        FreePictureSlots();
        FreeGameFileData();
        const std::string dir = std::string(PLAYER_SOURCE_DIR) + "/samples";
        ASSERT_EQ(LoadGameFileData((dir + "/sample.mvr").c_str()), 1);
        std::string internal;
        ASSERT_TRUE(HostPathToInternal(dir.c_str(), &internal));
        SetBaseDirectory((internal + "\\").c_str());
        ASSERT_EQ(CreatePictureSlots(), 1);
        // Static, because SetRenderHooks is handed the address: a local object would be gone once
        // SetUp returns, before the test draws.
        static RENDERHOOKS hooks = GetDefaultRenderHooks();
        hooks.lpfnGetSlotSurfaces = GetSlotSurfaces;
        SetRenderHooks(&hooks);
    }
    void Draw(uint32_t handle, int x, int y) {
        SPRITEPRIM p{};
        p.head.byType = PRIM_SPRITE;
        p.nX = static_cast<int16_t>(x);
        p.nY = static_cast<int16_t>(y);
        p.byAlpha = 255;
        p.lpSlot = GetPictureSlot(handle);
        DrawPrimSprite(&p);
    }
};

TEST_F(SamplePictures, TheyShowAsTheirFilesSay) {
    const std::string dir = std::string(PLAYER_SOURCE_DIR) + "/samples/";
    struct Pic {
        uint32_t handle;
        const char* file;
        int x, y;
        bool bIndexKey;  // 8 bits: index 0 is the key; 24 bits: black
    } pics[] = {{0, "Bgd/sample_bg.bmp", 0, 0, true},
                {1, "Picture/sample_heart.bmp", 100, 120, true},
                {2, "Picture/sample_star.bmp", 400, 200, false}};
    {
        FrameLockScope frame;
        // The pictures are drawn in array order, so the heart and the star lie over the
        // background; the expected image below is painted in the same order.
        for (const Pic& p : pics) AcquirePicture(GetPictureSlot(p.handle), p.handle, PICFLAG_BASE, 1);
        for (const Pic& p : pics) Draw(p.handle, p.x, p.y);
    }
    QImage expect(640, 480, QImage::Format_RGB32);
    for (const Pic& p : pics) {
        QImage img(QString::fromStdString(dir + p.file));
        ASSERT_FALSE(img.isNull()) << p.file;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // A picture that Qt reads as Indexed8 is keyed by index, so a black entry other
                // than 0 still counts as drawn. Otherwise the high byte is masked off first:
                // opaque black 0xFF000000 becomes 0 and is left out.
                bool key = p.bIndexKey && img.format() == QImage::Format_Indexed8 ? img.pixelIndex(x, y) == 0
                                                                                  : (img.pixel(x, y) & 0xFFFFFF) == 0;
                if (!key) expect.setPixel(p.x + x, p.y + y, img.pixel(x, y));
            }
    }
    // Mismatches are counted so that a wrong picture gives one failure, not up to 307200.
    int bad = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (DisplayPixelToRgb32(g_ddsdBackBuffer.pixelFormat, BackPixel(x, y)) != (expect.pixel(x, y) & 0xFFFFFF))
                ++bad;
    EXPECT_EQ(bad, 0);
    SetRenderHooks(nullptr);
}

}  // namespace

#include "tests/support/sample_pictures.h"

namespace {

// The sample's transition masks load at game start as the palette indices of their top-left 64 x 64
// pixels, whichever reader they need.
TEST_F(SamplePictures, TheMasksHoldTheirPicturesIndices) {
    LoadTransitionMasks();
    uint32_t n = 0;
    for (const SAMPLEPICTURE& pic : MakeSamplePictures()) {
        if (!pic.bMask) continue;
        ASSERT_EQ(pic.nBits, 8u) << pic.strName;
        // n advances for mask pictures alone, so mask numbers follow their order in the list.
        const uint8_t* mask = GetTransitionMask(n++);
        ASSERT_NE(mask, nullptr);
        int bad = 0;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                // The mask has a stride of 64, the picture one of nWidth: for a picture 48 wide, x
                // 2 and y 1 compare mask[66] with rows[50]. Positions beyond a smaller picture
                // must be 0.
                const uint8_t want = x < pic.nWidth && y < pic.nHeight ? pic.rows[y * pic.nWidth + x] : 0;
                bad += mask[y * 64 + x] != want;
            }
        EXPECT_EQ(bad, 0) << pic.strName;
        // A mask of one repeated value fails here, even if it equals its picture.
        EXPECT_NE(std::count(mask, mask + TRANSITION_MASK_BYTES, mask[0]), TRANSITION_MASK_BYTES) << pic.strName;
    }
    EXPECT_GE(n, 3u);
    FreeTransitionMasks();
}

}  // namespace
