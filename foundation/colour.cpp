/*
 * Packs an RGB colour into one word of hue, saturation and lightness, and turns it back by reading
 * one hue curve three times, a third of the circle apart.
 */
#include "foundation/colour.h"

// All arithmetic is single-precision float, compiled without contraction into fused multiply-adds:
// each result is truncated, so a differently rounded intermediate shows in the colour.

HSLCOLOR RgbToHsl(uint32_t dwRgb) {
    float r = static_cast<float>((dwRgb >> 16) & 0xFF);
    float g = static_cast<float>((dwRgb >> 8) & 0xFF);
    float b = static_cast<float>(dwRgb & 0xFF);
    float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    float l = (max + min) / 2.0f;
    float h = 0.0f, s = 0.0f;
    if (max != min) {
        float d = max - min;
        // Neither divisor can be zero, because max and min differ. Pure red, 0xFF0000, has l 127.5
        // and takes the second form: 255 * 255 / 255 = 255.
        s = l >= 128.0f ? d * 255.0f / (511.0f - max - min) : d * 255.0f / (max + min);
        if (r == max) h = (g - b) / d;
        else if (g == max) h = (b - r) / d + 2.0f;
        else h = (r - g) / d + 4.0f;
        // Until here h counts sextants from -1 to 5. Magenta, 0xFF00FF, gives -1, so -42.5, which
        // wraps to 212.5 and is stored as 212.
        h *= 42.5f;
        if (h < 0.0f) h += 255.0f;
        else if (h > 255.0f) h -= 255.0f;
    }
    uint32_t hi = static_cast<uint32_t>(static_cast<int>(h)) & 0xFFFF;
    uint32_t si = static_cast<uint32_t>(static_cast<int>(s)) & 0xFF;
    uint32_t li = static_cast<uint32_t>(static_cast<int>(l)) & 0xFF;
    return hi | si << 16 | li << 24;
}

// Wraps the hue by one turn at most, enough for the 85 that HslToRgb adds or subtracts. With m1 0
// and m2 1, hue 21.25 lies halfway up the first ramp and gives 127.
int HueToChannel(float m1, float m2, float fHue) {
    if (fHue < 0.0f) fHue += 255.0f;
    else if (fHue > 255.0f) fHue -= 255.0f;
    float v;
    if (fHue < 42.5f) v = m1 + (m2 - m1) * fHue / 42.5f;
    else if (fHue < 127.5f) v = m2;
    else if (fHue < 170.0f) v = m1 + (m2 - m1) * (170.0f - fHue) / 42.5f;
    else v = m1;
    return static_cast<int>(v * 255.0f);
}

uint32_t HslToRgb(HSLCOLOR hsl) {
    float h = static_cast<float>(hsl & 0xFFFF);
    float s = static_cast<float>((hsl >> 16) & 0xFF);
    float l = static_cast<float>((hsl >> 24) & 0xFF);
    // Without saturation the hue has no effect: lightness 0x80 becomes 0x808080.
    if (s == 0.0f) {
        uint32_t grey = (hsl >> 24) & 0xFF;
        return grey * 0x010101u;
    }
    float m2 = l >= 128.0f ? (s + l - s * l / 255.0f) / 255.0f : l * (s + 255.0f) / 65025.0f;
    float m1 = l * 2.0f / 255.0f - m2;
    auto channel = [&](float hue) {
        int c = HueToChannel(m1, m2, hue);
        return static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    };
    return channel(h + 85.0f) << 16 | channel(h) << 8 | channel(h - 85.0f);
}
