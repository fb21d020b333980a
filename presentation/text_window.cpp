/*
 * Queues text, filled rectangles and framed windows as primitives on g_OrderTable, with text
 * colours from the current composition. DrawTextWindow puts down the frame first and then either
 * the text, two slots on, or a bar that shrinks with repeated calls. The frame is one batch of
 * textured quads where the sheet has a texture, with the finished vertices kept for windows that
 * don't move, and otherwise one sprite per piece. Primitives and their copied text live in
 * g_PrimBuffer.
 */
#include "presentation/message_layout.h"
#include "presentation/message_page.h"
#include "presentation/text_window.h"

#include <cstring>
#include <vector>

#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "presentation/screen_composition.h"
#include "presentation/standins.h"
#include "presentation/system_graphic.h"
#include "presentation/textured_quads.h"

namespace {

// Bytes of the text that fit in max without splitting a double-byte character.
uint32_t CutLength(const char* t, uint32_t max) {
    uint32_t n = 0;
    while (t[n] != 0) {
        const auto lead = static_cast<uint8_t>(t[n]);
        // A lead byte right before the terminator counts as one byte, so the scan never steps over
        // the zero. With max 3, two double-byte characters give 2.
        const uint32_t len = (lead >= 0x81 && lead <= 0xFE) ? (t[n + 1] != 0 ? 2 : 1) : 1;
        if (n + len > max) break;
        n += len;
    }
    return n;
}

void Frame(const TEXTWINDOW* w, uint32_t first, uint32_t slot, uint32_t transparency) {
    const int32_t x = w->nX, y = w->nY, cols = w->byColumns, rows = w->byRows;
    // The border lies outside the window's rectangle: for 10 by 2 cells at (100, 100) the right
    // edge starts at x 340, the bottom edge at y 148, and the top left corner at (88, 88).
    const int32_t right = x + 24 * cols, bottom = y + 24 * rows;
    DrawSystemGraphicCell(first + 0, x - 12, y - 12, slot, transparency);
    DrawSystemGraphicCell(first + 2, right, y - 12, slot, transparency);
    DrawSystemGraphicCell(first + 6, x - 12, bottom, slot, transparency);
    DrawSystemGraphicCell(first + 8, right, bottom, slot, transparency);
    for (int32_t i = 0; i < cols; ++i) {
        DrawSystemGraphicCell(first + 1, x + 24 * i, y - 12, slot, transparency);
        DrawSystemGraphicCell(first + 7, x + 24 * i, bottom, slot, transparency);
    }
    for (int32_t j = 0; j < rows; ++j) {
        DrawSystemGraphicCell(first + 3, x - 12, y + 24 * j, slot, transparency);
        DrawSystemGraphicCell(first + 5, right, y + 24 * j, slot, transparency);
        for (int32_t i = 0; i < cols; ++i) DrawSystemGraphicCell(first + 4, x + 24 * i, y + 24 * j, slot, transparency);
    }
}

// The vertices of frames built lately, by the window's place and size and the sheet's size (all
// they depend on once the sheet's tile is there): a window that stays takes them again.
struct FRAMEVERTICES {
    bool bUsed;
    int64_t x, y, cols, rows, sheetWidth, sheetHeight;
    // Empty in a used entry when no piece of the frame lies on the sheet.
    std::vector<DXGVERTEX> vertices;
};
constexpr uint32_t kFrameCache = 8;

// Both frames as one vertex primitive on tile 0: frame 1 at alpha 127 first, then frame 0 opaque.
// 0 when a piece has no texture: the whole frame is then drawn as sprites.
int FrameQuads(const TEXTWINDOW* w, uint32_t slot) {
    // Answers 1, as if drawn, so that the caller doesn't try sprites for a slot that isn't there.
    if (slot >= OT_SLOTS) return 1;
    const int64_t x = w->nX, y = w->nY, cols = w->byColumns, rows = w->byRows;
    const int64_t right = x + 24 * cols, bottom = y + 24 * rows;
    // The frame pieces lie on the sheet's first tile: resolved once for the window.
    SYSGRAPHICTILE tile{};
    const bool bTile = OpenSystemGraphicTile(0, &tile) != 0;
    thread_local FRAMEVERTICES cache[kFrameCache];
    thread_local uint32_t next = 0;
    // Cached vertices need the sheet's texture to be there, so without the tile the cache is
    // neither read nor filled.
    if (bTile)
        for (const FRAMEVERTICES& c : cache)
            if (c.bUsed && c.x == x && c.y == y && c.cols == cols && c.rows == rows && c.sheetWidth == tile.nWidth &&
                c.sheetHeight == tile.nHeight) {
                if (c.vertices.empty()) return 1;
                return AddTexturedVertices(0, c.vertices.data(), static_cast<uint32_t>(c.vertices.size()), slot) ? 1 : 0;
            }
    thread_local std::vector<TEXQUAD> quads;
    quads.clear();
    // The reserve is exact: corners, edges and centre come to (cols + 2) * (rows + 2) pieces per
    // frame, 48 for 10 by 2 cells, and there are two frames.
    quads.reserve(static_cast<std::size_t>(2 * (cols + 2) * (rows + 2)));
    bool missing = false;
    auto piece = [&](uint32_t cell, int64_t px, int64_t py, uint8_t alpha) {
        CELLRECT r{};
        TEXQUAD q;
        if (!GetSystemGraphicCell(cell, &r)) return;
        const int32_t qx = static_cast<int32_t>(px), qy = static_cast<int32_t>(py);
        const int got = bTile ? GetSystemGraphicTileQuad(tile, r, qx, qy, alpha, &q)
                              : GetSystemGraphicCellQuad(r, qx, qy, alpha, &q);
        // A piece off the sheet (-1) is just left out, while one without a texture (0) gives up
        // the whole frame. Nothing has been queued yet, so the sprites don't double any quads.
        if (got == 0) missing = true;
        if (got > 0) quads.push_back(q);
    };
    for (uint32_t first : {SYSGRAPHIC_FRAME1, SYSGRAPHIC_FRAME0}) {
        const uint8_t alpha = first == SYSGRAPHIC_FRAME1 ? 127 : 255;
        piece(first + 0, x - 12, y - 12, alpha);
        piece(first + 2, right, y - 12, alpha);
        piece(first + 6, x - 12, bottom, alpha);
        piece(first + 8, right, bottom, alpha);
        for (int64_t i = 0; i < cols; ++i) {
            piece(first + 1, x + 24 * i, y - 12, alpha);
            piece(first + 7, x + 24 * i, bottom, alpha);
        }
        for (int64_t j = 0; j < rows; ++j) {
            piece(first + 3, x - 12, y + 24 * j, alpha);
            piece(first + 5, right, y + 24 * j, alpha);
            for (int64_t i = 0; i < cols; ++i) piece(first + 4, x + 24 * i, y + 24 * j, alpha);
        }
        if (missing) return 0;
    }
    VERTEXPRIM* prim = quads.empty() ? nullptr : AddTexturedQuads(0, quads.data(), static_cast<uint32_t>(quads.size()), slot);
    // A frame whose primitive could not be allocated isn't stored, or its empty entry would later
    // pass for a frame with nothing to draw.
    if (bTile && (prim || quads.empty())) {
        FRAMEVERTICES& c = cache[next++ % kFrameCache];
        c.bUsed = true;
        c.x = x, c.y = y, c.cols = cols, c.rows = rows;
        c.sheetWidth = tile.nWidth, c.sheetHeight = tile.nHeight;
        c.vertices.clear();
        if (prim) {
            // The vertices are copied, since the originals sit in the primitive buffer and don't
            // belong to the cache.
            const DXGPRIMITEM* item = GetVertexPrimItems(prim);
            c.vertices.assign(item->lpVertices, item->lpVertices + item->dwVertexCount);
        }
    }
    return quads.empty() || prim ? 1 : 0;
}

}  // namespace

void AddTextPrim(const char* lpText, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t cw, int32_t ch,
                 uint32_t dwFont, uint32_t dwRow, uint32_t dwSlot, uint32_t dwMax) {
    if (!lpText || !*lpText || cw < 1 || ch < 1 || dwSlot >= OT_SLOTS) return;
    const uint32_t n = CutLength(lpText, dwMax);
    // The primitive points at its own copy, so the caller may change or free the string after the
    // call.
    auto* copy = static_cast<char*>(AllocPrim(&g_PrimBuffer, n + 1));
    auto* p = static_cast<TEXTPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(TEXTPRIM)));
    if (!copy || !p) return;
    std::memcpy(copy, lpText, n);
    copy[n] = 0;
    uint32_t text = 0, shadow = 0;
    GetScrnColourPair(GetCurrentScrn(), dwRow, &text, &shadow);
    std::memset(p, 0, sizeof *p);
    p->head.byType = PRIM_TEXT;
    p->head.byRed = static_cast<uint8_t>(text);
    p->head.byGreen = static_cast<uint8_t>(text >> 8);
    p->head.byBlue = static_cast<uint8_t>(text >> 16);
    p->byOutlineRed = static_cast<uint8_t>(shadow);
    p->byOutlineGreen = static_cast<uint8_t>(shadow >> 8);
    p->byOutlineBlue = static_cast<uint8_t>(shadow >> 16);
    p->nX = static_cast<int16_t>(x);
    p->nY = static_cast<int16_t>(y);
    p->nClipX = static_cast<int16_t>(cx);
    p->nClipY = static_cast<int16_t>(cy);
    p->nClipWidth = static_cast<int16_t>(cw);
    p->nClipHeight = static_cast<int16_t>(ch);
    p->lpText = copy;
    p->byFont = static_cast<uint8_t>(dwFont > 255 ? 255 : dwFont);
    AddPrim(g_OrderTable, dwSlot, p);
}

void AddFillPrim(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c, uint32_t dwSlot) {
    if (dwSlot >= OT_SLOTS) return;
    auto* p = static_cast<FILLPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(FILLPRIM)));
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    p->head.byType = PRIM_FILL;
    p->head.byRed = static_cast<uint8_t>(c);
    p->head.byGreen = static_cast<uint8_t>(c >> 8);
    p->head.byBlue = static_cast<uint8_t>(c >> 16);
    p->byAlpha = static_cast<uint8_t>(c >> 24);
    p->nX = static_cast<int16_t>(x);
    p->nY = static_cast<int16_t>(y);
    p->nWidth = static_cast<int16_t>(w);
    p->nHeight = static_cast<int16_t>(h);
    AddPrim(g_OrderTable, dwSlot, p);
}

void DrawTextWindow(TEXTWINDOW* w, uint32_t dwSlot) {
    if (!w) return;
    // A bar window without text needs TWFLAG_ALWAYS too; otherwise it returns here and its value
    // doesn't count down.
    if (!(w->wFlags & TWFLAG_ALWAYS) && (!w->lpText || !*w->lpText)) return;
    if (!w->byNoFrame && !(!g_bSoftwareDraw && FrameQuads(w, dwSlot))) {
        Frame(w, SYSGRAPHIC_FRAME1, dwSlot, 50);
        Frame(w, SYSGRAPHIC_FRAME0, dwSlot, 0);
    }
    if (!(w->wFlags & TWFLAG_BAR)) {
        // A 24-pixel cell takes one double-byte or two single-byte characters, hence two bytes per
        // column: 10 columns show at most 20 bytes.
        AddTextPrim(w->lpText, w->nX, w->nY, w->nClipX, w->nClipY, w->nClipWidth, w->nClipHeight, w->byFont,
                    w->byColourRow, dwSlot + 2, 2u * w->byColumns);
        return;
    }
    // At value 50 of 100 in a window of 10 columns, e is 127 and width is 120. The colour runs
    // from blue at a full bar towards red near the end, with green fixed at 64. A wBarMax of 0
    // draws no bar, though the value still counts down.
    int64_t e = 0, width = 0;
    if (w->wBarMax != 0) {
        e = int64_t{w->wBarValue} * 255 / w->wBarMax;
        width = int64_t{w->wBarValue} * w->byColumns * 24 / w->wBarMax;
    }
    if (width > 0)
        AddFillPrim(w->nX, w->nY, static_cast<int32_t>(width), 24 * w->byRows,
                    static_cast<uint32_t>((255 - e) | (64 << 8) | (e << 16) | (0xFFu << 24)), 125);
    // One step per call, so the speed follows the number of draws; the test keeps 0 from wrapping
    // to 65535.
    if (w->wBarValue != 0) --w->wBarValue;
}

void DrawTextWindowPage(const TEXTWINDOW* w) {
    // Only the choice pages 10-17 are drawn in a window.
    if (!w || (w->wKey & 0xFF) >= 8) return;
    // The low byte of wKey picks the page: 0x0203 gives page 13.
    MSGPAGE* page = GetTextSlotPage(10 + (w->wKey & 0xFF));
    const MSGRECT r{w->nX, w->nY, static_cast<int16_t>(w->nX + 24 * w->byColumns),
                    static_cast<int16_t>(w->nY + 24 * w->byRows)};
    uint8_t highlight[8];
    // The pair is used only for colour row 1, and must have been filled before, as
    // SetTextWindowHighlight does.
    std::memcpy(highlight, w->adwHighlight, 8);
    if (w->byColourRow == 1) DrawMessagePage(page, &r, 0, highlight, 1);
    else DrawMessagePage(page, &r, 0, nullptr, -1);
}

void SetTextWindowHighlight(TEXTWINDOW* w) {
    if (w) GetScrnColourPair(GetCurrentScrn(), 1, &w->adwHighlight[0], &w->adwHighlight[1]);
}
