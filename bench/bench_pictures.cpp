// The picture readers against a bare library loop on the same file. At start the picture builder
// writes the files from the corpus backgrounds into a temporary folder. Each reader's benchmark
// ends with the reader and its yardstick run in turn; "over_yardstick" is the median of their time
// ratios (target: at most 1.1).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/jpeg_reader.h"
#include "display/png_dib.h"
#include "display/png_image.h"
#include "display/qgs.h"
#include "foundation/lzh.h"
#include "tests/support/corpus.h"
#include "tests/support/picture_builder.h"
#include "tests/support/temp_tree.h"

namespace {

constexpr uint32_t W = 640, H = 480;

// CPU time of the calling thread alone, in seconds. Time spent blocked or used by other threads
// does not count, and only the difference of two calls has a meaning.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct FILES {
    TempTree tree;
    std::vector<uint8_t> bgr;  // 640x480 B, G, R
    std::vector<uint8_t> idx;  // 640x480 indices
    PictureBytes qgs8, qgs24;
};

// Builds the pictures on the first call and hands the same set to every later one, so the making
// costs no reader any time once this has run. All formats derive from one 24-bit and one 8-bit
// background.
FILES& Files() {
    static FILES* f = [] {
        FILES* files = new FILES;
        auto bg = CorpusBackgrounds24();
        files->bgr = bg.empty() ? DrawPictureBgr(W, H, 1) : bg.front().data;
        files->idx = CorpusBackground8();
        // An index picture of any size but 640 * 480 = 307200 bytes, an empty one included, is
        // replaced by a drawn one, because the specs below give W and H as its size.
        if (files->idx.size() != W * H) files->idx = DrawPictureIndices(W, H, 256, 1);
        std::vector<uint8_t> rgb(files->bgr.size());
        // Red and blue change places: the JPEG and PNG specs get R, G, B, while the 24-bit BMP and
        // QGS ones take the B, G, R bytes as they are.
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = files->bgr[i + 2];
            rgb[i + 1] = files->bgr[i + 1];
            rgb[i + 2] = files->bgr[i];
        }
        std::vector<uint8_t> grey(W * H);
        // The green byte of each pixel serves as its grey value.
        for (size_t i = 0; i < grey.size(); i++) grey[i] = files->bgr[3 * i + 1];
        auto put = [&](const char* name, const PictureBytes& b) { files->tree.Write(name, std::string(b.begin(), b.end())); };
        put("c.jpg", MakeJpeg({W, H, 3, 90, false, false, 0, rgb}));
        put("p.jpg", MakeJpeg({W, H, 3, 90, true, false, 0, rgb}));
        put("g.jpg", MakeJpeg({W, H, 1, 90, false, false, 0, grey}));
        // The background is tiled over 1600x1200 by the remainders below: pixel (700, 500) takes
        // its colour from (60, 20).
        std::vector<uint8_t> big(size_t{1600} * 1200 * 3);
        for (uint32_t y = 0; y < 1200; y++)
            for (uint32_t x = 0; x < 1600; x++)
                for (int c = 0; c < 3; c++) big[(size_t{y} * 1600 + x) * 3 + c] = rgb[(size_t{y % H} * W + x % W) * 3 + c];
        put("big.jpg", MakeJpeg({1600, 1200, 3, 90, false, false, 0, big}));
        // One spec is reused for four files and each step changes only what differs, so the order
        // matters: interlacing is switched off again before pal.png, and the palette emptied
        // before rgba16.png.
        PNGSPEC p;
        p.nWidth = W;
        p.nHeight = H;
        p.nColorType = 2;
        p.rows = rgb;
        put("rgb.png", MakePng(p));
        p.bInterlace = true;
        put("rgbi.png", MakePng(p));
        p.bInterlace = false;
        p.nColorType = 3;
        // Entry 200 becomes 200, 55, 100, so the three bytes of an entry differ for nearly every
        // index.
        for (int i = 0; i < 256; i++) p.palette.insert(p.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        p.rows = files->idx;
        put("pal.png", MakePng(p));
        p.palette.clear();
        p.nColorType = 6;
        p.nBitDepth = 16;
        p.rows.clear();
        // Four 16-bit samples a pixel, high byte first as PNG stores them. The picture sits in the
        // high bytes, so a reader that drops the low ones gets the 8-bit colours back; alpha is
        // 0xFF00.
        for (size_t i = 0; i < rgb.size(); i += 3)
            p.rows.insert(p.rows.end(), {rgb[i], 0x11, rgb[i + 1], 0x22, rgb[i + 2], 0x33, 0xFF, 0});
        put("rgba16.png", MakePng(p));
        BMPSPEC b;
        b.nWidth = W;
        b.nHeight = H;
        b.wBits = 24;
        b.rows = files->bgr;
        put("c24.bmp", MakeBmp(b));
        b.wBits = 8;
        b.palette.assign(256, 0x102030);
        b.rows = files->idx;
        put("c8.bmp", MakeBmp(b));
        QGSSPEC q;
        q.wWidth = W;
        q.wHeight = H;
        q.wStride = W;
        // The flags word holds the pixel format in its low bits, the palette kind from bit 8 and
        // the packing from bit 16, with the QGSF bits saying which parts are present. The palette
        // below is 256 * 3 = 768 bytes.
        q.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGS_PACK_LZH << 16 | QGSF_PALETTE | QGSF_PIXELS;
        q.palette.assign(768, 7);
        q.block = files->idx;
        files->qgs8 = MakeQgs(q);
        // The stride counts bytes, not pixels: 640 * 3 = 1920 here against 640 for the 8-bit
        // picture.
        q.wStride = W * 3;
        q.dwFlags = QGS_FMT_24 | QGS_PACK_LZH << 16 | QGSF_PIXELS;
        q.palette.clear();
        q.block = files->bgr;
        files->qgs24 = MakeQgs(q);
        return files;
    }();
    return *f;
}

std::string Internal(const std::string& name) { return Files().tree.Internal(name); }
std::string Host(const std::string& name) { return Files().tree.Host(name); }

// ---- readers and their yardsticks -------------------------------------------------------------

const JPEGOPTIONS kOptions = {JPEGOPT_DCT | JPEGOPT_DITHER, 0, 2, 0, nullptr, 0, 0, 0};

// Asks for each row after decoding, so whatever work JpegGetRow does for a row is part of the
// measured time.
void ReadJpeg(const std::string& name) {
    JPEGDECODER* d = JpegOpen(Internal(name).c_str(), &kOptions);
    int size[2];
    if (d && JpegDecode(d, size))
        for (int y = 0; y < size[1]; y++) benchmark::DoNotOptimize(JpegGetRow(d, y));
    JpegClose(d);
}

void BareJpeg(const std::string& name) {
    FILE* fp = std::fopen(Host(name).c_str(), "rb");
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, which is why no error path follows.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, fp);
    jpeg_read_header(&c, TRUE);
    // Both settings must stand between jpeg_read_header, which fills in the defaults, and
    // jpeg_start_decompress, which fixes the output size and format. With B, G, R output even
    // g.jpg yields three bytes a pixel.
    c.dct_method = JDCT_FLOAT;
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    // Rounds a row up to a multiple of four bytes, as in a DIB: 1920 stays 1920, while a width of
    // 641 would give 1923 and so 1924.
    size_t stride = (size_t{c.output_width} * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> buf(stride * c.output_height);
    // jpeg_read_scanlines advances output_scanline itself, which moves the row pointer and ends
    // the loop. jpeg_finish_decompress needs all lines to have been read.
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = buf.data() + c.output_scanline * stride;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(fp);
    benchmark::DoNotOptimize(buf.data());
}

void ReadPng(const std::string& name) {
    PNGIMAGE img;
    if (ReadPngFile(Internal(name).c_str(), &img)) FreePngImage(&img);
}

void BarePng(const std::string& name) {
    FILE* fp = std::fopen(Host(name).c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, fp);
    png_read_info(png, info);
    int type = png_get_color_type(png, info);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    // The palette type has the colour bit set too, so it is excluded by name; its pixels remain
    // indices and have no channels to swap.
    if (type & PNG_COLOR_MASK_COLOR && type != PNG_COLOR_TYPE_PALETTE) png_set_bgr(png);
    // Lets png_read_image run all the passes of an interlaced file. Like the other transformations
    // it must be requested before png_read_update_info.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    uint32_t h = png_get_image_height(png, info);
    // Taken after the update, so it reflects the transformations: a row of rgba16.png shrinks from
    // 640 * 8 = 5120 bytes to 1920.
    size_t rb = (png_get_rowbytes(png, info) + 3) & ~size_t{3};
    std::vector<uint8_t> pixels(rb * h);
    std::vector<png_bytep> rows(h);
    // The rows are laid bottom-up as in a DIB: file row 0 lands in the last stripe of the buffer,
    // row h - 1 at its start.
    for (uint32_t y = 0; y < h; y++) rows[y] = pixels.data() + (h - 1 - y) * rb;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
}

void ReadQgs(const PictureBytes& pic) {
    QGSIMAGE img;
    QGSDecode(pic.data(), uint32_t(pic.size()), &img);
    QGSFree(&img);
}

// Unpacks the pixel block and nothing else. Bytes 34 and 35 give the block's offset, low byte
// first; the block opens with a 32-bit length whose top bit is masked off. The decoder is given
// the block from that length field on, not from behind it.
void BareQgs(const PictureBytes& pic) {
    uint32_t offset = pic[34] | pic[35] << 8;
    uint32_t n = (pic[offset] | pic[offset + 1] << 8 | pic[offset + 2] << 16 | uint32_t(pic[offset + 3]) << 24) & 0x7FFFFFFF;
    std::vector<uint8_t> out(n);
    LzhDecodeBlock(pic.data() + offset, uint32_t(pic.size() - offset), out.data(), n);
}

void ReadBmp(const std::string& name) {
    CDIB dib;
    dib.LoadBMP(Internal(name).c_str());
}

// Reads the whole file, headers included, without interpreting it, so the ratio shows what LoadBMP
// adds to the plain input.
void BareBmp(const std::string& name) {
    FILE* fp = std::fopen(Host(name).c_str(), "rb");
    std::fseek(fp, 0, SEEK_END);
    long n = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    std::vector<uint8_t> data(static_cast<size_t>(n));
    benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), fp));
    std::fclose(fp);
}

// Times the reader over the benchmark's iterations, then the reader and the yardstick in turn.
void Measure(benchmark::State& state, const std::function<void()>& reader, const std::function<void()>& yardstick) {
    for (auto _ : state) reader();
    // A nullptr passed as yardstick arrives as an empty function: such a benchmark reports its
    // time and no ratio.
    if (!yardstick) return;
    std::vector<double> ratios;
    // Running the two back to back lets a change in the machine's speed touch both halves of a
    // ratio alike.
    for (int i = 0; i < 7; i++) {
        double t0 = ThreadSeconds();
        reader();
        double t1 = ThreadSeconds();
        yardstick();
        double t2 = ThreadSeconds();
        // A yardstick too short for the clock to see would mean dividing by zero, so that round is
        // dropped.
        if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
    }
    std::sort(ratios.begin(), ratios.end());
    // With all seven rounds kept this is ratios[3]; with six it is the upper of the two middle
    // values.
    if (!ratios.empty()) state.counters["over_yardstick"] = ratios[ratios.size() / 2];
}

// Initialising this constant registers the benchmarks during static initialisation, before main
// runs them.
const int g_nRegistered = [] {
    Files();  // the files are made before any timing
    for (const char* f : {"c.jpg", "p.jpg", "g.jpg", "big.jpg"}) {
        std::string n = f;
        // The name is captured by value, since the benchmark runs long after the loop's string is
        // gone.
        benchmark::RegisterBenchmark(("Jpeg/" + n).c_str(), [n](benchmark::State& s) {
            Measure(s, [n] { ReadJpeg(n); }, [n] { BareJpeg(n); });
        })->Unit(benchmark::kMillisecond);
    }
    for (const char* f : {"rgb.png", "pal.png", "rgba16.png", "rgbi.png"}) {
        std::string n = f;
        benchmark::RegisterBenchmark(("ReadPngFile/" + n).c_str(), [n](benchmark::State& s) {
            Measure(s, [n] { ReadPng(n); }, [n] { BarePng(n); });
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("QGSDecode/8", [](benchmark::State& s) {
        Measure(s, [] { ReadQgs(Files().qgs8); }, [] { BareQgs(Files().qgs8); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("QGSDecode/24", [](benchmark::State& s) {
        Measure(s, [] { ReadQgs(Files().qgs24); }, [] { BareQgs(Files().qgs24); });
    })->Unit(benchmark::kMillisecond);
    for (const char* f : {"c8.bmp", "c24.bmp"}) {
        std::string n = f;
        benchmark::RegisterBenchmark(("LoadBMP/" + n).c_str(), [n](benchmark::State& s) {
            Measure(s, [n] { ReadBmp(n); }, [n] { BareBmp(n); });
        })->Unit(benchmark::kMillisecond);
    }
    // Reported beside, without a yardstick.
    benchmark::RegisterBenchmark("ConvertPngRow/pal.png", [](benchmark::State& s) {
        // The file is read once outside the timed loop, which leaves only the conversion of all
        // rows in each iteration.
        PNGIMAGE img;
        ReadPngFile(Internal("pal.png").c_str(), &img);
        for (auto _ : s)
            for (uint32_t y = 0; y < img.dwHeight; y++) ConvertPngRow(&img, y);
        FreePngImage(&img);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadPNG/pal.png", [](benchmark::State& s) {
        // The CDIB is made and destroyed inside the reader, so both count towards the time.
        Measure(s, [] { CDIB dib; dib.LoadPNG(Internal("pal.png").c_str()); }, nullptr);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadQGSImage/8", [](benchmark::State& s) {
        Measure(s, [] { CDIB dib; dib.LoadQGSImage(Files().qgs8.data(), uint32_t(Files().qgs8.size())); }, nullptr);
    })->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
