/*
 * Builds wave files in memory as byte strings. Build wraps a format record and sample data in RIFF
 * chunks; the PCM and ADPCM writers work out the record's fields and hand over to it. A Layout
 * carries the deviations from a regular file, which Build applies while it joins the pieces. The
 * ADPCM encoder tracks the decoder's state as it goes, so the same pass yields both the file data
 * and the samples a decoder should return.
 */
#include "tests/support/wave_writer.h"

#include <algorithm>
#include <cmath>

namespace wavewriter {

namespace {

// Indexed by the whole nibble; both halves are equal because bit 8 is only the sign and does not
// affect the step change.
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int kStepTable[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The state that encoder and decoder must share: the last decoded sample and the position in
// kStepTable.
struct ImaState {
    int pred = 0;
    int index = 0;
};

// One sample: the nibble, with the state moved as the decoder moves it.
int EncodeNibble(ImaState& st, int sample) {
    int step = kStepTable[st.index];
    int diff = sample - st.pred;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // The decoder adds an eighth of the step whatever the code, so even code 0 can move the
    // prediction. From pred 0 and index 0 (step 7), sample 10 sets bits 4 and 2: code 6, vpdiff 0
    // + 7 + 3 = 10, pred 10, index 6.
    int vpdiff = step >> 3;
    if (diff >= step) {
        code |= 4;
        diff -= step;
        vpdiff += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
        vpdiff += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 1;
        vpdiff += step;
    }
    st.pred += (code & 8) ? -vpdiff : vpdiff;
    // Both clamps belong to the algorithm: the prediction stays a 16-bit sample and the index
    // stays inside the 89 steps.
    st.pred = std::clamp(st.pred, -32768, 32767);
    st.index = std::clamp(st.index + kIndexTable[code], 0, 88);
    return code;
}

// Encodes whole blocks; also gives what decoding them yields.
std::string EncodeIma(const std::vector<int16_t>& s, uint16_t wBlockAlign, std::vector<int16_t>* lpDecoded) {
    // The 4-byte header holds one sample and each later byte two, so a block of 256 bytes has 252
    // * 2 + 1 = 505 samples. The count is odd, which keeps p[i + 1] inside the block below.
    const size_t spb = static_cast<size_t>(wBlockAlign - 4) * 2 + 1;
    std::string out;
    ImaState st;
    // Only full blocks are encoded: 1200 samples at 505 per block give 2 blocks, and the last 190
    // are left out.
    for (size_t b = 0; (b + 1) * spb <= s.size(); ++b) {
        const int16_t* p = s.data() + b * spb;
        // Each block restarts the prediction from its first sample, stored exactly, while the step
        // index carries over from the block before and is written into the header.
        st.pred = p[0];
        out += Le16(static_cast<uint16_t>(p[0]));
        out += static_cast<char>(st.index);
        out += '\0';
        if (lpDecoded) lpDecoded->push_back(p[0]);
        for (size_t i = 1; i < spb; i += 2) {
            const int lo = EncodeNibble(st, p[i]);
            if (lpDecoded) lpDecoded->push_back(static_cast<int16_t>(st.pred));
            const int hi = EncodeNibble(st, p[i + 1]);
            if (lpDecoded) lpDecoded->push_back(static_cast<int16_t>(st.pred));
            // The earlier sample of a pair goes into the low nibble.
            out += static_cast<char>(lo | hi << 4);
        }
    }
    return out;
}

}  // namespace

Layout DataSize(int64_t size) {
    Layout l;
    l.data_size = size;
    return l;
}
Layout RiffSizeWord(int64_t size) {
    Layout l;
    l.riff_size = size;
    return l;
}
Layout RiffId(const std::string& id) {
    Layout l;
    l.riff = id;
    return l;
}
Layout Form(const std::string& form) {
    Layout l;
    l.form = form;
    return l;
}
Layout ChunksBefore(const std::string& fmt, const std::string& data) {
    Layout l;
    l.before_fmt = fmt;
    l.before_data = data;
    return l;
}

std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v & 0xFFFF)) + Le16(static_cast<uint16_t>(v >> 16)); }

std::string Chunk(const std::string& id, const std::string& body) {
    // The size word leaves out the pad byte that brings an odd body to an even length.
    std::string c = id.substr(0, 4) + Le32(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}

std::vector<int16_t> Sine(double dHz, uint32_t dwRate, size_t n, double dAmplitude) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(std::lround(dAmplitude * std::sin(2 * M_PI * dHz * static_cast<double>(i) / dwRate)));
    return v;
}

std::string Build(uint16_t wTag, uint16_t wChannels, uint32_t dwRate, uint32_t dwBytesPerSec, uint16_t wBlockAlign,
                  uint16_t wBits, const std::string& extra, const std::string& data, const Layout& layout,
                  bool bWithCbSize) {
    std::string fmt = Le16(wTag) + Le16(wChannels) + Le32(dwRate) + Le32(dwBytesPerSec) + Le16(wBlockAlign) + Le16(wBits);
    // The cbSize word is written even when there are no extra bytes; plain PCM passes false and
    // keeps the 16-byte record.
    if (bWithCbSize) fmt += Le16(static_cast<uint16_t>(extra.size())) + extra;
    std::string dataChunk = Chunk("data", data);
    if (layout.data_size >= 0) {
        // Only the size word changes here; the data stays whole and gets no pad byte, even at an
        // odd length.
        dataChunk = "data" + Le32(static_cast<uint32_t>(layout.data_size)) + data;
    }
    const std::string body = layout.form + layout.before_fmt + Chunk("fmt ", fmt) + layout.before_data + dataChunk;
    // The real RIFF size counts the form and all chunks, but not the RIFF id and the size word
    // themselves.
    const uint32_t riffSize = layout.riff_size >= 0 ? static_cast<uint32_t>(layout.riff_size) : static_cast<uint32_t>(body.size());
    return layout.riff + Le32(riffSize) + body;
}

std::string Pcm16(uint32_t dwRate, uint16_t wChannels, const std::vector<int16_t>& samples, const Layout& layout) {
    std::string data;
    for (int16_t s : samples) data += Le16(static_cast<uint16_t>(s));
    const uint16_t ba = static_cast<uint16_t>(2 * wChannels);
    return Build(1, wChannels, dwRate, dwRate * ba, ba, 16, "", data, layout, false);
}

std::string Pcm8(uint32_t dwRate, uint16_t wChannels, const std::vector<uint8_t>& samples, const Layout& layout) {
    const std::string data(samples.begin(), samples.end());
    return Build(1, wChannels, dwRate, dwRate * wChannels, wChannels, 8, "", data, layout, false);
}

std::string ImaAdpcm(uint32_t dwRate, const std::vector<int16_t>& samples, uint16_t wBlockAlign) {
    const uint16_t spb = static_cast<uint16_t>((wBlockAlign - 4) * 2 + 1);
    const std::string data = EncodeIma(samples, wBlockAlign, nullptr);
    // Average bytes per second, rounded down: 22050 * 256 / 505 gives 11177. The product is taken
    // in 64 bits so that high rates do not overflow.
    const uint32_t bps = static_cast<uint32_t>(static_cast<uint64_t>(dwRate) * wBlockAlign / spb);
    // The two extra bytes of the format record hold the samples per block, which a reader needs to
    // size its output.
    return Build(0x11, 1, dwRate, bps, wBlockAlign, 4, Le16(spb), data);
}

std::vector<int16_t> ImaAdpcmDecoded(const std::vector<int16_t>& samples, uint16_t wBlockAlign) {
    std::vector<int16_t> out;
    EncodeIma(samples, wBlockAlign, &out);
    return out;
}

}  // namespace wavewriter
