// The screen filters that change a surface's own pixels: grey, sepia, noise, scan lines and
// negative (the screen-effect kinds 1-5), and the darkening of a captured screen.
#include "display/effects.h"
#include "display/effects_frame.h"
#include "display/effects_rows.h"

namespace {

// Only 16 selects slot 0, and any other depth gets slot 1. 24 must therefore be dealt with before
// this is called, or it would pick a row that steps four bytes a pixel.
constexpr int Index(int depth) { return depth == 16 ? 0 : 1; }

enum Kind { kMono, kSepia, kNoise, kTV, kNegative, kDarken };

// Chooses the row once per call, so the walk over the rows has no switch in it. The default arm
// serves kDarken.
EFFROW_FILTER RowOf(int depth, Kind kind) {
    if (depth == 24) {
        switch (kind) {
        case kMono: return EffPlainMonoRow<3>;
        case kSepia: return EffPlainSepiaRow<3>;
        case kNoise: return EffPlainNoiseRow<3>;
        case kTV: return EffPlainTVRow<3>;
        case kNegative: return EffPlainNegativeRow<3>;
        default: return EffPlainDarkenRow<3>;
        }
    }
    // 16 and 32 bits take their row from the table of the vector level in use, looked up again at
    // each call.
    const EFFROWS& r = EffRows();
    const int i = Index(depth);
    switch (kind) {
    case kMono: return r.mono[i];
    case kSepia: return r.sepia[i];
    case kNoise: return r.noise[i];
    case kTV: return r.tv[i];
    case kNegative: return r.negative[i];
    default: return r.darken[i];
    }
}

// The lambda holds f and fn by reference. That works because the frame functions call the row
// before they return and don't keep it.
void Filter(int depth, Kind kind, DisplaySurface* s, const DisplayRect* rect) {
    const EFFFORMAT f = EffCurrentFormat();
    const EFFROW_FILTER fn = RowOf(depth, kind);
    const auto row = [&](uint8_t* p, uint32_t n, uint32_t x0, uint32_t y) { fn(p, n, x0, y, f); };
    // Darken and negative change only their rectangle; the others the whole surface.
    if (kind == kNegative || kind == kDarken) EffRectFilterFrame(depth, s, rect, row);
    else EffWholeFilterFrame(depth, s, row);
}

}  // namespace

// These entries have no depth of their own. They jump through g_EffectRoutines, whose pointers
// must be filled in before the first call.
void Eff_Noise(DisplaySurface* s, const DisplayRect* r) { g_EffectRoutines.lpfnNoise(s, r); }
void Eff_Darken(DisplaySurface* s, const DisplayRect* r) { g_EffectRoutines.lpfnDarken(s, r); }
void Eff_Mono(DisplaySurface* s, const DisplayRect* r) { g_EffectRoutines.lpfnMono(s, r); }
void Eff_Negative(DisplaySurface* s, const DisplayRect* r) { g_EffectRoutines.lpfnNegative(s, r); }
void Eff_Sepia(DisplaySurface* s, const DisplayRect* r) { g_EffectRoutines.lpfnSepia(s, r); }
void Eff_TV(DisplaySurface* s, const DisplayRect* r) { g_EffectRoutines.lpfnTV(s, r); }

// Each body fixes one depth. The frame compares it with the surface and with g_nBitsPerPixel, so a
// body called at another depth leaves the pixels alone.
#define EFF_FILTER_BODY(name, depth, kind) \
    void name(DisplaySurface* s, const DisplayRect* r) { Filter(depth, kind, s, r); }
EFF_FILTER_BODY(Eff_Mono16, 16, kMono)
EFF_FILTER_BODY(Eff_Mono24, 24, kMono)
EFF_FILTER_BODY(Eff_Mono32, 32, kMono)
EFF_FILTER_BODY(Eff_Sepia16, 16, kSepia)
EFF_FILTER_BODY(Eff_Sepia24, 24, kSepia)
EFF_FILTER_BODY(Eff_Sepia32, 32, kSepia)
EFF_FILTER_BODY(Eff_Noise16, 16, kNoise)
EFF_FILTER_BODY(Eff_Noise24, 24, kNoise)
EFF_FILTER_BODY(Eff_Noise32, 32, kNoise)
EFF_FILTER_BODY(Eff_TV16, 16, kTV)
EFF_FILTER_BODY(Eff_TV24, 24, kTV)
EFF_FILTER_BODY(Eff_TV32, 32, kTV)
EFF_FILTER_BODY(Eff_Negative16, 16, kNegative)
EFF_FILTER_BODY(Eff_Negative24, 24, kNegative)
EFF_FILTER_BODY(Eff_Negative32, 32, kNegative)
EFF_FILTER_BODY(Eff_Darken16, 16, kDarken)
EFF_FILTER_BODY(Eff_Darken24, 24, kDarken)
EFF_FILTER_BODY(Eff_Darken32, 32, kDarken)
#undef EFF_FILTER_BODY
