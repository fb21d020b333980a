/*
 * Walks the pixel rows of one, two or three surfaces and hands each row to a callback that does
 * the arithmetic. Each frame first checks the depth and clips its rectangle, so a row function
 * gets only pixels inside the surfaces. It then locks, runs the rows from top to bottom and
 * unlocks on every path out. The pair and whole-surface frames may work in a mirror surface, which
 * is copied back after the unlock. The fade frame builds each row in a buffer and locks the
 * destination just long enough to copy it.
 */
#include "display/effects_frame.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/effects.h"
#include "display/effects_rows.h"
#include "display/pixel_format.h"

namespace {

constexpr const char* kLockCaption = "DIRECTDRAWSURFACE7::Lock";

std::atomic<int> g_nFailRowBuffer{0};

// 64 bits wide, so that the clipping can subtract 32-bit coordinates without overflow.
struct Size {
    int64_t w, h;
};

Size SurfaceSize(DisplaySurface* s) {
    DisplaySurfaceDesc d{};
    SurfaceGetDesc(s, &d);
    return Size{d.dwWidth, d.dwHeight};
}

// Right and bottom are exclusive. An inverted rectangle counts as empty too, which Intersect
// relies on.
bool Empty(const DisplayRect& r) { return r.left >= r.right || r.top >= r.bottom; }

DisplayRect Whole(DisplaySurface* s) {
    const Size z = SurfaceSize(s);
    return DisplayRect{0, 0, static_cast<int32_t>(z.w), static_cast<int32_t>(z.h)};
}

// Rectangles that don't meet give an inverted result: columns 0..10 and 20..30 give left 20 and
// right 10. Callers must test it with Empty before using its size.
DisplayRect Intersect(const DisplayRect& a, const DisplayRect& b) {
    return DisplayRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
}

// Nonzero tells the caller to go on and to unlock later. For a failed lock the answer is whatever
// CheckDDResult returns.
int Lock(DisplaySurface* s, const DisplayRect* r, uint8_t** bits, int32_t* pitch) {
    const int32_t hr = SurfaceLock(s, r, bits, pitch);
    return hr >= 0 ? 1 : CheckDDResult(hr, kLockCaption);
}

// A row buffer of a fade, on a cache line, so that the row's vector stores and loads never cross
// one; the test seam makes it fail.
struct RowBufferFree {
    // Memory from the aligned new must go back through the delete of the same alignment, which the
    // default deleter would not call.
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
};
using RowBuffer = std::unique_ptr<uint8_t[], RowBufferFree>;
// The counter is a countdown to one failure. From 3, two calls lower it to 2 and then 1 and
// succeed; the third finds 1, sets 0 and returns null. At 0 the loop is skipped. The
// compare-exchange reloads n when another thread got in first, so two calls can't use up the same
// count.
RowBuffer NewRowBuffer(std::size_t bytes) {
    int n = g_nFailRowBuffer.load();
    while (n > 0 && !g_nFailRowBuffer.compare_exchange_weak(n, n - 1)) {
    }
    if (n == 1) return nullptr;
    return RowBuffer(new (std::align_val_t{64}, std::nothrow) uint8_t[bytes ? bytes : 1]);
}

}  // namespace

// 1 makes the next buffer fail; 0 or a negative number turns the failure off.
void Eff_FailRowBuffer(int n) { g_nFailRowBuffer.store(n < 0 ? 0 : n); }

int EffSurfaceDepthOk(DisplaySurface* s, int nDepth) {
    DisplaySurfaceDesc d{};
    if (!s || SurfaceGetDesc(s, &d) < 0) return 0;
    return static_cast<int>(d.pixelFormat.dwBitCount) == nDepth && nDepth == g_nBitsPerPixel ? 1 : 0;
}

void EffPairFrame(int nDepth, DisplaySurface* lpDst, const DisplayRect* lpDstRect, DisplaySurface* lpSrc,
                  const DisplayRect* lpSrcRect, uint32_t dwFlags, bool bWorkCopy, const EFFPAIRROW& row) {
    if (!lpDst || !lpSrc || !EffSurfaceDepthOk(lpDst, nDepth) || !EffSurfaceDepthOk(lpSrc, nDepth)) return;
    const DisplayRect s = lpSrcRect ? *lpSrcRect : Whole(lpSrc);
    if (Empty(s)) return;
    const int64_t ox = lpDstRect ? lpDstRect->left : 0, oy = lpDstRect ? lpDstRect->top : 0;
    const Size ds = SurfaceSize(lpDst), ss = SurfaceSize(lpSrc);
    // Offsets into the source rectangle that land inside both surfaces.
    const int64_t i0 = std::max<int64_t>({0, -int64_t{s.left}, -ox});
    const int64_t j0 = std::max<int64_t>({0, -int64_t{s.top}, -oy});
    // The offsets are relative to the source rectangle, so one range clips both surfaces. With a
    // source 100 wide at left 0, ox = -20 and a destination 64 wide, i0 is 20 and i1 is min(100,
    // 100, 84) = 84: source columns 20..84 land on 0..64.
    const int64_t i1 = std::min<int64_t>({int64_t{s.right} - s.left, ss.w - s.left, ds.w - ox});
    const int64_t j1 = std::min<int64_t>({int64_t{s.bottom} - s.top, ss.h - s.top, ds.h - oy});
    if (i0 >= i1 || j0 >= j1) return;
    const DisplayRect sr{static_cast<int32_t>(s.left + i0), static_cast<int32_t>(s.top + j0),
                         static_cast<int32_t>(s.left + i1), static_cast<int32_t>(s.top + j1)};
    const DisplayRect dr{static_cast<int32_t>(ox + i0), static_cast<int32_t>(oy + j0), static_cast<int32_t>(ox + i1),
                         static_cast<int32_t>(oy + j1)};
    const uint32_t n = static_cast<uint32_t>(i1 - i0), rows = static_cast<uint32_t>(j1 - j0);

    // The work copy of a destination in video memory.
    DisplaySurface* work = nullptr;
    int owned = 0;
    // owned says whether this call must release the surface it got in work; done() does so on each
    // exit from here on.
    if (bWorkCopy) owned = MirrorSurface(lpDst, &dr, dwFlags, &work);
    DisplaySurface* target = work ? work : lpDst;
    auto done = [&] {
        if (owned && work) SurfaceRelease(work);
    };
    uint8_t *dbits = nullptr, *sbits = nullptr;
    int32_t dpitch = 0, spitch = 0;
    if (!Lock(target, &dr, &dbits, &dpitch)) return done();
    if (!Lock(lpSrc, &sr, &sbits, &spitch)) {
        SurfaceUnlock(target);
        return done();
    }
    const std::size_t bpp = static_cast<std::size_t>(nDepth / 8), rowBytes = n * bpp;
    // A source that is the destination itself is read from a copy taken first.
    std::vector<uint8_t> copy;
    // With overlapping rectangles, a row already written could be read again as source. The copy
    // is taken before the first write. It can't be empty here, as n and rows are above zero, so
    // copy.empty() below tells the two cases apart.
    if (target == lpSrc) {
        copy.resize(rowBytes * rows);
        for (uint32_t y = 0; y < rows; ++y) std::memcpy(copy.data() + y * rowBytes, sbits + std::size_t{y} * spitch, rowBytes);
    }
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* srow = copy.empty() ? sbits + static_cast<std::ptrdiff_t>(y) * spitch : copy.data() + y * rowBytes;
        row(dbits + static_cast<std::ptrdiff_t>(y) * dpitch, srow, n);
    }
    SurfaceUnlock(lpSrc);
    SurfaceUnlock(target);
    // The work surface uses the destination's own coordinates, hence dr on both sides. The copy
    // waits until both locks are released.
    if (work) BltSurface(lpDst, &dr, work, &dr, DDBLT_WAIT, nullptr);
    done();
}

void EffFadeFrame(int nDepth, DisplaySurface* lpDst, const DisplayRect* lpRect, DisplaySurface* lpFirst,
                  DisplaySurface* lpSecond, const EFFFADEROW& row) {
    DisplaySurface* dst = lpDst ? lpDst : g_lpDDSBack;
    if (!dst || !lpFirst || !lpSecond || !lpRect) return;
    if (!EffSurfaceDepthOk(dst, nDepth) || !EffSurfaceDepthOk(lpFirst, nDepth) || !EffSurfaceDepthOk(lpSecond, nDepth))
        return;
    // All three surfaces are addressed at the same coordinates, so the rectangle is cut to the
    // area they share.
    const DisplayRect r = Intersect(Intersect(*lpRect, Whole(dst)), Intersect(Whole(lpFirst), Whole(lpSecond)));
    if (Empty(r)) return;
    uint8_t *a = nullptr, *b = nullptr, *d = nullptr;
    int32_t pa = 0, pb = 0, pd = 0;
    if (!Lock(lpFirst, &r, &a, &pa)) return;
    if (!Lock(lpSecond, &r, &b, &pb)) {
        SurfaceUnlock(lpFirst);
        return;
    }
    // This lock is only a probe for the address. All three pointers refer to the top-left of r, so
    // equal pointers mean shared memory.
    const DisplayRect firstRow{r.left, r.top, r.right, r.top + 1};
    if (!Lock(dst, &firstRow, &d, &pd)) {
        SurfaceUnlock(lpSecond);
        SurfaceUnlock(lpFirst);
        return;
    }
    SurfaceUnlock(dst);
    if (d == a || d == b) {
        // The destination is a source: the fade goes through system surface 0 and is copied over.
        SurfaceUnlock(lpSecond);
        // The sources are unlocked first because the nested call locks them again.
        SurfaceUnlock(lpFirst);
        DisplaySurface* s0 = GetSystemDisplaySurface(0);
        if (!s0 || !EffSurfaceDepthOk(s0, nDepth)) return;
        // Surface 0 must hold the whole rectangle; if it would be clipped, nothing is drawn.
        const DisplayRect in0 = Intersect(r, Whole(s0));
        if (in0.left != r.left || in0.top != r.top || in0.right != r.right || in0.bottom != r.bottom) return;
        // The nested call needs s0 to be neither source, since an address match there would lead
        // back into this branch.
        if (!CheckSurfacesDistinct(s0, lpFirst, lpSecond, &r)) return;
        EffFadeFrame(nDepth, s0, &r, lpFirst, lpSecond, row);
        BltSurface(dst, &r, s0, &r, DDBLT_WAIT, nullptr);
        return;
    }
    const uint32_t n = static_cast<uint32_t>(r.right - r.left);
    const std::size_t rowBytes = std::size_t{n} * static_cast<std::size_t>(nDepth / 8);
    RowBuffer buffer = NewRowBuffer(rowBytes);
    const EFFROW_BYTES copy = EffRows().copy;
    // Without a buffer no row is drawn, but control still reaches the unlocks below.
    if (buffer) {
        const uint32_t x0 = static_cast<uint32_t>(r.left);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const std::ptrdiff_t k = y - r.top;
            // The 64x64 mask repeats over the surface: y = 70 uses mask row 70 & 63 = 6, at byte
            // 384. x0 lets the row function wrap its columns the same way.
            if (row.cross) row.cross(buffer.get(), a + k * pa, b + k * pb, n, row.dwLevel, row.format);
            else row.masked(buffer.get(), a + k * pa, b + k * pb, n, row.nLevel, row.lpMask + (y & 63) * 64, x0, row.format);
            const DisplayRect one{r.left, y, r.right, y + 1};
            // A failed lock ends the fade here; rows already copied stay in the destination.
            if (!Lock(dst, &one, &d, &pd)) break;
            copy(d, buffer.get(), rowBytes);
            SurfaceUnlock(dst);
        }
    }
    SurfaceUnlock(lpSecond);
    SurfaceUnlock(lpFirst);
}

void EffWholeFilterFrame(int nDepth, DisplaySurface* lpSurface, const EFFFILTERROW& row) {
    DisplaySurface* s = lpSurface ? lpSurface : g_lpDDSBack;
    if (!s || !EffSurfaceDepthOk(s, nDepth)) return;
    DisplaySurface* work = nullptr;
    const int owned = MirrorSurface(s, nullptr, 0, &work);
    DisplaySurface* target = work ? work : s;
    const Size z = SurfaceSize(s);
    const DisplayRect whole{0, 0, static_cast<int32_t>(z.w), static_cast<int32_t>(z.h)};
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    // Both rectangles start at 0,0, so area.right is also the width, and y is both the surface row
    // and the row offset.
    const DisplayRect area = Intersect(whole, Whole(target));
    if (!Empty(area) && Lock(target, &area, &bits, &pitch)) {
        for (int32_t y = 0; y < area.bottom; ++y)
            row(bits + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<uint32_t>(area.right), 0, static_cast<uint32_t>(y));
        SurfaceUnlock(target);
        // Copied back only after the rows have run; if the lock failed, s keeps its pixels.
        if (work) BltSurface(s, &area, work, &area, DDBLT_WAIT, nullptr);
    }
    if (owned && work) SurfaceRelease(work);
}

void EffRectFilterFrame(int nDepth, DisplaySurface* lpSurface, const DisplayRect* lpRect, const EFFFILTERROW& row) {
    if (!lpSurface || !lpRect || !EffSurfaceDepthOk(lpSurface, nDepth)) return;
    const DisplayRect r = Intersect(*lpRect, Whole(lpSurface));
    if (Empty(r)) return;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (!Lock(lpSurface, &r, &bits, &pitch)) return;
    // Memory is counted from the top of r, but the row function is given the surface position, so
    // a pattern would not shift with the rectangle.
    for (int32_t y = r.top; y < r.bottom; ++y)
        row(bits + static_cast<std::ptrdiff_t>(y - r.top) * pitch, static_cast<uint32_t>(r.right - r.left),
            static_cast<uint32_t>(r.left), static_cast<uint32_t>(y));
    SurfaceUnlock(lpSurface);
}
