// Screen transitions and prepared scene changes run by the real GameMain and GameIdleUpdate over
// fixture games on the software display: what each frame presents, the play mode, and the frame in
// which the next command runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/effects.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "display/screen_transition.h"
#include "engine/background_commands.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "presentation/async_load.h"
#include "presentation/message_layout.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"
#include "tests/support/display_fixture.h"
#include "tests/support/event_builder.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/picture_fixture.h"
#include "tests/support/temp_tree.h"

using gamefile::Command;

namespace {

// Runs small scripted games frame by frame and checks the pixels, fade levels, play mode and
// script progress they leave. Start writes and loads a game whose event 0 holds the test's
// commands, with two flat-coloured pictures in the slots; Frame then runs one GameMain and one
// GameIdleUpdate. Two fade routines are replaced by versions that mix the pixels and note their
// calls in g_fades, which Frame returns. The engine state is global, so tests that run several
// games call TearDown and SetUp again before each one.
constexpr uint32_t kColourA = 0x204060, kColourB = 0xC08020;

struct FadeCall {
    std::string kind;
    int32_t level;
};
// Holds the calls of the latest frame, because Frame empties it before it runs the game.
std::vector<FadeCall> g_fades;

// Plain readings of the two fades the frames use: the cross-fade in 32 steps and the rule wipe,
// so that the frames show real pixels.
uint32_t Mix(uint32_t f, uint32_t g, uint32_t level) {
    // The weights add up to 32. Level 255 gives m = 0 and k = 32, which is f alone; level 0 gives
    // m = 31 and k = 1, so 1/32 of f remains.
    const uint32_t m = 31 - level / 8, k = 32 - m;
    uint32_t out = 0;
    // Each channel is weighted on its own, and the second mask drops the fraction bits that the
    // shift moves below the channel.
    for (uint32_t mask : {g_dwRedMask, g_dwGreenMask, g_dwBlueMask})
        out |= ((k * (f & mask) + m * (g & mask)) >> 5) & mask;
    return out;
}
// Returns a reference into the surface's memory, so callers can read and write through it. It
// assumes 4 bytes per pixel, which is why SetUp builds a 32-bit display, and it does not check x
// and y against the surface.
uint32_t& PixelAt(DisplaySurface* s, int x, int y) {
    DisplaySurfaceDesc d;
    SurfaceGetDesc(s, &d);
    return *reinterpret_cast<uint32_t*>(SurfaceBits(s) + static_cast<size_t>(y) * d.lPitch + static_cast<size_t>(x) * 4);
}
// A null dst means the back buffer. The right and bottom edges are exclusive, and each result
// depends on the same position in a and b alone, so dst may also be one of the sources.
void RefCross(DisplaySurface* dst, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t level) {
    g_fades.push_back({"cross", static_cast<int32_t>(level)});
    DisplaySurface* d = dst ? dst : g_lpDDSBack;
    for (int y = r->top; y < r->bottom; ++y)
        for (int x = r->left; x < r->right; ++x) PixelAt(d, x, y) = Mix(PixelAt(a, x, y), PixelAt(b, x, y), level);
}
// The 64 x 64 mask is tiled from the screen origin, not from the rectangle's corner. A pixel shows
// a where its mask byte is below level: at level 0 the whole rectangle shows b, and at level 255 b
// remains just where the mask holds 255.
void RefMask(DisplaySurface* dst, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t level,
             const uint8_t* mask) {
    g_fades.push_back({"mask", static_cast<int32_t>(level)});
    DisplaySurface* d = dst ? dst : g_lpDDSBack;
    for (int y = r->top; y < r->bottom; ++y)
        for (int x = r->left; x < r->right; ++x)
            PixelAt(d, x, y) = mask[(y % 64) * 64 + x % 64] < level ? PixelAt(a, x, y) : PixelAt(b, x, y);
}

PICTURESETTING Background(uint32_t handle) {
    PICTURESETTING s = EmptySetting();
    s.dwHandle = handle;
    s.wKind = PSKIND_PICTURE;
    return s;
}
// 0x1830: setting at 4, frames at 58, flags at 60.
Command ChangeBackground(uint32_t handle, uint16_t frames, uint32_t flags = 0) {
    Command c;
    c.code = 0x1830;
    const PICTURESETTING s = Background(handle);
    uint8_t raw[48];
    std::memcpy(raw, &s, 48);
    // The setting fills bytes 4 to 51 of the command, so it ends before the frame count at 58.
    for (int i = 0; i < 48; ++i) c.U8(4 + i, raw[i]);
    c.U16(58, frames).U32(60, flags);
    return c;
}
// The counter reads 0 until the script gets here and 1 afterwards, so the tests can tell in which
// frame the commands before it let the event go on.
Command Probe() { return evb::NumberOp(evb::kCounterVar, 0x81, 1); }
Command Message() {
    Command c;
    c.code = 0x1001;
    return c;
}

class SceneFrames : public DisplayFixture {
protected:
    void SetUp() override {
        BuildDisplay(32);
        // A scripted clock keeps the frames independent of how fast the test machine runs.
        ClockUseScripted(50000);
        ResetAppExitForTest();
        ResetGameMainForTest();
        ResetStandInsForTest();
        ResetActionHandlers();
        ENGINEHOOKS engine{};
        engine.lpfnUpdateBackgroundTimeWeather = UpdateBackgroundTimeWeather;
        m_previousEngine = SetEngineHooks(engine);
        // TearDown does not free this buffer itself, so one that is already there is used again.
        if (!g_PrimBuffer.lpMemory) ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        // Fades recorded frame by frame (and mixed by the plain readings above).
        m_savedRoutines = g_EffectRoutines;
        // The whole routine table was saved just above, so TearDown can put it back in one
        // assignment.
        g_EffectRoutines.lpfnCrossFade = RefCross;
        g_EffectRoutines.lpfnMaskFade = RefMask;
        g_fades.clear();
    }
    void TearDown() override {
        PicturesDown();
        SetEngineHooks(m_previousEngine);
        ResetGameMainForTest();
        FreeActionPool();
        FreeTaskBuffers();
        FreeGameFileData();
        for (VBUFFER& list : g_EventList) FreeBuffer(&list);
        FreeWorkBuffers();
        ResetAppExitForTest();
        ClockUseReal();
        g_EffectRoutines = m_savedRoutines;
        DisplayFixture::TearDown();
        // A test may end in another mode, as the fade-out does with mode 2, and the play data is
        // global; the next test must not start from that.
        GetPlayData()->dwPlayMode = PLAYMODE_NORMAL;
    }
    // Sets up one game, in dependency order: the game file is loaded before the slots and play
    // data are made, and the tasks and actions exist before the event is called. The commands
    // first run in the first Frame, so a test can still swap pictures or surfaces after Start.
    void Start(std::vector<Command> commands) {
        gamefile::Builder b = evb::TrailGame();
        gamefile::Event e;
        e.name = "start";
        e.commands = std::move(commands);
        b.Sys().startMode = 7;
        b.FileNames({"a.bmp", "b.bmp"});
        b.AddEvent(0, e);
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        PicturesUp(2);
        // The two file names in the game have no files behind them; the slots get flat surfaces
        // made here instead.
        LoadFixturePicture(0, MakeSurface(640, 480, [](int, int) { return PixelOf(kColourA); }), 640, 480);
        LoadFixturePicture(1, MakeSurface(640, 480, [](int, int) { return PixelOf(kColourB); }), 640, 480);
        ASSERT_EQ(CreatePlayData(), 1);
        SetView(0, 0, 640, 480);
        ASSERT_EQ(InitMessageBuffers(), 1);
        ClearMessageBuffers();
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        CallEvent(0);
    }
    // One drawn frame; the fades called in it.
    std::vector<FadeCall> Frame() {
        g_fades.clear();
        // The flag is raised as if the game were behind, so that the check after GameMain can see
        // it lowered during a transition.
        g_bFrameCatchUp.store(1);
        GameMain();
        // No catch-up frame counts a transition down.
        if (g_lpMainTask->dwState >= TASKST_TRANSITION && g_lpMainTask->dwState <= 62) {
            EXPECT_EQ(g_bFrameCatchUp.load(), 0);
        }
        GameIdleUpdate(3);
        return g_fades;
    }
    int32_t Counter() const {
        PARAMREF ref{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, evb::kCounterVar, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&ref);
    }
    static uint32_t Mode() { return GetPlayData()->dwPlayMode; }
    // Reads the centre pixel unless told otherwise. In these tests surface 2 holds the captured
    // scene and surface 3 the other picture of the transition.
    uint32_t Sys(int n, int x = 320, int y = 240) const { return GetPixel(GetSystemDisplaySurface(n), x, y); }

    TempTree m_tree;
    MessageBoxRecorder m_boxes;
    ENGINEHOOKS m_previousEngine{};
    EFFECTROUTINES m_savedRoutines{};
};

// Drops the kind of fade, so the tests that use it compare the number of calls and their levels,
// not which routine was called.
std::vector<int32_t> Levels(const std::vector<FadeCall>& calls) {
    std::vector<int32_t> out;
    for (const FadeCall& c : calls) out.push_back(c.level);
    return out;
}

TEST_F(SceneFrames, AFadeOutToAColourCountsDownAndKeepsItsLastPicture) {
    Start({ChangeBackground(0, 0), evb::ScreenTransition(0x101, 3, 0xFFFF0000u), Probe()});
    // With 3 frames the level falls by a third of 255 each time: 255 * 2 / 3 = 170, then 85, then
    // 0. The mode changes in the frame that draws level 0, one frame without a fade follows, and
    // the probe runs in the fifth.
    const std::vector<std::vector<int32_t>> levels = {{170}, {85}, {0}, {}, {}};
    const uint32_t modes[] = {1, 1, 2, 2, 2};
    const int32_t counters[] = {0, 0, 0, 0, 1};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(Levels(Frame()), levels[f]) << f;
        EXPECT_EQ(Mode(), modes[f]) << f;
        EXPECT_EQ(Counter(), counters[f]) << f;
        if (f == 0) {
            EXPECT_EQ(Sys(2), PixelOf(kColourA));  // the scene
            EXPECT_EQ(Sys(3) & 0xFFFFFF, PixelOf(0xFF0000));  // the colour, without its high byte
        }
    }
    // The last picture stays: 31/32 of the colour.
    EXPECT_EQ(BackPixel(10, 10), Mix(PixelOf(kColourA), PixelOf(0xFF0000), 0));
}

TEST_F(SceneFrames, AFadeInOfZeroOrOneFrameShowsTheSceneOnce) {
    for (uint16_t frames : {0, 1}) {
        TearDown();
        SetUp();
        Start({ChangeBackground(0, 0), evb::ScreenTransition(0x100, frames, 0), Probe()});
        // Zero frames behaves like one: a single fade at level 255, where Mix gives the first
        // picture unchanged. That is why the back buffer can be compared with the exact scene
        // colour.
        EXPECT_EQ(Levels(Frame()), std::vector<int32_t>{255}) << frames;
        EXPECT_EQ(Mode(), PLAYMODE_NORMAL);
        EXPECT_EQ(BackPixel(5, 5), PixelOf(kColourA));
        EXPECT_TRUE(Frame().empty());
        EXPECT_EQ(Counter(), 0);
        Frame();
        EXPECT_EQ(Counter(), 1) << frames;
    }
}

TEST_F(SceneFrames, APreparedChangeWipesFromTheOldBackgroundToTheNew) {
    Start({ChangeBackground(0, 0), evb::PrepareSceneChange(0x202, 4), ChangeBackground(1, 0),
           evb::ExecuteSceneChange(), Probe()});
    // The levels are 255 * 3 / 4 = 191, then 127, 63 and 0, rounded down. The first fade comes in
    // the very first frame, so the prepare, the background change and the execute all run before
    // it.
    const std::vector<std::vector<int32_t>> levels = {{191}, {127}, {63}, {0}, {}, {}};
    const uint32_t modes[] = {1, 1, 1, 0, 0, 0};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(Levels(Frame()), levels[f]) << f;
        EXPECT_EQ(Mode(), modes[f]) << f;
        if (f == 0) {
            EXPECT_EQ(Sys(2), PixelOf(kColourA));
            EXPECT_EQ(Sys(3), PixelOf(kColourB));
        }
        EXPECT_EQ(Counter(), f == 5 ? 1 : 0) << f;
    }
    EXPECT_EQ(BackPixel(100, 100), PixelOf(kColourB));  // the live scene
    EXPECT_EQ(FindAction(ACTST_TRANSITION), nullptr);
}

// While prepared, a kind that shows the other picture (here a box that has not opened yet) shows
// the old scene, not what an earlier capture left there.
TEST_F(SceneFrames, WhilePreparedTheOldSceneStaysForEveryKind) {
    Start({ChangeBackground(0, 0), evb::PrepareSceneChange(0x500, 6), ChangeBackground(1, 0), evb::Wait(10, 0),
           evb::ExecuteSceneChange(), Probe()});
    // Green is in neither background, so a leftover of this surface would be recognised on the
    // screen. It has to be painted after Start, which sets up the game.
    FillSurfaceRect(GetSystemDisplaySurface(3), nullptr, PixelOf(0x00FF00));
    // The wait of 10 holds the event for these eleven frames; the execute runs in the twelfth.
    for (int f = 0; f <= 10; ++f) {
        Frame();
        EXPECT_EQ(Mode(), PLAYMODE_SCENEPREP) << f;
        EXPECT_EQ(BackPixel(320, 240), PixelOf(kColourA)) << f;
        EXPECT_EQ(BackPixel(0, 0), PixelOf(kColourA)) << f;
    }
    Frame();
    EXPECT_EQ(Mode(), PLAYMODE_TRANSITION);
    EXPECT_EQ(Sys(3), PixelOf(kColourB));
    // An appear box runs from the other picture (the new scene) to the captured one.
    EXPECT_EQ(BackPixel(320, 240), PixelOf(kColourA));
    // In its first frame the box is open at the centre, which shows the old scene, while the
    // corner lies outside it and already shows the new one.
    EXPECT_EQ(BackPixel(0, 0), PixelOf(kColourB));
}

TEST_F(SceneFrames, AnExecuteWithoutAPreparedChangeDoesNothing) {
    Start({ChangeBackground(0, 0), evb::ExecuteSceneChange(), Probe()});
    Frame();
    EXPECT_EQ(Mode(), PLAYMODE_NORMAL);
    // The execute costs no frame: the probe behind it runs in the same one.
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(BackPixel(1, 1), PixelOf(kColourA));
}

// After a disappear variant the empty work is left: the execute reads nothing through it.
TEST_F(SceneFrames, AnExecuteAfterAFinishedDisappearGoesOn) {
    Start({evb::ScreenTransition(0x101, 3, 0), evb::ExecuteSceneChange(), Probe()});
    // The fade takes three frames and one more passes without it, as in the plain fade-out. The
    // probe still runs in the fifth frame, so the execute adds no delay, and it leaves the mode as
    // the fade set it.
    for (int f = 0; f < 4; ++f) Frame();
    EXPECT_EQ(Counter(), 0);
    Frame();
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(Mode(), PLAYMODE_SCENEPREP);
}

TEST_F(SceneFrames, ATransitionOfKindZeroCancelsAPreparedChange) {
    Start({ChangeBackground(0, 0), evb::PrepareSceneChange(0x202, 4), ChangeBackground(1, 0),
           evb::ScreenTransition(0, 5), Probe()});
    // All five commands run in one frame, and the frame count of 5 given with kind zero brings no
    // fade. The new background is shown at once.
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(Mode(), PLAYMODE_NORMAL);
    EXPECT_EQ(FindAction(ACTST_TRANSITION), nullptr);
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(BackPixel(1, 1), PixelOf(kColourB));
}

// The message and a second prepare (with its block) are skipped while a change is prepared.
TEST_F(SceneFrames, DuringAPreparedChangeMessagesAndASecondPrepareAreSkipped) {
    Start({evb::PrepareSceneChange(0x202, 2), Message(), evb::PrepareSceneChange(0x102, 9), Probe(),
           evb::ExecuteSceneChange(), Probe()});
    Frame();
    EXPECT_EQ(FindAction(ACTST_MESSAGE), nullptr);
    const auto* a = reinterpret_cast<const ACTTRANSITION*>(FindAction(ACTST_TRANSITION));
    ASSERT_NE(a, nullptr);
    // The second prepare asked for kind 0x102; finding 0x202 here shows that it did not replace
    // the first.
    EXPECT_EQ(a->work.setting.wKind, 0x202);
}

// A game loaded from a save taken mid-transition has mode 1 and no transition action.
TEST_F(SceneFrames, ALostTransitionActionEndsTheTransitionMode) {
    Start({ChangeBackground(0, 0), evb::Wait(5, 0)});
    Frame();
    // Builds the loaded state by hand: the mode says a transition is running, but its action is
    // gone. The next frame has to notice this and restore the normal mode, or the scene would not
    // be drawn again.
    GetPlayData()->dwPlayMode = PLAYMODE_TRANSITION;
    DeleteAction(ACTST_TRANSITION);
    Frame();
    EXPECT_EQ(Mode(), PLAYMODE_NORMAL);
    Frame();
    EXPECT_EQ(BackPixel(1, 1), PixelOf(kColourA));  // the actions run and draw again
}

}  // namespace

namespace {

Command Scroll(uint8_t direction, uint8_t loop, uint16_t frames) {
    Command c;
    c.code = 0x1831;
    return c.U8(4, direction).U8(5, loop).U16(6, frames);
}
Command BackgroundAt(uint32_t handle, int16_t x, int16_t y, uint16_t kind = PSKIND_PICTURE) {
    Command c = ChangeBackground(handle, 0);
    // Writes over fields of the setting that ChangeBackground has already copied in, which starts
    // at byte 4. Negative positions are stored as their 16-bit pattern: -360 becomes 0xFE98.
    return c.U16(8, kind).U16(12, static_cast<uint16_t>(x)).U16(14, static_cast<uint16_t>(y));
}

// Scroll targets by direction and loop, hand-computed: horizontally mode 0 goes to (loop ? x : 640)
// minus the width, mode 1 stays, mode 2 to (loop ? x + width : 0); vertically the same with 480.
TEST_F(SceneFrames, ScrollTargetsByDirectionAndLoop) {
    // For the 1000 wide picture, direction 1 without loop ends at 640 - 1000 = -360; with loop and
    // x = -360 it ends at -360 - 1000 = -1360. Directions 5 to 8 move on both axes at once. The
    // last row has loop 255 to show that a value other than 1 also counts as loop: 0 + 900 = 900.
    struct Row {
        uint32_t handle;  // 0: 1000 x 480, 1: 640 x 900
        int16_t x, y;
        uint8_t direction, loop;
        int32_t tx, ty;
    } rows[] = {
        {0, 0, 0, 1, 0, -360, 0},      {0, 0, 0, 1, 1, -1000, 0},   {0, 0, 0, 2, 0, 0, 0},
        {0, 0, 0, 2, 1, 0, -480},      {0, 0, 0, 3, 0, 0, 0},       {0, 0, 0, 3, 1, 1000, 0},
        {0, 0, 0, 4, 0, 0, 0},         {0, 0, 0, 4, 1, 0, 480},     {0, 0, 0, 5, 0, -360, 0},
        {0, 0, 0, 5, 1, -1000, -480},  {0, 0, 0, 6, 0, 0, 0},       {0, 0, 0, 6, 1, 1000, -480},
        {0, 0, 0, 7, 0, -360, 0},      {0, 0, 0, 7, 1, -1000, 480}, {0, 0, 0, 8, 0, 0, 0},
        {0, 0, 0, 8, 1, 1000, 480},    {0, -360, 0, 1, 0, -360, 0}, {0, -360, 0, 1, 1, -1360, 0},
        {0, -360, 0, 3, 1, 640, 0},    {0, -360, 0, 3, 0, 0, 0},    {1, 0, 0, 1, 0, 0, 0},
        {1, 0, 0, 2, 0, 0, -420},      {1, 0, 0, 2, 1, 0, -900},    {1, 0, 0, 7, 1, -640, 900},
        {1, 0, 0, 4, 255, 0, 900},
    };
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        Start({BackgroundAt(r.handle, r.x, r.y), Scroll(r.direction, r.loop, 0x8000 | 10), Probe()});
        // Replace the pictures by a wide and a tall one.
        LoadFixturePicture(0, MakeSurface(1000, 480, nullptr), 1000, 480);
        // The swap must come before the first Frame, where the scroll command works out its target
        // from the picture's size. With the 640 x 480 pictures from Start, the -360 targets would
        // come out as 0.
        LoadFixturePicture(1, MakeSurface(640, 900, nullptr), 640, 900);
        Frame();
        const auto* b = reinterpret_cast<const ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
        ASSERT_NE(b, nullptr);
        const std::string row = std::to_string(r.handle) + " " + std::to_string(r.x) + " d" +
                                std::to_string(r.direction) + " l" + std::to_string(r.loop);
        EXPECT_EQ(b->byScroll, r.direction) << row;
        EXPECT_EQ(b->byTile, r.loop) << row;
        EXPECT_EQ(b->anScrollFrom[0], r.x) << row;
        EXPECT_EQ(b->anScrollTo[0], r.tx) << row;
        EXPECT_EQ(b->anScrollTo[1], r.ty) << row;
        // The frame word was 0x8000 | 10; the total must be 10, without the top bit.
        EXPECT_EQ(b->wTotal, 10) << row;
        EXPECT_EQ(Counter(), 1) << row;  // bit 15: no wait
    }
    // Direction 0 stops where the picture was drawn; 9 and a colour background change nothing.
    for (uint8_t direction : {0, 9}) {
        TearDown();
        SetUp();
        Start({BackgroundAt(0, 0, 0), Scroll(3, 1, 20), Scroll(direction, 0, 5), Probe()});
        LoadFixturePicture(0, MakeSurface(1000, 480, nullptr), 1000, 480);
        // The first scroll has bit 15 clear, so the event waits for its 20 frames. The limit of 22
        // ends the loop even if the probe is never reached.
        for (int f = 0; f < 22 && Counter() == 0; ++f) Frame();
        const auto* b = reinterpret_cast<const ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
        ASSERT_NE(b, nullptr);
        // The 3 is the direction of the first scroll, still in place after the unknown direction
        // 9. The cast makes the message print a number instead of a character.
        EXPECT_EQ(b->byScroll, direction == 0 ? 0 : 3) << int(direction);
    }
    TearDown();
    SetUp();
    Start({BackgroundAt(0, 0, 0, PSKIND_COLOUR), Scroll(3, 1, 20), Probe()});
    Frame();
    EXPECT_EQ(reinterpret_cast<const ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND))->byScroll, 0);
    // A scroll that is not started does not wait either, although bit 15 is clear: the probe runs
    // in the first frame.
    EXPECT_EQ(Counter(), 1);
}

}  // namespace

namespace {

Command Preload(uint16_t code, uint32_t flags, uint32_t id, uint16_t type) {
    Command c;
    c.code = code;
    return c.U32(4, flags).U32(8, id).U16(12, type);
}
// Takes the place of the file reader, so a request can complete without a picture file on disk.
void NoLoad(PICTURE_SLOT*, const char*, uint32_t) {}

// A preload that waits ends on its own request's completion, one task each; one that is refused
// (no slot, unknown type) goes on at once.
TEST_F(SceneFrames, PreloadsWaitForTheirOwnCompletion) {
    // Without a thread, requests stay queued until the test serves them, so the test decides
    // between which frames the load completes.
    ASSERT_EQ(AsyncLoad_InitWithoutThread(), 1);
    LOADERSTEPS steps = GetDefaultLoaderSteps();
    steps.lpfnLoadPictureFile = NoLoad;
    const LOADERSTEPS previous = SetLoaderSteps(steps);
    const uint32_t grey = PictureVariantFlag(1);
    // Start makes two slots, so picture 7 has none, and type 5 is the unknown type.
    Start({Preload(0x1F20, 1 | grey, 0, 1), Preload(0x1F20, 1, 7, 1), Preload(0x1F21, 1, 0, 5),
           Probe(), evb::Wait(0, 0)});
    Frame();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_LOADWAIT);
    // One request is queued, because the event stopped at the first preload and has not reached
    // the other two.
    EXPECT_EQ(AsyncLoad_QueuedCount(), 1u);
    Frame();
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_LOADWAIT);  // not served yet
    // Serves until the queue has nothing more to give.
    while (AsyncLoad_ServeOne() == 1) {
    }
    Frame();
    // This frame just ends the wait; the commands after the preload run in the next one.
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
    Frame();  // the refused ones go on; the probe runs
    EXPECT_EQ(Counter(), 1);
    EXPECT_FALSE(HasTaskLoadWait(g_lpMainTask));
    // The loader steps are global, so the real reader is put back for later tests.
    SetLoaderSteps(previous);
    AsyncLoad_Release();
}

}  // namespace
