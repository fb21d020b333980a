// Screen transitions against a plain per-pixel reading of their formulas, at the four pixel formats
// and under narrowed and inverted views; the fade kinds through their recorded effect calls; the
// play mode after the last frame; the lost back buffer and the failed present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/effects.h"
#include "display/ordering_table.h"
#include "display/screen_transition.h"
#include "engine/buffered_data.h"
#include "tests/support/display_fixture.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Distinct non-zero patterns, exact at 5-5-5 (every channel a multiple of 8).
uint32_t Pattern2(int x, int y) {
    // Red and green give the place inside a 32x32 block and blue the block, so a misplaced pixel
    // shows: (33, 2) gives 0x081010. Blue is at least 8, which keeps the pattern apart from the
    // black of undrawn areas.
    return static_cast<uint32_t>(((x % 32) * 8) << 16 | ((y % 32) * 8) << 8 | ((x / 32 + 3 * (y / 32)) % 31 + 1) * 8);
}
uint32_t Pattern3(int x, int y) {
    // Here the block number sits in red and the places are shifted by 7 and 13, so the same point
    // differs from Pattern2: (0, 0) gives 0x083868 against 0x000008.
    return static_cast<uint32_t>((((x / 32) * 5 + y / 32) % 31 + 1) * 8 << 16 | (((x + 7) % 32) * 8) << 8 |
                                 ((y + 13) % 32) * 8);
}

// One recorded call of an effect routine. The level is signed because the alpha mask fade uses
// values from -255 to 255, and the mask stays null for a cross fade.
struct FadeCall {
    std::string kind;
    DisplaySurface* dst;
    DisplayRect rect;
    DisplaySurface* first;
    DisplaySurface* second;
    int32_t level;
    const uint8_t* mask;
};
std::vector<FadeCall> g_fades;
// Written by the exit hook that Build installs; 0 means that no exit with another code was asked
// for.
int32_t g_lastExit = 0;

// The rectangle is copied, so the record outlives the caller's own; a null rectangle is not
// provided for.
void RecCross(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t level) {
    g_fades.push_back({"cross", d, *r, a, b, static_cast<int32_t>(level), nullptr});
}
void RecMask(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t level,
             const uint8_t* m) {
    g_fades.push_back({"mask", d, *r, a, b, static_cast<int32_t>(level), m});
}
void RecAlphaMask(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, int32_t level,
                  const uint8_t* m) {
    g_fades.push_back({"alphamask", d, *r, a, b, level, m});
}

// The plain reference: a 640x480 picture of pixel values, painted rectangle by rectangle and pixel
// by pixel, with the nearest-sample rule of a scaled copy (column i of the destination takes column
// floor(i * source width / destination width)).
struct Reference {
    // Starts black, so whatever a kind leaves unpainted must be black in the back buffer too.
    std::vector<uint32_t> px = std::vector<uint32_t>(640 * 480, 0);
    // The two source pictures as pixel values of the current format; both pointers must be set
    // before DrawReference runs.
    const std::vector<uint32_t>* s2;
    const std::vector<uint32_t>* s3;

    void Paint(const std::vector<uint32_t>& s, DisplayRect src, DisplayRect dst, bool clip) {
        // The view's clip is taken from ClipRectToView and not worked out again here, and it comes
        // before the checks because it can empty a rectangle or bring it inside the surface.
        if (clip) ClipRectToView(&src, &dst, 0);
        if (src.left >= src.right || src.top >= src.bottom || dst.left >= dst.right || dst.top >= dst.bottom) return;
        // A rectangle that still reaches outside the surface paints nothing at all, not the part
        // that would fit.
        if (src.left < 0 || src.top < 0 || src.right > 640 || src.bottom > 480) return;
        if (dst.left < 0 || dst.top < 0 || dst.right > 640 || dst.bottom > 480) return;
        const int64_t sw = src.right - src.left, sh = src.bottom - src.top;
        const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        for (int64_t j = 0; j < dh; ++j)
            for (int64_t i = 0; i < dw; ++i) {
                // Multiplying before dividing keeps the fraction: for 640 columns drawn into 80,
                // column 79 takes 79 * 640 / 80 = 632, not 639.
                const int64_t sx = src.left + i * sw / dw, sy = src.top + j * sh / dh;
                px[(dst.top + j) * 640 + dst.left + i] = s[sy * 640 + sx];
            }
    }
    // Callers pick the other picture with S(5 - n), which swaps 2 and 3.
    const std::vector<uint32_t>& S(int n) const { return n == 2 ? *s2 : *s3; }
};

// The share of n still to go: 7 of 8 frames left over 320 pixels gives 280. A duration of 0 gives
// 0, the position of the last frame.
int Q(int rem, int dur, int n) { return dur == 0 || rem == 0 ? 0 : rem * n / dur; }

// What the frame must show, read from the formulas of each kind. Fade kinds leave it black (their
// mixing is the effect routines' and is checked through the recorded calls).
void DrawReference(Reference& ref, uint16_t word, uint16_t dir, int rem, int dur) {
    // The high byte is the kind and the low byte its variant, so 0x502 is kind 5, variant 2.
    const int type = word >> 8, variant = word & 0xFF;
    const DisplayRect full{0, 0, 640, 480};
    switch (type) {
        case 5: {  // box
            // Box variants above 3 are drawn as variant 2, which is why 0x504 is among the tested
            // words.
            const int v = variant <= 3 ? variant : 2;
            int x = Q(rem, dur, 320), y = Q(rem, dur, 240);
            // x and y are half the box's size. Variants 0 and 2 grow from nothing to 320 by 240 as
            // the remaining time falls; 1 and 3 start full and shrink.
            if (v == 0 || v == 2) x = 320 - x, y = 240 - y;
            // Set after the inversion above, so that the axis which does not move stays at its
            // full half-size in growing and shrinking variants alike.
            if (dir == 1) y = 240;
            else if (dir == 2) x = 320;
            const int bg = v == 2 ? 2 : 3, in = v == 2 ? 3 : 2;
            ref.Paint(ref.S(bg), full, full, false);
            // The source is the whole picture, so the picture is scaled into the box and not
            // merely uncovered by it.
            ref.Paint(ref.S(in), full, DisplayRect{320 - x, 240 - y, 320 + x, 240 + y}, true);
            break;
        }
        case 6:
        case 7: {  // slide, curtain
            // The distance left to travel, along the height for directions 1 and 7 and along the
            // width for the others.
            const int g = Q(rem, dur, dir == 1 || dir == 7 ? 480 : 640);
            // These values stand for directions other than 1, 3, 5 and 7: one picture fills the
            // screen at once and the other has no area.
            DisplayRect a = full, b{0, 0, 0, 0};
            if (dir == 1) a = {0, g, 640, g + 480}, b = {0, g - 480, 640, g};
            // The two rectangles always share an edge at g. With 4 of 8 frames left g is 320, so a
            // covers 320 to 960 and b covers -320 to 320, and the clip cuts off what lies outside.
            if (dir == 3) a = {g, 0, g + 640, 480}, b = {g - 640, 0, g, 480};
            if (dir == 5) a = {-g, 0, 640 - g, 480}, b = {640 - g, 0, 1280 - g, 480};
            if (dir == 7) a = {0, -g, 640, 480 - g}, b = {0, 480 - g, 640, 960 - g};
            const DisplayRect r2 = variant == 0 ? a : b, r3 = variant == 0 ? b : a;
            ref.Paint(ref.S(3), full, r3, true);
            // A slide carries surface 2 along with its rectangle. A curtain reads it from the same
            // place it writes to, so that picture stands still while the moving edge uncovers or
            // covers it.
            if (type == 6) ref.Paint(ref.S(2), full, r2, true);
            else ref.Paint(ref.S(2), r2, r2, true);
            break;
        }
        case 8:
        case 9: {  // split in four
            // h and w are how far the four quarters are still pushed out from the centre. For kind
            // 8 they fall to 0 and the quarters close up into a whole picture; kind 9 runs the
            // other way.
            int h = Q(rem, dur, 320), w = Q(rem, dur, 240);
            if (type == 9) h = 320 - h, w = 240 - w;
            // Direction 1 leaves only the sideways movement and direction 2 only the vertical one,
            // again after the inversion for kind 9.
            if (dir == 1) w = 0;
            else if (dir == 2) h = 0;
            // Surface 2 is the one cut up when it closes in (kind 8, variant 0) and for kind 9
            // with a variant other than 0; otherwise it is surface 3. The uncut picture lies
            // beneath.
            const int pieces = (type == 8) == (variant == 0) ? 2 : 3;
            ref.Paint(ref.S(5 - pieces), full, full, false);
            // Source and destination have the same size, so nothing is scaled. At h = 160 and w =
            // 120 the top left quarter shows source (160, 120) at the screen's corner. These
            // pieces ignore the view.
            ref.Paint(ref.S(pieces), {h, w, 320, 240}, {0, 0, 320 - h, 240 - w}, false);
            ref.Paint(ref.S(pieces), {320, w, 640 - h, 240}, {320 + h, 0, 640, 240 - w}, false);
            ref.Paint(ref.S(pieces), {h, 240, 320, 480 - w}, {0, 240 + w, 320 - h, 480}, false);
            ref.Paint(ref.S(pieces), {320, 240, 640 - h, 480 - w}, {320 + h, 240 + w, 640, 480}, false);
            break;
        }
        case 10:
        case 11: {  // split in two
            int x = Q(rem, dur, 320), y = Q(rem, dur, 240);
            // Kind 10 shrinks the centred rectangle from full size to nothing, kind 11 grows it.
            if (type == 11) x = 320 - x, y = 240 - y;
            if (dir == 1) y = 240;
            else if (dir == 2) x = 320;
            // With variant 0 the shrinking rectangle holds surface 3 and the growing one surface
            // 2, so both end on surface 2; the other variants swap the pictures.
            const int rect = (type == 10) == (variant == 0) ? 3 : 2;
            ref.Paint(ref.S(5 - rect), full, full, false);
            DisplayRect src{320 - x, 240 - y, 320 + x, 240 + y}, dst = full;
            // The clip runs with the whole screen as destination, but only the narrowed source is
            // used afterwards, for both ends of the copy. The pixels therefore stay in place and
            // unscaled.
            ClipRectToView(&src, &dst, 0);
            ref.Paint(ref.S(rect), src, src, false);
            break;
        }
        case 1:
        case 2:
        case 3: {  // fades over the view, from the channels of the two pictures
            DisplayRect v = full, unused = full;
            ClipRectToView(&unused, &v, 0);
            // l runs from 255 down to 0. d covers twice that range, because the alpha mask fade
            // shifts the mask's bytes from wholly above the range to wholly below it.
            const int l = Q(rem, dur, 255) & 0xFF, d = Q(rem, dur, 510);
            const uint8_t* mask = GetTransitionMask(dir);
            for (int y = v.top; y < v.bottom; ++y)
                for (int x = v.left; x < v.right; ++x) {
                    const uint32_t f = ref.S(2)[y * 640 + x], g = ref.S(3)[y * 640 + x];
                    // The 64x64 mask repeats from the corner of the screen and not of the view, so
                    // moving the view does not move the pattern.
                    const int byte = mask ? mask[(y % 64) * 64 + x % 64] : 0;
                    uint32_t out;
                    if (type == 2) {
                        // A hard choice for each pixel, with no mixing. For variant 2 and a mask
                        // byte of 128, 7 of 8 frames left gives 128 < 223 and surface 2; 4 of 8
                        // gives 128 < 127, which fails, and surface 3.
                        out = byte < (variant == 0 ? 255 - l : l) ? f : g;
                    } else {
                        int u = type == 1 ? (variant == 0 ? 255 - l : l)
                                          : std::clamp((variant == 0 ? 255 - d : d - 255) + byte, 0, 255);
                        // The level is reduced to 32 steps. u = 223 gives m = 4 and k = 28, so red
                        // 200 over 40 becomes (28 * 200 + 4 * 40) / 32 = 180. Even at u = 0 k is
                        // still 1, so a trace of the first picture remains.
                        const uint32_t m = 31 - u / 8, k = 32 - m;
                        out = 0;
                        // Each channel is weighted where it stands in the pixel, and the final
                        // mask drops the fraction bits that would otherwise spill into the channel
                        // below.
                        for (uint32_t cm : {g_dwRedMask, g_dwGreenMask, g_dwBlueMask})
                            out |= static_cast<uint32_t>(((uint64_t{k} * (f & cm) + uint64_t{m} * (g & cm)) >> 5) & cm);
                    }
                    ref.px[y * 640 + x] = out;
                }
            break;
        }
        default: break;  // mosaic, unlisted types
    }
}

struct Frame {
    int rem, dur;
};
// Each step of an 8-frame run including both ends, and three frames of a longer run with other
// quotients.
const Frame kFrames[] = {{8, 8}, {7, 8}, {6, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}, {30, 30}, {15, 30}, {0, 30}};
const Frame kFewFrames[] = {{8, 8}, {7, 8}, {4, 8}, {0, 8}, {15, 30}};

// The directions a kind tells apart, plus some it does not know: 0 and 2 for slides and curtains,
// and 9 for the masked fades, which have masks 0 to 7. The remaining kinds get direction 0 alone.
std::vector<uint16_t> DirectionsOf(uint16_t word) {
    const int type = word >> 8;
    if (type == 6 || type == 7) return {1, 3, 5, 7, 0, 2};
    if (type == 5 || type >= 8) return {0, 1, 2};
    if (type == 2 || type == 3) return {0, 1, 2, 3, 4, 5, 6, 7, 9};
    return {0};
}

// Besides the regular variants the list holds kinds that must come out black (0x000, 0xC00 and
// 0x400 to 0x402) and variants past the usual ones, such as 0x504 and 0x105.
std::vector<uint16_t> DrawnWords() {
    std::vector<uint16_t> w = {0x000, 0xC00, 0x400, 0x401, 0x402, 0x500, 0x501, 0x502, 0x503, 0x504, 0x105,
                               0x100, 0x101, 0x102, 0x200, 0x201, 0x202, 0x300, 0x301, 0x302};
    for (uint16_t t = 0x600; t <= 0xB00; t += 0x100)
        for (uint16_t v = 0; v < 3; ++v) w.push_back(t | v);
    return w;
}

// The duration goes into both the work and its setting so that the two agree; dwSetting is not 0,
// unlike in the empty work of a later test.
TRANSWORK Work(uint16_t word, uint16_t dir, int rem, int dur) {
    TRANSWORK w{};
    w.dwSetting = 1;
    w.byAlpha = 255;
    w.wDuration = static_cast<uint16_t>(dur);
    w.wRemaining = static_cast<uint16_t>(rem);
    w.setting = TRANSSETTING{word, dir, 0, static_cast<uint16_t>(dur)};
    return w;
}

class TransitionTest : public DisplayFixture {
protected:
    void SetUp() override { Build(32); }
    // The order matters: the display and its surfaces must exist before they are filled, and
    // PixelOf depends on the depth, so the expected pictures are computed afresh for each build.
    void Build(uint32_t depth) {
        BuildDisplay(depth);
        ASSERT_EQ(CheckDrawSurfaces(), 1);
        m_s2.assign(640 * 480, 0);
        m_s3.assign(640 * 480, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                m_s2[y * 640 + x] = PixelOf(Pattern2(x, y));
                m_s3[y * 640 + x] = PixelOf(Pattern3(x, y));
                SetPixel(GetSystemDisplaySurface(2), x, y, m_s2[y * 640 + x]);
                SetPixel(GetSystemDisplaySurface(3), x, y, m_s3[y * 640 + x]);
            }
        m_hooks = GetDefaultRenderHooks();
        // Records the code and returns, so a transition that asks to end the program does not end
        // the test run.
        m_hooks.lpfnAppExit = [](int32_t code) -> uint32_t {
            g_lastExit = code;
            return 1;
        };
        SetRenderHooks(&m_hooks);
        // Eight fixture rule images: ramps, bands, a checker, a constant and a radial one.
        LoadTransitionMasks();
        for (uint32_t n = 0; n < 8; ++n) {
            // The loaded masks are overwritten in place, so the results do not depend on the rule
            // images that were loaded.
            auto* m = const_cast<uint8_t*>(GetTransitionMask(n));
            ASSERT_NE(m, nullptr);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    // Mask 4 is the constant 128 that the hand-computed fades rely on. The radial
                    // mask reaches (1024 + 1024) / 8 = 256 in its corner, hence the clamp before
                    // the cast to a byte.
                    const int v[8] = {x * 4, y * 4, (x + y) * 2, ((x / 8 + y / 8) & 1) * 255, 128, 255,
                                      ((x - 32) * (x - 32) + (y - 32) * (y - 32)) / 8, (x * 37 + y * 11) & 0xFF};
                    m[y * 64 + x] = static_cast<uint8_t>(std::clamp(v[n], 0, 255));
                }
        }
        g_fades.clear();
        g_lastExit = 0;
        // Drawing a last frame changes this mode, so tests that look at the mode rely on starting
        // from here.
        GetPlayData()->dwPlayMode = PLAYMODE_TRANSITION;
    }
    void TearDown() override {
        FreeTransitionMasks();
        DisplayFixture::TearDown();
    }
    // SetUp has already built a 32-bit display, which must be released before another depth is
    // built.
    void Rebuild(uint32_t depth) {
        TearDown();
        Build(depth);
    }
    // The fade routines record their calls in place of mixing.
    void RecordFades() {
        g_EffectRoutines.lpfnCrossFade = RecCross;
        g_EffectRoutines.lpfnMaskFade = RecMask;
        g_EffectRoutines.lpfnAlphaMaskFade = RecAlphaMask;
    }
    // Draws every drawn kind at the frames under the current view; returns the mismatches.
    void CheckAgainstReference(const Frame* frames, size_t nFrames, const char* label) {
        // Counts wrong frames, not wrong pixels: each frame reports its first mismatch only, and
        // drawing stops after five.
        int failures = 0;
        for (uint16_t word : DrawnWords())
            for (uint16_t dir : DirectionsOf(word))
                for (size_t f = 0; f < nFrames && failures < 5; ++f) {
                    const Frame fr = frames[f];
                    const TRANSWORK w = Work(word, dir, fr.rem, fr.dur);
                    DrawScreenTransition(&w);
                    // A new black reference for each frame, while the back buffer is reused, so
                    // remains of the previous frame count as mismatches.
                    Reference ref;
                    ref.s2 = &m_s2;
                    ref.s3 = &m_s3;
                    DrawReference(ref, word, dir, fr.rem, fr.dur);
                    DisplaySurfaceDesc d;
                    SurfaceGetDesc(g_lpDDSBack, &d);
                    const uint8_t* bits = SurfaceBits(g_lpDDSBack);
                    const uint32_t bpp = Bpp();
                    for (int y = 0; y < 480; ++y)
                        for (int x = 0; x < 640; ++x) {
                            uint32_t v = 0;
                            // Copies just the bytes of one pixel into a zeroed value, which also
                            // serves the three-byte pixels of 24 bits; rows are stepped by the
                            // pitch, which may exceed their width.
                            std::memcpy(&v, bits + static_cast<size_t>(y) * d.lPitch + static_cast<size_t>(x) * bpp, bpp);
                            if (v == ref.px[y * 640 + x]) continue;
                                ADD_FAILURE() << label << std::hex << " word 0x" << word << std::dec << " dir " << dir
                                              << " rem " << fr.rem << "/" << fr.dur << " at (" << x << ", " << y
                                              << ")";
                                ++failures;
                                // Ends the outer loop as well, since break leaves only the inner
                                // one.
                                y = 480;
                                break;
                        }
                }
        EXPECT_EQ(g_lastExit, 0) << label;
        EXPECT_TRUE(m_boxes.Boxes().empty()) << label;
    }
    uint32_t S2(int x, int y) const { return m_s2[y * 640 + x]; }
    uint32_t S3(int x, int y) const { return m_s3[y * 640 + x]; }
    void Draw(uint16_t word, uint16_t dir, int rem, int dur) {
        const TRANSWORK w = Work(word, dir, rem, dur);
        DrawScreenTransition(&w);
    }

    RENDERHOOKS m_hooks{};
    std::vector<uint32_t> m_s2, m_s3;
    MessageBoxRecorder m_boxes;
};

TEST_F(TransitionTest, EveryKindMatchesTheReferenceAtThirtyTwoBits) {
    CheckAgainstReference(kFrames, std::size(kFrames), "32 bpp");
}

TEST_F(TransitionTest, EveryKindMatchesTheReferenceAtFiveSixFive) {
    Rebuild(16);
    CheckAgainstReference(kFrames, std::size(kFrames), "5-6-5");
}

TEST_F(TransitionTest, EveryKindMatchesTheReferenceAtFiveFiveFive) {
    Rebuild(15);
    CheckAgainstReference(kFrames, std::size(kFrames), "5-5-5");
}

TEST_F(TransitionTest, EveryKindMatchesTheReferenceAtTwentyFour) {
    Rebuild(24);
    CheckAgainstReference(kFrames, std::size(kFrames), "24 bpp");
}

// In order: bands above and below, narrowed on all sides, left and right as well as top and bottom
// exchanged, and far larger than the surface.
const DisplayRect kViews[] = {{0, 40, 640, 440}, {100, 50, 540, 430}, {540, 430, 100, 50}, {-500, -9, 9000, 32767}};

TEST_F(TransitionTest, NarrowedAndInvertedViewsOnlyNarrowWhatIsDrawn) {
    for (const DisplayRect& v : kViews) {
        SetView(v.left, v.top, v.right, v.bottom);
        CheckAgainstReference(kFewFrames, std::size(kFewFrames), ("view " + std::to_string(v.left)).c_str());
    }
}

TEST_F(TransitionTest, NarrowedAndInvertedViewsAtFiveSixFive) {
    Rebuild(16);
    for (const DisplayRect& v : kViews) {
        SetView(v.left, v.top, v.right, v.bottom);
        CheckAgainstReference(kFewFrames, std::size(kFewFrames), ("5-6-5 view " + std::to_string(v.left)).c_str());
    }
}

// The worked pixels of an 8-frame transition (remaining 7, 4 and 0).
TEST_F(TransitionTest, HandComputedPixels) {
    // With 7 of 8 frames left the half-size is 40 by 30, so the box covers (280, 210) to (359,
    // 269). Its last pixel takes column 79 * 640 / 80 = 632 and row 59 * 480 / 60 = 472.
    Draw(0x500, 0, 7, 8);
    EXPECT_EQ(BackPixel(359, 269), S2(632, 472));
    EXPECT_EQ(BackPixel(280, 210), S2(0, 0));
    EXPECT_EQ(BackPixel(279, 210), S3(279, 210));
    EXPECT_EQ(BackPixel(360, 269), S3(360, 269));
    Draw(0x500, 0, 4, 8);
    EXPECT_EQ(BackPixel(160, 120), S2(0, 0));
    EXPECT_EQ(BackPixel(479, 359), S2(638, 478));
    EXPECT_EQ(BackPixel(159, 120), S3(159, 120));
    // Direction 1 keeps the full height, so rows are copied one to one while 640 columns shrink
    // into 320, each step skipping one.
    Draw(0x500, 1, 4, 8);
    for (int i : {0, 1, 100, 319})
        for (int y : {0, 240, 479}) EXPECT_EQ(BackPixel(160 + i, y), S2(2 * i, y)) << i << " " << y;
    EXPECT_EQ(BackPixel(159, 0), S3(159, 0));
    EXPECT_EQ(BackPixel(480, 0), S3(480, 0));
    Draw(0x600, 3, 4, 8);
    for (int x : {0, 100, 319}) EXPECT_EQ(BackPixel(x, 10), S3(x + 320, 10));
    for (int x : {320, 500, 639}) EXPECT_EQ(BackPixel(x, 10), S2(x - 320, 10));
    Draw(0x800, 0, 4, 8);
    EXPECT_EQ(BackPixel(0, 0), S2(160, 120));
    EXPECT_EQ(BackPixel(639, 479), S2(479, 359));
    EXPECT_EQ(BackPixel(320, 240), S3(320, 240));
    Draw(0xA00, 0, 4, 8);
    EXPECT_EQ(BackPixel(160, 120), S3(160, 120));
    EXPECT_EQ(BackPixel(159, 120), S2(159, 120));
    // On the last frame variant 0 of these kinds shows surface 2 unscaled; p * 3 / 4 keeps the row
    // inside the picture, 639 giving 479.
    for (uint16_t word : {0x500, 0x600, 0x800, 0xA00}) {
        Draw(word, 0, 0, 8);
        for (int p : {0, 320, 639}) EXPECT_EQ(BackPixel(p, p * 3 / 4), S2(p, p * 3 / 4)) << std::hex << word;
    }
    Draw(0x400, 0, 4, 8);
    EXPECT_EQ(BackPixel(320, 240), 0u);
}

// The worked fades: f = (200, 100, 40) on surface 2, g = (40, 80, 240) on surface 3.
TEST_F(TransitionTest, HandComputedFades) {
    struct Row {
        uint32_t depth;
        uint16_t word, dir;
        int rem;
        uint32_t expected;  // a colour at 32 bpp, a pixel value at 5-6-5; 2 or 3: that surface
    } rows[] = {
        {32, 0x102, 0, 7, 0xB46141}, {32, 0x102, 0, 4, 0x785A8C}, {32, 0x102, 0, 0, 0x2D50E9},
        {16, 0x102, 0, 7, 0xB308},   {16, 0x102, 0, 4, 0x7AD1},   {16, 0x102, 0, 0, 0x2A9D},
        {32, 0x202, 4, 7, 2},        {32, 0x202, 4, 4, 3},        {32, 0x202, 4, 0, 3},
    };
    for (const Row& r : rows) {
        Rebuild(r.depth);
        FillSurfaceRect(GetSystemDisplaySurface(2), nullptr, PixelOf(0xC86428));
        FillSurfaceRect(GetSystemDisplaySurface(3), nullptr, PixelOf(0x2850F0));
        Draw(r.word, r.dir, r.rem, 8);
        // The expected colours at 32 bits go through PixelOf, whereas those at 5-6-5 are already
        // pixel values. Example: 0x102 with 4 left has equal weights of 16, so (200, 100, 40) and
        // (40, 80, 240) give (120, 90, 140), or 0x785A8C.
        const uint32_t want = r.expected == 2   ? PixelOf(0xC86428)
                              : r.expected == 3 ? PixelOf(0x2850F0)
                              : r.depth == 32   ? PixelOf(r.expected)
                                                : r.expected;
        EXPECT_EQ(BackPixel(100, 100) & (r.depth == 32 ? 0xFFFFFFu : 0xFFFFu), want)
            << std::hex << r.word << " rem " << std::dec << r.rem << " depth " << r.depth;
    }
}

// The fades hand the effect routines the back buffer (NULL), the view, surfaces 2 and 3, the level
// and the rule image of the direction word (mask 0 for a number outside 0-7).
TEST_F(TransitionTest, FadesCallTheirEffectWithLevelViewSurfacesAndMask) {
    RecordFades();
    SetView(100, 50, 540, 430);
    struct Row {
        uint16_t word, dir;
        int rem, dur;
        const char* kind;
        int32_t level;
        uint32_t mask;
    } rows[] = {
        {0x102, 0, 7, 8, "cross", 223, 0},      {0x102, 0, 4, 8, "cross", 127, 0},
        {0x102, 0, 0, 8, "cross", 0, 0},        {0x100, 0, 7, 8, "cross", 32, 0},
        {0x100, 0, 0, 0, "cross", 255, 0},      {0x101, 0, 8, 8, "cross", 255, 0},
        {0x105, 0, 4, 8, "cross", 127, 0},      {0x202, 3, 7, 8, "mask", 223, 3},
        {0x200, 7, 4, 8, "mask", 128, 7},       {0x201, 9, 4, 8, "mask", 127, 0},
        {0x202, 65535, 0, 8, "mask", 0, 0},     {0x302, 5, 7, 8, "alphamask", 191, 5},
        {0x300, 2, 7, 8, "alphamask", -191, 2}, {0x302, 0, 0, 8, "alphamask", -255, 0},
        {0x300, 0, 0, 8, "alphamask", 255, 0},  {0x301, 8, 4, 8, "alphamask", 0, 0},
    };
    // With 7 of 8 left the level is 7 * 255 / 8 = 223, or 255 - 223 = 32 for variant 0. The alpha
    // mask fade uses 7 * 510 / 8 = 446, giving 446 - 255 = 191 and, for variant 0, -191. A
    // duration of 0 counts as the last frame.
    for (const Row& r : rows) {
        g_fades.clear();
        Draw(r.word, r.dir, r.rem, r.dur);
        ASSERT_EQ(g_fades.size(), 1u) << std::hex << r.word;
        const FadeCall& c = g_fades[0];
        EXPECT_EQ(c.kind, r.kind) << std::hex << r.word;
        EXPECT_EQ(c.level, r.level) << std::hex << r.word << std::dec << " rem " << r.rem;
        EXPECT_EQ(c.dst, nullptr);
        EXPECT_EQ(c.first, GetSystemDisplaySurface(2));
        EXPECT_EQ(c.second, GetSystemDisplaySurface(3));
        EXPECT_TRUE(c.rect.left == 100 && c.rect.top == 50 && c.rect.right == 540 && c.rect.bottom == 430);
        if (std::string(r.kind) != "cross") {
            EXPECT_EQ(c.mask, GetTransitionMask(r.mask)) << std::hex << r.word;
        }
        EXPECT_EQ(BackPixel(0, 0), 0u);  // nothing else is drawn
    }
    // An inverted view leaves nothing to mix.
    SetView(540, 430, 100, 50);
    g_fades.clear();
    Draw(0x102, 0, 4, 8);
    EXPECT_TRUE(g_fades.empty());
}

TEST_F(TransitionTest, PlayModeAfterTheLastFrame) {
    for (uint16_t type : {0x100, 0x500, 0x400, 0xC00})
        for (uint16_t v : {0, 1, 2, 3, 5}) {
            // Set again for each variant, because the last frame of the previous one has left
            // another mode behind.
            GetPlayData()->dwPlayMode = PLAYMODE_TRANSITION;
            Draw(type | v, 0, 1, 8);
            EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_TRANSITION) << std::hex << (type | v);
            Draw(type | v, 0, 0, 8);
            // Only variant 1 leads to scene preparation; the others, including the out-of-range 5,
            // return to normal play.
            EXPECT_EQ(GetPlayData()->dwPlayMode, v == 1 ? PLAYMODE_SCENEPREP : PLAYMODE_NORMAL) << std::hex << (type | v);
        }
}

// An empty work in mode 1 (a game loaded mid-transition) ends the transition; in mode 2 (after a
// disappear variant) the last frame stays.
TEST_F(TransitionTest, AnEmptyWorkEndsAnUnfinishedTransitionAndPresentsNothing) {
    TRANSWORK empty{};
    // With this fault set a present would fail, which is how the check of g_lastExit below can
    // tell that none took place.
    DisplayGetFaults().nPresentFail = 1;
    GetPlayData()->dwPlayMode = PLAYMODE_SCENEPREP;
    DrawScreenTransition(&empty);
    DrawScreenTransition(nullptr);
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_SCENEPREP);
    GetPlayData()->dwPlayMode = PLAYMODE_TRANSITION;
    DrawScreenTransition(&empty);
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_NORMAL);
    EXPECT_EQ(g_lastExit, 0);  // nothing was presented
    DisplayGetFaults().nPresentFail = 0;
}

TEST_F(TransitionTest, ALostBackBufferDrawsAndPresentsNothing) {
    // Leaves a known picture in the back buffer, so that the comparison at the end would show a
    // draw that went ahead in spite of the loss.
    Draw(0x600, 3, 4, 8);
    const uint32_t before = BackPixel(10, 10);
    DisplayGetFaults().nPresentFail = 1;
    SurfaceSetLostForTest(g_lpDDSBack, true);
    Draw(0x800, 0, 4, 8);
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_TRANSITION);
    Draw(0x101, 0, 0, 8);  // the last frame still sets the mode that follows
    EXPECT_EQ(GetPlayData()->dwPlayMode, PLAYMODE_SCENEPREP);
    SurfaceSetLostForTest(g_lpDDSBack, false);
    EXPECT_EQ(BackPixel(10, 10), before);
    EXPECT_EQ(g_lastExit, 0);
    DisplayGetFaults().nPresentFail = 0;
}

TEST_F(TransitionTest, AFailedPresentEndsTheProgram) {
    // The result hook hands the code back without a message box, so the failed present reaches the
    // transition, whose exit with -1 is what the test sees.
    static const DXGAPPHOOKS passing = {[] { return 0; }, [] { return 0; }, [] { return 0; }, [] { return 0; },
                                        [](HRESULT32 hr, const char*) { return hr; },
                                        [](uint32_t) -> DisplaySurface* { return nullptr; }};
    Dxg_SetAppHooks(&passing);
    DisplayGetFaults().nPresentFail = 1;
    Draw(0x600, 3, 4, 8);
    EXPECT_EQ(g_lastExit, -1);
}

// Every remaining value of every kind and direction stays inside the surfaces: no blit is refused.
TEST_F(TransitionTest, NoRemainingValueMakesAnInvalidRectangle) {
    // 37 divides none of the distances 240, 320, 480 and 640, so the rounding of the quotients
    // gets exercised along with directions that no kind knows.
    for (uint16_t word : DrawnWords())
        for (uint16_t dir : {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFF})
            for (int rem = 0; rem <= 37; ++rem) Draw(word, dir, rem, 37);
    // The largest 16-bit signed duration: 32766 * 640 is about 21 million, which still fits a
    // 32-bit product.
    Draw(0x502, 0, 32767, 32767);
    Draw(0x603, 5, 32766, 32767);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(g_lastExit, 0);
}

}  // namespace
