// The map screen on the software display with real picture slots: a map file written beside a small
// game, read by the command and by the clock's map move, run frame by frame through GameMain. The
// spots' outcomes, the reloads of a map, a map action restored from a save, and damaged map files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "display/ordering_table.h"
#include "engine/buffered_data.h"
#include "engine/condition.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/map_screen.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/folders.h"
#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/async_load.h"
#include "presentation/input_screens.h"
#include "presentation/picture_slot.h"
#include "presentation/scrn_record.h"
#include "presentation/text_window.h"
#include "tests/support/display_fixture.h"
#include "tests/support/event_builder.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/frame_driver.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/input_screen_recorder.h"
#include "tests/support/map_file.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/screen_builder.h"
#include "tests/support/temp_tree.h"

namespace {

using gamefile::Builder;
using gamefile::Command;

constexpr uint32_t kTarget = 1000, kCounter = 1001;
const std::vector<mapfile::Area> kAreas = {{96, 144, 256, 336}, {384, 144, 544, 336}};

// Spot records: kind, flags, name, and (a switch) the map it opens at 16.
gamefile::Bytes SpotRecord(uint32_t kind, uint16_t flags = 0, uint32_t name = 0, uint32_t map = 0) {
    gamefile::Bytes s = gamefile::Spot(kind);
    gamefile::PutU16(s, 4, flags);
    gamefile::PutU32(s, 12, name);
    gamefile::PutU32(s, 16, map);
    return s;
}

// 0x1444: caption string 0, map composition, a target variable, the pick-alone flag.
Command MapCommand(uint32_t scrn, bool pickAlone = false, uint32_t target = kTarget) {
    Command c;
    c.code = 0x1444;
    c.U32(4, 0).U32(8, scrn);
    gamefile::PutBytes(c.fields, 12, gamefile::Ref(0, 0, target));
    c.U8(26, pickAlone ? 1 : 0);
    return c;
}
Command Count() { return evb::NumberOp(kCounter, 0x81, 1); }

class MapScreenTest : public DisplayFixture {
protected:
    void SetUp() override {
        BuildDisplay(32);
        m_bracket = std::make_unique<FakeBracket>();
        m_boxBase = m_boxes.Boxes().size();
        ResetAppExitForTest();
        ResetGameMainForTest();
        ResetMapScreenForTest();
        g_Input = INPUTSTATE{};
        SeedRandom(1);
        SetBaseDirectory((m_tree.Internal("") + "\\").c_str());
        // Two spots on map 0; map 1 has spot 2 alone.
        m_spots = {SpotRecord(1, 0, 0), SpotRecord(1, 0, 1), SpotRecord(1, 0, 2)};
        m_maps = {{0, 1}, {2}};
    }
    void TearDown() override {
        if (m_bStarted) {
            DeleteAllActions();
            FreeActionPool();
            FreeTaskBuffers();
            AsyncLoad_Release();
            FreePictureSlots();
            for (int i = 0; i < 4; ++i) {
                if (auto* s = GetSystemDisplaySurface(i)) SurfaceRelease(s);
                SetSystemSurface(i, nullptr);
            }
            FreeGameFileData();
            for (VBUFFER& list : g_EventList) FreeBuffer(&list);
            FreeWorkBuffers();
            m_bStarted = false;
        }
        ResetMapScreenForTest();
        ResetGameMainForTest();
        ResetAppExitForTest();
        m_bracket.reset();
        DisplayFixture::TearDown();
    }
    // Writes the map file and the game (event 0 runs the commands) and starts event 0.
    void Start(const std::vector<Command>& commands, uint32_t dwSpriteMask = 0xFFFFFFFFu) {
        std::filesystem::remove_all(m_tree.Host("Map/t.map"));
        m_tree.Write("Map/t.map", mapfile::MapFile(kAreas, dwSpriteMask));
        Builder b;
        b.FileNames({"Map\\t.map"});
        b.Sys().startDate = gamefile::Date(2000, 4, 3);
        b.Sys().startTime = gamefile::Time(9, 0);
        b.Sys().endDate = gamefile::Date(2001, 3, 31);
        b.Sys().endTime = gamefile::Time(23, 0);
        b.Variable(kTarget, gamefile::NumberParam(0, 99, 0));
        b.Variable(kCounter, gamefile::NumberParam(0, 99, 0));
        for (size_t i = 0; i < m_spots.size(); ++i) b.AddSpot(static_cast<uint32_t>(i), m_spots[i]);
        b.Block(gamefile::kBlockSpotNames, gamefile::StringList({"park", "station", "harbour"}));
        screens::ScreenSet set;
        for (const std::vector<uint32_t>& spots : m_maps) {
            screens::Composition map;
            map.kind = 3;
            map.background.handle = 0;
            map.background.kind = 2;
            for (uint32_t i = 0; i < 32; ++i) map.spots[i] = i < spots.size() ? spots[i] : 0xFFFFFFFFu;
            set.compositions.push_back(map);
            set.names.push_back("map");
        }
        set.Apply(b);
        gamefile::Event e;
        e.commands = commands;
        e.strings = {"where?"};
        b.AddEvent(0, e);
        for (size_t i = 0; i < m_events.size(); ++i) b.AddEvent(static_cast<uint32_t>(1 + i), m_events[i]);
        for (const gamefile::Schedule& sc : m_schedules) b.AddSchedule(sc);
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        InitialGameData(1);
        ASSERT_EQ(CreatePictureSlots(), 1);
        ASSERT_EQ(AsyncLoad_Init(), 1);
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        InstallMapScreen();
        SetView(0, 0, 640, 480);
        m_bStarted = true;
        SelectMainTask();
        if (!commands.empty()) {
            JumpEvent(0, -1, 0);
            g_lpMainTask->dwState = TASKST_EVENT;
        }
    }
    // One frame with the pointer at (x, y) and the held bits.
    void Frame(int32_t x, int32_t y, uint32_t held = 0) {
        SetFrameInput(x, y, held);
        GameMain();
        GameIdleUpdate(1);
    }
    // Frames until the main task waits in the map screen (state 153).
    void UntilMap() {
        for (int i = 0; i < 8 && g_lpMainTask->dwState != 153; ++i) Frame(0, 0);
        ASSERT_EQ(g_lpMainTask->dwState, 153u);
    }
    static int32_t Var(uint32_t n) {
        const PARAMREF r{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, n, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&r);
    }
    static size_t MapActions() {
        size_t n = 0;
        for (uint32_t i = 1; i < ACTION_MAX; ++i)
            if (const ACTION* a = ActionFromIndex(i); a && a->wState == ACTST_MAPSCREEN) ++n;
        return n;
    }
    static ACTMAPSCREEN* Map() { return reinterpret_cast<ACTMAPSCREEN*>(FindAction(ACTST_MAPSCREEN)); }
    size_t BoxesOf(int nError) const {
        const std::string message = GetErrorMessage(nError);
        size_t n = 0;
        const std::vector<RecordedBox> all = m_boxes.Boxes();
        for (size_t i = m_boxBase; i < all.size(); ++i)
            if (all[i].strText.rfind(message, 0) == 0) ++n;
        return n;
    }
    std::string LastBox() const { return m_boxes.Boxes().empty() ? "" : m_boxes.Boxes().back().strText; }
    // Puts the main task in a clock's map move on map n, as the clock's schedule does.
    void ClockMap(uint32_t n) {
        ASSERT_EQ(CallMapScreen(nullptr, n, 1), 1);
        g_lpMainTask->dwState = TASKST_MAPSCREEN + 4;
    }

    TempTree m_tree;
    std::unique_ptr<FakeBracket> m_bracket;  // its exit request lasts one case
    MessageBoxRecorder m_boxes;
    LogCapture m_log;
    InputScreenRecorder m_rec;
    std::vector<gamefile::Bytes> m_spots;
    std::vector<std::vector<uint32_t>> m_maps;
    std::vector<gamefile::Event> m_events;
    std::vector<gamefile::Schedule> m_schedules;
    bool m_bStarted = false;
    size_t m_boxBase = 0;
};

// The command: the spot under the pointer shows its sprite and name; a decide stores its number + 1,
// pops the map frame and goes on with the event.
TEST_F(MapScreenTest, ACommandStoresTheChosenSpotAndGoesOn) {
    Start({MapCommand(0), Count()});
    UntilMap();
    ASSERT_EQ(MapActions(), 1u);
    EXPECT_EQ(GetTopFrame(g_lpMainTask)->dwKind, TASKFRAME_MAP);
    EXPECT_EQ(GetMapReadCountForTest(), 1u);
    m_rec.Clear();
    Frame(400, 200);
    EXPECT_EQ(Map()->byHovered, 1);
    Frame(400, 200);
    const std::vector<RecordedCall> sprites = m_rec.Of("sprite");
    ASSERT_FALSE(sprites.empty());
    EXPECT_EQ(sprites.back().a, 0x80000001);
    EXPECT_EQ(sprites.back().b, 384);
    // The caption shows the hovered spot's name.
    const ACTION* caption = FindTextWindowAction(0);
    ASSERT_NE(caption, nullptr);
    TEXTWINDOW tw;
    std::memcpy(&tw, caption->abyWork, sizeof tw);
    EXPECT_STREQ(tw.lpText, "station");
    Frame(400, 200, INPUT_DECIDE);
    EXPECT_EQ(Var(kTarget), 2);
    for (int i = 0; i < 4; ++i) Frame(400, 200);
    EXPECT_EQ(MapActions(), 0u);
    EXPECT_EQ(Var(kCounter), 1);  // the event went on to its end
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
    // Off the spots a decide does nothing.
    EXPECT_EQ(BoxesOf(ERRID_NOTMAPFILE), 0u);
}

TEST_F(MapScreenTest, CommandRefusalsLeaveNoAction) {
    struct Row {
        const char* name;
        Command command;
        uint16_t disabledFlags;  // of spot 1
        bool fillStack;
        int32_t stored;
        size_t jumpBoxes;
    };
    const Row rows[] = {
        // One usable spot and the pick-alone flag: stored without a screen.
        {"pick-alone", MapCommand(0, true), 1, false, 1, 0},
        {"wrong map", MapCommand(7), 0, false, 0, 0},
        {"full stack", MapCommand(0), 0, true, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        gamefile::PutU16(m_spots[1], 4, r.disabledFlags);
        Start({r.command, Count()});
        if (r.fillStack) {
            TASK_FRAME f{};
            f.dwKind = TASKFRAME_EVENT;
            while (g_lpMainTask->nStackTop < TASK_STACK_MAX - 1) ASSERT_EQ(PushTaskFrame(&f), 1);
            // The command alone: the frames below would run it again once the event ends.
            SelectMainTask();
            EXPECT_EQ(ExecuteEventCommand(), EVRET_PUMP);
        } else {
            Frame(0, 0);
        }
        EXPECT_EQ(MapActions(), 0u);
        EXPECT_EQ(Var(kTarget), r.stored);
        EXPECT_EQ(BoxesOf(ERRID_JUMPDEPTH), r.jumpBoxes);
        if (!r.fillStack) {
            EXPECT_EQ(Var(kCounter), 1);  // the event went on
            EXPECT_EQ(g_lpMainTask->nStackTop, -1);  // no map frame left
        }
    }
    // The clock's map move on a wrong map fails (and the clock ends the game).
    EXPECT_EQ(CallMapScreen(nullptr, 7, 1), 0);
    EXPECT_EQ(MapActions(), 0u);
}

// The clock's map move: a move spot without an event logs and returns to the clock; with its map-move
// event the event runs above the map frame and its run time moves; a switch spot reopens the screen in
// place with one action and a fresh record.
TEST_F(MapScreenTest, ClockSpotsMoveSwitchOrRunTheirEvent) {
    m_spots[1] = SpotRecord(2, 0, 1, 1);  // switch to map 1
    Start({});
    ClockMap(0);
    UntilMap();
    const uint32_t first = Map()->dwMapRecord;
    ASSERT_NE(GetMapRecordData(first), nullptr);
    Frame(400, 200);
    Frame(400, 200, INPUT_DECIDE);
    EXPECT_EQ(MapActions(), 1u);
    EXPECT_EQ(GetMapRecordData(first), nullptr);  // the old record freed
    ASSERT_NE(Map(), nullptr);
    EXPECT_NE(GetMapRecordData(Map()->dwMapRecord), nullptr);
    EXPECT_EQ(g_lpMainTask->nStackTop, 0);  // still the one map frame
    UntilMap();
    EXPECT_EQ(GetResolvedSpot(0), 2);  // map 1's spot
    // Spot 2 (kind 1) has no map-move event: the clock goes on.
    Frame(100, 200, 0);
    Frame(100, 200, INPUT_DECIDE);
    EXPECT_EQ(m_log.Count("没有符合的地图移动事件"_cp936), 1u);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_MAPSCREEN_END);
    SelectMainTask();
    EXPECT_EQ(MapScreenState(), 1);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_CLOCK);
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
    EXPECT_EQ(MapActions(), 0u);
}

// A move spot with a map-move event of its spot: the event is chosen and its run time set (it does
// not repeat), then it runs above the map frame.
TEST_F(MapScreenTest, AMoveSpotTakesTheMapMoveEventOfItsSpot) {
    gamefile::Event moved;
    moved.commands = {Count()};
    m_events = {moved};
    gamefile::Schedule sc;
    sc.event = 1;
    sc.inherit = 0x0002;  // a map move of its own spot
    sc.spot = 1;
    sc.dateStart = gamefile::Date(1990, 1, 1);
    sc.dateEnd = gamefile::Date(2099, 12, 31);
    sc.timeEnd = gamefile::Time(23, 59);
    m_schedules = {sc};
    Start({});
    // The list as the game's preparation makes it.
    VBUFFER* list = &g_EventList[EVTLIST_MAPMOVE];
    FreeBuffer(list);
    ASSERT_NE(CreateBuffer(list, 4096, 0, sizeof(EVTSCHDL*), 65536), 0u);
    EVTSCHDL* schedule = FindEventSchedule(1);
    ASSERT_NE(schedule, nullptr);
    std::memcpy(AddArrayPointer(list), &schedule, sizeof schedule);
    // The schedule's conditions are read through the program's condition hook.
    GAMEDATAHOOKS hooks = g_GameDataHooks;
    hooks.CheckConditions = CheckConditionsPercent;
    const GAMEDATAHOOKS previous = SetGameDataHooks(hooks);
    ClockMap(0);
    UntilMap();
    Frame(100, 200);  // spot 0: no event of its own
    Frame(100, 200, INPUT_DECIDE);
    EXPECT_EQ(Map()->nChosenEvent, -1);
    EXPECT_EQ(m_log.Count("没有符合的地图移动事件"_cp936), 1u);
    SelectMainTask();
    EXPECT_EQ(MapScreenState(), 1);  // back to the clock
    EXPECT_EQ(g_lpMainTask->nStackTop, -1);
    ClockMap(0);
    UntilMap();
    Frame(400, 200);
    Frame(400, 200, INPUT_DECIDE);
    ASSERT_NE(Map(), nullptr);
    EXPECT_EQ(Map()->nChosenEvent, 1);
    EXPECT_EQ(DateYear(GetEventRuntime(1)->dwNextDate), 9999u);  // never again
    EXPECT_EQ(GetEventRuntime(1)->dwLastDate, GetPlayData()->dwDate);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_MAPSCREEN_END);
    SelectMainTask();
    EXPECT_EQ(MapScreenState(), 1);
    EXPECT_EQ(g_lpMainTask->nStackTop, 1);
    EXPECT_EQ(GetTopFrame(g_lpMainTask)->dwEvent, 1u);
    SetGameDataHooks(previous);
}

TEST_F(MapScreenTest, AChosenEventRunsAboveTheMapFrame) {
    gamefile::Event moved;
    moved.commands = {Count()};
    m_events = {moved};
    Start({});
    ClockMap(0);
    UntilMap();
    Map()->nChosenEvent = 1;  // as a move spot's map-move event sets it
    g_lpMainTask->dwState = TASKST_MAPSCREEN_END;
    SelectMainTask();
    EXPECT_EQ(MapScreenState(), 1);
    EXPECT_EQ(g_lpMainTask->nStackTop, 1);
    EXPECT_EQ(GetTopFrame(g_lpMainTask)->dwEvent, 1u);
    EXPECT_EQ(g_lpMainTask->TaskStack[0].dwKind, TASKFRAME_MAP);
    EXPECT_EQ(MapActions(), 0u);
}

// A map without sprite 0 is read once by the screen's opening, not again every frame; an event's end
// releases the sprites (the picture stays in use) and brings one more reading.
TEST_F(MapScreenTest, AMapIsReadAgainOnlyWhenItsPictureWasReleased) {
    Start({MapCommand(0)}, 0b10);
    UntilMap();
    const uint32_t reads = GetMapReadCountForTest();
    EXPECT_EQ(reads, 1u);
    for (int i = 0; i < 100; ++i) Frame(i % 640, 200);
    EXPECT_EQ(GetMapReadCountForTest(), reads);
    OnBufferingDataFree(1, 1);
    EXPECT_EQ(GetPictureSlot(MAP_SPRITE_HANDLE | 1)->base, nullptr);
    Frame(400, 200);
    EXPECT_EQ(GetMapReadCountForTest(), reads + 1);
    EXPECT_NE(GetPictureSlot(MAP_SPRITE_HANDLE | 1)->base, nullptr);
    for (int i = 0; i < 10; ++i) Frame(400, 200);
    EXPECT_EQ(GetMapReadCountForTest(), reads + 1);
}

// A map action from a save carries no record: reopened it gets a live one and no target; deleted
// without reopening it frees nothing.
TEST_F(MapScreenTest, ARestoredMapActionIsReopenedWithoutItsTarget) {
    Start({MapCommand(0)});
    UntilMap();
    uint8_t saved[ACTION_SIZE];
    SaveActionRecord(reinterpret_cast<ACTION*>(Map()), saved);
    const uint32_t live = Map()->dwMapRecord;
    ACTMAPSCREEN stored;
    std::memcpy(&stored, saved, sizeof stored);
    EXPECT_EQ(stored.dwMapRecord, 0u);
    EXPECT_EQ(stored.abyTarget[4], kTarget & 0xFF);
    for (bool reopen : {true, false}) {
        SCOPED_TRACE(reopen);
        DeleteAllActions();
        InitActionList();
        EXPECT_EQ(GetMapRecordData(live), nullptr);
        const uint32_t other = NewMapRecord();  // a record nobody's action holds
        ASSERT_EQ(RestoreActionRecords(saved, 1), 0);
        ASSERT_EQ(MapActions(), 1u);
        EXPECT_EQ(Map()->dwMapRecord, 0u);
        if (reopen) {
            ASSERT_EQ(CallMapScreen(nullptr, 0, 0), 1);
            ASSERT_EQ(MapActions(), 1u);
            EXPECT_NE(GetMapRecordData(Map()->dwMapRecord), nullptr);
            uint32_t number;
            std::memcpy(&number, Map()->abyTarget + 4, 4);
            EXPECT_EQ(number, 0xFFFFFFFFu);
            const uint32_t h = Map()->dwMapRecord;
            DeleteAction(ACTST_MAPSCREEN);
            EXPECT_EQ(GetMapRecordData(h), nullptr);
        } else {
            DeleteAction(ACTST_MAPSCREEN);
        }
        EXPECT_NE(GetMapRecordData(other), nullptr);
        FreeMapRecord(other);
    }
}

// Damaged map files and compositions end with their box and read nothing past the entry.
TEST_F(MapScreenTest, DamagedMapsEndWithTheirBox) {
    struct Row {
        const char* name;
        std::string file;  // empty: no file
        bool directory;
        int kind, pictureKind;
        uint32_t handle;
        int error;
    };
    // The map file with one field of entry 257's directory row {key, offset, size} (from byte 16)
    // changed: the key renamed, or the size cut to 4863 bytes.
    auto with257 = [](size_t field, uint32_t value) {
        std::string image = mapfile::MapFile(kAreas);
        uint32_t count, key;
        std::memcpy(&count, image.data() + 8, 4);
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(&key, image.data() + 16 + 12 * i, 4);
            if (key == 257) std::memcpy(image.data() + 16 + 12 * i + field, &value, 4);
        }
        return image;
    };
    const Row rows[] = {
        {"missing", "", false, 3, 2, 0, ERRID_NOTMAPFILE},
        {"a folder", "", true, 3, 2, 0, ERRID_NOTMAPFILE},
        {"without 257", with257(0, 900), false, 3, 2, 0, ERRID_NOTMAPFILE},
        {"short 257", with257(8, 4863), false, 3, 2, 0, ERRID_NOTMAPFILE},
        {"not a map composition", mapfile::MapFile(kAreas), false, 1, 2, 0, ERRID_GAMESETTING},
        {"picture kind 1", mapfile::MapFile(kAreas), false, 3, 1, 0, ERRID_GAMESETTING},
        {"no picture", mapfile::MapFile(kAreas), false, 3, 2, 0xFFFFFFFFu, ERRID_GAMESETTING},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        Start({});
        std::filesystem::remove(m_tree.Host("Map/t.map"));
        if (r.directory) m_tree.MakeDir("Map/t.map");
        else if (!r.file.empty()) m_tree.Write("Map/t.map", r.file);
        std::vector<uint8_t> scrn(GetScrnRecord(0), GetScrnRecord(0) + 728);
        uint32_t kind = static_cast<uint32_t>(r.kind);
        std::memcpy(scrn.data(), &kind, 4);
        const uint16_t pk = static_cast<uint16_t>(r.pictureKind);
        std::memcpy(scrn.data() + 216, &pk, 2);
        std::memcpy(scrn.data() + 212, &r.handle, 4);
        std::vector<uint8_t> record(MAP_RECORD_SIZE, 0xEE);
        EXPECT_EQ(LoadMapImage(scrn.data(), record.data(), nullptr, "caller"), 0);
        EXPECT_EQ(BoxesOf(r.error), 1u) << LastBox();
        EXPECT_NE(LastBox().find(r.error == ERRID_NOTMAPFILE ? "地图画像处理"_cp936 : "caller"), std::string::npos)
            << LastBox();
        if (r.error == ERRID_NOTMAPFILE) {
            EXPECT_NE(LastBox().find("caller"), std::string::npos);
        }
    }
}

}  // namespace
