/*
 * Draws a 640 x 480 frame from an ordering table, an array of slots whose linked primitives are
 * drawn in link order onto the back buffer. A frame starts with ClearOTag, AddPrim hangs
 * primitives into slots, and DrawOTag checks the surfaces, clears the back buffer, sends each
 * primitive through DrawPrim to the drawer of its type, blackens what lies outside the view and
 * presents if asked. Blended sprites and screen effects use system surfaces 0 and 1 as work space,
 * so their contents do not outlast such a primitive. DrawOTagAndPresentIfChanged hashes the table
 * first and skips a frame that a window already shows.
 */
#include "display/ordering_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/effects.h"
#include "display/pixel_format.h"
#include "display/render_hooks.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/syserror_text.h"
#include "gamedata/playdata.h"

// An entry holds the address of a primitive, the address of the next slot with bit 0 set, or 0 at
// the end.
uintptr_t g_OrderTable[OT_SLOTS];

namespace {

constexpr uint32_t kLineBufferSize = 32 * 1024;
// One buffer shared by all calls of DrawPrimText and refilled for each line, so text must be drawn
// from one thread at a time.
char g_szLineBuffer[kLineBufferSize];

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool IsEmpty(const DisplayRect& r) { return r.left >= r.right || r.top >= r.bottom; }

bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

}  // namespace

// Chains each slot to the next, with bit 0 telling a slot link from a primitive's address. With
// dwCount 3, slot 0 leads to slot 1, slot 1 to slot 2, and slot 2 holds 0, the end of the walk.
void ClearOTag(uintptr_t* lpTable, uint32_t dwCount) {
    if (!lpTable || dwCount == 0) return;
    for (uint32_t i = 0; i + 1 < dwCount; ++i) lpTable[i] = reinterpret_cast<uintptr_t>(&lpTable[i + 1]) | 1;
    lpTable[dwCount - 1] = 0;
}

// Pushes the primitive at the front of its slot: after A and then B go into slot 5, the walk meets
// B, A and then slot 6. The table keeps the address, so the primitive must stay in place until the
// drawing is over. Adding it twice to one slot without a clear between would link it to itself.
// The bound is OT_SLOTS, so the table must have that many entries.
void AddPrim(uintptr_t* lpTable, uint32_t dwSlot, void* lpPrim) {
    if (!lpTable || !lpPrim || dwSlot >= OT_SLOTS) return;
    auto* head = static_cast<OTPRIM*>(lpPrim);
    head->lpLink = lpTable[dwSlot];
    lpTable[dwSlot] = reinterpret_cast<uintptr_t>(lpPrim);
}

// The four edges are clamped one by one, so a view lying wholly off the screen comes out empty,
// not moved onto it.
DisplayRect GetClampedViewRect() {
    const PLAYDATA* pd = GetPlayData();
    if (!pd) return DisplayRect{0, 0, 640, 480};
    return DisplayRect{std::clamp<int32_t>(pd->rcView[0], 0, 640), std::clamp<int32_t>(pd->rcView[1], 0, 480),
                       std::clamp<int32_t>(pd->rcView[2], 0, 640), std::clamp<int32_t>(pd->rcView[3], 0, 480)};
}

void ClipRectToView(DisplayRect* lpSource, DisplayRect* lpDest, uint32_t dwMirror) {
    if (!lpSource || !lpDest) return;
    const DisplayRect v = GetClampedViewRect();
    // Worked in 64 bits, since differences and products of 32-bit coordinates can overflow. The
    // sizes below are taken before any cut, so both ends are trimmed at the same scale.
    int64_t sl = lpSource->left, st = lpSource->top, sr = lpSource->right, sb = lpSource->bottom;
    int64_t dl = lpDest->left, dt = lpDest->top, dr = lpDest->right, db = lpDest->bottom;
    const int64_t sw = sr - sl, dw = dr - dl, sh = sb - st, dh = db - dt;
    const bool scaledX = sw != dw, scaledY = sh != dh;
    auto trim = [](int64_t c, int64_t s, int64_t d, bool scaled) -> int64_t {
        if (!scaled) return c;
        if (d == 0) return 0;
        return c * s / d;  // truncates toward zero, as the signed division of the original
    };
    if (dl < v.left) {
        int64_t t = trim(v.left - dl, sw, dw, scaledX);
        if (dwMirror & 1) sr -= t;
        else sl += t;
        dl = v.left;
    }
    if (dt < v.top) {
        int64_t t = trim(v.top - dt, sh, dh, scaledY);
        if (dwMirror & 2) sb -= t;
        else st += t;
        dt = v.top;
    }
    if (dr >= v.right) {
        int64_t t = trim(dr - v.right, sw, dw, scaledX);
        if (dwMirror & 1) sl += t;
        else sr -= t;
        dr = v.right;
    }
    if (db >= v.bottom) {
        int64_t t = trim(db - v.bottom, sh, dh, scaledY);
        if (dwMirror & 2) st += t;
        else sb -= t;
        db = v.bottom;
    }
    *lpSource = DisplayRect{Saturate(sl), Saturate(st), Saturate(sr), Saturate(sb)};
    *lpDest = DisplayRect{Saturate(dl), Saturate(dt), Saturate(dr), Saturate(db)};
}

// Returns 1 when there is a usable back buffer. A system surface that cannot be created does not
// fail the frame, so drawers that use one must test it for null.
int CheckDrawSurfaces() {
    if (!g_lpDDSBack) return 0;
    if (SurfaceIsLost(g_lpDDSBack) == DISPLAYERR_SURFACELOST) {
        // A lost back buffer is restored through the primary surface and then tested again; if it
        // is still lost, this frame is not drawn.
        SurfaceRestore(g_lpDDSPrimary);
        if (SurfaceIsLost(g_lpDDSBack) == DISPLAYERR_SURFACELOST) return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (GetSystemDisplaySurface(i)) continue;
        // Surfaces 0 and 1, the work surfaces of blending and screen effects, are asked for in
        // system memory; 2 and 3 take the default capabilities.
        uint32_t caps = i < 2 ? (SURFCAPS_OFFSCREENPLAIN | SURFCAPS_SYSTEMMEMORY | SURFCAPS_3DDEVICE) : 0;
        DisplaySurface* s = Dxg_CreateSurface(640, 480, 0, caps);
        if (!s) continue;
        FillSurfaceRect(s, nullptr, 0);
        SetSystemSurface(i, s);
    }
    return 1;
}

// Changes the surface in place. A kind without a case leaves it as it is, so in a cross fade that
// side is the plain frame.
void ApplyScreenEffect(uint32_t dwKind, DisplaySurface* lpSurface, const DisplayRect* lpRect) {
    switch (dwKind) {
    case SCREENEFF_MONO: Eff_Mono(lpSurface, lpRect); break;
    case SCREENEFF_SEPIA: Eff_Sepia(lpSurface, lpRect); break;
    case SCREENEFF_NOISE: Eff_Noise(lpSurface, lpRect); break;
    case SCREENEFF_TV: Eff_TV(lpSurface, lpRect); break;
    case SCREENEFF_NEGATIVE: Eff_Negative(lpSurface, lpRect); break;
    default: break;
    }
}

// Covers what was drawn outside the view, so it must follow the primitives. The top and bottom
// bands span the full width and the side bands fill only the height between: a view of 100,50 to
// 540,430 leaves side bands from y 50 to 430.
void FillOutsideView() {
    const DisplayRect v = GetClampedViewRect();
    if (v.left == 0 && v.top == 0 && v.right == 640 && v.bottom == 480) return;
    const DisplayRect bands[4] = {
        {0, 0, 640, v.top}, {0, v.bottom, 640, 480}, {0, v.top, v.left, v.bottom}, {v.right, v.top, 640, v.bottom}};
    for (const DisplayRect& b : bands) {
        if (IsEmpty(b)) continue;
        if (g_bSoftwareDraw) FillSurfaceRect(g_lpDDSBack, &b, 0);
        else Dxg_FillRect(&b, 0xFF000000);
    }
}

// Resolves the source and destination rectangles, clips them, picks the surface, then copies
// directly at alpha 255 or blends at 1 to 254.
void DrawPrimSprite(const SPRITEPRIM* p) {
    if (!g_lpDD || p->byAlpha == 0) return;
    SLOTSURFACES slot{};
    if (!p->lpSlot || !GetRenderHooks().lpfnGetSlotSurfaces(p->lpSlot, &slot)) return;
    const int64_t picW = slot.wWidth, picH = slot.wHeight;
    // A source size of 0 means the whole picture, and a destination size of 0 below means the
    // source size.
    const int64_t srcW = p->wSrcWidth ? p->wSrcWidth : picW, srcH = p->wSrcHeight ? p->wSrcHeight : picH;
    int64_t sl = std::max<int64_t>(p->nSrcX, 0), st = std::max<int64_t>(p->nSrcY, 0);
    int64_t sr = std::min<int64_t>(p->nSrcX + srcW, picW), sb = std::min<int64_t>(p->nSrcY + srcH, picH);
    if (sl >= sr || st >= sb) return;
    const int64_t dstW = p->wWidth ? p->wWidth : srcW, dstH = p->wHeight ? p->wHeight : srcH;
    if (dstW <= 0 || dstH <= 0) return;
    DisplayRect src{Saturate(sl), Saturate(st), Saturate(sr), Saturate(sb)};
    DisplayRect dst{p->nX, p->nY, Saturate(p->nX + dstW), Saturate(p->nY + dstH)};
    DDBLTFX fx{0, 0};
    if (p->byMirror & 1) fx.dwDDFX |= DDBLTFX_MIRRORLEFTRIGHT;
    if (p->byMirror & 2) fx.dwDDFX |= DDBLTFX_MIRRORUPDOWN;
    // The mirror bits go along because a cut at the left of a mirrored sprite removes pixels from
    // the right of its source.
    ClipRectToView(&src, &dst, p->byMirror);
    if (IsEmpty(dst)) return;
    // A trimmed source that left the picture or turned empty draws nothing.
    src.left = std::max(src.left, 0);
    src.top = std::max(src.top, 0);
    src.right = std::min<int32_t>(src.right, slot.wWidth);
    src.bottom = std::min<int32_t>(src.bottom, slot.wHeight);
    if (IsEmpty(src)) return;

    DisplaySurface* surface = nullptr;
    // Variant 0 chooses between the two plain surfaces; variants 1 to 4 index lpVariant from 0, so
    // variant 3 is entry 2. Other values leave no surface and draw nothing.
    if (p->byVariant == 0) surface = p->bySurface == 0 ? slot.lpBase : p->bySurface == 1 ? slot.lpSecond : nullptr;
    else if (p->byVariant <= 4) surface = slot.lpVariant[p->byVariant - 1];
    if (!surface) return;

    if (p->byAlpha == 255) {
        // The video surface replaces the base only for an unmirrored draw and while it is not
        // lost; otherwise the base is used.
        if (p->byVariant == 0 && p->bySurface == 0 && !p->byMirror && slot.lpVideo && SurfaceIsLost(slot.lpVideo) >= 0)
            surface = slot.lpVideo;
        uint32_t flags = DDBLT_WAIT | DDBLT_KEYSRC | (p->byMirror ? DDBLT_DDFX : 0);
        BltSurface(g_lpDDSBack, &dst, surface, &src, flags, &fx);
        return;
    }
    DisplaySurface* blendSrc = surface;
    DisplayRect blendRect = src;
    // The blend calls take no mirror flags, so a scaled or mirrored sprite is first laid out on
    // system surface 0 at its screen position and blended from there. The raw fields are compared:
    // width 0 with source width 64 takes this way too, though both mean 64.
    if (p->wWidth != p->wSrcWidth || p->wHeight != p->wSrcHeight || p->byMirror) {
        DisplaySurface* work = GetSystemDisplaySurface(0);
        if (!work) return;
        // Copied without the source colour key, so key-coloured pixels overwrite what an earlier
        // primitive left in this rectangle.
        BltSurface(work, &dst, surface, &src, DDBLT_WAIT | (p->byMirror ? DDBLT_DDFX : 0), &fx);
        blendSrc = work;
        blendRect = dst;
    }
    if (p->byBlendMode) Eff_AddBlend(g_lpDDSBack, &dst, blendSrc, &blendRect, 0x20000, p->byAlpha);
    else Eff_AlphaBlend(g_lpDDSBack, &dst, blendSrc, &blendRect, 0x20000, p->byAlpha);
}

// Splits the text into lines that fit the clip box and hands each to the text hook with four
// outline passes and the face. Bytes are examined as double-byte text, so a pair is never split
// between lines.
void DrawPrimText(const TEXTPRIM* p) {
    FONTROWINFO font{};
    if (p->byFont > 6 || !GetRenderHooks().lpfnGetFontRow(p->byFont, &font)) return;
    const uint32_t cell = font.dwCell, adv = font.dwHalfWidth;
    if (cell == 0 || adv == 0 || !p->lpText) return;
    if (p->nClipHeight < 0 || static_cast<uint32_t>(p->nClipHeight) < cell) return;
    // Counts whole cells: height 50 with cell 16 gives (50 - 16) / 16 + 1 = 3 lines. The test
    // above keeps the unsigned subtraction from wrapping.
    const uint32_t lines = (static_cast<uint32_t>(p->nClipHeight) - cell) / cell + 1;
    const uint32_t columns = static_cast<uint32_t>(static_cast<int32_t>(p->nClipWidth)) / adv;

    // The clip is the bounding box of the clip box and the view.
    const DisplayRect view = GetClampedViewRect();
    DisplayRect box{p->nClipX, p->nClipY, p->nClipX + p->nClipWidth, p->nClipY + p->nClipHeight};
    DisplayRect clip;
    if (IsEmpty(box)) clip = view;
    else if (IsEmpty(view)) clip = box;
    else clip = DisplayRect{std::min(box.left, view.left), std::min(box.top, view.top), std::max(box.right, view.right),
                            std::max(box.bottom, view.bottom)};

    // Text colours carry red in the low byte, unlike the fill colour in DrawPrimFill, which has
    // blue there.
    const uint32_t c = p->byOutlineRed | p->byOutlineGreen << 8 | p->byOutlineBlue << 16;
    const uint32_t t = p->head.byRed | p->head.byGreen << 8 | p->head.byBlue << 16;
    // The outline is the same line shifted one pixel left, up, right and down; the face comes last
    // so that it lies on top.
    const DXGTEXTROW rows[5] = {{c, -1, 0}, {c, 0, -1}, {c, 1, 0}, {c, 0, 1}, {t, 0, 0}};

    std::memset(g_szLineBuffer, 0, sizeof g_szLineBuffer);
    // Static so that its storage is reused from line to line and call to call.
    static std::vector<int> advances;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p->lpText);
    bool end = false;
    for (uint32_t line = 0; line < lines && !end; ++line) {
        uint32_t len = 0, col = 0;
        bool cut = false;
        for (;;) {
            unsigned char b = *s;
            if (b == 0) {
                end = true;
                break;
            }
            if (cut) {  // the rest of a cut line, up to its line feed, is dropped
                ++s;
                if (b == '\n') break;
                continue;
            }
            if (b == '\n') {
                ++s;
                break;
            }
            // A carriage return is not stored but still takes a column.
            if (b == '\r') {
                ++s;
                ++col;
                continue;
            }
            uint32_t n = 1;
            if (IsLeadByte(b)) {
                if (s[1] == 0) {  // a lead byte before the terminator ends the text
                    end = true;
                    break;
                }
                n = 2;
            }
            // One byte is kept for the terminator. The character is not consumed here; the next
            // pass drops it with the rest of the line.
            if (len + n > kLineBufferSize - 1) {  // the line buffer is full: the line ends here
                cut = true;
                continue;
            }
            std::memcpy(g_szLineBuffer + len, s, n);
            len += n;
            s += n;
            const uint32_t before = col;
            col += n;
            // Tested after the character is stored, so the one that trips it is still drawn. With
            // 10 columns, a half-width character at column 9 is kept and what follows it on the
            // line is dropped.
            if (before > columns - 2) cut = true;
        }
        g_szLineBuffer[len] = '\0';
        // An empty line draws nothing but keeps its height, because the y position comes from the
        // line number.
        if (len) {
            // One advance per byte, so a double-byte character gets two half widths.
            advances.assign(len, static_cast<int>(adv));
            GetRenderHooks().lpfnDrawText(p->nX, static_cast<int>(p->nY + static_cast<int64_t>(line) * cell), font.hFont,
                                          &clip, advances.data(), len, rows, 5, g_szLineBuffer, len);
        }
    }
}

void DrawPrimFill(const FILLPRIM* p) {
    if (p->nWidth <= 0 || p->nHeight <= 0) return;
    DisplayRect r{p->nX, p->nY, p->nX + p->nWidth, p->nY + p->nHeight};
    // ClipRectToView needs a source rectangle; a copy of the same size keeps the scale at 1:1 and
    // its result is ignored.
    DisplayRect unused = r;
    ClipRectToView(&unused, &r, 0);
    if (IsEmpty(r)) return;
    Dxg_FillRect(&r, static_cast<uint32_t>(p->byAlpha) << 24 | p->head.byRed << 16 | p->head.byGreen << 8 | p->head.byBlue);
}

// Copies whatever the system surface holds at this point of the walk, so for surfaces 0 and 1
// earlier blends and effects matter. The view does not clip it; FillOutsideView covers the excess
// later.
void DrawPrimSurface(const SURFACEPRIM* p) {
    DisplaySurface* s = p->dwSurface < 4 ? GetSystemDisplaySurface(static_cast<int>(p->dwSurface)) : nullptr;
    if (!s) return;
    BltSurface(g_lpDDSBack, &p->rcDest, s, &p->rcSource, DDBLT_WAIT, nullptr);
}

void DrawPrimVertices(const VERTEXPRIM* p) { Dxg_DrawPrimitives(VertexPrimItems(p), p->dwItemCount, p->bAdditive); }

// Works on what has been drawn so far, so primitives later in the walk are not affected. Strength
// 0 applies effect B alone; any other strength mixes effect A on surface 0 with effect B on
// surface 1.
void DrawPrimScreenEffect(const EFFECTPRIM* p) {
    const DisplayRect r{0, 0, 640, 480};
    DisplaySurface* s0 = GetSystemDisplaySurface(0);
    DisplaySurface* s1 = GetSystemDisplaySurface(1);
    if (p->byStrength == 0) {
        if (p->wEffectB == 0 || !s1) return;
        BltSurface(s1, &r, g_lpDDSBack, &r, DDBLT_WAIT, nullptr);
        ApplyScreenEffect(p->wEffectB, s1, &r);
        BltSurface(g_lpDDSBack, &r, s1, &r, DDBLT_WAIT, nullptr);
        return;
    }
    if (!s0 || !s1) return;
    BltSurface(s0, &r, g_lpDDSBack, &r, DDBLT_WAIT, nullptr);
    ApplyScreenEffect(p->wEffectA, s0, &r);
    // The second copy must also be taken before the cross fade, which writes its result to the
    // back buffer.
    BltSurface(s1, &r, g_lpDDSBack, &r, DDBLT_WAIT, nullptr);
    ApplyScreenEffect(p->wEffectB, s1, &r);
    Eff_CrossFade(g_lpDDSBack, &r, s0, s1, p->byStrength);
}

namespace {

// The frame last presented by DrawOTagAndPresentIfChanged.
struct PRESENTEDFRAME {
    // Cleared by every DrawOTag and PresentBackBuffer, so a frame shown by another route is never
    // mistaken for the recorded one.
    bool bValid;
    uint64_t qwSignature;
    uint64_t qwChanges;  // SurfaceChangeCount after its present
};
PRESENTEDFRAME g_Presented{};

// A 64-bit mix, eight bytes at a time, over the fields that decide a drawn frame.
struct FrameHash {
    uint64_t h = 14695981039346656037ull;
    void Word(uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        if (n >= 32) {
            // Long runs (a vertex list) in four independent lanes, folded in at the end.
            uint64_t lane[4] = {h, h + 1, h + 2, h + 3};
            // Each lane depends only on itself, so the multiplications can overlap. The different
            // start values keep equal words in different lanes from giving equal results.
            for (; n >= 32; b += 32, n -= 32)
                for (int k = 0; k < 4; ++k) {
                    uint64_t w;
                    std::memcpy(&w, b + 8 * k, 8);
                    lane[k] = (lane[k] ^ w) * 0x9E3779B97F4A7C15ull;
                    lane[k] ^= lane[k] >> 29;
                }
            for (uint64_t l : lane) Word(l);
        }
        for (; n >= 8; b += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, b, 8);
            Word(w);
        }
        // At most 7 bytes are left, so the count and the bytes fit 64 bits: 3 left over give 3 in
        // bits 24 to 31 and the bytes below.
        uint64_t tail = n;  // the length too, so that a shorter text never matches a longer one
        for (size_t i = 0; i < n; ++i) tail = tail << 8 | b[i];
        Word(tail);
    }
    // Takes fields one by one; hashing a whole structure would take in padding bytes, whose values
    // are not fixed.
    template <class... T>
    void Of(const T&... v) {
        (Bytes(&v, sizeof v), ...);
    }
};

// The signature of the frame the table would draw: every primitive's fields in drawing order (a
// text's characters, a vertex list's vertices), and the state the drawing reads besides.
uint64_t FrameSignature(const uintptr_t* lpTable) {
    // A field that changes what a drawer does must be hashed here too, or a frame differing only
    // in that field would be skipped. Surfaces and sprite slots enter by address; changes to their
    // contents are left to SurfaceChangeCount.
    FrameHash f;
    const DisplayRect view = GetClampedViewRect();
    f.Of(g_bSoftwareDraw, g_lpDxgDevice, g_lpDDSBack, g_lpDDSPrimary, view.left, view.top, view.right, view.bottom,
         g_rcScreenRect.left, g_rcScreenRect.top, g_rcScreenRect.right, g_rcScreenRect.bottom);
    ForEachOTPrim(lpTable, [&f](const OTPRIM* head) {
        f.Of(head->byType, head->byRed, head->byGreen, head->byBlue);
        switch (head->byType) {
        case PRIM_SPRITE: {
            const auto* p = reinterpret_cast<const SPRITEPRIM*>(head);
            f.Of(p->nX, p->nY, p->wWidth, p->wHeight, p->nSrcX, p->nSrcY, p->wSrcWidth, p->wSrcHeight, p->byAlpha,
                 p->byTintRed, p->byTintGreen, p->byTintBlue, p->lpSlot, p->byBlendMode, p->byVariant, p->byMirror,
                 p->bySurface);
            break;
        }
        case PRIM_TEXT: {
            const auto* p = reinterpret_cast<const TEXTPRIM*>(head);
            f.Of(p->nX, p->nY, p->nClipX, p->nClipY, p->nClipWidth, p->nClipHeight, p->byOutlineRed,
                 p->byOutlineGreen, p->byOutlineBlue, p->byFont);
            // The characters are hashed and not their address, so equal text in another buffer
            // matches and a buffer rewritten in place does not.
            if (p->lpText) f.Bytes(p->lpText, std::strlen(p->lpText) + 1);
            break;
        }
        case PRIM_FILL: {
            const auto* p = reinterpret_cast<const FILLPRIM*>(head);
            f.Of(p->nX, p->nY, p->nWidth, p->nHeight, p->byAlpha);
            break;
        }
        case PRIM_EFFECT: {
            const auto* p = reinterpret_cast<const EFFECTPRIM*>(head);
            f.Of(p->wEffectA, p->wEffectB, p->byStrength);
            break;
        }
        case PRIM_SURFACE: {
            const auto* p = reinterpret_cast<const SURFACEPRIM*>(head);
            f.Of(p->rcSource.left, p->rcSource.top, p->rcSource.right, p->rcSource.bottom, p->dwSurface,
                 p->rcDest.left, p->rcDest.top, p->rcDest.right, p->rcDest.bottom);
            break;
        }
        case PRIM_VERTEX: {
            const auto* p = reinterpret_cast<const VERTEXPRIM*>(head);
            f.Of(p->dwItemCount, p->bAdditive);
            const DXGPRIMITEM* items = VertexPrimItems(p);
            for (uint32_t i = 0; i < p->dwItemCount; ++i) {
                f.Of(items[i].dwTextureId, items[i].dwPrimType, items[i].dwVertexFormat, items[i].dwVertexCount);
                // Vertices also count by content, so a list rebuilt with the same values at
                // another address gives the same signature.
                if (items[i].lpVertices) f.Bytes(items[i].lpVertices, sizeof(DXGVERTEX) * items[i].dwVertexCount);
            }
            break;
        }
        default: break;
        }
    });
    return f.h;
}

}  // namespace

// The casts rely on OTPRIM being the start of each primitive and on byType matching the structure
// that was really added.
void DrawPrim(const OTPRIM* head) {
    switch (head->byType) {
    case PRIM_SPRITE: DrawPrimSprite(reinterpret_cast<const SPRITEPRIM*>(head)); break;
    case PRIM_TEXT: DrawPrimText(reinterpret_cast<const TEXTPRIM*>(head)); break;
    case PRIM_FILL: DrawPrimFill(reinterpret_cast<const FILLPRIM*>(head)); break;
    case PRIM_EFFECT: DrawPrimScreenEffect(reinterpret_cast<const EFFECTPRIM*>(head)); break;
    case PRIM_SURFACE: DrawPrimSurface(reinterpret_cast<const SURFACEPRIM*>(head)); break;
    case PRIM_VERTEX: DrawPrimVertices(reinterpret_cast<const VERTEXPRIM*>(head)); break;
    default: ErrorExit(ERRID_PROGRAM, "DrawOTag Primitive error!", ""); break;
    }
}

void DrawOTag(uintptr_t* lpTable, int32_t bPresent) {
    // Cleared before the early returns, because the back buffer may no longer hold the recorded
    // frame once drawing begins.
    g_Presented.bValid = false;
    if (!lpTable) return;
    if (!CheckDrawSurfaces()) return;
    Dxg_ClearBackBuffer(0);
    ForEachOTPrim(lpTable, DrawPrim);
    FillOutsideView();
    if (bPresent) PresentBackBuffer();
}

// Also ends the validity of the recorded frame, so a caller that wants to record one must do it
// after this returns. A failed present is logged and then passed to the exit hook with -1.
void PresentBackBuffer() {
    g_Presented.bValid = false;
    HRESULT32 hr = Dxg_Render3DEnvironment();
    if (hr < 0) {
        const char* name = "";
        const char* text = "";
        GetDDrawErrorText(hr, &name, &text);
        DebugTrace("HRESULT 0x%08x : \n  %s :%s", static_cast<uint32_t>(hr), name, text);
        GetRenderHooks().lpfnAppExit(-1);
    }
}

void DrawOTagAndPresent(uintptr_t* lpTable) { DrawOTag(lpTable, 1); }

// Returns 1 after drawing and 0 when the frame was skipped or there is no table. Full screen draws
// each time.
int DrawOTagAndPresentIfChanged(uintptr_t* lpTable) {
    if (!lpTable) return 0;
    // A flip leaves an older frame in the back buffer, so only a window keeps what it showed.
    const bool bKeeps = g_lpDxgDevice && g_lpDxgDevice->bWindowed;
    const uint64_t qwSignature = bKeeps ? FrameSignature(lpTable) : 0;
    // Equal primitives are not enough: a changed count means a surface was touched since the last
    // present, so the same table could look different.
    if (bKeeps && g_Presented.bValid && g_Presented.qwSignature == qwSignature &&
        g_Presented.qwChanges == SurfaceChangeCount())
        return 0;
    DrawOTag(lpTable, 1);
    // Recorded after DrawOTag, which clears the record, and with the count read anew, since the
    // drawing itself may have raised it.
    if (bKeeps) g_Presented = PRESENTEDFRAME{true, qwSignature, SurfaceChangeCount()};
    return 1;
}
