/*
 * Turns picture settings into screen positions, sizes, animation cells and sprite primitives
 * linked into the ordering table. Symbolic positions are worked out for the 640x480 screen from
 * the item's size, so the size has to be known before the position. Code that needs the picture
 * itself goes through LoadPictureEntry, which makes the slot ready with the requested variant and
 * yields null for other pools. Both sprite builders finish in InsertSpritePrim, which takes memory
 * from the shared g_PrimBuffer and links it into g_OrderTable. Animation keeps no state here: the
 * caller stores the counter that GetAnimCellRect returns and passes it back next time.
 */
#include "presentation/picture_setting.h"

#include <algorithm>
#include <cstring>

#include "display/prim_buffer.h"

namespace {

// Column and row positions 0-4 of the 640x480 screen for an item of the given size.
int64_t ColumnX(int c, int64_t w) {
    // Positions 0 and 4 put the item just outside the screen, touching its edge; 1 to 3 are left,
    // centre and right inside it. A width of 100 gives -100, 0, 270, 540 and 640.
    switch (c) {
        case 0: return -w;
        case 1: return 0;
        case 2: return (640 - w) / 2;
        case 3: return 640 - w;
        default: return 640;
    }
}
int64_t RowY(int r, int64_t h) {
    switch (r) {
        case 0: return -h;
        case 1: return 0;
        case 2: return (480 - h) / 2;
        case 3: return 480 - h;
        default: return 480;
    }
}

// Column and row pairs for the border of the 5x5 position grid, row by row. Each pair has a 0 or a
// 4 in it, so the item ends up wholly off screen.
constexpr uint8_t kOutside[16][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {0, 2}, {0, 3},
                                     {4, 1}, {4, 2}, {4, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};

}  // namespace

SPRITEPRIM* InsertSpritePrim(uint32_t dwSlot, const PICTURE_SLOT* lpSlot, int64_t x, int64_t y, int64_t w, int64_t h,
                             int64_t sx, int64_t sy, int64_t sw, int64_t sh, uint8_t alpha, uint8_t variant,
                             uint8_t blend, uint8_t mirror) {
    // Checked before the allocation, so a refused slot takes nothing from the primitive buffer.
    if (dwSlot >= OT_SLOTS) return nullptr;
    auto* p = static_cast<SPRITEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SPRITEPRIM)));
    if (!p) return nullptr;
    std::memset(p, 0, sizeof *p);
    p->head.byRed = p->head.byGreen = p->head.byBlue = 255;
    p->head.byType = PRIM_SPRITE;
    p->nX = static_cast<int16_t>(x);
    p->nY = static_cast<int16_t>(y);
    p->wWidth = static_cast<uint16_t>(w);
    p->wHeight = static_cast<uint16_t>(h);
    p->nSrcX = static_cast<int16_t>(sx);
    p->nSrcY = static_cast<int16_t>(sy);
    p->wSrcWidth = static_cast<uint16_t>(sw);
    p->wSrcHeight = static_cast<uint16_t>(sh);
    p->byAlpha = alpha;
    // The primitive holds the slot's address, not a copy of the picture.
    p->lpSlot = lpSlot;
    p->byBlendMode = blend;
    p->byVariant = variant;
    p->byMirror = mirror & 3;
    AddPrim(g_OrderTable, dwSlot, p);
    return p;
}

int IsPictureKind(uint16_t k) { return k == 1 || k == 2 || k == 3 || k == 197; }

PICTURESETTING EmptySetting() {
    PICTURESETTING s;
    std::memset(&s, 0, sizeof s);
    s.dwHandle = 0xFFFFFFFFu;
    s.wZoomX = s.wZoomY = 100;
    return s;
}

// Variant 4 reaches bit 31, which is why the shifted one is unsigned; a larger variant would shift
// past the word and takes the base flag instead.
uint32_t VariantFlag(uint16_t v) { return v <= 4 ? 1u << (v + 27) : PICFLAG_BASE; }
uint8_t SpriteVariant(uint16_t v) { return v <= 4 ? static_cast<uint8_t>(v) : 0; }

void ResolveDisplayPos(const PICTURESETTING* s, int32_t* lpX, int32_t* lpY, int32_t w, int32_t h) {
    if (!s || !lpX || !lpY) return;
    *lpX = s->nX;
    *lpY = s->nY;
    if (!(s->wFlags & PSFLAG_SYMBOLIC)) return;
    // The codes have the top bit set and are negative in the signed field, so they are compared as
    // unsigned.
    const uint16_t code = static_cast<uint16_t>(s->nX);
    int64_t x, y;
    if (code >= 0x8000 && code <= 0x8008) {
        // Nine codes run row by row over the inner 3x3 positions. 0x8005 gives column 3 and row 2:
        // a 100x50 item lands at x 540, y 215.
        x = ColumnX((code - 0x8000) % 3 + 1, w);
        y = RowY((code - 0x8000) / 3 + 1, h);
    } else if (code >= 0x9000 && code <= 0x9FFF) {
        // The low hex digit picks a column 128 pixels wide and the item is centred in it. 0x9002
        // with width 100 gives 256 + 64 - 50 = 270.
        x = int64_t{code & 0xF} * 128 + 64 - (w >> 1);
        y = 0;
    } else if (code >= 0xA000 && code <= 0xA00F) {
        x = ColumnX(kOutside[code - 0xA000][0], w);
        y = RowY(kOutside[code - 0xA000][1], h);
    } else {
        // An unknown code leaves the raw position already stored above.
        return;
    }
    *lpX = static_cast<int32_t>(x);
    *lpY = static_cast<int32_t>(y);
}

void ApplyDisplayPos(PICTURESETTING* s, int32_t w, int32_t h) {
    if (!s || !(s->wFlags & PSFLAG_SYMBOLIC)) return;
    int32_t x = 0, y = 0;
    ResolveDisplayPos(s, &x, &y, w, h);
    s->nX = static_cast<int16_t>(x);
    s->nY = static_cast<int16_t>(y);
    // With the flag cleared, a second call cannot read the resolved x as a code again.
    s->wFlags &= static_cast<uint16_t>(~PSFLAG_SYMBOLIC);
}

PICTURE_SLOT* LoadPictureEntry(PICTURE_HANDLE h, uint32_t dwFlags) {
    const uint32_t pool = h >> 24;
    if (pool != PICPOOL_FILE && pool != PICPOOL_SYSTEM) return nullptr;
    PICTURE_SLOT* slot = GetPictureSlot(h);
    if (!slot) return nullptr;
    if (pool == PICPOOL_FILE) AcquirePicture(slot, h, dwFlags, 0);
    else AcquireSystemPicture(slot, h & 0xFFFFFF, 0);
    return slot;
}

void GetDisplaySize(const PICTURESETTING* s, int32_t* lpW, int32_t* lpH) {
    if (!s || !lpW || !lpH) return;
    if (!IsPictureKind(s->wKind)) {
        *lpW = s->wWidth;
        *lpH = s->wHeight;
        return;
    }
    const PICTURE_SLOT* slot = LoadPictureEntry(s->dwHandle, PICFLAG_BASE);
    int32_t w = slot ? slot->width : 0, h = slot ? slot->height : 0;
    // The given size only caps the picture's, and only when both parts are set. For a 200x100
    // picture, 300x50 gives 200x50, while 300x0 gives the full 200x100.
    if (s->wWidth != 0 && s->wHeight != 0) {
        w = std::min<int32_t>(w, s->wWidth);
        h = std::min<int32_t>(h, s->wHeight);
    }
    *lpW = w;
    *lpH = h;
}

SPRITEPRIM* AddSpritePrim(uint32_t dwSlot, PICTURE_HANDLE h, int32_t x, int32_t y, int32_t w, int32_t hgt, int32_t sx,
                          int32_t sy, int32_t sw, int32_t sh, uint8_t alpha, uint8_t variant, uint32_t,
                          uint8_t blend, uint8_t mirror) {
    if (w == 0 || hgt == 0) return nullptr;
    const PICTURE_SLOT* slot = LoadPictureEntry(h, VariantFlag(variant));
    if (!slot) return nullptr;
    return InsertSpritePrim(dwSlot, slot, x, y, w, hgt, sx, sy, sw, sh, alpha, SpriteVariant(variant), blend, mirror);
}

// The cap at 100 keeps the unsigned subtraction from wrapping. 0 percent gives 255, 50 gives 127
// and 100 gives 0.
uint8_t TransparencyToAlpha(uint32_t p) { return static_cast<uint8_t>((25500 - std::min<uint32_t>(p, 100) * 255) / 100); }

uint16_t GetAnimCellRect(CELLRECT* r, const PICTURESETTING* s, uint16_t counter) {
    if (!r || !s) return 0;
    int32_t cw = 0, ch = 0;
    GetDisplaySize(s, &cw, &ch);
    r->nX = s->nSrcX;
    r->nY = s->nSrcY;
    r->nWidth = cw;
    r->nHeight = ch;
    // The rectangle is already filled in, so a still setting gets its plain source area and
    // counter 0.
    if (!(s->wFlags & PSFLAG_ANIMATED)) return 0;
    const PICTURE_SLOT* slot = LoadPictureEntry(s->dwHandle, VariantFlag(s->wVariant));
    const int64_t frames = s->wFrames & 0x7FFF;
    if (!slot || frames == 0 || cw <= 0 || ch <= 0) return 0;
    const int64_t cols = (int64_t{slot->width} - s->nSrcX) / cw, rows = (int64_t{slot->height} - s->nSrcY) / ch;
    if (cols <= 0 || rows <= 0) return 0;
    // Spreads the cells evenly over the pass, left to right and then down. With 4 columns, 2 rows
    // and 16 frames, counter 9 gives cell 4, the first of the second row. The counter must be
    // below the frame count to stay inside the grid.
    const int64_t k = int64_t{counter} * cols * rows / frames;
    r->nX = static_cast<int32_t>(s->nSrcX + (k % cols) * cw);
    r->nY = static_cast<int32_t>(s->nSrcY + (k / cols) * ch);
    if (s->wLoopFrame == 0xFFFF) return static_cast<uint16_t>(counter + 1 < frames ? counter + 1 : frames - 1);
    // A loop frame above 0 plays the opening frames once and repeats only the rest.
    return static_cast<uint16_t>(counter < frames - 1 ? counter + 1 : s->wLoopFrame);
}

SPRITEPRIM* AddPictureSprite(int32_t x, int32_t y, const PICTURESETTING* s) {
    if (!s) return nullptr;
    const PICTURE_SLOT* slot = LoadPictureEntry(s->dwHandle, VariantFlag(s->wVariant));
    if (!slot) return nullptr;
    int32_t w = 0, h = 0;
    GetDisplaySize(s, &w, &h);
    const int64_t pw = slot->width, ph = slot->height;
    // Guarantees that at least one source pixel remains in each direction for the clipping below.
    if (s->nSrcX < 0 || s->nSrcY < 0 || s->nSrcX >= pw || s->nSrcY >= ph) return nullptr;
    int64_t sw = w, sh = h;
    if (s->nSrcX + sw > pw || s->nSrcY + sh > ph) {
        sw = pw - s->nSrcX;
        sh = ph - s->nSrcY;
    }
    const int64_t dw = sw * s->wZoomX / 100, dh = sh * s->wZoomY / 100;
    int64_t dx = x, dy = y;
    // Moves the corner by half the growth so the centre stays put: 100 pixels at 150 percent start
    // 25 further left, at 50 percent 25 further right.
    if (s->wFlags & PSFLAG_CENTREZOOM) {
        dx -= (dw - sw) / 2;
        dy -= (dh - sh) / 2;
    }
    // A small zoom can round a side down to nothing.
    if (dw == 0 || dh == 0) return nullptr;
    return InsertSpritePrim(s->bySlot, slot, dx, dy, dw, dh, s->nSrcX, s->nSrcY, sw, sh, TransparencyToAlpha(s->byTransparency),
                        SpriteVariant(s->wVariant), 0, static_cast<uint8_t>(s->wFlags & 3));
}

void GetTextBoxCells(const PICTURESETTING* s, int32_t* lpCols, int32_t* lpRows) {
    if (!lpCols || !lpRows) return;
    *lpCols = *lpRows = 0;
    if (!s || s->wKind != PSKIND_TEXTBOX) return;
    int64_t w = s->wWidth, h = s->wHeight;
    if (s->wFlags & PSFLAG_FRAMED) {
        // The frame takes 12 pixels on each side. Cells are 24 pixels and a partial one counts:
        // width 100 gives 4 columns framed and 5 unframed.
        w = std::max<int64_t>(w - 24, 0);
        h = std::max<int64_t>(h - 24, 0);
    }
    *lpCols = static_cast<int32_t>((w + 23) / 24);
    *lpRows = static_cast<int32_t>((h + 23) / 24);
}

int GetPanelItemRect(const PICTURESETTING* s, uint32_t zx, uint32_t zy, ITEMRECT* r) {
    if (!s || !r || !IsPictureKind(s->wKind)) return 0;
    int32_t dw = 0, dh = 0;
    GetDisplaySize(s, &dw, &dh);
    // Resolved on a copy, so the caller's setting keeps its symbolic code.
    PICTURESETTING c = *s;
    ApplyDisplayPos(&c, dw, dh);
    const PICTURE_SLOT* slot = LoadPictureEntry(s->dwHandle, VariantFlag(s->wVariant));
    const int64_t w = s->wWidth ? s->wWidth : (slot ? slot->width : 0);
    const int64_t h = s->wHeight ? s->wHeight : (slot ? slot->height : 0);
    const int64_t zw = w * zx / 100, zh = h * zy / 100;
    const int64_t x = c.nX, y = c.nY;
    // An unzoomed item skips the halving below, which would shrink an odd width of 101 to 100.
    if (!(s->wFlags & PSFLAG_CENTREZOOM) || (zw == w && zh == h)) {
        *r = ITEMRECT{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + zw),
                      static_cast<int32_t>(y + zh)};
        return 1;
    }
    // Dividing by 200 gives half the zoomed size, laid out on both sides of the centre. Width 100
    // at 150 percent runs from x - 25 to x + 125.
    const int64_t hw = w / 2, hh = h / 2, hzw = w * zx / 200, hzh = h * zy / 200;
    *r = ITEMRECT{static_cast<int32_t>(x + hw - hzw), static_cast<int32_t>(y + hh - hzh),
                  static_cast<int32_t>(x + hw + hzw), static_cast<int32_t>(y + hh + hzh)};
    return 1;
}
