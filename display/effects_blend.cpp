// The routine table, and the five effects that mix two images: the additive and alpha blends of
// translucent sprites, the cross-fade and the two rule fades.
#include <cstring>

#include "display/effects.h"
#include "display/effects_frame.h"
#include "display/effects_rows.h"
#include "display/pixel_format.h"

namespace {

// These empty routines have the exact signatures of the table's pointer types, so an effect with
// no routine selected can still be called and simply draws nothing.
void NoBlend(DisplaySurface*, const DisplayRect*, DisplaySurface*, const DisplayRect*, uint32_t, uint32_t) {}
void NoCrossFade(DisplaySurface*, const DisplayRect*, DisplaySurface*, DisplaySurface*, uint32_t) {}
void NoAlphaMaskFade(DisplaySurface*, const DisplayRect*, DisplaySurface*, DisplaySurface*, int32_t, const uint8_t*) {}
void NoMaskFade(DisplaySurface*, const DisplayRect*, DisplaySurface*, DisplaySurface*, uint32_t, const uint8_t*) {}
void NoCopy(DisplaySurface*, const DisplayRect*, DisplaySurface*, const DisplayRect*, uint32_t) {}
void NoSilhouette(DisplaySurface*, const DisplayRect*, DisplaySurface*, const DisplayRect*, uint32_t, uint32_t) {}
void NoFilter(DisplaySurface*, const DisplayRect*) {}

// Initialised by position, so the entries must follow the member order of EFFECTROUTINES; a member
// added or moved there needs the same change here.
constexpr EFFECTROUTINES kNoRoutines = {NoBlend,     NoBlend,      NoCrossFade, NoAlphaMaskFade, NoMaskFade,
                                        NoCopy,      NoCopy,       NoSilhouette, NoFilter,       NoFilter,
                                        NoFilter,    NoFilter,     NoFilter,     NoFilter};

// The row set of a depth: 0 for 16 bits, 1 for 32.
constexpr int Index(int depth) { return depth == 16 ? 0 : 1; }

// Shared body of the add and alpha blends: it picks a row routine, then EffPairFrame is given a
// callback that adds the level and pixel format to each row call. The mmx flag is looked at only
// when depth is not 24, and there it takes precedence over additive, so it must be passed only for
// an alpha blend at 32 bits.
void Blend(int depth, bool additive, bool mmx, DisplaySurface* dst, const DisplayRect* dr, DisplaySurface* src,
           const DisplayRect* sr, uint32_t flags, uint32_t level) {
    // Read once per call, so every row of one blend works with the same masks and shifts.
    const EFFFORMAT f = EffCurrentFormat();
    EFFROW_BLEND fn;
    // Depth 24 has to be tested first: Index() knows only two row sets and would map 24 to the
    // 32-bit one. The template argument 3 is the bytes per pixel.
    if (depth == 24) fn = additive ? EffPlainAddRow32Steps<3> : EffPlainAlphaRow32Steps<3>;
    else if (mmx) fn = EffRows().alphaMMX;
    else fn = additive ? EffRows().add[Index(depth)] : EffRows().alpha[Index(depth)];
    EffPairFrame(depth, dst, dr, src, sr, flags, true, [&](uint8_t* d, const uint8_t* s, uint32_t n) { fn(d, s, n, level, f); });
}

void CrossFade(int depth, DisplaySurface* dst, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t level) {
    const EFFROW_FADE fn = depth == 24 ? EffPlainCrossFadeRow<3> : EffRows().cross[Index(depth)];
    // An EFFFADEROW holds either a plain or a masked row routine, with the other left null. The
    // plain form fills the unsigned level and leaves the signed level 0 and the mask null;
    // MaskedFade does the reverse.
    EffFadeFrame(depth, dst, r, a, b, EFFFADEROW{fn, nullptr, level, 0, nullptr, EffCurrentFormat()});
}

// Shared body of both rule fades; alpha chooses between the two families of row routines. The
// level is signed and is passed on unchanged, so any limiting must happen in the caller.
void MaskedFade(int depth, bool alpha, DisplaySurface* dst, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b,
                int32_t level, const uint8_t* mask) {
    // Without a mask the fade does nothing and the destination keeps its pixels.
    if (!mask) return;
    EFFROW_MASKFADE fn;
    if (depth == 24) fn = alpha ? EffPlainAlphaMaskFadeRow<3> : EffPlainMaskFadeRow<3>;
    else fn = alpha ? EffRows().alphaMask[Index(depth)] : EffRows().mask[Index(depth)];
    EffFadeFrame(depth, dst, r, a, b, EFFFADEROW{nullptr, fn, 0, level, mask, EffCurrentFormat()});
}

// Limits before converting to signed, so huge values stay positive: 128 stays 128, 300 becomes
// 255, and 0xFFFFFFFF becomes 255 instead of -1.
int32_t LimitLevel(uint32_t level) { return static_cast<int32_t>(level > 255 ? 255 : level); }

}  // namespace

// Starts with the do-nothing routines, so the dispatchers can be called before any selector has
// run.
EFFECTROUTINES g_EffectRoutines = kNoRoutines;
// Selectors leave their pointer alone for an unsupported depth, so a routine chosen for an earlier
// depth stays in place unless the table is reset before selecting again.
void Eff_ResetRoutines() { g_EffectRoutines = kNoRoutines; }

// ---- dispatchers ----

void Eff_AddBlend(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl, uint32_t l) {
    // No null test is needed here or in the dispatchers below: the table starts filled and the
    // selectors store only real functions.
    g_EffectRoutines.lpfnAddBlend(d, dr, s, sr, fl, l);
}
void Eff_AlphaBlend(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl, uint32_t l) {
    g_EffectRoutines.lpfnAlphaBlend(d, dr, s, sr, fl, l);
}
void Eff_CrossFade(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t l) {
    g_EffectRoutines.lpfnCrossFade(d, r, a, b, l);
}
void Eff_AlphaMaskFade(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, int32_t l,
                       const uint8_t* m) {
    g_EffectRoutines.lpfnAlphaMaskFade(d, r, a, b, l, m);
}
void Eff_MaskFade(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t l, const uint8_t* m) {
    g_EffectRoutines.lpfnMaskFade(d, r, a, b, l, m);
}

// ---- the routines of each depth ----

#define EFF_BLEND_BODY(name, depth, additive, mmx)                                                                   \
    void name(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl, uint32_t l) { \
        Blend(depth, additive, mmx, d, dr, s, sr, fl, l);                                                            \
    }
// Each line defines a function with the depth and flags fixed, because the table's plain function
// pointers have no room for those extra arguments.
EFF_BLEND_BODY(Eff_AddBlend16, 16, true, false)
EFF_BLEND_BODY(Eff_AddBlend24, 24, true, false)
EFF_BLEND_BODY(Eff_AddBlend32, 32, true, false)
EFF_BLEND_BODY(Eff_AlphaBlend16, 16, false, false)
EFF_BLEND_BODY(Eff_AlphaBlend24, 24, false, false)
EFF_BLEND_BODY(Eff_AlphaBlend32, 32, false, false)
EFF_BLEND_BODY(Eff_AlphaBlend32MMX, 32, false, true)
#undef EFF_BLEND_BODY

void Eff_CrossFade16(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t l) { CrossFade(16, d, r, a, b, l); }
void Eff_CrossFade24(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t l) { CrossFade(24, d, r, a, b, l); }
void Eff_CrossFade32(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t l) { CrossFade(32, d, r, a, b, l); }

// Passes the signed level through as given, negative values included, whereas the plain mask fade
// further down limits its unsigned level to 255 first.
#define EFF_ALPHAMASK_BODY(name, depth)                                                                             \
    void name(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, int32_t l, const uint8_t* m) { \
        MaskedFade(depth, true, d, r, a, b, l, m);                                                                  \
    }
EFF_ALPHAMASK_BODY(Eff_AlphaMaskFade16, 16)
EFF_ALPHAMASK_BODY(Eff_AlphaMaskFade24, 24)
EFF_ALPHAMASK_BODY(Eff_AlphaMaskFade32, 32)
#undef EFF_ALPHAMASK_BODY
#define EFF_MASK_BODY(name, depth)                                                                                    \
    void name(DisplaySurface* d, const DisplayRect* r, DisplaySurface* a, DisplaySurface* b, uint32_t l, const uint8_t* m) { \
        MaskedFade(depth, false, d, r, a, b, LimitLevel(l), m);                                                       \
    }
EFF_MASK_BODY(Eff_MaskFade16, 16)
EFF_MASK_BODY(Eff_MaskFade24, 24)
EFF_MASK_BODY(Eff_MaskFade32, 32)
#undef EFF_MASK_BODY

// ---- selectors ----

#define EFF_SELECT3(member, base)                              \
    switch (nBitsPerPixel) {                                   \
    case 16: g_EffectRoutines.member = base##16; break;        \
    case 24: g_EffectRoutines.member = base##24; break;        \
    case 32: g_EffectRoutines.member = base##32; break;        \
    default: break;                                            \
    }
void Eff_SelectAddBlend(int nBitsPerPixel) { EFF_SELECT3(lpfnAddBlend, Eff_AddBlend) }
// The ordinary routine is stored first and then replaced only for 32 bits with bMMX set. So (32,
// 1) ends with Eff_AlphaBlend32MMX, while (16, 1) keeps Eff_AlphaBlend16. The processor is not
// checked here; the caller's flag decides.
void Eff_SelectAlphaBlend(int nBitsPerPixel, int bMMX) {
    EFF_SELECT3(lpfnAlphaBlend, Eff_AlphaBlend)
    if (nBitsPerPixel == 32 && bMMX) g_EffectRoutines.lpfnAlphaBlend = Eff_AlphaBlend32MMX;
}
// The macro pastes the depth onto the base name: 24 stores Eff_CrossFade24, while 8 matches no
// case and keeps the previous pointer.
void Eff_SelectCrossFade(int nBitsPerPixel) { EFF_SELECT3(lpfnCrossFade, Eff_CrossFade) }
void Eff_SelectAlphaMaskFade(int nBitsPerPixel) { EFF_SELECT3(lpfnAlphaMaskFade, Eff_AlphaMaskFade) }
void Eff_SelectMaskFade(int nBitsPerPixel) { EFF_SELECT3(lpfnMaskFade, Eff_MaskFade) }
void Eff_SelectMonoCopy(int nBitsPerPixel) { EFF_SELECT3(lpfnMonoCopy, Eff_MonoCopy) }
void Eff_SelectSepiaCopy(int nBitsPerPixel) { EFF_SELECT3(lpfnSepiaCopy, Eff_SepiaCopy) }
void Eff_SelectSilhouetteCopy(int nBitsPerPixel) { EFF_SELECT3(lpfnSilhouetteCopy, Eff_SilhouetteCopy) }
void Eff_SelectNoise(int nBitsPerPixel) { EFF_SELECT3(lpfnNoise, Eff_Noise) }
void Eff_SelectDarken(int nBitsPerPixel) { EFF_SELECT3(lpfnDarken, Eff_Darken) }
void Eff_SelectMono(int nBitsPerPixel) { EFF_SELECT3(lpfnMono, Eff_Mono) }
void Eff_SelectNegative(int nBitsPerPixel) { EFF_SELECT3(lpfnNegative, Eff_Negative) }
void Eff_SelectSepia(int nBitsPerPixel) { EFF_SELECT3(lpfnSepia, Eff_Sepia) }
void Eff_SelectTV(int nBitsPerPixel) { EFF_SELECT3(lpfnTV, Eff_TV) }
#undef EFF_SELECT3

// Gathers the pixel-format globals into one value for the row routines, with index 0 for red, 1
// for green and 2 for blue. Being taken anew at each effect call, it follows a format change at
// once, but the selected routines do not: the selectors must be run again when the depth changes.
EFFFORMAT EffCurrentFormat() {
    EFFFORMAT f{};
    f.mask[0] = g_dwRedMask;
    f.mask[1] = g_dwGreenMask;
    f.mask[2] = g_dwBlueMask;
    // Keeps each shift within 0..31, since shifting a 32-bit value by 32 or more is undefined in
    // C++; 35 would become 3.
    f.shift[0] = g_byRedShift & 31;
    f.shift[1] = g_byGreenShift & 31;
    f.shift[2] = g_byBlueShift & 31;
    // Keeps each loss within 0..7, so a value of 8 wraps to 0.
    f.loss[0] = g_byRedLoss & 7;
    f.loss[1] = g_byGreenLoss & 7;
    f.loss[2] = g_byBlueLoss & 7;
    // All bits that carry colour: a 5-6-5 format gives 0xF800 | 0x07E0 | 0x001F = 0xFFFF, while
    // 32-bit pixels with 8-bit channels in the low three bytes give 0x00FFFFFF, leaving out the
    // top byte.
    f.rgbMask = g_dwRedMask | g_dwGreenMask | g_dwBlueMask;
    f.halfMask = g_dwHalfMask;
    return f;
}
