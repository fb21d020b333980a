// RGB and packed HSL colours: hand-worked values, and every colour against the standard HLS
// conversion computed in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/colour.h"
#include "foundation/str_util.h"

namespace {

constexpr HSLCOLOR Hsl(uint32_t h, uint32_t s, uint32_t l) { return h | s << 16 | l << 24; }

// The standard HLS conversion (hue, lightness, saturation in 0-1), in double precision.
struct Hls {
    double h, l, s;
};
Hls RefRgbToHls(double r, double g, double b) {
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2;
    if (mx == mn) return {0, l, 0};
    double d = mx - mn;
    double s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
    double h = r == mx ? bc - gc : g == mx ? 2 + rc - bc : 4 + gc - rc;
    h = std::fmod(h / 6, 1.0);
    if (h < 0) h += 1;
    return {h, l, s};
}
double RefChannel(double m1, double m2, double h) {
    h = std::fmod(h, 1.0);
    if (h < 0) h += 1;
    if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
    if (h < 0.5) return m2;
    if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}
void RefHlsToRgb(const Hls& c, double out[3]) {
    if (c.s == 0) {
        out[0] = out[1] = out[2] = c.l;
        return;
    }
    double m2 = c.l <= 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    double m1 = 2 * c.l - m2;
    out[0] = RefChannel(m1, m2, c.h + 1.0 / 3);
    out[1] = RefChannel(m1, m2, c.h);
    out[2] = RefChannel(m1, m2, c.h - 1.0 / 3);
}

TEST(ColourReference, MatchesColorsysValues) {
    struct {
        double r, g, b, h, l, s;
    } cases[] = {{1, 0, 0, 0, 0.5, 1}, {0.2, 0.4, 0.6, 0.5833333333333334, 0.4, 0.5}, {0.9, 0.8, 0.1, 0.14583333333333334, 0.5, 0.8}};
    for (auto& c : cases) {
        Hls x = RefRgbToHls(c.r, c.g, c.b);
        EXPECT_NEAR(x.h, c.h, 1e-12);
        EXPECT_NEAR(x.l, c.l, 1e-12);
        EXPECT_NEAR(x.s, c.s, 1e-12);
    }
    double rgb[3];
    RefHlsToRgb({0.5, 0.25, 0.75}, rgb);
    EXPECT_NEAR(rgb[0], 0.0625, 1e-12);
    EXPECT_NEAR(rgb[1], 0.4375, 1e-12);
    EXPECT_NEAR(rgb[2], 0.4375, 1e-12);
}

TEST(Colour, HandWorkedValues) {
    struct {
        uint32_t rgb;
        HSLCOLOR hsl;
    } toHsl[] = {
        {0xFF0000, Hsl(0, 255, 127)},    // lightness 127.5 truncated
        {0x808080, Hsl(0, 0, 128)},
        {0x00FF00, Hsl(85, 255, 127)},   // two sextants
        {0x0000FF, Hsl(170, 255, 127)},
        {0xFFFF00, Hsl(42, 255, 127)},   // 42.5 truncated; red is tested first for the maximum
        {0x00FFFF, Hsl(127, 255, 127)},  // 127.5 truncated
        {0x402010, Hsl(14, 153, 40)},    // dark: S = 48 x 255 / 80, H = 16 / 48 x 42.5
        {0xFF8080, Hsl(0, 253, 191)},    // light: S = 127 x 255 / (511 - 383), not 255
        {0xFF0080, Hsl(233, 255, 127)},  // negative hue -21.3 gets 255 added
        {0xFFFFFF, Hsl(0, 0, 255)},
        {0x000000, Hsl(0, 0, 0)},
    };
    for (auto& c : toHsl) EXPECT_EQ(RgbToHsl(c.rgb), c.hsl) << std::hex << c.rgb;

    struct {
        HSLCOLOR hsl;
        uint32_t rgb;
    } toRgb[] = {
        {Hsl(0, 0, 200), 0xC8C8C8},
        {Hsl(99, 0, 7), 0x070707},       // no saturation: grey whatever the hue
        {Hsl(0, 255, 127), 0xFE0000},    // m2 = 254/255, m1 = 0
        {Hsl(21, 255, 127), 0xFE7D00},   // green rises: 254/255 x 21/42.5 x 255 = 125.5
        {Hsl(0, 255, 191), 0xFF7F7F},    // m2 = 1, m1 = 127/255
    };
    for (auto& c : toRgb) EXPECT_EQ(HslToRgb(c.hsl), c.rgb) << std::hex << c.hsl;
}

TEST(Colour, EveryRgbAgainstDoubleHls) {
    int failures = 0;
    for (uint32_t c = 0; c < (1u << 24) && failures < 10; ++c) {
        double r = ((c >> 16) & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0, b = (c & 0xFF) / 255.0;
        Hls ref = RefRgbToHls(r, g, b);
        HSLCOLOR x = RgbToHsl(c);
        int h = static_cast<int>(x & 0xFFFF), s = static_cast<int>((x >> 16) & 0xFF), l = static_cast<int>(x >> 24);
        bool ok = l == static_cast<int>(std::floor(ref.l * 255 + 1e-9));
        if (ref.s != 0) {
            // Truncated in float: at most one below the exact hue, around the circle.
            double dh = ref.h * 255 - h;
            if (dh < -127.5) dh += 255;
            if (dh > 127.5) dh -= 255;
            ok = ok && dh > -1e-4 && dh < 1 + 1e-4;
            // Below the middle lightness the standard saturation; above it 511 in place of 510 only
            // lowers it.
            int rs = static_cast<int>(std::floor(ref.s * 255 + 1e-9));
            ok = ok && (l < 128 ? s == rs : s <= rs);
        } else {
            ok = ok && h == 0 && s == 0;
        }
        if (!ok) {
            ADD_FAILURE() << std::hex << "RgbToHsl(" << c << ") = " << x;
            ++failures;
        }
    }
}

TEST(Colour, EveryHslAgainstDoubleHls) {
    int failures = 0;
    for (uint32_t v = 0; v < (1u << 24) && failures < 10; ++v) {
        uint32_t h = v & 0xFF, s = (v >> 8) & 0xFF, l = v >> 16;
        uint32_t got = HslToRgb(Hsl(h, s, l));
        double ref[3];
        RefHlsToRgb({h / 255.0, l / 255.0, s / 255.0}, ref);
        for (int k = 0; k < 3; ++k) {
            int channel = static_cast<int>((got >> (16 - 8 * k)) & 0xFF);
            int exact = static_cast<int>(std::floor(ref[k] * 255 + 1e-9));
            // Truncated float: the exact value or, where that is an integer, one below.
            if (channel != exact && channel != exact - 1) {
                ADD_FAILURE() << std::hex << "HslToRgb(" << Hsl(h, s, l) << ") = " << got << " channel " << k;
                ++failures;
                break;
            }
        }
    }
}

// The round trip loses the truncated hue (one hue step is up to 6 channel levels at full
// saturation), lightness and saturation; no channel moves more than 8.
TEST(Colour, RoundTripWithinEight) {
    constexpr int kTolerance = 8;
    int worst = 0;
    uint32_t worstColour = 0;
    for (uint32_t c = 0; c < (1u << 24); ++c) {
        uint32_t back = HslToRgb(RgbToHsl(c));
        for (int k = 0; k < 24; k += 8) {
            int d = std::abs(static_cast<int>((c >> k) & 0xFF) - static_cast<int>((back >> k) & 0xFF));
            if (d > worst) {
                worst = d;
                worstColour = c;
            }
        }
    }
    char text[64];
    snprintf(text, sizeof text, "%d at %06X", worst, worstColour);
    RecordProperty("worst_round_trip", text);
    printf("round trip worst case: %s\n", text);
    EXPECT_LE(worst, kTolerance) << text;
}

TEST(Colour, HueOutsideTheCircle) {
    // A packed hue can hold 16 bits; the channels still come out within 0-255.
    for (uint32_t h : {256u, 340u, 1000u, 65535u})
        for (uint32_t l : {0u, 100u, 200u, 255u}) {
            uint32_t rgb = HslToRgb(Hsl(h, 255, l));
            EXPECT_EQ(rgb & 0xFF000000u, 0u) << h;
        }
}

TEST(IndexNumber, Conversions) {
    struct {
        int in, out;
    } toNumber[] = {{-1, 0}, {-50, 0}, {0, 1}, {7, 8}, {INT_MIN, 0}, {INT_MAX, INT_MIN}},
      toIndex[] = {{0, -1}, {1, 0}, {8, 7}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX - 1}};
    // The extremes wrap as on a 32-bit machine; the sanitizer build catches a signed overflow.
    for (auto& c : toNumber) EXPECT_EQ(IndexToNumber(c.in), c.out) << c.in;
    for (auto& c : toIndex) EXPECT_EQ(NumberToIndex(c.in), c.out) << c.in;
}

}  // namespace
