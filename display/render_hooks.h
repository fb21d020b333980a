// What the renderer reaches outside the display: the exit request of the shell, the picture slots
// and the font table of later parts. The shell installs the real
// ones; tests install recording ones. Every member has a harmless default.
#pragma once

#include <cstdint>

#include "display/dxg.h"

struct PICTURE_SLOT;

// The surfaces and the size of a picture slot.
struct SLOTSURFACES {
    DisplaySurface* lpBase;
    DisplaySurface* lpSecond;     // the frame file's second picture
    DisplaySurface* lpVariant[4]; // grey, sepia, dark silhouette, white silhouette
    DisplaySurface* lpVideo;      // video-memory copy of the base
    uint16_t wWidth, wHeight;
};

// One row of the font table: the font, the advance of one byte and the line height.
struct FONTROWINFO {
    DisplayFont* hFont;
    uint32_t dwHalfWidth;
    uint32_t dwCell;
};

struct RENDERHOOKS {
    uint32_t (*lpfnAppExit)(int32_t nCode);
    uint32_t (*lpfnGetAppExit)();
    int (*lpfnGetSlotSurfaces)(const PICTURE_SLOT* lpSlot, SLOTSURFACES* lpOut);  // 1 when found
    int (*lpfnGetFontRow)(uint32_t dwRow, FONTROWINFO* lpOut);                    // 1 when the row exists
    void (*lpfnDrawText)(int x, int y, DisplayFont* hFont, const DisplayRect* lpClip, const int* lpWidths,
                         uint32_t dwWidthCount, const DXGTEXTROW* lpRows, uint32_t dwRowCount,
                         const char* lpText, uint32_t dwLength);
};

// The installed hooks (never NULL).
const RENDERHOOKS& GetRenderHooks();
// Installs a table (kept by pointer); NULL restores the defaults. Returns the previous one.
const RENDERHOOKS* SetRenderHooks(const RENDERHOOKS* lpHooks);
// The default table: exit requests counted here, no slots, no fonts and the framework's text call.
const RENDERHOOKS& GetDefaultRenderHooks();
// The exit request counted by the default hook (tests).
uint32_t GetRenderExitRequest();
void ResetRenderExitRequest();
