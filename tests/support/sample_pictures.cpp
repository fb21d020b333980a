/*
 * Draws test images by arithmetic and pairs each encoded file with the pixels a reader should give
 * back. MakeSamplePictures draws a background and several index patterns, hands them to the
 * picture builder in the byte order each format wants, and keeps the unencoded rows and palette in
 * the same entry as the expected result. The drawing helpers depend on their arguments alone, so
 * the pixels are the same on each run. Some specs start as copies of earlier ones, so a change to
 * one picture can reach the next.
 */
#include "tests/support/sample_pictures.h"

#include <algorithm>

#include "display/qgs.h"

namespace {

// A 640x480 background: sky bands, a sun disc, hills and stripes; rows repeat, so it packs well.
std::vector<uint8_t> DrawBackground(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t{w} * h * 3);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            uint8_t* p = &px[(size_t{y} * w + x) * 3];
            // At 480 rows the band runs from 0 to 19, which keeps the channels in a byte: blue
            // falls from 250 to 136, green from 170 to 75, and red rises from 90 to 166. A much
            // taller picture would wrap them.
            uint32_t band = y / 24;
            p[0] = uint8_t(250 - band * 6);  // blue
            p[1] = uint8_t(170 - band * 5);
            p[2] = uint8_t(90 + band * 4);
            int dx = int(x) - 480, dy = int(y) - 120;
            // Later shapes overwrite earlier ones, so the order of these tests is the drawing
            // order. Positions are absolute: a picture of 384x256 ends before the disc (from x
            // 421) and the hills (from y 361) and shows bands only.
            if (dx * dx + dy * dy < 60 * 60) p[0] = 40, p[1] = 200, p[2] = 250;
            int hill = 360 + ((int(x) / 40) % 2 ? 20 : 0);
            if (int(y) > hill) p[0] = 30, p[1] = uint8_t(120 + (y / 16) % 2 * 30), p[2] = 40;
            if (y > 440 && (x / 32) % 2) p[0] = 60, p[1] = 60, p[2] = 60;
        }
    }
    return px;
}

// Indices: rings around the centre, stripes and checkers in nColors colours; 0 at the border.
std::vector<uint8_t> DrawIndices(uint32_t w, uint32_t h, uint32_t nColors) {
    std::vector<uint8_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            int dx = int(x) - int(w / 2), dy = int(y) - int(h / 2);
            // The top third is stripes 6 pixels wide, the middle third rings by squared distance,
            // the bottom third a checker of the values 1 and 4.
            uint32_t v = y < h / 3 ? x / 6 : y < 2 * h / 3 ? uint32_t(dx * dx + dy * dy) / 40 : ((x / 8 + y / 8) & 1) * 3 + 1;
            // Folds the value into 1..nColors-1 and leaves 0 to the border, so nColors must be at
            // least 2. With 24 colours the checker's 1 and 4 become 2 and 5, and 5 is the second
            // black entry of Palette.
            v = v % (nColors - 1) + 1;
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) v = 0;
            px[size_t{y} * w + x] = uint8_t(v);
        }
    return px;
}

std::vector<uint32_t> Palette(uint32_t n) {
    std::vector<uint32_t> pal(n);
    // The modulo comes before the subtraction, so green stays within 0..255. Entry 1 is red 37,
    // green 244, blue 73, or 0x25F449.
    for (uint32_t i = 0; i < n; i++) pal[i] = (i * 37 % 256) << 16 | (255 - i * 11 % 256) << 8 | (i * 73 % 256);
    pal[0] = 0x000000;
    if (n > 5) pal[5] = 0x000000;  // a black entry besides the background
    return pal;
}

// The left pixel goes in the high nibble, and an odd width leaves the last low nibble 0. Indices
// must be below 16, or the right pixel would spill into the left one.
std::vector<uint8_t> PackNibbles(const std::vector<uint8_t>& idx, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x += 2) {
            uint8_t a = idx[size_t{y} * w + x], b = x + 1 < w ? idx[size_t{y} * w + x + 1] : 0;
            out.push_back(uint8_t(a << 4 | b));
        }
    return out;
}

// Swaps the first and third byte of each pixel, so a second pass would restore the input.
std::vector<uint8_t> Rgb(const std::vector<uint8_t>& bgr) {
    std::vector<uint8_t> rgb(bgr.size());
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) rgb[i] = bgr[i + 2], rgb[i + 1] = bgr[i + 1], rgb[i + 2] = bgr[i];
    return rgb;
}

// Drops the top byte of each 0x00RRGGBB entry. The PNG palettes below ask for R, G, B and the QGS
// palettes for B, G, R.
std::vector<uint8_t> PaletteBytes3(const std::vector<uint32_t>& pal, bool bgr) {
    std::vector<uint8_t> out;
    for (uint32_t c : pal) {
        uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
        if (bgr)
            out.insert(out.end(), {b, g, r});
        else
            out.insert(out.end(), {r, g, b});
    }
    return out;
}

}  // namespace

std::vector<SAMPLEPICTURE> MakeSamplePictures() {
    std::vector<SAMPLEPICTURE> all;
    const uint32_t W = 640, H = 480;
    std::vector<uint8_t> bg = DrawBackground(W, H);

    // JPEG is lossy, so the entry carries no rows to compare, and its depth is 0.
    SAMPLEPICTURE jpg{"Bgd\\sky.jpg", MakeJpeg({W, H, 3, 80, false, false, 0, Rgb(bg)}), W, H, 0, {}, {}, false};
    all.push_back(jpg);
    QGSSPEC q;
    q.wWidth = W;
    q.wHeight = H;
    q.wStride = W * 3;
    q.dwFlags = QGS_FMT_24 | QGS_PACK_LZH << 16 | QGSF_PIXELS;
    q.block = bg;
    all.push_back({"Bgd\\sky.qgs", MakeQgs(q), W, H, 24, bg, {}, false});

    const uint32_t w = 96, h = 64;
    std::vector<uint32_t> pal = Palette(256);
    std::vector<uint8_t> idx = DrawIndices(w, h, 24);
    PNGSPEC p;
    p.nWidth = w;
    p.nHeight = h;
    p.nColorType = 3;
    p.palette = PaletteBytes3(std::vector<uint32_t>(pal.begin(), pal.begin() + 24), false);
    p.rows = idx;
    // The file stores 24 palette entries, while the expected palette is filled up with black to
    // the 256 an 8-bit picture can index.
    std::vector<uint32_t> pal24(pal.begin(), pal.begin() + 24);
    pal24.resize(256, 0);
    all.push_back({"Picture\\pal8.png", MakePng(p), w, h, 8, idx, pal24, false});

    std::vector<uint8_t> idx2 = DrawIndices(w, h, 4);
    // Size and colour type come over from p; the rows must be cleared because they still hold the
    // 8-bit indices.
    PNGSPEC g2 = p;
    g2.nBitDepth = 2;
    g2.palette = PaletteBytes3({0x000000, 0xE0C040, 0x4080E0, 0xFFFFFF}, false);
    g2.rows.clear();
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x += 4) {
            uint8_t v = 0;
            // The first pixel ends in the top two bits: indices 1, 2, 3, 0 give 0x6C. Reading four
            // at a time needs a width that is a multiple of 4, as 96 is.
            for (uint32_t k = 0; k < 4; k++) v = uint8_t(v << 2 | idx2[y * w + x + k]);
            g2.rows.push_back(v);
        }
    std::vector<uint32_t> pal2 = {0x000000, 0xE0C040, 0x4080E0, 0xFFFFFF};
    pal2.resize(16, 0);
    // The 2-bit file is expected back at 4 bits, so its indices are repacked as nibbles and the
    // palette filled up to 16 entries.
    all.push_back({"Picture\\two.png", MakePng(g2), w, h, 4, PackNibbles(idx2, w, h), pal2, false});

    std::vector<uint8_t> small = DrawBackground(w * 4, h * 4);
    std::vector<uint8_t> bgr(size_t{w} * h * 3);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) bgr[(y * w + x) * 3 + c] = small[((y * 4 + 100) % (h * 4) * w * 4 + (x * 4 + 200) % (w * 4)) * 3 + c];
    PNGSPEC rgba;
    rgba.nWidth = w;
    rgba.nHeight = h;
    rgba.nColorType = 6;
    std::vector<uint8_t> rgb = Rgb(bgr);
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgba.rows.insert(rgba.rows.end(), {rgb[i], rgb[i + 1], rgb[i + 2], uint8_t((i / 3) % w < w / 2 ? 255 : 0)});
    all.push_back({"Picture\\rgba.png", MakePng(rgba), w, h, 24, bgr, {}, false});

    std::vector<uint8_t> idx16 = DrawIndices(w, h, 16);
    BMPSPEC b4;
    b4.nWidth = w;
    b4.nHeight = h;
    b4.wBits = 4;
    b4.palette = std::vector<uint32_t>(pal.begin(), pal.begin() + 16);
    b4.rows = PackNibbles(idx16, w, h);
    all.push_back({"Picture\\four.bmp", MakeBmp(b4), w, h, 4, b4.rows, b4.palette, false});
    BMPSPEC b8;
    b8.nWidth = w;
    b8.nHeight = h;
    b8.wBits = 8;
    b8.palette = pal;
    b8.rows = idx;
    all.push_back({"Picture\\eight.bmp", MakeBmp(b8), w, h, 8, idx, pal, false});
    BMPSPEC b16;
    b16.nWidth = w;
    b16.nHeight = h;
    b16.wBits = 16;
    for (size_t i = 0; i < bgr.size(); i += 3) {
        // Packs 5-5-5 with red on top, low byte first. The first pixel, B 226, G 150, R 106,
        // becomes 28, 18, 13 and so 0x365C, stored as 5C 36.
        uint32_t v = (bgr[i + 2] >> 3) << 10 | (bgr[i + 1] >> 3) << 5 | bgr[i] >> 3;
        b16.rows.push_back(uint8_t(v));
        b16.rows.push_back(uint8_t(v >> 8));
    }
    all.push_back({"Picture\\sixteen.bmp", MakeBmp(b16), w, h, 16, b16.rows, {}, false});
    BMPSPEC b24;
    b24.nWidth = w;
    b24.nHeight = h;
    b24.wBits = 24;
    b24.rows = bgr;
    b24.bTopDown = true;
    all.push_back({"Picture\\topdown.bmp", MakeBmp(b24), w, h, 24, bgr, {}, false});

    QGSSPEC q8;
    q8.wWidth = w;
    q8.wHeight = h;
    q8.wStride = w;
    q8.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGS_PACK_LZH << 16 | QGSF_PALETTE | QGSF_PIXELS;
    q8.dwPalCount = 256;
    q8.palette = PaletteBytes3(pal, true);
    q8.block = idx;
    all.push_back({"Picture\\eight.qgs", MakeQgs(q8), w, h, 8, idx, pal, false});
    QGSSPEC sub = q8;
    sub.dwFlags |= QGSF_SUBRECT;
    // The file stores only 48x32 pixels placed at (16, 8); the rest of the 96x64 picture must come
    // out as the fill index 3, which full is preset to.
    sub.wX = 16, sub.wY = 8, sub.wRows = 32, sub.wRowBytes = 48, sub.dwFill = 3;
    std::vector<uint8_t> full(size_t{w} * h, 3);
    sub.block.clear();
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 48; x++) {
            uint8_t v = idx[(y + 8) * w + x + 16];
            sub.block.push_back(v);
            full[(y + 8) * w + x + 16] = v;
        }
    all.push_back({"Picture\\part.qgs", MakeQgs(sub), w, h, 8, full, pal, false});

    // 64x64 masks: a radial and two diagonal wipes as grey levels.
    std::vector<uint32_t> grey(256);
    for (uint32_t i = 0; i < 256; i++) grey[i] = i * 0x010101u;
    std::vector<uint8_t> m(64 * 64);
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 64; x++) {
            int dx = int(x) - 32, dy = int(y) - 32;
            // The cap matters at the corner (0, 0): 2048 / 8 is 256, which would wrap to 0 in a
            // byte.
            m[y * 64 + x] = uint8_t(std::min(255, (dx * dx + dy * dy) / 8));
        }
    BMPSPEC mb;
    mb.nWidth = mb.nHeight = 64;
    mb.palette = grey;
    mb.rows = m;
    all.push_back({"Mask\\radial.bmp", MakeBmp(mb), 64, 64, 8, m, grey, true});
    std::vector<uint8_t> m2(64 * 64), m3(64 * 64);
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 64; x++) {
            // The largest value is (63 + 63) * 2 = 252, so the ramp never wraps.
            m2[y * 64 + x] = uint8_t((x + y) * 2);
            // Dark cells run from 0 to 126 and light ones from 255 down to 129, so the two sets
            // never share a level.
            m3[y * 64 + x] = uint8_t(((x / 8 + y / 8) & 1) ? 255 - y * 2 : y * 2);
        }
    PNGSPEC mp;
    mp.nWidth = mp.nHeight = 64;
    mp.nColorType = 0;
    mp.rows = m2;
    // A greyscale PNG has no palette of its own, so the expected one is the grey ramp.
    all.push_back({"Mask\\diagonal.png", MakePng(mp), 64, 64, 8, m2, grey, true});
    QGSSPEC mq;
    mq.wWidth = mq.wHeight = 64;
    mq.wStride = 64;
    mq.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGS_PACK_LZH << 16 | QGSF_PALETTE | QGSF_PIXELS;
    mq.dwPalCount = 256;
    mq.palette = PaletteBytes3(grey, true);
    mq.block = m3;
    all.push_back({"Mask\\checker.qgs", MakeQgs(mq), 64, 64, 8, m3, grey, true});
    return all;
}
