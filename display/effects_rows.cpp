// The row tables of the vector levels. Every vector row gives the bytes of the plain row for every
// width and alignment; what a level does not vectorise falls back to the plain row.
#include "display/effects_rows.h"

#include "display/effects.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// The entries must follow the field order of EFFROWS, and within each pair the 16-bit row comes
// first. Add and alpha use 32 weight steps at 16 bits and 256 at 32 bits; grey and sepia at 16
// bits are table lookups.
const EFFROWS kPlain = {
    {EffPlainAddRow32Steps<2>, EffPlainAddRow256<4>},
    {EffPlainAlphaRow32Steps<2>, EffPlainAlphaRow256<4>},
    EffPlainAlphaRowMMX,
    {EffPlainCrossFadeRow<2>, EffPlainCrossFadeRow<4>},
    {EffPlainAlphaMaskFadeRow<2>, EffPlainAlphaMaskFadeRow<4>},
    {EffPlainMaskFadeRow<2>, EffPlainMaskFadeRow<4>},
    {EffPlainMonoCopyRow16, EffPlainMonoCopyRow<4>},
    {EffPlainSepiaCopyRow16, EffPlainSepiaCopyRow<4>},
    {EffPlainSilhouetteRow<2>, EffPlainSilhouetteRow<4>},
    {EffPlainMonoRow16, EffPlainMonoRow<4>},
    {EffPlainSepiaRow16, EffPlainSepiaRow<4>},
    {EffPlainNoiseRow<2>, EffPlainNoiseRow<4>},
    {EffPlainTVRow<2>, EffPlainTVRow<4>},
    {EffPlainNegativeRow<2>, EffPlainNegativeRow<4>},
    {EffPlainDarkenRow<2>, EffPlainDarkenRow<4>},
    EffPlainCopyBytes,
};

#if defined(__x86_64__)
// The vector operations that VecRows is built from, each on one 16-byte register. The lane width
// in a name matters, as the same bits give other results in 8-bit and 16-bit lanes.
struct Sse2 {
    using T = __m128i;
    static constexpr uint32_t kBytes = 16;
    static T Zero() { return _mm_setzero_si128(); }
    static T Set16(uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static T Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    // Unaligned loads and stores, so a row may start at any address.
    static T Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T CmpEq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T CmpEq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    // Works bit by bit: a where m is set, b where it is clear. m should be all ones or all zeros
    // in each lane, as the compares produce.
    static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static T UnpackLo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T UnpackHi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    // Reads the lanes as signed and clamps them to a byte: 300 becomes 255 and -5 becomes 0. The
    // lanes of a fill the low half.
    static T PackUs16(T a, T b) { return _mm_packus_epi16(a, b); }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T Mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
    // The upper half of the unsigned product, (a * b) >> 16; Mul16 keeps the lower half.
    static T MulHiU16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    // Signed, like Max16 and CmpGt16: a lane of 0x8000 or more counts as negative.
    static T Min16(T a, T b) { return _mm_min_epi16(a, b); }
    static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
    // Saturates instead of wrapping: 200 + 100 gives 255, and in SubsU8 10 - 20 gives 0.
    static T AddsU8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T SubsU8(T a, T b) { return _mm_subs_epu8(a, b); }
    template <int N> static T Srli16(T a) { return _mm_srli_epi16(a, N); }
    template <int N> static T Slli16(T a) { return _mm_slli_epi16(a, N); }
    template <int N> static T Srli32(T a) { return _mm_srli_epi32(a, N); }
    // For shift counts known only at run time, such as those in EFFFORMAT; the templates above
    // need a constant. A count of 16 or more clears the 16-bit lanes.
    static T Srl16(T a, uint32_t n) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static T Sll16(T a, uint32_t n) { return _mm_sll_epi16(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static T Srl32(T a, uint32_t n) { return _mm_srl_epi32(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static T Sll32(T a, uint32_t n) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static T UnpackLo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T CmpGt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    static T AddsU16(T a, T b) { return _mm_adds_epu16(a, b); }
    static T SubsU16(T a, T b) { return _mm_subs_epu16(a, b); }
    static T MinU8(T a, T b) { return _mm_min_epu8(a, b); }
    // kBytes / 2 bytes from p, each widened to a 16-bit lane in order.
    static T Widen8(const uint8_t* p) {
        // Loads exactly 8 bytes, so it doesn't read past the half register it widens.
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    // the rule fades' weights
    static T UnpackLo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    static T LoadLow64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    // four words, each sign-extended to a 32-bit lane
    static T LoadWiden16To32(const uint8_t* p) {
        // Interleaving v with itself puts each word in both halves of its lane: 0xFFFF becomes
        // 0xFFFFFFFF, 0 stays 0, and 5 becomes 0x00050005.
        const T v = LoadLow64(p);
        return _mm_unpacklo_epi16(v, v);
    }
};

#include "display/effects_vec.h"

// Built from kPlain, which must be defined above it and supplies the rows that stay plain.
const EFFROWS kSse2 = VecRows<Sse2>::Make(kPlain);
#endif

}  // namespace

const EFFROWS& EffRowsAvx2(const EFFROWS& plain);

const EFFROWS& EffRowsOfLevel(int nLevel) {
#if defined(__x86_64__)
    // Asking for AVX2 is not enough, the processor must have it too; otherwise the request drops
    // to the SSE2 rows. SSE2 needs no such test because every x86-64 processor has it.
    if (nLevel >= CPUVEC_AVX2 && CpuHasAvx2()) return EffRowsAvx2(kPlain);
    if (nLevel >= CPUVEC_SSE2) return kSse2;
#endif
    (void)nLevel;
    // Reached for levels below SSE2, and for every level on other processors.
    return kPlain;
}

const EFFROWS& EffRows() { return EffRowsOfLevel(CpuVectorLevel()); }
