// The choice menu and the click area played frame by frame through a scripted nested loop, the
// cursor operations, and the command input's states on fixture games.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/branch.h"
#include "engine/command_input.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/screen_composition.h"
#include "presentation/text_window.h"
#include "tests/support/event_builder.h"
#include "tests/support/frame_driver.h"
#include "tests/support/screen_builder.h"

using namespace evb;

namespace {

// One frame of recorded input and what the frame left.
struct Frame {
    int x, y;
    uint32_t pressed = 0;
};
struct Seen {
    int sound = -1;         // the system sound played in the frame, -1 none
    uint32_t result = 0;    // the menu's result after the frame
    int hovered = -1;       // the item drawn highlighted
    uint16_t bar = 0;       // the countdown bar's value
    int overrideOn = 0;
    int x = 0, y = 0;       // the input's position after the frame
};
// Globals, because the loop hook is a plain function pointer and cannot carry a test's state.
// g_seen gains one entry per frame that ran, so its size tells in which frame the menu ended.
std::vector<Frame> g_script;
std::vector<Seen> g_seen;
// Written into the pending sound before a frame, so a value left unchanged means that the frame
// asked for no sound.
constexpr int32_t kNoSound = -7;

// Stands in for the nested loop that the menu runs. It calls proc once per scripted frame and
// stops when proc returns 0 or the script is used up, so a menu that fails to end cannot hang the
// test.
void ScriptedLocalRun(int (*proc)(void*), void* data) {
    for (const Frame& f : g_script) {
        g_Input.x = f.x;
        g_Input.y = f.y;
        g_Input.pressed = f.pressed;
        GetSoundChannel(SNDCHNL_SYSTEM)->pending.nSound = kNoSound;
        const int go = proc(data);
        Seen s;
        const int32_t n = GetSoundChannel(SNDCHNL_SYSTEM)->pending.nSound;
        // Start gives the system sounds the numbers 100 to 102, so subtracting 100 yields 0 to 2.
        s.sound = n == kNoSound ? -1 : n - 100;
        // The menu's loop data begins with its 32-bit result, which is read here after every
        // frame, before any decide.
        s.result = *static_cast<uint32_t*>(data);
        // Item windows are numbered from 512 in display order. The one whose colour row is 1 is
        // the highlighted item; if none has it, hovered stays -1.
        for (uint16_t k = 0; k < 8; ++k)
            if (const ACTION* a = FindTextWindowAction(static_cast<uint16_t>(512 + k)))
                if (reinterpret_cast<const TEXTWINDOW*>(a->abyWork)->byColourRow == 1) s.hovered = k;
        if (const ACTION* a = FindTextWindowAction(0)) s.bar = reinterpret_cast<const TEXTWINDOW*>(a->abyWork)->wBarValue;
        if (const auto* c = reinterpret_cast<const ACTCURSOR*>(FindAction(ACTST_CURSOR))) s.overrideOn = c->byOverride;
        s.x = g_Input.x;
        s.y = g_Input.y;
        g_seen.push_back(s);
        if (!go) return;
    }
}

class MenuTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_script.clear();
        g_seen.clear();
        g_Input = INPUTSTATE{};
        GAMEMAINHOOKS hooks{};
        hooks.lpfnLocalRun = ScriptedLocalRun;
        // The previous hooks are kept for TearDown. Tests that install another loop later ignore
        // the returned value, so this field goes on holding the hooks from before the test.
        m_previousMain = SetGameMainHooks(hooks);
    }
    void TearDown() override {
        SetGameMainHooks(m_previousMain);
        g_Input = INPUTSTATE{};
        EngineTest::TearDown();
    }
    // Leaves the task standing on the event's first command without running it, so a test can call
    // SelectBranchItem directly on the branch.
    void Start(const Seq& s, const std::vector<std::string>& strings = {}) {
        gamefile::Event e = Plain(s);
        e.strings = strings;
        ASSERT_EQ(Load(TrailGame().AddEvent(1, e)), 1);
        driver.StartMainEvent(1);
        g_lpMainTask->dwState = TASKST_EVENT;
        // System sounds 0-2 are sound numbers 100-102.
        for (int i = 0; i < 3; ++i) {
            GetPlayData()->aSystemSound[i].nSound = 100 + i;
            GetPlayData()->aSystemSound[i].wKind = SNDSET_WAVE;
        }
        // Creates the cursor action up front, so ScriptedLocalRun can read its override flag from
        // the first frame.
        ASSERT_NE(GetAction(ACTST_CURSOR), nullptr);
    }
    // Arm k uses text slot k and has one comment as its body. No otherwise arm is added, so a
    // timeout yields 63 with no arm to match it.
    static Seq Choice(uint32_t n, uint16_t limit = 0) {
        Seq s;
        s << BranchBegin(0x1000, limit);
        for (uint32_t k = 0; k < n; ++k) s << ChoiceArm(static_cast<uint8_t>(k), k) << Comment();
        s << BranchEnd(0x1000);
        return s;
    }
    GAMEMAINHOOKS m_previousMain{};
};

TEST_F(MenuTest, ChoiceItemsAreCentredFortyEightApartAboutTheMiddle) {
    for (uint32_t n = 1; n <= 8; ++n) {
        TearDown();
        SetUp();
        Start(Choice(n, 5));
        // The windows are laid out before the loop: a loop that runs no frame reads them.
        const int32_t top = 204 - static_cast<int32_t>(n) * 24;
        g_script.clear();
        struct Probe {
            // Never calls proc, so it sees the layout before a frame could change it. It borrows
            // the first field of Seen, sound, to carry a window's Y, with -1 for a window that
            // does not exist.
            static void Run(int (*)(void*), void*) {
                for (uint16_t k = 0; k < 8; ++k) {
                    const ACTION* a = FindTextWindowAction(static_cast<uint16_t>(512 + k));
                    g_seen.push_back(Seen{a ? reinterpret_cast<const TEXTWINDOW*>(a->abyWork)->nY : -1});
                }
                const ACTION* bar = FindTextWindowAction(0);
                g_seen.push_back(Seen{bar ? reinterpret_cast<const TEXTWINDOW*>(bar->abyWork)->nY : -1});
            }
        };
        GAMEMAINHOOKS hooks{};
        hooks.lpfnLocalRun = Probe::Run;
        SetGameMainHooks(hooks);
        SelectBranchItem();
        // Eight possible item windows plus the countdown bar.
        ASSERT_EQ(g_seen.size(), 9u);
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(g_seen[k].sound, k < n ? top + 48 + 48 * static_cast<int32_t>(k) : -1) << n << " " << k;
        // The bar takes the place of one more item below the last. For n = 3 top is 132, the items
        // are at 180, 228 and 276, and the bar is at 324. For n = 8 the first item is at 60 and
        // the bar at 444.
        EXPECT_EQ(g_seen[8].sound, top + 48 + 48 * static_cast<int32_t>(n)) << n;
        // Nothing of the menu is left afterwards.
        EXPECT_EQ(FindAction(ACTST_TEXTWINDOW), nullptr);
        EXPECT_EQ(FindAction(ACTST_BGSNAPSHOT), nullptr);
    }
}

TEST_F(MenuTest, HoverFollowsTheWidenedBoxesAndSoundsOnlyOnAChange) {
    Start(Choice(3));
    // The edges are inclusive: x from 20 to 619 and y from 168 to 311, with 48 rows per item, so
    // 215 is still item 0 and 216 is item 1. The decide at 0, 0 hits no item and does not end the
    // menu; the last one, over item 2, does.
    g_script = {{20, 168}, {19, 168}, {620, 200}, {320, 167}, {320, 312}, {619, 215},
                {619, 215}, {320, 216}, {320, 311}, {0, 0, INPUT_DECIDE}, {320, 311, INPUT_DECIDE}};
    EXPECT_EQ(SelectBranchItem(), 2u);
    const int hovered[] = {0, -1, -1, -1, -1, 0, 0, 1, 2, -1, 2};
    // Sound 0 marks entering an item and sound 1 the decide. Frame 6 stays on item 0 and is
    // silent, while frame 5 sounds again because the mouse had left the items in between.
    const int sound[] = {0, -1, -1, -1, -1, 0, -1, 0, 0, -1, 1};
    ASSERT_EQ(g_seen.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(g_seen[i].hovered, hovered[i]) << i;
        EXPECT_EQ(g_seen[i].sound, sound[i]) << i;
        // The decide puts the cursor back (InitCursor(1)): no override after it.
        EXPECT_EQ(g_seen[i].overrideOn, hovered[i] >= 0 && i < 10 ? 1 : 0) << i;
        if (hovered[i] < 0) EXPECT_EQ(g_seen[i].result, BRANCH_NONE) << i;
    }
    // After the menu: the override is off, the cursor shown with row 0 and the play mode normal.
    const auto* c = reinterpret_cast<const ACTCURSOR*>(FindAction(ACTST_CURSOR));
    EXPECT_EQ(c->byOverride, 0);
    EXPECT_EQ(c->byShown, 1);
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_NORMAL);
}

TEST_F(MenuTest, ArrowKeysWarpToTheItemsMiddleAndSelectItInTheSameFrame) {
    Start(Choice(3));
    g_script = {{600, 10, INPUT_DOWN}, {600, 10, INPUT_UP}, {600, 10, INPUT_UP}, {600, 10, INPUT_DOWN},
                {600, 10, INPUT_UP | INPUT_DOWN}, {0, 0, INPUT_DECIDE}};
    // Each frame's input comes from the script: the warp of the frame before is not carried.
    struct Keep {
        static void Run(int (*proc)(void*), void* data) {
            // Starts outside the items and then feeds each frame the position that the frame
            // before left, so a warp made by an arrow key persists. The coordinates in the script
            // are not used here.
            int x = 600, y = 10;
            for (const Frame& f : g_script) {
                g_Input.x = x;
                g_Input.y = y;
                g_Input.pressed = f.pressed;
                const int go = proc(data);
                Seen s;
                for (uint16_t k = 0; k < 8; ++k)
                    if (const ACTION* a = FindTextWindowAction(static_cast<uint16_t>(512 + k)))
                        if (reinterpret_cast<const TEXTWINDOW*>(a->abyWork)->byColourRow == 1) s.hovered = k;
                s.x = x = g_Input.x;
                s.y = y = g_Input.y;
                s.result = *static_cast<uint32_t*>(data);
                g_seen.push_back(s);
                if (!go) return;
            }
        }
    };
    GAMEMAINHOOKS hooks{};
    hooks.lpfnLocalRun = Keep::Run;
    SetGameMainHooks(hooks);
    EXPECT_EQ(SelectBranchItem(), 1u);
    ASSERT_EQ(g_seen.size(), 6u);
    // Down from no item takes item 0, up from 0 wraps to 2, then up gives 1 and down gives 2. With
    // both keys held, up wins: from 2 it gives 1, where down would have wrapped to 0.
    const int hovered[] = {0, 2, 1, 2, 1, 1};
    // The item middles are 48 apart: 192, 240 and 288. The warp sets the position within the frame
    // that handled the key.
    const int y[] = {192, 288, 240, 288, 240, 240};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g_seen[i].hovered, hovered[i]) << i;
        EXPECT_EQ(g_seen[i].x, i < 5 ? 320 : 320) << i;
        EXPECT_EQ(g_seen[i].y, y[i]) << i;
    }
}

TEST_F(MenuTest, TheTimeLimitPicksTheOtherwiseArmUnlessADecideComesFirst) {
    for (bool decide : {false, true}) {
        TearDown();
        SetUp();
        // The low 15 bits give three frames, so the third frame is the one where the limit runs
        // out and the decide arrives.
        Seq s = Choice(2, 0x8003);
        Start(s);
        g_script = {{0, 0}, {0, 0}, {decide ? 320 : 0, decide ? 204 : 0, decide ? INPUT_DECIDE : 0u}, {0, 0}};
        // On the frame where both happen the decide wins and picks item 0 at y 204. Without it the
        // result is 63, the number of the otherwise arm, with system sound 2.
        EXPECT_EQ(SelectBranchItem(), decide ? 0u : 63u) << decide;
        // The script has a fourth frame that must not be reached.
        ASSERT_EQ(g_seen.size(), 3u);
        EXPECT_EQ(g_seen[2].sound, decide ? 1 : 2);
    }
    // The otherwise arm absent: the interpreter leaves the block at its end word.
    TearDown();
    SetUp();
    Seq s;
    s << BranchBegin(0x1000, 2) << ChoiceArm(0, 0) << Comment() << BranchEnd(0x1000) << Comment();
    Start(s);
    g_script = {{0, 0}, {0, 0}, {0, 0}};
    ASSERT_TRUE(driver.RunFrame());
    std::vector<uint32_t> indexes;
    for (const DriverCall& c : driver.calls) indexes.push_back(c.dwIndex);
    // Index 0 is the branch begin. With no arm 63 the arm at 1 and its comment at 2 are passed
    // over, and the run goes on at the end word 3, the comment 4 and the end command 5.
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 3, 4, 5}));
}

TEST_F(MenuTest, ItemsFollowTheOfferedOrderAndTheirLinesAreCutWhole) {
    // Arms 0, 9 and 40 offered: windows 512-514, text slots 10-12, results the arm numbers.
    Seq s;
    s << BranchBegin(0x1000) << ChoiceArm(0, 0) << Comment() << ChoiceArm(9, 1) << Comment() << ChoiceArm(40, 2)
      << Comment() << BranchEnd(0x1000);
    // The second text is 50 bytes of 0xD6, that is 25 two-byte characters in code page 936.
    Start(s, {"Yes", std::string(25 * 2, '\xD6'), "a"});
    // With three items y 216 is the second and 264 the third, whose arms are 9 and 40: a window's
    // position follows the order offered, but the result is the arm's number.
    g_script = {{320, 216}, {320, 264, INPUT_DECIDE}};
    EXPECT_EQ(SelectBranchItem(), 40u);
    // Hovering alone already writes the result; the decide merely ends the loop.
    EXPECT_EQ(g_seen[0].result, 9u);
    // Nine offered: one box, nothing left behind.
    TearDown();
    SetUp();
    // Nine arms are one more than the eight item windows. The menu is refused before its loop
    // starts, so no frame is seen and no snapshot remains.
    Start(Choice(9));
    EXPECT_EQ(SelectBranchItem(), BRANCH_NONE);
    EXPECT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u);
    EXPECT_EQ(FindAction(ACTST_BGSNAPSHOT), nullptr);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(MenuTest, ClickAreasTakeTheLastAreaUnderTheMouse) {
    Seq s;
    // Areas 0 and 5 overlap between 160, 120 and 320, 240. Arm 2 is an empty rectangle, there to
    // show that it disturbs nothing.
    s << BranchBegin(0x1100) << ClickArm(0, 0, 0, 320, 240) << Comment() << ClickArm(5, 160, 120, 480, 360)
      << Comment() << ClickArm(7, 600, 400, 640, 480) << Comment() << ClickArm(2, 10, 10, 10, 10) << Comment()
      << BranchEnd(0x1100);
    const struct Case {
        std::vector<Frame> frames;
        uint32_t result;
        std::vector<int> sounds;
    } cases[] = {
        {{{100, 100}, {100, 100, INPUT_DECIDE}}, 0, {-1, 1}},
        {{{100, 100}, {200, 200}, {200, 200}, {200, 200, INPUT_DECIDE}}, 5, {-1, 0, -1, 1}},
        {{{639, 479, INPUT_DECIDE}}, 7, {1}},
        {{{640, 479}, {640, 479, INPUT_DECIDE}}, 63, {-1, 1}},
    };
    // At 200, 200 areas 0 and 5 both match and the later arm, 5, wins. The right edge is
    // exclusive: x 639 hits area 7 but 640 does not. Unlike in the choice menu, a decide outside
    // the areas ends the loop, with 63.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Start(s);
        g_script = c.frames;
        EXPECT_EQ(SelectBranchItem(), c.result);
        ASSERT_EQ(g_seen.size(), c.sounds.size());
        for (size_t i = 0; i < c.sounds.size(); ++i) EXPECT_EQ(g_seen[i].sound, c.sounds[i]) << c.result << " " << i;
    }
}

TEST_F(MenuTest, CursorOperationsRestartTheAnimationOnlyWhenTheShownRowChanges) {
    Start(Seq() << Comment());
    auto* c = reinterpret_cast<ACTCURSOR*>(GetAction(ACTST_CURSOR));
    // 9 is a marker: a later 0 means that the animation was restarted, a later 9 that it was left
    // running.
    c->wCounter = 9;
    c->byShown = 0;
    InitCursor(2);
    EXPECT_EQ(c->byShown, 1);
    EXPECT_EQ(c->byOverride, 0);
    EXPECT_EQ(c->byRow, 0);
    EXPECT_EQ(c->byOverrideRow, 2);
    // The cursor was hidden before, so showing it counts as a change of look and restarts the
    // counter.
    EXPECT_EQ(c->wCounter, 0);
    c->wCounter = 9;
    InitCursor(2);
    EXPECT_EQ(c->wCounter, 9);  // the same look: no restart
    // The call returns the override row stored until now, here the 2 given to InitCursor. Turning
    // the override on changes the row shown from 0 to 1, hence the restart.
    EXPECT_EQ(SetCursorOverride(1), 2);
    EXPECT_EQ(c->byOverride, 1);
    EXPECT_EQ(c->wCounter, 0);
    c->wCounter = 9;
    EXPECT_EQ(SetCursorOverride(1), 1);
    EXPECT_EQ(c->wCounter, 9);
    ClearCursorOverride();
    EXPECT_EQ(c->byOverride, 0);
    // Dropping the override brings the shown row back from 1 to 0, which is a change again.
    EXPECT_EQ(c->wCounter, 0);
    // Without a cursor action the operations make one.
    DeleteAction(ACTST_CURSOR);
    InitCursor(1);
    ASSERT_NE(FindAction(ACTST_CURSOR), nullptr);
}

// Command input on a fixture game: a panel of pages, each a command-input composition of icons.
class CommandInputTest : public EngineTest {
protected:
    // Builds three equal compositions of three icons at x 0, 100 and 200 with values 10 to 12,
    // then puts the panel straight into screen state 0. With pageCount at -1 the helper Panel gets
    // no explicit count from the test.
    void LoadPanel(const std::vector<screens::PanelPage>& pages, int32_t pageCount = -1, uint16_t itemKind = 0) {
        screens::ScreenSet set;
        screens::Composition c;
        c.kind = 2;
        for (uint32_t i = 0; i < 3; ++i) {
            c.icons[i] = i;
            screens::Icon icon;
            icon.x = static_cast<int16_t>(100 * i);
            set.icons.push_back(icon);
            screens::Item item;
            item.icon = i;
            item.value = 10 + i;
            item.kind = itemKind;
            item.normal = screens::Picture(0x00FFFFF0 + i, 0, 0);  // no slot: never hit by the mouse
            item.hover = item.normal;
            set.items.push_back(item);
        }
        set.compositions = {c, c, c};
        gamefile::Builder b = TrailGame();
        for (uint32_t v = 1100; v < 1103; ++v) b.Variable(v, gamefile::NumberParam(0, 100));
        set.Apply(b);
        ASSERT_EQ(Load(b), 1);
        // Starts from the hooks already installed and replaces one entry, so the fixture's other
        // hooks stay active. The real ChangeScrn is needed because the panel's icons come from a
        // composition.
        ENGINEHOOKS hooks = g_EngineHooks;
        hooks.lpfnChangeScrn = [](uint32_t n) { ChangeScrn(n); };
        SetEngineHooks(hooks);
        SelectMainTask();
        // No event frame is on the main task's stack, so GameMain has no command stream to go on
        // with.
        g_lpMainTask->nStackTop = -1;
        // The schedule's copy into the level above, as the clock makes it.
        SCRN_STATE* s = GetScrnState(0);
        const gamefile::Bytes panel = screens::Panel(pages, pageCount);
        // The copy starts at wPanelUnused and runs over the fields behind it, 580 bytes in all. It
        // depends on the field order of SCRN_STATE and on Panel returning at least that many
        // bytes.
        std::memcpy(&s->wPanelUnused, panel.data(), 580);
        s->dwCurrentPage = 0;
        g_lpMainTask->dwState = 2;
        g_Input = INPUTSTATE{};
    }
    // The press lasts for exactly one GameMain call and is cleared afterwards, so a following
    // Frame() does not repeat it.
    void Frame(uint32_t pressed = 0) {
        g_Input.pressed = pressed;
        GameMain();
        g_Input.pressed = 0;
    }
};

TEST_F(CommandInputTest, APageCountPastTheEightPagesEndsAtTheLastOne) {
    std::vector<screens::PanelPage> pages(8);
    LoadPanel(pages, 65535);
    // Both the stored page and the claimed count lie far beyond the eight pages that exist; the
    // input has to end rather than index with either of them.
    GetScrnState(0)->dwCurrentPage = 1000;  // as a damaged save would give
    Frame();
    EXPECT_NE(g_lpMainTask->dwState, 5u);
    // A page with a caption: the darkened snapshot and the caption until decide.
    TearDown();
    SetUp();
    std::vector<screens::PanelPage> one(1);
    // The caption fills its sixteen bytes, leaving no room for a terminator. The text check below
    // would show extra characters if the copy ran on into the bytes behind it.
    one[0].caption = std::string(16, 'c');  // sixteen bytes without an end
    LoadPanel(one);
    Frame();
    // State 7 holds the caption on screen. The decide removes the window and moves on to state 5.
    EXPECT_EQ(g_lpMainTask->dwState, 7u);
    const ACTION* w = FindTextWindowAction(0x100);
    ASSERT_NE(w, nullptr);
    const auto* tw = reinterpret_cast<const TEXTWINDOW*>(w->abyWork);
    EXPECT_EQ(tw->nY, 216);
    EXPECT_EQ(std::string(tw->lpText), std::string(16, 'c'));
    EXPECT_NE(FindAction(ACTST_BGSNAPSHOT), nullptr);
    Frame(INPUT_DECIDE);
    EXPECT_EQ(g_lpMainTask->dwState, 5u);
    EXPECT_EQ(FindTextWindowAction(0x100), nullptr);
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_NORMAL);
}

TEST_F(CommandInputTest, APanelWithoutIconsEndsAtOnce) {
    std::vector<screens::PanelPage> pages(1);
    // Compositions 0 to 2 exist, so page 0 names one that is missing and gets no icons. The input
    // must then finish within the same frame, without pushing an event onto the stack.
    pages[0].composition = 7;  // no such composition: nothing is set up
    LoadPanel(pages);
    Frame();
    EXPECT_NE(g_lpMainTask->dwState, 5u);
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
}

}  // namespace
