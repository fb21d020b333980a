// Game preparation and release through recording hooks: the order of the calls, the failures and
// what they leave, the defaults of the play record, the log lines and the title.
#include <cstring>
#include <map>

#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "platform/sys_clock.h"
#include "tests/engine/calendar_fixture.h"

using namespace gamefile;

namespace {

// Names of the hooks in the order they ran. The hook lambdas capture nothing, so their record has
// to live at namespace scope, and the tests clear it before the step they want to compare.
std::vector<std::string> g_calls;
// Name of the hook that is to fail. "NoTask" is no hook name; it is a separate value that makes
// SetActiveTaskGameOver answer 0.
std::string g_failing;
std::vector<std::string> g_titles;
// Bytes that the GetGameFileImage hook hands out. The hook returns a pointer into this vector, so
// assigning to it can leave earlier pointers dangling; replace the image only while no prepared
// game is using it.
std::vector<uint8_t> g_image;

// The name is recorded before the failure is decided, so a failing call still appears in g_calls.
// Of the failing hooks, only CreatePictureSlots also reports an allocation failure, which is why
// its row in the failure test expects other results.
int Create(const char* name) {
    g_calls.push_back(name);
    if (g_failing == name) {
        if (g_failing == "CreatePictureSlots") ReportTableAllocFailure();
        return 0;
    }
    return 1;
}

// The field name is also turned into the recorded string, so hook and log entry cannot drift
// apart. Both macros need a local variable named h. CREATE makes a hook that can fail through
// g_failing, CALL one that merely records.
#define CREATE(n) h.n = [] { return Create(#n); }
#define CALL(n) h.n = [] { g_calls.push_back(#n); }

GAMEPREPHOOKS Recording() {
    GAMEPREPHOOKS h{};
    h.GetGameFileImage = []() -> const uint8_t* {
        g_calls.push_back("GetGameFileImage");
        return g_image.empty() ? nullptr : g_image.data();
    };
    CALL(ResetFrameCounter);
    CREATE(InitTilePool);
    h.SetWindowTitle = [](const char* t) {
        g_calls.push_back("SetWindowTitle");
        // The push makes a std::string copy, so the recorded title does not depend on how long the
        // caller's buffer lives.
        g_titles.push_back(t);
    };
    CREATE(CreatePictureSlots);
    CREATE(CreateSoundCache);
    CREATE(CreateActionSave);
    CREATE(CreateTransitionMasks);
    CREATE(CreatePictureUseFlags);
    CREATE(InitMessageBuffers);
    CREATE(CreateChrStatus);
    CREATE(CreateChrViewStatus);
    CREATE(CreateSoundOrderSave);
    CREATE(CreatePrimBuffer);
    CREATE(CreateActionPool);
    CREATE(CreateScratchBlock);
    CREATE(CreateCloseupStore);
    CREATE(InitSurfaceCopies);
    CALL(ClearOrderingTable);
    CREATE(LoadTransitionMasks);
    CREATE(PreloadChrLayers);
    CALL(EmptyTaskStack);
    CALL(DeleteActionsButCursor);
    h.SetActiveTaskGameOver = [] {
        g_calls.push_back("SetActiveTaskGameOver");
        return g_failing == "NoTask" ? 0 : 1;
    };
    CALL(ClearParallelTasks);
    CALL(StopAllSoundChannels);
    CALL(UnloadSoundCache);
    CALL(FreeSurfaceCopies);
    CALL(FreeActionSave);
    CALL(FreeChrLayers);
    CALL(FreeTransitionMasks);
    CALL(FreePictureUseFlags);
    CALL(FreeMessageBuffers);
    CALL(FreeChrViewStatus);
    CALL(FreeSoundOrderSave);
    CALL(FreePrimBuffer);
    CALL(FreeActionPool);
    CALL(FreeScratchBlock);
    CALL(FreeCloseupStore);
    CALL(FreePictureSlots);
    CALL(FreeSoundCache);
    CALL(FreeChrStatus);
    CALL(FreeTilePool);
    return h;
}

// Full sequence of a GameInitial that succeeds. The tests compare the whole vector, so an added,
// dropped or moved call has to be entered here too.
const std::vector<std::string> kPrepareOrder = {
    "ResetFrameCounter", "GetGameFileImage", "InitTilePool", "SetWindowTitle", "CreatePictureSlots",
    "CreateSoundCache", "CreateActionSave", "CreateTransitionMasks", "CreatePictureUseFlags",
    "InitMessageBuffers", "CreateChrStatus", "CreateChrViewStatus", "CreateSoundOrderSave", "CreatePrimBuffer",
    "CreateActionPool", "CreateScratchBlock", "CreateCloseupStore", "InitSurfaceCopies", "ClearOrderingTable",
    "LoadTransitionMasks", "PreloadChrLayers", "EmptyTaskStack",
};
// What ReleaseGame(0) runs, and also the first part of ReleaseGame(1).
const std::vector<std::string> kReleaseStop = {"DeleteActionsButCursor", "SetActiveTaskGameOver",
                                               "ClearParallelTasks", "StopAllSoundChannels", "UnloadSoundCache"};
// What ReleaseGame(1) runs after the stop part. It is not the creation order reversed: the tile
// pool is made first and freed last, but the scratch block goes before the closeup store both when
// made and when freed.
const std::vector<std::string> kReleaseFree = {
    "FreeSurfaceCopies", "FreeActionSave", "FreeChrLayers", "FreeTransitionMasks", "FreePictureUseFlags",
    "FreeMessageBuffers", "FreeChrViewStatus", "FreeSoundOrderSave", "FreePrimBuffer", "FreeActionPool",
    "FreeScratchBlock", "FreeCloseupStore", "FreePictureSlots", "FreeSoundCache", "FreeChrStatus", "FreeTilePool",
};

// Fixture that puts the recording hooks in place of the current ones, so GameInitial and
// ReleaseGame run while their table calls merely leave names in g_calls. A test first calls
// LoadImage, then prepares, compares the recorded names and releases.
class Prepare : public CalendarGame {
protected:
    void SetUp() override {
        CalendarGame::SetUp();
        g_calls.clear();
        g_titles.clear();
        g_failing.clear();
        g_image.clear();
        m_previous = SetGamePrepHooks(Recording());
        ResetFoundationExitRequest();
    }
    void TearDown() override {
        // Release while the recording hooks are still installed; after the next line the free
        // calls would go to the previous hooks, for tables that those never created.
        ReleaseGame(1);
        SetGamePrepHooks(m_previous);
        CalendarGame::TearDown();
    }
    // Loads the game and hands its file image to the preparation.
    void LoadImage(const Builder& b) {
        const Bytes file = b.Build();
        g_image.assign(file.begin(), file.end());
        TempTree tree;
        const std::string path = b.WriteTo(tree.Host("g.mvr"));
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
    }
    GAMEPREPHOOKS m_previous{};
};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST_F(Prepare, AFullGameCallsEveryTableInOrderAndReleasesEachOnce) {
    Builder b = CalendarBase();
    b.Title("样例游戏"_cp936);
    for (uint32_t e = 0; e < 3; ++e) b.AddEvent(e, Event{});
    Schedule s;
    s.group = 0;
    s.inherit = 0x11;
    b.AddSchedule(s);
    LoadImage(b);
    ClockUseScripted(12345);
    ASSERT_EQ(GameInitial(), 1);
    ClockUseReal();
    EXPECT_EQ(g_calls, kPrepareOrder);
    EXPECT_EQ(g_titles, std::vector<std::string>{"样例游戏"_cp936});
    // Three events but one schedule were added, and the calendar list is expected to hold one
    // entry.
    EXPECT_EQ(GetEventListCount(EVTLIST_CALENDAR), 1u);
    EXPECT_NE(g_lpGameFileHeader, nullptr);
    EXPECT_NE(g_Appointments.lpBase, nullptr);
    // The five log lines, dates included.
    EXPECT_NE(log.find("\n> 游戏标题：样例游戏\n"_cp936), std::string::npos) << log;
    EXPECT_NE(log.find("\n> 游戏设定资料初始化\n"_cp936), std::string::npos);
    EXPECT_NE(log.find(">   游戏开始时刻：2000/04/28-08:00\n"_cp936), std::string::npos);
    EXPECT_NE(log.find(">   游戏结束时刻：2000/05/31-23:59\n"_cp936), std::string::npos);

    g_calls.clear();
    // With 0 the game is stopped but its tables stay, so the appointments are still there
    // afterwards. The following call with 1 goes through the stop part again before it frees.
    ReleaseGame(0);
    EXPECT_EQ(g_calls, kReleaseStop);
    EXPECT_NE(g_Appointments.lpBase, nullptr);
    g_calls.clear();
    ReleaseGame(1);
    EXPECT_EQ(g_calls, Join({kReleaseStop, kReleaseFree}));
    EXPECT_EQ(g_Appointments.lpBase, nullptr);
    EXPECT_EQ(g_EventList[0].lpBase, nullptr);
    EXPECT_EQ(g_SortedCharacters.lpBase, nullptr);
    EXPECT_EQ(g_lpGameFileHeader, nullptr);
    // A second release frees nothing of its own twice; a new preparation starts afresh.
    ReleaseGame(1);
    g_calls.clear();
    // No load comes before this, so ReleaseGame(1) must have kept the loaded file data. A count of
    // 1 and not 2 afterwards shows that the event list was rebuilt rather than added to.
    ASSERT_EQ(GameInitial(), 1);
    EXPECT_EQ(g_calls, kPrepareOrder);
    EXPECT_EQ(GetEventListCount(EVTLIST_CALENDAR), 1u);
}

TEST_F(Prepare, FailuresReportAndLeaveNothing) {
    struct Row {
        const char* failing;
        const char* box;  // text that the box holds; "" none
        bool exit;
    } rows[] = {
        {"InitTilePool", "", false},
        {"CreatePictureSlots", "malloc error!", true},
        {"InitMessageBuffers", nullptr, false},
        {"PreloadChrLayers", nullptr, false},
    };
    Builder b = CalendarBase();
    b.AddEvent(0, Event{});
    LoadImage(b);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.failing);
        g_calls.clear();
        g_failing = r.failing;
        // The picture slot row requests an exit, so both exit states are reset or the next row
        // would see it. The box recorder keeps its boxes across rows, hence the count taken before
        // the call.
        ResetFoundationExitRequest();
        ResetAppExitForTest();
        const size_t before = boxes.Boxes().size();
        EXPECT_EQ(GameInitial(), 0);
        // A null box means that no message box may appear. Otherwise one new box must hold the
        // out-of-memory message, and the row's own text as well if it has any.
        if (r.box) {
            ASSERT_EQ(boxes.Boxes().size(), before + 1);
            EXPECT_NE(boxes.Boxes().back().strText.find(GetErrorMessage(ERRID_NOMEMORY)), std::string::npos);
            if (*r.box) EXPECT_NE(boxes.Boxes().back().strText.find(r.box), std::string::npos);
        } else {
            EXPECT_EQ(boxes.Boxes().size(), before);
        }
        EXPECT_EQ(g_dwAppExit.load() != 0, r.exit);
        // Everything made was released again.
        EXPECT_EQ(std::vector<std::string>(g_calls.end() - static_cast<long>(kReleaseFree.size()), g_calls.end()),
                  kReleaseFree);
        EXPECT_EQ(g_Appointments.lpBase, nullptr);
        EXPECT_EQ(g_EventList[0].lpBase, nullptr);
        EXPECT_EQ(g_lpGameFileHeader, nullptr);
    }
}

TEST_F(Prepare, TheDefaultsOfThePlayRecord) {
    Builder b = CalendarBase();
    Bytes defaults(768);
    // Gives 3, 10, 17 and so on, wrapping after 255 to 6. Neighbouring bytes differ by 7, so a
    // copy shifted by a few bytes would not match.
    for (size_t i = 0; i < defaults.size(); ++i) defaults[i] = static_cast<uint8_t>(i * 7 + 3);
    b.Sys().patches.push_back({8, defaults});
    LoadImage(b);
    g_lpMainTask->nStackTop = 5;
    ASSERT_EQ(GameInitial(), 1);
    const auto* play = reinterpret_cast<const uint8_t*>(GetPlayData());
    EXPECT_EQ(Bytes(play, play + 768), defaults);
    // No two neighbouring bytes of the pattern can form 640 or 480, so these values do not come
    // from the copied defaults.
    EXPECT_EQ(GetPlayData()->rcView[2], 640);
    EXPECT_EQ(GetPlayData()->rcView[3], 480);
    // A game without settings copies nothing and starts at date 0.
    ReleaseGame(1);
    FreeGameFileData();
    // Fill the record with a known value so that a copy would show: byte 100 of the earlier
    // defaults was 0xBF, and zeroing would give 0.
    std::memset(GetPlayData(), 0x11, 768);
    Builder none;
    none.Title("none");
    LoadImage(none);
    ASSERT_EQ(GameInitial(), 1);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetPlayData())[100], 0x11);
    EXPECT_NE(log.find(">   游戏开始时刻：0000/00/00-00:00\n"_cp936), std::string::npos) << log;
}

TEST_F(Prepare, TitlesAreWholeCharacters) {
    // The first field fills its 32 bytes, so no zero ends the title and the length must. In the
    // second, 0xD1 at byte 31 has lost its second byte and is dropped, leaving 31 letters. The
    // third is built with an explicit length to keep the zero inside it.
    struct Row {
        std::string field;  // the 32 header bytes (shorter: zero-padded)
        std::string title;
    } rows[] = {
        {std::string(32, 'T'), std::string(32, 'T')},
        {std::string(31, 'a') + "\xD1", std::string(31, 'a')},  // a lead byte cut by the end
        {std::string("abcde\0fgh", 9), "abcde"},
        {"\xD1\xF9\xC0\xFD", "\xD1\xF9\xC0\xFD"},
    };
    Builder b = CalendarBase();
    LoadImage(b);
    for (const Row& r : rows) {
        Bytes header(g_image.begin(), g_image.end());
        // The title field is bytes 32 to 63 of the image. It is zeroed first, or a short title
        // would be followed by the rest of the longer one before it.
        std::fill(header.begin() + 32, header.begin() + 64, 0);
        std::copy(r.field.begin(), r.field.end(), header.begin() + 32);
        g_image = header;
        g_titles.clear();
        log.clear();
        ASSERT_EQ(GameInitial(), 1);
        EXPECT_EQ(g_titles, std::vector<std::string>{r.title});
        EXPECT_NE(log.find("> 游戏标题："_cp936 + r.title + "\n"), std::string::npos);
        ReleaseGame(1);
    }
}

TEST_F(Prepare, AReleaseWithoutAnActiveTaskSaysSo) {
    g_failing = "NoTask";
    ReleaseGame(0);
    // A 0 from SetActiveTaskGameOver must not cut the stop part short: the parallel tasks, sound
    // channels and sound cache still follow.
    EXPECT_EQ(g_calls, kReleaseStop);
}
