// What the shell installs for the lower folders at start-up: each call reaches the shell's state or
// the real function, not the harmless default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/dxg.h"
#include "display/input_state.h"
#include "display/input_sysvalues.h"
#include "display/render_hooks.h"
#include "engine/engine_hooks.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/param_ops.h"
#include "gamedata/records.h"
#include "platform/qt_app.h"
#include "presentation/action.h"
#include "presentation/chr_view.h"
#include "presentation/standins.h"
#include "shell/command_line.h"
#include "shell/debug_window.h"
#include "shell/fonts.h"
#include "shell/shell_state.h"
#include "shell/subsystem_hooks.h"

namespace {

// Installs the shell's hooks for one test and puts the previous ones back afterwards.
class SubsystemHooksTest : public ::testing::Test {
protected:
    // The previous hooks must be saved before InstallSubsystemHooks, or TearDown would put the
    // shell's own hooks back. Passing null to SetRenderHooks and Dxg_SetAppHooks returns the table
    // in force, so one call both reads and clears it.
    void SetUp() override {
        ResetAppExitForTest();
        m_data = g_GameDataHooks;
        m_ops = g_ParamOpHooks;
        m_engine = g_EngineHooks;
        m_render = SetRenderHooks(nullptr);
        m_display = Dxg_SetAppHooks(nullptr);
        InstallSubsystemHooks();
    }
    // The fonts go first, while the shell's hooks are still in place. Input and system value hooks
    // were not saved, so they return to empty tables rather than to earlier ones.
    void TearDown() override {
        DeleteFonts();
        SetGameDataHooks(m_data);
        SetParamOpHooks(m_ops);
        SetEngineHooks(m_engine);
        SetRenderHooks(m_render);
        Dxg_SetAppHooks(m_display);
        SetInputHooks(INPUTHOOKS{});
        SetSystemValueHooks(SYSVALUEHOOKS{});
        // A test may have pointed this at its own vector, which is gone by now, so the pointer and
        // the size are cleared together.
        g_lpGameFileImage = nullptr;
        g_dwGameFileImageSize = 0;
        g_bTextSkip = 0;
        g_bCursorUpdated = 0;
        ResetAppExitForTest();
    }

private:
    GAMEDATAHOOKS m_data{};
    PARAMOPHOOKS m_ops{};
    ENGINEHOOKS m_engine{};
    const RENDERHOOKS* m_render = nullptr;
    const DXGAPPHOOKS* m_display = nullptr;
};

// The font hook is asked before the fonts exist, while they exist and after they are deleted; only
// the middle phase may answer 1. The exit hooks are then checked against the shell's own counter.
TEST_F(SubsystemHooksTest, RendererReadsTheFontTableAndRequestsTheProgramExit) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(QtEnsureApplication());
    const RENDERHOOKS& hooks = GetRenderHooks();
    FONTROWINFO row{};
    EXPECT_EQ(hooks.lpfnGetFontRow(0, &row), 0);  // no fonts yet
    ASSERT_EQ(CreateFonts(), 1);
    EXPECT_NE(g_hMainFont, nullptr);
    // The cell is twice the half width in every row, as in 6 and 12 or 48 and 96.
    const struct {
        uint32_t half, cell;
    } rows[FONTTABLE_ROWS] = {{6, 12}, {8, 16}, {12, 24}, {16, 36}, {24, 48}, {36, 72}, {48, 96}};
    for (uint32_t i = 0; i < FONTTABLE_ROWS; ++i) {
        // A cleared row keeps values left by the previous index from passing for this one.
        row = FONTROWINFO{};
        ASSERT_EQ(hooks.lpfnGetFontRow(i, &row), 1) << i;
        EXPECT_EQ(row.hFont, g_FontTable[i].hFont) << i;
        EXPECT_EQ(row.dwHalfWidth, rows[i].half) << i;
        EXPECT_EQ(row.dwCell, rows[i].cell) << i;
    }
    // Index 7 is the first past the table. 0xFFFFFFFF is -1 as an unsigned number and would slip
    // through a signed comparison with the upper bound.
    EXPECT_EQ(hooks.lpfnGetFontRow(7, &row), 0);
    EXPECT_EQ(hooks.lpfnGetFontRow(0xFFFFFFFFu, &row), 0);
    DeleteFonts();
    EXPECT_EQ(hooks.lpfnGetFontRow(2, &row), 0);
    DeleteFonts();  // twice is harmless

    EXPECT_EQ(hooks.lpfnAppExit(0), 1u);
    EXPECT_EQ(g_dwAppExit.load(), 1u);
    // Requests are counted in the low half of the word and closes in the high half. Adding 0x10000
    // imitates one close, and the hook must return the whole word, 0x10001, not just the request
    // count.
    g_dwAppExit.fetch_add(0x10000);
    EXPECT_EQ(hooks.lpfnGetAppExit(), 0x10001u);
}

TEST_F(SubsystemHooksTest, GameDataReachesConditionsAndComputedValues) {
    // No conditions all hold; the default hook would fail them.
    EXPECT_EQ(g_GameDataHooks.CheckConditions(nullptr, 0, -1, nullptr, 0), 1);
    // The title variable comes from the header that the shell keeps.
    std::vector<uint8_t> image(sizeof(GAMEFILEHEADER) + 16, 0);
    // Only the seven letters are copied; the zero-filled image supplies the terminator.
    std::memcpy(image.data() + offsetof(GAMEFILEHEADER, szTitle), "fixture", 7);
    g_lpGameFileImage = image.data();
    g_dwGameFileImageSize = static_cast<uint32_t>(image.size());
    char slot[PARAM_STRING_SLOT];
    // The filler shows whether the slot was written: a variable that is not updated leaves 'x' in
    // the first byte.
    std::memset(slot, 'x', sizeof slot);
    ASSERT_NE(g_GameDataHooks.UpdateSystemVariable, nullptr);
    g_GameDataHooks.UpdateSystemVariable(SYSVAR_BASE + 60, slot, sizeof slot);
    EXPECT_STREQ(slot, "fixture");
    // A header too short for its title gives none: the slot stays.
    g_dwGameFileImageSize = offsetof(GAMEFILEHEADER, szTitle) + 8;
    std::memset(slot, 'x', sizeof slot);
    g_GameDataHooks.UpdateSystemVariable(SYSVAR_BASE + 60, slot, sizeof slot);
    EXPECT_EQ(slot[0], 'x');
    EXPECT_NE(g_GameDataHooks.UpdateSpecialVariable, nullptr);
    // Freeing the game data takes the task buffers with it.
    ASSERT_EQ(CreateTaskBuffers(), 1);
    InitTasks();
    // The pointer must be set here, or the null check after FreeGameFileData would prove nothing.
    ASSERT_NE(g_lpMainTask, nullptr);
    FreeGameFileData();
    EXPECT_EQ(g_lpMainTask, nullptr);
    EXPECT_EQ(g_ParamOpHooks.GetEvtString, &GetEvtString);
}

TEST_F(SubsystemHooksTest, GameDataFindsACharactersDisplayWorkAndResetsTheStatuses) {
    EXPECT_EQ(g_GameDataHooks.ResetChrStatuses, &ResetChrStatuses);
    ASSERT_NE(g_GameDataHooks.FindAction, nullptr);
    ASSERT_EQ(CreateActionPool(), 1);
    // The character number is written through the ACTCHARACTER view of the same memory. FindAction
    // must then return the address 144 bytes into the action, not its start, and null for number
    // 8, which no action carries.
    ACTION* a = CreateAction(ACTST_CHARACTER);
    reinterpret_cast<ACTCHARACTER*>(a)->nCharacter = 7;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g_GameDataHooks.FindAction(GDACTION_CHARACTER, 7)),
              reinterpret_cast<uint8_t*>(a) + 144);
    EXPECT_EQ(g_GameDataHooks.FindAction(GDACTION_CHARACTER, 8), nullptr);
    FreeActionPool();
}

// The cursor and text-skip hooks are checked by their effect on the shell's flags. For the other
// three it is enough that the table holds the address of the real function.
TEST_F(SubsystemHooksTest, InputAndEngineReachTheShell) {
    g_bCursorUpdated = 0;
    UpdateCursor();
    EXPECT_EQ(g_bCursorUpdated, 1);
    EngineSetTextSkip(1);
    EXPECT_EQ(g_bTextSkip, 1);
    EngineSetTextSkip(0);
    EXPECT_EQ(g_bTextSkip, 0);
    EXPECT_EQ(g_EngineHooks.lpfnUpdateInput, &UpdateInput);
    EXPECT_EQ(g_EngineHooks.lpfnIsKeyPressed, &IsKeyPressed);
    EXPECT_EQ(g_EngineHooks.lpfnLimitDebugWindowText, &LimitDebugWindowText);
}

}  // namespace
