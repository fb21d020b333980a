// Text primitives with the composition's colours, filled rectangles, and text windows: framed
// boxes of 24-pixel cells holding a text or a countdown bar.
#pragma once

#include <cstdint>

enum : uint16_t {
    TWFLAG_ALWAYS = 0x0100,  // draw even without text
    TWFLAG_BAR = 0x8000,     // a countdown bar instead of the text
};
inline constexpr uint16_t TWKEY_CHOICE = 0x0200;

// The request of one text window: the body of a text-window action or a local value. Never
// stored; the text is a pointer of this process.
struct TEXTWINDOW {
    uint16_t wKey;
    uint16_t wFlags;
    int16_t nX, nY;
    uint8_t byColumns, byRows;
    uint8_t byColourRow;
    uint8_t byFont;
    uint8_t abyCarried[2];
    uint8_t byNoFrame;
    const char* lpText;
    int16_t nClipX, nClipY, nClipWidth, nClipHeight;
    uint32_t adwHighlight[2];  // {text, shadow} of the highlighted colour row
    uint16_t wBarMax, wBarValue;
};

void AddTextPrim(const char* lpText, int32_t x, int32_t y, int32_t nClipX, int32_t nClipY, int32_t nClipWidth,
                 int32_t nClipHeight, uint32_t dwFont, uint32_t dwColourRow, uint32_t dwSlot, uint32_t dwMaxBytes);
// colour: 0xAABBGGRR.
void AddFillPrim(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, uint32_t dwColour, uint32_t dwSlot);
void DrawTextWindow(TEXTWINDOW* lpWindow, uint32_t dwSlot);
void DrawTextWindowPage(const TEXTWINDOW* lpWindow);
// The composition's highlight pair (colour row 1) for a window.
void SetTextWindowHighlight(TEXTWINDOW* lpWindow);
