/*
 * Decodes a PNG into unscaled 16-bit samples without libpng, so its result can be compared with
 * another reader's. ReadPngReference walks the chunks, joins and inflates the image data, then
 * lets Unfilter restore the rows of each pass and Sample unpack them into their final places. A
 * false return may leave the output partly filled.
 */
#include "tests/support/png_reference.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Ties go to a, then b, then c, as the PNG filter requires. For a = 10, b = 20, c = 15 the
// estimate is 15, so c wins.
int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Unfilters one pass of w x h pixels starting at data[pos]; appends the raw rows.
bool Unfilter(const std::vector<uint8_t>& data, size_t& pos, uint32_t w, uint32_t h, int bitsPerPixel,
              std::vector<std::vector<uint8_t>>& rows) {
    size_t rowBytes = (size_t{w} * bitsPerPixel + 7) / 8;
    // Filters look back one whole pixel, or one byte when pixels are smaller than a byte.
    size_t bpp = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
    // The row above the first counts as zeros. As this is local to the call, each interlace pass
    // starts afresh.
    std::vector<uint8_t> prev(rowBytes, 0);
    for (uint32_t y = 0; y < h; y++) {
        if (pos + 1 + rowBytes > data.size()) return false;
        int type = data[pos++];
        std::vector<uint8_t> cur(data.begin() + pos, data.begin() + pos + rowBytes);
        pos += rowBytes;
        for (size_t i = 0; i < rowBytes; i++) {
            // The left neighbour comes from cur, which is already restored up to i, so the bytes
            // must be handled from left to right.
            int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            switch (type) {
            case 0: break;
            case 1: cur[i] = uint8_t(cur[i] + a); break;
            case 2: cur[i] = uint8_t(cur[i] + b); break;
            // The sum is taken as int and does not wrap: 200 and 100 average to 150.
            case 3: cur[i] = uint8_t(cur[i] + (a + b) / 2); break;
            case 4: cur[i] = uint8_t(cur[i] + Paeth(a, b, c)); break;
            default: return false;
            }
        }
        rows.push_back(cur);
        prev = cur;
    }
    return true;
}

// The index counts samples, not pixels. Small samples are packed from the high bit down: at depth
// 2, index 1 starts at bit 2, so the byte is shifted right by 4.
uint16_t Sample(const std::vector<uint8_t>& row, size_t index, int depth) {
    if (depth == 16) return uint16_t(row[2 * index] << 8 | row[2 * index + 1]);
    if (depth == 8) return row[index];
    size_t bit = index * depth;
    return uint16_t((row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
}

}  // namespace

bool ReadPngReference(const std::vector<uint8_t>& file, PNGREFERENCE* out) {
    static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 || std::memcmp(file.data(), sig, 8) != 0) return false;
    size_t pos = 8;
    std::vector<uint8_t> idat;
    bool header = false, end = false;
    // Twelve bytes are the length, type and checksum of an empty chunk.
    while (pos + 12 <= file.size() && !end) {
        uint32_t len = Be32(&file[pos]);
        // Subtracting from the file size avoids an overflowing sum, and the loop condition keeps
        // the difference from going below zero.
        if (len > file.size() - pos - 12) return false;
        const uint8_t* type = &file[pos + 4];
        const uint8_t* body = &file[pos + 8];
        // The checksum covers type and body but not the length.
        if (crc32(crc32(0, type, 4), body, len) != Be32(body + len)) return false;
        if (!std::memcmp(type, "IHDR", 4) && len == 13) {
            out->nWidth = Be32(body);
            out->nHeight = Be32(body + 4);
            out->nBitDepth = body[8];
            out->nColorType = body[9];
            out->bInterlace = body[12] == 1;
            header = true;
        } else if (!std::memcmp(type, "PLTE", 4)) {
            out->plte.assign(body, body + len);
        } else if (!std::memcmp(type, "IDAT", 4)) {
            // The image data is one zlib stream that may be split anywhere, so the pieces are
            // joined before inflating.
            idat.insert(idat.end(), body, body + len);
        } else if (!std::memcmp(type, "IEND", 4)) {
            end = true;
        }
        pos += 12 + len;
    }
    if (!header || !end || out->nWidth == 0 || out->nHeight == 0) return false;
    switch (out->nColorType) {
    case 0: out->nChannels = 1; break;
    case 2: out->nChannels = 3; break;
    case 3: out->nChannels = 1; break;
    case 4: out->nChannels = 2; break;
    case 6: out->nChannels = 4; break;
    default: return false;
    }
    // Inflate the whole stream.
    std::vector<uint8_t> raw;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = idat.data();
    z.avail_in = static_cast<uInt>(idat.size());
    uint8_t buf[65536];
    int rc;
    // A stream that is cut short stops making progress and returns something other than Z_OK,
    // which ends the loop and is rejected below.
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        raw.insert(raw.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return false;

    const uint32_t w = out->nWidth, h = out->nHeight;
    const int bitsPerPixel = out->nChannels * out->nBitDepth;
    out->samples.assign(size_t{w} * h * out->nChannels, 0);
    // Runs on through the inflated data from pass to pass.
    size_t at = 0;
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    int passes = out->bInterlace ? 7 : 1;
    for (int p = 0; p < passes; p++) {
        uint32_t sx = out->bInterlace ? x0[p] : 0, sy = out->bInterlace ? y0[p] : 0;
        uint32_t stepx = out->bInterlace ? dx[p] : 1, stepy = out->bInterlace ? dy[p] : 1;
        // Rounds up the number of columns in the pass. In the second pass, starting at 4 with step
        // 8, a width of 5 gives one column and a width of 4 gives none.
        uint32_t pw = w > sx ? (w - sx + stepx - 1) / stepx : 0;
        uint32_t ph = h > sy ? (h - sy + stepy - 1) / stepy : 0;
        // An empty pass has no bytes in the stream, not even filter bytes.
        if (pw == 0 || ph == 0) continue;
        std::vector<std::vector<uint8_t>> rows;
        if (!Unfilter(raw, at, pw, ph, bitsPerPixel, rows)) return false;
        // Pixel (i, j) of the pass belongs at (sx + i * stepx, sy + j * stepy) in the full
        // picture.
        for (uint32_t j = 0; j < ph; j++)
            for (uint32_t i = 0; i < pw; i++)
                for (int c = 0; c < out->nChannels; c++)
                    out->samples[((size_t{sy} + j * stepy) * w + sx + i * stepx) * out->nChannels + c] =
                        Sample(rows[j], size_t{i} * out->nChannels + c, out->nBitDepth);
    }
    return true;
}
