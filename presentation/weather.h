// The weather on the screen: the built-in animation table of the falling sprites and the glare,
// the particle kinds with their emitters, the weather action that runs them and the particles.
#pragma once

#include <cstdint>

struct ACTWALK;

#pragma pack(push, 1)
struct WEATHERFRAME {
    uint16_t wUnused;
    uint8_t byAlpha;
    uint8_t byUnused;
    int16_t nSrcX, nSrcY, nSrcWidth, nSrcHeight;
    int16_t nDx, nDy, nWidth, nHeight;
};
static_assert(sizeof(WEATHERFRAME) == 20);
struct WEATHERSEQ {
    uint16_t wFrame;
    uint16_t wDuration;
};
#pragma pack(pop)

// Constant data of the program, never stored.
struct WEATHERANIM {
    uint16_t wId;
    uint8_t byPicture;  // system picture number
    uint8_t bySlot;     // ordering-table slot
    uint32_t dwFlags;   // bit 0: additive
    const WEATHERFRAME* lpFrames;
    const WEATHERSEQ* lpSequence;
    uint32_t dwFrameCount;
    uint32_t dwSequenceLength;
};
inline constexpr uint32_t WEATHERANIM_COUNT = 11;
extern const WEATHERANIM g_WeatherAnims[WEATHERANIM_COUNT];

// One particle kind: {animation id, 0, x min, start y, x max, end y, frames, frames jitter, drift,
// drift jitter, interval, interval jitter}.
inline constexpr uint32_t PARTICLE_KIND_COUNT = 9;
extern const int16_t g_ParticleKinds[PARTICLE_KIND_COUNT][12];
// The emitters' countdowns (one per particle kind) and the glare's two animation counters.
extern uint16_t g_awParticleEmitter[PARTICLE_KIND_COUNT];
extern uint16_t g_awGlareCounter[2];

// A frame ready to draw.
struct WEATHERDRAW {
    int32_t nSrcLeft, nSrcTop, nSrcRight, nSrcBottom;
    int32_t nX, nY, nWidth, nHeight;
    uint8_t byAlpha;
    uint8_t byPicture, bySlot;
    uint8_t bAdditive;
};

// Row 0-10 for a known id, 11 for any other.
uint32_t GetWeatherAnimIndex(uint16_t wId);
uint32_t GetWeatherAnimSlot(uint16_t wId);
uint32_t GetWeatherAnimPicture(uint16_t wId);
uint32_t GetWeatherAnimFlags(uint16_t wId);
const WEATHERFRAME* GetWeatherAnimFrames(uint16_t wId);
const WEATHERSEQ* GetWeatherAnimSequence(uint16_t wId);
uint32_t GetWeatherAnimFrameCount(uint16_t wId);
uint32_t GetWeatherAnimSequenceLength(uint16_t wId);
// The frame the counter points at, placed at (x, y); the counter advances (back to 0 at the end of
// the sequence). 1 when a frame was produced.
int GetWeatherAnimFrame(uint16_t wId, uint16_t* lpCounter, WEATHERDRAW* lpOut, int32_t x, int32_t y);
void DrawWeatherFrame(const WEATHERDRAW* lpFrame);
// A value from -|a| to |a| from the game's generator; 0 for 0, without a draw.
int32_t RandomSpread(int32_t a);
// One new particle of a kind; the emitter's countdown starts again.
void SpawnParticle(uint16_t* lpCountdown, uint32_t dwKind);

void ActWeather(ACTWALK* lpWalk);
void ActParticle(ACTWALK* lpWalk);
