// The AVX2 rows of the effects. This file alone is compiled for AVX2 (display.cmake) and is reached
// only when the processor reports it; everything it compiles has internal linkage, and its tails
// call the plain rows through the table handed in.
#include "display/effects.h"
#include "display/effects_rows.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

namespace {

struct Avx2 {
    using T = __m256i;
    static constexpr uint32_t kBytes = 32;
    static T Zero() { return _mm256_setzero_si256(); }
    static T Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static T Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // A load kept in its register: left to itself the compiler folds the one load into each
    // operation that reads it, and the rows that also read three weight vectors a vector then run
    // short of load slots.
    static T LoadKept(const uint8_t* p) {
        T v = Load(p);
        asm("" : "+x"(v));
        return v;
    }
    static T CmpEq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    static T CmpEq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    static T UnpackLo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T UnpackHi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    static T PackUs16(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Set8(uint32_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static T Add8(T a, T b) { return _mm256_add_epi8(a, b); }
    static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
    static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T MaddUbs16(T a, T b) { return _mm256_maddubs_epi16(a, b); }
    static T Mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T MulHiU16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
    static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
    static T AddsU8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T SubsU8(T a, T b) { return _mm256_subs_epu8(a, b); }
    template <int N> static T Srli16(T a) { return _mm256_srli_epi16(a, N); }
    template <int N> static T Slli16(T a) { return _mm256_slli_epi16(a, N); }
    template <int N> static T Srli32(T a) { return _mm256_srli_epi32(a, N); }
    static T Srl16(T a, uint32_t n) { return _mm256_srl_epi16(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static T Sll16(T a, uint32_t n) { return _mm256_sll_epi16(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static T Srl32(T a, uint32_t n) { return _mm256_srl_epi32(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    static T Sll32(T a, uint32_t n) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(static_cast<int>(n))); }
    template <int Order> static T Permute64(T a) { return _mm256_permute4x64_epi64(a, Order); }
    static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T CmpGt16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    static T AddsU16(T a, T b) { return _mm256_adds_epu16(a, b); }
    static T SubsU16(T a, T b) { return _mm256_subs_epu16(a, b); }
    static T MinU8(T a, T b) { return _mm256_min_epu8(a, b); }
    static T MinU16(T a, T b) { return _mm256_min_epu16(a, b); }
    static T MaxU16(T a, T b) { return _mm256_max_epu16(a, b); }
    // kBytes / 2 bytes from p, each widened to a 16-bit lane in order.
    static T Widen8(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    // the rule fades' weights
    static T Set32x8(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g, uint32_t h) {
        return _mm256_setr_epi32(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d),
                                 static_cast<int>(e), static_cast<int>(f), static_cast<int>(g), static_cast<int>(h));
    }
    static T Shuffle8(T a, T control) { return _mm256_shuffle_epi8(a, control); }
    // eight words, each sign-extended to a 32-bit lane
    static T LoadWiden16To32(const uint8_t* p) {
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // 16 bytes in both halves
    static T LoadBroadcast128(const uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
};

#include "display/effects_vec.h"

}  // namespace

const EFFROWS& EffRowsAvx2(const EFFROWS& plain) {
    static const EFFROWS rows = VecRows<Avx2>::Make(plain);
    return rows;
}
#else
const EFFROWS& EffRowsAvx2(const EFFROWS& plain) { return plain; }
#endif
