// The choice menu through the real nested loop: recorded input frame by frame as the loop's input
// poll, on the scripted clock; the loop ends on a pick, on WM_QUIT and on an exit request.
#include <gtest/gtest.h>

#include <vector>

#include "display/dxg.h"
#include "display/frame_timer.h"
#include "display/input_state.h"
#include "engine/branch.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "platform/message_queue.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"
#include "tests/support/event_builder.h"
#include "tests/support/frame_driver.h"

using namespace evb;

namespace {

struct Step {
    int x, y;
    uint32_t pressed;
    bool exit = false;
};
std::vector<Step> g_steps;
size_t g_step = 0;

// The input poll of each frame plays the next recorded step; past the end the loop is asked to quit.
uint32_t PlayInput() {
    if (g_step >= g_steps.size()) {
        PostQuitMessage(0);
        g_Input.pressed = 0;
        return 0;
    }
    const Step& s = g_steps[g_step++];
    g_Input.x = s.x;
    g_Input.y = s.y;
    g_Input.previous = g_Input.current;
    g_Input.pressed = s.pressed;
    if (s.exit) AppExit(0);
    ClockAdvance(17);
    return 0;
}
int64_t Proc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

class MenuLoopTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClockUseScripted(100000);
        ResetFrameTimerForTest();
        MessageQueueResetForTest();
        g_hWnd = MessageQueueRegisterWindow(Proc);
        g_bDxgActive = 1;
        g_bDxgReady = 1;
        g_steps.clear();
        g_step = 0;
        m_previousLoop = SetLoopCalls(LOOPCALLS{PlayInput, nullptr, [](uint32_t) {}, nullptr, nullptr});
        GAMEMAINHOOKS hooks{};
        hooks.lpfnLocalRun = LocalRun;
        m_previousMain = SetGameMainHooks(hooks);
    }
    void TearDown() override {
        SetGameMainHooks(m_previousMain);
        SetLoopCalls(m_previousLoop);
        g_bDxgActive = 0;
        g_bDxgReady = 0;
        g_hWnd = 0;
        MessageQueueResetForTest();
        ResetFrameTimerForTest();
        ClockUseReal();
        g_Input = INPUTSTATE{};
        EngineTest::TearDown();
    }
    void StartChoice() {
        Seq s;
        s << BranchBegin(0x1000);
        for (uint8_t k = 0; k < 3; ++k) s << ChoiceArm(k, k) << Comment();
        s << BranchEnd(0x1000);
        ASSERT_EQ(Load(TrailGame().AddEvent(1, Plain(s))), 1);
        driver.StartMainEvent(1);
        g_lpMainTask->dwState = TASKST_EVENT;
        GetAction(ACTST_CURSOR);
    }
    LOOPCALLS m_previousLoop{};
    GAMEMAINHOOKS m_previousMain{};
};

TEST_F(MenuLoopTest, APickEndsTheLoopInItsFrame) {
    StartChoice();
    g_steps = {{0, 0, 0}, {320, 216, 0}, {320, 216, INPUT_DECIDE}, {320, 264, INPUT_DECIDE}};
    EXPECT_EQ(SelectBranchItem(), 1u);
    EXPECT_EQ(g_step, 3u);  // no frame after the pick
    EXPECT_EQ(FindAction(ACTST_TEXTWINDOW), nullptr);
}

TEST_F(MenuLoopTest, QuitAndExitRequestsEndTheLoop) {
    StartChoice();
    g_steps = {{320, 216, 0}};  // then WM_QUIT: the loop ends and leaves it for the main loop
    EXPECT_EQ(SelectBranchItem(), 1u);
    WindowMessage msg{};
    EXPECT_TRUE(PeekWindowMessage(&msg, 0, WM_QUIT, WM_QUIT, PEEK_REMOVE));

    TearDown();
    SetUp();
    StartChoice();
    g_steps = {{0, 0, 0}, {0, 0, 0, true}, {320, 216, INPUT_DECIDE}};
    EXPECT_EQ(SelectBranchItem(), BRANCH_NONE);
    EXPECT_EQ(g_step, 2u);
    EXPECT_NE(g_dwAppExit.load(), 0u);
}

}  // namespace
