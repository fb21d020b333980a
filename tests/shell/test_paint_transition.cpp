// The paint message during a screen transition or a prepared scene change shows the back buffer as
// the transition left it, never the ordering table.
#include <gtest/gtest.h>

#include "display/ordering_table.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "platform/message_queue.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "shell/shell_state.h"
#include "tests/support/display_fixture.h"

namespace {

class PaintTest : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        MessageQueueResetForTest();
        ResetAppExitForTest();
        InstallAppExitHooks();
        g_hWnd = MessageQueueRegisterWindow(MainWndProc);
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        SelectMainTask();
        g_byInputMode = 0;
        g_bCursorUpdated = 0;
    }
    void TearDown() override {
        SetAppExitHooks(APPEXITHOOKS{});
        MessageQueueResetForTest();
        g_hWnd = 0;
        FreeTaskBuffers();
        ResetAppExitForTest();
        GetPlayData()->dwPlayMode = PLAYMODE_NORMAL;
        DisplayFixture::TearDown();
    }
};

TEST_F(PaintTest, DuringATransitionThePaintShowsTheBackBufferAsItStands) {
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    const uint32_t frame = PixelOf(0x336699);
    for (uint32_t mode : {PLAYMODE_NORMAL, PLAYMODE_TRANSITION, PLAYMODE_SCENEPREP, PLAYMODE_INPUTSCREEN}) {
        FillSurfaceRect(g_lpDDSBack, nullptr, frame);
        ClearOTag(g_OrderTable, OT_SLOTS);  // as after a capture: nothing in the table
        GetPlayData()->dwPlayMode = mode;
        SendWindowMessage(g_hWnd, WM_PAINT, 0, 0);
        const bool bTransition = mode == PLAYMODE_TRANSITION || mode == PLAYMODE_SCENEPREP;
        EXPECT_EQ(BackPixel(10, 10) & 0xFFFFFF, bTransition ? frame : 0u) << mode;
    }
}

}  // namespace
