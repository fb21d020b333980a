// The action pool and list: creation and reuse, lookups, deletion with callbacks, the stored form
// with its checks, and the three per-frame walks with the view-rectangle tween.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "display/ordering_table.h"
#include "display/render_hooks.h"
#include "gamedata/playdata.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "presentation/action.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/message_box_recorder.h"

namespace {

std::vector<std::string> g_log;
void LogSink(const char* text) { g_log.push_back(text); }

std::vector<uint32_t> g_cb;
int Callback(ACTION* a) {
    g_cb.push_back(ActionToIndex(a));
    return static_cast<int>(100 + g_cb.size());
}

class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetPlayData()) CreatePlayData();
        ASSERT_EQ(CreateActionPool(), 1);
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        ResetActionHandlers();
        SetActionCallback(ACTCB_ONDELETEBGDWORK, Callback);
        SetActionCallback(ACTCB_FREEMAPDATA, Callback);
        g_cb.clear();
        g_log.clear();
        m_previousSink = SetDebugLogSink(LogSink);
        g_nDebugLevel = 5;
        ResetRenderExitRequest();
    }
    void TearDown() override {
        SetDebugLogSink(m_previousSink);
        SetActionCallback(ACTCB_ONDELETEBGDWORK, nullptr);
        SetActionCallback(ACTCB_FREEMAPDATA, nullptr);
        ResetActionHandlers();
        FreeActionPool();
        ResetRenderExitRequest();
    }
    // The list, newest first, as pool indexes.
    std::vector<uint32_t> List() {
        std::vector<uint32_t> out;
        for (ACTION* a = ActionFromIndex(g_lpActionList); a && out.size() < 600; a = ActionFromIndex(a->lpNext))
            out.push_back(ActionToIndex(a));
        return out;
    }
    void SetKey(ACTION* a, uint32_t key) { std::memcpy(reinterpret_cast<uint8_t*>(a) + 12, &key, 4); }
    DEBUGLOGSINK m_previousSink = nullptr;
};

TEST_F(ActionTest, CreateReusesTheLowestFreeRecordAndLinksAtTheHead) {
    ACTION* a = CreateAction(ACTST_PICTURE);
    ACTION* b = CreateAction(ACTST_PICTURE);
    ACTION* c = CreateAction(ACTST_TEXT);
    EXPECT_EQ(List(), (std::vector<uint32_t>{3, 2, 1}));
    b->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
    SetKey(b, 7);
    DeleteActionsByKey(7, ACTST_PICTURE);
    EXPECT_EQ(g_cb, (std::vector<uint32_t>{2}));
    EXPECT_EQ(b->lpfnOnDelete, 0u);
    uint32_t used = g_ActionPool.dwUsed;
    ACTION* d = CreateAction(ACTST_CHARACTER);
    EXPECT_EQ(d, b);  // B's record
    EXPECT_EQ(List(), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(g_ActionPool.dwUsed, used);
    EXPECT_EQ(d->lpNext, 3u);
    EXPECT_EQ(d->wState, ACTST_CHARACTER);
    for (int i = 6; i < 340; ++i) ASSERT_EQ(reinterpret_cast<uint8_t*>(d)[i], 0) << i;  // zeroed but for link and state
    (void)a;
    (void)c;
}

TEST_F(ActionTest, DeleteVariants) {
    CreateAction(ACTST_CURSOR);
    ACTION* bg = CreateAction(ACTST_BACKGROUND);
    ACTION* e1 = CreateAction(ACTST_EFFECT);
    ACTION* e2 = CreateAction(ACTST_EFFECT);
    e1->lpfnOnDelete = e2->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
    EXPECT_EQ(DeleteAction(ACTST_EFFECT), 102);  // the second callback's result
    EXPECT_EQ(g_cb.size(), 2u);
    EXPECT_EQ(DeleteAction(ACTST_WEATHER), 0);
    for (uint16_t s : {ACTST_PICTURE, ACTST_TEXT, ACTST_CHARACTER, ACTST_TEXTWINDOW}) CreateAction(s);
    ACTION* cursor = CreateAction(ACTST_CURSOR);
    DeleteActionRange(ACTST_TEXT, ACTST_PICTURE);
    EXPECT_EQ(FindAction(ACTST_TEXT), nullptr);
    EXPECT_EQ(FindAction(ACTST_PICTURE), nullptr);
    EXPECT_NE(FindAction(ACTST_CHARACTER), nullptr);
    uint32_t used = g_ActionPool.dwUsed;
    DeleteAllActions();
    EXPECT_EQ(List(), (std::vector<uint32_t>{ActionToIndex(cursor), ActionToIndex(bg), 1}));
    EXPECT_EQ(g_ActionPool.dwUsed, used);
}

TEST_F(ActionTest, LookupsReadTheirOwnFields) {
    ACTION* chr = CreateAction(ACTST_CHARACTER);
    SetKey(chr, 5);
    ACTION* pic = CreateAction(ACTST_PICTURE);
    SetKey(pic, 6);
    EXPECT_EQ(FindChrAction(5), chr);
    EXPECT_EQ(FindActionByKey(6, ACTST_CHARACTER), nullptr);
    EXPECT_EQ(FindActionByKey(6, ACTST_PICTURE), pic);
    ACTION* icon = CreateAction(ACTST_CMDPANEL);
    reinterpret_cast<uint8_t*>(icon)[300] = 9;
    EXPECT_EQ(FindActionByTag(9, ACTST_CMDPANEL), icon);
    EXPECT_EQ(FindActionByTag(8, ACTST_CMDPANEL), nullptr);
    ACTION* w = GetWidgetAction(0x1234, 2, 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWidgetAction(0x1234, 2, 3), w);
    int32_t id;
    std::memcpy(&id, reinterpret_cast<uint8_t*>(w) + 160, 4);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(FindWidgetActionById(-1), w);
    EXPECT_EQ(FindWidgetAction(0x1234, 2, 4), nullptr);
    ACTION* tw = GetTextWindowAction(77);
    EXPECT_EQ(FindTextWindowAction(77), tw);
    GetTextWindowAction(78);
    DeleteTextWindowAction(77);
    EXPECT_EQ(FindTextWindowAction(77), nullptr);
    EXPECT_NE(FindTextWindowAction(78), nullptr);
    EXPECT_EQ(GetAction(ACTST_CHARACTER), chr);
}

TEST_F(ActionTest, ThePoolLimitHandsOutAnUnlinkedScratchRecord) {
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    for (uint32_t i = 0; i < ACTION_MAX; ++i) ASSERT_EQ(ActionToIndex(CreateAction(ACTST_PARTICLE)), i + 1);
    std::vector<uint32_t> before = List();
    ACTION* extra = CreateAction(ACTST_PARTICLE);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(ActionToIndex(extra), 0u);
    EXPECT_EQ(List(), before);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find(GetErrorMessage(ERRID_LIMIT)), std::string::npos);
}

// A golden stored record: the state's fields at their offsets with distinct values.
std::vector<uint8_t> Golden(uint16_t state) {
    std::vector<uint8_t> r(340, 0);
    r[4] = static_cast<uint8_t>(state);
    r[5] = static_cast<uint8_t>(state >> 8);
    for (int i = 12; i < 340; ++i) r[i] = static_cast<uint8_t>(i * 7 + state);
    if (state == ACTST_CHARACTER || state == ACTST_PICTURE || state == ACTST_TEXT) {
        r[12] = state == ACTST_TEXT ? 3 : 42;
        r[13] = r[14] = r[15] = 0;
    }
    if (state == ACTST_MAPSCREEN) std::memset(r.data() + 36, 0, 4);
    return r;
}

TEST_F(ActionTest, SavedRecordsAreTheirOwnStoredForm) {
    const uint16_t saved[] = {3, 4, 5, 6, 7, 9, 20, 22, 24, 37, 70, 80, 101, 103, 151, 160, 424};
    for (uint16_t s : saved) {
        ASSERT_EQ(IsSavedActionState(s), 1) << s;
        ACTION* a = CreateAction(s);
        std::vector<uint8_t> g = Golden(s);
        std::memcpy(reinterpret_cast<uint8_t*>(a) + 12, g.data() + 12, 328);
        a->lpfnOnDelete = 2;
        if (s == ACTST_MAPSCREEN) reinterpret_cast<ACTMAPSCREEN*>(a)->dwMapRecord = 0xDEADBEEF;
        uint8_t out[340];
        SaveActionRecord(a, out);
        EXPECT_EQ(std::memcmp(out, g.data(), 340), 0) << "state " << s;
        a->lpfnOnDelete = 0;
    }
    for (uint16_t s : {0, 1, 2, 85, 102, 200, 300, 400, 401, 420, 430, 440}) EXPECT_EQ(IsSavedActionState(s), 0) << s;
    // Field offsets of the stored form.
    ACTVIEWRECT v{};
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&v.wRemaining) - reinterpret_cast<uint8_t*>(&v), 30);
}

TEST_F(ActionTest, RestoreRebuildsTheListAndRefusesDamage) {
    CreateAction(ACTST_CURSOR);
    std::vector<uint8_t> file;
    const uint16_t states[] = {ACTST_BACKGROUND, ACTST_SHAKE /* unsaved: skipped */, ACTST_TIMER, ACTST_MAPSCREEN, ACTST_PICTURE};
    for (uint16_t s : states) {
        std::vector<uint8_t> g = Golden(s);
        std::memset(g.data(), 0xEE, 4);  // garbage link
        std::memset(g.data() + 8, 0xEE, 4);  // garbage callback
        if (s == ACTST_MAPSCREEN) std::memset(g.data() + 36, 0xEE, 4);
        file.insert(file.end(), g.begin(), g.end());
    }
    ASSERT_EQ(RestoreActionRecords(file.data(), 5), 0);
    std::vector<uint16_t> order;
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) order.push_back(a->wState);
    EXPECT_EQ(order, (std::vector<uint16_t>{ACTST_CURSOR, ACTST_BACKGROUND, ACTST_TIMER, ACTST_MAPSCREEN, ACTST_PICTURE}));
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) {
        uint32_t cb = a->wState == ACTST_BACKGROUND ? 1u : a->wState == ACTST_MAPSCREEN ? 2u : 0u;
        EXPECT_EQ(a->lpfnOnDelete, cb) << a->wState;
        if (a->wState != ACTST_CURSOR) {
            std::vector<uint8_t> g = Golden(a->wState);
            EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(a) + 12, g.data() + 12, 328), 0) << a->wState;
        }
    }
    // Damage: out-of-range keys and too many records give 176 and restore nothing.
    struct Bad {
        uint16_t state;
        uint32_t key;
    };
    for (Bad b : {Bad{ACTST_CHARACTER, 100}, Bad{ACTST_TEXT, 10}, Bad{ACTST_PICTURE, 100}}) {
        std::vector<uint8_t> g = Golden(b.state);
        std::memcpy(g.data() + 12, &b.key, 4);
        uint32_t used = g_ActionPool.dwUsed;
        EXPECT_EQ(RestoreActionRecords(g.data(), 1), ERRID_SAVEBROKEN);
        EXPECT_EQ(g_ActionPool.dwUsed, used);
    }
    std::vector<uint8_t> many(340 * 512, 0);
    EXPECT_EQ(RestoreActionRecords(many.data(), 512), ERRID_SAVEBROKEN);
}

// Handlers for the walk tests.
std::vector<std::string> g_ran;
void RunNote(ACTWALK* w) { g_ran.push_back(std::to_string(ActionToIndex(w->lpCurrent))); }
void DeleteSelf(ACTWALK* w) {
    RunNote(w);
    DeleteCurrentAction(w);
}
void CreateOne(ACTWALK* w) {
    RunNote(w);
    CreateAction(ACTST_PARTS_A);
}
void DeleteLater(ACTWALK* w) {
    RunNote(w);
    DeleteAction(ACTST_WEATHER);
}
void DeleteSelfAndNextByState(ACTWALK* w) {
    RunNote(w);
    DeleteAction(ACTST_FACE);  // itself and its successor, by other means
}

class WalkTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        g_ran.clear();
    }
};

TEST_F(WalkTest, DeletingDuringTheWalk) {
    struct Case {
        const char* name;
        ACTIONHANDLER handler;
        std::vector<std::string> ran;
        int notWarnings;
    };
    // List newest first: 5 (parts A), 4 (face), 3 (face), 2 (weather), 1 (effect).
    const std::vector<Case> cases = {
        {"self", DeleteSelf, {"5", "4", "3", "2", "1"}, 0},
        {"create", CreateOne, {"5", "4", "3", "2", "1"}, 0},
        {"later", DeleteLater, {"5", "4", "3", "1"}, 0},
        {"self and next by state", DeleteSelfAndNextByState, {"5", "4", "2", "1"}, 1},
    };
    for (const Case& c : cases) {
        InitActionList();
        g_ran.clear();
        g_log.clear();
        g_cb.clear();
        CreateAction(ACTST_EFFECT);
        CreateAction(ACTST_WEATHER);
        CreateAction(ACTST_FACE)->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
        CreateAction(ACTST_FACE)->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
        CreateAction(ACTST_PARTS_A);
        ResetActionHandlers();
        for (uint16_t s : {ACTST_EFFECT, ACTST_WEATHER, ACTST_PARTS_A}) SetActionHandler(s, ACTVAR_MAIN, RunNote);
        SetActionHandler(ACTST_FACE, ACTVAR_MAIN, c.handler);
        ExecuteAllActions();
        EXPECT_EQ(g_ran, c.ran) << c.name;
        int nots = 0;
        for (auto& l : g_log) nots += l == "[WARNING] ExecuteAction : ACTST_NOT\n";
        EXPECT_EQ(nots, c.notWarnings) << c.name;
        if (c.handler == DeleteSelf) {
            EXPECT_EQ(g_cb, (std::vector<uint32_t>{4, 3}));
        }
    }
}

TEST_F(WalkTest, ExitRequestSkipsHandlersButClearsTheFrame) {
    CreateAction(ACTST_EFFECT);
    SetActionHandler(ACTST_EFFECT, ACTVAR_MAIN, RunNote);
    g_OrderTable[3] = 0x1234;
    g_PrimBuffer.dwUsed = 64;
    GetRenderHooks().lpfnAppExit(1);
    ExecuteAllActions();
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(g_OrderTable[3], reinterpret_cast<uintptr_t>(&g_OrderTable[4]) | 1);
    EXPECT_EQ(g_PrimBuffer.dwUsed, 0u);
}

TEST_F(WalkTest, MembershipOfTheVariants) {
    // state, runs in main, warns in main, runs in input, runs in capture
    struct Row {
        uint16_t s;
        bool m, warn, i, c;
    };
    const Row rows[] = {
        {0, false, true, false, false},    {1, false, true, false, false},   {2, true, false, true, false},
        {3, true, false, false, false},    {4, true, false, false, true},    {7, true, false, false, true},
        {9, true, false, false, true},     {20, true, false, false, false},  {37, true, false, true, false},
        {70, false, false, false, false},  {85, false, false, false, false}, {101, true, false, false, false},
        {102, true, false, true, false},   {151, true, false, false, false}, {200, true, false, false, false},
        {300, true, false, false, false},  {400, false, false, true, false}, {401, true, false, true, true},
        {420, false, false, true, false},  {424, false, false, true, false}, {426, false, false, true, true},
        {430, true, false, true, false},   {440, false, false, true, false}, {441, false, false, true, false},
        {999, false, true, false, false},
    };
    for (const Row& r : rows) {
        InitActionList();
        ACTION* a = CreateAction(r.s);
        ResetActionHandlers();
        for (uint32_t v : {ACTVAR_MAIN, ACTVAR_INPUT, ACTVAR_CAPTURE}) SetActionHandler(r.s, v, RunNote);
        bool ran[3];
        size_t warnings[3];
        void (*walks[3])() = {ExecuteAllActions, ExecuteAllInputActions, ExecuteAllCaptureActions};
        for (int v = 0; v < 3; ++v) {
            g_ran.clear();
            g_log.clear();
            a->wState = r.s;  // state 0 must stay in the list
            walks[v]();
            ran[v] = !g_ran.empty();
            warnings[v] = g_log.size();
        }
        EXPECT_EQ(ran[0], r.m) << r.s;
        EXPECT_EQ(warnings[0], r.warn ? 1u : 0u) << r.s;
        EXPECT_EQ(ran[1], r.i) << r.s;
        EXPECT_EQ(ran[2], r.c) << r.s;
        EXPECT_EQ(warnings[1] + warnings[2], 0u) << r.s;
    }
}

TEST_F(WalkTest, CaptureVariantPutsTheSnapshotAtTheHeadOfSlotOne) {
    CreateAction(ACTST_BGSNAPSHOT);
    ExecuteAllCaptureActions();
    auto* p = reinterpret_cast<SURFACEPRIM*>(g_OrderTable[1]);
    ASSERT_FALSE(g_OrderTable[1] & 3);
    EXPECT_EQ(p->head.byType, PRIM_SURFACE);
    EXPECT_EQ(p->dwSurface, 2u);
    EXPECT_EQ(p->rcSource.right, 640);
    EXPECT_EQ(p->rcDest.bottom, 480);
    EXPECT_EQ(p->head.lpLink, reinterpret_cast<uintptr_t>(&g_OrderTable[2]) | 1);
}

TEST_F(WalkTest, ViewRectangleTween) {
    auto run = [](std::array<int16_t, 4> from, std::array<int16_t, 4> to, uint16_t total, int frames) {
        InitActionList();
        auto* v = reinterpret_cast<ACTVIEWRECT*>(CreateAction(ACTST_VIEWRECT));
        std::memcpy(v->anFrom, from.data(), 8);
        std::memcpy(v->anTo, to.data(), 8);
        v->wTotal = total;
        v->wRemaining = total;
        std::vector<std::array<int32_t, 4>> out;
        for (int f = 0; f < frames; ++f) {
            ExecuteAllActions();
            const PLAYDATA* pd = GetPlayData();
            out.push_back({pd->rcView[0], pd->rcView[1], pd->rcView[2], pd->rcView[3]});
        }
        return out;
    };
    auto a = run({0, 0, 640, 480}, {100, 0, 540, 480}, 10, 13);
    EXPECT_EQ(a[0], (std::array<int32_t, 4>{0, 0, 640, 480}));
    EXPECT_EQ(a[9], (std::array<int32_t, 4>{90, 0, 550, 480}));
    for (int f = 10; f < 13; ++f) EXPECT_EQ(a[f], (std::array<int32_t, 4>{100, 0, 540, 480}));
    auto b = run({-100, 0, 0, 0}, {0, 0, 0, 0}, 3, 4);
    EXPECT_EQ(b[0][0], -100);
    EXPECT_EQ(b[1][0], -66);
    EXPECT_EQ(b[2][0], -33);
    EXPECT_EQ(b[3][0], 0);
    auto c = run({1, 2, 3, 4}, {5, 6, 7, 8}, 0, 1);
    EXPECT_EQ(c[0], (std::array<int32_t, 4>{5, 6, 7, 8}));
    // A restored record with more frames remaining than in total: defined, and narrowed to 16 bits.
    InitActionList();
    auto* bad = reinterpret_cast<ACTVIEWRECT*>(CreateAction(ACTST_VIEWRECT));
    bad->anFrom[0] = 32767;
    bad->anTo[0] = -32768;
    bad->wTotal = 1;
    bad->wRemaining = 65535;
    ExecuteAllActions();
    int64_t wide = (int64_t(1) - 65535) * -32768 + int64_t(65535) * 32767;
    EXPECT_EQ(GetPlayData()->rcView[0], static_cast<int16_t>(static_cast<uint16_t>(wide & 0xFFFF)));
    EXPECT_EQ(bad->wRemaining, 65534);
    // Narrowed to 16 bits, then widened into the play record.
    auto d = run({-32768, 0, 0, 0}, {-32768, 0, 0, 0}, 0, 1);
    EXPECT_EQ(d[0][0], -32768);
}

}  // namespace
