// Wave files: the RIFF reader's cases, and the decoded PCM of compressed waves against sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/wave_file.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wave_writer.h"

namespace {

using namespace wavewriter;

uint32_t OpenBytes(const std::string& bytes, HMMIO* h, WAVEFORMATEX** f, MMCKINFO* riff, uint16_t* extra) {
    return Wav_OpenFile(RiffOpenMemory(bytes.data(), bytes.size()), h, f, riff, extra);
}

TEST(WaveFile, FormatAndChunkCases) {
    const std::vector<int16_t> s = Sine(440, 22050, 100, 8000);
    struct Row {
        const char* name;
        std::string bytes;
        uint32_t result;
    } rows[] = {
        {"pcm", Pcm16(22050, 1, s), 0},
        {"empty", std::string(), WAVEERR_NOTWAVE},
        {"11 bytes", std::string("RIFF\x04\0\0\0WAV", 11), WAVEERR_NOTWAVE},
        {"RIFX", Pcm16(22050, 1, s, RiffId("RIFX")), WAVEERR_NOTWAVE},
        {"AVI", Pcm16(22050, 1, s, Form("AVI ")), WAVEERR_NOTWAVE},
        {"riff size 0", Pcm16(22050, 1, s, RiffSizeWord(0)), WAVEERR_NOTWAVE},
        {"riff size short", Pcm16(22050, 1, s, RiffSizeWord(10)), WAVEERR_NOTWAVE},
        {"fmt of 14", "RIFF" + Le32(26) + "WAVE" + Chunk("fmt ", std::string(14, '\1')), WAVEERR_NOTWAVE},
        {"chunk past the file", Pcm16(22050, 1, s, ChunksBefore("JUNK" + Le32(0xFFFFFFFF))), WAVEERR_NOTWAVE},
        {"odd chunks", Pcm16(22050, 1, s, ChunksBefore(Chunk("JUNK", "abc"), Chunk("LIST", "INFOx"))), 0},
        {"extra past the chunk", Build(0x11, 1, 22050, 11100, 256, 4, "", "", {}, false) , 0},
    };
    // A non-PCM format chunk whose extra count runs past it.
    std::string bad = Build(0x11, 1, 22050, 11100, 256, 4, Le16(505), "");
    bad.replace(bad.find("fmt ") + 4 + 4 + 16, 2, Le16(9));
    rows[10] = {"extra past the chunk", bad, WAVEERR_NOTWAVE};
    for (const Row& r : rows) {
        HMMIO h = nullptr;
        WAVEFORMATEX* f = nullptr;
        MMCKINFO riff{};
        uint16_t extra = 99;
        EXPECT_EQ(OpenBytes(r.bytes, &h, &f, &riff, &extra), r.result) << r.name;
        if (r.result == 0) {
            MMCKINFO data{};
            EXPECT_EQ(Wav_SeekData(&h, &data, &riff), 0u) << r.name;
            EXPECT_EQ(data.cksize, 200u) << r.name;
            EXPECT_EQ(extra, 0u);
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(f, nullptr);
        }
        Wav_Close(&h, &f);
    }
}

TEST(WaveFile, PcmExtraCountIsIgnoredAndReadsStopAtTheDataEnd) {
    const std::vector<int16_t> s = Sine(440, 22050, 100, 8000);
    std::string data;
    for (int16_t v : s) data += Le16(static_cast<uint16_t>(v));
    const std::string bytes = Build(1, 1, 22050, 44100, 2, 16, std::string(22, 'x'), data);
    HMMIO h = nullptr;
    WAVEFORMATEX* f = nullptr;
    MMCKINFO riff{}, ck{};
    uint16_t extra = 5;
    ASSERT_EQ(OpenBytes(bytes, &h, &f, &riff, &extra), 0u);
    EXPECT_EQ(extra, 0u);
    EXPECT_EQ(f->cbSize, 0u);
    ASSERT_EQ(Wav_SeekData(&h, &ck, &riff), 0u);
    std::vector<uint8_t> buf(300);
    uint32_t got = 0;
    EXPECT_EQ(Wav_Read(h, 150, buf.data(), &ck, &got), 0u);
    EXPECT_EQ(got, 150u);
    EXPECT_EQ(Wav_Read(h, 150, buf.data() + 150, &ck, &got), 0u);
    EXPECT_EQ(got, 50u);  // only the rest
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 200), data);
    Wav_Close(&h, &f);

    // Data cut short by the end of the file.
    const std::string cut = Pcm16(22050, 1, s, DataSize(1000));
    ASSERT_EQ(OpenBytes(cut, &h, &f, &riff, &extra), 0u);
    ASSERT_EQ(Wav_SeekData(&h, &ck, &riff), 0u);
    got = 7;
    EXPECT_EQ(Wav_Read(h, 1000, buf.data(), &ck, &got), WAVEERR_CORRUPT);
    EXPECT_EQ(got, 0u);
    Wav_Close(&h, &f);
}

std::vector<int16_t> DecodeAll(const std::string& path, uint32_t dwPiece) {
    ACMWAVE acm;
    EXPECT_EQ(Acm_OpenWave(path.c_str(), &acm), 0u) << path;
    std::vector<int16_t> out;
    std::vector<uint8_t> buf(dwPiece);
    for (;;) {
        uint32_t got = 0;
        Acm_Read(&acm, dwPiece, buf.data(), &got);
        for (uint32_t i = 0; i + 1 < got; i += 2) out.push_back(static_cast<int16_t>(buf[i] | buf[i + 1] << 8));
        if (got < dwPiece) break;
    }
    Acm_Close(&acm);
    return out;
}

std::vector<int16_t> ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> v(raw.size() / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
    return v;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(WaveDecoding, CompressedWavesDecodeAsSoxDecodesThem) {
    if (Shell("command -v sox > /dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    TempTree tree;
    // Our own IMA ADPCM writer, and sox's writers of every format.
    tree.Write("ours-ima.wav", ImaAdpcm(22050, Sine(1320, 22050, 22050, 12000)));
    // libavcodec's IMA ADPCM computes each step's difference as (2·code + 1)·step / 8, where the
    // published algorithm (and sox) adds shifted steps that truncate: the two differ by a few units,
    // and every block header brings them together again. Its MS ADPCM divides the prediction by 256
    // truncating toward zero as the published algorithm does, where sox shifts (rounding down):
    // negative predictions differ by one and the difference runs on within a block. G.711 and GSM
    // agree exactly.
    struct Row {
        const char* file;
        const char* encoding;  // sox's, NULL for ours
        int tolerance;
    } rows[] = {
        {"ours-ima.wav", nullptr, 20},       {"sox-ima.wav", "ima-adpcm", 20}, {"sox-ms.wav", "ms-adpcm", 80},
        {"sox-gsm.wav", "gsm-full-rate", 0}, {"sox-alaw.wav", "a-law", 0},     {"sox-ulaw.wav", "u-law", 0},
    };
    for (const Row& r : rows) {
        const std::string in = tree.Host(r.file), ref = tree.Host(std::string(r.file) + ".raw");
        if (r.encoding) {
            ASSERT_EQ(Shell("sox -n -r 8000 -c 1 -e " + std::string(r.encoding) + " '" + in +
                            "' synth 0.7 sine 440 vol 0.5 2>/dev/null"),
                      0)
                << r.file;
        }
        ASSERT_EQ(Shell("sox '" + in + "' -t raw -e signed -b 16 -L '" + ref + "' 2>/dev/null"), 0) << r.file;
        const std::vector<int16_t> want = ReadRaw(ref);
        for (uint32_t piece : {4096u, 1002u}) {
            const std::vector<int16_t> got = DecodeAll(in, piece);
            ASSERT_FALSE(got.empty()) << r.file;
            // Whole blocks only: ours may stop before a partial last block.
            ASSERT_LE(got.size(), want.size()) << r.file;
            ASSERT_GT(got.size() + 2000, want.size()) << r.file;
            int worst = 0;
            double sum = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                const int d = std::abs(got[i] - want[i]);
                worst = std::max(worst, d);
                sum += d;
            }
            EXPECT_LE(worst, r.tolerance) << r.file << " piece " << piece;
            EXPECT_LT(sum / static_cast<double>(got.size()), r.tolerance / 2.0 + 0.5) << r.file;
            // libavformat's own reading and decoding of the file gives the same samples exactly.
            const std::string ff = tree.Host(std::string(r.file) + ".ff");
            ASSERT_EQ(Shell("ffmpeg -loglevel error -y -i '" + in + "' -f s16le '" + ff + "'"), 0);
            const std::vector<int16_t> same = ReadRaw(ff);
            ASSERT_LE(got.size(), same.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), same.begin())) << r.file;
        }
    }
}

TEST(WaveDecoding, OurImaWriterDecodesToItsOwnModelAndUnknownTagsAreRefused) {
    TempTree tree;
    const std::vector<int16_t> s = Sine(1760, 22050, 5000, 10000);
    tree.Write("a.wav", ImaAdpcm(22050, s));
    const std::vector<int16_t> want = ImaAdpcmDecoded(s);
    const std::vector<int16_t> got = DecodeAll(tree.Host("a.wav"), 778);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 16) << i;
    // Block headers restart the predictor exactly.
    for (size_t i = 0; i < got.size(); i += 505) EXPECT_EQ(got[i], want[i]) << i;
    // A trailing partial block is dropped.
    std::string bytes = ImaAdpcm(22050, s);
    bytes += std::string(100, '\x11');
    const size_t at = bytes.find("data") + 4;
    const uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    bytes.replace(at, 4, Le32(size));
    tree.Write("b.wav", bytes);
    EXPECT_EQ(DecodeAll(tree.Host("b.wav"), 4096), got);

    for (uint16_t tag : {0x0003, 0xFFFE, 0x0022, 0x1234}) {
        tree.Write("t.wav", Build(tag, 1, 22050, 44100, 2, 16, "", std::string(100, '\0')));
        ACMWAVE acm;
        EXPECT_EQ(Acm_OpenWave(tree.Internal("t.wav").c_str(), &acm), ACMERR_NOTPOSSIBLE) << tag;
        Acm_Close(&acm);
    }
    // IMA ADPCM of 3 bits, or with samples per block that do not match.
    for (const std::string& w : {Build(0x11, 1, 22050, 11100, 256, 3, Le16(505), std::string(512, '\0')),
                                 Build(0x11, 1, 22050, 11100, 256, 4, Le16(500), std::string(512, '\0'))}) {
        tree.Write("i.wav", w);
        ACMWAVE acm;
        EXPECT_EQ(Acm_OpenWave(tree.Internal("i.wav").c_str(), &acm), ACMERR_NOTPOSSIBLE);
        Acm_Close(&acm);
    }
}

TEST(WaveDecoding, AShortReadAtTheEndIsFollowedByTheStartAgain) {
    TempTree tree;
    const std::vector<int16_t> s = Sine(1000, 22050, 505 * 3, 10000);
    tree.Write("a.wav", ImaAdpcm(22050, s));
    const std::vector<int16_t> want = ImaAdpcmDecoded(s);
    ACMWAVE acm;
    ASSERT_EQ(Acm_OpenWave(tree.Internal("a.wav").c_str(), &acm), 0u);
    std::vector<uint8_t> buf(2000);
    uint32_t total = 0, got = 0;
    do {
        Acm_Read(&acm, 2000, buf.data(), &got);
        total += got;
    } while (got == 2000);
    EXPECT_EQ(total, want.size() * 2);
    Acm_Read(&acm, 10, buf.data(), &got);
    ASSERT_EQ(got, 10u);
    EXPECT_EQ(static_cast<int16_t>(buf[0] | buf[1] << 8), want[0]);
    EXPECT_NEAR(static_cast<int16_t>(buf[8] | buf[9] << 8), want[4], 16);
    // A reset restarts the same way.
    Acm_Read(&acm, 100, buf.data(), &got);
    Acm_Reset(&acm);
    Acm_Read(&acm, 10, buf.data(), &got);
    EXPECT_NEAR(static_cast<int16_t>(buf[2] | buf[3] << 8), want[1], 16);
    Acm_Close(&acm);
}

}  // namespace

namespace {

// MPEG layer 3 inside a wave, written by ffmpeg's LAME encoder: our decoding (cut into frames by the
// parser) equals libavformat's own decoding of the file, and a 1 kHz sine comes out as one.
TEST(WaveDecoding, Mp3InAWaveDecodesAsLibavformatDecodesIt) {
    if (Shell("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libmp3lame") != 0) GTEST_SKIP() << "no LAME encoder";
    TempTree tree;
    const std::string in = tree.Host("mp3.wav"), ff = tree.Host("mp3.raw");
    ASSERT_EQ(Shell("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=1000:duration=1 -ar 44100 -ac 1 "
                    "-c:a libmp3lame -b:a 64k -f wav '" + in + "'"),
              0);
    ASSERT_EQ(Shell("ffmpeg -loglevel error -y -i '" + in + "' -f s16le '" + ff + "'"), 0);
    const std::vector<int16_t> got = DecodeAll(in, 4096), want = ReadRaw(ff);
    ASSERT_GT(got.size(), 40000u);
    // libavformat trims the encoder's delay at the start; the frames after it are the same samples.
    size_t best = 0, bestDiff = SIZE_MAX;
    for (size_t off = 0; off < 3000 && off + 20000 < got.size(); ++off) {
        size_t diff = 0;
        for (size_t i = 0; i < 2000 && diff < bestDiff; ++i) diff += std::abs(got[off + i] - want[i]) > 1;
        if (diff < bestDiff) {
            bestDiff = diff;
            best = off;
        }
    }
    EXPECT_EQ(bestDiff, 0u);
    size_t same = 0;
    const size_t n = std::min(got.size() - best, want.size());
    for (size_t i = 0; i < n; ++i) same += got[best + i] == want[i];
    EXPECT_GT(same, n * 99 / 100) << best;
    // 1 kHz within 1 %: zero crossings over the middle of the sound; RMS within 1 dB of the sine's.
    int up = 0;
    size_t first = 0, last = 0;
    double sum = 0;
    for (size_t i = 5001; i < 40000; ++i) {
        sum += static_cast<double>(got[i]) * got[i];
        if (got[i - 1] < 0 && got[i] >= 0) {
            if (!up) first = i;
            last = i;
            ++up;
        }
    }
    EXPECT_NEAR((up - 1) * 44100.0 / static_cast<double>(last - first), 1000, 10);
    const double rms = std::sqrt(sum / 35000), sineRms = 32767 * 0.125 / std::sqrt(2.0);
    EXPECT_NEAR(20 * std::log10(rms / sineRms), 0, 1);
}

}  // namespace
