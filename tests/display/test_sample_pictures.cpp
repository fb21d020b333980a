// The sample game's pictures decode to exactly the pixels their generator drew (the JPEG to what
// djpeg makes of it). With PLAYER_CONTACT_SHEET naming a file, a contact sheet of every decoded
// picture is written there as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "display/dib.h"
#include "display/jpeg_reader.h"
#include "display/png_image.h"
#include "tests/display/picture_test_util.h"
#include "tests/support/sample_pictures.h"

namespace {

// Backslashes turn into slashes because the result serves both as the host path handed to djpeg
// and as the input of PictureInternalPath.
std::string SampleHost(const std::string& name) {
    std::string host = std::string(PLAYER_SOURCE_DIR) + "/samples/" + name;
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

// A decoded picture as 0xRRGGBB values, for the contact sheet.
struct SHEETITEM {
    uint32_t w, h;
    // Row by row in order of y, so pixel (x, y) is rgb[y * w + x]; the contact sheet indexes it
    // that way.
    std::vector<uint32_t> rgb;
};

TEST(SamplePictures, DecodeToTheirGeneratorsPixels) {
    std::vector<SHEETITEM> sheet;
    for (const SAMPLEPICTURE& pic : MakeSamplePictures()) {
        std::string host = SampleHost(pic.strName);
        std::string internal = PictureInternalPath(host);
        SHEETITEM item{pic.nWidth, pic.nHeight, {}};
        // A bit count of 0 selects the JPEG path, where djpeg's output for the same file is the
        // reference in place of the generator's rows.
        if (pic.nBits == 0) {
            JPEGDECODER* d = JpegOpen(internal.c_str(), nullptr);
            ASSERT_NE(d, nullptr) << pic.strName;
            int size[2];
            ASSERT_TRUE(JpegDecode(d, size));
            for (int y = 0; y < size[1]; y++)
                for (int x = 0; x < size[0]; x++) {
                    const uint8_t* p = JpegGetRow(d, y) + 3 * x;
                    // The decoder's rows hold blue first: the bytes 10 20 30 (hex) become
                    // 0x302010.
                    item.rgb.push_back(uint32_t(p[2]) << 16 | p[1] << 8 | p[0]);
                }
            JpegClose(d);
            PNMPICTURE ref = ToolPicture("djpeg " + ShellQuote(host) + " 2>/dev/null");
            ASSERT_EQ(ref.nWidth, pic.nWidth);
            int worst = 0;
            // The shift of 16, 8 and 0 takes red, green and blue in turn, the order of djpeg's
            // samples, and the largest single difference is kept.
            for (size_t i = 0; i < item.rgb.size(); i++)
                for (int c = 0; c < 3; c++)
                    worst = std::max(worst, std::abs(int((item.rgb[i] >> (16 - 8 * c)) & 0xFF) - int(ref.samples[3 * i + c])));
            EXPECT_LE(worst, 2) << pic.strName;  // djpeg's default integer transform against the float one
            sheet.push_back(item);
            continue;
        }
        CDIB dib;
        ASSERT_EQ(dib.LoadImage(internal.c_str(), int32_t(pic.nBits)), 1) << pic.strName;
        // The generator's rows are packed at this many bytes while the DIB steps by RowBytes(), so
        // the padding of a DIB row is left out of the comparison.
        size_t used = PictureRowUsed(int32_t(pic.nWidth), int32_t(pic.nBits));
        for (uint32_t y = 0; y < pic.nHeight; y++) {
            // The DIB stores its bottom row first: with a height of 480, row 0 of the picture is
            // stored row 479.
            const uint8_t* row = dib.Bits() + size_t{dib.RowBytes()} * (pic.nHeight - 1 - y);
            ASSERT_EQ(std::vector<uint8_t>(row, row + used),
                      std::vector<uint8_t>(pic.rows.begin() + y * used, pic.rows.begin() + (y + 1) * used))
                << pic.strName << " row " << y;
        }
        for (size_t i = 0; i < pic.palette.size(); i++) {
            const BMPCOLOR& c = dib.ColorTable()[i];
            ASSERT_EQ(uint32_t(c.byRed) << 16 | c.byGreen << 8 | c.byBlue, pic.palette[i]) << pic.strName << " " << i;
        }
        for (uint32_t y = 0; y < pic.nHeight; y++)
            for (uint32_t x = 0; x < pic.nWidth; x++) {
                uint32_t v = pic.nBits == 16 ? uint32_t(dib.GetPixel(int32_t(x), int32_t(y))) : DibColour(dib, int32_t(x), int32_t(y));
                // Spreads 5-5-5 over 8-bit channels with the low three bits left at 0, so 0x7FFF
                // becomes 0xF8F8F8.
                if (pic.nBits == 16) v = ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
                item.rgb.push_back(v);
            }
        sheet.push_back(item);
    }

    const char* out = std::getenv("PLAYER_CONTACT_SHEET");
    if (!out) return;
    // Backgrounds at half size across the top, the others in rows below them.
    const uint32_t W = 640, H = 400;
    std::vector<uint8_t> rgb(size_t{W} * H * 3, 40);
    uint32_t bx = 0, cx = 0, cy = 248;
    for (const SHEETITEM& it : sheet) {
        // Halved to 320, two backgrounds fill the width of the sheet, and a 480-line one ends at
        // 240, above the small pictures that start at 248.
        bool big = it.w == 640;
        uint32_t scale = big ? 2 : 1;
        // A picture that would cross the right edge starts a new row: at cx 600, a width of 64
        // reaches 664 and wraps.
        if (!big && cx + it.w > W) cx = 0, cy += 72;
        uint32_t ox = big ? bx : cx, oy = big ? 0 : cy;
        for (uint32_t y = 0; y < it.h / scale && oy + y < H; y++)
            for (uint32_t x = 0; x < it.w / scale && ox + x < W; x++) {
                uint32_t v = it.rgb[size_t{y * scale} * it.w + x * scale];
                uint8_t* p = &rgb[(size_t{oy + y} * W + ox + x) * 3];
                p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
            }
        if (big)
            bx += 320;
        else
            cx += it.w + 8;
    }
    PNGSPEC s;
    s.nWidth = W;
    s.nHeight = H;
    s.nColorType = 2;
    s.rows = rgb;
    WritePictureFile(out, MakePng(s));
}

}  // namespace
