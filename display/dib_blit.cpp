// CDIB::PutDIB: a rectangle of a packed DIB into the CDIB, clipped to both bitmaps.
#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "display/dib.h"
#include "display/picture_limits.h"
#include "foundation/cp936.h"
#include "platform/debug_output.h"

namespace {

// The bytes of s that are not the key onto d: sixteen at a time where SSE2 is there, then eight at
// a time (in each 64-bit word the bytes that differ from the key get their high bit set), then one.
void KeyedCopyRow(uint8_t* d, const uint8_t* s, int64_t n, uint8_t key) {
    int64_t x = 0;
    // A source that overlaps its destination is copied byte by byte, in order.
    if (d + n <= s || s + n <= d) {
#ifdef __SSE2__
        const __m128i k16 = _mm_set1_epi8(static_cast<char>(key));
        for (; x + 16 <= n; x += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            const __m128i keyed = _mm_cmpeq_epi8(sv, k16);
            if (_mm_movemask_epi8(keyed) == 0xFFFF) continue;
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            const __m128i out = _mm_or_si128(_mm_and_si128(keyed, dv), _mm_andnot_si128(keyed, sv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
        }
#endif
        const uint64_t k = 0x0101010101010101ull * key, low = 0x7F7F7F7F7F7F7F7Full, high = ~low;
        for (; x + 8 <= n; x += 8) {
            uint64_t sv, dv;
            std::memcpy(&sv, s + x, 8);
            const uint64_t t = sv ^ k;
            const uint64_t taken = (((t & low) + low) | t) & high;
            if (!taken) continue;
            std::memcpy(&dv, d + x, 8);
            const uint64_t mask = (taken >> 7) * 0xFF;
            dv = (sv & mask) | (dv & ~mask);
            std::memcpy(d + x, &dv, 8);
        }
    }
    for (; x < n; x++)
        if (s[x] != key) d[x] = s[x];
}

}  // namespace

int CDIB::PutDIB(int32_t dx, int32_t dy, int32_t nW, int32_t nH, const void* lpSource, int32_t sx, int32_t sy,
                 const PUTDIBOPT* lpOpt) {
    if (!lpImage || !lpSource) {
        DebugOutputWrite("未确保范围。CDIB::PutDIB\n"_cp936);
        return CDIBERR_NOIMAGE;
    }
    const uint8_t* src = static_cast<const uint8_t*>(lpSource);
    uint32_t nSrcHeader = PictureLe32(src);
    int64_t nSrcWidth = static_cast<int32_t>(PictureLe32(src + 4));
    int64_t nSrcHeight = static_cast<int32_t>(PictureLe32(src + 8));
    uint32_t nSrcBits = PictureLe16(src + 14);
    if (nSrcBits != wBitCount) {
        DebugOutputWrite("DIB色数不符。CDIB::PutDIB\n"_cp936);
        return CDIBERR_BLITDEPTH;
    }
    if (wBitCount == 4) {
        DebugOutputWrite("4位元色彩无法对应。CDIB::PutDIB\n"_cp936);
        return CDIBERR_BLITDEPTH;
    }
    uint32_t dwFlags = lpOpt ? lpOpt->dwFlags : 0;
    uint32_t dwMode = dwFlags & PUTDIB_MODE_MASK;
    if ((dwFlags & PUTDIB_MIRROR_MASK) || (dwMode != PUTDIB_MODE_COPY && dwMode != PUTDIB_MODE_SRCKEY))
        return CDIBERR_MODE;
    if (wBitCount != 8 && wBitCount != 16 && wBitCount != 24) return CDIBERR_MODE;
    if (dwMode == PUTDIB_MODE_SRCKEY && wBitCount != 8) return CDIBERR_MODE;
    if (nSrcHeight <= 0 || nSrcWidth <= 0) return CDIBERR_MODE;

    // The source's colour table: biClrUsed entries (0 means 256), never more than 256.
    uint32_t nColors = 0;
    if (wBitCount == 8) {
        nColors = PictureLe32(src + 32);
        if (nColors == 0 || nColors > 256) nColors = 256;
    }
    if ((dwFlags & PUTDIB_COPY_COLORS) && wBitCount == 8)
        std::memcpy(ColorTable(), src + nSrcHeader, nColors * 4);
    const uint8_t* srcBits = src + nSrcHeader + nColors * 4;

    // Clip the destination to this bitmap and the source to its bitmap, each moving the other.
    int64_t dl = dx, dt = dy, dr = int64_t{dx} + nW, db = int64_t{dy} + nH;
    int64_t sl = sx, st = sy;
    if (nW <= 0 || nH <= 0) return CDIBERR_CLIPPED;
    auto clip = [](int64_t& lo, int64_t& hi, int64_t& other, int64_t limit) {
        if (lo < 0) {
            other -= lo;
            lo = 0;
        }
        if (hi > limit) hi = limit;
    };
    clip(dl, dr, sl, nWidth);
    clip(dt, db, st, nHeight);
    // The source rectangle in destination terms: columns dl + (source column - sl).
    if (sl < 0) {
        dl -= sl;
        sl = 0;
    }
    if (st < 0) {
        dt -= st;
        st = 0;
    }
    dr = std::min(dr, dl + (nSrcWidth - sl));
    db = std::min(db, dt + (nSrcHeight - st));
    if (dl >= dr || dt >= db) return CDIBERR_CLIPPED;

    const uint32_t nBytes = wBitCount / 8;
    const int64_t nDstRow = RowBytes();
    const int64_t nSrcRow = PictureRowBytes(nSrcWidth, nSrcBits);
    const int64_t nCols = dr - dl;
    uint8_t* dstBits = Bits();
    const uint8_t key = static_cast<uint8_t>(lpOpt ? lpOpt->dwSrcKey : 0);
    for (int64_t i = 0; i < db - dt; i++) {
        uint8_t* d = dstBits + (nHeight - 1 - (dt + i)) * nDstRow + dl * nBytes;
        const uint8_t* s = srcBits + (nSrcHeight - 1 - (st + i)) * nSrcRow + sl * nBytes;
        if (dwMode == PUTDIB_MODE_COPY) {
            std::memcpy(d, s, nCols * nBytes);
        } else {
            KeyedCopyRow(d, s, nCols, key);
        }
    }
    return 0;
}
