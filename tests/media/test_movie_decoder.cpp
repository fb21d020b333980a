// The FFmpeg side of movies, on files the ffmpeg program makes here: sizes, frame counts and times
// as ffprobe reports them, frames as ffmpeg itself decodes them, and the files that are no movie.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/movie_decoder.h"
#include "tests/support/movie_files.h"
#include "tests/support/temp_tree.h"

namespace {

// Reads of one descriptor that start at or beyond an offset fail (a disk that fails mid-file).
std::atomic<int> g_failFd{-1};
std::atomic<int64_t> g_failFrom{0};

}  // namespace

// Every pread of the program comes here; the decoder reads its descriptor with it.
extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t off) {
    // The test on fd >= 0 matters because -1 is also the idle value of g_failFd: without it a read
    // on descriptor -1 would match and report EIO in place of its own error. The offset is
    // compared with the start of the read, so a read that begins below it and runs across it still
    // succeeds in full.
    if (fd >= 0 && fd == g_failFd.load() && off >= g_failFrom.load()) {
        errno = EIO;
        return -1;
    }
    // The kernel is called directly because a call to pread here would come back into this
    // definition and recurse without end.
    return syscall(SYS_pread64, fd, buf, n, off);
}

namespace {

// What one run of Decode leaves behind. If open is not 0, the other fields keep their zero or
// empty values. The times count from the first frame, and the sound is held twice: as a byte count
// and as 16-bit samples.
struct Decoded {
    int32_t open = 0;
    uint32_t w = 0, h = 0;
    std::vector<int64_t> times;
    std::vector<std::vector<uint8_t>> frames;
    int32_t last = 0;   // the last NextFrame result
    uint32_t audioBytes = 0, rate = 0, channels = 0;
    std::vector<int16_t> pcm;
};

int Never(void*) { return 0; }

// Decodes a whole source; frames converted when bpp is not 0.
Decoded Decode(const MOVIESOURCE& src, uint32_t format, int bpp, int stretch = 0, size_t maxFrames = 100000) {
    Decoded r;
    // The calls go in a fixed order: open, size and sound format, then for each frame NextFrame,
    // Convert and ReadAudio until it gives nothing more, and at last Close. The source stays the
    // caller's; its descriptor or memory has to outlive this function.
    const MOVIEDECODEROPS& ops = GetFFmpegMovieDecoder();
    MOVIEOPTIONS opt{format, stretch, 1, Never, nullptr};
    MovieDecoder* d = nullptr;
    r.open = ops.lpfnOpen(&src, &opt, &d);
    // A refused open leaves no decoder to close, so the function returns before it touches d.
    if (r.open != 0) return r;
    ops.lpfnGetSize(d, &r.w, &r.h);
    ops.lpfnGetAudioFormat(d, &r.rate, &r.channels);
    // These are the sizes of the surface that Convert fills, not of the movie. With stretch the
    // surface is 640x480 whatever the movie measures, while r.w and r.h go on holding the size the
    // decoder reported.
    const uint32_t ow = stretch ? 640 : r.w, oh = stretch ? 480 : r.h;
    std::vector<uint8_t> pcm(1 << 16);
    for (;;) {
        int64_t t = 0, dur = 0;
        // The result is stored before the loop can end, so r.last tells why it ended: 0 for the
        // end of the stream, a negative value for an error. If maxFrames stops the loop it stays
        // 1, and the frame just fetched is dropped.
        r.last = ops.lpfnNextFrame(d, &t, &dur);
        if (r.last != 1 || r.times.size() >= maxFrames) break;
        r.times.push_back(t);
        EXPECT_GT(dur, 0);
        // The value bpp is in bytes per pixel, not bits. The pitch rounds a row up to the next
        // multiple of 64: 100 pixels of 2 bytes are 200 bytes, and (200 + 63) / 64 * 64 gives 256.
        if (bpp) {
            // Rows aligned to 64 bytes, as the frame surfaces are.
            const int32_t pitch = static_cast<int32_t>((ow * bpp + 63) / 64 * 64);
            std::vector<uint8_t> buf(static_cast<size_t>(pitch) * oh);
            EXPECT_EQ(ops.lpfnConvert(d, buf.data(), pitch), 0);
            // The padding at the end of each row is cut off, so a stored frame has exactly ow *
            // bpp * oh bytes and can be compared byte for byte with a reference frame.
            std::vector<uint8_t> packed;
            for (uint32_t y = 0; y < oh; ++y)
                packed.insert(packed.end(), buf.begin() + y * pitch, buf.begin() + y * pitch + ow * bpp);
            r.frames.push_back(std::move(packed));
        }
        // One frame may come with more sound than the buffer holds, so it is read until the answer
        // is 0. The count n is in bytes, hence n / 2 samples.
        while (uint32_t n = ops.lpfnReadAudio(d, pcm.data(), static_cast<uint32_t>(pcm.size()))) {
            r.audioBytes += n;
            const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
            r.pcm.insert(r.pcm.end(), s, s + n / 2);
        }
    }
    ops.lpfnClose(d);
    return r;
}

// With the default bpp of 0 no frame is converted, which is enough for tests of refusal, times or
// sound. A path that cannot be opened passes -1 on to the decoder. Decode has closed its decoder
// by the time the descriptor is closed here.
Decoded DecodeFile(const std::string& path, uint32_t format = MOVIEPIX_BGR0, int bpp = 0, int stretch = 0) {
    const int fd = open(path.c_str(), O_RDONLY);
    MOVIESOURCE src{fd, nullptr, 0};
    Decoded r = Decode(src, format, bpp, stretch);
    if (fd >= 0) close(fd);
    return r;
}

// The mean difference per channel of two frames of the format.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int bpp) {
    // Frames that cannot be compared get a difference far above any tolerance, so a missing or
    // wrongly sized frame fails an upper limit and does not pass as equal.
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    size_t n = 0;
    // The fourth byte of a pixel is padding in this format and is left out of the mean.
    if (bpp == 4) {
        for (size_t i = 0; i < a.size(); i += 4)
            for (int c = 0; c < 3; ++c, ++n) sum += std::abs(int(a[i + c]) - int(b[i + c]));
    } else {
        // 5-6-5: each channel widened to 8 bits.
        for (size_t i = 0; i + 1 < a.size(); i += 2) {
            // The low byte comes first: the bytes 00 F8 make 0xF800, whose top five bits are 31
            // and widen to 31 * 255 / 31 = 255, full red. One step of red or blue is worth about 8
            // after widening, one step of green about 4.
            const int pa = a[i] | a[i + 1] << 8, pb = b[i] | b[i + 1] << 8;
            sum += std::abs(((pa >> 11) & 31) * 255 / 31 - ((pb >> 11) & 31) * 255 / 31);
            sum += std::abs(((pa >> 5) & 63) * 255 / 63 - ((pb >> 5) & 63) * 255 / 63);
            sum += std::abs((pa & 31) * 255 / 31 - (pb & 31) * 255 / 31);
            n += 3;
        }
    }
    return sum / static_cast<double>(n);
}

// The movies are made once and shared by the tests of the suite, so a test must not write to them;
// those that need damaged or patched data write a copy into a TempTree of their own. The path at
// index i belongs to the fixture at index i.
class MovieFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_tree = new TempTree;
        // A path is stored for each fixture, even an empty one for a movie that could not be made,
        // so the indexes stay in step and the first test can name the fixture that failed.
        for (const MovieFixture& f : MovieFixtures()) s_paths.push_back(MakeMovie(s_tree->Host(""), f));
    }
    static void TearDownTestSuite() {
        delete s_tree;
        s_tree = nullptr;
        // The list has to be emptied with the tree, or a second run of the suite in the same
        // process would append its paths behind stale ones.
        s_paths.clear();
    }
    // Static because the suite's set-up runs before any test object exists, and each test gets a
    // new object.
    static TempTree* s_tree;
    static std::vector<std::string> s_paths;
};
TempTree* MovieFiles::s_tree = nullptr;
std::vector<std::string> MovieFiles::s_paths;

TEST_F(MovieFiles, EveryContainerDecodesAsTheFfmpegProgramDoes) {
    ASSERT_EQ(s_paths.size(), MovieFixtures().size());
    for (size_t i = 0; i < s_paths.size(); ++i) {
        const MovieFixture& f = MovieFixtures()[i];
        ASSERT_FALSE(s_paths[i].empty()) << "ffmpeg made no " << f.name;
        const ProbedMovie probe = ProbeMovie(s_paths[i]);
        // At least one frame is needed before going on, as the times below are measured from
        // probe.times[0].
        ASSERT_GT(probe.frames, 0) << f.name;
        for (int bpp : {4, 2}) {
            const uint32_t format = bpp == 4 ? MOVIEPIX_BGR0 : MOVIEPIX_RGB565;
            const Decoded d = DecodeFile(s_paths[i], format, bpp);
            ASSERT_EQ(d.open, 0) << f.name;
            EXPECT_EQ(int(d.w), probe.width) << f.name;
            EXPECT_EQ(int(d.h), probe.height) << f.name;
            EXPECT_EQ(d.last, 0) << f.name << ": the stream ends cleanly";
            // The counts must agree before the loop, which reads probe.times at each index of
            // d.times.
            ASSERT_EQ(int(d.times.size()), probe.frames) << f.name;
            // The probe's times are made relative to its first frame and divided by 1000. A probed
            // start of 500000 and a second frame at 566667 give 66.667, so 66 and 67 both pass. A
            // container that starts late must therefore still yield a first time near 0.
            for (size_t k = 0; k < d.times.size(); ++k)
                EXPECT_NEAR(double(d.times[k]), double(probe.times[k] - probe.times[0]) / 1000.0, 1.0) << f.name << " " << k;
            const auto ref = ReferenceFrames(s_paths[i], bpp == 4 ? "bgr0" : "rgb565le", probe.width, probe.height, bpp);
            ASSERT_EQ(ref.size(), d.frames.size()) << f.name;
            for (size_t k = 0; k < ref.size(); ++k) {
                // In the neighbour check below, k - 1 wraps to the largest size_t for frame 0, and
                // the test against ref.size() drops it. An exact match is not compared with its
                // neighbours, because a still picture may have equal ones and the strict
                // comparison would fail.
                const double diff = MeanDifference(d.frames[k], ref[k], bpp);
                EXPECT_LE(diff, 2.0) << f.name << " frame " << k << " at " << bpp * 8 << " bpp";
                // The nearest reference frame is the same frame.
                for (size_t j : {k - 1, k + 1})
                    if (j < ref.size() && diff > 0) EXPECT_LT(diff, MeanDifference(d.frames[k], ref[j], bpp));
            }
            // An empty audio string in the fixture means a movie without sound, for which the
            // decoder reports a rate of 0.
            if (*f.audio) {
                EXPECT_EQ(d.rate, 44100u) << f.name;
                EXPECT_GE(d.channels, 1u);
                // Two seconds of sound, within a frame.
                const double seconds = double(d.audioBytes) / (d.rate * d.channels * 2);
                // Bytes over rate * channels * 2 give seconds: 352800 bytes of 44.1 kHz stereo
                // over 176400 bytes a second are 2.0.
                EXPECT_NEAR(seconds, 2.0, 0.1) << f.name;
            } else {
                EXPECT_EQ(d.rate, 0u);
            }
        }
    }
}

TEST_F(MovieFiles, TheLastFrameStillConvertsAfterTheEndWasFound) {
    const int fd = open(s_paths[0].c_str(), O_RDONLY);
    const MOVIEDECODEROPS& ops = GetFFmpegMovieDecoder();
    MOVIESOURCE src{fd, nullptr, 0};
    MOVIEOPTIONS opt{MOVIEPIX_BGR24, 0, 1, Never, nullptr};
    MovieDecoder* d = nullptr;
    ASSERT_EQ(ops.lpfnOpen(&src, &opt, &d), 0);
    int64_t t = 0, dur = 0;
    int frames = 0;
    while (ops.lpfnNextFrame(d, &t, &dur) == 1) ++frames;
    // Without a decoded frame there would be no last frame to convert below.
    EXPECT_GT(frames, 0);
    // The buffer fits a first fixture of 320x240 at 3 bytes a pixel. If a larger movie takes that
    // place, the buffer and the pitch must grow with it. The pitch of 960 bytes is 15 * 64, so the
    // rows need no padding.
    std::vector<uint8_t> buf(320 * 3 * 240);
    EXPECT_EQ(ops.lpfnConvert(d, buf.data(), 320 * 3), 0) << "the last frame is kept";
    // Asking again after the end, and after a conversion, must still answer 0.
    EXPECT_EQ(ops.lpfnNextFrame(d, &t, &dur), 0);
    ops.lpfnClose(d);
    close(fd);
}

TEST_F(MovieFiles, AStretchedMovieIsConvertedTo640x480) {
    const Decoded d = DecodeFile(s_paths[0], MOVIEPIX_BGR0, 4, 1);
    ASSERT_EQ(d.open, 0);
    ASSERT_FALSE(d.frames.empty());
    // This size follows from the surface Decode itself allocates for a stretch; the scaling is
    // tested by the comparison with the reference picture below.
    EXPECT_EQ(d.frames[0].size(), 640u * 480 * 4);
    const auto ref = ReferenceFrames(s_paths[0], "bgr0", 640, 480, 4);
    ASSERT_FALSE(ref.empty());
    EXPECT_LE(MeanDifference(d.frames[0], ref[0], 4), 2.0);
}

std::string WriteFile(TempTree& t, const std::string& name, const std::string& bytes) {
    const std::string p = t.Host(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller opens the path. An existing file of that name is replaced, which lets loops reuse
    // one name.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}
std::string ReadAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(MovieFiles, FilesThatAreNoMovieAreRefused) {
    TempTree t;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string random(1 << 20, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    const std::string movie = s_paths[0];
    struct Row {
        std::string name, bytes;
    };
    // Both playlists name a movie that does decode. Their refusal must therefore come from being
    // playlists, not from an entry that cannot be found.
    std::vector<Row> rows = {
        {"text.txt", "This is a text file, not a movie.\n"},
        {"empty.mpg", ""},
        {"random.avi", random},
        {"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + movie + "\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile '" + movie + "'\n"},
    };
    // Sound alone and a single still picture are valid media files, yet they must be refused as
    // well.
    const std::string wav = t.Host("tone.wav"), png = t.Host("pic.png");
    ASSERT_EQ(RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", wav}), 0);
    ASSERT_EQ(RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:duration=0.04",
                          "-frames:v", "1", png}),
              0);
    rows.push_back({"tone.wav", ReadAll(wav)});
    rows.push_back({"pic.png", ReadAll(png)});
    const std::string mp3 = t.Host("tone.mp3");
    // The row is added if this ffmpeg can write MP3; a build without such an encoder skips it and
    // the test goes on.
    if (RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.5", mp3}) == 0)
        rows.push_back({"tone.mp3", ReadAll(mp3)});
    const uint32_t refusedBefore = MovieRefusedOpenCount();
    for (const Row& r : rows) {
        const Decoded d = DecodeFile(WriteFile(t, r.name, r.bytes));
        EXPECT_LT(d.open, 0) << r.name;
        // From memory as well (the fuzz target's source).
        MOVIESOURCE m{-1, reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size()};
        // The source holds a bare pointer, so r.bytes has to live through the call. For the empty
        // file the size is 0.
        EXPECT_LT(Decode(m, MOVIEPIX_BGR0, 0).open, 0) << r.name;
    }
    EXPECT_EQ(MovieRefusedOpenCount(), refusedBefore) << "no playlist reached the point of opening its entry";
}

// Writes the AVI with its bitmap header's width and height replaced.
std::string PatchAviSize(const std::string& avi, int32_t w, int32_t h) {
    std::string b = avi;
    // The first strf chunk is taken, so the picture stream has to come before the sound. Past the
    // tag and the length, 4 bytes each, the bitmap header starts with its own size; width and
    // height follow at 4 and 8.
    const size_t strf = b.find("strf");
    if (strf == std::string::npos) return b;
    std::memcpy(&b[strf + 8 + 4], &w, 4);
    std::memcpy(&b[strf + 8 + 8], &h, 4);
    const size_t avih = b.find("avih");
    // The main header repeats the size at offsets 32 and 36 of its data. Both places are changed
    // so that the file does not contradict itself.
    if (avih != std::string::npos) {
        std::memcpy(&b[avih + 8 + 32], &w, 4);
        std::memcpy(&b[avih + 8 + 36], &h, 4);
    }
    return b;
}

TEST_F(MovieFiles, SizesOutsideTheLimitsAreRefusedBeforeAnyDecoder) {
    TempTree t;
    const std::string avi = ReadAll(s_paths[2]);  // MS Video 1
    // Two of the rows exceed the limit on one side alone: 2049 x 16 is 32784 pixels, fewer than
    // the 76800 of a 320x240 picture, so a check of the area would let them through.
    for (auto [w, h] : {std::pair{20000, 20000}, {2049, 16}, {16, 2049}, {0, 240}}) {
        const std::string p = WriteFile(t, "big.avi", PatchAviSize(avi, w, h));
        const Decoded d = DecodeFile(p);
        EXPECT_LT(d.open, 0) << w << "x" << h;
        // A width of 0 may be refused with another error than the size error, so that row asks for
        // no more than a negative result.
        if (w != 0) EXPECT_EQ(d.open, MOVIEERR_SIZE) << w << "x" << h;
    }
}

TEST_F(MovieFiles, DamagedMoviesShowWhatDecodesAndEnd) {
    TempTree t;
    std::mt19937 rng(11);
    for (const std::string& path : s_paths) {
        const std::string full = ReadAll(path);
        const ProbedMovie probe = ProbeMovie(path);
        std::string half = full.substr(0, full.size() / 2);
        std::string spoiled = full;
        // Up to 4096 bytes from the middle on are overwritten; the second condition stops at the
        // end of a short file. In one of 6000 bytes, 3000 to 5999 are spoiled.
        for (size_t i = 0; i < 4096 && full.size() / 2 + i < spoiled.size(); ++i)
            spoiled[full.size() / 2 + i] = static_cast<char>(rng());
        for (const std::string& bytes : {half, spoiled}) {
            const Decoded d = DecodeFile(WriteFile(t, "damaged", bytes), MOVIEPIX_BGR0, 4);
            if (d.open != 0) continue;  // a header cut away: not a movie
            EXPECT_LE(int(d.times.size()), probe.frames + 2) << path;
            // A value of 1 here would mean that the frame cap, not the decoder, ended the loop.
            EXPECT_LE(d.last, 0) << path;
        }
    }
}

TEST_F(MovieFiles, AReadErrorAfterHalfShowsWhatDecodedAndEnds) {
    for (const std::string& path : s_paths) {
        const ProbedMovie probe = ProbeMovie(path);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The offset is set before the descriptor, since it is the descriptor that arms the
        // failure; the other way round a read could be judged by an old offset.
        g_failFrom.store(st.st_size / 2);
        g_failFd.store(fd);
        MOVIESOURCE src{fd, nullptr, 0};
        const Decoded d = Decode(src, MOVIEPIX_BGR0, 4);
        // Disarmed before the close: the system may hand the same number to the next file opened,
        // whose reads would then fail too.
        g_failFd.store(-1);
        close(fd);
        if (d.open != 0) {
            // Only a container whose header needs the second half may refuse.
            EXPECT_EQ(d.open, MOVIEERR_FORMAT) << path;
            continue;
        }
        EXPECT_GT(d.times.size(), 0u) << path;
        // The frames in the failed half must be missing, which also shows that the replaced pread
        // is the one the decoder reads through.
        EXPECT_LT(int(d.times.size()), probe.frames) << path << ": nothing past the failed read";
        EXPECT_LE(d.last, 0) << path;
    }
}

TEST_F(MovieFiles, AFrameThatGrowsPastTheLimitMidStreamEndsTheMovie) {
    TempTree t;
    const std::string a = t.Host("a.m1v"), b = t.Host("b.m1v");
    // The second size is too wide but has just 33600 pixels. MPEG-1 has no rate of 15 frames a
    // second among its standard ones, so the encoder needs the looser setting.
    for (auto [path, size] : {std::pair{a, "320x240"}, {b, "2100x16"}})
        ASSERT_EQ(RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              std::string("testsrc=rate=15:duration=1:size=") + size, "-c:v", "mpeg1video", "-strict",
                              "unofficial", "-f", "mpeg1video", path}),
                  0);
    // These are bare video streams without a container, so joining the bytes gives one stream
    // whose size changes in the middle.
    const std::string both = WriteFile(t, "ab.m1v", ReadAll(a) + ReadAll(b));
    const Decoded d = DecodeFile(both, MOVIEPIX_BGR0, 4);
    ASSERT_EQ(d.open, 0);
    EXPECT_EQ(d.w, 320u);
    // The first part has 15 frames, one second at 15 a second; up to five of them may be missing
    // at the change of size.
    EXPECT_GE(d.times.size(), 10u) << "the first half is shown";
    EXPECT_LE(d.times.size(), 15u);
    for (const auto& f : d.frames) EXPECT_EQ(f.size(), 320u * 240 * 4);
    EXPECT_EQ(d.last, MOVIEERR_SIZE);
}

// The RMS of one channel of interleaved stereo.
double ChannelRms(const std::vector<int16_t>& pcm, int channel) {
    double sum = 0;
    size_t n = 0;
    // Samples alternate left and right, so a channel starts at its own index and takes each second
    // sample. For 3, 0, -3, 0 the left value is sqrt(18 / 2) = 3 and the right 0.
    for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += 2, ++n) sum += double(pcm[i]) * pcm[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

TEST_F(MovieFiles, EightChannelsAt192kHzAreDownmixedAndAnUnknownSoundCodecPlaysSilent) {
    TempTree t;
    const std::string avi = t.Host("surround.avi");
    // A 441 Hz tone in the front-left channel of 7.1 sound.
    ASSERT_EQ(RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=320x240:rate=15:duration=2", "-f", "lavfi", "-i",
                          "sine=frequency=441:sample_rate=192000:duration=2", "-af", "pan=7.1|FL=c0", "-c:v",
                          "msvideo1", "-c:a", "pcm_s16le", "-f", "avi", avi}),
              0);
    const ProbedMovie probe = ProbeMovie(avi);
    const Decoded d = DecodeFile(avi, MOVIEPIX_BGR0, 4);
    ASSERT_EQ(d.open, 0);
    EXPECT_EQ(int(d.times.size()), probe.frames);
    EXPECT_EQ(d.rate, 192000u);
    EXPECT_EQ(d.channels, 2u);
    // Two samples make one stereo frame: 768000 samples are 384000 frames, or 2 seconds at 192
    // kHz.
    EXPECT_NEAR(double(d.pcm.size()) / 2 / 192000, 2.0, 0.1);
    const double left = ChannelRms(d.pcm, 0), right = ChannelRms(d.pcm, 1);
    EXPECT_GT(left, 500.0) << "the front-left tone is in the left channel";
    EXPECT_LT(right, left / 10);

    // The same file with a sound format tag no decoder knows: the picture plays silent.
    std::string bytes = ReadAll(avi);
    // The type auds stands in the sound stream's header, ahead of its format chunk. Searching for
    // strf from there skips the one of the picture stream.
    const size_t auds = bytes.find("auds");
    ASSERT_NE(auds, std::string::npos);
    const size_t strf = bytes.find("strf", auds);
    ASSERT_NE(strf, std::string::npos);
    // The first two bytes of the format data are the format tag. Both get the same value, so byte
    // order plays no part.
    bytes[strf + 8] = 0x7A;
    bytes[strf + 9] = 0x7A;
    const Decoded silent = DecodeFile(WriteFile(t, "unknown.avi", bytes), MOVIEPIX_BGR0, 4);
    ASSERT_EQ(silent.open, 0);
    EXPECT_EQ(int(silent.times.size()), probe.frames);
    EXPECT_EQ(silent.rate, 0u);
    EXPECT_EQ(silent.audioBytes, 0u);
}

TEST_F(MovieFiles, SoundThatChangesItsChannelsMidwayGoesOnPlaying) {
    // Two program streams one after the other: stereo sound, then mono on the same stream.
    TempTree t;
    std::string both;
    for (const char* channels : {"2", "1"}) {
        const std::string part = t.Host(std::string("ac") + channels + ".mpg");
        ASSERT_EQ(RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i",
                              "sine=frequency=441:sample_rate=44100:duration=1", "-c:v", "mpeg1video", "-c:a", "mp2",
                              "-ac", channels, "-f", "mpeg", part}),
                  0);
        both += ReadAll(part);
    }
    const Decoded d = DecodeFile(WriteFile(t, "spliced.mpg", both));
    ASSERT_EQ(d.open, 0);
    EXPECT_EQ(d.channels, 2u);
    // The parts have 25 frames each; up to five of the 50 may be lost, for instance around the
    // joint.
    EXPECT_GE(d.times.size(), 45u);
    // Both seconds of sound arrive at the stream's opening format (16-bit stereo).
    EXPECT_GE(d.audioBytes, 44100u * 4 * 18 / 10);
}

}  // namespace
