// The display commands run by the real GameMain over fixture games, each frame's primitives taken
// from the ordering table between the action walk and the draw.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "engine/buffered_data.h"
#include "engine/display_commands.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/sys_clock.h"
#include "presentation/message_layout.h"
#include "presentation/message_page.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/screen_composition.h"
#include "presentation/standins.h"
#include "presentation/system_graphic.h"
#include "presentation/text_window.h"
#include "tests/support/event_builder.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/picture_fixture.h"
#include "tests/support/prim_record.h"
#include "tests/support/temp_tree.h"

using gamefile::Command;

namespace {

// Runs display commands and display actions over a small built game and reads the resulting
// primitives back from the ordering table. In DisplayFrames a test hands its commands to Start,
// and each Frame lets GameMain run them and GameIdleUpdate walk the actions; a counting command at
// the end shows when the waiting is over. DisplayHandlers skips the commands in most tests, fills
// action records by hand and walks them. Nearly everything lives in globals, so SetUp and TearDown
// must pair up, and some tests call them again to begin a fresh game.
std::vector<std::string> g_log;
void LogSink(const char* t) { g_log.emplace_back(t); }
// Codes of the commands run since the last Frame began; the engine hook appends them and Frame
// clears them.
std::vector<uint16_t> g_executed;

constexpr uint32_t kPicSlot = 40;  // ordering-table slot of the test pictures

// A 48-byte picture setting at record byte 4.
Command WithSetting(Command c, const PICTURESETTING& s) {
    // The setting is copied as raw bytes into record bytes 4-51, so its memory layout has to be
    // the 48-byte layout the commands read.
    uint8_t raw[48];
    std::memcpy(raw, &s, 48);
    for (int i = 0; i < 48; ++i) c.U8(4 + i, raw[i]);
    return c;
}

PICTURESETTING Pic(uint32_t handle, int16_t x, int16_t y) {
    // Width and height stay as EmptySetting leaves them, and the tests then see the picture at its
    // own size, 200 wide for pictures 0 and 1.
    PICTURESETTING s = EmptySetting();
    s.dwHandle = handle;
    s.wKind = PSKIND_PICTURE;
    s.nX = x;
    s.nY = y;
    s.bySlot = kPicSlot;
    return s;
}

Command Display(uint16_t code, uint32_t number, const PICTURESETTING& s, uint16_t kind, uint16_t frames) {
    Command c;
    c.code = code;
    c = WithSetting(c, s);
    // Behind the setting come the display number at 52, the kind of transition at 60 and the
    // frames at 62. The top bit of the frames, 0x8000, lets the following command run without
    // waiting; the rest is the length.
    c.U32(52, number).U16(60, kind).U16(62, frames);
    return c;
}
Command ShowPic(uint32_t n, const PICTURESETTING& s, uint16_t kind, uint16_t frames) {
    return Display(0x1805, n, s, kind, frames);
}
Command MovePic(uint32_t n, const PICTURESETTING& s, uint16_t kind, uint16_t frames) {
    return Display(0x1815, n, s, kind, frames);
}
Command Erase(uint16_t code, int32_t n, uint16_t kind, uint16_t frames) {
    Command c;
    c.code = code;
    // An erase has no setting, so its fields sit further forward; number -1 addresses the displays
    // of the command's type together.
    c.U32(4, static_cast<uint32_t>(n)).U16(12, kind).U16(14, frames);
    return c;
}
// A message at font code 2; speed 5 shows the page at once, 0 types a character every 16 frames.
Command Message(uint32_t id, uint32_t flags, uint8_t style, int32_t speaker, uint8_t speed = 5) {
    Command c;
    c.code = 0x1001;
    // The speaker is a signed number: -2 keeps the speaker of the message before, as the tests
    // below expect.
    c.U32(4, id).U32(8, flags).U8(12, style).U8(13, 2).U8(15, speed).U32(16, static_cast<uint32_t>(speaker));
    return c;
}
// Placed behind the commands under test: the counter variable becomes positive in the frame in
// which the waiting has ended.
Command Probe() { return evb::NumberOp(evb::kCounterVar, 0x81, 1); }

// Position, size and alpha of one sprite primitive. The handle is 0 for the first file picture and
// 1 for whatever else, so it separates just the two pictures the frame tests use.
struct Sprite {
    int x, y, w, h, alpha;
    uint32_t handle;
    bool operator==(const Sprite&) const = default;
};

class DisplayFrames : public ::testing::Test {
protected:
    void SetUp() override {
        // Scripted time keeps the frame counts independent of the speed of the machine.
        ClockUseScripted(50000);
        ResetAppExitForTest();
        ResetGameMainForTest();
        ResetStandInsForTest();
        ResetActionHandlers();
        ResetRenderExitRequest();
        ResetFoundationExitRequest();
        g_log.clear();
        g_executed.clear();
        m_previousSink = SetDebugLogSink(LogSink);
        ENGINEHOOKS engine{};
        // The hook is a plain function pointer, so the lambda cannot capture and has to write to a
        // global.
        engine.lpfnLogEventCommand = [](const uint8_t* c, uint32_t) { g_executed.push_back(CommandCode(c)); };
        m_previousEngine = SetEngineHooks(engine);
        g_Input = INPUTSTATE{};
        // The primitive buffer is made by the first test that needs it and kept, since TearDown
        // does not free it.
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        // A speaker left by an earlier test would be taken over by the first message with speaker
        // -2.
        g_nPrevSpeaker = -1;
    }
    void TearDown() override {
        PicturesDown();
        FreeMessageBuffers();
        SetEngineHooks(m_previousEngine);
        SetDebugLogSink(m_previousSink);
        ResetGameMainForTest();
        FreeActionPool();
        FreeTaskBuffers();
        FreePlayData();
        FreeGameFileData();
        for (VBUFFER& list : g_EventList) FreeBuffer(&list);
        FreeWorkBuffers();
        ResetAppExitForTest();
        ClockUseReal();
        g_Input = INPUTSTATE{};
    }
    // Event 0 of the commands, with the event strings given, started on the main task.
    void Start(std::vector<Command> commands, const std::vector<std::string>& strings = {"zero", "one"},
               gamefile::Builder b = evb::TrailGame()) {
        gamefile::Event e;
        e.name = "start";
        e.commands = std::move(commands);
        b.Sys().startMode = 7;
        // The position in this list is the picture handle, so handles 0-7 have a name and, after
        // PicturesUp(8), a slot.
        b.FileNames({"p0.bmp", "p1.bmp", "p2.bmp", "p3.bmp", "p4.bmp", "p5.bmp", "p6.bmp", "p7.bmp"});
        b.AddEvent(0, e);
        // The event strings are a list of lists. The one item made here holds its own size at 0,
        // the number of strings at 4 and the strings from 8.
        gamefile::RawBlock lists;
        lists.count = 1;
        const gamefile::RawBlock inner = gamefile::StringList(strings);
        gamefile::Bytes item;
        gamefile::PutU32(item, 4, inner.count);
        gamefile::PutBytes(item, 8, inner.bytes);
        // The size counts the header and the strings, so it can be written only after both are in
        // place.
        gamefile::PutU32(item, 0, static_cast<uint32_t>(item.size()));
        lists.bytes = item;
        b.Block(gamefile::kBlockEventStrings, lists);
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        // Pictures 0 and 1, 200x100, named by the game's file names.
        PicturesUp(8);
        m_pic0 = LoadFixturePicture(0, nullptr, 200, 100);
        m_pic1 = LoadFixturePicture(1, nullptr, 200, 100);
        ASSERT_EQ(CreatePlayData(), 1);
        // The message buffers, as game preparation makes and clears them.
        ASSERT_EQ(InitMessageBuffers(), 1);
        ClearMessageBuffers();
        // Tasks and actions come last, because CallEvent puts event 0 on the main task, which must
        // exist by then. No command runs before the first Frame.
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        CallEvent(0);
    }
    // One frame: the commands, then the walk.
    void Frame() {
        g_executed.clear();
        // Commands come before the walk, so what a command creates is already drawn in the frame
        // that runs it.
        GameMain();
        GameIdleUpdate(1);
    }
    int32_t Counter() const {
        PARAMREF ref{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, evb::kCounterVar, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&ref);
    }
    static std::vector<Sprite> Sprites(uint32_t slot = kPicSlot) {
        std::vector<Sprite> out;
        // The sprites come in the slot's own order from its head, which is also the order of
        // drawing: the last entry is in front.
        for (const SPRITEPRIM* p : SpritesInSlot(slot))
            out.push_back({p->nX, p->nY, p->wWidth, p->wHeight, p->byAlpha,
                           p->lpSlot == reinterpret_cast<const PICTURE_SLOT*>(g_lpFilePictureSlots) ? 0u : 1u});
        return out;
    }
    // Frames until the probe after the commands has run; -1 when it did not within the limit.
    int FrameOfProbe(int limit, std::vector<std::vector<Sprite>>* drawn = nullptr) {
        // Frames count from 0, so a result of 0 means that the commands and the probe ran in one
        // frame. The frame of the probe is included in drawn.
        for (int f = 0; f < limit; ++f) {
            Frame();
            if (drawn) drawn->push_back(Sprites());
            if (Counter() > 0) return f;
        }
        return -1;
    }
    size_t LogCount(const std::string& text) const {
        size_t n = 0;
        for (const std::string& l : g_log) n += l.find(text) != std::string::npos;
        return n;
    }

    TempTree m_tree;
    MessageBoxRecorder boxes;
    DEBUGLOGSINK m_previousSink = nullptr;
    ENGINEHOOKS m_previousEngine{};
    PICTURE_SLOT* m_pic0 = nullptr;
    PICTURE_SLOT* m_pic1 = nullptr;
};

std::vector<int> Xs(const std::vector<std::vector<Sprite>>& frames) {
    std::vector<int> xs;
    // A frame without a sprite yields INT_MIN, so that the index stays the frame number.
    for (const auto& f : frames) xs.push_back(f.empty() ? INT_MIN : f[0].x);
    return xs;
}

TEST_F(DisplayFrames, ShowSlidesInFromTheLeftAndTheNextCommandRunsAfterIt) {
    struct Row {
        uint16_t frames;
        std::vector<int> xs;
        int next;
    };
    std::vector<int> ten;
    for (int k = 0; k <= 10; ++k) ten.push_back(-540 + 64 * k);
    // The slide begins 640 to the left of its goal: 100 - 640 = -540. In 3 frames the steps are
    // -326.67 and -113.33, cut to -326 and -113. A length of n frames lets the next command run in
    // frame n + 1, a length of 0 in the same frame.
    const Row rows[] = {{0, {100}, 0}, {1, {-540, 100}, 2}, {3, {-540, -326, -113, 100}, 4}, {10, ten, 11}};
    for (const Row& r : rows) {
        // Every row needs a game of its own; the test framework's own TearDown then closes the
        // last one.
        TearDown();
        SetUp();
        Start({ShowPic(3, Pic(0, 100, 50), 1, r.frames), Probe()});
        std::vector<std::vector<Sprite>> drawn;
        EXPECT_EQ(FrameOfProbe(20, &drawn), r.next) << r.frames;
        std::vector<int> xs = Xs(drawn);
        // The frames after the probe show the end.
        while (xs.size() < r.xs.size()) {
            Frame();
            xs.push_back(Sprites().empty() ? INT_MIN : Sprites()[0].x);
        }
        // The frame of the probe can lie past the last position of interest, so the surplus is cut
        // off before comparing.
        xs.resize(r.xs.size());
        EXPECT_EQ(xs, r.xs) << r.frames;
        EXPECT_EQ(Sprites()[0].w, 200);
        EXPECT_EQ(m_pic0->uses, 1) << "a show adds one use";
    }
}

TEST_F(DisplayFrames, ShowKindsZoomAndFade) {
    // Zoom: nothing at 0, then widths 50..200; fade: alphas of transparency 100..0.
    Start({ShowPic(0, Pic(0, 100, 50), 5, 0x8000 | 4), ShowPic(1, Pic(1, 100, 50), 6, 4)});
    // The first show carries 0x8000, so the second one starts in the same frame and both run side
    // by side.
    std::vector<int> widths, alphas;
    for (int f = 0; f < 5; ++f) {
        Frame();
        int w = 0, a = -1;
        for (const Sprite& s : Sprites()) {
            if (s.handle == 0) w = s.w;
            else a = s.alpha;
        }
        widths.push_back(w);
        alphas.push_back(a);
    }
    // A quarter of 200 is added per frame. The fade goes the same way: 255 * 1/4 = 63.75 is cut to
    // 63, and 255 * 3/4 = 191.25 to 191.
    EXPECT_EQ(widths, (std::vector<int>{0, 50, 100, 150, 200}));
    // Alpha 0 is a sprite the renderer skips; the primitive is there.
    EXPECT_EQ(alphas, (std::vector<int>{0, 63, 127, 191, 255}));
}

TEST_F(DisplayFrames, CrossFadeToAnotherPictureTravelsBoth) {
    Start({ShowPic(0, Pic(0, 100, 50), 0, 0), MovePic(0, Pic(1, 300, 50), 0, 10), Probe()});
    Frame();  // both commands: the tween starts with 10 remaining
    Frame();  // 9 remaining
    std::vector<Sprite> s = Sprites();
    ASSERT_EQ(s.size(), 2u);
    // Both pictures share the path from 100 to 300; after one of ten steps they stand at 100 + 20
    // = 120.
    for (const Sprite& p : s) EXPECT_EQ(p.x, 120);
    // The newest primitive is the slot's head: the outgoing pair is drawn second.
    EXPECT_EQ(s[0].handle, 0u);
    // With 9 of 10 frames remaining the old picture has 255 * 9/10 = 229.5, cut to 229, and the
    // new one 255 / 10 = 25.5, cut to 25.
    EXPECT_EQ(s[0].alpha, 229);
    EXPECT_EQ(s[1].alpha, 25);
}

TEST_F(DisplayFrames, MovesWithoutWaitStartFromTheLastEnd) {
    // The handle 0xFFFFFFFF keeps the picture already shown. The first move is not waited for; the
    // 5-frame move of display 1 is, and holds back the second move of display 0 until frame 6,
    // when the first has covered only part of its way.
    Start({ShowPic(0, Pic(0, 100, 50), 0, 0), MovePic(0, Pic(0xFFFFFFFFu, 300, 50), 0, 0x8000 | 10),
           ShowPic(1, Pic(1, 0, 0), 0, 0), MovePic(1, Pic(0xFFFFFFFFu, 5, 0), 0, 5),
           MovePic(0, Pic(0xFFFFFFFFu, 500, 50), 0, 10), Probe()});
    std::vector<int> xs;
    int probe = -1;
    for (int f = 0; f < 20 && probe < 0; ++f) {
        Frame();
        // One sprite of picture 0 is expected per frame, so the index into xs is the frame number.
        for (const Sprite& s : Sprites())
            if (s.handle == 0) xs.push_back(s.x);
        if (Counter() > 0) probe = f;
    }
    ASSERT_GE(xs.size(), 17u);
    EXPECT_EQ(xs[5], 200);
    EXPECT_EQ(xs[6], 300) << "the second move starts from the first's end";
    EXPECT_EQ(xs[16], 500);
    // The second move starts in frame 6, reaches its end in frame 16 and lets the probe run in the
    // frame after it.
    EXPECT_EQ(probe, 17);
}

TEST_F(DisplayFrames, EraseAllTweensOutAndGivesUsesBack) {
    PICTURESETTING box = EmptySetting();
    box.dwHandle = 1;  // a string id
    box.wKind = PSKIND_TEXTBOX;
    box.wWidth = 100;
    box.wHeight = 48;
    box.bySlot = kPicSlot;
    // A text box stands among the pictures: its handle is a string id, and erasing it must not
    // take a use from picture 1.
    Start({ShowPic(0, Pic(0, 0, 0), 0, 0), ShowPic(1, box, 0, 0), ShowPic(2, Pic(1, 10, 10), 0, 0),
           Erase(0x1825, -1, 6, 30), Probe()});
    int probe = -1;
    std::vector<size_t> left;
    for (int f = 0; f < 40 && probe < 0; ++f) {
        Frame();
        size_t n = 0;
        // The list is linked by index and not by pointer, so each step goes through
        // ActionFromIndex, whose null ends the walk.
        for (const ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext))
            n += a->wState == ACTST_PICTURE;
        left.push_back(n);
        if (Counter() > 0) probe = f;
    }
    EXPECT_EQ(probe, 31);
    EXPECT_EQ(left[29], 3u);
    EXPECT_EQ(left[30], 0u) << "gone in the 31st frame";
    // A show adds one use to its picture; the end of the erase must give it back, or the picture
    // would count as in use for good.
    EXPECT_EQ(m_pic0->uses, 0);
    EXPECT_EQ(m_pic1->uses, 0);
}

TEST_F(DisplayFrames, EraseWithoutFramesDeletesAtOnce) {
    // A length of 0 must work with and without the no-wait bit, so that four commands including
    // the probe finish in one frame.
    for (uint16_t frames : {uint16_t{0}, uint16_t{0x8000}}) {
        TearDown();
        SetUp();
        Start({ShowPic(0, Pic(0, 0, 0), 0, 0), ShowPic(5, Pic(1, 0, 0), 0, 0), Erase(0x1825, -1, 6, frames), Probe()});
        Frame();
        EXPECT_EQ(Counter(), 1) << frames;
        EXPECT_EQ(FindAction(ACTST_PICTURE), nullptr) << frames;
        EXPECT_TRUE(Sprites().empty());
    }
}

TEST_F(DisplayFrames, AShowDuringAnEraseKeepsTheDisplay) {
    // The erase marks the display for deletion at its end, and the second show in the same frame
    // has to take that mark back. Fifteen frames go past the ten of the erase, so a mark left
    // standing would have removed the display.
    Start({ShowPic(0, Pic(0, 0, 0), 0, 0), Erase(0x1825, 0, 6, 0x8000 | 10), ShowPic(0, Pic(0, 7, 0), 0, 0), Probe()});
    for (int f = 0; f < 15; ++f) Frame();
    ACTION* a = FindActionByKey(0, ACTST_PICTURE);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<ACTPICTURE*>(a)->byEraseWhenDone, 0);
    ASSERT_EQ(Sprites().size(), 1u);
    EXPECT_EQ(Sprites()[0].x, 7);
}

TEST_F(DisplayFrames, ShowMoveEraseInOneFrameFadeFromTheMovesEnd) {
    // The three commands run before the first walk, so the move has not advanced when the erase
    // begins. The fade must still take the move's goal, 300, as its position and not 0.
    Start({ShowPic(0, Pic(0, 0, 0), 0, 0x8000), MovePic(0, Pic(0xFFFFFFFFu, 300, 0), 0, 0x8000 | 10),
           Erase(0x1825, 0, 6, 10), Probe()});
    for (int f = 0; f < 10; ++f) {
        Frame();
        for (const Sprite& s : Sprites()) EXPECT_EQ(s.x, 300) << f;
    }
}

TEST_F(DisplayFrames, BadNumbersCreateNothing) {
    // Number 100 for a picture and 10 for the other display type are out of range; the moves and
    // erases name displays which do not exist. Each asks for 30 frames, yet none may wait, so the
    // probe runs in the first frame.
    Start({ShowPic(100, Pic(0, 0, 0), 0, 30), Display(0x1803, 10, EmptySetting(), 0, 30),
           MovePic(4, Pic(0, 0, 0), 0, 30), Display(0x1813, 4, EmptySetting(), 0, 30), Erase(0x1825, 9, 0, 30),
           Erase(0x1823, -1, 0, 30), Probe()});
    Frame();
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(LogCount("图像编号错误\n"_cp936), 2u);
    EXPECT_EQ(g_lpActionList, 0u);
}

TEST_F(DisplayFrames, APictureWithoutASlotChangesNothingButWaits) {
    // Handles 50 and 60 lie past the eight picture slots. The waits hold all the same: the show of
    // 3 frames lets the move run in frame 4, and its 2 frames let the probe run in frame 7.
    Start({ShowPic(0, Pic(0, 1, 2), 0, 0), ShowPic(1, Pic(50, 0, 0), 0, 3), MovePic(0, Pic(60, 9, 9), 0, 2), Probe()});
    EXPECT_EQ(FrameOfProbe(20), 7);
    EXPECT_EQ(FindActionByKey(1, ACTST_PICTURE), nullptr);
    ASSERT_EQ(Sprites().size(), 1u);
    EXPECT_EQ(Sprites()[0].x, 1);
}

TEST_F(DisplayFrames, CharactersAreChecked) {
    gamefile::Builder b = evb::TrailGame();
    gamefile::Character c;
    c.name = "c";
    // The only character added here is number 3, so the display of number 100 finds no record.
    b.AddCharacter(3, c);
    PICTURESETTING view = EmptySetting();
    view.dwHandle = 0;
    view.wKind = 64;
    // A character without a record ends the program with its text.
    Start({Display(0x1801, 100, view, 0, 0), Probe()}, {"x"}, b);
    Frame();
    ASSERT_GE(boxes.Boxes().size(), 1u);
    // The recorder catches the message box, so the error text can be read without anyone closing a
    // window.
    EXPECT_NE(boxes.Boxes().back().strText.find("发现不正确的角色编号。"_cp936), std::string::npos);
}

TEST_F(DisplayFrames, MessagesNameTheSpeakerAndWaitForTheClick) {
    // The first message is shown at once; the second types slowly until a decide finishes it.
    Start({ShowPic(0, Pic(0, 0, 0), 0, 10), Message(1, 0, 1, 3), Message(0, 0, 0, -2, 0), Probe()});
    std::vector<uint32_t> states;
    std::vector<size_t> commands;
    std::vector<std::string> texts;  // "-": no text primitive
    for (int f = 0; f < 19; ++f) {
        // The key counts as pressed for one frame each: frame 13 closes the first page, frame 16
        // completes the second.
        g_Input.pressed = f == 13 || f == 16 ? INPUT_DECIDE : 0;
        Frame();
        states.push_back(g_lpMainTask->dwState);
        commands.push_back(g_executed.size());
        const std::vector<const OTPRIM*> text = PrimsInSlot(125);
        texts.push_back(text.size() == 1 ? reinterpret_cast<const TEXTPRIM*>(text[0])->lpText : "-");
        if (f == 11) {
            // The page's text starts at the default window's corner and is clipped to the window.
            ASSERT_EQ(text.size(), 1u);
            const auto* t = reinterpret_cast<const TEXTPRIM*>(text[0]);
            EXPECT_EQ(t->nX, 8);
            EXPECT_EQ(t->nY, 30);
            EXPECT_EQ(t->nClipX, 8);
            EXPECT_EQ(t->nClipY, 30);
            EXPECT_EQ(t->nClipWidth, 624);
            EXPECT_EQ(t->nClipHeight, 420);
        }
    }
    // The show takes 10 frames, so the message behind it cannot run before frame 11.
    for (int f = 0; f <= 10; ++f) EXPECT_EQ(states[f], TASKST_WAIT) << f;
    EXPECT_EQ(states[11], TASKST_MSGPAGE);
    EXPECT_EQ(states[12], TASKST_MSGWAIT);
    EXPECT_EQ(states[13], TASKST_EVENT);
    for (int f : {14, 15, 16}) EXPECT_EQ(states[f], TASKST_MSGPAGE) << "the second page is still typing in " << f;
    EXPECT_EQ(states[17], TASKST_MSGWAIT) << "the decide in frame 16 finished the page";
    EXPECT_EQ(states[18], TASKST_MSGWAIT);
    for (int f : {1, 5, 10, 12, 13, 15, 16, 17, 18}) EXPECT_EQ(commands[f], 0u) << f;
    EXPECT_EQ(commands[11], 1u);
    EXPECT_EQ(commands[14], 1u) << "the decide in frame 13 runs the second message in frame 14";
    EXPECT_EQ(texts, (std::vector<std::string>{"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "one", "one",
                                               "-", "", "", "", "zero", "zero"}))
        << "the click took the window away in frame 13; nothing of the second page is revealed before the decide";
    // The second message has speaker -2, which leaves the remembered speaker at 3, and its action
    // carries 3 as well.
    EXPECT_EQ(g_nPrevSpeaker, 3);
    auto* m = reinterpret_cast<ACTMESSAGE*>(FindAction(ACTST_MESSAGE));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nSpeaker, 3);
    EXPECT_EQ(m->dwTextColor, 0xFFFFFFu);
    EXPECT_EQ(m->dwShadowColor, 0u);
}

TEST_F(DisplayFrames, SavedTweenGoesOnAsWithoutTheSave) {
    auto run = [&](bool save) {
        Start({ShowPic(0, Pic(0, 100, 50), 1, 10), Probe()});
        std::vector<int> xs;
        for (int f = 0; f <= 10; ++f) {
            // The save falls in the middle of the slide. The list is emptied before the restore,
            // so the remaining positions can come only from the stored record, which must hold the
            // progress as well as the two ends.
            if (save && f == 6) {
                ACTION* a = FindActionByKey(0, ACTST_PICTURE);
                uint8_t stored[ACTION_SIZE];
                SaveActionRecord(a, stored);
                InitActionList();
                EXPECT_EQ(RestoreActionRecords(stored, 1), 0);
            }
            Frame();
            xs.push_back(Sprites().empty() ? INT_MIN : Sprites()[0].x);
        }
        return xs;
    };
    const std::vector<int> plain = run(false);
    TearDown();
    SetUp();
    EXPECT_EQ(run(true), plain);
}


// The handlers on actions and a composition made directly.
class DisplayHandlers : public DisplayFrames {
protected:
    void SetUp() override {
        DisplayFrames::SetUp();
        Start({});
        m_sheet = LoadFixturePicture(2, nullptr, 240, 640);
        // The cursor handler draws nothing while this is 0, as the cursor test shows.
        g_bDxgActive = 1;
    }
    // The current composition: kind 1, system graphic handle 2, colour rows 0 and 1.
    uint8_t* Composition() {
        SCRN_STATE* st = GetCurrentScrnState();
        EXPECT_NE(st, nullptr);
        uint8_t* r = st->abyScrnRecord;
        // A colour row is a pair of text colour and outline colour with red in the lowest byte:
        // 0x0000FF is pure red.
        const uint32_t one = 1, sheet = 2, row0[2] = {0x112233, 0x445566}, row1[2] = {0x0000FF, 0x00FF00};
        // The composition is a raw byte record, so its fields are written by offset; a colour row
        // takes 8 bytes. The record is returned so that a test can change further fields, and
        // Start must have run before.
        std::memcpy(r, &one, 4);
        std::memcpy(r + SCRN_OFS_SYSGRAPHIC, &sheet, 4);
        std::memcpy(r + SCRN_OFS_SYSGRAPHIC_ON, &one, 4);
        std::memcpy(r + SCRN_OFS_COLOURS, row0, 8);
        std::memcpy(r + SCRN_OFS_COLOURS + 8, row1, 8);
        return r;
    }
    static void Walk() {
        // The buffer is emptied first, so that repeated walks do not pile up their primitives.
        // GameMain is left out, so no command runs and the task state stays as the test set it.
        ResetPrimBuffer(&g_PrimBuffer);
        ExecuteAllActions();
    }
    PICTURE_SLOT* m_sheet = nullptr;
};

TEST_F(DisplayHandlers, TextWindowFrameTextAndBar) {
    Composition();
    TEXTWINDOW w{};
    w.nX = w.nY = 100;
    w.byColumns = 3;
    w.byRows = 2;
    w.wFlags = TWFLAG_ALWAYS;
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawTextWindow(&w, 123);
    std::vector<const SPRITEPRIM*> s = SpritesInSlot(123);
    // Two frames of (3 + 2) columns by (2 + 2) rows of pieces make 40 sprites.
    ASSERT_EQ(s.size(), 2u * 5 * 4);
    // Frame 1 went in first (it is drawn over frame 0, last in the slot), at alpha 127.
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i]->byAlpha, i < 20 ? 255 : 127) << i;
    // The border is 12 wide and an inner cell 24: the first piece starts at 100 - 12 = 88, the
    // last at 100 + 3 * 24 = 172 across and 100 + 2 * 24 = 148 down.
    bool topLeft = false, bottomRight = false;
    for (const SPRITEPRIM* p : s) {
        topLeft |= p->nX == 88 && p->nY == 88 && p->wWidth == 12 && p->nSrcX == 0;
        bottomRight |= p->nX == 172 && p->nY == 148 && p->wWidth == 12 && p->nSrcX == 36;
    }
    EXPECT_TRUE(topLeft);
    EXPECT_TRUE(bottomRight);
    EXPECT_TRUE(PrimsInSlot(125).empty()) << "no text with flag 0x100";
    // Flags 0, empty text: nothing; the text is cut at a character boundary to 2 x columns bytes.
    ClearOTag(g_OrderTable, OT_SLOTS);
    w.wFlags = 0;
    w.lpText = "";
    DrawTextWindow(&w, 123);
    EXPECT_TRUE(AllPrims().empty());
    // In code page 936 the text has 7 bytes, one for the letter and two for each of the others.
    // The second text ends with a lead byte that has no partner.
    const std::string text = IconvUtf8ToCp936("a中文字"), lone = std::string("ab") + '\xB0';
    // Two columns allow 4 bytes, but the fourth would be half a character, so 3 are kept; three
    // columns allow 6 and keep 5.
    const std::pair<int, std::string> cuts[] = {{1, IconvUtf8ToCp936("a")}, {2, IconvUtf8ToCp936("a中")},
                                                {3, IconvUtf8ToCp936("a中文")}, {9, text}};
    for (const auto& [cols, expect] : cuts) {
        ClearOTag(g_OrderTable, OT_SLOTS);
        w.lpText = text.c_str();
        w.byColumns = static_cast<uint8_t>(cols);
        w.nClipWidth = 640, w.nClipHeight = 480;
        w.byNoFrame = 1;
        DrawTextWindow(&w, 100);
        // The text goes two slots above the window's own slot, as with 123 and 125 above.
        ASSERT_EQ(PrimsInSlot(102).size(), 1u) << cols;
        EXPECT_EQ(std::string(reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(102)[0])->lpText), expect) << cols;
    }
    ClearOTag(g_OrderTable, OT_SLOTS);
    w.lpText = lone.c_str();
    // Four columns allow 8 bytes and the text has 3, so nothing is cut and the lone lead byte
    // stays.
    w.byColumns = 4;
    DrawTextWindow(&w, 100);
    EXPECT_EQ(std::string(reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(102)[0])->lpText), lone);
    // Colour row 1 takes the highlight pair; row 12 and up white on black.
    for (auto [row, rgb, outline] : {std::tuple{1u, 0x0000FFu, 0x00FF00u}, std::tuple{0u, 0x112233u, 0x445566u},
                                     std::tuple{12u, 0xFFFFFFu, 0u}, std::tuple{255u, 0xFFFFFFu, 0u}}) {
        ClearOTag(g_OrderTable, OT_SLOTS);
        AddTextPrim("x", 0, 0, 0, 0, 10, 10, 2, row, 5, 10);
        const auto* t = reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(5).at(0));
        EXPECT_EQ(t->head.byRed | t->head.byGreen << 8 | t->head.byBlue << 16, static_cast<int>(rgb)) << row;
        EXPECT_EQ(t->byOutlineRed | t->byOutlineGreen << 8 | t->byOutlineBlue << 16, static_cast<int>(outline)) << row;
    }
    // The countdown bar: 300 / 150 over 10 columns.
    ClearOTag(g_OrderTable, OT_SLOTS);
    w = TEXTWINDOW{};
    w.wFlags = TWFLAG_BAR | TWFLAG_ALWAYS;
    w.byColumns = 10, w.byRows = 1, w.byNoFrame = 1;
    w.wBarMax = 300, w.wBarValue = 150;
    DrawTextWindow(&w, 50);
    ASSERT_EQ(PrimsInSlot(125).size(), 1u);
    const auto* f = reinterpret_cast<const FILLPRIM*>(PrimsInSlot(125)[0]);
    // Ten columns of 24 are 240 wide, and 150 of 300 fills half of that. The bar lies in slot 125
    // although the window was drawn at 50.
    EXPECT_EQ(f->nWidth, 120);
    EXPECT_EQ(f->head.byRed, 128);
    EXPECT_EQ(f->head.byGreen, 64);
    EXPECT_EQ(f->head.byBlue, 127);
    EXPECT_EQ(f->byAlpha, 255);
    // Drawing also counts down: each call with a bar takes one from the value, so an extra draw
    // would shorten the countdown.
    EXPECT_EQ(w.wBarValue, 149);
    // A maximum of 0 has no proportion to show, so the bar is left out and no division by it may
    // happen.
    w.wBarMax = 0;
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawTextWindow(&w, 50);
    EXPECT_TRUE(PrimsInSlot(125).empty());
}

TEST_F(DisplayHandlers, CellNumbersAndChoicePages) {
    Composition();
    auto sources = [] {
        std::vector<int> xs;
        std::vector<const SPRITEPRIM*> s = SpritesInSlot(60);
        // The slot holds the newest sprite first, so the digits are sorted by position to read
        // from left to right.
        std::sort(s.begin(), s.end(), [](auto a, auto b) { return a->nX < b->nX; });
        for (const SPRITEPRIM* p : s) xs.push_back(p->nSrcX);
        return xs;
    };
    ClearOTag(g_OrderTable, OT_SLOTS);
    // Digit cells follow each other from the first cell given, 26, at 12 pixels a cell: digit 7 is
    // cell 33 and its source is 96 + 7 * 12 = 180. Three places fill up with zeros.
    DrawCellNumber(26, 10, 10, 60, 3, 7, 0);
    EXPECT_EQ(sources(), (std::vector<int>{96, 96, 180}));  // cells 26, 26, 33
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawCellNumber(26, 10, 10, 60, 3, -7, 1);
    // The minus sign is the eleventh cell after digit 0, and it takes the first of the three
    // places.
    EXPECT_EQ(sources(), (std::vector<int>{228, 96, 180}));  // cells 37, 26, 33
    ClearOTag(g_OrderTable, OT_SLOTS);
    // The magnitude of INT_MIN does not fit in an int, so negating it as an int would overflow. Of
    // 2147483648 just the 8 fits beside the sign: 96 + 8 * 12 = 192.
    DrawCellNumber(26, 10, 10, 60, 2, INT_MIN, 1);
    EXPECT_EQ(sources(), (std::vector<int>{228, 192}));  // the sign and the last digit, 8
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawCellNumber(26, 10, 10, 60, 0, 5, 1);
    DrawSystemGraphicCell(313, 0, 0, 60, 0);
    DrawSystemGraphicCell(20, 0, 0, 60, 0);  // outside the sheet: the sprite draws nothing
    EXPECT_TRUE(SpritesInSlot(60).empty());
    // Choice pages 10-17 only.
    const MSGRECT r{0, 0, 100, 100};
    // Both pages hold text, so an empty result for page 18 comes from the range check and not from
    // a missing page.
    LayoutTextSlot("choice", &r, 0, 2, 0, 0, 1, 2, nullptr, 13);
    LayoutTextSlot("label", &r, 0, 2, 0, 0, 1, 2, nullptr, 18);
    // The low byte of the key is added to 10: 0x203 gives page 13, 0x208 gives page 18 and falls
    // outside, and 0x2FF lies far past the end.
    for (auto [key, drawn] : {std::pair{0x203, 1u}, std::pair{0x208, 0u}, std::pair{0x2FF, 0u}}) {
        ClearOTag(g_OrderTable, OT_SLOTS);
        TEXTWINDOW w{};
        w.wKey = static_cast<uint16_t>(key);
        w.byColumns = 4, w.byRows = 1;
        DrawTextWindowPage(&w);
        EXPECT_EQ(PrimsInSlot(125).size(), drawn) << std::hex << key;
    }
}

TEST_F(DisplayHandlers, CursorFollowsTheMouseAndChecksItsRow) {
    PICTURESETTING cur = EmptySetting();
    cur.dwHandle = 0;
    cur.wKind = PSKIND_PICTURE;
    cur.wWidth = 64, cur.wHeight = 64;
    // The cursor settings live in the play data, one row per cursor, and the action holds just the
    // row number.
    std::memcpy(GetPlayData()->abyCursor[0], &cur, 48);
    auto* c = reinterpret_cast<ACTCURSOR*>(CreateAction(ACTST_CURSOR));
    c->byShown = 1;
    g_Input.x = g_Input.y = 100;
    Walk();
    ASSERT_EQ(SpritesInSlot(126).size(), 1u);
    // The picture is centred on the mouse: 100 - 64 / 2 = 68.
    EXPECT_EQ(SpritesInSlot(126)[0]->nX, 68);
    EXPECT_EQ(SpritesInSlot(126)[0]->nY, 68);
    g_bDxgActive = 0;
    Walk();
    EXPECT_TRUE(SpritesInSlot(126).empty());
    g_bDxgActive = 1;
    c->byShown = 0;
    Walk();
    EXPECT_TRUE(SpritesInSlot(126).empty());
    c->byShown = 1;
    c->byOverride = 1;
    // Row 12 lies past the cursor rows, and the check has to come before the row is read.
    c->byOverrideRow = 12;
    Walk();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find("游标资料错误"_cp936), std::string::npos);
    // An error asks the program to exit; both requests are withdrawn so that the next case starts
    // clean.
    ResetAppExitForTest();
    ResetFoundationExitRequest();
    c->byOverrideRow = 0;
    // The row is valid again, but a cursor must be a picture, so another kind ends in the second
    // message.
    cur.wKind = 2;
    std::memcpy(GetPlayData()->abyCursor[0], &cur, 48);
    Walk();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_NE(boxes.Boxes()[1].strText.find("游标画像种类不正确。"_cp936), std::string::npos);
}

TEST_F(DisplayHandlers, BackgroundTilesCrossFadesAndRepeats) {
    LoadFixturePicture(3, nullptr, 300, 200);
    auto* b = reinterpret_cast<ACTBACKGROUND*>(CreateAction(ACTST_BACKGROUND));
    PICTURESETTING s = EmptySetting();
    s.dwHandle = 3;
    s.wKind = PSKIND_PICTURE;
    std::memcpy(b->abySetting, &s, 48);
    b->byTile = 1;
    // Equal start and end give a scroll that stands still at -50, -30, which puts the first tile
    // partly off the screen.
    b->anScrollFrom[0] = b->anScrollTo[0] = -50;
    b->anScrollFrom[1] = b->anScrollTo[1] = -30;
    Walk();
    std::vector<std::pair<int, int>> at;
    for (const SPRITEPRIM* p : SpritesInSlot(1)) at.emplace_back(p->nX, p->nY);
    std::sort(at.begin(), at.end());
    // Tiles of 300 x 200 repeat from that corner while they still touch 640 x 480: x at -50, 250
    // and 550, y at -30, 170 and 370.
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{-50, -30}, {-50, 170}, {-50, 370}, {250, -30}, {250, 170},
                                                     {250, 370}, {550, -30}, {550, 170}, {550, 370}}));
    // A scroll of 4 frames with repeat 2 runs three times, then stays at its end.
    b->anScrollTo[0] = 350;
    b->wTotal = b->wRemaining = 4;
    b->byRepeat = 2;
    std::vector<int> xs;
    // A run of 4 frames shows five positions, 100 apart, because both ends are drawn. Three runs
    // take 15 walks, and the other three show the background at rest.
    for (int f = 0; f < 18; ++f) {
        Walk();
        xs.push_back(b->nX);
    }
    EXPECT_EQ(xs, (std::vector<int>{-50, 50, 150, 250, 350, -50, 50, 150, 250, 350, -50, 50, 150, 250, 350, 350, 350,
                                    350}));
    b->byRepeat = 255;
    b->wRemaining = 0;
    // A repeat of 255 goes on without end. At five walks a run, 600 walks are about 120 runs, so a
    // counter that was lowered per run would show.
    for (int f = 0; f < 600; ++f) Walk();
    EXPECT_EQ(b->byRepeat, 255);
    // A size of 0 draws nothing and ends.
    LoadFixturePicture(4, nullptr, 0, 0);
    s.dwHandle = 4;
    std::memcpy(b->abySetting, &s, 48);
    Walk();
    EXPECT_TRUE(SpritesInSlot(1).empty());
    // A still cross-fade of 10 frames.
    b->byTile = 0, b->byScroll = 0, b->byRepeat = 0;
    s.dwHandle = 3;
    std::memcpy(b->abySetting, &s, 48);
    PICTURESETTING prev = s;
    // With a previous picture set and the scroll off, the same frame counter drives a fade from
    // the old picture to the new one.
    prev.dwHandle = 0;
    std::memcpy(b->abyPrevious, &prev, 48);
    b->wTotal = b->wRemaining = 10;
    std::vector<std::pair<int, int>> alphas;
    for (int f = 0; f < 11; ++f) {
        Walk();
        std::vector<const SPRITEPRIM*> sp = SpritesInSlot(1);
        // The value -1 stays when a picture was not drawn at all, which is different from being
        // drawn with alpha 0.
        int a0 = -1, a1 = -1;
        for (const SPRITEPRIM* p : sp) (p->lpSlot == m_pic0 ? a0 : a1) = p->byAlpha;
        alphas.emplace_back(a0, a1);
    }
    EXPECT_EQ(alphas[0], (std::pair<int, int>{255, 0}));
    // At the middle both have 255 * 5/10 = 127.5, cut to 127.
    EXPECT_EQ(alphas[5], (std::pair<int, int>{127, 127}));
    EXPECT_EQ(alphas[10], (std::pair<int, int>{-1, 255})) << "after the tenth frame only the current picture";
}

TEST_F(DisplayHandlers, ReleaseOfUnusedPicturesKeepsWhatTheDisplaysShow) {
    // With pictures 0, 1 and the sheet 2 from the set-up, the eight slots are now filled.
    for (PICTURE_HANDLE h = 3; h < 8; ++h) LoadFixturePicture(h, nullptr, 10, 10);
    auto setting = [](PICTURE_HANDLE h, uint16_t kind) {
        PICTURESETTING s = EmptySetting();
        s.dwHandle = h;
        s.wKind = kind;
        return s;
    };
    // The cursor shows row 1 while its override is on; row 0 (picture 7) is not shown.
    const PICTURESETTING row0 = setting(7, PSKIND_PICTURE), row1 = setting(3, PSKIND_PICTURE);
    std::memcpy(GetPlayData()->abyCursor[0], &row0, 48);
    std::memcpy(GetPlayData()->abyCursor[1], &row1, 48);
    auto* c = reinterpret_cast<ACTCURSOR*>(CreateAction(ACTST_CURSOR));
    c->byRow = 0, c->byOverride = 1, c->byOverrideRow = 1;
    // The background and the face hold their setting in a record field of their own, the face with
    // a second kind of picture, and the marker must read both.
    const PICTURESETTING bg = setting(4, PSKIND_PICTURE), face = setting(5, PSKIND_PICTURE197);
    std::memcpy(reinterpret_cast<ACTBACKGROUND*>(CreateAction(ACTST_BACKGROUND))->abySetting, &bg, 48);
    std::memcpy(reinterpret_cast<ACTFACE*>(CreateAction(ACTST_FACE))->abySetting, &face, 48);
    // A cross-fade from picture 1 to picture 0, and a text box whose handle is a string id.
    DISPWORK* shown = PictureDisplay(CreateAction(ACTST_PICTURE));
    shown->inEnd = setting(0, PSKIND_PICTURE);
    // The outgoing end of a cross-fade is still drawn, so its picture has to survive too, again
    // with another picture kind.
    shown->outEnd = setting(1, PSKIND_PICTURE2);
    // Handle 6 means string 6 here. Taking it for a picture would keep picture 6 loaded for
    // nothing.
    PictureDisplay(CreateAction(ACTST_PICTURE))->inEnd = setting(6, PSKIND_TEXTBOX);
    // The release asks the installed marker which pictures are in use, so it must be in place
    // before OnBufferingDataFree; the previous one is put back afterwards.
    const BUFFERMARKFN previous = SetBufferedPictureMarker(MarkDisplayedPictures);
    OnBufferingDataFree(0, 1);
    SetBufferedPictureMarker(previous);
    std::vector<int> kept;
    for (PICTURE_HANDLE h = 0; h < 8; ++h) kept.push_back((GetPictureSlot(h)->flags & PICFLAG_BASE) != 0);
    // Kept are 0 and 1 by the cross-fade, 3 by the overriding cursor row, 4 by the background and
    // 5 by the face. The sheet 2 is shown by no display and goes, as do 6 and 7.
    EXPECT_EQ(kept, (std::vector<int>{1, 1, 0, 1, 1, 1, 0, 0}));
}

TEST_F(DisplayHandlers, MessageWindowMakesRoomForTheFaceWhichStandsOnThePart) {
    auto* m = reinterpret_cast<ACTMESSAGE*>(CreateAction(ACTST_MESSAGE));
    m->nLeft = 8, m->nTop = 30, m->nWidth = 624, m->nHeight = 420;
    // This rectangle is left, top, right and bottom, while the action holds width and height: 8 +
    // 624 = 632 and 30 + 420 = 450.
    const MSGRECT r{8, 30, 632, 450};
    LayoutMessage("text", &r, 0, 2, 0, 0, 0, 0, nullptr, 0);
    Walk();
    ASSERT_EQ(PrimsInSlot(125).size(), 1u);
    EXPECT_EQ(reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(125)[0])->nX, 8);
    auto* face = reinterpret_cast<ACTFACE*>(CreateAction(ACTST_FACE));
    PICTURESETTING fs = EmptySetting();
    fs.dwHandle = 1;
    fs.wKind = PSKIND_PICTURE;
    fs.wWidth = 100, fs.wHeight = 60;
    std::memcpy(face->abySetting, &fs, 48);
    Walk();
    // With a face present the text begins at 200 instead of 8, without being laid out again: the
    // shift is made while drawing.
    EXPECT_EQ(reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(125)[0])->nX, 200);
    EXPECT_TRUE(SpritesInSlot(119).empty()) << "no group-B part: no face";
    auto* part = reinterpret_cast<ACTSCREENPART*>(CreateAction(ACTST_PARTS_B));
    PICTURESETTING ps = Pic(0, 20, 300);  // 200x100
    std::memcpy(part->abySetting, &ps, 48);
    Walk();
    ASSERT_EQ(SpritesInSlot(119).size(), 1u);
    EXPECT_EQ(SpritesInSlot(119)[0]->nX, 20);
    // The face takes the part's left edge and stands on its lower edge: 300 + 100 - 60 = 340.
    EXPECT_EQ(SpritesInSlot(119)[0]->nY, 340);
    // The frameless state gives the room back, so the text returns to the left edge of its
    // rectangle although the face action still exists.
    GetCurrentScrnState()->dwFrameless = 1;
    Walk();
    EXPECT_EQ(reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(125)[0])->nX, 8);
    g_bHidePartsB = 1;
    Walk();
    EXPECT_TRUE(PrimsInSlot(125).empty());
    g_bHidePartsB = 0;
    // In this state of the main task message and face are both held back, although the hiding flag
    // is off again.
    g_lpMainTask->dwState = 201;
    Walk();
    EXPECT_TRUE(PrimsInSlot(125).empty());
    EXPECT_TRUE(SpritesInSlot(119).empty());
}

TEST_F(DisplayHandlers, MessageWaitCursorShowsOnlyWhileTheClickIsAwaited) {
    auto* m = reinterpret_cast<ACTMESSAGE*>(CreateAction(ACTST_MESSAGE));
    m->nLeft = 8, m->nTop = 30, m->nWidth = 624, m->nHeight = 420;
    const MSGRECT r{8, 30, 632, 450};
    // The icons and the wait cursor come from file picture 2, the composition's system graphic.
    LayoutMessage("ab", &r, 0, 2, 0, 0, 1, 2, nullptr, 0);
    // The frame counter picks the cursor's cell, so it is fixed for the checks and restored
    // afterwards.
    const uint32_t frameCounter = g_dwFrameCounter;
    g_dwFrameCounter = 8;
    // The states pair up: 10 and 184 await the click and show the cursor, 15 and 183 do not.
    for (auto [state, shown] : {std::pair{15u, 0u}, std::pair{10u, 1u}, std::pair{184u, 1u}, std::pair{183u, 0u}}) {
        g_lpMainTask->dwState = state;
        Walk();
        const std::vector<const SPRITEPRIM*> s = SpritesInSlot(125);
        ASSERT_EQ(s.size(), shown) << state;
        if (!shown) continue;
        // Behind "ab" (two bytes of 12 pixels), the second cursor cell for counters 8-15.
        EXPECT_EQ(s[0]->nX, 8 + 24) << state;
        EXPECT_EQ(s[0]->nY, 30) << state;
        EXPECT_EQ(s[0]->nSrcX, 168) << state;
        EXPECT_EQ(s[0]->nSrcY, 144) << state;
        EXPECT_EQ(s[0]->lpSlot, m_sheet) << state;
    }
    g_dwFrameCounter = frameCounter;
    // Four steps at 16 frames a character reveal nothing; a decide finishes the page.
    MSGPAGE* page = GetBacklogPage(GetBacklogPosition());
    ASSERT_NE(page, nullptr);
    // Walking has stepped the page, but at this speed not one character is due yet, so the page is
    // neither shown nor done.
    EXPECT_EQ(PageRuns(page)[0].dwShown, 0u);
    EXPECT_FALSE(IsMessagePageDone(page));
    g_Input.pressed = INPUT_DECIDE;
    Walk();
    g_Input.pressed = 0;
    EXPECT_TRUE(IsMessagePageDone(page));
}

TEST_F(DisplayHandlers, MessageIconsComeFromAFilePictureOnly) {
    const MSGRECT r{8, 30, 632, 450};
    // Handle 2 is a file picture. The other two values name no file picture, and the icon must
    // then be left out without an error.
    for (auto [icon, drawn] : {std::pair{2u, 1u}, std::pair{0x82000000u, 0u}, std::pair{0xFFFFFFFFu, 0u}}) {
        // Clearing puts the new page at position 0, where GetBacklogPage(0) below finds it.
        ClearMessageBuffers();
        LayoutMessage("ab$X[12]", &r, 0, 2, 0, 5, 1, icon, nullptr, 0);
        MSGPAGE* page = GetBacklogPage(0);
        ASSERT_NE(page, nullptr);
        // Without this the page would still be typing, and the icon behind the text might not be
        // revealed yet.
        FinishMessagePage(page);
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&g_PrimBuffer);
        DrawMessagePage(page, &r, 0, nullptr, -1);
        const std::vector<const SPRITEPRIM*> s = SpritesInSlot(125);
        ASSERT_EQ(s.size(), drawn) << std::hex << icon;
        if (!drawn) continue;
        // The icon's cell of the picture, drawn on a square of the font's size behind "ab".
        EXPECT_EQ((std::vector<int>{s[0]->nX, s[0]->nY, s[0]->wWidth, s[0]->wHeight}), (std::vector<int>{32, 30, 24, 24}));
        // Icon 12 is the cell at 48, 96 of the sheet. It is drawn at the font's size of 24, at 8 +
        // 2 * 12 = 32.
        EXPECT_EQ((std::vector<int>{s[0]->nSrcX, s[0]->nSrcY, s[0]->wSrcWidth, s[0]->wSrcHeight}),
                  (std::vector<int>{48, 96, 24, 24}));
        EXPECT_EQ(s[0]->byAlpha, 255);
        EXPECT_EQ(s[0]->lpSlot, m_sheet);
    }
}

TEST_F(DisplayHandlers, TextDisplaysFrameTheirPage) {
    auto* t = reinterpret_cast<ACTTEXT*>(CreateAction(ACTST_TEXT));
    // The slot number of the action is also the number of the text page it shows, so it must match
    // the last argument of LayoutTextSlot.
    t->nSlot = 2;
    PICTURESETTING s = EmptySetting();
    s.dwHandle = 0;
    s.wKind = PSKIND_TEXTBOX;
    s.wFlags = PSFLAG_FRAMED;
    s.nX = 50, s.nY = 60;
    // Laid out as the show command lays out a framed 100x48 box: inside the frame, relative to it.
    const MSGRECT r{12, 12, 88, 36};
    LayoutTextSlot("page", &r, 0, 2, 0, 0, 1, 2, nullptr, 2);
    Composition();
    // The pieces expected are 36 for a width of 100, 18 for 24 and 12 for 0; a box without width
    // still draws its border.
    for (auto [width, cols] : {std::pair{100, 4}, std::pair{24, 1}, std::pair{0, 0}}) {
        s.wWidth = static_cast<uint16_t>(width);
        s.wHeight = 48;
        reinterpret_cast<DISPWORK*>(t->abyDisplay)->inEnd = s;
        Walk();
        // The frame's pieces: (columns + 2) x (rows + 2) per frame.
        EXPECT_EQ(SpritesInSlot(123).size(), 2u * (cols + 2) * (1 + 2)) << width;  // one row for 48
        bool corner = false;
        for (const SPRITEPRIM* p : SpritesInSlot(123)) corner |= p->nX == 50 && p->nY == 60;
        EXPECT_TRUE(corner) << width;
        if (width == 100) {
            ASSERT_EQ(PrimsInSlot(125).size(), 1u);
            const auto* tp = reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(125)[0]);
            // The page's own coordinates start inside the display: 50 + 12 = 62, and a border of
            // 12 on both sides leaves 100 - 24 = 76 for the text.
            EXPECT_EQ(tp->nX, 62);
            EXPECT_EQ(tp->nClipWidth, 76);
        }
    }
}

TEST_F(DisplayHandlers, MessageRectangleComesFromTheComposition) {
    // Builds one 56-byte screen part: the number of the next part at 0, the type at 6 and the
    // rectangle from 16 on.
    auto part = [](int32_t next, uint8_t type, int16_t x, int16_t y, int16_t w, int16_t h) {
        gamefile::Bytes p(56, 0);
        gamefile::PutU32(p, 0, static_cast<uint32_t>(next));
        p[6] = type;
        gamefile::PutU16(p, 16, static_cast<uint16_t>(x));
        gamefile::PutU16(p, 18, static_cast<uint16_t>(y));
        gamefile::PutU16(p, 20, static_cast<uint16_t>(w));
        gamefile::PutU16(p, 22, static_cast<uint16_t>(h));
        return p;
    };
    struct Row {
        int32_t head;
        int16_t l, t, w, h;
        bool description;
    };
    // Parts: 0 a window, 1 a board before it, 2 a window whose chain loops onto itself; 7 is past the block.
    const Row rows[] = {{1, 20, 40, 300, 200, false}, {0, 20, 40, 300, 200, true}, {2, 1, 2, 3, 4, true},
                        {7, 8, 30, 624, 420, false}};
    for (const Row& r : rows) {
        // The game file needs the parts block, so the game of the set-up is dropped. The base
        // SetUp is called because the derived one would start its own game at once.
        TearDown();
        DisplayFrames::SetUp();
        gamefile::Builder b = evb::TrailGame();
        b.Block(35, gamefile::ArrayBlock(56, {part(-2, 1, 20, 40, 300, 200), part(0, 0, 0, 0, 0, 0),
                                              part(2, 1, 1, 2, 3, 4)}));
        Start({Message(0, 0, 0, -1)}, {"zero"}, b);
        uint8_t* scrn = Composition();
        // The chain starts at the part whose number stands here, so the four rows differ only in
        // this field.
        std::memcpy(scrn + SCRN_OFS_GROUP_B, &r.head, 4);
        // Only the command matters here: the rectangle is settled when the message is created,
        // before any walk.
        GameMain();
        auto* m = reinterpret_cast<ACTMESSAGE*>(FindAction(ACTST_MESSAGE));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ((std::vector<int>{m->nLeft, m->nTop, m->nWidth, m->nHeight}), (std::vector<int>{r.l, r.t, r.w, r.h}))
            << r.head;
        const uint32_t st = g_lpMainTask->dwState;
        // The window counts wherever it stands in the chain, but the description states 180-184
        // follow only if the chain starts with it: head 1 reaches window 0 through a board and
        // stays an ordinary message. Head 7 finds no part and gets the default rectangle.
        EXPECT_EQ(st >= 180 && st <= 184, r.description) << r.head << " " << st;
        if (r.description) {
            const ACTION* snap = FindAction(ACTST_BGSNAPSHOT);
            ASSERT_NE(snap, nullptr);
            EXPECT_EQ(snap->abyWork[0], 2);
        }
    }
}


TEST_F(DisplayHandlers, MessagesSetTheSpeakerWidgetTheMouthAndTheColours) {
    TearDown();
    DisplayFrames::SetUp();
    // The four styles pick the colours: 1 and 11 take the rows of the composition, 12 lies past
    // them and gives white on black, and 0 takes the first row.
    Start({Message(0, 0x10000, 1, 3), Message(0, 0, 11, -2), Message(0, 0, 12, -2), Message(0, 0, 0, 7)});
    Composition();
    uint8_t* scrn = GetCurrentScrnState()->abyScrnRecord;
    const uint32_t row11[2] = {0xABCDEF, 0x123456};
    std::memcpy(scrn + SCRN_OFS_COLOURS + 11 * 8, row11, 8);
    auto* chr = reinterpret_cast<ACTCHARACTER*>(CreateAction(ACTST_CHARACTER));
    chr->nCharacter = 3;
    // A value other than 0, so that the later check sees the counter being cleared.
    chr->byLipCounter = 9;
    auto* widget = reinterpret_cast<ACTWIDGET*>(CreateAction(ACTST_WIDGET));
    widget->wGroup = 5, widget->byKind = 2, widget->byIndex = 0;
    widget->nOwner = -1;
    struct Row {
        int32_t owner;
        int16_t value;
        uint32_t text, shadow;
    };
    // Speakers 3, -2, -2, 7: the widget follows only a named speaker.
    const Row rows[] = {{3, 1, 0x0000FF, 0x00FF00}, {3, 1, 0xABCDEF, 0x123456}, {3, 1, 0xFFFFFF, 0}, {7, 0, 0x112233, 0x445566}};
    // One message takes three frames: it appears, its page is found complete, and the decide
    // closes it, which lets the next pass run the next command.
    for (int i = 0; i < 4; ++i) {
        Frame();  // the message
        auto* m = reinterpret_cast<ACTMESSAGE*>(FindAction(ACTST_MESSAGE));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(widget->nOwner, rows[i].owner) << i;
        EXPECT_EQ(widget->nValue, rows[i].value) << i;
        EXPECT_EQ(m->dwTextColor, rows[i].text) << i;
        EXPECT_EQ(m->dwShadowColor, rows[i].shadow) << i;
        if (i == 0) {
            // The first message belongs to character 3, and the display of that character has to
            // move its lips while the mouth flag is set.
            EXPECT_EQ(m->byMouth, 1);
            EXPECT_EQ(chr->byLips, 1);
        }
        Frame();  // the page is done: the mouth stops
        EXPECT_EQ(m->byMouth, 0) << i;
        EXPECT_EQ(chr->byLips, 0) << i;
        EXPECT_EQ(chr->byLipCounter, 0) << i;
        g_Input.pressed = INPUT_DECIDE;
        Frame();
        g_Input.pressed = 0;
    }
    // The speakers given as -2 leave no trace here; 7 is the last one named.
    EXPECT_EQ(g_nPrevSpeaker, 7);
}

TEST_F(DisplayHandlers, MessageRecordKeepsItsSpeakerFieldsInTheStoredForm) {
    auto* m = reinterpret_cast<ACTMESSAGE*>(CreateAction(ACTST_MESSAGE));
    m->nSpeaker = -2;
    m->byMouth = 1;
    uint8_t stored[ACTION_SIZE];
    SaveActionRecord(reinterpret_cast<ACTION*>(m), stored);
    // Bytes 52-55 are the speaker with its lowest byte first, so -2 reads FE FF FF FF, and byte 56
    // is the mouth. Stored records rely on these places, so the fields must not move.
    EXPECT_EQ((std::vector<uint8_t>(stored + 52, stored + 57)), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 1}));
    // The list is emptied first, so the message found afterwards can only be the restored one.
    InitActionList();
    ASSERT_EQ(RestoreActionRecords(stored, 1), 0);
    auto* back = reinterpret_cast<ACTMESSAGE*>(FindAction(ACTST_MESSAGE));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nSpeaker, -2);
    EXPECT_EQ(back->byMouth, 1);
}

TEST_F(DisplayHandlers, OrderWithinASlotAndTheViewOfEachFrame) {
    TearDown();
    DisplayFrames::SetUp();
    // Erase then show in one frame makes the newest action, drawn first in the slot's order;
    // showing slot 1 again keeps slot 2 where it was.
    Start({ShowPic(1, Pic(0, 1, 0), 0, 0), ShowPic(2, Pic(1, 2, 0), 0, 0), Erase(0x1825, 1, 0, 0),
           ShowPic(1, Pic(0, 3, 0), 0, 0), ShowPic(2, Pic(1, 4, 0), 0, 0), Probe()});
    Frame();
    // The slot is drawn from its head: the last drawn is in front.
    std::vector<int> xs;
    for (const Sprite& s : Sprites()) xs.push_back(s.x);
    EXPECT_EQ(xs, (std::vector<int>{4, 3})) << "the new display of slot 1 in front";
    TearDown();
    DisplayFrames::SetUp();
    std::vector<int> again;
    // Without the erase the second show reuses the action of slot 1, so its place in the order
    // does not change.
    Start({ShowPic(1, Pic(0, 1, 0), 0, 0), ShowPic(2, Pic(1, 2, 0), 0, 0), ShowPic(1, Pic(0, 3, 0), 0, 0)});
    Frame();
    for (const Sprite& s : Sprites()) again.push_back(s.x);
    EXPECT_EQ(again, (std::vector<int>{3, 2})) << "slot 2 stays in front of the re-shown slot 1";
    // A view tween beside a picture tween: the renderer clips each frame by that frame's view.
    auto* v = reinterpret_cast<ACTVIEWRECT*>(CreateAction(ACTST_VIEWRECT));
    // Left edge, top, width and height: the left edge moves in while the width shrinks, so the
    // right edge stays at 640.
    const int16_t from[4] = {0, 0, 640, 480}, to[4] = {100, 0, 540, 480};
    std::memcpy(v->anFrom, from, sizeof from);
    std::memcpy(v->anTo, to, sizeof to);
    v->wTotal = v->wRemaining = 4;
    std::vector<int32_t> lefts;
    for (int f = 0; f < 5; ++f) {
        Frame();
        lefts.push_back(GetPlayData()->rcView[0]);
    }
    // The walk writes the view of the current frame to the play data, 25 further each time, and
    // the start is shown for one frame before it moves.
    EXPECT_EQ(lefts, (std::vector<int32_t>{0, 25, 50, 75, 100}));
}


TEST_F(DisplayHandlers, FaceCounterKeepsItsLowByteAndBoxesShowTheEventText) {
    // A face is not drawn without a group-B part, so both are made to let its animation run.
    CreateAction(ACTST_MESSAGE);
    CreateAction(ACTST_PARTS_B);
    auto* face = reinterpret_cast<ACTFACE*>(CreateAction(ACTST_FACE));
    PICTURESETTING fs = EmptySetting();
    fs.dwHandle = 1;
    fs.wKind = PSKIND_PICTURE;
    fs.wFlags = PSFLAG_ANIMATED;
    fs.wWidth = fs.wHeight = 10;
    // More than 256 frames, so the counter meets the limit of one byte before the animation itself
    // would end.
    fs.wFrames = 300;
    fs.wLoopFrame = 0;
    std::memcpy(face->abySetting, &fs, 48);
    std::vector<uint16_t> counters;
    // Entry f holds the counter after f + 1 walks, so entry 254 is the last one before the wrap.
    for (int f = 0; f < 258; ++f) {
        Walk();
        counters.push_back(face->wCounter);
    }
    EXPECT_EQ(counters[254], 255);
    EXPECT_EQ(counters[255], 0) << "256 keeps only its low byte";
    EXPECT_EQ(counters[256], 1);
    // A text box kept in a picture display: a window at slot 123 with the running event's text.
    Composition();
    auto* p = reinterpret_cast<ACTPICTURE*>(CreateAction(ACTST_PICTURE));
    p->nSlot = 4;
    PICTURESETTING box = EmptySetting();
    box.dwHandle = 1;
    box.wKind = PSKIND_TEXTBOX;
    box.wFlags = PSFLAG_FRAMED;
    box.nX = 100, box.nY = 100, box.wWidth = 120, box.wHeight = 72;
    box.nSrcX = 100, box.nSrcY = 100;
    box.abyTextAttr[1] = 2;
    PictureDisplay(reinterpret_cast<ACTION*>(p))->inEnd = box;
    Walk();
    // The border takes 12 on each side, 120 x 72 leaves 96 x 48, and that is 4 columns and 2 rows
    // of 24.
    EXPECT_EQ(SpritesInSlot(123).size(), 2u * (4 + 2) * (2 + 2));  // 96 x 48 inside the frame
    ASSERT_EQ(PrimsInSlot(125).size(), 1u);
    const auto* t = reinterpret_cast<const TEXTPRIM*>(PrimsInSlot(125)[0]);
    // The handle 1 is an index into the strings of the running event, and Start gave it "zero" and
    // "one".
    EXPECT_STREQ(t->lpText, "one");
    EXPECT_EQ(t->nX, 112);
    EXPECT_EQ(t->nClipX, 112);
    EXPECT_EQ(t->nClipWidth, 96);
}


TEST_F(DisplayHandlers, AnimatedCursorStopsOnItsLastCellAndTheOverrideRowWins) {
    // The picture holds two by two cells of 24, so the last cell lies at 24, 24.
    LoadFixturePicture(3, nullptr, 48, 48);
    PICTURESETTING cur = EmptySetting();
    cur.dwHandle = 3;
    cur.wKind = PSKIND_PICTURE;
    cur.wFlags = PSFLAG_ANIMATED;
    cur.wWidth = cur.wHeight = 24;
    cur.wFrames = 8;
    // A loop frame of 0xFFFF stands for no loop: the animation stays on its end instead of going
    // back.
    cur.wLoopFrame = 0xFFFF;
    std::memcpy(GetPlayData()->abyCursor[5], &cur, 48);
    auto* c = reinterpret_cast<ACTCURSOR*>(CreateAction(ACTST_CURSOR));
    c->byShown = 1;
    c->byRow = 0;  // row 0 is empty: the override row is drawn
    c->byOverride = 1;
    c->byOverrideRow = 5;
    // Twelve walks go past the 8 frames of the animation, so the counter has to stop at the last
    // one, 7.
    for (int f = 0; f < 12; ++f) Walk();
    ASSERT_EQ(SpritesInSlot(126).size(), 1u);
    EXPECT_EQ(SpritesInSlot(126)[0]->nSrcX, 24);
    EXPECT_EQ(SpritesInSlot(126)[0]->nSrcY, 24);
    EXPECT_EQ(c->wCounter, 7);
    // With the override off the action falls back to its own row 0, which is empty, and an empty
    // row draws nothing and raises no error.
    c->byOverride = 0;
    Walk();
    EXPECT_TRUE(SpritesInSlot(126).empty());
}

}  // namespace
