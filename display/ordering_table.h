// The ordering table of 128 slots and the primitives the display actions insert into it once a
// frame, and the renderer that draws the table onto the back buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/dxg.h"

struct PICTURE_SLOT;

inline constexpr uint32_t OT_SLOTS = 128;
// Slot words and links: the address of a primitive, or the address of the next slot word with bit 0
// set, or 0 after the last slot.
extern uintptr_t g_OrderTable[OT_SLOTS];

enum : uint8_t {
    PRIM_SPRITE = 1,
    PRIM_TEXT = 2,
    PRIM_FILL = 3,
    PRIM_EFFECT = 16,
    PRIM_SURFACE = 32,
    PRIM_VERTEX = 48,
};

struct OTPRIM {
    uintptr_t lpLink;
    uint8_t byRed, byGreen, byBlue, byType;
};

struct SPRITEPRIM {
    OTPRIM head;
    int16_t nX, nY;
    uint16_t wWidth, wHeight;
    int16_t nSrcX, nSrcY;
    uint16_t wSrcWidth, wSrcHeight;
    uint8_t byAlpha;
    uint8_t byTintRed, byTintGreen, byTintBlue;
    const PICTURE_SLOT* lpSlot;
    uint8_t byBlendMode;
    uint8_t byVariant;
    uint8_t byMirror;
    uint8_t bySurface;
};

struct TEXTPRIM {
    OTPRIM head;
    int16_t nX, nY;
    int16_t nClipX, nClipY, nClipWidth, nClipHeight;
    uint8_t byOutlineRed, byOutlineGreen, byOutlineBlue;
    const char* lpText;
    uint8_t byFont;
};

struct FILLPRIM {
    OTPRIM head;
    int16_t nX, nY, nWidth, nHeight;
    uint8_t byAlpha;
};

struct EFFECTPRIM {
    OTPRIM head;
    uint16_t wEffectA, wEffectB;
    uint8_t byStrength;
};

struct SURFACEPRIM {
    OTPRIM head;
    DisplayRect rcSource;
    uint32_t dwSurface;
    DisplayRect rcDest;
};

// Followed in the same allocation by its items (8-byte aligned) and then their vertices.
struct VERTEXPRIM {
    OTPRIM head;
    uint32_t dwItemCount;
    uint32_t bAdditive;
};
inline constexpr std::size_t VERTEXPRIM_ITEMS_OFFSET = (sizeof(VERTEXPRIM) + 7) / 8 * 8;
inline DXGPRIMITEM* VertexPrimItems(const VERTEXPRIM* lpPrim) {
    return reinterpret_cast<DXGPRIMITEM*>(reinterpret_cast<uintptr_t>(lpPrim) + VERTEXPRIM_ITEMS_OFFSET);
}

enum : uint16_t {
    SCREENEFF_NORMAL = 0,
    SCREENEFF_MONO = 1,
    SCREENEFF_SEPIA = 2,
    SCREENEFF_NOISE = 3,
    SCREENEFF_TV = 4,
    SCREENEFF_NEGATIVE = 5,
};

void ClearOTag(uintptr_t* lpTable, uint32_t dwCount);
// The one way primitives enter the table: at the head of a slot. A slot outside 0-127 inserts
// nothing; a NULL primitive too.
void AddPrim(uintptr_t* lpTable, uint32_t dwSlot, void* lpPrim);
void DrawOTag(uintptr_t* lpTable, int32_t bPresent);
// Calls fn for every primitive of the table in drawing order. A chain longer than any frame could
// make means a broken table; the walk stops there.
template <class Fn>
void ForEachOTPrim(const uintptr_t* lpTable, Fn&& fn) {
    if (!lpTable) return;
    uintptr_t word = lpTable[0];
    for (uint64_t guard = 0; word != 0 && guard < (1ull << 32); ++guard) {
        if (word & 3) {
            word = *reinterpret_cast<const uintptr_t*>(word & ~static_cast<uintptr_t>(3));
            continue;
        }
        const auto* head = reinterpret_cast<const OTPRIM*>(word);
        fn(head);
        word = head->lpLink;
    }
}
// One primitive drawn by its kind; an unknown kind is the fatal "DrawOTag Primitive error!".
void DrawPrim(const OTPRIM* lpPrim);
void DrawOTagAndPresent(uintptr_t* lpTable);
// Presents the back buffer; a failed present is traced and ends the program (AppExit -1).
void PresentBackBuffer();
int CheckDrawSurfaces();
void ClipRectToView(DisplayRect* lpSource, DisplayRect* lpDest, uint32_t dwMirror);
void ApplyScreenEffect(uint32_t dwKind, DisplaySurface* lpSurface, const DisplayRect* lpRect);
void FillOutsideView();
// The view rectangle of the play record, each coordinate clamped into (0, 0, 640, 480).
DisplayRect GetClampedViewRect();

void DrawPrimSprite(const SPRITEPRIM* lpPrim);
void DrawPrimText(const TEXTPRIM* lpPrim);
void DrawPrimFill(const FILLPRIM* lpPrim);
void DrawPrimScreenEffect(const EFFECTPRIM* lpPrim);
void DrawPrimSurface(const SURFACEPRIM* lpPrim);
void DrawPrimVertices(const VERTEXPRIM* lpPrim);
