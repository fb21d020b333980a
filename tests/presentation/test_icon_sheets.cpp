// The message text's icon sheets in their picture slots: recoloured from a screen composition's
// colour pairs, fitted once per change of composition, and never leaking a surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gamedata/gamefile.h"
#include "presentation/message_layout.h"
#include "presentation/message_page.h"
#include "presentation/picture_slot.h"
#include "presentation/scrn_record.h"
#include "tests/presentation/picture_fixture.h"
#include "tests/support/gamefile_builder.h"

namespace {

constexpr uint32_t kSheet = 2;  // the sheet of font code 2
constexpr PICTURE_HANDLE kSheetSlot = 0x82000007u + kSheet;

// A composition record whose colour pair k is text (r + k, 0x40, b + k), shadow (b, 0x50, r), as red,
// green, blue.
gamefile::Bytes Composition(uint8_t r, uint8_t b) {
    gamefile::Bytes rec(728, 0);
    gamefile::PutU32(rec, 0, 1);
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t text = static_cast<uint32_t>(r + k) | 0x40u << 8 | static_cast<uint32_t>(b + k) << 16;
        const uint32_t shadow = b | 0x50u << 8 | static_cast<uint32_t>(r) << 16;
        gamefile::PutU32(rec, 116 + 8 * k, text);
        gamefile::PutU32(rec, 120 + 8 * k, shadow);
    }
    return rec;
}

class IconSheetTest : public PictureFixture {
protected:
    void SetUp() override {
        Build(32);
        FreePictureSlots();
        FreeGameFileData();
        gamefile::Builder()
            .FileNames({"a.bmp"})
            .Block(gamefile::kBlockScreens, gamefile::ArrayBlock(728, {Composition(0x10, 0xA0), Composition(0x20, 0xB0)}))
            .WriteTo(m_gamePath);
        ASSERT_EQ(LoadGameFileData(m_gamePath.c_str()), 1);
        ASSERT_EQ(CreatePictureSlots(), 1);
        ASSERT_EQ(InitMessageBuffers(), 1);
        ClearMessageBuffers();
    }
    void TearDown() override {
        FreeMessageBuffers();
        PictureFixture::TearDown();
    }
    static std::vector<uint8_t> Table() {
        const CDIB& d = g_IconSheets[kSheet];
        return std::vector<uint8_t>(d.lpImage + 54, d.lpImage + 54 + 4 * 256);
    }
};

TEST_F(IconSheetTest, ACompositionRecoloursEntriesOneToTwentyFour) {
    const std::vector<uint8_t> before = Table();
    PrepareIconSheets(0, 1u << kSheet);
    PICTURE_SLOT* slot = GetPictureSlot(kSheetSlot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->flags, PICFLAG_BASE);
    ASSERT_NE(slot->base, nullptr);
    EXPECT_EQ(LiveAdded(), 1u);
    const std::vector<uint8_t> after = Table();
    for (uint32_t k = 0; k < 12; ++k) {
        // Stored as blue, green, red, 0.
        EXPECT_EQ((std::vector<uint8_t>(after.begin() + 4 * (2 * k + 1), after.begin() + 4 * (2 * k + 3))),
                  (std::vector<uint8_t>{static_cast<uint8_t>(0xA0 + k), 0x40, static_cast<uint8_t>(0x10 + k), 0, 0x10,
                                        0x50, 0xA0, 0}))
            << k;
    }
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 4, before.begin())) << "entry 0 is untouched";
    EXPECT_TRUE(std::equal(after.begin() + 4 * 25, after.end(), before.begin() + 4 * 25)) << "entries 25-255";
    // Other sheets were not asked for.
    EXPECT_EQ(GetPictureSlot(kSheetSlot + 1)->flags, 0u);
}

TEST_F(IconSheetTest, TheSheetIsFittedOncePerChangeWithoutLeaking) {
    PrepareIconSheets(0, 1u << kSheet);
    PICTURE_SLOT* slot = GetPictureSlot(kSheetSlot);
    const std::vector<uint8_t> first = Table();
    // The same composition again: the slot is not freed and fitted again.
    DisplaySurface* const made = slot->base;
    slot->handle = 0x1234;
    PrepareIconSheets(0, 1u << kSheet);
    EXPECT_EQ(slot->handle, 0x1234u);
    EXPECT_EQ(slot->base, made);
    EXPECT_EQ(Table(), first);
    EXPECT_EQ(LiveAdded(), 1u);
    // Alternating compositions refit each time, freeing the previous surface first.
    for (int i = 0; i < 4; ++i) {
        PrepareIconSheets(1 - i % 2, 1u << kSheet);
        EXPECT_EQ(slot->flags, PICFLAG_BASE) << i;
        EXPECT_EQ(LiveAdded(), 1u) << i;
        EXPECT_EQ(Table()[4] == first[4], i % 2 == 1) << i;
    }
    // A slot that already holds a picture is left alone.
    const std::vector<uint8_t> held = Table();
    RecolourIconSheet(&g_IconSheets[kSheet], slot, GetScrnRecord(0));
    EXPECT_EQ(Table(), held);
    // A release of display data forgets the applied colours: the next draw fits again.
    FreePictureSlots();
    ASSERT_EQ(CreatePictureSlots(), 1);
    InvalidateIconSheetColours();
    PrepareIconSheets(1, 1u << kSheet);
    EXPECT_EQ(GetPictureSlot(kSheetSlot)->flags, PICFLAG_BASE);
    EXPECT_EQ(LiveAdded(), 1u);
}

}  // namespace
