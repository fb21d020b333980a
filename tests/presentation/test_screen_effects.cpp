// The whole-screen actions over the real action walk: the effect's strength, the shake's offsets
// and its copy of the captured screen, the opening flash's cards, the weather table, the seeded
// particles, their emitters and the glare; and the shake and splash states of GameMain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "display/effects.h"
#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/random.h"
#include "presentation/action.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_effects.h"
#include "presentation/weather.h"
#include "tests/support/display_fixture.h"
#include "tests/support/picture_fixture.h"
#include "tests/support/prim_record.h"

namespace {

// Runs actions through the real walk on a 32-bit display with an empty action list. The tests
// write an action's fields directly, walk once per frame and read back the primitives that landed
// in an ordering-table slot. Emitter countdowns and glare counters are globals that outlive a
// test, so they are zeroed here; a leftover countdown would move the first spawn of the next test.
class ScreenActions : public DisplayFixture {
protected:
    void SetUp() override {
        BuildDisplay(32);
        // The primitive buffer may already have memory at this point, so it is created only when
        // it has none.
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        PicturesUp(1);
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        ResetActionHandlers();
        std::fill(std::begin(g_awParticleEmitter), std::end(g_awParticleEmitter), 0);
        std::fill(std::begin(g_awGlareCounter), std::end(g_awGlareCounter), 0);
    }
    void TearDown() override {
        // The actions go before the surfaces, so no action remains that could refer to a picture
        // released below.
        FreeActionPool();
        // The built-in pictures the actions made ready belong to the slots, which go here.
        for (uint32_t i = 0; g_lpSystemPictureSlots && i < PICSLOT_SYSTEM_COUNT; ++i) {
            PICTURE_SLOT& slot = g_lpSystemPictureSlots[i];
            // A slot can hold up to seven surfaces, and those not made are null. The pointers are
            // cleared after the release so that PicturesDown does not meet a surface that is
            // already gone.
            for (DisplaySurface* s : {slot.base, slot.grey, slot.sepia, slot.white, slot.dark, slot.vram, slot.second})
                if (s) SurfaceRelease(s);
            slot.base = slot.grey = slot.sepia = slot.white = slot.dark = slot.vram = slot.second = nullptr;
        }
        PicturesDown();
        DisplayFixture::TearDown();
    }
    // Creates an action and views its record as the type of that state. Nothing checks that T fits
    // the state, so the caller must pair them. The pointer belongs to the pool and must not be
    // used once the action is deleted.
    template <typename T>
    T* New(uint16_t state) {
        return reinterpret_cast<T*>(CreateAction(state));
    }
    // The list is linked by indices rather than pointers, so the head and each lpNext pass through
    // ActionFromIndex, whose null ends the loop.
    static size_t Count(uint16_t state) {
        size_t n = 0;
        for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) n += a->wState == state;
        return n;
    }
};

// Strength is the remaining share of the total scaled to 255 and cut to an integer, and it weighs
// look A against look B. The walk counts down before it draws, so the first frame already has 29
// of 30 left.
TEST_F(ScreenActions, TheEffectFadesItsStrengthOverItsFrames) {
    auto* e = New<ACTEFFECT>(ACTST_EFFECT);
    e->wEffectA = 0;
    e->wEffectB = 2;
    e->wTotal = e->wRemaining = 30;
    std::vector<int> strength;
    // Two frames more than the total are run, to show that the effect stays in the list at
    // strength 0 and keeps emitting its primitive, which is what holds look B on the screen.
    for (int f = 1; f <= 32; ++f) {
        ExecuteAllActions();
        auto prims = PrimsInSlot(110);
        ASSERT_EQ(prims.size(), 1u);
        ASSERT_EQ(prims[0]->byType, PRIM_EFFECT);
        const auto* p = reinterpret_cast<const EFFECTPRIM*>(prims[0]);
        EXPECT_EQ(p->wEffectA, 0);
        EXPECT_EQ(p->wEffectB, 2);
        strength.push_back(p->byStrength);
    }
    // 255 * 29 / 30 gives 246, 15 frames left give 127, one frame left gives 8, and none left
    // gives 0.
    EXPECT_EQ(strength[0], 246);
    EXPECT_EQ(strength[14], 127);
    EXPECT_EQ(strength[28], 8);
    EXPECT_EQ(strength[29], 0);
    EXPECT_EQ(strength[31], 0);
    // Total 0, and a restored record with more remaining than total, stay within 0..255.
    EXPECT_EQ(GetScreenEffectStrength(5, 0), 0);
    EXPECT_EQ(GetScreenEffectStrength(65535, 1), 255);
}

// The amplitude grows as the shake runs out: 16 * (total - remaining) / total, cut to an integer.
// Its sign is negative when bit 1 of remaining is set. With 18 of 20 left that is 16 * 2 / 20 = 1,
// and 18 has bit 1 set, so the offset is -1; with 16 left it is +3.
TEST_F(ScreenActions, TheShakeMovesByItsTable) {
    // Indexed by the frames already elapsed, so remaining is 20 - k. Signs come in pairs because
    // bit 1 changes every two frames; the pairing is offset by one here because the count starts
    // at 20.
    const int want[] = {0, 0, -1, 2, 3, -4, -4, 5, 6, -7, -8, 8, 9, -10, -11, 12, 12, -13, -14, 15, 16};
    for (int k = 0; k <= 20; ++k) {
        int32_t dx, dy;
        GetShakeOffset(256, 20, static_cast<uint16_t>(20 - k), &dx, &dy);
        EXPECT_EQ(dx, want[k]) << "remaining " << 20 - k;
        EXPECT_EQ(dy, 0);
    }
    struct Axis {
        uint16_t kind;
        int sx, sy;
    };
    // Kind 256 moves x, 257 moves y, 258 moves both the same way and 259 moves them in opposite
    // directions. Kinds from 260 up give no offset, and the multipliers of 0 check that both
    // outputs are still written.
    for (Axis a : {Axis{257, 0, 1}, {258, 1, 1}, {259, 1, -1}, {260, 0, 0}, {261, 0, 0}, {0xFFFF, 0, 0}}) {
        int32_t dx, dy;
        GetShakeOffset(a.kind, 20, 3, &dx, &dy);  // amplitude 13, bit 1 set: -13
        EXPECT_EQ(dx, -13 * a.sx) << a.kind;
        EXPECT_EQ(dy, -13 * a.sy) << a.kind;
    }
    int32_t dx, dy;
    // A total of 0 must not be divided by; it yields the full amplitude of 16, positive because
    // remaining 0 has bit 1 clear.
    GetShakeOffset(256, 0, 0, &dx, &dy);
    EXPECT_EQ(dx, 16);
}

// Under a view of (0, 40, 640, 440) the back buffer is surface 2 moved and clipped, black elsewhere.
TEST_F(ScreenActions, TheShakeCopiesTheCapturedScreenInsideTheView) {
    // Surface 2 is fetched only after this check has succeeded, since the test writes its pixels
    // directly.
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    DisplaySurface* s2 = GetSystemDisplaySurface(2);
    // The pattern varies along both axes, so a copy shifted by the wrong amount or along the wrong
    // axis gives different colours. The constant blue of 0x40 keeps each source pixel distinct
    // from the black expected where nothing lands.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) SetPixel(s2, x, y, PixelOf(((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | 0x40));
    SetView(0, 40, 640, 440);
    auto* s = New<ACTSHAKE>(ACTST_SHAKE);
    for (uint16_t kind : {256, 257, 258, 259, 260}) {
        // The fields are written again for each kind, and the expected offset is computed from the
        // same remaining of 5: the walk draws a shake without counting it down. The counting is
        // left to a state of GameMain.
        s->wKind = kind;
        s->wTotal = 20;
        s->wRemaining = 5;  // amplitude 12, +12
        ExecuteAllActions();
        DrawOTag(g_OrderTable, 0);
        int32_t dx, dy;
        GetShakeOffset(kind, 20, 5, &dx, &dy);
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3) {
                // Works backwards from the destination: the pixel at (x, y) comes from (x - dx, y
                // - dy). For kind 256 the offset is +12, so columns 0 to 11 have no source and
                // must be black, as must rows outside 40 to 439.
                const int sx = x - dx, sy = y - dy;
                const bool inView = y >= 40 && y < 440;
                const bool lands = sx >= 0 && sx < 640 && sy >= 0 && sy < 480;
                const uint32_t want = inView && lands ? GetPixel(s2, sx, sy) : 0;
                ASSERT_EQ(BackPixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << kind << " at " << x << "," << y;
            }
    }
    // Without surface 2 nothing is drawn.
    SurfaceRelease(s2);
    // The system's entry is cleared as well as the surface released, otherwise the next walk would
    // find a pointer to a surface that no longer exists.
    SetSystemSurface(2, nullptr);
    ExecuteAllActions();
    EXPECT_TRUE(PrimsInSlot(1).empty());
}

// Each card takes 81 counts: alpha rises over counts 1 to 9, is full from 10 to 70, falls from 71
// to 79, and nothing is drawn at 0 and 80. The card is 3 - counter / 81, held at 0. Counter 82 is
// count 1 of card 2, with alpha 255 * 1 / 10 = 25, and 325 would be card -1 but stays at 0.
TEST_F(ScreenActions, TheFlashShowsTheCardsOfItsCounter) {
    struct Row {
        uint16_t counter;
        int picture;  // -1: nothing
        uint32_t alpha;
    };
    const Row rows[] = {{0, -1, 0},    {1, 3, 25},    {9, 3, 229},  {10, 3, 255}, {70, 3, 255},
                        {71, 3, 229},  {79, 3, 25},   {80, -1, 0},  {81, -1, 0},  {82, 2, 25},
                        {161, -1, 0},  {163, 1, 25},  {243, -1, 0}, {244, 0, 25}, {325, 0, 25}};
    auto* f = New<ACTFLASH>(ACTST_FLASH);
    for (const Row& r : rows) {
        f->wCounter = r.counter;
        // The flag is raised before each walk to show that a flash clears it even on counts that
        // draw no card.
        g_bFrameCatchUp.store(1);
        ExecuteAllActions();
        EXPECT_EQ(g_bFrameCatchUp.load(), 0);
        auto sprites = SpritesInSlot(2);
        if (r.picture < 0) {
            EXPECT_TRUE(sprites.empty()) << r.counter;
            continue;
        }
        // The rows are walked without a draw between them, so finding one sprite each time also
        // shows that a walk starts from an empty slot rather than adding to the last frame's.
        ASSERT_EQ(sprites.size(), 1u) << r.counter;
        EXPECT_EQ(sprites[0]->lpSlot, GetPictureSlot(0x82000000u + static_cast<uint32_t>(r.picture))) << r.counter;
        EXPECT_EQ(sprites[0]->byAlpha, r.alpha) << r.counter;
        EXPECT_EQ(sprites[0]->nX, 0);
        EXPECT_EQ(sprites[0]->byVariant, 0);
    }
}

// ---- the weather table ----

TEST(WeatherTable, IndexesAndAccessors) {
    const uint16_t ids[] = {0, 1, 2, 0x100, 0x101, 0x102, 0x200, 0x201, 0x202, 0x300, 0x301};
    const uint32_t slots[] = {109, 29, 3, 109, 29, 3, 109, 29, 3, 109, 109};
    const uint32_t frames[] = {1, 1, 1, 8, 8, 7, 8, 8, 8, 10, 10};
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(GetWeatherAnimIndex(ids[i]), i);
        EXPECT_EQ(GetWeatherAnimSlot(ids[i]), slots[i]);
        EXPECT_EQ(GetWeatherAnimPicture(ids[i]), i < 9 ? 4u : i == 9 ? 5u : 6u);
        EXPECT_EQ(GetWeatherAnimFlags(ids[i]), i < 9 ? 0u : 1u);
        EXPECT_EQ(GetWeatherAnimFrameCount(ids[i]), frames[i]);
        // The first nine ids play their frames once through, so sequence length equals frame
        // count. The last two have 10 frames but a sequence of 18 steps, so frames are reused
        // within one run.
        EXPECT_EQ(GetWeatherAnimSequenceLength(ids[i]), i < 9 ? frames[i] : 18u);
        EXPECT_NE(GetWeatherAnimFrames(ids[i]), nullptr);
        EXPECT_NE(GetWeatherAnimSequence(ids[i]), nullptr);
    }
    // These ids lie just past a group or far outside. The index of an unknown id is 11 or more, so
    // it must not be used as a subscript unchecked; the other accessors answer 0 or null, and
    // GetWeatherAnimFrame reports 0.
    for (uint16_t id : {uint16_t{3}, uint16_t{0x203}, uint16_t{0xFFFF}}) {
        EXPECT_GE(GetWeatherAnimIndex(id), 11u);
        EXPECT_EQ(GetWeatherAnimSlot(id), 0u);
        EXPECT_EQ(GetWeatherAnimPicture(id), 0u);
        EXPECT_EQ(GetWeatherAnimFlags(id), 0u);
        EXPECT_EQ(GetWeatherAnimFrames(id), nullptr);
        EXPECT_EQ(GetWeatherAnimSequence(id), nullptr);
        EXPECT_EQ(GetWeatherAnimFrameCount(id), 0u);
        EXPECT_EQ(GetWeatherAnimSequenceLength(id), 0u);
        uint16_t c = 0;
        WEATHERDRAW d;
        EXPECT_EQ(GetWeatherAnimFrame(id, &c, &d, 0, 0), 0);
    }
}

// A sequence step lasts six calls, so a run is six times the sequence length: 7 steps for 0x102
// give 42 calls, and 18 steps for 0x300 give 108. The caller keeps the counter, which each call
// advances and which returns to 0 on the last call of a run.
TEST(WeatherTable, CountersRunBackToZero) {
    struct Run {
        uint16_t id;
        uint32_t length;
    };
    for (Run r : {Run{0, 6}, {0x102, 42}, {0x100, 48}, {0x300, 108}}) {
        uint16_t c = 0;
        std::vector<int> alphaOrDx;
        for (uint32_t k = 0; k < r.length; ++k) {
            WEATHERDRAW d;
            ASSERT_EQ(GetWeatherAnimFrame(r.id, &c, &d, 100, 10), 1);
            EXPECT_EQ(c, k + 1 == r.length ? 0u : k + 1) << r.id;
            // For 0x300 the value that changes is the alpha; for the others it is the sideways
            // shift, found by taking off the x of 100 passed in.
            alphaOrDx.push_back(r.id == 0x300 ? d.byAlpha : d.nX - 100);
        }
        EXPECT_EQ(c, 0u);
        if (r.id == 0x100) { EXPECT_EQ(alphaOrDx[6 * 4], 6); }  // the fifth frame of the wobble
        if (r.id == 0x300) {
            // Steps 0, 9 and 17 are sampled at calls 0, 54 and 102: the alpha rises towards the
            // middle of the sequence and comes down again by its end.
            EXPECT_EQ(alphaOrDx[0], 10);
            EXPECT_EQ(alphaOrDx[6 * 9], 190);
            EXPECT_EQ(alphaOrDx[6 * 17], 20);
        }
    }
    // A counter beyond the sequence shows the first frame and starts again.
    uint16_t c = 500;
    WEATHERDRAW d;
    ASSERT_EQ(GetWeatherAnimFrame(0x100, &c, &d, 0, 0), 1);
    EXPECT_EQ(d.nX, 0);
    EXPECT_EQ(c, 0u);
}

// ---- particles and emitters ----

TEST_F(ScreenActions, ASeededSpawnAndItsMotion) {
    SeedRandom(1);
    uint16_t countdown = 0;
    SpawnParticle(&countdown, 0);
    const auto* p = reinterpret_cast<const ACTPARTICLE*>(FindAction(ACTST_PARTICLE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nStartX, -80);
    EXPECT_EQ(p->nEndX, 48);
    EXPECT_EQ(p->wTotal, 10);
    EXPECT_EQ(p->wRemaining, 10);
    EXPECT_EQ(countdown, 26);
    // A spread of 0 must give 0 instead of taking a remainder by zero.
    EXPECT_EQ(RandomSpread(0), 0);
    DeleteAction(ACTST_PARTICLE);
    // From (100, -32) to (220, 512) over 12 frames.
    auto* q = New<ACTPARTICLE>(ACTST_PARTICLE);
    q->wAnimation = 0x100;
    q->nStartX = 100;
    q->nStartY = -32;
    q->nEndX = 220;
    q->nEndY = 512;
    q->wTotal = q->wRemaining = 12;
    // The position is counted down before drawing, so frame 1 is already one twelfth along: x is
    // 100 + 120 / 12 = 110, and y is -32 + 544 / 12, cut to 13. Frame 12 reaches the end point,
    // and on frame 13 the particle draws nothing and leaves the list, after which q must not be
    // used.
    for (int f = 1; f <= 13; ++f) {
        ExecuteAllActions();
        auto sprites = SpritesInSlot(109);
        if (f == 13) {
            EXPECT_TRUE(sprites.empty());
            EXPECT_EQ(FindAction(ACTST_PARTICLE), nullptr);
            break;
        }
        ASSERT_EQ(sprites.size(), 1u) << f;
        const int wobble = f <= 6 ? 0 : 1;  // the second frame of the snow's sequence moves by 1
        if (f == 1) {
            EXPECT_EQ(sprites[0]->nX, 110);
            EXPECT_EQ(sprites[0]->nY, 13);
        }
        if (f == 12) {
            EXPECT_EQ(sprites[0]->nX, 220 + wobble);
            EXPECT_EQ(sprites[0]->nY, 512);
        }
    }
}

// Kind 513 uses three emitters, each with its own countdown. A countdown that is 0 before a walk
// means that emitter spawns in it, which is how the spawn frames are recorded without watching the
// particles.
TEST_F(ScreenActions, EmittersSpawnAtTheirGapsAndPauseForTheStaffRoll) {
    SeedRandom(3);
    auto* w = New<ACTWEATHER>(ACTST_WEATHER);
    w->wKind = 513;
    std::vector<std::vector<int>> spawns(3);
    uint32_t lastCount = 0;
    for (int f = 0; f < 2000; ++f) {
        const uint16_t before[3] = {g_awParticleEmitter[0], g_awParticleEmitter[1], g_awParticleEmitter[2]};
        // From frame 1000 to 1299 a staff-roll action exists, and the emitters must stand still
        // meanwhile. Particles already falling go on, so the count may only stay or drop.
        if (f == 1000) { ASSERT_NE(CreateAction(ACTST_STAFFROLL), nullptr); }
        if (f == 1300) DeleteAction(ACTST_STAFFROLL);
        ExecuteAllActions();
        for (int k = 0; k < 3; ++k)
            if (before[k] == 0 && !(f >= 1000 && f < 1300)) spawns[k].push_back(f);
        if (f >= 1000 && f < 1300) { EXPECT_LE(Count(ACTST_PARTICLE), lastCount) << "no spawn during the staff roll"; }
        lastCount = static_cast<uint32_t>(Count(ACTST_PARTICLE));
        EXPECT_LE(lastCount, 7u);
    }
    for (int k = 0; k < 3; ++k) {
        // 1700 frames are left for spawning, and at the longest gap of 31 that is still about 54
        // spawns for each emitter.
        ASSERT_GT(spawns[k].size(), 50u);
        for (size_t i = 1; i < spawns[k].size(); ++i) {
            // The one gap that spans the pause is longer by its length and is left out of the
            // range check.
            if (spawns[k][i - 1] < 1000 && spawns[k][i] >= 1300) continue;
            const int gap = spawns[k][i] - spawns[k][i - 1];
            EXPECT_GE(gap, 11);
            EXPECT_LE(gap, 31);
        }
    }
}

// A weather action of kind 512 removes both running weather actions and itself in a single walk,
// with nothing left in the list in state ACTST_NOT. The particle count stays equal over two walks
// only because, with seed 5, no flake lands or spawns in them.
TEST_F(ScreenActions, StoppingTheWeatherLeavesTheParticlesFalling) {
    SeedRandom(5);
    auto* a = New<ACTWEATHER>(ACTST_WEATHER);
    a->wKind = 514;
    auto* b = New<ACTWEATHER>(ACTST_WEATHER);
    b->wKind = 514;
    for (int f = 0; f < 200; ++f) ExecuteAllActions();
    const size_t falling = Count(ACTST_PARTICLE);
    ASSERT_GT(falling, 0u);
    auto* stop = New<ACTWEATHER>(ACTST_WEATHER);
    stop->wKind = 512;
    ExecuteAllActions();
    EXPECT_EQ(Count(ACTST_WEATHER), 0u);
    EXPECT_EQ(Count(ACTST_NOT), 0u);
    EXPECT_EQ(Count(ACTST_PARTICLE), falling);
    ExecuteAllActions();
    EXPECT_EQ(Count(ACTST_PARTICLE), falling) << "the flakes fall on";
}

TEST_F(ScreenActions, TheGlareAndThePetals) {
    auto* w = New<ACTWEATHER>(ACTST_WEATHER);
    w->wKind = 515;
    ExecuteAllActions();
    EXPECT_EQ(w->wGlareA, 18);
    EXPECT_EQ(w->wGlareB, 0);
    auto sprites = SpritesInSlot(109);
    ASSERT_EQ(sprites.size(), 2u);
    for (const SPRITEPRIM* s : sprites) {
        EXPECT_EQ(s->nX, 384);
        EXPECT_EQ(s->byBlendMode, 1);
    }
    // A value other than the initial one is written so that the second walk would reveal a
    // repeated initialisation of the glare.
    w->wGlareB = 7;
    ExecuteAllActions();
    EXPECT_EQ(w->wGlareA, 18) << "set once";
    EXPECT_EQ(w->wGlareB, 7);
    // The same action is switched to another kind. The emitters are still at 0, so one walk spawns
    // from them all, and the three petal animations appear together.
    w->wKind = 516;
    SeedRandom(9);
    ExecuteAllActions();
    std::set<uint16_t> anims;
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext))
        if (a->wState == ACTST_PARTICLE) anims.insert(reinterpret_cast<ACTPARTICLE*>(a)->wAnimation);
    EXPECT_EQ(anims, (std::set<uint16_t>{0x200, 0x201, 0x202}));
    // Kinds outside 512-516 only make the pictures ready.
    DeleteAction(ACTST_PARTICLE);
    w->wKind = 600;
    ExecuteAllActions();
    EXPECT_EQ(Count(ACTST_PARTICLE), 0u);
    EXPECT_NE(GetPictureSlot(0x82000004)->base, nullptr);
}

// Long seeded runs at every depth on guarded surfaces: the counts stay in their bound, starts in
// range, and the frames are drawn inside the back buffer.
class WeatherRuns : public ScreenActions, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        ScreenActions::SetUp();
        // The base set-up has built a 32-bit display, so that is taken down and everything is made
        // again at the depth of the parameter. The pool and list must be remade as well, because
        // TearDown freed them.
        TearDown();
        BuildDisplayFormat(DisplayFormatForDepth(GetParam()), true);
        PicturesUp(1);
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
    }
};

TEST_P(WeatherRuns, CountsStayBounded) {
    for (uint16_t kind : {513, 514, 516}) {
        DeleteAllActions();
        std::fill(std::begin(g_awParticleEmitter), std::end(g_awParticleEmitter), 0);
        SeedRandom(kind);
        New<ACTWEATHER>(ACTST_WEATHER)->wKind = kind;
        // The bound holds for all the emitters of a kind together. The check on the peak
        // afterwards, above 3 or above 38, keeps the test from passing when hardly anything
        // spawns.
        const size_t bound = kind == 513 ? 7 : 77;
        size_t most = 0;
        for (int f = 0; f < 20000; ++f) {
            ExecuteAllActions();
            // Each frame is walked but only one in 97 is drawn, about 207 draws for each kind,
            // which still samples many different particle positions.
            if (f % 97 == 0) DrawOTag(g_OrderTable, 0);
            size_t n = 0;
            for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext))
                if (a->wState == ACTST_PARTICLE) {
                    ++n;
                    const auto* p = reinterpret_cast<const ACTPARTICLE*>(a);
                    ASSERT_GE(p->nStartX, -80);
                    ASSERT_LE(p->nStartX, 640);
                }
            most = std::max(most, n);
            ASSERT_LE(n, bound) << kind << " at frame " << f;
        }
        EXPECT_GT(most, bound / 2) << kind;
    }
}
INSTANTIATE_TEST_SUITE_P(Depths, WeatherRuns, ::testing::Values(16u, 15u, 24u, 32u));

// Restored records with extreme fields draw clipped or nothing.
TEST_F(ScreenActions, RestoredRecordsWithExtremeFields) {
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    auto* e = New<ACTEFFECT>(ACTST_EFFECT);
    e->wEffectA = 6;
    e->wEffectB = 65535;
    e->wTotal = 1;
    // 65535 left of a total of 1 is far beyond any countdown the program starts; after four walks
    // the strength must still be held at 255.
    e->wRemaining = 65535;
    auto* w = New<ACTWEATHER>(ACTST_WEATHER);
    w->wKind = 0xFFFF;
    w->wGlareA = 0xFFFF;
    for (int16_t v : {INT16_MIN, INT16_MAX}) {
        auto* p = New<ACTPARTICLE>(ACTST_PARTICLE);
        p->wAnimation = 0x100;
        p->nStartX = p->nStartY = v;
        // -v - 1 turns INT16_MIN into INT16_MAX and the other way round without leaving the range,
        // so each particle spans the whole 16-bit range. With remaining far above total, its
        // position lies far beyond even those ends.
        p->nEndX = p->nEndY = static_cast<int16_t>(-v - 1);
        p->wTotal = 1;
        p->wRemaining = 65535;
        auto* u = New<ACTPARTICLE>(ACTST_PARTICLE);
        // 0x777 is not in the weather table, so this particle has no frame to draw. Its 3
        // remaining frames run out within the four walks, which covers its removal too.
        u->wAnimation = 0x777;
        u->wRemaining = 3;
    }
    for (int f = 0; f < 4; ++f) {
        ExecuteAllActions();
        DrawOTag(g_OrderTable, 0);
    }
    EXPECT_EQ(reinterpret_cast<const EFFECTPRIM*>(PrimsInSlot(110)[0])->byStrength, 255);
}

// ---- the states of GameMain ----

class ScreenStates : public ScreenActions {
protected:
    void SetUp() override {
        ScreenActions::SetUp();
        ResetAppExitForTest();
        ResetGameMainForTest();
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
    }
    void TearDown() override {
        ResetGameMainForTest();
        FreeTaskBuffers();
        ScreenActions::TearDown();
    }
};

TEST_F(ScreenStates, AShakeOfTwentyFramesIsDrawnTwentyTimes) {
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    auto* s = New<ACTSHAKE>(ACTST_SHAKE);
    s->wKind = 256;
    s->wTotal = s->wRemaining = 20;
    g_lpMainTask->dwState = 190;  // the instant screen effect
    std::vector<int> remaining;
    // GameMain counts the shake down and the walk then draws it, so the drawn values run from 19
    // to 0, twenty frames. On the 21st call GameMain deletes the action and hands the task back to
    // the event state. Walking first would draw remaining 20 and shift the sequence.
    for (int f = 0; f < 21; ++f) {
        GameMain();
        ExecuteAllActions();
        const auto* a = reinterpret_cast<const ACTSHAKE*>(FindAction(ACTST_SHAKE));
        if (!a) break;
        EXPECT_FALSE(PrimsInSlot(1).empty());
        remaining.push_back(a->wRemaining);
        EXPECT_EQ(a->wKind, 256) << "the kind stays";
    }
    ASSERT_EQ(remaining.size(), 20u);
    EXPECT_EQ(remaining.front(), 19);
    EXPECT_EQ(remaining.back(), 0);
    EXPECT_EQ(FindAction(ACTST_SHAKE), nullptr);
    EXPECT_EQ(g_lpMainTask->dwState, static_cast<uint32_t>(TASKST_EVENT));
}

TEST_F(ScreenStates, TheSplashShowsTheFourCards) {
    g_lpMainTask->dwState = TASKST_SPLASH;
    std::vector<int> cards;
    // The limit of 400 frames only stops a splash that never ends. The state is tested again right
    // after GameMain, so the walk is not run for a splash that has just finished.
    for (int f = 0; f < 400 && g_lpMainTask->dwState != TASKST_START; ++f) {
        GameMain();
        if (g_lpMainTask->dwState == TASKST_START) break;
        ExecuteAllActions();
        auto sprites = SpritesInSlot(2);
        if (sprites.empty()) continue;
        int card = -1;
        for (int i = 0; i < 4; ++i)
            if (sprites[0]->lpSlot == GetPictureSlot(0x82000000u + static_cast<uint32_t>(i))) card = i;
        // A card is noted only when it differs from the last one, which folds the many frames of
        // one card into a single entry. The faded-out frames between cards have no sprite and are
        // skipped above.
        if (cards.empty() || cards.back() != card) cards.push_back(card);
    }
    EXPECT_EQ(cards, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(g_lpMainTask->dwState, static_cast<uint32_t>(TASKST_START));
}

}  // namespace

#include <filesystem>

#include "tests/support/picture_builder.h"

namespace {

// The holiday of the sample as its actions run it frame by frame, at 32 bits and at 5-6-5: the
// snow starts, the screen turns sepia over 90 frames, shakes for 40 (in the input-screen walk, the
// scene captured into surface 2), fades back over 90, and the snow stops. Four frames go to PNGs.
class HolidayFrames : public ScreenActions, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        ScreenActions::SetUp();
        // TearDown is virtual, so for a derived fixture this calls the derived version before that
        // fixture has made anything. Whatever it frees must therefore accept never having been
        // created.
        TearDown();
        BuildDisplayFormat(DisplayFormatForDepth(GetParam()), true);
        PicturesUp(1);
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        ASSERT_EQ(CheckDrawSurfaces(), 1);
        DisplaySurface* s3 = GetSystemDisplaySurface(3);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                SetPixel(s3, x, y, PixelOf(((x / 3) & 0xFF) << 16 | ((y / 2) & 0xFF) << 8 | ((x + y) / 5 & 0xFF) | 0x101010));
    }
    // One frame: the walk, the scene (surface 3) at the back, the draw.
    void Frame(bool input = false) {
        if (input) ExecuteAllInputActions();
        else ExecuteAllActions();
        // The scene is added after the walk, since a walk starts from empty slots and would drop
        // it. Slot 0 puts it behind the shake in slot 1, the particles and the effect in slot 110.
        auto* p = static_cast<SURFACEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SURFACEPRIM)));
        std::memset(p, 0, sizeof *p);
        p->head.byType = PRIM_SURFACE;
        p->rcSource = p->rcDest = DisplayRect{0, 0, 640, 480};
        p->dwSurface = 3;
        AddPrim(g_OrderTable, 0, p);
        DrawOTag(g_OrderTable, 0);
        ASSERT_LE(Count(ACTST_PARTICLE), 77u);
    }
    // Writes the back buffer as 8-bit RGB to a holiday_frames folder in the system's temporary
    // directory, with the depth in front of the name, such as 32_snow.png. The pictures are for
    // looking at; no check reads them.
    void Png(const char* name) {
        PNGSPEC spec;
        spec.nWidth = 640;
        spec.nHeight = 480;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint32_t c = DisplayPixelToRgb32(g_ddsdBackBuffer.pixelFormat, BackPixel(x, y));
                spec.rows.insert(spec.rows.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        const auto dir = std::filesystem::temp_directory_path() / "holiday_frames";
        std::filesystem::create_directories(dir);
        WritePictureFile((dir / (std::to_string(GetParam()) + "_" + name + ".png")).string(), MakePng(spec));
    }
    // Takes one channel out by its mask and shifts it up to 8 bits without filling the low bits.
    // With the 5-6-5 red mask 0xF800 a value of 31 becomes 248, not 255. The mask must not be 0,
    // as the count of trailing zeros is then undefined.
    static uint32_t Ch(uint32_t p, uint32_t mask) { return ((p & mask) >> __builtin_ctz(mask)) << (8 - __builtin_popcount(mask)); }
    // Full sepia: every pixel's red and blue follow its green (exactly at 32 bits).
    void ExpectSepia(int step) {
        const DisplayPixelFormat& pf = g_ddsdBackBuffer.pixelFormat;
        // One step of a 5-bit channel is 8 after scaling, so that is the allowance at 16 bits. Red
        // gets 2 more, because green is itself rounded before it is multiplied by 5/4.
        const uint32_t tolerance = GetParam() == 32 ? 0 : 8;
        // A black screen would satisfy the ratios below, since green 0 asks for red 0 and blue 0,
        // so one pixel is checked for content first.
        ASSERT_GT(Ch(BackPixel(320, 240), pf.dwGBitMask), 0u) << "the scene is drawn";
        for (int y = 0; y < 480; y += step)
            for (int x = 0; x < 640; x += step) {
                const uint32_t p = BackPixel(x, y);
                const uint32_t r = Ch(p, pf.dwRBitMask), g = Ch(p, pf.dwGBitMask), b = Ch(p, pf.dwBBitMask);
                // Green 100 expects red 125 and blue 80; green above 204 would push red past 255,
                // so it is capped.
                const uint32_t wantR = std::min<uint32_t>(5 * g / 4, 255), wantB = 4 * g / 5;
                ASSERT_LE(r > wantR ? r - wantR : wantR - r, tolerance + (GetParam() == 32 ? 0 : 2)) << x << "," << y;
                ASSERT_LE(b > wantB ? b - wantB : wantB - b, tolerance) << x << "," << y;
            }
    }
    // The shake: surface 2 moved by the shake's offset, the scene (surface 3) where nothing lands.
    void ExpectShake(const ACTSHAKE* s, int step) {
        int32_t dx, dy;
        GetShakeOffset(s->wKind, s->wTotal, s->wRemaining, &dx, &dy);
        // Only sideways shakes are handled: the comparison below uses the same row in both
        // surfaces.
        ASSERT_EQ(dy, 0);
        for (int y = 0; y < 480; y += step)
            for (int x = 0; x < 640; x += step) {
                const int sx = x - dx;
                const uint32_t want = sx >= 0 && sx < 640 ? GetPixel(GetSystemDisplaySurface(2), sx, y)
                                                          : GetPixel(GetSystemDisplaySurface(3), x, y);
                ASSERT_EQ(BackPixel(x, y), want) << "remaining " << s->wRemaining << " at " << x << "," << y;
            }
    }
    // The frame equals the same ordering table drawn without the effect primitive.
    void ExpectSameWithoutEffect() {
        std::vector<uint32_t> with;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) with.push_back(BackPixel(x, y));
        const auto effect = PrimsInSlot(110);
        ASSERT_EQ(effect.size(), 1u);
        // Points the slot at whatever followed the primitive. This removes the whole effect only
        // because slot 110 was just found to hold a single primitive.
        g_OrderTable[110] = effect[0]->lpLink;
        DrawOTag(g_OrderTable, 0);
        for (int y = 0, k = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x, ++k) ASSERT_EQ(BackPixel(x, y), with[k]) << x << "," << y;
    }
};

TEST_P(HolidayFrames, SnowSepiaShakeAndBack) {
    SeedRandom(1);
    New<ACTWEATHER>(ACTST_WEATHER)->wKind = 514;
    for (int f = 0; f < 600; ++f) Frame();
    Png("snow");
    auto* e = New<ACTEFFECT>(ACTST_EFFECT);
    // Look 0 is the picture's own colours and look 2 is sepia. After 45 frames half of the 90
    // remain, so the middle picture has strength 127, and after 90 it is fully sepia.
    e->wEffectA = 0;
    e->wEffectB = 2;
    e->wTotal = e->wRemaining = 90;
    for (int f = 1; f <= 90; ++f) {
        Frame();
        if (f == 45) Png("sepia_half");
    }
    Png("sepia_full");
    ExpectSepia(2);
    // The shake: the scene captured into surface 2, then 40 frames of the input-screen walk.
    DisplaySurface* s2 = GetSystemDisplaySurface(2);
    // The captured screen is already sepia, as it is taken from the back buffer after the effect
    // was drawn.
    SurfaceBlt(s2, nullptr, g_lpDDSBack, nullptr, 0);
    auto* s = New<ACTSHAKE>(ACTST_SHAKE);
    s->wKind = 256;
    s->wTotal = s->wRemaining = 40;
    while (s->wRemaining != 0) {
        --s->wRemaining;  // as the instant-effect state counts
        // The input walk must draw neither the effect nor the flakes: ExpectShake compares with
        // the raw pixels of surfaces 2 and 3, and a second sepia pass or a flake on top would
        // break the match.
        Frame(true);
        int32_t dx, dy;
        GetShakeOffset(256, 40, s->wRemaining, &dx, &dy);
        if (s->wRemaining == 20) Png("shake");
        ExpectShake(s, 5);
    }
    DeleteAction(ACTST_SHAKE);
    // Back to the picture's own colours: B moves to A.
    e->wEffectA = e->wEffectB;
    e->wEffectB = 0;
    e->wTotal = e->wRemaining = 90;
    for (int f = 1; f <= 90; ++f) Frame();
    ExpectSameWithoutEffect();
    // The snow stops; the flakes already falling land.
    const size_t falling = Count(ACTST_PARTICLE);
    New<ACTWEATHER>(ACTST_WEATHER)->wKind = 512;
    Frame();
    EXPECT_EQ(Count(ACTST_WEATHER), 0u);
    // Up to two flakes may land in the frame that stops the snow; losing more would mean the stop
    // had removed them.
    EXPECT_GT(Count(ACTST_PARTICLE) + 3, falling);
    for (int f = 0; f < 1100; ++f) Frame();
    EXPECT_EQ(Count(ACTST_PARTICLE), 0u);
}
INSTANTIATE_TEST_SUITE_P(Depths, HolidayFrames, ::testing::Values(32u, 16u));

}  // namespace

#include "foundation/buffer.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/text_encoding.h"

namespace {

// The holiday event of the bundled sample file, run by GameMain frame by frame: its screen-effect
// commands start the snow, turn the screen sepia, shake it and fade it back, and stop the snow.
class SampleHoliday : public HolidayFrames {
protected:
    void SetUp() override {
        // This set-up already runs this class's TearDown once through the virtual call, so the
        // game, tasks and work buffers may only be created after it.
        HolidayFrames::SetUp();
        ResetAppExitForTest();
        ResetGameMainForTest();
        FreeGameFileData();
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData((std::string(PLAYER_SOURCE_DIR) + "/samples/sample.mvr").c_str()), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        SetView(0, 0, 640, 480);
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
    }
    void TearDown() override {
        ResetGameMainForTest();
        FreeTaskBuffers();
        FreeGameFileData();
        FreeWorkBuffers();
        ResetAppExitForTest();
        HolidayFrames::TearDown();
    }
    // One frame as the program runs it: the task step, the walk of the play mode, the draw.
    void ProgramFrame() {
        GameMain();
        // The play mode is read after GameMain, which can change it in the same step. Read
        // earlier, the first frame of the shake would go through the wrong walk.
        Frame(GetPlayData()->dwPlayMode == PLAYMODE_INPUTSCREEN);
    }
};

TEST_P(SampleHoliday, ItsCommandsSnowTurnSepiaShakeAndFadeBack) {
    uint32_t holiday = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < 1000 && holiday == 0xFFFFFFFFu; ++i)
        if (const char* name = GetEvtName(i); name && std::string(name) == Utf8ToCp936("假日")) holiday = i;
    ASSERT_NE(holiday, 0xFFFFFFFFu);
    SeedRandom(1);
    CallEvent(holiday);
    bool fullSepia = false, fadedBack = false;
    int shakeFrames = 0;
    // 400 frames leave room beyond the 90 + 40 + 90 that the commands need. While a shake exists
    // only the shake is checked; the full sepia is checked once; and the fade back counts only
    // after both have been seen, so a wrong order of commands fails.
    for (int f = 0; f < 400 && !fadedBack; ++f) {
        ProgramFrame();
        const auto* e = reinterpret_cast<const ACTEFFECT*>(FindAction(ACTST_EFFECT));
        const auto* s = reinterpret_cast<const ACTSHAKE*>(FindAction(ACTST_SHAKE));
        if (s) {
            ++shakeFrames;
            ExpectShake(s, 7);
        } else if (e && e->wEffectB == 2 && e->wRemaining == 0 && !fullSepia) {
            fullSepia = true;
            EXPECT_EQ(GetPlayData()->wColourMode, 2);
            const auto* w = reinterpret_cast<const ACTWEATHER*>(FindAction(ACTST_WEATHER));
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->wKind, 514);
            ExpectSepia(3);
        } else if (e && fullSepia && shakeFrames > 0 && e->wEffectA == 2 && e->wEffectB == 0 && e->wRemaining == 0) {
            // Back to the picture's own colours.
            fadedBack = true;
            ExpectSameWithoutEffect();
        }
        // A fatal failure inside a helper such as Frame only leaves that helper, so the loop has
        // to ask for it and stop.
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(fullSepia);
    EXPECT_EQ(shakeFrames, 40);
    ASSERT_TRUE(fadedBack);
    // The last command stops the snow; the flakes already falling land.
    for (int f = 0; f < 3 && FindAction(ACTST_WEATHER); ++f) ProgramFrame();
    EXPECT_EQ(FindAction(ACTST_WEATHER), nullptr);
    EXPECT_EQ(GetPlayData()->wWeatherAnimation, 512);
    // Only the walk and draw run here, without GameMain, so the event can start nothing new while
    // the remaining flakes land.
    for (int f = 0; f < 1100; ++f) Frame();
    EXPECT_EQ(Count(ACTST_PARTICLE), 0u);
}
INSTANTIATE_TEST_SUITE_P(Depths, SampleHoliday, ::testing::Values(32u, 16u));

}  // namespace
