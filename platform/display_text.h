// Code-page-936 text drawn onto a display surface: monochrome glyphs of an installed CJK Song face,
// at given per-byte advances, in several coloured passes, clipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/display_device.h"

struct DisplayFont;

// One pass of a text: the colour (0x00BBGGRR) and the offset of the pass.
struct DisplayTextRow {
    uint32_t crColor;
    int16_t dx, dy;
};

// A font by face (code page 936) and cell height in pixels; a weight of 600 or more is bold.
// Every face the program names maps to the Song face that fontconfig chooses for Chinese text.
// NULL when no CJK face is installed. Main thread only.
DisplayFont* DisplayFontCreate(const char* face, int height, int weight);
void DisplayFontDelete(DisplayFont* font);
// The family the font was made from (UTF-8).
const char* DisplayFontFamily(DisplayFont* font);
// The installed CJK Song family that fontconfig chooses for Chinese serif text (empty when none).
std::string DisplaySongFamily();

// Draws the bytes at (x, y), character k's cell at x + dx + the sum of the advances before it.
// The advances hold one entry per byte (missing entries count 0); clip may be NULL.
int32_t DisplayDrawText(DisplaySurface* surface, int x, int y, DisplayFont* font, const DisplayRect* clip,
                        const int* advances, std::size_t advanceCount, const DisplayTextRow* rows,
                        std::size_t rowCount, const char* bytes, std::size_t length);
