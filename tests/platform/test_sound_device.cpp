// The software mixer, its voices and line gains, MulDiv and the periodic timers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/mul_div.h"
#include "platform/periodic_timer.h"
#include "platform/sound_device.h"
#include "tests/support/temp_tree.h"

namespace {

// Drives the software mixer without sound hardware and compares the rendered samples with plain
// arithmetic. The fixture installs a test device that accepts each format, opens it as 16-bit
// stereo, and then a test creates a voice, fills it between lock and unlock, starts it and pulls
// frames by hand. Device, line gains and timer mode are shared by the whole process, so tests put
// them back when done. One test runs the same path through SDL's disk driver instead, and the last
// ones cover MulDiv and the periodic timers, with manual ticks first and real time after.
int AcceptAll(const WAVEFORMATEX*) { return 1; }

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundUseTestDevice(AcceptAll);
        const WAVEFORMATEX f = MakePcmFormat(44100, 2, 16);
        ASSERT_EQ(SoundDeviceOpen(&f), 1);
        // Gains outlive a test, so they are set to 1 here and again in TearDown; a gain left at
        // 0.5 would halve the samples of whatever runs next.
        for (int i = 0; i < SOUNDLINE_COUNT; ++i) SoundSetLineGain(i, 1, 1);
    }
    void TearDown() override {
        SoundDeviceStop();
        SoundUseTestDevice(nullptr);
        for (int i = 0; i < SOUNDLINE_COUNT; ++i) SoundSetLineGain(i, 1, 1);
    }
    // The count is in frames, and the buffer holds two 16-bit samples for each. This fits only the
    // format opened in SetUp; a test that reopens the device in another format has to size its own
    // buffer.
    std::vector<int16_t> Render(uint32_t n) {
        std::vector<int16_t> out(2 * n);
        SoundMixRender(out.data(), n);
        return out;
    }
    // A voice holding the samples (interleaved for stereo).
    int MakeVoice(uint32_t rate, uint16_t channels, const std::vector<int16_t>& s) {
        const WAVEFORMATEX f = MakePcmFormat(rate, channels, 16);
        const int v = VoiceCreate(&f, static_cast<uint32_t>(s.size() * 2));
        void* p = nullptr;
        uint32_t n = 0;
        // With the last argument 1 the lock covers the whole buffer, so offset and size are passed
        // as 0 and n comes back as the number of bytes to copy.
        EXPECT_EQ(VoiceLock(v, 0, 0, &p, &n, nullptr, nullptr, 1), 1);
        std::memcpy(p, s.data(), n);
        VoiceUnlock(v);
        return v;
    }
};

// 441 Hz at 44.1 kHz: 100 samples a cycle.
std::vector<int16_t> Sine(size_t n, int channels = 1) {
    // Each frame repeats one value for all channels. Frame 0 is 0, frame 1 is 1029 and frame 25 is
    // the peak of 16384, half of full scale.
    std::vector<int16_t> v;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * static_cast<double>(i) / 100))));
    return v;
}

TEST_F(MixerTest, VoicesAreMixedByTheirVolumePanRateAndFormat) {
    const std::vector<int16_t> mono = Sine(1000);
    // Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): -600 gives
    // 10^-0.3, about 0.5. A positive pan lowers the left side and a negative one the right, and
    // -10000 means true silence, not a very small gain.
    struct Row {
        int32_t volume, pan;
        double left, right;  // expected gains
    } rows[] = {
        {-600, 0, std::pow(10, -0.3), std::pow(10, -0.3)},
        {0, 1000, std::pow(10, -0.5), 1},
        {0, -10000, 1, 0},
        {-10000, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const int v = MakeVoice(44100, 1, mono);
        ASSERT_EQ(VoiceSetVolume(v, r.volume), 1);
        ASSERT_EQ(VoiceSetPan(v, r.pan), 1);
        VoicePlay(v, 1);
        const std::vector<int16_t> out = Render(500);
        for (size_t i = 0; i < 500; ++i) {
            EXPECT_NEAR(out[2 * i], std::lround(mono[i] * r.left), 1) << r.volume << " " << r.pan << " " << i;
            EXPECT_NEAR(out[2 * i + 1], std::lround(mono[i] * r.right), 1) << r.volume << " " << r.pan << " " << i;
            // The tolerance of 1 above is for rounding; a muted side has to be exactly 0.
            if (r.right == 0) {
                EXPECT_EQ(out[2 * i + 1], 0);
            }
            if (r.left == 0) {
                EXPECT_EQ(out[2 * i], 0);
            }
        }
        VoiceRelease(v);
        Render(1);
    }
}

TEST_F(MixerTest, StereoAtTheDeviceRateIsCopiedAndOtherRatesInterpolate) {
    const std::vector<int16_t> stereo = Sine(600, 2);
    int v = MakeVoice(44100, 2, stereo);
    VoicePlay(v, 0);
    std::vector<int16_t> out = Render(600);
    EXPECT_EQ(out, stereo);
    VoiceRelease(v);

    // 16-bit mono at 22050 Hz, recorded rate: even frames the source, odd ones between.
    const std::vector<int16_t> mono = Sine(300);
    v = MakeVoice(22050, 1, mono);
    VoicePlay(v, 0);
    out = Render(598);
    // Output frame 2i falls on source frame i, and frame 2i + 1 halfway to the next. The loop ends
    // at i = 297, so the last source sample, which has no successor to blend with, is left out.
    for (size_t i = 0; i + 1 < 299; ++i) {
        EXPECT_EQ(out[4 * i], mono[i]);
        EXPECT_NEAR(out[4 * i + 2], (mono[i] + mono[i + 1]) / 2.0, 1) << i;
    }
    VoiceRelease(v);

    // 8-bit mono at 22050 Hz played at 44100 Hz: (b - 128) * 256.
    const WAVEFORMATEX f8 = MakePcmFormat(22050, 1, 8);
    v = VoiceCreate(&f8, 256);
    void* p = nullptr;
    uint32_t n = 0;
    VoiceLock(v, 0, 0, &p, &n, nullptr, nullptr, 1);
    for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(i * 7);
    VoiceUnlock(v);
    // Playing at the device rate steps one source frame per output frame, so no value is
    // interpolated and each byte can be checked exactly. Byte 7, for example, gives (7 - 128) *
    // 256 = -30976.
    ASSERT_EQ(VoiceSetFrequency(v, 44100), 1);
    VoicePlay(v, 0);
    out = Render(256);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(out[2 * i], (static_cast<uint8_t>(i * 7) - 128) * 256) << i;
    VoiceRelease(v);
}

TEST_F(MixerTest, FullScaleVoicesClampAndANonLoopingVoiceEnds) {
    const std::vector<int16_t> hi(200, 32767), lo(200, -32768);
    const int a = MakeVoice(44100, 1, hi), b = MakeVoice(44100, 1, hi);
    VoicePlay(a, 0);
    VoicePlay(b, 0);
    // Two voices at 32767 add up to 65534 and must clamp, not wrap to a negative value. Each has
    // 200 frames, so frame 199 is the last with sound and frame 200 is already silent.
    std::vector<int16_t> out = Render(300);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2 * 199], 32767);
    EXPECT_EQ(out[2 * 200], 0);
    EXPECT_EQ(VoiceGetStatus(a), 0u);
    VoiceRelease(a);
    VoiceRelease(b);
    const int c = MakeVoice(44100, 1, lo), d = MakeVoice(44100, 1, lo);
    VoicePlay(c, 1);
    VoicePlay(d, 1);
    out = Render(500);
    // Frame 450 is frame 50 of the third round through 200 frames, so the loop is proven along
    // with the lower clamp.
    EXPECT_EQ(out[2 * 450], -32768);
    EXPECT_EQ(VoiceGetStatus(c), VOICESTATUS_PLAYING | VOICESTATUS_LOOPING);
    VoiceRelease(c);
    VoiceRelease(d);
}

// With nothing playing a pass is silence at every device format, whatever the buffer held, and a
// stopped voice still reports its place; the next pass with a voice playing mixes it.
TEST_F(MixerTest, APassWithNothingPlayingIsSilence) {
    const struct {
        uint16_t bits, channels;
        uint8_t silence;
    } formats[] = {{16, 2, 0}, {16, 1, 0}, {8, 2, 0x80}, {8, 1, 0x80}};
    for (const auto& f : formats) {
        const WAVEFORMATEX dev = MakePcmFormat(44100, f.channels, f.bits);
        ASSERT_EQ(SoundDeviceOpen(&dev), 1);
        SoundSetLineGain(SOUNDLINE_SPEAKERS, 0.5f, 0.5f);
        const int v = MakeVoice(44100, 1, std::vector<int16_t>(400, 1000));
        // Positions are in bytes: 200 is frame 100, which leaves 300 of the 400 frames, enough for
        // the 256 rendered once the voice plays.
        ASSERT_EQ(VoiceSetPosition(v, 200), 1);
        const uint32_t n = 256, bytes = n * dev.nBlockAlign;
        // The fill 0x5A equals neither silence value, so a byte the mixer did not write spoils the
        // count.
        std::vector<uint8_t> out(bytes, 0x5A);
        SoundMixRender(out.data(), n);
        EXPECT_EQ(std::count(out.begin(), out.end(), f.silence), static_cast<long>(bytes)) << f.bits << " " << f.channels;
        uint32_t at = 0;
        ASSERT_EQ(VoiceGetPosition(v, &at), 1);
        EXPECT_EQ(at, 200u);
        VoicePlay(v, 0);
        SoundMixRender(out.data(), n);
        EXPECT_NE(std::count(out.begin(), out.end(), f.silence), static_cast<long>(bytes)) << f.bits << " " << f.channels;
        VoiceRelease(v);
    }
}

TEST_F(MixerTest, ValuesOutOfRangeAndBadFormatsAreRefused) {
    const int v = MakeVoice(44100, 1, Sine(100));
    EXPECT_EQ(VoiceSetVolume(v, -700), 1);
    EXPECT_EQ(VoiceSetVolume(v, 50), 0);
    EXPECT_EQ(VoiceSetPan(v, 10001), 0);
    EXPECT_EQ(VoiceSetPan(v, -10001), 0);
    EXPECT_EQ(VoiceSetFrequency(v, 22050), 1);
    EXPECT_EQ(VoiceSetFrequency(v, 99), 0);
    EXPECT_EQ(VoiceSetFrequency(v, 100001), 0);
    int32_t lValue = 0;
    uint32_t dwValue = 0;
    // The refused settings above must leave the last accepted ones in place: volume -700, the
    // initial pan of 0 and a rate of 22050.
    VoiceGetVolume(v, &lValue);
    EXPECT_EQ(lValue, -700);
    VoiceGetPan(v, &lValue);
    EXPECT_EQ(lValue, 0);
    VoiceGetFrequency(v, &dwValue);
    EXPECT_EQ(dwValue, 22050u);
    // Rate 0 is accepted although 99 is refused, so a lower bound check must let it through.
    EXPECT_EQ(VoiceSetFrequency(v, 0), 1);
    VoiceRelease(v);

    // The rows aim at one defect each. The byte counts of the 3-channel and 24-bit rows are whole
    // blocks, so size is not what refuses them; in the last row it is, as 402 is no multiple of
    // the 4-byte stereo block.
    struct Bad {
        uint16_t channels, bits;
        uint32_t rate;
        int breakAlign, breakRate;
        uint32_t bytes;
    } bad[] = {{0, 16, 44100, 0, 0, 400}, {3, 16, 44100, 0, 0, 600},  {1, 12, 44100, 0, 0, 400},
               {1, 24, 44100, 0, 0, 300}, {1, 16, 99, 0, 0, 400},     {1, 16, 100001, 0, 0, 400},
               {1, 16, 44100, 1, 0, 400}, {1, 16, 44100, 0, 1, 400},  {2, 16, 44100, 0, 0, 402}};
    for (const Bad& b : bad) {
        WAVEFORMATEX f = MakePcmFormat(b.rate, b.channels, b.bits);
        if (b.breakAlign) f.nBlockAlign = 3;
        if (b.breakRate) f.nAvgBytesPerSec += 1;
        EXPECT_EQ(VoiceCreate(&f, b.bytes), 0) << b.channels << " " << b.bits << " " << b.rate << " " << b.bytes;
    }
}

TEST_F(MixerTest, LockWrapsInTwoPiecesAndTheCursorFollowsTheRenderedFrames) {
    const int v = MakeVoice(22050, 1, std::vector<int16_t>(1000, 0));
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // The buffer is 2000 bytes, so 400 bytes from 1800 split into 200 up to the end and 200 from
    // the start.
    ASSERT_EQ(VoiceLock(v, 1800, 400, &p1, &n1, &p2, &n2, 0), 1);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 200u);
    VoiceUnlock(v);
    VoicePlay(v, 1);
    Render(101);  // 50.5 source frames
    uint32_t dwPos = 0;
    VoiceGetPosition(v, &dwPos);
    EXPECT_EQ(dwPos, 100u);  // frame 50, block-aligned
    VoiceSetPosition(v, 1998);
    VoiceGetPosition(v, &dwPos);
    EXPECT_EQ(dwPos, 1998u);
    // Byte 1998 is frame 999, the last one. Four output frames advance two source frames, to 1001,
    // which wraps to frame 1, or byte 2.
    Render(4);
    VoiceGetPosition(v, &dwPos);
    EXPECT_EQ(dwPos, 2u);  // wrapped
    VoiceRelease(v);
}

TEST_F(MixerTest, LineGainsScaleTheirVoicesAndTheSpeakersScaleEverything) {
    const std::vector<int16_t> mono = Sine(200);
    const int v = MakeVoice(44100, 1, mono);
    VoiceSetLine(v, VOICELINE_CD);
    SoundSetLineGain(SOUNDLINE_CD, 0.5f, 0.0f);
    VoicePlay(v, 0);
    std::vector<int16_t> out = Render(100);
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(out[2 * i], std::lrint(mono[i] * 0.5)) << i;
        EXPECT_EQ(out[2 * i + 1], 0);
    }
    SoundSetLineGain(SOUNDLINE_SPEAKERS, 0.5f, 0.5f);
    out = Render(100);
    // The voice went on from the previous render, so this one starts at sample 100. Line gain and
    // speaker gain multiply: 0.5 * 0.5 = 0.25.
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(out[2 * i], std::lrint(mono[100 + i] * 0.25)) << i;
    VoiceRelease(v);
}

// The mixer through SDL's disk driver: the file holds the stereo input sample for sample.
TEST(SoundDevice, TheDiskDriverRecordsTheMix) {
    TempTree tree;
    const std::string file = tree.Host("out.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
    // SDL reads the driver variables when its audio starts, so they are set before the start
    // below, and the test device is removed so that SDL is used at all.
    SoundUseTestDevice(nullptr);
    ASSERT_EQ(SoundDeviceStart(), 1);
    const WAVEFORMATEX f = MakePcmFormat(44100, 2, 16);
    ASSERT_EQ(SoundDeviceOpen(&f), 1);
    const std::vector<int16_t> s = Sine(4410, 2);
    const int v = VoiceCreate(&f, static_cast<uint32_t>(s.size() * 2));
    void* p = nullptr;
    uint32_t n = 0;
    VoiceLock(v, 0, 0, &p, &n, nullptr, nullptr, 1);
    std::memcpy(p, s.data(), n);
    VoiceUnlock(v);
    VoicePlay(v, 0);
    // The sound lasts a tenth of a second; the loop gives up after about two seconds, so a stuck
    // voice fails the next check and does not hang the run.
    for (int i = 0; i < 200 && VoiceGetStatus(v); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(VoiceGetStatus(v), 0u);
    SoundDeviceStop();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> rec(raw.size() / 2);
    std::memcpy(rec.data(), raw.data(), rec.size() * 2);
    // After the onset (the first non-zero sample, where the sine's second frame lies).
    size_t at = 0;
    while (at < rec.size() && rec[at] == 0) ++at;
    // Both samples of the sine's first frame are 0, so the first non-zero sample belongs to its
    // second frame, two samples on. The check also keeps the unsigned subtraction from wrapping.
    ASSERT_GE(at, 2u);
    at -= 2;  // the sine starts at 0
    ASSERT_GE(rec.size(), at + s.size());
    EXPECT_TRUE(std::equal(s.begin(), s.end(), rec.begin() + static_cast<long>(at)));
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesOverflow) {
    // 7 * 3 / 2 is 10.5 and gives 11; 44100 * 66 / 1000 is 2910.6 and gives 2911. A zero divisor
    // and a result beyond 32 bits give -1, which is also the genuine answer for -1 * 1 / 2, so the
    // value alone does not tell a caller of a failure.
    struct Row {
        int32_t a, b, c, r;
    } rows[] = {{1, 1, 2, 1}, {-1, 1, 2, -1}, {7, 3, 2, 11}, {5, 3, 0, -1}, {65535, 65535, 1, -1}, {44100, 66, 1000, 2911}};
    for (const Row& r : rows) EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.r) << r.a << " " << r.b << " " << r.c;
}

std::atomic<int> g_calls{0};
void CountCall(uint32_t, void*) { ++g_calls; }
// Ends its own timer during the callback. A kill that waited for the running call here would wait
// for itself.
void KillSelf(uint32_t dwId, void*) {
    ++g_calls;
    PeriodicTimerKill(dwId);
}
// Stores 1 on entry and 2 on leaving, 100 ms later, so an observer can tell a call in progress
// from a finished one.
void SlowCall(uint32_t, void* p) {
    static_cast<std::atomic<int>*>(p)->store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    static_cast<std::atomic<int>*>(p)->store(2);
}

TEST(PeriodicTimer, ManualTicksKillsFromInsideAndAKillWaitsForTheCallInProgress) {
    PeriodicTimerSetManual(1);
    g_calls = 0;
    const uint32_t a = PeriodicTimerStart(50, CountCall, nullptr);
    const uint32_t b = PeriodicTimerStart(50, KillSelf, nullptr);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    PeriodicTimerFireAll();
    PeriodicTimerFireAll();
    // The first tick runs both timers and the second only CountCall: 2 + 1 = 3.
    EXPECT_EQ(g_calls.load(), 3);  // the self-killing one ran once
    EXPECT_EQ(PeriodicTimerKill(a), 1);
    EXPECT_EQ(PeriodicTimerKill(a), 0);
    PeriodicTimerFireAll();
    EXPECT_EQ(g_calls.load(), 3);
    PeriodicTimerSetFailStart(1);
    EXPECT_EQ(PeriodicTimerStart(50, CountCall, nullptr), 0u);
    PeriodicTimerSetFailStart(0);
    // Manual mode has to end before the next timer starts, as that one must fire by itself.
    PeriodicTimerSetManual(0);

    std::atomic<int> state{0};
    const uint32_t c = PeriodicTimerStart(10, SlowCall, &state);
    while (state.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PeriodicTimerKill(c);
    // The kill came while the state was 1, so reading 2 shows that it returned only after the call
    // had finished. Callers depend on this: state is a local variable, and a later call would
    // write to it after its lifetime.
    EXPECT_EQ(state.load(), 2);
    state = 0;
    // Six periods of 10 ms pass; a call still coming after the kill would set the state to 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(state.load(), 0);
}

}  // namespace
