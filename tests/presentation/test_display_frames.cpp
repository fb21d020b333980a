// The display commands run by the real GameMain over fixture games, each frame's primitives taken
// from the ordering table between the action walk and the draw.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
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
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/standins.h"
#include "tests/support/event_builder.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/picture_fixture.h"
#include "tests/support/prim_record.h"
#include "tests/support/temp_tree.h"

using gamefile::Command;

namespace {

std::vector<std::string> g_log;
void LogSink(const char* t) { g_log.emplace_back(t); }
std::vector<uint16_t> g_executed;

constexpr uint32_t kPicSlot = 40;  // ordering-table slot of the test pictures

// A 48-byte picture setting at record byte 4.
Command WithSetting(Command c, const PICTURESETTING& s) {
    uint8_t raw[48];
    std::memcpy(raw, &s, 48);
    for (int i = 0; i < 48; ++i) c.U8(4 + i, raw[i]);
    return c;
}

PICTURESETTING Pic(uint32_t handle, int16_t x, int16_t y) {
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
    c.U32(4, static_cast<uint32_t>(n)).U16(12, kind).U16(14, frames);
    return c;
}
Command Message(uint32_t id, uint32_t flags, uint8_t style, int32_t speaker) {
    Command c;
    c.code = 0x1001;
    c.U32(4, id).U32(8, flags).U8(12, style).U8(13, 2).U32(16, static_cast<uint32_t>(speaker));
    return c;
}
Command Probe() { return evb::NumberOp(evb::kCounterVar, 0x81, 1); }

struct Sprite {
    int x, y, w, h, alpha;
    uint32_t handle;
    bool operator==(const Sprite&) const = default;
};

class DisplayFrames : public ::testing::Test {
protected:
    void SetUp() override {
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
        engine.lpfnLogEventCommand = [](const uint8_t* c) { g_executed.push_back(CommandCode(c)); };
        m_previousEngine = SetEngineHooks(engine);
        g_Input = INPUTSTATE{};
        if (!g_PrimBuffer.lpMemory) ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        PicturesUp(8);
        m_pic0 = LoadFixturePicture(0, nullptr, 200, 100);
        m_pic1 = LoadFixturePicture(1, nullptr, 200, 100);
        g_nPrevSpeaker = -1;
    }
    void TearDown() override {
        PicturesDown();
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
        b.AddEvent(0, e);
        gamefile::RawBlock lists;
        lists.count = 1;
        const gamefile::RawBlock inner = gamefile::StringList(strings);
        gamefile::Bytes item;
        gamefile::PutU32(item, 4, inner.count);
        gamefile::PutBytes(item, 8, inner.bytes);
        gamefile::PutU32(item, 0, static_cast<uint32_t>(item.size()));
        lists.bytes = item;
        b.Block(gamefile::kBlockEventStrings, lists);
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        CallEvent(0);
    }
    // One frame: the commands, then the walk.
    void Frame() {
        g_executed.clear();
        GameMain();
        GameIdleUpdate(1);
    }
    int32_t Counter() const {
        PARAMREF ref{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, evb::kCounterVar, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&ref);
    }
    static std::vector<Sprite> Sprites(uint32_t slot = kPicSlot) {
        std::vector<Sprite> out;
        for (const SPRITEPRIM* p : SpritesInSlot(slot))
            out.push_back({p->nX, p->nY, p->wWidth, p->wHeight, p->byAlpha,
                           p->lpSlot == reinterpret_cast<const PICTURE_SLOT*>(g_lpFilePictureSlots) ? 0u : 1u});
        return out;
    }
    // Frames until the probe after the commands has run; -1 when it did not within the limit.
    int FrameOfProbe(int limit, std::vector<std::vector<Sprite>>* drawn = nullptr) {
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
    const Row rows[] = {{0, {100}, 0}, {1, {-540, 100}, 2}, {3, {-540, -326, -113, 100}, 4}, {10, ten, 11}};
    for (const Row& r : rows) {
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
        xs.resize(r.xs.size());
        EXPECT_EQ(xs, r.xs) << r.frames;
        EXPECT_EQ(Sprites()[0].w, 200);
        EXPECT_EQ(m_pic0->nUses, 1) << "a show adds one use";
    }
}

TEST_F(DisplayFrames, ShowKindsZoomAndFade) {
    // Zoom: nothing at 0, then widths 50..200; fade: alphas of transparency 100..0.
    Start({ShowPic(0, Pic(0, 100, 50), 5, 0x8000 | 4), ShowPic(1, Pic(1, 100, 50), 6, 4)});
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
    for (const Sprite& p : s) EXPECT_EQ(p.x, 120);
    // The newest primitive is the slot's head: the outgoing pair is drawn second.
    EXPECT_EQ(s[0].handle, 0u);
    EXPECT_EQ(s[0].alpha, 229);
    EXPECT_EQ(s[1].alpha, 25);
}

TEST_F(DisplayFrames, MovesWithoutWaitStartFromTheLastEnd) {
    Start({ShowPic(0, Pic(0, 100, 50), 0, 0), MovePic(0, Pic(0xFFFFFFFFu, 300, 50), 0, 0x8000 | 10),
           ShowPic(1, Pic(1, 0, 0), 0, 0), MovePic(1, Pic(0xFFFFFFFFu, 5, 0), 0, 5),
           MovePic(0, Pic(0xFFFFFFFFu, 500, 50), 0, 10), Probe()});
    std::vector<int> xs;
    int probe = -1;
    for (int f = 0; f < 20 && probe < 0; ++f) {
        Frame();
        for (const Sprite& s : Sprites())
            if (s.handle == 0) xs.push_back(s.x);
        if (Counter() > 0) probe = f;
    }
    ASSERT_GE(xs.size(), 17u);
    EXPECT_EQ(xs[5], 200);
    EXPECT_EQ(xs[6], 300) << "the second move starts from the first's end";
    EXPECT_EQ(xs[16], 500);
    EXPECT_EQ(probe, 17);
}

TEST_F(DisplayFrames, EraseAllTweensOutAndGivesUsesBack) {
    PICTURESETTING box = EmptySetting();
    box.dwHandle = 1;  // a string id
    box.wKind = PSKIND_TEXTBOX;
    box.wWidth = 100;
    box.wHeight = 48;
    box.bySlot = kPicSlot;
    Start({ShowPic(0, Pic(0, 0, 0), 0, 0), ShowPic(1, box, 0, 0), ShowPic(2, Pic(1, 10, 10), 0, 0),
           Erase(0x1825, -1, 6, 30), Probe()});
    int probe = -1;
    std::vector<size_t> left;
    for (int f = 0; f < 40 && probe < 0; ++f) {
        Frame();
        size_t n = 0;
        for (const ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext))
            n += a->wState == ACTST_PICTURE;
        left.push_back(n);
        if (Counter() > 0) probe = f;
    }
    EXPECT_EQ(probe, 31);
    EXPECT_EQ(left[29], 3u);
    EXPECT_EQ(left[30], 0u) << "gone in the 31st frame";
    EXPECT_EQ(m_pic0->nUses, 0);
    EXPECT_EQ(m_pic1->nUses, 0);
}

TEST_F(DisplayFrames, EraseWithoutFramesDeletesAtOnce) {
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
    Start({ShowPic(0, Pic(0, 0, 0), 0, 0), Erase(0x1825, 0, 6, 0x8000 | 10), ShowPic(0, Pic(0, 7, 0), 0, 0), Probe()});
    for (int f = 0; f < 15; ++f) Frame();
    ACTION* a = FindActionByKey(0, ACTST_PICTURE);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<ACTPICTURE*>(a)->byEraseWhenDone, 0);
    ASSERT_EQ(Sprites().size(), 1u);
    EXPECT_EQ(Sprites()[0].x, 7);
}

TEST_F(DisplayFrames, ShowMoveEraseInOneFrameFadeFromTheMovesEnd) {
    Start({ShowPic(0, Pic(0, 0, 0), 0, 0x8000), MovePic(0, Pic(0xFFFFFFFFu, 300, 0), 0, 0x8000 | 10),
           Erase(0x1825, 0, 6, 10), Probe()});
    for (int f = 0; f < 10; ++f) {
        Frame();
        for (const Sprite& s : Sprites()) EXPECT_EQ(s.x, 300) << f;
    }
}

TEST_F(DisplayFrames, BadNumbersCreateNothing) {
    Start({ShowPic(100, Pic(0, 0, 0), 0, 30), Display(0x1803, 10, EmptySetting(), 0, 30),
           MovePic(4, Pic(0, 0, 0), 0, 30), Display(0x1813, 4, EmptySetting(), 0, 30), Erase(0x1825, 9, 0, 30),
           Erase(0x1823, -1, 0, 30), Probe()});
    Frame();
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(LogCount("图像编号错误\n"_cp936), 2u);
    EXPECT_EQ(g_lpActionList, 0u);
}

TEST_F(DisplayFrames, APictureWithoutASlotChangesNothingButWaits) {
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
    b.AddCharacter(3, c);
    PICTURESETTING view = EmptySetting();
    view.dwHandle = 0;
    view.wKind = 64;
    // A character without a record ends the program with its text.
    Start({Display(0x1801, 100, view, 0, 0), Probe()}, {"x"}, b);
    Frame();
    ASSERT_GE(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes().back().strText.find("发现不正确的角色编号。"_cp936), std::string::npos);
}

TEST_F(DisplayFrames, MessagesNameTheSpeakerAndWaitForTheClick) {
    Start({ShowPic(0, Pic(0, 0, 0), 0, 10), Message(1, 0, 1, 3), Message(0, 0, 0, -2), Probe()});
    std::vector<uint32_t> states;
    std::vector<size_t> commands;
    std::vector<std::string> texts;
    for (int f = 0; f < 16; ++f) {
        g_Input.pressed = f == 13 ? INPUT_DECIDE : 0;
        Frame();
        states.push_back(g_lpMainTask->dwState);
        commands.push_back(g_executed.size());
        const std::vector<const OTPRIM*> text = PrimsInSlot(125);
        texts.push_back(text.size() == 1 ? reinterpret_cast<const TEXTPRIM*>(text[0])->lpText : "");
        if (f == 11) {
            // The stand-in page's text primitive lies at the default window's corner.
            ASSERT_EQ(text.size(), 1u);
            const auto* t = reinterpret_cast<const TEXTPRIM*>(text[0]);
            EXPECT_EQ(t->nClipX, 8);
            EXPECT_EQ(t->nClipY, 30);
            EXPECT_EQ(t->nClipWidth, 624);
            EXPECT_EQ(t->nClipHeight, 420);
        }
    }
    for (int f = 0; f <= 10; ++f) EXPECT_EQ(states[f], TASKST_WAIT) << f;
    EXPECT_EQ(states[11], TASKST_MSGPAGE);
    EXPECT_EQ(states[12], TASKST_MSGWAIT);
    EXPECT_EQ(states[13], TASKST_EVENT);
    EXPECT_EQ(states[14], TASKST_MSGPAGE) << "the decide in frame 13 runs the second message in frame 14";
    for (int f : {1, 5, 10, 12, 13}) EXPECT_EQ(commands[f], 0u) << f;
    EXPECT_EQ(commands[11], 1u);
    EXPECT_EQ(commands[14], 1u);
    EXPECT_EQ(texts[11], "one");
    EXPECT_EQ(texts[12], "one");
    EXPECT_EQ(texts[13], "") << "the click took the window away";
    EXPECT_EQ(texts[14], "zero");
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

}  // namespace
