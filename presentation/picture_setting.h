// Picture settings: what a display shows, where, which part, how transparent and how large; the
// four-setting tween body of picture, text and character displays; symbolic screen positions,
// animation cells and the sprites a setting turns into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/ordering_table.h"
#include "presentation/picture_slot.h"

#pragma pack(push, 1)
struct PICTURESETTING {
    uint32_t dwHandle;        // 0: PICTURE_HANDLE, or a string id for a text box; -1 nothing
    uint16_t wKind;           // 4
    uint16_t wFlags;          // 6
    int16_t nX, nY;           // 8, 10: position, or in x a symbolic code
    int16_t nRectWidth, nRectHeight;  // 12, 14: size of a rectangle (kind 129)
    int16_t nSrcX, nSrcY;     // 16, 18
    uint16_t wWidth, wHeight;  // 20, 22: size shown or of one cell; 0 the picture's
    uint16_t wVariant;        // 24
    uint8_t byTransparency;   // 26: percent
    uint8_t bySlot;           // 27: ordering-table slot
    uint32_t dwCarried;       // 28
    uint16_t wFrames;         // 32: one pass of the animation
    uint16_t wLoopFrame;      // 34: 0xFFFF stops on the last frame
    uint16_t wZoomX, wZoomY;  // 36, 38: percent
    uint8_t abyTextAttr[4];   // 40: style, font size code, alignment, text speed
    uint32_t dwLast;          // 44: widget label kind
};
static_assert(sizeof(PICTURESETTING) == 48);
static_assert(offsetof(PICTURESETTING, wKind) == 4 && offsetof(PICTURESETTING, wFlags) == 6 &&
              offsetof(PICTURESETTING, nX) == 8 && offsetof(PICTURESETTING, nY) == 10 &&
              offsetof(PICTURESETTING, nRectWidth) == 12 && offsetof(PICTURESETTING, nRectHeight) == 14 &&
              offsetof(PICTURESETTING, nSrcX) == 16 && offsetof(PICTURESETTING, nSrcY) == 18 &&
              offsetof(PICTURESETTING, wWidth) == 20 && offsetof(PICTURESETTING, wHeight) == 22 &&
              offsetof(PICTURESETTING, wVariant) == 24 && offsetof(PICTURESETTING, byTransparency) == 26 &&
              offsetof(PICTURESETTING, bySlot) == 27 && offsetof(PICTURESETTING, dwCarried) == 28 &&
              offsetof(PICTURESETTING, wFrames) == 32 && offsetof(PICTURESETTING, wLoopFrame) == 34 &&
              offsetof(PICTURESETTING, wZoomX) == 36 && offsetof(PICTURESETTING, wZoomY) == 38 &&
              offsetof(PICTURESETTING, abyTextAttr) == 40 && offsetof(PICTURESETTING, dwLast) == 44);

// The tween body of a display: incoming start and end, outgoing start and end.
struct DISPWORK {
    PICTURESETTING inStart;   // 0
    PICTURESETTING inEnd;     // 48: the display's current setting
    PICTURESETTING outStart;  // 96
    PICTURESETTING outEnd;    // 144
};
static_assert(sizeof(DISPWORK) == 192 && offsetof(DISPWORK, inEnd) == 48 && offsetof(DISPWORK, outStart) == 96 &&
              offsetof(DISPWORK, outEnd) == 144);

// The transition record of an event command.
struct DISPTRANSITION {
    uint32_t dwUnused;
    uint16_t wKind;    // 0 none, 1 left, 2 right, 3 top, 4 bottom, 5 zoom, 129 cross-fade on change, else fade
    uint16_t wFrames;  // bit 15: the task does not wait
};
static_assert(sizeof(DISPTRANSITION) == 8);
#pragma pack(pop)

enum : uint16_t {
    PSKIND_NONE = 0,
    PSKIND_PICTURE = 1,
    PSKIND_PICTURE2 = 2,
    PSKIND_PICTURE3 = 3,
    PSKIND_COLOUR = 128,
    PSKIND_RECT = 129,
    PSKIND_TEXTBOX = 130,
    PSKIND_PARAMVALUE = 192,
    PSKIND_PARAMNAME = 193,
    PSKIND_PICTURE197 = 197,
    PSKIND_ICONPANEL = 208,
};

enum : uint16_t {
    PSFLAG_MIRRORX = 0x0001,
    PSFLAG_MIRRORY = 0x0002,
    PSFLAG_CENTREZOOM = 0x0020,
    PSFLAG_FRAMED = 0x0800,
    PSFLAG_SYMBOLIC = 0x1000,
    PSFLAG_KEEPSLOT = 0x2000,
    PSFLAG_KEEPPOS = 0x4000,
    PSFLAG_ANIMATED = 0x8000,
};

enum : uint16_t {
    DISPPOS_GRID = 0x8000,
    DISPPOS_COLUMN = 0x9000,
    DISPPOS_OUTSIDE = 0xA000,
};

// A rectangle as left, top, width, height.
struct CELLRECT {
    int32_t nX, nY, nWidth, nHeight;
};
// A rectangle as left, top, right, bottom.
struct ITEMRECT {
    int32_t nLeft, nTop, nRight, nBottom;
};

// Kinds 1-3 and 197.
int IsPictureKind(uint16_t wKind);
// All zero, handle -1, both zooms 100.
PICTURESETTING EmptySetting();
// The picture-slot flag of a variant: 1 << (v + 27) for 0-4, the base picture otherwise.
uint32_t VariantFlag(uint16_t wVariant);
// The sprite's variant byte: the variant for 0-4, 0 otherwise.
uint8_t SpriteVariant(uint16_t wVariant);

void ResolveDisplayPos(const PICTURESETTING* lpSetting, int32_t* lpX, int32_t* lpY, int32_t nWidth, int32_t nHeight);
void ApplyDisplayPos(PICTURESETTING* lpSetting, int32_t nWidth, int32_t nHeight);
void GetDisplaySize(const PICTURESETTING* lpSetting, int32_t* lpWidth, int32_t* lpHeight);
// The slot made ready: pools 0x00 (no added use) and 0x82; NULL otherwise.
PICTURE_SLOT* LoadPictureEntry(PICTURE_HANDLE hPicture, uint32_t dwFlags);
SPRITEPRIM* AddSpritePrim(uint32_t dwSlot, PICTURE_HANDLE hPicture, int32_t x, int32_t y, int32_t nWidth,
                          int32_t nHeight, int32_t nSrcX, int32_t nSrcY, int32_t nSrcWidth, int32_t nSrcHeight,
                          uint8_t byAlpha, uint8_t byVariant, uint32_t dwCarried, uint8_t byBlend, uint8_t byMirror);
// The renderer's one insertion of a sprite of a slot's picture: nothing for an ordering-table slot of
// OT_SLOTS or more.
SPRITEPRIM* InsertSpritePrim(uint32_t dwSlot, const PICTURE_SLOT* lpSlot, int64_t x, int64_t y, int64_t w, int64_t h,
                             int64_t sx, int64_t sy, int64_t sw, int64_t sh, uint8_t alpha, uint8_t variant,
                             uint8_t blend, uint8_t mirror);
uint8_t TransparencyToAlpha(uint32_t dwPercent);
uint16_t GetAnimCellRect(CELLRECT* lpRect, const PICTURESETTING* lpSetting, uint16_t wCounter);
SPRITEPRIM* AddPictureSprite(int32_t x, int32_t y, const PICTURESETTING* lpSetting);
void GetTextBoxCells(const PICTURESETTING* lpSetting, int32_t* lpColumns, int32_t* lpRows);
// 1 for a picture kind: the setting's rectangle at the zoom, kept about its centre with 0x0020.
int GetPanelItemRect(const PICTURESETTING* lpSetting, uint32_t dwZoomX, uint32_t dwZoomY, ITEMRECT* lpRect);

// Display tweens.
int StartDisplayTransition(DISPWORK* lpWork, const PICTURESETTING* lpSetting, int bMove,
                           const DISPTRANSITION* lpTransition, int32_t nWidth, int32_t nHeight);
void MergeSetting(PICTURESETTING* lpNew, const PICTURESETTING* lpOld);
struct ACTION;
void DrawSettingTween(ACTION* lpAction, uint32_t dwKey, uint32_t dwTotal, uint32_t dwRemaining,
                      const PICTURESETTING* lpFrom, const PICTURESETTING* lpTo, uint16_t* lpCounter);
