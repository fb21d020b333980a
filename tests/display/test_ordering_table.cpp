// The ordering table and its renderer: slot order, view clipping against a brute-force mapping,
// sprites, text layout, fills, surface and effect primitives, bands, and the failure paths.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/effects.h"
#include "display/ordering_table.h"
#include "tests/support/display_fixture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Independent check with iconv: the bytes are whole code-page-936 characters.
bool ConvertsCleanly(const std::string& text) {
    // Returns false for an invalid pair and also for a lead byte without its trail byte, which
    // iconv reports as incomplete input.
    iconv_t cd = iconv_open("UTF-8", "CP936");
    std::string in = text;
    char out[70000];
    // iconv moves these pointers and counts as it goes, so they are kept apart from the buffers.
    char* ip = in.data();
    char* op = out;
    size_t il = in.size(), ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return r != static_cast<size_t>(-1) && il == 0;
}

// A picture slot as the renderer sees it; the tests hand its address over as the slot pointer.
struct TestSlot {
    SLOTSURFACES surfaces;
};

// Undoes the cast made in Sprite. It stands in for the picture lookup, so the tests need no loaded
// pictures.
int GetTestSlot(const PICTURE_SLOT* slot, SLOTSURFACES* out) {
    *out = reinterpret_cast<const TestSlot*>(slot)->surfaces;
    return 1;
}

// One recorded text call. Everything is copied, so it can be examined after the draw has ended.
struct TextCall {
    int x, y;
    DisplayRect clip;
    std::string text;
    std::vector<int> advances;
    std::vector<DXGTEXTROW> rows;
};
std::vector<TextCall> g_text;
void RecordText(int x, int y, DisplayFont*, const DisplayRect* clip, const int* w, uint32_t nw, const DXGTEXTROW* rows,
                uint32_t nrows, const char* text, uint32_t len) {
    // The length is passed separately, so exactly len bytes are taken and no terminator is relied
    // on. A null clip is recorded as an empty rectangle.
    g_text.push_back(TextCall{x, y, clip ? *clip : DisplayRect{}, std::string(text, len), std::vector<int>(w, w + nw),
                              std::vector<DXGTEXTROW>(rows, rows + nrows)});
}
int FontRow(uint32_t row, FONTROWINFO* out) {
    if (row == 3) {  // a row whose advance is 0 draws nothing
        *out = FONTROWINFO{nullptr, 0, 20};
        return 1;
    }
    *out = FONTROWINFO{nullptr, 10, 20};
    return 1;
}

std::vector<std::string> g_effects;
// Notes the flags, the level and the left edge of the target. The left edge tells the sprites
// apart, and via0 marks a blend whose source is system surface 0 and not the picture.
void RecAlpha(DisplaySurface*, const DisplayRect* r, DisplaySurface* src, const DisplayRect*, uint32_t flags, uint32_t level) {
    g_effects.push_back("alpha " + std::to_string(flags) + " " + std::to_string(level) + " " + std::to_string(r->left) +
                        (src == GetSystemDisplaySurface(0) ? " via0" : ""));
}
void RecAdd(DisplaySurface*, const DisplayRect*, DisplaySurface* src, const DisplayRect*, uint32_t flags, uint32_t level) {
    g_effects.push_back("add " + std::to_string(flags) + " " + std::to_string(level) +
                        (src == GetSystemDisplaySurface(0) ? " via0" : ""));
}
void RecCross(DisplaySurface*, const DisplayRect*, DisplaySurface* a, DisplaySurface* b, uint32_t level) {
    g_effects.push_back("cross " + std::to_string(level) + (a == GetSystemDisplaySurface(0) && b == GetSystemDisplaySurface(1) ? " 0,1" : ""));
}
// A plain function pointer carries no data, so the effect number is a template parameter. The
// numbers match those the tests put into wEffectA and wEffectB.
template <int K>
void RecEffect(DisplaySurface* s, const DisplayRect*) {
    g_effects.push_back("effect " + std::to_string(K) + (s == GetSystemDisplaySurface(0) ? " s0" : " s1"));
}

int32_t g_lastExit = 0;
uint32_t RecExit(int32_t code) {
    g_lastExit = code;
    return 1;
}
uint32_t NoExit() { return 0; }

// Draws through the real renderer into a real back buffer, but records text, effects and the exit
// call instead of performing them. Tests fill g_OrderTable by way of Prim, Sprite and Text, draw,
// and then look at pixels or at the recorded lists.
class RendererTest : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        // Starts from the default hooks, so what is not replaced below keeps its normal behaviour.
        m_hooks = GetDefaultRenderHooks();
        m_hooks.lpfnGetSlotSurfaces = GetTestSlot;
        m_hooks.lpfnGetFontRow = FontRow;
        m_hooks.lpfnDrawText = RecordText;
        // The effects are recorded through their routine pointers, restored afterwards.
        m_savedRoutines = g_EffectRoutines;
        g_EffectRoutines.lpfnAlphaBlend = RecAlpha;
        g_EffectRoutines.lpfnAddBlend = RecAdd;
        g_EffectRoutines.lpfnCrossFade = RecCross;
        g_EffectRoutines.lpfnMono = RecEffect<1>;
        g_EffectRoutines.lpfnSepia = RecEffect<2>;
        g_EffectRoutines.lpfnNegative = RecEffect<5>;
        m_hooks.lpfnAppExit = RecExit;
        m_hooks.lpfnGetAppExit = NoExit;
        SetRenderHooks(&m_hooks);
        g_text.clear();
        g_effects.clear();
        g_lastExit = 0;
        // The table is global and may still link primitives from an earlier test's buffer.
        ClearOTag(g_OrderTable, OT_SLOTS);
        ASSERT_EQ(CreatePrimBuffer(&m_prims, PRIMBUFFER_INITIAL), 1);
    }
    void TearDown() override {
        // The routine table is global as well, so the recorders must be taken out before another
        // test draws for real.
        g_EffectRoutines = m_savedRoutines;
        FreePrimBuffer(&m_prims);
        DisplayFixture::TearDown();
    }
    template <typename T>
    T* Prim(uint8_t type, uint32_t slot) {
        // The memory belongs to m_prims and is good until that buffer is reset or freed. A test
        // that resets it must clear the table too, since the table links into it.
        T* p = static_cast<T*>(AllocPrim(&m_prims, sizeof(T)));
        std::memset(p, 0, sizeof(T));
        p->head.byType = type;
        // Linked in before its fields are filled. That works because the renderer reads them at
        // the draw, so callers can go on setting fields through the returned pointer.
        AddPrim(g_OrderTable, slot, p);
        return p;
    }
    // The sizes stay 0, which draws the whole picture at its own size.
    SPRITEPRIM* Sprite(uint32_t slot, TestSlot* pic, int16_t x, int16_t y) {
        auto* p = Prim<SPRITEPRIM>(PRIM_SPRITE, slot);
        p->nX = x;
        p->nY = y;
        // Alpha 0 would draw nothing, so the zeroed field has to be set.
        p->byAlpha = 255;
        p->lpSlot = reinterpret_cast<const PICTURE_SLOT*>(pic);
        return p;
    }
    TEXTPRIM* Text(uint32_t slot, const char* text, int16_t cw, int16_t ch, uint8_t font = 0) {
        auto* p = Prim<TEXTPRIM>(PRIM_TEXT, slot);
        p->nClipWidth = cw;
        p->nClipHeight = ch;
        // Only the pointer is kept: the characters must stay alive until the last draw, and a
        // change to them shows in the next one.
        p->lpText = text;
        p->byFont = font;
        return p;
    }
    TestSlot MakeSlot(uint32_t w, uint32_t h, uint32_t (*pattern)(int, int)) {
        TestSlot s{};
        s.surfaces.lpBase = MakeSurface(w, h, pattern);
        s.surfaces.wWidth = static_cast<uint16_t>(w);
        s.surfaces.wHeight = static_cast<uint16_t>(h);
        return s;
    }
    RENDERHOOKS m_hooks;
    EFFECTROUTINES m_savedRoutines;
    PRIMBUFFER m_prims{};
};

// Gives 0x101 to 0x1FA and so never 0, the transparent key. Neighbouring pixels differ, which
// exposes a shift by one.
uint32_t Opaque(int x, int y) { return static_cast<uint32_t>(((x * 5 + y * 3) % 250) + 1) | 0x100; }

// Slot 0 draws first and slot 127 last. Within slot 5 the later entry c comes before a, so the
// whole script reads e, b, c, a, d.
TEST_F(RendererTest, SlotsDrawInOrderAndLastInFirstOutWithinASlot) {
    static const char* ids[] = {"a", "b", "c", "d", "e"};
    const std::pair<uint32_t, int> script[] = {{5, 0}, {2, 1}, {5, 2}, {127, 3}, {0, 4}};
    for (auto [slot, id] : script) Text(slot, ids[id], 100, 20);
    uintptr_t before[OT_SLOTS];
    std::memcpy(before, g_OrderTable, sizeof before);
    // Slots 128 and 255 lie outside the table. The comparison with the copy taken above shows that
    // nothing was linked or overwritten.
    Text(128, "x", 100, 20);
    Text(255, "y", 100, 20);
    EXPECT_EQ(std::memcmp(before, g_OrderTable, sizeof before), 0);
    DrawOTag(g_OrderTable, 0);
    std::string order;
    for (auto& c : g_text) order += c.text;
    EXPECT_EQ(order, "ebcad");
    // Drawing does not change the table: a second draw gives the same order.
    g_text.clear();
    DrawOTag(g_OrderTable, 0);
    EXPECT_EQ(g_text.size(), 5u);
}

TEST_F(RendererTest, EmptyTableIsBlackWithBands) {
    // Leaves a stray pixel in what will be the top band, so the draw must really paint over it.
    SetPixel(g_lpDDSBack, 5, 5, 0x1234);
    SetView(0, 40, 640, 440);
    DrawOTagAndPresent(g_OrderTable);
    // At 32 bpp the bands have their alpha byte set while the cleared view is plain 0, so the two
    // kinds of black can be told apart. At 16 bpp both are 0.
    const uint32_t band = Bpp() == 4 ? 0xFF000000u : 0u;
    EXPECT_EQ(BackPixel(5, 5), band);
    EXPECT_EQ(BackPixel(300, 100), 0u);
    EXPECT_EQ(BackPixel(300, 470), band);
}

TEST_F(RendererTest, UnscaledSpritesMatchANaiveMappingUnderRandomViews) {
    TestSlot pic = MakeSlot(37, 23, Opaque);
    // A fixed seed repeats the same views and sprites on each run, so a reported round can be
    // looked at again.
    std::mt19937 rng(11);
    std::vector<uint32_t> expect(640 * 480);
    for (int round = 0; round < 120; ++round) {
        // The edges can coincide, so empty views occur too; then the whole screen must have the
        // band colour.
        int l = rng() % 640, r = rng() % 641, t = rng() % 480, b = rng() % 481;
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        SetView(l, t, r, b);
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&m_prims);
        struct S {
            int x, y, sx, sy, sw, sh, mirror;
        };
        std::vector<S> sprites;
        for (int k = 0; k < 25; ++k) {
            // Positions start at -40 and can pass the right and bottom edges, so sprites are cut
            // on all four sides or lie wholly outside.
            S s{int(rng() % 720) - 40, int(rng() % 560) - 40, int(rng() % 10), int(rng() % 8), int(rng() % 27) + 1,
                int(rng() % 15) + 1, int(rng() % 4)};
            s.sw = std::min(s.sw, 37 - s.sx);
            s.sh = std::min(s.sh, 23 - s.sy);
            sprites.push_back(s);
            auto* p = Sprite(1, &pic, s.x, s.y);
            p->nSrcX = s.sx;
            p->nSrcY = s.sy;
            // Equal source and target sizes keep the sprite unscaled.
            p->wSrcWidth = p->wWidth = s.sw;
            p->wSrcHeight = p->wHeight = s.sh;
            p->byMirror = s.mirror;
        }
        DrawOTag(g_OrderTable, 0);
        // Naive: every destination pixel inside the view maps back to its source pixel; the
        // sprite inserted last in a slot is drawn first.
        std::fill(expect.begin(), expect.end(), 0u);
        for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) {
            for (int j = 0; j < it->sh; ++j)
                for (int i = 0; i < it->sw; ++i) {
                    int dx = it->x + i, dy = it->y + j;
                    if (dx < l || dx >= r || dy < t || dy >= b) continue;
                    // Bit 0 mirrors left to right and bit 1 top to bottom. With a width of 5,
                    // target column 0 then shows source column 4.
                    int si = (it->mirror & 1) ? it->sw - 1 - i : i, sj = (it->mirror & 2) ? it->sh - 1 - j : j;
                    expect[dy * 640 + dx] = Opaque(it->sx + si, it->sy + sj);
                }
        }
        const uint32_t band = Bpp() == 4 ? 0xFF000000u : 0u;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                bool inView = x >= l && x < r && y >= t && y < b;
                ASSERT_EQ(BackPixel(x, y), inView ? expect[y * 640 + x] : band)
                    << "round " << round << " at " << x << "," << y << " view " << l << "," << t << "," << r << "," << b;
            }
    }
}

// About one pixel in five is the transparent key, so the test sees whether the pixels underneath
// survive.
uint32_t Holed(int x, int y) { return (x * 7 + y * 3) % 5 == 0 ? 0u : Opaque(x, y); }

// Scaled and mirrored sprites that lie inside random views, through the renderer: every pixel
// follows the nearest-sample rule, transparent source pixels keep what lies under them.
TEST_F(RendererTest, ScaledAndMirroredSpritesFollowTheNearestSampleRule) {
    TestSlot pic = MakeSlot(41, 29, Holed);
    std::mt19937 rng(23);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<uint32_t> expect(640 * 480);
    for (int round = 0; round < 60; ++round) {
        // Views are at least 100 wide and 80 high, which leaves room for the sprites below.
        const int l = pick(0, 300), t = pick(0, 200), r = pick(l + 100, 640), b = pick(t + 80, 480);
        SetView(l, t, r, b);
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&m_prims);
        struct S {
            int x, y, sx, sy, sw, sh, dw, dh, mirror;
        };
        std::vector<S> sprites;
        for (int k = 0; k < 20; ++k) {
            S s{};
            s.sx = pick(0, 40), s.sy = pick(0, 28);
            s.sw = pick(1, 41 - s.sx), s.sh = pick(1, 29 - s.sy);
            // The target is no larger than the view and is placed wholly inside it. Clipping plays
            // no part here, and a difference points to the scaling or the mirroring.
            s.dw = pick(1, std::min(100, r - l)), s.dh = pick(1, std::min(70, b - t));
            s.x = pick(l, r - s.dw), s.y = pick(t, b - s.dh);
            s.mirror = pick(0, 3);
            sprites.push_back(s);
            auto* p = Sprite(1, &pic, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y));
            p->nSrcX = static_cast<int16_t>(s.sx);
            p->nSrcY = static_cast<int16_t>(s.sy);
            p->wSrcWidth = static_cast<uint16_t>(s.sw);
            p->wSrcHeight = static_cast<uint16_t>(s.sh);
            p->wWidth = static_cast<uint16_t>(s.dw);
            p->wHeight = static_cast<uint16_t>(s.dh);
            p->byMirror = static_cast<uint8_t>(s.mirror);
        }
        DrawOTag(g_OrderTable, 0);
        std::fill(expect.begin(), expect.end(), 0u);
        for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) {
            for (int j = 0; j < it->dh; ++j)
                for (int i = 0; i < it->dw; ++i) {
                    // Target pixel i takes source pixel i * sw / dw, rounded down. With 4 pixels
                    // spread over 8, i = 3 gives column 1.
                    int64_t c = int64_t(i) * it->sw / it->dw, q = int64_t(j) * it->sh / it->dh;
                    // Mirroring comes after the scaling: column 1 of 4 becomes column 2. Mirroring
                    // i first could round to another column.
                    if (it->mirror & 1) c = it->sw - 1 - c;
                    if (it->mirror & 2) q = it->sh - 1 - q;
                    const uint32_t v = Holed(it->sx + int(c), it->sy + int(q));
                    if (v) expect[(it->y + j) * 640 + it->x + i] = v;
                }
        }
        const uint32_t band = Bpp() == 4 ? 0xFF000000u : 0u;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inView = x >= l && x < r && y >= t && y < b;
                ASSERT_EQ(BackPixel(x, y), inView ? expect[y * 640 + x] : band)
                    << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST_F(RendererTest, ClipRectToViewRowsAndScaledTrims) {
    SetView(100, 0, 640, 480);
    struct Case {
        DisplayRect s, d;
        uint32_t mirror;
        DisplayRect s2, d2;
    };
    // With the view starting at x = 100, ten target pixels go. Plain, that moves the source's left
    // edge to 10; mirrored, it is the right edge that drops to 40; at double size only 5 source
    // pixels go. In the last row 20 of 30 target rows go, and 20 * 10 / 30 is 6 rounded down,
    // which leaves 4.
    const Case cases[] = {
        {{0, 0, 50, 20}, {90, 10, 140, 30}, 0, {10, 0, 50, 20}, {100, 10, 140, 30}},
        {{0, 0, 50, 20}, {90, 10, 140, 30}, 1, {0, 0, 40, 20}, {100, 10, 140, 30}},
        {{0, 0, 50, 20}, {90, 10, 190, 50}, 0, {5, 0, 50, 20}, {100, 10, 190, 50}},  // scaled 2x
        {{0, 0, 10, 10}, {600, 470, 700, 500}, 0, {0, 0, 4, 4}, {600, 470, 640, 480}},
    };
    for (const Case& c : cases) {
        DisplayRect s = c.s, d = c.d;
        ClipRectToView(&s, &d, c.mirror);
        EXPECT_EQ(s.left, c.s2.left);
        EXPECT_EQ(s.right, c.s2.right);
        EXPECT_EQ(s.bottom, c.s2.bottom);
        EXPECT_EQ(d.left, c.d2.left);
        EXPECT_EQ(d.right, c.d2.right);
        EXPECT_EQ(d.bottom, c.d2.bottom);
    }
    // Random scaled rectangles: the trimmed source stays within a pixel of the proportional value.
    std::mt19937 rng(5);
    SetView(0, 0, 640, 480);
    for (int k = 0; k < 2000; ++k) {
        // Targets run from far left of the screen to near its right edge, shrunk as well as
        // enlarged.
        int dw = rng() % 400 + 1, sw = rng() % 300 + 1, dl = int(rng() % 900) - 300;
        DisplayRect s{0, 0, sw, 10}, d{dl, 0, dl + dw, 10};
        ClipRectToView(&s, &d, 0);
        // Nothing of the target is visible, so there is no source part to check.
        if (d.left >= d.right) continue;
        double wantLeft = (d.left - dl) * double(sw) / dw;
        double wantRight = sw - ((dl + dw) - d.right) * double(sw) / dw;
        // Integer division may miss the exact proportion by less than a pixel, hence the tolerance
        // of 1.
        EXPECT_NEAR(s.left, wantLeft, 1.0);
        EXPECT_NEAR(s.right, wantRight, 1.0);
    }
    // Extremes of 16-bit positions and sizes stay defined (64-bit arithmetic).
    DisplayRect s{-32768, -32768, 32767 + 65535, 32767 + 65535}, d{-32768, -32768, 1, 1};
    ClipRectToView(&s, &d, 3);
    EXPECT_EQ(d.left, 0);
}

// A view may be stored with any values. Drawing limits it to the screen and treats an inverted one
// as empty, without altering the stored record.
TEST_F(RendererTest, ViewRectanglesFromOutsideAreClampedForDrawing) {
    TestSlot pic = MakeSlot(64, 64, Opaque);
    struct Case {
        int32_t l, t, r, b;
        bool spriteVisible;
    };
    const Case cases[] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, true},  // the whole screen
                          {600, 400, 100, 50, false},                         // inverted: nothing but bands
                          {-50, 100, 700, 90, false},                         // empty
                          {0, 0, 640, 480, true}};
    for (const Case& c : cases) {
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&m_prims);
        SetView(c.l, c.t, c.r, c.b);
        Sprite(1, &pic, 10, 10);
        // This fill lies in the later slot and covers the whole view, so pixel (300, 300) shows
        // whether anything is drawn at all. The sprite itself ends before x = 74.
        auto* fill = Prim<FILLPRIM>(PRIM_FILL, 2);
        fill->nX = -20, fill->nY = -20, fill->nWidth = 30000, fill->nHeight = 30000, fill->byAlpha = 255;
        fill->head.byRed = 0x80;
        // A fill with size 0 and alpha 0, which must pass without effect.
        Prim<FILLPRIM>(PRIM_FILL, 1);
        DrawOTag(g_OrderTable, 0);
        // Neither the cleared black nor the band colour, so the pixel can only come from the fill.
        EXPECT_EQ(BackPixel(300, 300) != 0u && BackPixel(300, 300) != 0xFF000000u, c.spriteVisible) << c.l;
        // The play record keeps the stored values.
        EXPECT_EQ(GetPlayData()->rcView[0], c.l);
    }
}

TEST_F(RendererTest, TheTopBandCoversASpriteAcrossTheViewEdge) {
    TestSlot pic = MakeSlot(20, 40, Opaque);
    SetView(0, 40, 640, 440);
    // Covers rows 10 to 49 while the view starts at 40: the upper 30 rows fall under the band and
    // row 45 shows source row 35.
    Sprite(1, &pic, 100, 10);
    DrawOTag(g_OrderTable, 0);
    const uint32_t band = Bpp() == 4 ? 0xFF000000u : 0u;
    EXPECT_EQ(BackPixel(105, 20), band);
    EXPECT_EQ(BackPixel(105, 45), Opaque(5, 35));
}

TEST_F(RendererTest, SpriteAlphaVariantsAndMissingSurfaces) {
    TestSlot pic = MakeSlot(8, 8, Opaque);
    DisplaySurface* grey = MakeSurface(8, 8, [](int, int) -> uint32_t { return 0x21; });
    // Variant numbers start at 1 and the array at 0, so byVariant 1 finds this surface. Number 2
    // is left empty for the missing case.
    pic.surfaces.lpVariant[0] = grey;
    // Alpha 0 draws nothing.
    Sprite(1, &pic, 0, 0)->byAlpha = 0;
    // Variant 1 picks the grey surface; variant 2 is missing and draws nothing.
    Sprite(1, &pic, 20, 0)->byVariant = 1;
    Sprite(1, &pic, 40, 0)->byVariant = 2;
    // A mirrored opaque sprite with a transparent pixel keeps the key.
    SetPixel(pic.surfaces.lpBase, 0, 0, 0);
    Sprite(1, &pic, 60, 0)->byMirror = 1;
    DrawOTag(g_OrderTable, 0);
    EXPECT_EQ(BackPixel(0, 0), 0u);
    EXPECT_EQ(BackPixel(1, 1), 0u);
    EXPECT_EQ(BackPixel(21, 1), 0x21u);
    EXPECT_EQ(BackPixel(41, 1), 0u);
    EXPECT_EQ(BackPixel(67, 0), 0u);  // the key pixel, mirrored to the right edge
    // Column 66 is the second from the right of the mirrored sprite and shows source column 1.
    EXPECT_EQ(BackPixel(66, 0), Opaque(1, 0));
}

// The three sprites share a slot, so they are recorded in reverse order: mirrored, scaled, plain.
// The plain one blends straight from its picture and has no via0.
TEST_F(RendererTest, BlendedSpritesGoThroughSurfaceZeroWhenScaledOrMirrored) {
    TestSlot pic = MakeSlot(8, 8, Opaque);
    auto* plain = Sprite(1, &pic, 10, 0);
    plain->byAlpha = 100;
    auto* scaled = Sprite(1, &pic, 30, 0);
    scaled->byAlpha = 50;
    scaled->wWidth = 16;
    // Blend mode 1 selects the additive routine; the zeroed default selects the alpha blend.
    scaled->byBlendMode = 1;
    auto* mirrored = Sprite(1, &pic, 60, 0);
    mirrored->byAlpha = 1;
    mirrored->byMirror = 2;
    DrawOTag(g_OrderTable, 0);  // makes the system surfaces first
    EXPECT_EQ(g_effects, (std::vector<std::string>{"alpha 131072 1 60 via0", "add 131072 50 via0", "alpha 131072 100 10"}));
    // Without surface 0, scaled and mirrored blends draw nothing.
    g_effects.clear();
    DisplaySurface* s0 = GetSystemDisplaySurface(0);
    SetSystemSurface(0, nullptr);
    DrawOTag(g_OrderTable, 0);
    // Whatever number 0 holds after the draw is released before the kept surface goes back in its
    // place.
    SurfaceRelease(GetSystemDisplaySurface(0));
    SetSystemSurface(0, s0);
    // The plain sprite was inserted first and so is recorded last.
    EXPECT_EQ(g_effects.back(), "alpha 131072 100 10");
}

TEST_F(RendererTest, TextLayoutTable) {
    const std::string gbk = IconvUtf8ToCp936("中文字");  // 6 bytes
    struct Case {
        std::string text;
        int16_t cw, ch;
        uint8_t font;
        std::vector<std::string> lines;
    };
    // In the third row the fifth column falls on the first byte of a pair. The pair is kept whole
    // and the line grows to six bytes. In the fourth row the carriage return uses up one of the
    // five columns but is not drawn, so four letters remain.
    const std::vector<Case> cases = {
        {"one\ntwo\nthree", 100, 40, 0, {"one", "two"}},                    // two lines fit
        {"abcdefghij\nxy", 50, 60, 0, {"abcde", "xy"}},                    // cut at five columns
        {"ab" + gbk + "z", 50, 20, 0, {"ab" + gbk.substr(0, 4)}},          // a pair is never split
        {"a\rbcdef", 50, 20, 0, {"abcd"}},                                 // CR counts a column
        {"abcdefgh", 10, 20, 0, {"abcdefgh"}},                             // one column: never cut
        {"abc", 100, 19, 0, {}},                                           // lower than one line
        {"abc", 100, 20, 7, {}},                                           // font row 7
        {"abc", 100, 20, 3, {}},                                           // advance 0
        {std::string("ab\xD6", 3), 100, 20, 0, {"ab"}},                    // lead byte before the end
    };
    for (const Case& c : cases) {
        g_text.clear();
        ClearOTag(g_OrderTable, OT_SLOTS);
        auto* p = Text(5, c.text.c_str(), c.cw, c.ch, c.font);
        p->nX = 7;
        p->nY = 9;
        p->head.byRed = 0x11;
        p->byOutlineBlue = 0x22;
        DrawOTag(g_OrderTable, 0);
        std::vector<std::string> got;
        // A line is recorded once however many colour rows it has, so the list can be compared
        // directly with the expected lines.
        for (auto& t : g_text) got.push_back(t.text);
        EXPECT_EQ(got, c.lines) << c.text;
        for (size_t i = 0; i < g_text.size(); ++i) {
            const TextCall& t = g_text[i];
            EXPECT_EQ(t.x, 7);
            EXPECT_EQ(t.y, 9 + 20 * int(i));
            // One advance for each byte, so a two-byte character takes two columns.
            EXPECT_EQ(t.advances, std::vector<int>(t.text.size(), 10));
            // Four outline rows, shifted by one pixel to the left, up, right and down, and then
            // the text itself on top of them.
            ASSERT_EQ(t.rows.size(), 5u);
            // Blue is in the third byte of the colour and red in the lowest, so an outline blue of
            // 0x22 reads 0x220000.
            EXPECT_EQ(t.rows[0].crColor, 0x220000u);
            EXPECT_EQ(t.rows[4].crColor, 0x11u);
            EXPECT_EQ(t.rows[0].nX, -1);
            EXPECT_EQ(t.rows[1].nY, -1);
            EXPECT_EQ(t.rows[2].nX, 1);
            EXPECT_EQ(t.rows[3].nY, 1);
            EXPECT_TRUE(ConvertsCleanly(t.text)) << t.text;
        }
    }
}

TEST_F(RendererTest, TextClipIsTheUnionOfBoxAndView) {
    struct Case {
        int16_t x, y, w, h;
        DisplayRect view, expect;
    };
    // The first row joins the box 10,10 to 110,50 with the view into 10,10 to 600,400, so text may
    // reach outside the box. An empty rectangle adds nothing to the union.
    const Case cases[] = {
        {10, 10, 100, 40, {50, 20, 600, 400}, {10, 10, 600, 400}},
        {0, 0, 0, 40, {50, 20, 600, 400}, {50, 20, 600, 400}},  // empty box: the view
        {10, 10, 100, 40, {50, 20, 50, 400}, {10, 10, 110, 50}},  // empty view: the box
    };
    for (const Case& c : cases) {
        g_text.clear();
        ClearOTag(g_OrderTable, OT_SLOTS);
        SetView(c.view.left, c.view.top, c.view.right, c.view.bottom);
        // With box width 0 the text is still drawn, because a box of fewer than two columns does
        // not cut lines.
        auto* p = Text(5, "abc", c.w, c.h);
        p->nClipX = c.x;
        p->nClipY = c.y;
        DrawOTag(g_OrderTable, 0);
        ASSERT_EQ(g_text.size(), 1u);
        EXPECT_EQ(g_text[0].clip.left, c.expect.left);
        EXPECT_EQ(g_text[0].clip.top, c.expect.top);
        EXPECT_EQ(g_text[0].clip.right, c.expect.right);
        EXPECT_EQ(g_text[0].clip.bottom, c.expect.bottom);
    }
}

TEST_F(RendererTest, LongLinesStopAtTheLineBuffer) {
    // Longer than the 32 KB line buffer. One byte is kept for the terminator, so 32767 letters
    // come out; the rest up to the line feed is dropped and the next line starts properly.
    std::string huge(40000, 'a');
    huge += "\nnext";
    g_text.clear();
    Text(5, huge.c_str(), 1, 40);  // fewer than two columns: never cut
    DrawOTag(g_OrderTable, 0);
    ASSERT_EQ(g_text.size(), 2u);
    EXPECT_EQ(g_text[0].text.size(), 32 * 1024 - 1u);
    EXPECT_EQ(g_text[1].text, "next");
}

TEST_F(RendererTest, FillsSurfacesAndEffects) {
    SetView(10, 10, 630, 470);
    // Inserted first and so drawn last: if a width of 0 were filled after all, red would cover the
    // green fill.
    auto* zero = Prim<FILLPRIM>(PRIM_FILL, 2);
    zero->nX = 0;
    zero->nY = 0;
    zero->nWidth = 0;
    zero->nHeight = 100;
    zero->byAlpha = 255;
    zero->head.byRed = 255;
    auto* fill = Prim<FILLPRIM>(PRIM_FILL, 2);
    fill->nX = 0;
    fill->nY = 0;
    fill->nWidth = 30;
    fill->nHeight = 30;
    fill->byAlpha = 255;
    fill->head.byGreen = 255;
    DrawOTag(g_OrderTable, 0);
    // The fill starts at 0,0 but the view at 10,10, so (15, 15) is green while (5, 15) belongs to
    // the band.
    EXPECT_EQ(BackPixel(15, 15), PixelOf(0x00FF00));
    EXPECT_EQ(BackPixel(35, 15), 0u);
    const uint32_t band = Bpp() == 4 ? 0xFF000000u : 0u;
    EXPECT_EQ(BackPixel(5, 15), band);

    // A surface primitive copies; a missing surface number draws nothing.
    SetView(0, 0, 640, 480);
    ClearOTag(g_OrderTable, OT_SLOTS);
    // The system surfaces must exist before one of them can be filled by hand.
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    FillSurfaceRect(GetSystemDisplaySurface(2), nullptr, 0x0000FF);
    auto* copy = Prim<SURFACEPRIM>(PRIM_SURFACE, 1);
    copy->dwSurface = 2;
    copy->rcSource = DisplayRect{0, 0, 10, 10};
    copy->rcDest = DisplayRect{100, 100, 110, 110};
    auto* missing = Prim<SURFACEPRIM>(PRIM_SURFACE, 1);
    // No surface has this number, so the primitive has nothing to copy from and must be passed
    // over.
    missing->dwSurface = 9;
    DrawOTag(g_OrderTable, 0);
    // The top byte is masked out, so that only the colour counts.
    EXPECT_EQ(BackPixel(105, 105) & 0xFFFFFF, PixelOf(0x0000FF) & 0xFFFFFF);
    EXPECT_EQ(BackPixel(111, 105), 0u);

    // Effects: strength 0 with B 0 changes nothing; others call the routines in order.
    ClearOTag(g_OrderTable, OT_SLOTS);
    g_effects.clear();
    Prim<EFFECTPRIM>(PRIM_EFFECT, 3);
    DrawOTag(g_OrderTable, 0);
    EXPECT_TRUE(g_effects.empty());
    ClearOTag(g_OrderTable, OT_SLOTS);
    // With strength 0 and only B set, the routine runs on surface 1 and no cross fade follows.
    Prim<EFFECTPRIM>(PRIM_EFFECT, 3)->wEffectB = 5;
    // Effect 1 goes to surface 0 and effect 2 to surface 1, and then the two are mixed at level
    // 128.
    auto* mix = Prim<EFFECTPRIM>(PRIM_EFFECT, 4);
    mix->wEffectA = 1;
    mix->wEffectB = 2;
    mix->byStrength = 128;
    DrawOTag(g_OrderTable, 0);
    EXPECT_EQ(g_effects, (std::vector<std::string>{"effect 5 s1", "effect 1 s0", "effect 2 s1", "cross 128 0,1"}));
}

TEST_F(RendererTest, MissingSystemSurfacesAreMadeBlack) {
    ASSERT_EQ(CheckDrawSurfaces(), 1);
    for (int i = 0; i < 4; ++i) {
        DisplaySurface* s = GetSystemDisplaySurface(i);
        ASSERT_NE(s, nullptr);
        DisplaySurfaceDesc d;
        SurfaceGetDesc(s, &d);
        EXPECT_EQ(d.dwWidth, 640u);
        // The last pixel shows that the black fill reaches the far corner.
        EXPECT_EQ(GetPixel(s, 639, 479), Bpp() == 4 ? 0xFF000000u : 0u);
        // Only the first two carry the 3D device flag.
        EXPECT_EQ((d.dwCaps & SURFCAPS_3DDEVICE) != 0, i < 2);
    }
}

TEST_F(RendererTest, UnknownPrimitiveIsFatalButTheWalkGoesOn) {
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    // Placed behind the unknown primitive in drawing order, so it is recorded only when the walk
    // continues past the error.
    Text(1, "after", 100, 20);
    Prim<FILLPRIM>(99, 0);
    DrawOTag(g_OrderTable, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The box is caught by the recorder, so the test does not wait for a click.
    EXPECT_NE(boxes.Boxes()[0].strText.find("DrawOTag Primitive error!"), std::string::npos);
    ASSERT_EQ(g_text.size(), 1u);
    EXPECT_EQ(g_text[0].text, "after");
}

TEST_F(RendererTest, AFailedPresentEndsTheProgram) {
    // One present fails and the fault is then used up, so the second present further down succeeds
    // and requests no exit.
    DisplayGetFaults().nPresentFail = 1;
    // Neutral callbacks. The one that takes a result code hands it back unchanged, so the failure
    // reaches the renderer as it is.
    static const DXGAPPHOOKS passing = {[] { return 0; }, [] { return 0; }, [] { return 0; }, [] { return 0; },
                                        [](HRESULT32 hr, const char*) { return hr; },
                                        [](uint32_t) -> DisplaySurface* { return nullptr; }};
    Dxg_SetAppHooks(&passing);
    DrawOTagAndPresent(g_OrderTable);
    EXPECT_EQ(g_lastExit, -1);
    g_lastExit = 0;
    DrawOTagAndPresent(g_OrderTable);
    EXPECT_EQ(g_lastExit, 0);
}

TEST_F(RendererTest, ALostBackBufferThatStaysLostDrawsNothing) {
    Text(1, "x", 100, 20);
    SurfaceSetLostForTest(g_lpDDSBack, true);
    // Restoring the primary does not restore a separate back buffer.
    DrawOTagAndPresent(g_OrderTable);
    // The walk must not start at all without a back buffer, so not even the text hook is called.
    EXPECT_TRUE(g_text.empty());
    // The flag is cleared again so that the surface is usable when the fixture takes the display
    // down.
    SurfaceSetLostForTest(g_lpDDSBack, false);
}

// The idle frame is drawn and presented again only when something it shows may have changed: a
// primitive's field or a text's characters, the view, a surface's pixels, or a draw or present in
// between (a capture, a paint). An unchanged frame leaves the back buffer as it was.
TEST_F(RendererTest, AnUnchangedIdleFrameIsNeitherDrawnNorPresentedAgain) {
    ASSERT_NE(g_lpDxgDevice, nullptr);
    // The skipping applies to windowed mode only; the end of the test covers the other mode.
    ASSERT_TRUE(g_lpDxgDevice->bWindowed);
    TestSlot pic = MakeSlot(32, 32, Opaque);
    SPRITEPRIM* sprite = Sprite(10, &pic, 100, 100);
    // An array and not a literal, because a row below changes a character in place while the
    // primitive keeps the same pointer.
    char text[] = "abc";
    Text(20, text, 100, 20);
    // A sample of every seventh row and fifth column, 8832 pixels, enough to see whether the back
    // buffer was touched.
    auto back = [&] {
        std::vector<uint32_t> px;
        for (int y = 0; y < 480; y += 7)
            for (int x = 0; x < 640; x += 5) px.push_back(BackPixel(x, y));
        return px;
    };
    EXPECT_EQ(DrawOTagAndPresentIfChanged(g_OrderTable), 1);
    const std::vector<uint32_t> first = back();
    // Cleared so that an empty list afterwards proves that nothing was drawn.
    g_text.clear();
    EXPECT_EQ(DrawOTagAndPresentIfChanged(g_OrderTable), 0);
    EXPECT_TRUE(g_text.empty());
    EXPECT_EQ(back(), first);
    struct Row {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"text characters", [&] { text[1] = 'x'; }},
        {"sprite place", [&] { sprite->nX = 101; }},
        {"sprite source", [&] { sprite->nSrcX = 1; }},
        {"source pixels", [&] {
             DisplayRect r{0, 0, 1, 1};
             SurfaceColorFill(pic.surfaces.lpBase, &r, 0);
         }},
        {"view", [&] { SetView(0, 10, 640, 470); }},
        {"a capture in between", [&] { DrawOTag(g_OrderTable, 0); }},
        {"a present in between", [&] { DrawOTagAndPresent(g_OrderTable); }},
        {"a lost and restored back buffer", [&] { SurfaceRestore(g_lpDDSBack); }},
    };
    // The changes build on each other. After each one the first call must draw and the second must
    // not, which shows that the new state has become the one compared with.
    for (const Row& row : rows) {
        row.change();
        // Cleared after the change, since two of the changes draw by themselves and would add
        // their own records.
        g_text.clear();
        EXPECT_EQ(DrawOTagAndPresentIfChanged(g_OrderTable), 1) << row.what;
        EXPECT_EQ(g_text.size(), 1u) << row.what;
        EXPECT_EQ(DrawOTagAndPresentIfChanged(g_OrderTable), 0) << row.what;
    }
    // Full screen flips, so every frame is drawn.
    g_lpDxgDevice->bWindowed = 0;
    EXPECT_EQ(DrawOTagAndPresentIfChanged(g_OrderTable), 1);
    EXPECT_EQ(DrawOTagAndPresentIfChanged(g_OrderTable), 1);
    // Put back so that the fixture takes the device down in the mode it was made in.
    g_lpDxgDevice->bWindowed = 1;
}

}  // namespace
