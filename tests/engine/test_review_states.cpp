// The staff-credits command and the staff-roll states, and the backlog review, through GameMain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "presentation/backlog_review.h"
#include "presentation/closeup.h"
#include "presentation/display_actions.h"
#include "presentation/message_page.h"
#include "presentation/staff_roll.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_tree.h"

namespace {

// Drives GameMain one frame at a time and checks the main task's state number, the actions and the
// play data after each step. The base fixture resets the engine's globals and loads a game whose
// start event issues the staff-credits command; the derived one adds four laid-out pages and the
// widgets of a message window. The click helpers change the review action directly, and the next
// GameMain call acts on the change. What the input walk did is read from the ids logged by a
// recording widget handler and from the texts linked into the ordering table.
std::vector<std::string> g_log;
void LogSink(const char* t) { g_log.emplace_back(t); }
std::vector<int32_t> g_widgetsRun;  // widget ids run by the widget handler
std::vector<uint16_t> g_deleted;

// Stands in for the normal widget handler, so the ids are logged in the order in which the walk
// visits the widgets, and tests can compare that order.
void RecordWidget(ACTWALK* w) {
    int32_t id;
    std::memcpy(&id, reinterpret_cast<const uint8_t*>(w->lpCurrent) + WIDGET_ID_OFFSET, 4);
    g_widgetsRun.push_back(id);
}

class ReviewStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A scripted clock keeps the frames independent of real time.
        ClockUseScripted(50000);
        ResetAppExitForTest();
        ResetGameMainForTest();
        ResetStandInsForTest();
        g_log.clear();
        g_widgetsRun.clear();
        m_sink = SetDebugLogSink(LogSink);
        g_Input = INPUTSTATE{};
        SetActionHandler(ACTST_WIDGET, ACTVAR_MAIN, RecordWidget);
    }
    void TearDown() override {
        // This also runs before any Load, as in the zero-length test, so each of these calls has
        // to cope with buffers that were never created.
        ResetActionHandlers();
        SetDebugLogSink(m_sink);
        ResetGameMainForTest();
        FreeMessageBuffers();
        FreePrimBuffer(&g_CloseupStore);
        FreePrimBuffer(&g_PrimBuffer);
        FreeActionPool();
        FreeTaskBuffers();
        FreePlayData();
        FreeGameFileData();
        FreeWorkBuffers();
        ResetAppExitForTest();
        ClockUseReal();
        g_Input = INPUTSTATE{};
    }
    // A game whose start event (start mode 7) is the staff-credits command with the value.
    void Load(uint16_t wLength, uint32_t dwValue) {
        gamefile::Builder b;
        b.Title("t");
        b.Sys().startMode = 7;
        b.Sys().startEvent = 0;
        b.Sys().startDate = gamefile::Date(2001, 4, 1);
        b.Sys().startTime = gamefile::Time(8, 0);
        b.Sys().endDate = gamefile::Date(2001, 12, 31);
        b.Sys().endTime = gamefile::Time(23, 59);
        for (uint32_t k = 0; k < 8; ++k)
            for (uint32_t h = 0; h < 24; ++h) b.CommandSchedule(k, h, gamefile::ScheduleCommandInput());
        // The first word of this block holds the roll's length in frames. Its top bit is not part
        // of the count: 0x8000 | 600 is stored as 0x8258 and gives a roll of 600 frames.
        gamefile::Bytes roll(24, 0);
        gamefile::PutU16(roll, 0, wLength);
        b.Sys().patches.push_back({864, roll});
        gamefile::Event e;
        e.name = "start";
        gamefile::Command c;
        // The value at offset 4 ends up as nCharacter of the staff roll. The comment record after
        // the command gives the event something to go on with once the command is done.
        c.code = 0x1416;
        c.U32(4, dwValue);
        gamefile::Command comment;
        comment.code = 0x1070;
        e.commands = {c, comment};
        b.AddEvent(0, e);
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        // The order matters: the play data is created after the game file is loaded, and tasks,
        // actions and message buffers are each initialised only once their storage exists.
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        InitGameClock();
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        ClearCloseups();
        ASSERT_EQ(InitMessageBuffers(), 1);
        ClearMessageBuffers();
    }
    void Frame(uint32_t pressed = 0) {
        // A press lasts for exactly one GameMain call. Clearing the input afterwards keeps it from
        // being seen again by the next frame or by a separate input walk.
        g_Input.pressed = pressed;
        GameMain();
        g_Input = INPUTSTATE{};
    }
    size_t LogCount(const char* text) const {
        size_t n = 0;
        for (const std::string& l : g_log) n += l.find(text) != std::string::npos;
        return n;
    }
    ACTION* Widget(uint16_t wGroup, uint8_t byKind, int32_t nId) {
        ACTION* a = CreateAction(ACTST_WIDGET);
        auto* p = reinterpret_cast<uint8_t*>(a);
        // The fields are written at byte offsets, through memcpy where they are wider than a byte,
        // so no alignment of the offsets is assumed.
        std::memcpy(p + WIDGET_GROUP_OFFSET, &wGroup, 2);
        p[WIDGET_KIND_OFFSET] = byKind;
        std::memcpy(p + WIDGET_ID_OFFSET, &nId, 4);
        return a;
    }
    TempTree m_tree;
    MessageBoxRecorder boxes;
    DEBUGLOGSINK m_sink = nullptr;
};

TEST_F(ReviewStateTest, ALengthOfZeroGoesOnWithTheEvent) {
    // 0x8000 has only the top bit set, so its length is 0 too. In both cases the command must
    // create no roll action and must not leave the main task in a roll state.
    for (uint16_t wLength : {uint16_t{0}, uint16_t{0x8000}}) {
        TearDown();
        SetUp();
        Load(wLength, 5);
        CallEvent(0);
        Frame();
        EXPECT_EQ(FindAction(ACTST_STAFFROLL), nullptr) << wLength;
        EXPECT_NE(g_lpMainTask->dwState, 310u);
        EXPECT_NE(g_lpMainTask->dwState, 313u);
    }
}

TEST_F(ReviewStateTest, TheStaffRollClearsTheSceneCountsItsFramesAndEnds) {
    Load(0x8000 | 600, 5);
    const uint16_t scene[] = {ACTST_BACKGROUND, ACTST_CHARACTER, ACTST_TEXT, ACTST_PICTURE,
                              ACTST_EFFECT, ACTST_WEATHER, ACTST_PARTICLE};
    // One action of each scene type is created, so a type missed by the clearing shows up by
    // number. The cursor, message and widget actions made next must survive it.
    for (uint16_t s : scene) CreateAction(s);
    // The override is set beforehand so that the end of the roll can be seen to clear it while the
    // cursor action itself stays.
    reinterpret_cast<ACTCURSOR*>(CreateAction(ACTST_CURSOR))->byOverride = 1;
    CreateAction(ACTST_MESSAGE);
    Widget(5, 3, 1);
    CreateAction(ACTST_TEXTWINDOW);
    CallEvent(0);
    Frame();
    // This pointer is read across many frames, which works because the action lives until the
    // frame that handles state 312. It must not be read after that frame.
    const auto* w = reinterpret_cast<const ACTSTAFFROLL*>(FindAction(ACTST_STAFFROLL));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->nCharacter, 5);
    EXPECT_EQ(w->nTotal, 600);
    // 310 -> 311 -> 313 in the same frame: the first count-down already ran.
    EXPECT_EQ(w->nRemaining, 599);
    EXPECT_EQ(g_lpMainTask->dwState, 313u);
    for (uint16_t s : scene) EXPECT_EQ(FindAction(s), nullptr) << s;
    EXPECT_NE(FindAction(ACTST_CURSOR), nullptr);
    EXPECT_NE(FindAction(ACTST_MESSAGE), nullptr);
    EXPECT_NE(FindAction(ACTST_WIDGET), nullptr);
    // The first frame left 599, so 598 more bring the count to 1, the last value at which the roll
    // still runs.
    for (int i = 0; i < 598; ++i) Frame();
    EXPECT_EQ(w->nRemaining, 1);
    EXPECT_EQ(w->nCharacter, 5) << "the count-down leaves the character alone";
    EXPECT_EQ(g_lpMainTask->dwState, 313u);
    // Reaching 0 changes the state within the same frame, but the roll action is removed only by
    // the next one.
    Frame();
    EXPECT_EQ(w->nRemaining, 0);
    EXPECT_EQ(g_lpMainTask->dwState, 312u);
    Frame();
    EXPECT_EQ(FindAction(ACTST_STAFFROLL), nullptr);
    EXPECT_EQ(FindAction(ACTST_TEXTWINDOW), nullptr);
    EXPECT_NE(FindAction(ACTST_CURSOR), nullptr);
    EXPECT_EQ(reinterpret_cast<const ACTCURSOR*>(FindAction(ACTST_CURSOR))->byOverride, 0) << "override cleared";
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_EVENT);
}

// The message window's buttons, as the screens apply them to the review.
void ClickBack() {
    auto* b = reinterpret_cast<ACTBACKLOG*>(FindAction(ACTST_BACKLOG));
    // Page 0 is the oldest, so a click there changes nothing and the index never goes below it.
    if (b && b->nShown != 0) --b->nShown;
}
void ClickForward() {
    auto* b = reinterpret_cast<ACTBACKLOG*>(FindAction(ACTST_BACKLOG));
    if (!b) return;
    ++b->nShown;
    // The newest page is the one where play stopped, so reaching it ends the review: with nNewest
    // 3, a click on page 2 moves to 3 and sets the closing flag.
    if (b->nShown == b->nNewest) b->byClosing = 1;
}
void ClickClose() {
    // Only the flag is set; the shown page stays as it is, and the state change is left to the
    // next GameMain call.
    if (auto* b = reinterpret_cast<ACTBACKLOG*>(FindAction(ACTST_BACKLOG))) b->byClosing = 1;
}
void Open() {
    auto* b = reinterpret_cast<ACTBACKLOG*>(GetAction(ACTST_BACKLOG));
    b->nNewest = GetBacklogPosition();
    // The review starts one page before the current message: at position 3 the newest is 3 and the
    // first page shown is 2.
    b->nShown = b->nNewest - 1;
    b->byClosing = 0;
    // The state must be saved before 210 overwrites it, because the review returns the task to
    // this value when it closes.
    g_nResumeTaskState = g_lpActiveTask->dwState;
    g_lpActiveTask->dwState = 210;
}

class BacklogTest : public ReviewStateTest {
protected:
    void SetUp() override {
        ReviewStateTest::SetUp();
        // A roll length of 0 keeps the staff roll out of these tests.
        Load(0, 0);
        CallEvent(0);
        // Four one-line pages, the window on the fourth (position 3).
        const MSGRECT r{8, 30, 632, 54};
        LayoutMessage("p0\r\np1\r\np2\r\np3", &r, 0, 2, 0, 0, 0, 0xFFFFFFFFu, nullptr, 0);
        ASSERT_EQ(g_Backlog.dwCount, 4u);
        // Each page was shown once in the message window, which gives it its position.
        for (uint32_t i = 0; i < 4; ++i) {
            FinishMessagePage(GetBacklogPage(static_cast<int32_t>(i)));
            DrawMessagePage(GetBacklogPage(static_cast<int32_t>(i)), &r, 1, nullptr, -1);
        }
        // Drawing the pages above filled the table and the primitive buffer. Both are emptied so
        // that PageTexts finds only what the review draws.
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&g_PrimBuffer);
        SetBacklogPosition(3);
        CreateAction(ACTST_MESSAGE);
        // The ids repeat the kinds 2 to 7, so a logged id tells at once which widget ran. Id 40
        // sits in another group, to show whether the walk filters by group.
        for (int32_t k = 2; k <= 7; ++k) Widget(5, static_cast<uint8_t>(k), k);  // 2 is the name plate
        Widget(4, 3, 40);
        // This is the state that Open saves and that the tests expect back once the review has
        // closed.
        g_lpMainTask->dwState = TASKST_MSGWAIT;
        SetMessageDrawEnable(1);
    }
    void TearDown() override {
        SetMessageDrawEnable(0);
        ReviewStateTest::TearDown();
    }
    // The texts that the last input walk put into slot 125.
    std::vector<std::string> PageTexts() {
        std::vector<std::string> out;
        uintptr_t w = g_OrderTable[125];
        // A link with its low bit set is not the address of a primitive, so the walk has to stop
        // there, as at null, before following it.
        while (w && !(w & 1)) {
            const auto* p = reinterpret_cast<const OTPRIM*>(w);
            if (p->byType == PRIM_TEXT) out.emplace_back(reinterpret_cast<const TEXTPRIM*>(p)->lpText);
            w = p->lpLink;
        }
        return out;
    }
    void InputFrame(uint32_t pressed = 0) {
        Frame(pressed);
        // GameMain runs first so that the walk sees the state it has just set. Clearing the log in
        // between leaves only the ids of the walk that follows.
        g_widgetsRun.clear();
        ExecuteAllInputActions();
    }
    const ACTBACKLOG* Review() const { return reinterpret_cast<const ACTBACKLOG*>(FindAction(ACTST_BACKLOG)); }
};

TEST_F(BacklogTest, TheReviewPagesByTheButtonsAndClosesOnTheMessageWherePlayStopped) {
    Open();
    EXPECT_EQ(Review()->nNewest, 3);
    EXPECT_EQ(Review()->nShown, 2);
    EXPECT_EQ(g_nResumeTaskState, TASKST_MSGWAIT);
    Frame();
    EXPECT_EQ(g_lpMainTask->dwState, 213u) << "210 -> 211 -> 213 in one frame";
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_INPUTSCREEN);
    InputFrame();
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"p2"});
    EXPECT_EQ(g_widgetsRun, (std::vector<int32_t>{7, 6, 5, 4, 3})) << "group 5 without the name plate, list order";
    // Three clicks from page 2 give 1, 0 and 0 again, so the last one tests the stop at the oldest
    // page.
    for (int i = 0; i < 3; ++i) {
        ClickBack();
        InputFrame();
    }
    EXPECT_EQ(Review()->nShown, 0);
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"p0"});
    // Keys and buttons the review gives no role.
    for (uint32_t in : {INPUT_UP, INPUT_DOWN, INPUT_LEFT, INPUT_RIGHT, INPUT_CANCEL, INPUT_MOUSER}) {
        InputFrame(in);
        EXPECT_EQ(g_lpMainTask->dwState, 213u);
        EXPECT_EQ(Review()->nShown, 0);
    }
    // The clicks give pages 1, 2 and 3. The third reaches the newest page and sets the closing
    // flag, which the GameMain call of the same pass turns into state 212.
    for (int i = 0; i < 3; ++i) {
        ClickForward();
        InputFrame();
    }
    EXPECT_EQ(Review()->nShown, 3);
    EXPECT_EQ(Review()->byClosing, 1);
    EXPECT_EQ(g_lpMainTask->dwState, 212u);
    SetBacklogPosition(0);  // the review's own page turns do not matter: the position comes back
    // State 212 does its work in this frame: it removes the review and restores the play mode, the
    // backlog position and the saved task state.
    Frame();
    EXPECT_EQ(FindAction(ACTST_BACKLOG), nullptr);
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_NORMAL);
    EXPECT_EQ(GetBacklogPosition(), 3);
    EXPECT_EQ(g_lpMainTask->dwState, TASKST_MSGWAIT);
}

TEST_F(BacklogTest, ADecidePressOrTheCloseButtonEndsTheReviewInThatFrame) {
    // The second pass opens the review again after the first has closed it, so it also shows that
    // closing leaves nothing behind that blocks another review.
    for (int how = 0; how < 2; ++how) {
        Open();
        Frame();
        ASSERT_EQ(g_lpMainTask->dwState, 213u);
        if (how == 0) Frame(INPUT_DECIDE);
        else {
            ClickClose();
            Frame();
        }
        EXPECT_EQ(g_lpMainTask->dwState, 212u) << how;
        Frame();
        EXPECT_EQ(g_lpMainTask->dwState, TASKST_MSGWAIT);
        EXPECT_EQ(GetBacklogPosition(), 3);
    }
}

TEST_F(BacklogTest, WithTheWidgetRefreshOnlyTheReviewGoes) {
    // The refresh action exists before the review opens. The test itself creates no snapshot
    // action, so the one found at the end came from the review's own frames.
    CreateAction(ACTST_WIDGETREFRESH);
    Open();
    Frame();
    Frame(INPUT_DECIDE);
    Frame();
    EXPECT_EQ(FindAction(ACTST_BACKLOG), nullptr);
    EXPECT_NE(FindAction(ACTST_WIDGETREFRESH), nullptr);
    EXPECT_NE(FindAction(ACTST_BGSNAPSHOT), nullptr) << "the snapshot stays";
}

TEST_F(BacklogTest, TheClosingByteIsItsOwnField) {
    // A newest page of 256: its low byte is 0, the next byte 1; the review stays open.
    Open();
    auto* b = reinterpret_cast<ACTBACKLOG*>(FindAction(ACTST_BACKLOG));
    b->nNewest = 256;
    b->nShown = 255;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(g_lpMainTask->dwState, 213u);
    // The shown page is still 255, now beyond the newest one. Neither that nor the changed byte
    // may close the review, since only byClosing does, and the index is also past the four pages
    // that exist.
    b->nNewest = 1;  // low byte not 0: still open
    Frame();
    EXPECT_EQ(g_lpMainTask->dwState, 213u);
    // A shown index that names no page draws nothing.
    InputFrame();
    EXPECT_TRUE(PageTexts().empty());
}

TEST_F(BacklogTest, TheWidgetRefreshRunsOnlyDuringTheTextDescription) {
    CreateAction(ACTST_WIDGETREFRESH);
    // The values sit on both sides of each limit: 180 and 184 must run the widgets, 179 and 185
    // must not.
    for (uint32_t st : {179u, 180u, 184u, 185u}) {
        // The walk is called here without a GameMain frame, so the test sets the state and the
        // active task itself.
        g_lpMainTask->dwState = st;
        g_lpActiveTask = g_lpMainTask;
        g_widgetsRun.clear();
        ExecuteAllInputActions();
        std::vector<int32_t> got = g_widgetsRun;
        // Only the set of widgets matters here. Unlike in the review, id 40 from the other group
        // runs as well, while the name plate with id 2 is still left out.
        std::sort(got.begin(), got.end());
        if (st >= 180 && st <= 184) EXPECT_EQ(got, (std::vector<int32_t>{3, 4, 5, 6, 7, 40})) << st;
        else EXPECT_TRUE(got.empty()) << st;
    }
}

}  // namespace
