// The software pixel effects: blends and fades of two images, the grey, sepia and silhouette copies
// of pictures, and the in-place screen filters. Each effect has one routine per depth (16, 24, 32
// bits per pixel); a selector picks the routine for the back buffer's depth into g_EffectRoutines
// and a dispatcher of the effect's name calls it. The routines read the pixel-format globals and
// leave alone any surface whose bit count is not the display's.
#pragma once

#include <cstdint>

#include "display/dxg.h"

// Blends: the source rectangle (NULL: the whole source) onto the destination at the top-left of
// the destination rectangle (NULL: the origin), at a level 0..255.
using EFFBLENDFN = void (*)(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                            const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwLevel);
// Cross-fade: the rectangle of the destination (NULL: the back buffer) becomes a mixture of the
// same rectangle of the two pictures.
using EFFCROSSFADEFN = void (*)(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                                DisplaySurface* lpSecond, uint32_t dwLevel);
// The rule fades with a 64x64 byte mask tiled over the surface.
using EFFALPHAMASKFADEFN = void (*)(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                                    DisplaySurface* lpSecond, int32_t nLevel, const uint8_t* lpMask);
using EFFMASKFADEFN = void (*)(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                               DisplaySurface* lpSecond, uint32_t dwLevel, const uint8_t* lpMask);
// Variant copies: the source rectangle into the destination (NULL: the back buffer).
using EFFCOPYFN = void (*)(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                           const DisplayRect* lpSrcRect, uint32_t dwFlags);
using EFFSILHOUETTEFN = void (*)(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                                 const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwColour);
// Filters in place.
using EFFFILTERFN = void (*)(DisplaySurface* lpSurface, const DisplayRect* lpRect);

// The fourteen routines chosen for the pixel format, in this order.
struct EFFECTROUTINES {
    EFFBLENDFN lpfnAddBlend;
    EFFBLENDFN lpfnAlphaBlend;
    EFFCROSSFADEFN lpfnCrossFade;
    EFFALPHAMASKFADEFN lpfnAlphaMaskFade;
    EFFMASKFADEFN lpfnMaskFade;
    EFFCOPYFN lpfnMonoCopy;
    EFFCOPYFN lpfnSepiaCopy;
    EFFSILHOUETTEFN lpfnSilhouetteCopy;
    EFFFILTERFN lpfnNoise;
    EFFFILTERFN lpfnDarken;
    EFFFILTERFN lpfnMono;
    EFFFILTERFN lpfnNegative;
    EFFFILTERFN lpfnSepia;
    EFFFILTERFN lpfnTV;
};
extern EFFECTROUTINES g_EffectRoutines;
// Every pointer back to the routine that does nothing (also the start value).
void Eff_ResetRoutines();

// Dispatchers.
void Eff_AddBlend(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                  const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwLevel);
void Eff_AlphaBlend(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                    const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwLevel);
void Eff_CrossFade(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst, DisplaySurface* lpSecond,
                   uint32_t dwLevel);
void Eff_AlphaMaskFade(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                       DisplaySurface* lpSecond, int32_t nLevel, const uint8_t* lpMask);
void Eff_MaskFade(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst, DisplaySurface* lpSecond,
                  uint32_t dwLevel, const uint8_t* lpMask);
void Eff_MonoCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                  const DisplayRect* lpSrcRect, uint32_t dwFlags);
void Eff_SepiaCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                   const DisplayRect* lpSrcRect, uint32_t dwFlags);
void Eff_SilhouetteCopy(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                        const DisplayRect* lpSrcRect, uint32_t dwFlags, uint32_t dwColour);
void Eff_Noise(DisplaySurface* lpSurface, const DisplayRect* lpRect);
void Eff_Darken(DisplaySurface* lpSurface, const DisplayRect* lpRect);
void Eff_Mono(DisplaySurface* lpSurface, const DisplayRect* lpRect);
void Eff_Negative(DisplaySurface* lpSurface, const DisplayRect* lpRect);
void Eff_Sepia(DisplaySurface* lpSurface, const DisplayRect* lpRect);
void Eff_TV(DisplaySurface* lpSurface, const DisplayRect* lpRect);

// Selectors: 16, 24 or 32 bits set the effect's pointer; any other depth leaves it.
void Eff_SelectAddBlend(int nBitsPerPixel);
void Eff_SelectAlphaBlend(int nBitsPerPixel, int bMMX);
void Eff_SelectCrossFade(int nBitsPerPixel);
void Eff_SelectAlphaMaskFade(int nBitsPerPixel);
void Eff_SelectMaskFade(int nBitsPerPixel);
void Eff_SelectMonoCopy(int nBitsPerPixel);
void Eff_SelectSepiaCopy(int nBitsPerPixel);
void Eff_SelectSilhouetteCopy(int nBitsPerPixel);
void Eff_SelectNoise(int nBitsPerPixel);
void Eff_SelectDarken(int nBitsPerPixel);
void Eff_SelectMono(int nBitsPerPixel);
void Eff_SelectNegative(int nBitsPerPixel);
void Eff_SelectSepia(int nBitsPerPixel);
void Eff_SelectTV(int nBitsPerPixel);

// The routines of each depth.
#define EFF_DECLARE_BLEND(name)                                                                                    \
    void name(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc, const DisplayRect* lpSrcRect, \
              uint32_t dwFlags, uint32_t dwLevel)
EFF_DECLARE_BLEND(Eff_AddBlend16);
EFF_DECLARE_BLEND(Eff_AddBlend24);
EFF_DECLARE_BLEND(Eff_AddBlend32);
EFF_DECLARE_BLEND(Eff_AlphaBlend16);
EFF_DECLARE_BLEND(Eff_AlphaBlend24);
EFF_DECLARE_BLEND(Eff_AlphaBlend32);
EFF_DECLARE_BLEND(Eff_AlphaBlend32MMX);
#undef EFF_DECLARE_BLEND
#define EFF_DECLARE_CROSSFADE(name)                                                                             \
    void name(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst, DisplaySurface* lpSecond, \
              uint32_t dwLevel)
EFF_DECLARE_CROSSFADE(Eff_CrossFade16);
EFF_DECLARE_CROSSFADE(Eff_CrossFade24);
EFF_DECLARE_CROSSFADE(Eff_CrossFade32);
#undef EFF_DECLARE_CROSSFADE
#define EFF_DECLARE_ALPHAMASKFADE(name)                                                                         \
    void name(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst, DisplaySurface* lpSecond, \
              int32_t nLevel, const uint8_t* lpMask)
EFF_DECLARE_ALPHAMASKFADE(Eff_AlphaMaskFade16);
EFF_DECLARE_ALPHAMASKFADE(Eff_AlphaMaskFade24);
EFF_DECLARE_ALPHAMASKFADE(Eff_AlphaMaskFade32);
#undef EFF_DECLARE_ALPHAMASKFADE
#define EFF_DECLARE_MASKFADE(name)                                                                              \
    void name(DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst, DisplaySurface* lpSecond, \
              uint32_t dwLevel, const uint8_t* lpMask)
EFF_DECLARE_MASKFADE(Eff_MaskFade16);
EFF_DECLARE_MASKFADE(Eff_MaskFade24);
EFF_DECLARE_MASKFADE(Eff_MaskFade32);
#undef EFF_DECLARE_MASKFADE
#define EFF_DECLARE_COPY(name)                                                                                     \
    void name(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc, const DisplayRect* lpSrcRect, \
              uint32_t dwFlags)
EFF_DECLARE_COPY(Eff_MonoCopy16);
EFF_DECLARE_COPY(Eff_MonoCopy24);
EFF_DECLARE_COPY(Eff_MonoCopy32);
EFF_DECLARE_COPY(Eff_SepiaCopy16);
EFF_DECLARE_COPY(Eff_SepiaCopy24);
EFF_DECLARE_COPY(Eff_SepiaCopy32);
#undef EFF_DECLARE_COPY
#define EFF_DECLARE_SILHOUETTE(name)                                                                               \
    void name(DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc, const DisplayRect* lpSrcRect, \
              uint32_t dwFlags, uint32_t dwColour)
EFF_DECLARE_SILHOUETTE(Eff_SilhouetteCopy16);
EFF_DECLARE_SILHOUETTE(Eff_SilhouetteCopy24);
EFF_DECLARE_SILHOUETTE(Eff_SilhouetteCopy32);
#undef EFF_DECLARE_SILHOUETTE
#define EFF_DECLARE_FILTER(name) void name(DisplaySurface* lpSurface, const DisplayRect* lpRect)
EFF_DECLARE_FILTER(Eff_Mono16);
EFF_DECLARE_FILTER(Eff_Mono24);
EFF_DECLARE_FILTER(Eff_Mono32);
EFF_DECLARE_FILTER(Eff_Sepia16);
EFF_DECLARE_FILTER(Eff_Sepia24);
EFF_DECLARE_FILTER(Eff_Sepia32);
EFF_DECLARE_FILTER(Eff_Noise16);
EFF_DECLARE_FILTER(Eff_Noise24);
EFF_DECLARE_FILTER(Eff_Noise32);
EFF_DECLARE_FILTER(Eff_TV16);
EFF_DECLARE_FILTER(Eff_TV24);
EFF_DECLARE_FILTER(Eff_TV32);
EFF_DECLARE_FILTER(Eff_Negative16);
EFF_DECLARE_FILTER(Eff_Negative24);
EFF_DECLARE_FILTER(Eff_Negative32);
EFF_DECLARE_FILTER(Eff_Darken16);
EFF_DECLARE_FILTER(Eff_Darken24);
EFF_DECLARE_FILTER(Eff_Darken32);
#undef EFF_DECLARE_FILTER

// The grey and sepia pixel of every 16-bit value in the current format (an entry of 0 is stored
// as 1). Built only for 16 bits per pixel.
extern uint16_t g_MonoTable16[65536];
extern uint16_t g_SepiaTable16[65536];
void Eff_BuildMonoTable16(int nBitsPerPixel);
void Eff_BuildSepiaTable16(int nBitsPerPixel);

// The fixed noise table: 128 x 128 signed offsets, row-major.
inline constexpr int NOISE_TABLE_SIDE = 128;
const int8_t* Eff_GetNoiseTable();

// Test seam: the n-th next row buffer of a fade cannot be allocated (1 the very next, 0 cancels).
void Eff_FailRowBuffer(int n);
