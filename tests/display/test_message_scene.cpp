// A typed-out message page drawn through the real renderer and text layer at 32 bpp and 5-6-5:
// every text pixel lies in its run's cell row, and both formats agree on which pixels are lit.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "display/ordering_table.h"
#include "presentation/action.h"
#include "presentation/message_layout.h"
#include "presentation/message_page.h"
#include "shell/fonts.h"
#include "tests/support/display_fixture.h"
#include "tests/support/iconv_ref.h"

namespace {

void NoSound(int) {}

class MessageSceneTest : public DisplayFixture {
protected:
    void SetUp() override {}
    QImage Render(uint32_t depth, MSGPAGE** lpPage) {
        BuildDisplay(depth);
        static RENDERHOOKS hooks;
        hooks = GetDefaultRenderHooks();
        hooks.lpfnGetFontRow = GetFontRow;
        SetRenderHooks(&hooks);
        if (!g_FontTable[2].hFont) CreateFonts();
        if (!g_PrimBuffer.lpMemory) EXPECT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        if (!g_Backlog.lpBase) {
            EXPECT_EQ(CreateActionPool(), 1);
            EXPECT_EQ(InitMessageBuffers(), 1);
        }
        ClearMessageBuffers();
        g_lpfnMessageSound = NoSound;
        const std::string text = IconvUtf8ToCp936("消息文字，逐字显示。\\A\r\n第二行 Text\\.$X[3]$X[12]\r\n三") ;
        const MSGRECT window{8, 30, 632, 450};
        const uint8_t colours[8] = {255, 240, 200, 0, 20, 20, 60, 0};
        LayoutMessage(text.c_str(), &window, 1, 2, 0, 0, 0, 0xFFFFFFFFu, colours, 0);
        MSGPAGE* page = GetBacklogPage(0);
        *lpPage = page;
        // Typed out up to the middle of the second line.
        for (int i = 0; i < 16 * 14; ++i) AdvanceMessagePage(page);
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&g_PrimBuffer);
        DrawMessagePage(page, &window, 1, nullptr, -1);
        SetView(0, 0, 640, 480);
        DrawOTagAndPresent(g_OrderTable);
        QImage img = DisplayWindowImage(m_window)->copy();
        TearDown();
        return img;
    }
};

TEST_F(MessageSceneTest, ATypedPageDrawsItsRunsInTheirRows) {
    MSGPAGE* page = nullptr;
    const QImage a = Render(32, &page);
    const QImage b = Render(16, &page);
    a.save("/tmp/message_scene_32.png");
    b.save("/tmp/message_scene_565.png");
    ASSERT_EQ(a.size(), QSize(640, 480));
    // Rows of the laid-out lines: 30 + 24 k, k = 0..2, one pixel of outline around.
    int lit = 0, differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool la = (a.pixel(x, y) & 0xFFFFFF) != 0, lb = (b.pixel(x, y) & 0xFFFFFF) != 0;
            lit += la;
            differ += la != lb;
            if (!la) continue;
            EXPECT_GE(y, 30 - 1);
            EXPECT_LT(y, 30 + 2 * 24 + 1) << "below the revealed lines at " << x;  // the third line is hidden
            EXPECT_GE(x, 8 - 1);
        }
    EXPECT_GT(lit, 500);
    EXPECT_EQ(differ, 0);
    ASSERT_NE(page, nullptr);
}

}  // namespace
