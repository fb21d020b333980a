// Screen transitions: one frame mixed from system surface 2 (the captured scene) and system
// surface 3 (the other picture) into the back buffer, then presented.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display_device.h"

// Transition types (the high byte of the transition word); the low byte is the variant.
enum : uint16_t {
    TRANS_FADE = 0x100,
    TRANS_RULE = 0x200,
    TRANS_SOFTRULE = 0x300,
    TRANS_MOSAIC = 0x400,
    TRANS_BOX = 0x500,
    TRANS_SLIDE = 0x600,
    TRANS_SCROLL = 0x700,
    TRANS_SPLIT4A = 0x800,
    TRANS_SPLIT4B = 0x900,
    TRANS_SPLIT2A = 0xA00,
    TRANS_SPLIT2B = 0xB00,
};

#pragma pack(push, 1)
// The transition setting of a command record (its bytes 8-15): the transition word, the direction
// word (the rule image's number for the rule types), a word not read, and the frames (bit 15 not
// counted).
struct TRANSSETTING {
    uint16_t wKind;
    uint16_t wDirection;
    uint16_t wUnused;
    uint16_t wFrames;
};
static_assert(sizeof(TRANSSETTING) == 8);

// The work of a running transition (the transition action's work from record byte 12). The
// setting is a copy of the command's, so that the work never points into event data.
struct TRANSWORK {
    uint32_t dwSetting;              // 1 when setting holds a command's; 0 for an empty work
    uint8_t byRed, byGreen, byBlue;  // the colour of the screen-transition command
    uint8_t byAlpha;                 // 255
    uint16_t wDuration;              // frames, bit 15 cleared
    uint16_t wRemaining;             // counted down once a frame to 0
    TRANSSETTING setting;
};
static_assert(sizeof(TRANSWORK) == 20 && offsetof(TRANSWORK, wDuration) == 8 &&
              offsetof(TRANSWORK, wRemaining) == 10 && offsetof(TRANSWORK, setting) == 12);
#pragma pack(pop)

// Draws and presents one transition frame; on the last frame (remaining 0) sets the play mode that
// follows. NULL or an empty work draws nothing (and leaves an unfinished transition mode).
void DrawScreenTransition(const TRANSWORK* lpWork);

// Q(N) = remaining x N / duration, 0 when either is 0.
uint32_t TransitionProgress(const TRANSWORK* lpWork, uint32_t dwN);

// The drawing steps, each given the work and rectangles in screen coordinates.
void TransitionBox(const TRANSWORK* lpWork, const DisplayRect* lpBox, int bNewInBox);
void TransitionSlide(const TRANSWORK* lpWork, const DisplayRect* lpRect2, const DisplayRect* lpRect3);
void TransitionScroll(const TRANSWORK* lpWork, const DisplayRect* lpRect2, const DisplayRect* lpRect3);
// The four source quarters, top-left, top-right, bottom-left, bottom-right, each drawn unscaled with
// its outer corner at the matching corner of the screen.
void TransitionSplitFour(const TRANSWORK* lpWork, const DisplayRect* lpQuarters, int bPiecesFrom3);
void TransitionSplitTwo(const TRANSWORK* lpWork, const DisplayRect* lpRect, int bRectFrom3);

// A colour 0x00RRGGBB (the high byte ignored) as a pixel value of the screen's format.
uint32_t ColourToPixel(uint32_t dwColour);
