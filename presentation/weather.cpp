/*
 * Runs falling rain, snow and petals and a pulsing glare as actions. On each call ActWeather
 * readies the pictures, then either draws the glare itself or counts down three emitters, whose
 * expiry makes SpawnParticle create a particle action with a random path. ActParticle then moves
 * that particle along its path until its frames run out. Both pass a counter to
 * GetWeatherAnimFrame, which turns an animation id into a placed frame that DrawWeatherFrame puts
 * on the screen. Emitter and glare counters are globals, while a particle keeps its own counter,
 * so particles of one kind animate independently.
 */
#include "presentation/weather.h"

#include <cstdlib>

#include "display/pixel_format.h"
#include "display/tile_pool.h"
#include "foundation/random.h"
#include "presentation/action.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"
#include "presentation/textured_quads.h"

namespace {

// Source x, y, w, h of a frame and its destination dx, dy, w, h.
constexpr WEATHERFRAME F(uint8_t a, int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t dx, int16_t dy, int16_t w,
                         int16_t h) {
    return WEATHERFRAME{0, a, 0, sx, sy, sw, sh, dx, dy, w, h};
}

// The 16x16 source is stretched on drawing, here to 32x80, and the three rain tables shrink and
// fade together: alpha 128, 112 and 96.
constexpr WEATHERFRAME kRain0[] = {F(128, 64, 16, 16, 16, 0, 0, 32, 80)};
constexpr WEATHERFRAME kRain1[] = {F(112, 80, 16, 16, 16, 0, 0, 24, 64)};
constexpr WEATHERFRAME kRain2[] = {F(96, 96, 16, 16, 16, 0, 0, 16, 48)};
// All eight frames show the same source; just the x offset changes (0, 1, 3, 5, 6, 5, 3, 1), so
// the flake sways sideways while its particle falls.
constexpr WEATHERFRAME kSnow0[] = {F(230, 0, 32, 16, 16, 0, 0, 16, 16), F(230, 0, 32, 16, 16, 1, 0, 16, 16),
                                   F(230, 0, 32, 16, 16, 3, 0, 16, 16), F(230, 0, 32, 16, 16, 5, 0, 16, 16),
                                   F(230, 0, 32, 16, 16, 6, 0, 16, 16), F(230, 0, 32, 16, 16, 5, 0, 16, 16),
                                   F(230, 0, 32, 16, 16, 3, 0, 16, 16), F(230, 0, 32, 16, 16, 1, 0, 16, 16)};
constexpr WEATHERFRAME kSnow1[] = {F(230, 16, 32, 16, 16, 0, 0, 16, 16), F(230, 16, 32, 16, 16, 1, 0, 16, 16),
                                   F(230, 16, 32, 16, 16, 2, 0, 16, 16), F(230, 16, 32, 16, 16, 3, 0, 16, 16),
                                   F(230, 16, 32, 16, 16, 3, 0, 16, 16), F(230, 16, 32, 16, 16, 2, 0, 16, 16),
                                   F(230, 16, 32, 16, 16, 1, 0, 16, 16), F(230, 16, 32, 16, 16, 0, 0, 16, 16)};
// This table has seven frames, so it must be paired with kSeq7; kSeq8 would ask for frame 7, which
// GetWeatherAnimFrame rejects.
constexpr WEATHERFRAME kSnow2[] = {F(255, 32, 32, 16, 16, 0, 0, 16, 16), F(255, 32, 32, 16, 16, 1, 0, 16, 16),
                                   F(255, 32, 32, 16, 16, 2, 0, 16, 16), F(255, 32, 32, 16, 16, 3, 0, 16, 16),
                                   F(255, 32, 32, 16, 16, 2, 0, 16, 16), F(255, 32, 32, 16, 16, 1, 0, 16, 16),
                                   F(255, 32, 32, 16, 16, 0, 0, 16, 16)};
// Here the motion is in the picture: the source steps 24 pixels per frame through a row of eight
// images, and the offset stays 0.
constexpr WEATHERFRAME kPetal0[] = {F(230, 0, 0, 24, 16, 0, 0, 24, 16),   F(230, 24, 0, 24, 16, 0, 0, 24, 16),
                                    F(230, 48, 0, 24, 16, 0, 0, 24, 16),  F(230, 72, 0, 24, 16, 0, 0, 24, 16),
                                    F(230, 96, 0, 24, 16, 0, 0, 24, 16),  F(230, 120, 0, 24, 16, 0, 0, 24, 16),
                                    F(230, 144, 0, 24, 16, 0, 0, 24, 16), F(230, 168, 0, 24, 16, 0, 0, 24, 16)};
constexpr WEATHERFRAME kPetal1[] = {F(230, 0, 16, 8, 8, 0, 0, 8, 8),  F(230, 8, 16, 8, 8, 0, 0, 8, 8),
                                    F(230, 16, 16, 8, 8, 0, 0, 8, 8), F(230, 24, 16, 8, 8, 0, 0, 8, 8),
                                    F(230, 32, 16, 8, 8, 0, 0, 8, 8), F(230, 40, 16, 8, 8, 0, 0, 8, 8),
                                    F(230, 48, 16, 8, 8, 0, 0, 8, 8), F(230, 56, 16, 8, 8, 0, 0, 8, 8)};
constexpr WEATHERFRAME kPetal2[] = {F(230, 0, 24, 8, 8, 0, 0, 8, 8),  F(230, 8, 24, 8, 8, 0, 0, 8, 8),
                                    F(230, 16, 24, 8, 8, 0, 0, 8, 8), F(230, 24, 24, 8, 8, 0, 0, 8, 8),
                                    F(230, 32, 24, 8, 8, 0, 0, 8, 8), F(230, 40, 24, 8, 8, 0, 0, 8, 8),
                                    F(230, 48, 24, 8, 8, 0, 0, 8, 8), F(230, 56, 24, 8, 8, 0, 0, 8, 8)};
// Alpha alone changes over the ten frames. kGlareDown holds the same values in reverse, so when
// both play in step one layer fades in as the other fades out: 10 with 190 at frame 0, 190 with 10
// at frame 9.
constexpr WEATHERFRAME kGlareUp[] = {F(10, 0, 0, 256, 256, 0, 0, 256, 256),  F(20, 0, 0, 256, 256, 0, 0, 256, 256),
                                     F(40, 0, 0, 256, 256, 0, 0, 256, 256),  F(60, 0, 0, 256, 256, 0, 0, 256, 256),
                                     F(80, 0, 0, 256, 256, 0, 0, 256, 256),  F(100, 0, 0, 256, 256, 0, 0, 256, 256),
                                     F(120, 0, 0, 256, 256, 0, 0, 256, 256), F(140, 0, 0, 256, 256, 0, 0, 256, 256),
                                     F(160, 0, 0, 256, 256, 0, 0, 256, 256), F(190, 0, 0, 256, 256, 0, 0, 256, 256)};
constexpr WEATHERFRAME kGlareDown[] = {F(190, 0, 0, 256, 256, 0, 0, 256, 256), F(160, 0, 0, 256, 256, 0, 0, 256, 256),
                                       F(140, 0, 0, 256, 256, 0, 0, 256, 256), F(120, 0, 0, 256, 256, 0, 0, 256, 256),
                                       F(100, 0, 0, 256, 256, 0, 0, 256, 256), F(80, 0, 0, 256, 256, 0, 0, 256, 256),
                                       F(60, 0, 0, 256, 256, 0, 0, 256, 256),  F(40, 0, 0, 256, 256, 0, 0, 256, 256),
                                       F(20, 0, 0, 256, 256, 0, 0, 256, 256),  F(10, 0, 0, 256, 256, 0, 0, 256, 256)};

// Entries are {frame, duration in calls}. A sequence of one entry still cycles its counter through
// 0 to 5 while showing frame 0.
constexpr WEATHERSEQ kSeq1[] = {{0, 6}};
constexpr WEATHERSEQ kSeq7[] = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}};
constexpr WEATHERSEQ kSeq8[] = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}};
// The glare rises through its ten frames and falls back.
constexpr WEATHERSEQ kSeqGlare[] = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}, {8, 6},
                                    {9, 6}, {8, 6}, {7, 6}, {6, 6}, {5, 6}, {4, 6}, {3, 6}, {2, 6}, {1, 6}};

// Takes the length from the array type, so the counts stored in a table row follow the arrays when
// frames are added or removed.
template <std::size_t N>
constexpr uint32_t Count(const WEATHERFRAME (&)[N]) { return N; }
template <std::size_t N>
constexpr uint32_t Count(const WEATHERSEQ (&)[N]) { return N; }

// The lookup behind the getters below: null for an unknown id, which they turn into 0 or nullptr.
const WEATHERANIM* Row(uint16_t id) {
    const uint32_t i = GetWeatherAnimIndex(id);
    return i < WEATHERANIM_COUNT ? &g_WeatherAnims[i] : nullptr;
}

}  // namespace

// Takes the arrays by name so that Count can still see their sizes; a pointer passed here would
// not compile.
#define WEATHER_ROW(id, pic, slot, flags, frames, seq) \
    {id, pic, slot, flags, frames, seq, Count(frames), Count(seq)}
// For the falling kinds the low byte of the id goes with the slot: 0 is 109, 1 is 29, 2 is 3. The
// two glare rows set flag bit 0, which makes them additive and keeps them on the sprite path in
// DrawWeatherFrame.
const WEATHERANIM g_WeatherAnims[WEATHERANIM_COUNT] = {
    WEATHER_ROW(0x000, 4, 109, 0, kRain0, kSeq1),     WEATHER_ROW(0x001, 4, 29, 0, kRain1, kSeq1),
    WEATHER_ROW(0x002, 4, 3, 0, kRain2, kSeq1),       WEATHER_ROW(0x100, 4, 109, 0, kSnow0, kSeq8),
    WEATHER_ROW(0x101, 4, 29, 0, kSnow1, kSeq8),      WEATHER_ROW(0x102, 4, 3, 0, kSnow2, kSeq7),
    WEATHER_ROW(0x200, 4, 109, 0, kPetal0, kSeq8),    WEATHER_ROW(0x201, 4, 29, 0, kPetal1, kSeq8),
    WEATHER_ROW(0x202, 4, 3, 0, kPetal2, kSeq8),      WEATHER_ROW(0x300, 5, 109, 1, kGlareUp, kSeqGlare),
    WEATHER_ROW(0x301, 6, 109, 1, kGlareDown, kSeqGlare),
};
#undef WEATHER_ROW

// Rows stand in groups of three that ActWeather addresses by position (0, 3 and 6), so the order
// of rows matters. Paths run from y -32 to 512; rain takes about 12 frames for that, the others
// 480 to 960.
const int16_t g_ParticleKinds[PARTICLE_KIND_COUNT][12] = {
    {0x000, 0, -80, -32, 640, 512, 12, 3, 120, 60, 20, 10},   {0x001, 0, -80, -32, 640, 512, 18, 3, 80, 60, 20, 10},
    {0x002, 0, -80, -32, 640, 512, 24, 3, 40, 60, 20, 10},    {0x100, 0, -80, -32, 640, 512, 480, 60, 120, 30, 40, 10},
    {0x101, 0, -80, -32, 640, 512, 720, 60, 80, 30, 40, 10},  {0x102, 0, -80, -32, 640, 512, 960, 60, 40, 30, 40, 10},
    {0x200, 0, -80, -32, 640, 512, 480, 60, 120, 30, 40, 10}, {0x201, 0, -80, -32, 640, 512, 720, 60, 80, 30, 40, 10},
    {0x202, 0, -80, -32, 640, 512, 960, 60, 40, 30, 40, 10},
};

// Zero at program start, so an emitter spawns on the first call that reaches it.
uint16_t g_awParticleEmitter[PARTICLE_KIND_COUNT];
uint16_t g_awGlareCounter[2];

// Linear search; an unknown id gives WEATHERANIM_COUNT, one past the last row, so check the result
// before indexing.
uint32_t GetWeatherAnimIndex(uint16_t wId) {
    uint32_t i = 0;
    while (i < WEATHERANIM_COUNT && g_WeatherAnims[i].wId != wId) ++i;
    return i;
}
// A 0 from these getters can also be a real value, as with the flags of the falling kinds, so it
// does not prove that the id is unknown.
uint32_t GetWeatherAnimSlot(uint16_t wId) { return Row(wId) ? Row(wId)->bySlot : 0; }
uint32_t GetWeatherAnimPicture(uint16_t wId) { return Row(wId) ? Row(wId)->byPicture : 0; }
uint32_t GetWeatherAnimFlags(uint16_t wId) { return Row(wId) ? Row(wId)->dwFlags : 0; }
const WEATHERFRAME* GetWeatherAnimFrames(uint16_t wId) { return Row(wId) ? Row(wId)->lpFrames : nullptr; }
const WEATHERSEQ* GetWeatherAnimSequence(uint16_t wId) { return Row(wId) ? Row(wId)->lpSequence : nullptr; }
uint32_t GetWeatherAnimFrameCount(uint16_t wId) { return Row(wId) ? Row(wId)->dwFrameCount : 0; }
uint32_t GetWeatherAnimSequenceLength(uint16_t wId) { return Row(wId) ? Row(wId)->dwSequenceLength : 0; }

// The counter counts calls, not frames. With kSeq8 the total is 48: counter 13 loses 6 twice,
// leaving 1, which lies inside entry 2, and the counter becomes 14. At 47 entry 7 is shown and the
// counter returns to 0.
int GetWeatherAnimFrame(uint16_t wId, uint16_t* lpCounter, WEATHERDRAW* lpOut, int32_t x, int32_t y) {
    const WEATHERANIM* a = Row(wId);
    if (!a || !lpCounter || !lpOut) return 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < a->dwSequenceLength; ++i) total += a->lpSequence[i].wDuration;
    const uint32_t counter = *lpCounter;
    // A counter at or past the total is treated as 0 and also stored as 0, so a stale value
    // restarts the sequence instead of running off its end.
    uint32_t t = counter < total ? counter : 0;
    *lpCounter = static_cast<uint16_t>(counter + 1 >= total ? 0 : counter + 1);
    const WEATHERSEQ* entry = nullptr;
    for (uint32_t i = 0; i < a->dwSequenceLength; ++i) {
        if (t < a->lpSequence[i].wDuration) {
            entry = &a->lpSequence[i];
            break;
        }
        t -= a->lpSequence[i].wDuration;
    }
    // No entry is found when the sequence is empty or all its durations are 0. The counter has
    // been written by then, but lpOut is still untouched.
    if (!entry || entry->wFrame >= a->dwFrameCount) return 0;
    const WEATHERFRAME& f = a->lpFrames[entry->wFrame];
    // The source is stored as edges and the destination as position and size; DrawWeatherFrame
    // converts each to the form its two drawing calls take.
    lpOut->nSrcLeft = f.nSrcX;
    lpOut->nSrcTop = f.nSrcY;
    lpOut->nSrcRight = f.nSrcX + f.nSrcWidth;
    lpOut->nSrcBottom = f.nSrcY + f.nSrcHeight;
    lpOut->nX = x + f.nDx;
    lpOut->nY = y + f.nDy;
    lpOut->nWidth = f.nWidth;
    lpOut->nHeight = f.nHeight;
    lpOut->byAlpha = f.byAlpha;
    lpOut->byPicture = a->byPicture;
    lpOut->bySlot = a->bySlot;
    lpOut->bAdditive = (a->dwFlags & 1) ? 1 : 0;
    return 1;
}

// A sprite in software drawing or when additive; otherwise a quad on the built-in picture's
// texture, and the sprite after all when that picture has no texture now.
void DrawWeatherFrame(const WEATHERDRAW* f) {
    if (!f) return;
    if (!g_bSoftwareDraw && !f->bAdditive) {
        const DisplayRect src{f->nSrcLeft, f->nSrcTop, f->nSrcRight, f->nSrcBottom};
        // The right and bottom edges are added in 64 bits because a position near the int32 limit
        // plus the size would overflow a signed addition.
        const DisplayRect dst{f->nX, f->nY, static_cast<int32_t>(int64_t{f->nX} + f->nWidth),
                              static_cast<int32_t>(int64_t{f->nY} + f->nHeight)};
        if (AddWeatherFrameQuad(f->byPicture, src, dst, f->byAlpha, f->bySlot)) return;
    }
    AddSpritePrim(f->bySlot, (PICPOOL_SYSTEM << 24) + f->byPicture, f->nX, f->nY, f->nWidth, f->nHeight, f->nSrcLeft,
                  f->nSrcTop, f->nSrcRight - f->nSrcLeft, f->nSrcBottom - f->nSrcTop, f->byAlpha, 0, 0, f->bAdditive, 0);
}

int32_t RandomSpread(int32_t a) {
    if (a == 0) return 0;
    // Widened before taking the absolute value, since the magnitude of the lowest int32 does not
    // fit in 32 bits. For a = 10 there are 21 outcomes: a draw of 0 gives -10, and a draw of 32767
    // gives 20 - 10 = 10.
    const int64_t m = std::llabs(int64_t{a});
    return static_cast<int32_t>(int64_t{DrawRandom()} * (2 * m + 1) / 32768 - m);
}

// All random draws and the new countdown come before the action is created. If creation fails, the
// emitter therefore still waits a full interval instead of trying again on the next call.
void SpawnParticle(uint16_t* lpCountdown, uint32_t dwKind) {
    if (!lpCountdown || dwKind >= PARTICLE_KIND_COUNT) return;
    const int16_t* k = g_ParticleKinds[dwKind];
    // Uniform over both ends of the range: -80 to 640 is 721 values, and a draw of 16384 gives
    // 360, so x = 280. With the rain row's drift of 120 and jitter of 60 the end then lies between
    // 340 and 460.
    const int32_t x = k[2] + DrawRandom() * (k[4] - k[2] + 1) / 32768;
    const int32_t endX = x + k[8] + RandomSpread(k[9]);
    const int32_t frames = k[6] + RandomSpread(k[7]);
    *lpCountdown = static_cast<uint16_t>(k[10] + RandomSpread(k[11]));
    auto* p = reinterpret_cast<ACTPARTICLE*>(CreateAction(ACTST_PARTICLE));
    if (!p) return;
    p->wUnused = 0;
    p->wAnimation = static_cast<uint16_t>(k[0]);
    p->nStartX = static_cast<int16_t>(x);
    p->nStartY = k[3];
    p->nEndX = static_cast<int16_t>(endX);
    p->nEndY = k[5];
    // Both start equal; ActParticle measures progress as total minus remaining.
    p->wTotal = p->wRemaining = static_cast<uint16_t>(frames);
    p->wCounter = 0;
}

void ActWeather(ACTWALK* lpWalk) {
    auto* w = reinterpret_cast<ACTWEATHER*>(lpWalk->lpCurrent);
    // The weather pictures are made ready and, on the textured path, cut into tiles.
    for (uint32_t i = 4; i <= 6; ++i) {
        // The tile list is checked before splitting, so a picture that already has tiles is not
        // cut again on later calls.
        PICTURE_SLOT* slot = GetPictureSlot((PICPOOL_SYSTEM << 24) + i);
        AcquireSystemPicture(slot, i, 0);
        if (!g_bSoftwareDraw && slot && slot->base && !slot->tiles.next) SplitSurfaceIntoTiles(slot->base, &slot->tiles, 256);
    }
    uint32_t first = 0;
    switch (w->wKind) {
    // The return must follow at once, because the record behind w has just been deleted.
    case 512:
        // The weather stops: this action and every other weather action go; particles fall on.
        DeleteCurrentAction(lpWalk);
        DeleteAction(ACTST_WEATHER);
        return;
    // The kinds choose the first of three consecutive rows of g_ParticleKinds: 513 the rain, 514
    // the snow, 516 the petals.
    case 513: first = 0; break;
    case 514: first = 3; break;
    case 516: first = 6; break;
    case 515: {
        if (w->wGlareA == 0) {
            w->wGlareA = static_cast<uint16_t>(GetWeatherAnimSequenceLength(0x300));
            w->wGlareB = 0;
        }
        WEATHERDRAW f;
        // Both layers are drawn at the same place, covering x 384 to 640, and their counters
        // advance together. That lockstep produces the cross-fade; a full cycle is 18 entries of 6
        // calls, 108 in all.
        if (GetWeatherAnimFrame(0x300, &g_awGlareCounter[0], &f, 384, 0)) DrawWeatherFrame(&f);
        if (GetWeatherAnimFrame(0x301, &g_awGlareCounter[1], &f, 384, 0)) DrawWeatherFrame(&f);
        return;
    }
    default: return;
    }
    for (uint32_t k = first; k < first + 3; ++k) {
        // A countdown of 20 takes 20 calls to reach 0 and the spawn comes on the next one. While
        // an ACTST_STAFFROLL action exists, an expired emitter stays at 0 and spawns as soon as
        // that action is gone.
        if (g_awParticleEmitter[k] != 0) --g_awParticleEmitter[k];
        else if (!FindAction(ACTST_STAFFROLL)) SpawnParticle(&g_awParticleEmitter[k], k);
    }
}

void ActParticle(ACTWALK* lpWalk) {
    auto* p = reinterpret_cast<ACTPARTICLE*>(lpWalk->lpCurrent);
    // The check precedes the decrement, so a particle of 12 frames is drawn 12 times, the last
    // time exactly at its end point, and is deleted on the 13th call.
    if (p->wRemaining == 0) {
        DeleteCurrentAction(lpWalk);
        return;
    }
    --p->wRemaining;
    // In 64 bits, narrowed to 16 as the view tween does: a restored record may hold more frames
    // remaining than in total.
    auto at = [p](int64_t from, int64_t to) -> int32_t {
        // Without a total there is nothing to divide by, so the particle is placed at its end.
        if (p->wTotal == 0) return static_cast<int16_t>(to);
        // Weighted average of both ends. For y from -32 to 512 with 11 of 12 frames remaining:
        // (512 * 1 + 11 * -32) / 12 = 13.
        const int64_t v = (to * (int64_t{p->wTotal} - p->wRemaining) + int64_t{p->wRemaining} * from) / p->wTotal;
        return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
    };
    WEATHERDRAW f;
    // An unknown animation id draws nothing, yet the particle keeps counting down and still
    // removes itself.
    if (GetWeatherAnimFrame(p->wAnimation, &p->wCounter, &f, at(p->nStartX, p->nEndX), at(p->nStartY, p->nEndY)))
        DrawWeatherFrame(&f);
}
