/*
 * Builds picture files as byte vectors from plain field descriptions, and holds the drawing,
 * reading and shell helpers that go with them. BMP and QGS bytes are laid out by hand through the
 * little-endian writers, while PNG and JPEG go through their libraries into memory. The makers
 * share no state and hardly check a description, so a header can disagree with its data. Bytes
 * come back to the caller, who may patch or cut them before WritePictureFile stores them. In the
 * other direction, RunToolOutput captures what a tool prints and ParsePnm can turn such bytes into
 * samples.
 */
#include "tests/support/picture_builder.h"

#include <png.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <jpeglib.h>

#include "foundation/lzh.h"
#include "platform/host_path.h"

// Grows the buffer when the field reaches past its end, filling the gap with zeros: offset 10 in a
// 4-byte buffer leaves 12 bytes. Higher bits of v are dropped, so 0x12345 is stored as 45 23.
void PutLe16(PictureBytes& b, size_t o, uint32_t v) {
    if (b.size() < o + 2) b.resize(o + 2);
    b[o] = static_cast<uint8_t>(v);
    b[o + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(PictureBytes& b, size_t o, uint32_t v) {
    PutLe16(b, o, v);
    PutLe16(b, o + 2, v >> 16);
}

// Multiplies in 64 bits so that a huge width cannot overflow, then rounds up to whole bytes: 3
// pixels of 4 bits are 12 bits and take 2 bytes.
size_t PictureRowUsed(int32_t nWidth, int32_t nBits) {
    return static_cast<size_t>((static_cast<int64_t>(nWidth) * nBits + 7) / 8);
}

PictureBytes MakeBmp(const BMPSPEC& s) {
    size_t used = PictureRowUsed(s.nWidth, s.wBits);
    // BMP rows are padded to a multiple of four bytes: 5 becomes 8, and 8 stays 8.
    size_t stride = (used + 3) & ~size_t{3};
    size_t table = s.palette.size() * 4 + s.bitfields.size() * 4;
    // With a 40-byte info header and 256 colours the pixels start at 14 + 40 + 1024 = 1078.
    size_t off = 14 + s.dwInfoSize + table;
    // The height is negated in 64 bits because the lowest int32_t has no positive counterpart.
    size_t h = static_cast<size_t>(s.nHeight < 0 ? -static_cast<int64_t>(s.nHeight) : s.nHeight);
    PictureBytes b(off + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe32(b, 2, static_cast<uint32_t>(b.size()));
    PutLe32(b, 10, static_cast<uint32_t>(off));
    PutLe32(b, 14, s.dwInfoSize);
    PutLe32(b, 18, static_cast<uint32_t>(s.nWidth));
    PutLe32(b, 22, static_cast<uint32_t>(s.bTopDown ? -s.nHeight : s.nHeight));
    PutLe16(b, 26, 1);
    PutLe16(b, 28, s.wBits);
    PutLe32(b, 30, s.dwCompression);
    PutLe32(b, 34, static_cast<uint32_t>(stride * h));
    PutLe32(b, 46, static_cast<uint32_t>(s.palette.size()));
    size_t p = 14 + s.dwInfoSize;
    // Masks and palette share the cursor p, so the masks come first and the palette follows them
    // directly.
    for (uint32_t m : s.bitfields) {
        PutLe32(b, p, m);
        p += 4;
    }
    for (uint32_t c : s.palette) {
        b[p] = static_cast<uint8_t>(c);
        b[p + 1] = static_cast<uint8_t>(c >> 8);
        b[p + 2] = static_cast<uint8_t>(c >> 16);
        p += 4;
    }
    // Copying stops at the first row that is not fully supplied, and the remaining rows stay zero.
    // With 3 bytes a row and 7 bytes given, two rows are copied.
    for (size_t y = 0; y < h && (y + 1) * used <= s.rows.size(); y++) {
        size_t stored = s.bTopDown ? y : h - 1 - y;
        std::memcpy(&b[off + stored * stride], &s.rows[y * used], used);
    }
    return b;
}

// Grey and palette pixels have one channel. Three RGB pixels at depth 16 need 3 x 3 x 16 = 144
// bits, or 18 bytes.
size_t PngSpecRowBytes(const PNGSPEC& s) {
    int channels = s.nColorType == 2 ? 3 : s.nColorType == 4 ? 2 : s.nColorType == 6 ? 4 : 1;
    return (size_t{s.nWidth} * channels * s.nBitDepth + 7) / 8;
}

namespace {

void PngWriteToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<PictureBytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Memory needs no flushing, but a null callback would make libpng use its stdio flush on a pointer
// that is no FILE.
void PngFlushNothing(png_structp) {}

}  // namespace

PictureBytes MakePng(const PNGSPEC& s) {
    PictureBytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a combination it refuses, such as RGB at
    // depth 4, gives an empty result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
    png_set_IHDR(png, info, s.nWidth, s.nHeight, s.nBitDepth, s.nColorType,
                 s.bInterlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    // An incomplete last triplet is dropped: 7 palette bytes give 2 entries.
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3) plte.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    png_write_info(png, info);
    size_t rb = PngSpecRowBytes(s);
    std::vector<png_bytep> rows(s.nHeight);
    PictureBytes copy = s.rows;
    // Short rows are filled with zeros and surplus bytes cut, so that each row pointer has rb
    // bytes behind it.
    copy.resize(rb * s.nHeight);
    for (uint32_t y = 0; y < s.nHeight; y++) rows[y] = copy.data() + y * rb;
    // Takes the full-size rows even for Adam7, since libpng picks the pixels of the seven passes
    // itself.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

PictureBytes MakeJpeg(const JPEGSPEC& s) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the compressor is created. The standard one ends
    // the process on a fatal error, so a refused description does not come back as an empty result
    // as in MakePng.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = s.nWidth;
    c.image_height = s.nHeight;
    c.input_components = s.nComponents;
    // Must be set before jpeg_set_defaults, which derives the file's colour space and components
    // from it; the settings further down override those defaults and so come after it.
    c.in_color_space = s.nComponents == 1 ? JCS_GRAYSCALE : s.nComponents == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, s.nQuality, TRUE);
    if (s.b444 && s.nComponents == 3) {
        for (int i = 0; i < 3; i++) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    if (s.nRestartRows) c.restart_in_rows = s.nRestartRows;
    if (s.bProgressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    size_t stride = size_t{s.nWidth} * s.nComponents;
    PictureBytes copy = s.pixels;
    copy.resize(stride * s.nHeight);
    // jpeg_write_scanlines advances next_scanline, which serves as both loop counter and row
    // index.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = copy.data() + c.next_scanline * stride;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer and its size are final only after jpeg_finish_compress. libjpeg leaves the buffer
    // to the caller, hence the copy and the free.
    PictureBytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

PictureBytes MakeQgs(const QGSSPEC& s) {
    PictureBytes block = s.block;
    // The packing number sits in bits 16 to 21 of the flags, so 0x00010000 selects packing here.
    // The stored block is then cut to the length the encoder returns.
    if (((s.dwFlags >> 16) & 0x3F) == 1) {
        PictureBytes packed(block.size() + 4);
        packed.resize(LzhEncodeBlock(block.data(), packed.data(), static_cast<uint32_t>(block.size())));
        block = packed;
    }
    size_t palOff = s.nPalOffset >= 0 ? static_cast<size_t>(s.nPalOffset) : 36;
    // The default follows a palette offset that was given explicitly: an offset of 100 with 1024
    // palette bytes puts the pixels at 1124.
    size_t pixOff = s.nPixOffset >= 0 ? static_cast<size_t>(s.nPixOffset) : palOff + s.palette.size();
    PictureBytes b(36, 0);
    b[0] = 'Q';
    b[1] = 'G';
    PutLe16(b, 2, 0x0100);
    PutLe32(b, 4, s.dwFlags);
    PutLe16(b, 8, s.wWidth);
    PutLe16(b, 10, s.wHeight);
    PutLe16(b, 12, s.wX);
    PutLe16(b, 14, s.wY);
    PutLe16(b, 18, s.wRows);
    PutLe32(b, 20, s.dwFill);
    PutLe16(b, 24, s.wStride);
    PutLe16(b, 26, s.wRowBytes);
    PutLe32(b, 28, s.dwPalCount);
    PutLe16(b, 32, static_cast<uint32_t>(palOff));
    PutLe16(b, 34, static_cast<uint32_t>(pixOff));
    if (!s.palette.empty()) {
        // The buffer only grows, so an offset inside existing bytes overwrites them. The block is
        // written last and wins where it overlaps the palette.
        if (b.size() < palOff + s.palette.size()) b.resize(palOff + s.palette.size());
        std::memcpy(&b[palOff], s.palette.data(), s.palette.size());
    }
    if (!block.empty()) {
        if (b.size() < pixOff + block.size()) b.resize(pixOff + block.size());
        std::memcpy(&b[pixOff], block.data(), block.size());
    }
    return b;
}

void WritePictureFile(const std::string& path, const PictureBytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

PictureBytes ReadPictureFile(const std::string& path) {
    PictureBytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

std::string PictureInternalPath(const std::string& host) {
    std::string internal;
    if (!HostPathToInternal(host.c_str(), &internal)) return {};
    return internal;
}

std::vector<uint8_t> DrawPictureBgr(uint32_t w, uint32_t h, uint32_t seed) {
    std::vector<uint8_t> px(size_t{w} * h * 3);
    // The disc's centre moves with the seed: a 64 x 48 picture with seed 1 has it at (37, 5) with
    // radius 17. A zero size divides by 1 instead.
    int cx = static_cast<int>((seed * 37) % (w ? w : 1)), cy = static_cast<int>((seed * 53) % (h ? h : 1));
    int r2 = static_cast<int>((w < h ? w : h) / 3 + 1);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            uint8_t* p = &px[(size_t{y} * w + x) * 3];
            // Dividing by w - 1 makes the last column reach exactly 255.
            p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = static_cast<uint8_t>((x + y + seed * 29) & 0xFF);
            int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - cy;
            if (dx * dx + dy * dy < r2 * r2) {
                p[0] = static_cast<uint8_t>(255 - p[0]);
                p[2] = static_cast<uint8_t>(200);
            }
            // Stripes are 8 pixels wide and repeat every 56. They come after the disc and so cross
            // it.
            if (((x / 8) + seed) % 7 == 0) p[1] = static_cast<uint8_t>(p[1] / 2);
        }
    }
    return px;
}

std::vector<uint8_t> DrawPictureIndices(uint32_t w, uint32_t h, uint32_t nColors, uint32_t seed) {
    std::vector<uint8_t> px(size_t{w} * h);
    if (nColors == 0) nColors = 256;
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            int dx = static_cast<int>(x) - static_cast<int>(w / 2), dy = static_cast<int>(y) - static_cast<int>(h / 2);
            uint32_t ring = static_cast<uint32_t>(dx * dx + dy * dy) / 64;
            // Each third of the height has its own pattern: bars 4 pixels wide, rings by squared
            // distance, then 8 x 8 checkers that alternate between seed and seed + 7 before the
            // modulo.
            uint32_t v = (y < h / 3) ? x / 4 + seed : (y < 2 * h / 3) ? ring + seed : ((x / 8 + y / 8) & 1) * 7 + seed;
            px[size_t{y} * w + x] = static_cast<uint8_t>(v % nColors);
        }
    }
    return px;
}

// On failure *out may already hold some of the header values.
bool ParsePnm(const PictureBytes& b, PNMPICTURE* out) {
    size_t p = 0;
    auto skip = [&] {
        while (p < b.size()) {
            if (b[p] == '#') {
                while (p < b.size() && b[p] != '\n') p++;
            } else if (b[p] == ' ' || b[p] == '\n' || b[p] == '\r' || b[p] == '\t') {
                p++;
            } else {
                break;
            }
        }
    };
    auto number = [&](uint32_t* v) {
        skip();
        if (p >= b.size() || b[p] < '0' || b[p] > '9') return false;
        uint32_t n = 0;
        while (p < b.size() && b[p] >= '0' && b[p] <= '9') n = n * 10 + (b[p++] - '0');
        *v = n;
        return true;
    };
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return false;
    out->nChannels = b[1] == '6' ? 3 : 1;
    p = 2;
    uint32_t maxval;
    if (!number(&out->nWidth) || !number(&out->nHeight) || !number(&maxval) || maxval != 255) return false;
    // Exactly one byte separates the maximum from the samples. Calling skip here would swallow
    // leading samples whose values look like whitespace or '#'.
    p++;
    size_t n = size_t{out->nWidth} * out->nHeight * out->nChannels;
    if (b.size() < p + n) return false;
    out->samples.assign(b.begin() + p, b.begin() + p + n);
    return true;
}

PictureBytes RunToolOutput(const std::string& cmd, int* status) {
    PictureBytes out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) {
        if (status) *status = -1;
        return out;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    // The output is read to its end first, because pclose closes the pipe and then waits for the
    // command. Its result is a wait status, so on Linux an exit code of 1 arrives as 256.
    int rc = pclose(f);
    if (status) *status = rc;
    return out;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it. An empty string still yields one empty argument.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}
