// The pixel effects on surfaces of any size on guarded memory, with any rectangles and levels:
// nothing may be written outside a surface, and surfaces up to 64x64 must equal the reference
// computed from the formulas (a difference aborts).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "display/effects.h"
#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"
#include "platform/cpu_features.h"
#include "tests/display/effects_reference.h"

namespace {

// Copies the full pitch of every row, padding included, so that the later comparison also notices
// writes between the rows. The bytes per pixel are rounded up: 15 bits give (15 + 7) / 8 = 2.
effref::Image Snap(DisplaySurface* s) {
    DisplaySurfaceDesc d{};
    SurfaceGetDesc(s, &d);
    effref::Image i;
    i.w = static_cast<int32_t>(d.dwWidth);
    i.h = static_cast<int32_t>(d.dwHeight);
    i.pitch = d.lPitch;
    i.bpp = (d.pixelFormat.dwBitCount + 7) / 8;
    i.bytes.assign(SurfaceBits(s), SurfaceBits(s) + static_cast<size_t>(d.lPitch) * d.dwHeight);
    return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in{data, size};
    static const uint32_t depths[4] = {16, 15, 24, 32};
    const uint8_t display = in.U8();  // bits 0-1 the depth, bit 2 the device (video-memory surfaces)
    const uint32_t depth = depths[display % 4];
    // Selects one of the fifteen cases of the switch below; the two counts must be kept equal.
    const int routine = in.U8() % 15;
    const int level = in.U8() % 3;
    // Set before the display comes up and before any surface is created, since the guard applies
    // to memory allocated afterwards.
    DisplayGetSettings().bGuardPages = true;
    if (!FuzzDisplayUp(depth, (display >> 2) & 1)) return 0;
    CheckDrawSurfaces();
    // Forces one of three vector levels, so the same effect is tried through different code paths;
    // it comes after the early return, which therefore leaves nothing to undo.
    CpuForceVectorLevel(level);
    DisplaySurface* s[3] = {};
    bool small = true;
    // Four input bytes seed the generator that fills the surfaces, so a short input can cover
    // large ones and still replay identically.
    std::mt19937 rng(in.U32());
    for (auto& surface : s) {
        // Widths run from 1 to 700 and heights from 1 to 500. One surface over 64 in either
        // direction clears small for all three.
        const uint32_t w = 1 + in.U16() % 700, h = 1 + in.U16() % 500;
        small = small && w <= 64 && h <= 64;
        surface = Dxg_CreateSurface(w, h, 0, 0);
        // The remaining pointers stay null, which skips the effect but still lets the surfaces
        // already made be released.
        if (!surface) break;
        DisplaySurfaceDesc d{};
        SurfaceGetDesc(surface, &d);
        uint8_t* bits = SurfaceBits(surface);
        for (size_t k = 0; k < static_cast<size_t>(d.lPitch) * d.dwHeight; ++k) {
            const uint32_t r = rng();
            // Two random bits must both be clear for a forced zero, so about one byte in four is
            // zero, far more than plain random bytes would give.
            bits[k] = (r & 0x300) == 0 ? 0 : static_cast<uint8_t>(r);
        }
    }
    if (s[0] && s[1] && s[2]) {
        DisplayRect rect[2];
        // Braced initialisers are evaluated left to right, so the edges come from the input in a
        // fixed order. Any signed value may occur, including reversed or far-off edges.
        for (auto& r : rect) r = DisplayRect{static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32()),
                                             static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32())};
        const uint8_t nulls = in.U8();
        // Levels reach 511, so values above 255 are covered; the alpha mask fade takes the
        // unrestricted signed level instead.
        const uint32_t lv = in.U32() % 512;
        const int32_t signedLevel = static_cast<int32_t>(in.U32());
        const bool self = in.U8() & 1;
        std::vector<uint8_t> mask(4096);
        // Uses up to 4096 input bytes, then the generator. The colour is read afterwards, so a
        // shorter input has nothing left for it.
        for (auto& m : mask) m = in.n ? in.U8() : static_cast<uint8_t>(rng());
        const uint32_t colour = in.U32();
        DisplaySurface* d = s[0];
        // Source and destination may be the same surface, which exercises overlapping reads and
        // writes.
        DisplaySurface* a = self ? s[0] : s[1];
        DisplaySurface* b = s[2];
        const DisplayRect* dr = (nulls & 1) ? nullptr : &rect[0];
        const DisplayRect* sr = (nulls & 2) ? nullptr : &rect[1];
        const uint8_t* m = (nulls & 4) ? nullptr : mask.data();
        const effref::Format f{g_ddsdBackBuffer.pixelFormat.dwBitCount,
                               {g_ddsdBackBuffer.pixelFormat.dwRBitMask, g_ddsdBackBuffer.pixelFormat.dwGBitMask,
                                g_ddsdBackBuffer.pixelFormat.dwBBitMask}};
        // Taken before the effect runs, so that the reference starts from the same pixels. When
        // source and destination coincide, the reference is given id itself as its source and sees
        // its own writes as the effect does.
        effref::Image id = Snap(d), ia = Snap(a), ib = Snap(b);
        const effref::Rect rdr = dr ? effref::Rect{dr->left, dr->top, dr->right, dr->bottom} : effref::Rect{};
        const effref::Rect rsr = sr ? effref::Rect{sr->left, sr->top, sr->right, sr->bottom} : effref::Rect{};
        // A null rectangle is passed on as null, so the reference also has to apply the
        // whole-surface rule rather than an empty rectangle.
        const effref::Rect* qdr = dr ? &rdr : nullptr;
        const effref::Rect* qsr = sr ? &rsr : nullptr;
        const bool fits = small;  // surface 0 holds any rectangle of these
        // The reference filters receive the table the real effects use, since a separate one would
        // make the results differ.
        const int8_t* noise = Eff_GetNoiseTable();
        switch (routine) {
        case 0: Eff_AddBlend(d, dr, a, sr, 0x20000, lv); effref::RunBlend(effref::Blend::Add, f, id, qdr, self ? id : ia, qsr, lv); break;
        // At 32 bits the blend is called directly; the other depths go through the routine table.
        case 1:
            (depth == 32 ? Eff_AlphaBlend32 : g_EffectRoutines.lpfnAlphaBlend)(d, dr, a, sr, 0x20000, lv);
            effref::RunBlend(effref::Blend::Alpha, f, id, qdr, self ? id : ia, qsr, lv);
            break;
        case 2:
            // This variant is run at 32 bits only; at other depths the case does nothing, and the
            // comparison below leaves it out.
            if (depth == 32) {
                Eff_AlphaBlend32MMX(d, dr, a, sr, 0x20000, lv);
                effref::RunBlend(effref::Blend::AlphaMMX, f, id, qdr, self ? id : ia, qsr, lv);
            }
            break;
        // The fades compute a reference only for small surfaces. Larger ones are never compared,
        // so there the guarded memory is the only test.
        case 3: Eff_CrossFade(d, dr, a, b, lv); if (fits) effref::RunFade(effref::Fade::Cross, f, id, qdr, self ? id : ia, ib, lv, nullptr); break;
        case 4: Eff_AlphaMaskFade(d, dr, a, b, signedLevel, m); if (fits) effref::RunFade(effref::Fade::AlphaMask, f, id, qdr, self ? id : ia, ib, signedLevel, m); break;
        case 5: Eff_MaskFade(d, dr, a, b, lv, m); if (fits) effref::RunFade(effref::Fade::Mask, f, id, qdr, self ? id : ia, ib, lv, m); break;
        case 6: Eff_MonoCopy(d, dr, a, sr, 0); effref::RunCopy(effref::Copy::Mono, f, id, qdr, self ? id : ia, qsr, 0); break;
        case 7: Eff_SepiaCopy(d, dr, a, sr, 0); effref::RunCopy(effref::Copy::Sepia, f, id, qdr, self ? id : ia, qsr, 0); break;
        case 8: Eff_SilhouetteCopy(d, dr, a, sr, 0, colour); effref::RunCopy(effref::Copy::Silhouette, f, id, qdr, self ? id : ia, qsr, colour); break;
        case 9: Eff_Mono(d, dr); effref::RunFilter(effref::Filter::Mono, f, id, qdr, noise); break;
        case 10: Eff_Sepia(d, dr); effref::RunFilter(effref::Filter::Sepia, f, id, qdr, noise); break;
        case 11: Eff_Noise(d, dr); effref::RunFilter(effref::Filter::Noise, f, id, qdr, noise); break;
        case 12: Eff_TV(d, dr); effref::RunFilter(effref::Filter::TV, f, id, qdr, noise); break;
        case 13: Eff_Negative(d, dr); effref::RunFilter(effref::Filter::Negative, f, id, qdr, noise); break;
        case 14: Eff_Darken(d, dr); effref::RunFilter(effref::Filter::Darken, f, id, qdr, noise); break;
        }
        // Compares the whole surface, not just the rectangle, so a stray write elsewhere inside it
        // also aborts.
        if (small && (routine != 2 || depth == 32) && std::memcmp(SurfaceBits(d), id.bytes.data(), id.bytes.size()) != 0)
            std::abort();
    }
    for (auto* surface : s)
        if (surface) SurfaceRelease(surface);
    // The forced level outlasts this call, so it is set back to -1 before the next input.
    CpuForceVectorLevel(-1);
    return 0;
}
