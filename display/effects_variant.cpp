// The picture variants: grey, sepia and silhouette copies of a picture's base surface, and the
// 16-bit grey and sepia tables built for the detected format.
#include "display/effects.h"
#include "display/effects_frame.h"
#include "display/effects_rows.h"
#include "display/pixel_format.h"
#include "platform/main_thread.h"

// Copies a source rectangle as a grey, sepia or one-colour picture, and fills two lookup tables
// with one entry per 16-bit pixel value. The public copies jump through g_EffectRoutines, so its
// pointers must be set before the first call. The bodies for each depth all meet in Copy, which
// picks a row function and lets EffPairFrame drive it. The tables hold pixels of the format
// current when they were built, so a format change calls for a rebuild.
uint16_t g_MonoTable16[65536];
uint16_t g_SepiaTable16[65536];

namespace {

// Any depth but 16 gives 1, the 32-bit slot, so 24 must be handled before this is asked.
constexpr int Index(int depth) { return depth == 16 ? 0 : 1; }

enum Kind { kMono, kSepia, kSilhouette };

// The row function is chosen once per call, not per row. A null dst means the back surface
// g_lpDDSBack.
void Copy(int depth, Kind kind, DisplaySurface* dst, const DisplayRect* dr, DisplaySurface* src, const DisplayRect* sr,
          uint32_t flags, uint32_t rgb) {
    const EFFFORMAT f = EffCurrentFormat();
    const EFFROWS& rows = EffRows();
    EFFROW_COPY fn;
    // The row table has slots for 16 and 32 bits only, hence the plain three-byte rows here.
    if (depth == 24) fn = kind == kMono ? EffPlainMonoCopyRow<3> : kind == kSepia ? EffPlainSepiaCopyRow<3> : EffPlainSilhouetteRow<3>;
    else fn = kind == kMono ? rows.monoCopy[Index(depth)] : kind == kSepia ? rows.sepiaCopy[Index(depth)] : rows.silhouette[Index(depth)];
    const uint32_t colour = EffColourPixel(f, rgb);
    // Off the main thread (the loader) no work copy is taken.
    EffPairFrame(depth, dst ? dst : g_lpDDSBack, dr, src, sr, flags, MainThreadIsCurrent() != 0,
                 [&](uint8_t* d, const uint8_t* s, uint32_t n) { fn(d, s, n, colour, f); });
}

template <class Op>
void BuildTable(uint16_t* table, int bits, Op op) {
    // At other depths the table keeps its earlier contents.
    if (bits != 16) return;
    const EFFFORMAT f = EffCurrentFormat();
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 and never end the loop.
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t p = op(f, EffGrey8(f, v));
        // The blends treat a source pixel of 0 as see-through, so a result of 0 is stored as 1 and
        // stays visible.
        table[v] = static_cast<uint16_t>(p ? p : 1);
    }
}

}  // namespace

void Eff_BuildMonoTable16(int nBitsPerPixel) { BuildTable(g_MonoTable16, nBitsPerPixel, EffGreyPixel); }
void Eff_BuildSepiaTable16(int nBitsPerPixel) { BuildTable(g_SepiaTable16, nBitsPerPixel, EffSepiaPixel); }

void Eff_MonoCopy(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl) {
    g_EffectRoutines.lpfnMonoCopy(d, dr, s, sr, fl);
}
void Eff_SepiaCopy(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl) {
    g_EffectRoutines.lpfnSepiaCopy(d, dr, s, sr, fl);
}
void Eff_SilhouetteCopy(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl,
                        uint32_t c) {
    g_EffectRoutines.lpfnSilhouetteCopy(d, dr, s, sr, fl, c);
}

// Grey and sepia take no colour, so Copy gets 0 for it.
#define EFF_COPY_BODY(name, depth, kind)                                                                     \
    void name(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl) { \
        Copy(depth, kind, d, dr, s, sr, fl, 0);                                                              \
    }
EFF_COPY_BODY(Eff_MonoCopy16, 16, kMono)
EFF_COPY_BODY(Eff_MonoCopy24, 24, kMono)
EFF_COPY_BODY(Eff_MonoCopy32, 32, kMono)
EFF_COPY_BODY(Eff_SepiaCopy16, 16, kSepia)
EFF_COPY_BODY(Eff_SepiaCopy24, 24, kSepia)
EFF_COPY_BODY(Eff_SepiaCopy32, 32, kSepia)
#undef EFF_COPY_BODY
#define EFF_SILHOUETTE_BODY(name, depth)                                                                                  \
    void name(DisplaySurface* d, const DisplayRect* dr, DisplaySurface* s, const DisplayRect* sr, uint32_t fl, uint32_t c) { \
        Copy(depth, kSilhouette, d, dr, s, sr, fl, c);                                                                    \
    }
EFF_SILHOUETTE_BODY(Eff_SilhouetteCopy16, 16)
EFF_SILHOUETTE_BODY(Eff_SilhouetteCopy24, 24)
EFF_SILHOUETTE_BODY(Eff_SilhouetteCopy32, 32)
#undef EFF_SILHOUETTE_BODY
