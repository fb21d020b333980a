// Conversion between RGB (0x00RRGGBB) and the packed HSL colour of character tints.
#pragma once

#include <cstdint>

// bits 0-15 hue (0-255 around the circle; one sextant is 42.5), 16-23 saturation, 24-31 lightness.
typedef uint32_t HSLCOLOR;

HSLCOLOR RgbToHsl(uint32_t dwRgb);
uint32_t HslToRgb(HSLCOLOR hsl);
// One channel (0-255) of HslToRgb for the hue given.
int HueToChannel(float m1, float m2, float fHue);
