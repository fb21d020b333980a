/*
 * Stands up the global display, game data and picture-slot pools that picture tests run on. Build
 * reads the live-surface baseline while no slot exists yet, then SetNames writes a game file and
 * makes the pools from it, and the loader starts last. TearDown unwinds in the opposite order and
 * compares the surface count with the baseline once the slots are gone.
 */
#include "tests/presentation/picture_fixture.h"

#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/folders.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "presentation/async_load.h"
#include "presentation/picture_slot.h"
#include "tests/support/gamefile_builder.h"

void PictureFixture::Build(uint32_t depth, const std::vector<std::string>& names, bool bThread) {
    BuildDisplay(depth);
    m_dwBaseLive = Live();
    m_bracket = new FakeBracket();
    m_boxes = new MessageBoxRecorder();
    ResetAppExitForTest();
    std::string base = m_tree.Internal("") + "\\";
    SetBaseDirectory(base.c_str());
    SetNames(names);
    ASSERT_EQ(bThread ? AsyncLoad_Init() : AsyncLoad_InitWithoutThread(), 1);
    m_bBuilt = true;
}

void PictureFixture::SetNames(const std::vector<std::string>& names) {
    FreePictureSlots();
    FreeGameFileData();
    m_gamePath = m_tree.Host("game.mvr");
    gamefile::Builder().FileNames(names).WriteTo(m_gamePath);
    // A test may call SetNames again after Build. The flag keeps the work buffers across such
    // calls, while the slots and game data are freed and made anew.
    if (!m_bWorkBuffers) {
        ASSERT_EQ(CreateWorkBuffers(), 1);
        m_bWorkBuffers = true;
    }
    ASSERT_EQ(LoadGameFileData(m_gamePath.c_str()), 1);
    ASSERT_EQ(CreatePictureSlots(), 1);
}

void PictureFixture::TearDown() {
    if (m_bBuilt) {
        AsyncLoad_Release();
        FreePictureSlots();
        EXPECT_EQ(Live(), m_dwBaseLive) << "a surface outlived its slot";
        FreeGameFileData();
        FreeWorkBuffers();
        m_bWorkBuffers = false;
        SetLoaderSteps(GetDefaultLoaderSteps());
        delete m_boxes;
        delete m_bracket;
        m_boxes = nullptr;
        m_bracket = nullptr;
        ResetAppExitForTest();
        m_bBuilt = false;
    }
    DisplayFixture::TearDown();
}

// Without a display there is nothing to count, so the result is 0.
uint32_t PictureFixture::Live() const { return g_lpDD ? DisplayObjectLiveSurfaces(g_lpDD) : 0; }

uint32_t PictureFixture::BasePixel(PICTURE_SLOT* lpSlot, int x, int y) const {
    return GetPixel(lpSlot->base, x, y);
}
