// Character views on screen: the frames built into pool 0x81 through the loader, their release and
// acquisition, the primitives a shown character draws, and whole frames rendered to the back buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "engine/buffered_data.h"
#include "engine/event_commands.h"
#include "foundation/app_exit.h"
#include "foundation/debug_log.h"
#include "gamedata/gamefile.h"
#include "gamedata/package.h"
#include "presentation/action.h"
#include "presentation/async_load.h"
#include "presentation/chr_display.h"
#include "presentation/chr_frames.h"
#include "presentation/chr_view.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"
#include "tests/presentation/picture_fixture.h"
#include "tests/support/chr_fixture.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/prim_record.h"

namespace {

constexpr uint32_t kSlot = 50;  // ordering-table slot of the characters
constexpr uint32_t kCharacter0Views[] = {0, 1, 2, 4, 5};

std::atomic<int> g_builds{0};
void CountingBuild(PICTURE_SLOT* lpFirst, uint32_t dwView, uint32_t dwFlags) {
    ++g_builds;
    BuildChrViewPictures(lpFirst, dwView, dwFlags);
}
int g_deleted = 0;
int OnDeleted(ACTION*) { return ++g_deleted; }

class ChrFrameTest : public PictureFixture {
protected:
    void SetUp() override {
        Build(32, {}, true);
        Game();
    }
    void TearDown() override {
        FreeActionPool();
        FreeChrViewStatuses();
        FreeChrStatuses();
        FreePackageTableList();
        SetDebugLogSink(m_prevSink);
        PictureFixture::TearDown();
    }
    // Character 0 with the fixture package (views 0 and 4 composed, 5 with one eye row, 1 and 2
    // picture files), character 1 with a package of 10 eye and 9 mouth images (view 3).
    void Game() {
        m_prevSink = SetDebugLogSink([](const char*) {});
        gamefile::Builder b;
        b.FileNames({"chr.cpt", "balloon.bmp", "big.cpt"});
        gamefile::Character c0, c1;
        c0.packageFile = 0;
        c0.offsetY = -7;
        c1.packageFile = 2;
        b.AddCharacter(0, c0).AddCharacter(1, c1);
        gamefile::Expression e0, e1, e2;
        e1.key = 1;
        e1.layerKey2 = {0, 0, 5};  // no mouth item
        e2.character = 1;
        b.AddExpression(0, e0).AddExpression(1, e1).AddExpression(2, e2);
        gamefile::View v0, v1, v2, v3, v4, v5;
        v1.kind = 1, v1.pictureFile = 1, v1.key = 1;
        v2.kind = 2, v2.pictureFile = 1, v2.key = 2;
        v3.character = 1;
        v4.key = 4;
        v5.key = 5, v5.key3 = 1;
        b.AddView(0, v0).AddView(1, v1).AddView(2, v2).AddView(3, v3).AddView(4, v4).AddView(5, v5);
        FreePictureSlots();
        FreeGameFileData();
        ASSERT_EQ(LoadGameFileData(b.WriteTo(m_tree.Host("game.mvr")).c_str()), 1);
        ASSERT_EQ(CreatePictureSlots(), 1);

        chrfix::WriteFixturePackage(m_tree.Host(""), "chr.cpt", "chr.cpk");
        package::Package big;
        package::Layer eyes{30, {}}, mouth{32, {}};
        for (uint32_t k = 0; k < 10; ++k) eyes.images.push_back(chrfix::Qgs8(2, 2, {uint8_t(32 + k % 8), 0, 0, 0}, {}));
        for (uint32_t k = 0; k < 9; ++k) mouth.images.push_back(chrfix::Qgs8(2, 2, {0, uint8_t(40 + k % 4), 0, 0}, {}));
        big.items = {{{eyes}}, {{mouth}}};
        std::vector<package::Item> rows;
        package::WriteFile(m_tree.Host("big.cpk"), big.Build(&rows));
        package::Table t;
        t.names = {"big.cpk"};
        t.categories[0] = {rows[0]};
        t.categories[2] = {rows[1]};
        package::WriteFile(m_tree.Host("big.cpt"), t.Build());
        BMPSPEC bmp;
        bmp.nWidth = 120, bmp.nHeight = 80;
        bmp.palette = {0, 0xFF0000};
        bmp.rows.assign(120 * 80, 1);
        WritePictureFile(m_tree.Host("balloon.bmp"), MakeBmp(bmp));

        ASSERT_TRUE(CreatePackageTableList());
        ASSERT_EQ(ScanPackageTables(), 2u);
        ASSERT_EQ(CreateChrStatuses(), 1);
        ASSERT_EQ(CreateChrViewStatuses(), 1);
        ASSERT_EQ(PreloadChrLayers(), 1);
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
        static RENDERHOOKS hooks = GetDefaultRenderHooks();
        hooks.lpfnGetSlotSurfaces = GetSlotSurfaces;
        SetRenderHooks(&hooks);
    }
    static PICTURESETTING Setting(uint32_t view, int16_t x = 100, int16_t y = 20) {
        PICTURESETTING s = EmptySetting();
        s.dwHandle = view;
        s.wKind = 64;
        s.nX = x, s.nY = y;
        s.bySlot = kSlot;
        return s;
    }
    // A shown character at rest with the setting.
    static ACTCHARACTER* Show(uint32_t chr, uint32_t view, int32_t expr, PICTURESETTING s) {
        auto* a = reinterpret_cast<ACTCHARACTER*>(CreateAction(ACTST_CHARACTER));
        a->nCharacter = static_cast<int32_t>(chr);
        a->nView = static_cast<int32_t>(view);
        a->nExpression = expr;
        std::memcpy(a->abySetting, &s, sizeof s);
        DISPWORK d{s, s, EmptySetting(), EmptySetting()};
        std::memcpy(a->abyDisplay, &d, sizeof d);
        return a;
    }
    static ACTCHARACTER* Show(uint32_t chr, uint32_t view, int32_t expr) { return Show(chr, view, expr, Setting(view)); }
    static PICTURE_SLOT* Frame(uint32_t view, uint32_t k) {
        return GetPictureSlot(PICPOOL_CHRVIEW << 24 | (view * PICSLOT_PER_VIEW + k));
    }
    static std::string Built(uint32_t view) {
        std::string s;
        for (uint32_t k = 0; k < PICSLOT_PER_VIEW; ++k) s += Frame(view, k)->base ? '#' : '.';
        return s;
    }
    static std::string Grid(uint32_t rows, uint32_t cols) {
        std::string s;
        for (uint32_t k = 0; k < PICSLOT_PER_VIEW; ++k) s += (k / 8 < rows && k % 8 < cols) ? '#' : '.';
        return s;
    }
    PICTURE_SLOT* Acquire(uint32_t view, uint32_t flags, uint32_t row = 0, uint32_t col = 0) {
        FrameLockScope frame;
        return AcquireChrViewPicture(view, flags, row, col);
    }
    // One walk of the actions, its primitives left in the ordering table.
    void Walk() {
        FrameLockScope frame;
        ExecuteAllActions();
    }

    DEBUGLOGSINK m_prevSink = nullptr;
};

struct SpriteSeen {
    int x, y, w, h, alpha;
    const PICTURE_SLOT* slot;
    bool operator==(const SpriteSeen&) const = default;
};
std::vector<SpriteSeen> Sprites(uint32_t slot) {
    std::vector<SpriteSeen> out;
    for (const SPRITEPRIM* p : SpritesInSlot(slot)) out.push_back({p->nX, p->nY, p->wWidth, p->wHeight, p->byAlpha, p->lpSlot});
    return out;
}

}  // namespace

TEST_F(ChrFrameTest, FramesAreBuiltForTheShownCharacterOnly) {
    // Not shown: nothing is built, and the first slot carries the flags all the same.
    EXPECT_EQ(BuildChrViewPictures(Frame(0, 0), 0, PICFLAG_BASE), 0);
    PICTURE_SLOT* first = Acquire(0, PICFLAG_BASE);
    ASSERT_EQ(first, Frame(0, 0));
    EXPECT_EQ(Built(0), Grid(0, 0));
    EXPECT_TRUE(first->flags & PICFLAG_BASE);
    // Shown: 3 eye rows x 4 mouth columns, one frame slot each.
    ACTCHARACTER* a = Show(0, 0, 0);
    EXPECT_EQ(Acquire(0, PICFLAG_BASE, 2, 3), Frame(0, 19));
    EXPECT_EQ(Built(0), Grid(3, 4));
    EXPECT_EQ(Frame(0, 19)->width, 320);
    EXPECT_EQ(Frame(0, 19)->height, 480);
    EXPECT_EQ(first->handle, 0u);
    // An expression without a mouth item: no frame at all.
    a->nExpression = 1;
    Acquire(0, PICFLAG_BASE);
    EXPECT_EQ(Built(0), Grid(0, 0));
    // 10 x 9 images give 8 x 8 frames.
    Show(1, 3, 2);
    Acquire(3, PICFLAG_BASE, 7, 7);
    EXPECT_EQ(Built(3), Grid(8, 8));
    // Picture-file views of kinds 1 and 2 load their file into the first slot, and keep it.
    for (uint32_t v : {1u, 2u}) {
        PICTURE_SLOT* s = Acquire(v, PICFLAG_BASE, 5, 6);
        ASSERT_EQ(s, Frame(v, 0)) << v;
        EXPECT_EQ(s->width, 120) << v;
        EXPECT_EQ(s->handle, 1u) << v;
        a->nExpression = 0;
        ReleaseChrViewPictures(v);
        EXPECT_NE(s->base, nullptr) << v;
    }
    // Grey frames are made for every frame; the base then needs no build.
    a->nExpression = 0;
    Acquire(0, PICFLAG_BASE);
    DisplaySurface* base = Frame(0, 11)->base;
    Acquire(0, PICFLAG_GREY);
    for (uint32_t k = 0; k < PICSLOT_PER_VIEW; ++k) EXPECT_EQ(Frame(0, k)->grey != nullptr, k / 8 < 3 && k % 8 < 4) << k;
    g_builds = 0;
    LOADERSTEPS steps = GetDefaultLoaderSteps();
    steps.lpfnBuildChrViewPictures = CountingBuild;
    SetLoaderSteps(steps);
    Acquire(0, PICFLAG_BASE);
    EXPECT_EQ(g_builds.load(), 0);
    EXPECT_EQ(Frame(0, 11)->base, base);
}

TEST_F(ChrFrameTest, AcquireFreesStaleFramesAndAsksOnlyForMissingFlags) {
    LOADERSTEPS steps = GetDefaultLoaderSteps();
    steps.lpfnBuildChrViewPictures = CountingBuild;
    SetLoaderSteps(steps);
    ACTCHARACTER* a = Show(0, 0, 0);
    Acquire(0, PICFLAG_BASE);
    struct Row {
        uint32_t view;
        bool shown;
        int32_t expression;  // of the action
        uint32_t flags;
        bool freed, requested;
    } rows[] = {
        {0, true, 0, PICFLAG_BASE, false, false},   // current frames, flags held
        {0, true, 0, PICFLAG_SEPIA, false, true},   // a variant missing
        {0, true, 1, PICFLAG_BASE, true, true},     // another expression
        {0, false, 0, PICFLAG_BASE, true, true},    // the character left
        {1, false, 0, PICFLAG_BASE, false, false},  // a picture-file view is kept
    };
    Acquire(1, PICFLAG_BASE);
    for (const Row& r : rows) {
        a = reinterpret_cast<ACTCHARACTER*>(FindChrAction(0));
        if (!a) a = Show(0, 0, 0);
        a->nExpression = 0;
        Acquire(r.view, PICFLAG_BASE);  // current again
        a->nExpression = r.expression;
        if (!r.shown) DeleteActionsByKey(0, ACTST_CHARACTER);
        g_builds = 0;
        g_bFrameCatchUp = 1;
        PICTURE_SLOT* first = Frame(r.view, 0);
        DisplaySurface* before = first->base;
        PICTURE_SLOT* s = Acquire(r.view, r.flags, 1, 2);
        const std::string at = "view " + std::to_string(r.view) + " flags " + std::to_string(r.flags);
        EXPECT_EQ(s, r.view == 0 ? Frame(0, 10) : first) << at;
        EXPECT_EQ(g_builds.load(), r.requested ? 1 : 0) << at;
        EXPECT_EQ(g_bFrameCatchUp.load(), r.requested ? 0 : 1) << at;
        if (r.freed) EXPECT_TRUE(before != first->base || first->base == nullptr) << at;
        else EXPECT_EQ(first->base, before) << at;
    }
    // Rows and columns past 7, views past the pool or without a record: nothing.
    EXPECT_EQ(Acquire(0, PICFLAG_BASE, 8, 0), nullptr);
    EXPECT_EQ(Acquire(0, PICFLAG_BASE, 0, 8), nullptr);
    EXPECT_EQ(Acquire(6, PICFLAG_BASE), nullptr);
    EXPECT_EQ(Acquire(262144, PICFLAG_BASE), nullptr);
}

TEST_F(ChrFrameTest, FramesBuiltInlineEqualThoseOfTheLoaderAtEveryDepth) {
    for (uint32_t depth : {32u, 16u}) {
        if (depth != 32) {
            TearDown();
            Build(depth, {}, true);
            Game();
        }
        Show(0, 0, 0);
        Acquire(0, PICFLAG_BASE);
        // View 4 has the same layers: built on this thread.
        {
            FrameLockScope frame;
            ASSERT_EQ(BuildChrViewPictures(Frame(4, 0), 4, PICFLAG_BASE), 1);
        }
        EXPECT_EQ(Built(4), Grid(3, 4));
        for (uint32_t k : {0u, 1u, 11u, 16u})
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) EXPECT_EQ(BasePixel(Frame(4, k), x, y), BasePixel(Frame(0, k), x, y));
        // Frame (2, 0) by hand; index 0 is the colour key.
        PICTURE_SLOT* f = Frame(0, 16);
        const uint32_t want[12] = {chrfix::Color(5, 0, 192), chrfix::Color(3, 0, 48), chrfix::Color(3, 0, 48),
                                   chrfix::Color(4, 1, 1),   chrfix::Color(5, 0, 193), chrfix::Color(3, 0, 49),
                                   chrfix::Color(4, 1, 1),   chrfix::Color(4, 1, 1),   chrfix::Color(0, 2, 34),
                                   chrfix::Color(4, 1, 1),   chrfix::Color(2, 0, 40),  chrfix::Color(4, 1, 80)};
        for (int p = 0; p < 12; ++p) EXPECT_EQ(BasePixel(f, p % 4, p / 4), PixelOf(want[p])) << depth << " pixel " << p;
        EXPECT_EQ(BasePixel(f, 4, 0), 0u) << depth;
        EXPECT_EQ(BasePixel(f, 319, 479), 0u) << depth;
    }
}

TEST_F(ChrFrameTest, ShownCharactersDrawTheirFramesWhereTheTweenSays) {
    const PICTURE_SLOT* f00 = nullptr;
    auto run = [&](ACTCHARACTER*) {
        Walk();
        return Sprites(kSlot);
    };
    // At rest: the incoming end, y plus the character's offset of -7.
    ACTCHARACTER* a = Show(0, 0, 0);
    std::vector<SpriteSeen> seen = run(a);
    f00 = Frame(0, 0);
    EXPECT_EQ(seen, (std::vector<SpriteSeen>{{100, 13, 320, 480, 255, f00}}));
    // Halfway through a tween from slot 10 to 20, x 0 to 200, zoom 100 to 50, transparency 0 to 50.
    DISPWORK d;
    std::memcpy(&d, a->abyDisplay, sizeof d);
    d.inStart.bySlot = 10, d.inEnd.bySlot = 20;
    d.inStart.nX = 0, d.inEnd.nX = 200;
    d.inEnd.wZoomX = d.inEnd.wZoomY = 50;
    d.inEnd.byTransparency = 50;
    std::memcpy(a->abyDisplay, &d, sizeof d);
    a->wTotal = 4, a->wRemaining = 2;
    ResetPrimBuffer(&g_PrimBuffer);
    Walk();
    EXPECT_EQ(Sprites(15), (std::vector<SpriteSeen>{{100, 13, 240, 360, TransparencyToAlpha(25), f00}}));
    EXPECT_EQ(a->wRemaining, 1);
    // A cross-fade to the one-eyed view 5 during a blink: the outgoing view takes its only row.
    d = DISPWORK{Setting(0), Setting(0), Setting(5), Setting(5)};
    d.outEnd.byTransparency = 100;
    std::memcpy(a->abyDisplay, &d, sizeof d);
    a->wTotal = 2, a->wRemaining = 1;
    a->byBlink = 1, a->byBlinkCounter = 126;  // eye cell 2 of view 0
    seen = run(a);
    ASSERT_EQ(seen.size(), 2u);
    if (seen[0].slot != Frame(0, 16)) std::swap(seen[0], seen[1]);
    EXPECT_EQ(seen[0].slot, Frame(0, 16));
    EXPECT_EQ(seen[0].alpha, 255);
    EXPECT_EQ(seen[1].slot, Frame(5, 0));
    EXPECT_EQ(seen[1].alpha, TransparencyToAlpha(50));
    // Zoom 0, a view without a status, a variant past 4: nothing.
    for (int k = 0; k < 3; ++k) {
        PICTURESETTING s = Setting(0);
        if (k == 0) s.wZoomX = 0;
        if (k == 1) s.dwHandle = 6;
        if (k == 2) s.wVariant = 5;
        d = DISPWORK{s, s, EmptySetting(), EmptySetting()};
        std::memcpy(a->abyDisplay, &d, sizeof d);
        std::memcpy(a->abySetting, &s, sizeof s);
        a->wTotal = a->wRemaining = 0;
        EXPECT_TRUE(run(a).empty()) << k;
    }
    // Walking: the offset of the bounce is added to y.
    const PICTURESETTING s0 = Setting(0);
    std::memcpy(a->abySetting, &s0, sizeof s0);
    d = DISPWORK{s0, s0, EmptySetting(), EmptySetting()};
    std::memcpy(a->abyDisplay, &d, sizeof d);
    a->byBlink = 0;
    SetWalkAnimation(reinterpret_cast<ACTION*>(a), 1);
    seen = run(a);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].y, 13 + 1);
}

// The profile widget draws its owner's view of key 1 (character 0: the 120 x 80 picture-file view 1)
// in slot 116 at its place plus the character's offset, opaque and unzoomed; an owner without such a
// view, or none, draws nothing. Its frames are built for a character on screen, as every view's are.
TEST_F(ChrFrameTest, TheProfileWidgetDrawsTheOwnersFirstView) {
    for (const int32_t owner : {0, 1, -1}) {
        FreeActionPool();
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
        Show(0, 0, 0);
        Show(1, 3, 2);
        auto* w = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(8, 0, 0));
        ASSERT_NE(w, nullptr);
        w->nOwner = owner;
        PICTURESETTING s = EmptySetting();
        s.nX = 30, s.nY = 40;
        std::memcpy(w->abySetting, &s, sizeof s);
        Walk();
        if (owner == 0) {
            EXPECT_EQ(Sprites(116), (std::vector<SpriteSeen>{{30, 33, 120, 80, 255, Frame(1, 0)}}));
        } else {
            EXPECT_TRUE(Sprites(116).empty()) << owner;
        }
    }
}

TEST_F(ChrFrameTest, AFinishedEraseDeletesTheActionOnceAndTheWalkGoesOn) {
    Show(1, 3, 2);  // older: walked after the erased one
    ACTCHARACTER* gone = Show(0, 0, 0);
    g_deleted = 0;
    const ACTIONCALLBACK prev = SetActionCallback(ACTCB_ONDELETEBGDWORK, OnDeleted);
    reinterpret_cast<ACTION*>(gone)->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
    gone->byEraseWhenDone = 1;
    Walk();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(FindChrAction(0), nullptr);
    const std::vector<SpriteSeen> seen = Sprites(kSlot);
    ASSERT_EQ(seen.size(), 1u);  // character 1 only
    EXPECT_EQ(seen[0].slot, Frame(3, 0));
    Walk();
    SetActionCallback(ACTCB_ONDELETEBGDWORK, prev);
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(ChrFrameTest, TheBalloonSitsBesideTheHead) {
    struct Row {
        uint8_t side;
        uint16_t zoom;
        int x, y;
    } rows[] = {{0, 100, 68, 20 + 46}, {1, 100, 100 + 160 + 72, 20 + 46}, {1, 50, 100 + 80 + 36, 20 + 63 - 80}};
    ACTCHARACTER* a = Show(0, 0, 0);
    PICTURESETTING balloon = EmptySetting();
    balloon.dwHandle = 1;
    balloon.wKind = PSKIND_PICTURE;
    std::memcpy(a->abyBalloon, &balloon, sizeof balloon);
    for (const Row& r : rows) {
        PICTURESETTING s = Setting(0);
        s.wZoomX = s.wZoomY = r.zoom;
        DISPWORK d{s, s, EmptySetting(), EmptySetting()};
        std::memcpy(a->abyDisplay, &d, sizeof d);
        a->byBalloonSide = r.side;
        ResetPrimBuffer(&g_PrimBuffer);
        Walk();
        const std::vector<const SPRITEPRIM*> b = SpritesInSlot(108);
        ASSERT_EQ(b.size(), 1u) << int(r.side) << " " << r.zoom;
        EXPECT_EQ(b[0]->nX, r.x) << int(r.side) << " " << r.zoom;
        EXPECT_EQ(b[0]->nY, r.y) << int(r.side) << " " << r.zoom;
        EXPECT_EQ(b[0]->wWidth, 120);
        EXPECT_EQ(b[0]->wHeight, 80);
        EXPECT_EQ(b[0]->lpSlot, GetPictureSlot(1));
    }
    // An erase tween: the incoming end shows nothing, so neither does the balloon.
    DISPWORK d{EmptySetting(), EmptySetting(), Setting(0), Setting(0)};
    d.outEnd.byTransparency = 100;
    std::memcpy(a->abyDisplay, &d, sizeof d);
    a->wTotal = 4, a->wRemaining = 3;
    ResetPrimBuffer(&g_PrimBuffer);
    Walk();
    EXPECT_EQ(Sprites(kSlot).size(), 1u);
    EXPECT_TRUE(SpritesInSlot(108).empty());
}

TEST_F(ChrFrameTest, ABlinkRendersTheGoldenFrames) {
    ACTCHARACTER* a = Show(0, 0, 0, Setting(0, 200, 100));
    a->byBlink = 1;
    for (uint32_t counter : {0u, 126u}) {
        a->byBlinkCounter = static_cast<uint8_t>(counter);
        {
            FrameLockScope frame;
            ExecuteAllActions();
            DrawOTag(g_OrderTable, 0);
        }
        const uint32_t row = counter ? 2 : 0;
        // The character's rectangle at (200, 100 - 7): the fixture's frame (row, 0).
        const uint32_t want[12] = {chrfix::Color(5, 0, 192), chrfix::Color(3, 0, 48), chrfix::Color(3, 0, 48),
                                   chrfix::Color(4, 1, 1),   chrfix::Color(5, 0, 193), chrfix::Color(3, 0, 49),
                                   chrfix::Color(4, 1, 1),   chrfix::Color(4, 1, 1),   chrfix::Color(0, row, 32 + row),
                                   chrfix::Color(4, 1, 1),   chrfix::Color(2, 0, 40),  chrfix::Color(4, 1, 80)};
        for (int p = 0; p < 12; ++p)
            EXPECT_EQ(DisplayPixelToRgb32(g_ddsdBackBuffer.pixelFormat, BackPixel(200 + p % 4, 93 + p / 4)), want[p])
                << "counter " << counter << " pixel " << p;
        EXPECT_EQ(BackPixel(204, 93), BackPixel(199, 92)) << "index 0 shows what lies behind";
    }
    ReleaseDirectDrawData();  // the renderer's system surfaces
}

TEST_F(ChrFrameTest, TheShowCommandTakesTheExpressionFromTheCharacterStatus) {
    // A show command record: the setting at 4, the character at 52, no transition.
    std::vector<uint8_t> rec(64, 0);
    const PICTURESETTING s = Setting(0);
    std::memcpy(rec.data() + 4, &s, sizeof s);
    for (int32_t expression : {1, 0}) {
        GetChrStatus(0)->nExpression = expression;
        FrameLockScope frame;
        ShowChr(rec.data(), 0);
        const auto* a = reinterpret_cast<const ACTCHARACTER*>(FindChrAction(0));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->nExpression, expression);
        // Expression 1 has no mouth item: no frames; expression 0 gives them all.
        EXPECT_EQ(Built(0), expression ? Grid(0, 0) : Grid(3, 4));
    }
}
