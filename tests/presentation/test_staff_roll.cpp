// Close-ups and the staff roll: the registry, which close-up a frame replays, the replay against a
// live action list, the close-up's rectangle and filters, and the credit lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/effects.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "foundation/debug_log.h"
#include "foundation/random.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"
#include "platform/virtual_memory.h"
#include "presentation/action.h"
#include "presentation/closeup.h"
#include "presentation/staff_roll.h"
#include "tests/support/display_fixture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/prim_record.h"
#include "tests/support/temp_tree.h"

namespace {

// States that RegisterCloseup captures. SetUp gives them the Recording handler, and gives it to
// ACTST_WIDGET too, so a widget can stand for drawing that belongs to the frame but not to a
// close-up.
constexpr uint16_t kCaptured[] = {ACTST_BACKGROUND, ACTST_CHARACTER, ACTST_TEXT, ACTST_PICTURE,
                                  ACTST_EFFECT, ACTST_WEATHER, ACTST_PARTICLE};

std::vector<std::string> g_log;
void LogSink(const char* t) { g_log.emplace_back(t); }

// What the recording handlers saw: the state and the 340 bytes of the record they ran on.
struct Seen {
    uint16_t wState;
    std::vector<uint8_t> bytes;
    bool bScratch;  // the record was not one of the live ones
};
std::vector<Seen> g_seen;
// Recording calls a record scratch when its address is missing here, so a test must add the
// actions it makes and clear the list after deleting them. A stale address that the pool hands out
// again would make a replayed copy look live.
std::vector<const ACTION*> g_live;
bool g_deleteScratch = false;
int g_callbacks = 0;

// Every close-up state's handler records and inserts a fill of its own colour (work byte 40 is the
// colour's key), so the drawing of a close-up can be told from the frame's.
void Recording(ACTWALK* w) {
    // The bytes are copied before anything else happens, so Seen holds the record as the replay
    // passed it in, even when the handler deletes that record at its end.
    const ACTION* a = w->lpCurrent;
    const bool scratch = std::find(g_live.begin(), g_live.end(), a) == g_live.end();
    const auto* p = reinterpret_cast<const uint8_t*>(a);
    g_seen.push_back({a->wState, std::vector<uint8_t>(p, p + ACTION_SIZE), scratch});
    auto* f = static_cast<FILLPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(FILLPRIM)));
    std::memset(f, 0, sizeof *f);
    f->head.byType = PRIM_FILL;
    f->head.byRed = p[40];
    f->head.byGreen = p[41];
    f->head.byBlue = p[42];
    f->byAlpha = 255;
    // Byte 43 is a column of 8 pixels: column 20 covers x 160 to 167. Different columns keep the
    // fills apart, so one pixel tells whether an action was drawn.
    f->nX = static_cast<int16_t>(p[43] * 8);
    f->nY = 0;
    f->nWidth = 8;
    f->nHeight = 480;
    AddPrim(g_OrderTable, 10, f);
    // Deletion comes last because the fill above is built from the record's bytes.
    if (scratch && g_deleteScratch) DeleteCurrentAction(w);
}

int CountingCallback(ACTION*) {
    ++g_callbacks;
    return 0;
}

// Gives a test a fresh display, primitive buffer, action pool and empty close-up registry. The
// table-driven tests call TearDown and SetUp again for each row, so the pair must be repeatable
// within one test and has to reset the globals as well as the members.
class StaffRollTest : public DisplayFixture {
protected:
    void SetUp() override {
        BuildDisplay(32);
        ResetStandInsForTest();
        g_log.clear();
        g_seen.clear();
        g_live.clear();
        g_deleteScratch = false;
        g_callbacks = 0;
        m_sink = SetDebugLogSink(LogSink);
        ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        ASSERT_EQ(CreateActionPool(), 1);
        // Tests rely on the store standing at its first size from here on: one reads dwSize before
        // it registers anything, another allocates an entry in the store by hand.
        ClearCloseups();
        for (uint16_t s : kCaptured) SetActionHandler(s, ACTVAR_MAIN, Recording);
        SetActionHandler(ACTST_WIDGET, ACTVAR_MAIN, Recording);
        SetActionCallback(ACTCB_ONDELETEBGDWORK, CountingCallback);
        // The filters record instead of filtering.
        m_routines = g_EffectRoutines;
        g_EffectRoutines.lpfnMono = [](DisplaySurface* s, const DisplayRect* r) { Filter(1, s, r); };
        g_EffectRoutines.lpfnSepia = [](DisplaySurface* s, const DisplayRect* r) { Filter(2, s, r); };
        g_EffectRoutines.lpfnDarken = [](DisplaySurface* s, const DisplayRect* r) { Filter(24, s, r); };
        s_filters.clear();
    }
    void TearDown() override {
        g_EffectRoutines = m_routines;
        ResetActionHandlers();
        SetActionCallback(ACTCB_ONDELETEBGDWORK, nullptr);
        SetDebugLogSink(m_sink);
        FreePrimBuffer(&g_CloseupStore);
        FreeActionPool();
        FreePrimBuffer(&g_PrimBuffer);
        // The table-driven tests reach this before their first LoadGame, so both calls must accept
        // that no game file and no work buffers exist yet.
        FreeGameFileData();
        FreeWorkBuffers();
        DisplayFixture::TearDown();
    }
    static void Filter(int kind, DisplaySurface* s, const DisplayRect* r) {
        // A null rectangle is stored as four times -1. Its width is then 0, so it fails the check
        // for 640 by 480 instead of passing as the whole surface.
        s_filters.push_back({kind, s, r ? *r : DisplayRect{-1, -1, -1, -1}});
    }
    // A game with staff-roll settings and credit lines ({text, row, font, align}) and texts.
    void LoadGame(uint16_t wLength, uint32_t dwCharacterFlags, uint32_t dwPlainFlags,
                  const std::vector<gamefile::Bytes>& lines = {}, const std::vector<std::string>& texts = {},
                  uint32_t itemSize = 7) {
        gamefile::Builder b;
        b.Title("t");
        // The settings are a 24-byte patch at offset 864 of the system block: the length at 0, the
        // flags for a roll with a character at 4 and those for a roll without one at 8. The
        // remaining bytes stay zero.
        gamefile::Bytes roll(24, 0);
        gamefile::PutU16(roll, 0, wLength);
        gamefile::PutU32(roll, 4, dwCharacterFlags);
        gamefile::PutU32(roll, 8, dwPlainFlags);
        b.Sys().patches.push_back({864, roll});
        b.Block(GF_BLOCK_SYS_CRDTLIST, gamefile::ArrayBlock(itemSize, lines));
        b.Block(GF_BLOCK_SYS_CRDTSTR, gamefile::StringList(texts));
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        // The work buffers are made before the file is loaded, and TearDown frees them after the
        // game data.
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
    }
    // Packs one 7-byte credit item: a 32-bit text index, then row, font and alignment. Index -1
    // becomes 0xFFFFFFFF and stands for a blank screen. The row byte does not enter the heights
    // the tests expect: a lone font 2 line with row 3 still gives 480 + 24.
    static gamefile::Bytes Line(int32_t text, uint8_t row, uint8_t font, uint8_t align) {
        gamefile::Bytes l(7, 0);
        gamefile::PutU32(l, 0, static_cast<uint32_t>(text));
        l[4] = row;
        l[5] = font;
        l[6] = align;
        return l;
    }
    // A live action of the state whose fill has the colour and the column.
    ACTION* Live(uint16_t wState, uint32_t rgb, uint8_t column) {
        ACTION* a = CreateAction(wState);
        auto* p = reinterpret_cast<uint8_t*>(a);
        p[40] = static_cast<uint8_t>(rgb >> 16);
        p[41] = static_cast<uint8_t>(rgb >> 8);
        p[42] = static_cast<uint8_t>(rgb);
        p[43] = column;
        g_live.push_back(a);
        return a;
    }
    // Makes the staff roll with its own handler, not Recording. Character -1 asks for a roll
    // without close-ups. Actions made after this one are newer and are walked before it.
    ACTSTAFFROLL* Roll(int32_t character, int32_t total) {
        auto* w = reinterpret_cast<ACTSTAFFROLL*>(CreateAction(ACTST_STAFFROLL));
        g_live.push_back(reinterpret_cast<ACTION*>(w));
        w->nCharacter = character;
        w->nTotal = total;
        w->nRemaining = total;
        return w;
    }
    // One frame at an elapsed value: the walk as the game's frame runs it.
    void Frame(ACTSTAFFROLL* w, int32_t elapsed) {
        // The action counts down, so elapsed 1 of 600 is stored as 599 remaining. Setting the
        // value outright lets a test jump to a chosen frame without running the ones before it.
        w->nRemaining = w->nTotal - elapsed;
        ExecuteAllActions();
    }
    // The sequences the replays of the last frames ran, one per scratch run (by work byte 44).
    std::vector<int> Replayed() const {
        std::vector<int> out;
        for (const Seen& s : g_seen)
            if (s.bScratch) out.push_back(s.bytes[44]);
        return out;
    }
    std::vector<const TEXTPRIM*> Texts() const {
        std::vector<const TEXTPRIM*> out;
        for (const OTPRIM* p : PrimsInSlot(125))
            if (p->byType == PRIM_TEXT) out.push_back(reinterpret_cast<const TEXTPRIM*>(p));
        // AddPrim links a primitive in front of its slot, so the slot reads newest first and has
        // to be turned round.
        std::reverse(out.begin(), out.end());  // insertion order
        return out;
    }
    struct FilterCall {
        int kind;
        DisplaySurface* surface;
        DisplayRect rect;
    };
    static std::vector<FilterCall> s_filters;
    EFFECTROUTINES m_routines{};
    DEBUGLOGSINK m_sink = nullptr;
    TempTree m_tree;
};
std::vector<StaffRollTest::FilterCall> StaffRollTest::s_filters;

TEST_F(StaffRollTest, RegistryNumbersPerCharacterAndCapturesTheSevenStatesInListOrder) {
    LoadGame(600, 0, 0);
    // Nothing to capture: no entry, no number used.
    Live(ACTST_WIDGET, 0, 0);
    // Only a widget is live, so nothing is captured and the number must stay free: the next
    // registration for character 5 still gets 0.
    RegisterCloseup(5);
    EXPECT_EQ(GetCloseupCount(), 0u);
    EXPECT_EQ(NextCloseupNumber(5), 0u);
    // One action of every state; the captured ones in list order (newest first).
    const uint16_t states[] = {ACTST_CURSOR, ACTST_BACKGROUND, ACTST_PARTS_A, ACTST_CHARACTER, ACTST_TEXT,
                               ACTST_PICTURE, ACTST_MESSAGE, ACTST_EFFECT, ACTST_SHAKE, ACTST_WEATHER,
                               ACTST_PARTICLE, ACTST_FACE, ACTST_TEXTWINDOW, ACTST_STAFFROLL};
    // The state is also written deep in the work area, so the comparison of whole records below
    // would notice a copy that stopped after the header or came from another action.
    for (uint16_t s : states) Live(s, 0, 0)->abyWork[100] = static_cast<uint8_t>(s);
    RegisterCloseup(5);
    RegisterCloseup(5);
    RegisterCloseup(7);
    // Three registrations of seven states. Entries 0 to 6 are character 5 sequence 0, 7 to 13
    // character 5 sequence 1, and 14 to 20 character 7 sequence 0.
    ASSERT_EQ(GetCloseupCount(), 21u);
    EXPECT_EQ(NextCloseupNumber(5), 2u);
    EXPECT_EQ(NextCloseupNumber(7), 1u);
    EXPECT_EQ(NextCloseupNumber(6), 0u);
    EXPECT_EQ(NextCloseupNumber(-1), 0u);
    // 65541 has the same low 16 bits as 5. A lookup that cut the argument down to the 16-bit
    // wCharacter would answer 2 here.
    EXPECT_EQ(NextCloseupNumber(65536 + 5), 0u);
    const std::vector<uint16_t> order = {ACTST_PARTICLE, ACTST_WEATHER, ACTST_EFFECT, ACTST_PICTURE,
                                         ACTST_TEXT, ACTST_CHARACTER, ACTST_BACKGROUND};
    for (uint32_t i = 0; i < 21; ++i) {
        const CLOSEUP* c = GetCloseup(i);
        EXPECT_EQ(c->wCharacter, i < 14 ? 5 : 7);
        EXPECT_EQ(c->wSequence, i < 7 ? 0 : i < 14 ? 1 : 0);
        EXPECT_EQ(c->action.wState, order[i % 7]);
        const ACTION* live = FindAction(c->action.wState);
        EXPECT_EQ(std::memcmp(&c->action, live, ACTION_SIZE), 0) << "all 340 bytes copied";
    }
    // Other characters than 0-99 register nothing.
    RegisterCloseup(100);
    RegisterCloseup(-1);
    EXPECT_EQ(GetCloseupCount(), 21u);
}

TEST_F(StaffRollTest, TheRegistryGrowsInPlaceAndIsEmptiedAgain) {
    LoadGame(600, 0, 0);
    Live(ACTST_BACKGROUND, 0, 0);
    // 0x56000 is 352256 bytes, which is 1024 entries of 344: the 340-byte action plus two 16-bit
    // numbers. The loop below therefore fills the store exactly, and entry 1025 is the first that
    // needs growth.
    EXPECT_EQ(g_CloseupStore.dwSize, 0x56000u);
    for (int i = 0; i < 1024; ++i) RegisterCloseup(1);
    const uint8_t* base = g_CloseupStore.lpMemory;
    std::vector<uint8_t> before(base, base + 1024 * sizeof(CLOSEUP));
    EXPECT_EQ(g_CloseupStore.dwSize, 0x56000u);
    RegisterCloseup(1);
    EXPECT_EQ(GetCloseupCount(), 1025u);
    EXPECT_EQ(g_CloseupStore.dwSize, 2u * 0x56000u);
    // Growth must not move the memory, so a CLOSEUP pointer taken earlier stays valid. Clearing,
    // by contrast, takes the store back to its first size.
    EXPECT_EQ(g_CloseupStore.lpMemory, base);
    EXPECT_EQ(std::memcmp(before.data(), base, before.size()), 0);
    EXPECT_EQ(GetCloseup(1024)->wSequence, 1024);
    ClearCloseups();
    EXPECT_EQ(NextCloseupNumber(1), 0u);
    EXPECT_EQ(g_CloseupStore.dwSize, 0x56000u);
}

TEST_F(StaffRollTest, SequenceNumbersStopAt65535WithOneWarning) {
    LoadGame(600, 0, 0);
    Live(ACTST_BACKGROUND, 0, 0);
    // An entry written by hand puts the character one step from the limit without 65535
    // registrations. It works because the next number follows the stored sequence, not the count
    // of entries: one entry with 65534 leads to 65535.
    auto* c = static_cast<CLOSEUP*>(AllocPrim(&g_CloseupStore, sizeof(CLOSEUP)));
    *c = CLOSEUP{5, 65534, {}};
    c->action.wState = ACTST_BACKGROUND;
    RegisterCloseup(5);
    EXPECT_EQ(GetCloseupCount(), 2u);
    EXPECT_EQ(GetCloseup(1)->wSequence, 65535);
    // wSequence has 16 bits, so one more step would wrap to 0 and collide with the first close-up.
    // The three attempts must add no entry and log a single warning between them.
    for (int i = 0; i < 3; ++i) RegisterCloseup(5);
    EXPECT_EQ(GetCloseupCount(), 2u);
    size_t warnings = 0;
    for (const std::string& l : g_log) warnings += l.find("[WARNING]") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    // The limit belongs to a character, not to the registry, so character 6 can still register.
    RegisterCloseup(6);
    EXPECT_EQ(GetCloseupCount(), 3u);
}

TEST_F(StaffRollTest, AnExhaustedReservationIsTheMemoryError) {
    LoadGame(600, 0, 0);
    Live(ACTST_BACKGROUND, 0, 0);
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    ResetRenderExitRequest();
    // These fill the first commit exactly. The failure is armed only afterwards, so it hits the
    // growth for entry 1025 and not the setup.
    for (int i = 0; i < 1024; ++i) RegisterCloseup(1);
    VirtualMemoryFailCommit(1);
    RegisterCloseup(1);
    VirtualMemoryFailCommit(0);
    EXPECT_EQ(GetCloseupCount(), 1024u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(GetRenderExitRequest(), 1u);
    // The exit request is global state; it is cleared again so that later tests do not see it.
    ResetRenderExitRequest();
}

// (total, n) -> the elapsed values that render and the close-up each renders.
TEST_F(StaffRollTest, WhichCloseUpEachFrameRenders) {
    struct Row {
        int32_t total, n, character;
        std::vector<std::pair<int, int>> renders;
    };
    // A close-up is replayed once, on the first frame of its share of total / n frames. For 700
    // and 3 the share is 233, giving 1, 234 and 467; frame 700 would begin a fourth, which does
    // not exist. With 5 close-ups in 2 frames the share is one frame, and the last three are not
    // reached.
    const Row rows[] = {
        {600, 3, 0, {{1, 0}, {201, 1}, {401, 2}}},
        {700, 3, 0, {{1, 0}, {234, 1}, {467, 2}}},  // nothing at 700
        {2, 5, 0, {{1, 0}, {2, 1}}},
        {1, 1, 0, {{1, 0}}},
        {600, 0, 0, {}},
        {600, 2, -1, {}},
        {0, 2, 0, {}},
    };
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        LoadGame(600, 0, 0, {Line(0, 0, 2, 0)}, {"A"});
        ACTION* bg = Live(ACTST_BACKGROUND, 0x102030, 1);
        for (int k = 0; k < row.n; ++k) {
            // The same live action is registered n times with a new key in byte 44. Registration
            // copies the record, so close-up k keeps key k although the byte changes afterwards.
            reinterpret_cast<uint8_t*>(bg)[44] = static_cast<uint8_t>(k);
            RegisterCloseup(0);
        }
        // The background has to go before the roll runs, otherwise its own live drawing would mix
        // with the replay. g_live is emptied with it because the freed record may be used again.
        DeleteAction(ACTST_BACKGROUND);
        g_live.clear();
        ACTSTAFFROLL* w = Roll(row.character, row.total);
        std::vector<std::pair<int, int>> got;
        bool anyText = false;
        // The upper bound is at least 1, so a roll of total 0 is also run one frame past its end.
        // It must then show neither a close-up nor its credit line.
        for (int32_t e = 0; e <= std::max(row.total, 1); ++e) {
            g_seen.clear();
            Frame(w, e);
            for (int k : Replayed()) got.push_back({e, k});
            anyText = anyText || !Texts().empty();
        }
        EXPECT_EQ(got, row.renders) << row.total << " frames, " << row.n << " close-ups";
        if (row.total == 0) EXPECT_FALSE(anyText);
    }
}

TEST_F(StaffRollTest, TheReplayLeavesTheLiveListAsItWasAndKeepsTheFramesOtherPrimitives) {
    LoadGame(600, 0, 0, {}, {});
    // Oldest first: background (callback 1), character, text, picture, effect, weather, particle.
    ACTION* bg = Live(ACTST_BACKGROUND, 0x00FF00, 1);
    // The copy in the registry carries this callback too. Taking the scratch record away after the
    // replay must not run it, or the live background's work would be released while still in use.
    bg->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
    Live(ACTST_CHARACTER, 0x0000FF, 2);
    Live(ACTST_TEXT, 0x0000FE, 3);
    Live(ACTST_PICTURE, 0x0000FD, 4);
    Live(ACTST_EFFECT, 0x0000FC, 5);
    Live(ACTST_WEATHER, 0x0000FB, 6);
    auto* particle = reinterpret_cast<ACTPARTICLE*>(Live(ACTST_PARTICLE, 0x0000FA, 7));
    // The replay hands the handler a copy with wRemaining raised from 0 to 1. The live record
    // keeps its 0, which the comparison with the pool snapshot checks.
    particle->wRemaining = 0;
    RegisterCloseup(0);
    // The newer actions: a widget the frame walks before the staff roll.
    ACTSTAFFROLL* w = Roll(0, 600);
    // Its fill is already in the order table when the staff roll starts its replay. The replay
    // therefore has to draw with a table free of it and still leave it for the frame.
    Live(ACTST_WIDGET, 0xFF0000, 20);
    // Taken after the last action is created, so that a difference comes from the frame alone.
    // Records are compared by their offset in the pool, which may have grown by the scratch
    // record.
    std::vector<uint8_t> pool(g_ActionPool.lpMemory, g_ActionPool.lpMemory + g_ActionPool.dwUsed);
    const uint32_t head = g_lpActionList;
    auto listed = [] {
        std::vector<uint32_t> out;
        for (uint32_t i = g_lpActionList; i; i = ActionFromIndex(i)->lpNext) out.push_back(i);
        return out;
    };
    const std::vector<uint32_t> before = listed();
    g_seen.clear();
    Frame(w, 1);
    // The same records in the same order; no callback ran.
    EXPECT_EQ(g_lpActionList, head);
    EXPECT_EQ(listed(), before);
    ASSERT_GE(g_ActionPool.dwUsed, pool.size());
    for (const ACTION* a : g_live) {
        const size_t off = reinterpret_cast<const uint8_t*>(a) - g_ActionPool.lpMemory;
        if (a == reinterpret_cast<ACTION*>(w)) continue;  // its kept rectangle changed
        EXPECT_EQ(std::memcmp(a, pool.data() + off, ACTION_SIZE), 0) << "state " << a->wState;
    }
    EXPECT_EQ(g_callbacks, 0);
    // The handlers saw the copies in registration order (newest first), the particle at 1.
    std::vector<uint16_t> replayed;
    for (const Seen& s : g_seen)
        if (s.bScratch) {
            replayed.push_back(s.wState);
            // Byte 43 of the record is abyWork[31], the column. The columns differ, so a match
            // shows that the nth run used the nth registered entry.
            EXPECT_EQ(s.bytes[43], GetCloseup(static_cast<uint32_t>(replayed.size() - 1))->action.abyWork[31]);
        }
    EXPECT_EQ(replayed, (std::vector<uint16_t>{ACTST_PARTICLE, ACTST_WEATHER, ACTST_EFFECT, ACTST_PICTURE,
                                               ACTST_TEXT, ACTST_CHARACTER, ACTST_BACKGROUND}));
    for (const Seen& s : g_seen)
        if (s.bScratch && s.wState == ACTST_PARTICLE) {
            uint16_t r;
            std::memcpy(&r, s.bytes.data() + offsetof(ACTPARTICLE, wRemaining), 2);
            EXPECT_EQ(r, 1);
        }
    // The widget's fill is in this frame's table; surface 2 holds the close-up only.
    bool widgetFill = false;
    for (const OTPRIM* p : PrimsInSlot(10)) widgetFill = widgetFill || (p->byRed == 0xFF && p->byGreen == 0);
    EXPECT_TRUE(widgetFill);
    DisplaySurface* s2 = GetSystemDisplaySurface(2);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(GetPixel(s2, 20 * 8 + 1, 100), 0u) << "the newer widget is not in the close-up";
    EXPECT_EQ(GetPixel(s2, 1 * 8 + 1, 100), PixelOf(0x00FF00));
    EXPECT_EQ(GetPixel(s2, 7 * 8 + 1, 100), PixelOf(0x0000FA));
    // Surface 2 equals the same actions drawn alone by the renderer.
    std::vector<uint32_t> closeup;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; ++x) closeup.push_back(GetPixel(s2, x, y));
    // The table still holds the frame's own fills. It is emptied so that the reference picture
    // contains the registered actions and nothing else.
    ClearOTag(g_OrderTable, OT_SLOTS);
    for (uint32_t i = 0; i < GetCloseupCount(); ++i) {
        ACTION copy = GetCloseup(i)->action;
        // Recording reads only lpCurrent here, since deletion is off, so a walk without a list is
        // enough.
        ACTWALK walk{&copy, nullptr};
        g_live.push_back(&copy);  // recorded as live: not a scratch run
        Recording(&walk);
    }
    DrawOTag(g_OrderTable, 0);
    size_t k = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; ++x, ++k) ASSERT_EQ(BackPixel(x, y), closeup[k]) << x << "," << y;
}

TEST_F(StaffRollTest, AHandlerThatDeletesItsScratchLetsTheLaterEntriesRun) {
    LoadGame(600, 0, 0);
    Live(ACTST_BACKGROUND, 0x00FF00, 1);
    Live(ACTST_PICTURE, 0x0000FD, 4);
    Live(ACTST_TEXT, 0x0000FE, 3);
    RegisterCloseup(0);
    ACTSTAFFROLL* w = Roll(0, 600);
    // Measured after the roll is made, so further growth can only come from the replay. Three
    // entries must cost one record of 340 bytes, even though the handler deletes it each time and
    // the replay has to obtain it again.
    const uint32_t used = g_ActionPool.dwUsed;
    g_deleteScratch = true;
    g_seen.clear();
    Frame(w, 1);
    std::vector<uint16_t> replayed;
    for (const Seen& s : g_seen)
        if (s.bScratch) replayed.push_back(s.wState);
    EXPECT_EQ(replayed, (std::vector<uint16_t>{ACTST_TEXT, ACTST_PICTURE, ACTST_BACKGROUND}));
    EXPECT_EQ(g_ActionPool.dwUsed, used + ACTION_SIZE) << "one scratch record, reused";
    uint32_t listed = 0;
    for (uint32_t i = g_lpActionList; i; i = ActionFromIndex(i)->lpNext) ++listed;
    // The three captured actions and the staff roll; no scratch record stays linked.
    EXPECT_EQ(listed, 4u);
}

TEST_F(StaffRollTest, FlagWordsChooseTheFiltersAndTheRectangle) {
    struct Row {
        uint32_t flags;
        std::vector<int> filters;
        bool darken;
        DisplayRect dest;  // before the view
    };
    // Bits 0 and 1 choose mono or sepia, and both together choose neither. 0x01000000 adds
    // darkening. 0x02000000 shrinks the target to 320 by 240, centred unless 0x10 puts it left or
    // 0x20 right. 0x100 draws the position: seed 1 yields 41 and 18467, so x is 41 and y is 18467
    // % 240 = 227.
    const Row rows[] = {
        {0x0, {}, false, {0, 0, 640, 480}},
        {0x1, {1}, false, {0, 0, 640, 480}},
        {0x2, {2}, false, {0, 0, 640, 480}},
        {0x3, {}, false, {0, 0, 640, 480}},
        {0x01000002, {2}, true, {0, 0, 640, 480}},
        {0x02000000, {}, false, {160, 120, 480, 360}},
        {0x02000010, {}, false, {0, 120, 320, 360}},
        {0x02000020, {}, false, {320, 120, 640, 360}},
        {0x02000030, {}, false, {160, 120, 480, 360}},
        {0x02000100, {}, false, {41, 227, 361, 467}},   // the generator seeded with 1: 41, 18467
        {0x02000110, {}, false, {0, 41, 320, 281}},     // only y is drawn: 41 % 240
        {0x01000000 | 0x02000001, {1}, true, {160, 120, 480, 360}},
    };
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        LoadGame(600, row.flags, 0);
        Live(ACTST_BACKGROUND, 0x00FF00, 1);
        RegisterCloseup(0);
        ACTSTAFFROLL* w = Roll(0, 600);
        SetView(0, 40, 640, 440);
        // Seeded directly before the rendering frame, so the position uses the first draws of the
        // sequence.
        SeedRandom(1);
        Frame(w, 1);
        std::vector<int> kinds;
        for (const FilterCall& f : s_filters) {
            kinds.push_back(f.kind);
            EXPECT_EQ(f.surface, GetSystemDisplaySurface(2));
            // The whole surface, darkening included.
            EXPECT_EQ(f.rect.right - f.rect.left, 640);
            EXPECT_EQ(f.rect.bottom - f.rect.top, 480);
        }
        // Order matters: the colour filter runs first and darkening follows it.
        std::vector<int> expected = row.filters;
        if (row.darken) expected.push_back(24);
        EXPECT_EQ(kinds, expected) << std::hex << row.flags;
        // The primitive: slot 1, surface 2, the kept rectangle clipped by the view.
        const auto p = PrimsInSlot(1);
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0]->byType, PRIM_SURFACE);
        const auto* s = reinterpret_cast<const SURFACEPRIM*>(p[0]);
        DisplayRect src{0, 0, 640, 480}, dst = row.dest;
        // The view cuts the target and the source together. The full-screen target 0 to 480
        // becomes 40 to 440, and the checks against 40 and 440 below hold without relying on this
        // helper.
        ClipRectToView(&src, &dst, 0);
        EXPECT_EQ(s->dwSurface, 2u);
        EXPECT_EQ(std::vector<int>({s->rcDest.left, s->rcDest.top, s->rcDest.right, s->rcDest.bottom}),
                  std::vector<int>({dst.left, dst.top, dst.right, dst.bottom}))
            << std::hex << row.flags;
        EXPECT_EQ(std::vector<int>({s->rcSource.left, s->rcSource.top, s->rcSource.right, s->rcSource.bottom}),
                  std::vector<int>({src.left, src.top, src.right, src.bottom}));
        EXPECT_GE(s->rcDest.top, 40);
        EXPECT_LE(s->rcDest.bottom, 440);
        // Later frames keep the rectangle and draw nothing more from the generator.
        const int32_t next = DrawRandom();
        SeedRandom(1);
        const int draws = (row.flags & 0x100) ? ((row.flags & 0x30) == 0x10 ? 1 : 2) : 0;
        for (int i = 0; i < draws; ++i) DrawRandom();
        EXPECT_EQ(next, DrawRandom()) << "the generator advanced by the render's draws only";
        // Brings the generator back to where it stood after the render. If frames 2 and 3 drew a
        // number, the value compared at the end would differ.
        SeedRandom(1);
        for (int i = 0; i < draws; ++i) DrawRandom();
        Frame(w, 2);
        Frame(w, 3);
        const auto* later = reinterpret_cast<const SURFACEPRIM*>(PrimsInSlot(1)[0]);
        EXPECT_EQ(later->rcDest.left, dst.left);
        EXPECT_EQ(later->rcDest.top, dst.top);
        EXPECT_EQ(next, DrawRandom());
    }
}

TEST_F(StaffRollTest, CreditLinesArePlacedByColumnAlignmentAndWidth) {
    // In code page 936 these characters take two bytes each, so the width can be counted in bytes.
    // Eight bytes of 12 pixels are 96, and (640 - 96) / 2 = 272 is the centred x.
    const std::string four = IconvUtf8ToCp936("制作小组");  // four double-byte characters
    const std::string two = IconvUtf8ToCp936("中文");
    const std::string trailing = std::string("AB") + '\x81';
    // The Part's case: alignment 1, font 2, full width: x 272.
    LoadGame(600, 0, 0, {Line(0, 3, 2, 1)}, {four});
    ACTSTAFFROLL* w = Roll(-1, 600);
    Frame(w, 1);
    EXPECT_TRUE(Texts().empty()) << "at elapsed 1 the first line lies at y 480, just below the screen";
    Frame(w, 300);
    auto t = Texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->nX, 272);
    // The roll's height is one 480 screen plus the 24-pixel line, 504. It moves by elapsed - 1, so
    // frame 300 has risen 504 * 299 / 600 = 251 and the line lies at 229.
    EXPECT_EQ(t[0]->nY, 480 - 504 * 299 / 600);
    EXPECT_EQ(t[0]->byFont, 2);
    EXPECT_EQ(std::string(t[0]->lpText), four);

    // The column sits in bits 16 and 17 of the flag word. Column 1 runs from 48 to 272, column 2
    // from 368 to 592 and the full width from 48 to 592. "ABCD" centred in column 1 is 160 - 24 =
    // 136, and aligned right it is 272 - 48 = 224.
    struct Row {
        uint32_t column;
        uint8_t align;
        std::string text;
        int x;
    };
    // Font 2: half width 12. "ABCD" and the two double-byte characters are 48 wide; "AB" plus a
    // lead byte at the end counts three bytes, 36.
    const Row rows[] = {
        {1, 0, "ABCD", 48}, {1, 1, "ABCD", 136}, {1, 2, "ABCD", 224},
        {2, 0, two, 368},   {2, 1, two, 456},    {2, 2, two, 544},
        {0, 0, trailing, 48}, {0, 1, trailing, 302}, {0, 2, trailing, 556},
        {3, 2, "ABCD", 544}, {0, 7, "ABCD", 48},  // column 3 is the full width; alignment 7 left
    };
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        LoadGame(600, 0, r.column << 16, {Line(0, 0, 2, r.align)}, {r.text});
        ACTSTAFFROLL* roll = Roll(-1, 600);
        Frame(roll, 300);
        t = Texts();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0]->nX, r.x) << "column " << r.column << " alignment " << int(r.align);
    }
}

TEST_F(StaffRollTest, TheRollRisesOverItsLengthAndDrawsOnlyVisibleLines) {
    // Title (font 4, 48 high), a blank screen, two names (font 2, 24), a font 7 line, an index
    // past the texts (empty, keeps its height), a last name.
    LoadGame(600, 0, 0,
             {Line(0, 1, 4, 1), Line(-1, 0, 0, 0), Line(1, 2, 2, 0), Line(2, 2, 2, 0), Line(1, 0, 7, 0),
              Line(1, 0, 255, 0), Line(99, 0, 2, 0), Line(2147483647, 0, 2, 0), Line(3, 0, 2, 0)},
             {"TITLE", "Name A", "Name B", "Last"});
    // The first 480 lets the roll start below the screen; the total is 1128. The two lines with
    // fonts 7 and 255 add no height, while the two with an index past the texts add 24 each. That
    // puts "Last" 48 + 480 + 4 * 24 = 624 below the title.
    const int64_t h = 480 + 48 + 480 + 24 + 24 + 24 + 24 + 24;
    ACTSTAFFROLL* w = Roll(-1, 600);
    Frame(w, 1);
    auto t = Texts();
    EXPECT_TRUE(t.empty()) << "the title starts at y 480";
    Frame(w, 2);
    t = Texts();
    ASSERT_EQ(t.size(), 1u) << "only the title lies on the screen at first";
    // 1128 / 600 is 1 in whole numbers, so the title stands at 479, the lowest visible row.
    EXPECT_EQ(t[0]->nY, 480 - h / 600);
    // Every drawn line lies between -height and 479; the names keep the blank screen between.
    for (int e = 1; e <= 600; ++e) {
        Frame(w, e);
        // The product is divided once per frame instead of adding a rounded step, so rounding does
        // not build up over the roll. The offsets below are the summed heights of the lines before
        // each name.
        const int64_t y0 = 480 - h * (e - 1) / 600;
        for (const TEXTPRIM* p : Texts()) {
            const std::string s = p->lpText;
            const int64_t y = s == "TITLE" ? y0 : s == "Name A" ? y0 + 528 : s == "Name B" ? y0 + 552 : y0 + 624;
            EXPECT_EQ(p->nY, y) << s << " at " << e;
            EXPECT_GE(p->nY, s == "TITLE" ? -48 : -24);
            EXPECT_LE(p->nY, 479);
            EXPECT_EQ(p->byFont, s == "TITLE" ? 4 : 2);
        }
    }
    // At the last frame the last line has risen past the top edge.
    Frame(w, 600);
    t = Texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(std::string(t[0]->lpText), "Last");
    EXPECT_LT(t[0]->nY, 0);
}

TEST_F(StaffRollTest, AHundredThousandBlankScreensOverTheLongestRoll) {
    // The height is 48,000,504, and multiplied by up to 32766 it passes 1.5 million million, far
    // beyond 32 bits. The position needs 64-bit arithmetic until it is known to be on the screen.
    std::vector<gamefile::Bytes> lines(100000, Line(-1, 0, 0, 0));
    lines.push_back(Line(0, 0, 2, 0));
    LoadGame(32767, 0, 0, lines, {"END"});
    ACTSTAFFROLL* w = Roll(-1, 32767);
    for (int e : {1, 2, 16384, 32766, 32767}) {
        Frame(w, e);
        const int64_t h = 480 + 100000LL * 480 + 24;
        // The roll rises about 1465 pixels a frame. At frame 32767 "END" is at 480 - 47999039 +
        // 48000000 = 1441, still below the screen, so no text is expected there.
        const int64_t y = 480 - h * (e - 1) / 32767 + 100000LL * 480;
        const auto t = Texts();
        if (y >= -24 && y <= 479) {
            ASSERT_EQ(t.size(), 1u) << e;
            EXPECT_EQ(t[0]->nY, y);
        } else {
            EXPECT_TRUE(t.empty()) << e;
        }
    }
}

TEST(CreditList, AnItemSizeBelowSevenIsABrokenGameFile) {
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    TempTree tree;
    gamefile::Builder b;
    b.Title("t");
    // Items of 4 bytes hold the text index but not the row, font and alignment behind it. Loading
    // must stop with 0 and one message box instead of reading past the item.
    b.Block(GF_BLOCK_SYS_CRDTLIST, gamefile::ArrayBlock(4, {gamefile::Bytes(4, 0)}));
    ASSERT_EQ(CreateWorkBuffers(), 1);
    EXPECT_EQ(LoadGameFileData(b.WriteTo(tree.Host("g.mvr")).c_str()), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // Cleanup runs after the failed load as well, so FreeGameFileData has to cope with a load that
    // did not finish.
    FreeGameFileData();
    FreeWorkBuffers();
}

}  // namespace
