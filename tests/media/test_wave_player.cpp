// The wave players on the test device with the manual timer: mapping of values, the primary rows,
// streaming through the ring and playing from memory.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cp936.h"
#include "media/wave_player.h"
#include "platform/periodic_timer.h"
#include "platform/sound_device.h"
#include "tests/support/debug_capture.h"
#include "tests/support/sound_fixture.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wave_writer.h"

namespace {

using namespace wavewriter;

// Starting at 1 makes a query that stores nothing visible: the volumes the test expects are zero
// or negative, so 1 matches none of them.
int32_t VolumeOf(const CWaveBase& w) {
    int32_t v = 1;
    VoiceGetVolume(w.m_nBuffer, &v);
    return v;
}

TEST(WavePlayer, VolumePanAndSpeedMapToTheVoice) {
    TestSound sound;
    TempTree tree;
    tree.Write("a.wav", Pcm16(44100, 1, Sine(440, 44100, 4410, 1000)));
    CWaveStatic loaded;
    ASSERT_EQ(loaded.Load(tree.Internal("a.wav").c_str()), 1);
    CWaveStatic w;
    // The first argument asks for looping, so the voice is still there to be queried however long
    // the checks take. The wave in loaded only supplies the data; the settings below go to w's own
    // voice.
    ASSERT_EQ(w.PlayFrom(1, &loaded), 1);
    // From 1 upward each step is worth 50: 1 gives (1 - 100) * 50 = -4950 and 50 gives -2500. Zero
    // falls outside that line, which would give -5000, and maps to -10000 instead.
    for (auto [v, mB] : std::vector<std::pair<int, int32_t>>{{0, -10000}, {1, -4950}, {50, -2500}, {100, 0}}) {
        EXPECT_EQ(w.SetVolume(v), 1);
        EXPECT_EQ(VolumeOf(w), mB) << v;
    }
    // A value past 100 is refused and leaves the voice as the last row set it, at 0.
    EXPECT_EQ(w.SetVolume(101), 0);
    EXPECT_EQ(VolumeOf(w), 0);
    // Inner pan values also go by 50 a step, 37 * 50 = 1850, but the two ends jump to the full
    // 10000 instead of 5000.
    for (auto [p, mB] : std::vector<std::pair<int, int32_t>>{{-100, -10000}, {37, 1850}, {100, 10000}}) {
        EXPECT_EQ(w.SetPan(p), 1);
        int32_t got = 0;
        VoiceGetPan(w.m_nBuffer, &got);
        EXPECT_EQ(got, mB) << p;
    }
    // Speed is a percentage of the wave's own 44100 Hz. 100 is stored as 0, not as 44100, and the
    // start value 1 proves that the 0 was written. 50 gives 22050.
    uint32_t f = 1;
    EXPECT_EQ(w.SetFrequency(100), 1);
    VoiceGetFrequency(w.m_nBuffer, &f);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(w.SetFrequency(50), 1);
    VoiceGetFrequency(w.m_nBuffer, &f);
    EXPECT_EQ(f, 22050u);
    EXPECT_EQ(w.SetFrequency(255), 0);  // 112455 Hz
    VoiceGetFrequency(w.m_nBuffer, &f);
    EXPECT_EQ(f, 22050u);

    // Without a device every call succeeds and nothing plays.
    void* saved = g_lpDirectSound;
    // Keep to EXPECT until the pointer is put back: an ASSERT that failed in between would return
    // early and leave the global null for the code that runs after it.
    g_lpDirectSound = nullptr;
    CWaveStr s;
    EXPECT_EQ(s.Open("whatever"), 1);
    EXPECT_EQ(s.Play(1), 1);
    EXPECT_EQ(s.SetVolume(3), 1);
    EXPECT_EQ(s.IsPlaying(), 0);
    CWaveStatic t;
    EXPECT_EQ(t.IsPlaying(), 0);
    g_lpDirectSound = saved;
}

// The fixture takes this as its test of which primary formats the device accepts; it says yes to
// 11025 Hz 16-bit mono alone.
int OnlyRow9(const WAVEFORMATEX* f) { return f->nSamplesPerSec == 11025 && f->nChannels == 1 && f->wBitsPerSample == 16; }
int NoRow(const WAVEFORMATEX*) { return 0; }

TEST(WavePlayer, TheFirstAcceptedPrimaryRowIsLogged) {
    {
        // The capture has to exist before the fixture, because the accepted row is logged while
        // the device starts in the fixture's constructor.
        DebugCapture cap;
        TestSound sound(OnlyRow9);
        EXPECT_EQ(sound.started(), 1);
        EXPECT_NE(cap.Text().find("11.025ＫＨＺ·モノラル·16ビット"_cp936), std::string::npos) << cap.Text();
    }
    DebugCapture cap;
    TestSound sound(NoRow);
    // A device that refuses each row still starts. It then runs at 44100 Hz, and no row text
    // appears in the log.
    EXPECT_EQ(sound.started(), 1);
    EXPECT_EQ(SoundDeviceFormat().nSamplesPerSec, 44100u);
    EXPECT_EQ(cap.Text().find("ＫＨＺ"_cp936), std::string::npos);
}

// The device format equals that of the 8-bit test files, so what is heard can be compared with the
// file byte for byte.
int Only8kMono8(const WAVEFORMATEX* f) { return f->nSamplesPerSec == 8000 && f->nChannels == 1 && f->wBitsPerSample == 8; }

// Plays a stream on an 8 kHz 8-bit mono device, 400 frames (50 ms) between ticks; the bytes heard.
std::string StreamBytes(TestSound& sound, CWaveStr& w, int nTicks) {
    std::string heard;
    // The tick limit keeps a stream that fails to stop from hanging the test; a stream that stops
    // itself ends the loop sooner.
    for (int i = 0; i < nTicks && w.IsPlaying(); ++i) {
        // This undoes the widening to 16 bits: the high byte plus 128 is the unsigned 8-bit
        // sample, so 0 becomes 0x80 (silence) and -32768 becomes 0.
        for (int16_t s : sound.Render(400)) heard.push_back(static_cast<char>((s >> 8) + 128));
        sound.Tick();
    }
    return heard;
}

TEST(WavePlayer, AStreamPlaysItsDataExactlyThenSilenceAndStopsItself) {
    TestSound sound(Only8kMono8);
    TempTree tree;
    std::vector<uint8_t> data(29600);  // 3.7 s
    // i * 13 alone repeats every 256 bytes. Adding the block number i >> 8 makes the blocks
    // differ, so a block that is skipped, doubled or swapped shows up in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    tree.Write("long.wav", Pcm8(8000, 1, data));
    CWaveStr w;
    ASSERT_EQ(w.Open(tree.Internal("long.wav").c_str()), 1);
    // 9600 bytes are 1.2 seconds at 8000 bytes a second, so the 29600 bytes of data go round the
    // ring a little more than three times.
    EXPECT_EQ(w.m_dwRingSize, 9600u);
    ASSERT_EQ(w.Play(0), 1);
    const std::string heard = StreamBytes(sound, w, 200);
    EXPECT_EQ(w.IsPlaying(), 0);
    // This must stop the test on failure: with less heard than written, substr would throw and the
    // length of the silence would wrap below zero.
    ASSERT_GE(heard.size(), data.size());
    EXPECT_EQ(heard.substr(0, data.size()), std::string(data.begin(), data.end()));
    EXPECT_EQ(heard.substr(data.size()), std::string(heard.size() - data.size(), '\x80'));
    EXPECT_EQ(w.Close(), 1);

    // Looping: the data three times over without a gap; a file shorter than the ring too.
    for (size_t n : {data.size(), size_t{3000}}) {
        std::vector<uint8_t> d(data.begin(), data.begin() + static_cast<long>(n));
        tree.Write("loop.wav", Pcm8(8000, 1, d));
        ASSERT_EQ(w.Open(tree.Internal("loop.wav").c_str()), 1);
        ASSERT_EQ(w.Play(1), 1);
        // The division drops a remainder, which the two extra ticks cover: 3 * 3000 / 400 is 22,
        // and 24 ticks give 9600 bytes for the 9000 needed.
        const std::string loop = StreamBytes(sound, w, static_cast<int>(3 * n / 400 + 2));
        ASSERT_GE(loop.size(), 3 * n);
        const std::string once(d.begin(), d.end());
        EXPECT_EQ(loop.substr(0, 3 * n), once + once + once) << n;
        EXPECT_EQ(w.IsPlaying(), 1);
        w.Stop();
        w.Close();
    }
}

TEST(WavePlayer, StreamFailuresEndWithoutHanging) {
    TestSound sound(Only8kMono8);
    TempTree tree;
    tree.Write("a.wav", Pcm8(8000, 1, std::vector<uint8_t>(20000, 0x90)));
    CWaveStr w;
    ASSERT_EQ(w.Open(tree.Internal("a.wav").c_str()), 1);
    ASSERT_EQ(w.Play(0), 1);
    {
        DebugCapture cap;
        // The lock failure is switched on for a single tick and off again before the checks.
        g_bWaveTestFailLock = 1;
        sound.Render(400);
        sound.Tick();
        g_bWaveTestFailLock = 0;
        EXPECT_NE(cap.Text().find("TimeFunc() could not lock DirectSoundBuffer\n"), std::string::npos);
        // The failing tick must still give up the busy flag, since Stop waits for as long as it is
        // held.
        EXPECT_EQ(w.m_lBusy.load(), 0);
    }
    w.Close();

    // No timer: the play fails and nothing loops.
    ASSERT_EQ(w.Open(tree.Internal("a.wav").c_str()), 1);
    PeriodicTimerSetFailStart(1);
    EXPECT_EQ(w.Play(1), 0);
    PeriodicTimerSetFailStart(0);
    EXPECT_EQ(w.IsPlaying(), 0);
    // The voice must be silent as well as the player: left looping without a timer, it would
    // repeat the same ring contents with nothing to refill it.
    EXPECT_EQ(VoiceGetStatus(w.m_nBuffer), 0u);
    w.Close();

    // An empty data chunk with loop ends; an ACM source that gives nothing ends with its text.
    tree.Write("empty.wav", Pcm8(8000, 1, {}));
    ASSERT_EQ(w.Open(tree.Internal("empty.wav").c_str()), 1);
    // Play itself succeeds here. Going back to the start of an empty chunk yields no bytes, so the
    // loop has to end the stream instead of retrying for ever.
    EXPECT_EQ(w.Play(1), 1);
    StreamBytes(sound, w, 10);
    EXPECT_EQ(w.IsPlaying(), 0);
    w.Close();
    // An IMA ADPCM header whose numbers fit together but with no data behind it: a 256-byte block
    // holds (256 - 4) * 2 + 1 = 505 samples, and 8000 * 256 / 505 is about 4055 bytes a second.
    tree.Write("ima.wav", Build(0x11, 1, 8000, 4055, 256, 4, Le16(505), ""));
    DebugCapture cap;
    CWaveStr a;
    ASSERT_EQ(a.Open(tree.Internal("ima.wav").c_str()), 1);
    a.Play(1);
    EXPECT_NE(cap.Text().find("Acm Stream Convert Error.\n"), std::string::npos);
    sound.Render(400);
    sound.Tick();
    EXPECT_EQ(a.IsPlaying(), 0);
}

TEST(WavePlayer, StopWaitsForATickThatHoldsTheBusyFlagAndNoTickRunsAfterIt) {
    TestSound sound(Only8kMono8);
    TempTree tree;
    tree.Write("a.wav", Pcm8(8000, 1, std::vector<uint8_t>(40000, 0x90)));
    CWaveStr w;
    ASSERT_EQ(w.Open(tree.Internal("a.wav").c_str()), 1);
    ASSERT_EQ(w.Play(1), 1);
    // A tick is in progress: it holds the flag and lets go 250 ms later.
    w.m_lBusy.store(1);
    std::thread tick([&] {
        // The delay must be long enough for Stop to find the flag taken; if the flag were cleared
        // first, the log line expected below would not be written.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        w.m_lBusy.store(0);
    });
    DebugCapture cap;
    EXPECT_EQ(w.Stop(), 1);
    tick.join();
    EXPECT_NE(cap.Text().find("CWaveStr::Stop InterlockedExchange Loop\n"), std::string::npos);
    EXPECT_EQ(w.m_bTimerRunning.load(), 0);
    EXPECT_EQ(w.IsPlaying(), 0);
    // The timer is gone: a later tick changes nothing.
    const uint32_t next = w.m_dwNextWrite;
    sound.Render(400);
    sound.Tick();
    EXPECT_EQ(w.m_dwNextWrite, next);
    w.Close();
}

int Only8kMono16(const WAVEFORMATEX* f) { return f->nSamplesPerSec == 8000 && f->nChannels == 1 && f->wBitsPerSample == 16; }

TEST(WavePlayer, ALoopingImaStreamRepeatsItsDecodedSamples) {
    TestSound sound(Only8kMono16);
    TempTree tree;
    // The length is exactly four blocks of 505 samples, so no partly filled block adds samples at
    // the loop point.
    const std::vector<int16_t> s = Sine(700, 8000, 505 * 4, 9000);
    tree.Write("ima.wav", ImaAdpcm(8000, s));
    ACMWAVE acm;
    // The coding loses detail, so the sine itself cannot serve as the reference. The file is
    // decoded once through the Acm functions and the stream is held against that.
    ASSERT_EQ(Acm_OpenWave(tree.Internal("ima.wav").c_str(), &acm), 0u);
    std::vector<uint8_t> dec(505 * 4 * 2);
    uint32_t got = 0;
    Acm_Read(&acm, static_cast<uint32_t>(dec.size()), dec.data(), &got);
    Acm_Close(&acm);
    ASSERT_EQ(got, dec.size());
    CWaveStr w;
    ASSERT_EQ(w.Open(tree.Internal("ima.wav").c_str()), 1);
    ASSERT_EQ(w.Play(1), 1);
    std::vector<int16_t> heard;
    for (int i = 0; i < 20; ++i) {
        for (int16_t v : sound.Render(400)) heard.push_back(v);
        sound.Tick();
    }
    for (size_t i = 0; i < heard.size(); ++i) {
        // The expected position wraps at the end of the decoded data: sample 2020 must be sample 0
        // again. The 8000 samples heard cross that seam three times.
        const size_t k = i % (dec.size() / 2);
        ASSERT_EQ(heard[i], static_cast<int16_t>(dec[2 * k] | dec[2 * k + 1] << 8)) << i;
    }
    w.Close();
}

TEST(WavePlayer, InMemoryWavesPlayOnceOrLoopWithTheirSilence) {
    TestSound sound;
    TempTree tree;
    tree.Write("m.wav", Pcm16(22050, 1, std::vector<int16_t>(1000, 1000)));
    tree.Write("s.wav", Pcm16(44100, 2, std::vector<int16_t>(2000, 1000)));
    CWaveStatic m, st;
    ASSERT_EQ(m.Load(tree.Internal("m.wav").c_str()), 1);
    ASSERT_EQ(st.Load(tree.Internal("s.wav").c_str()), 1);
    // 1000 samples at 22050 Hz last 45.35 ms, and the length keeps the whole milliseconds.
    EXPECT_EQ(m.m_dwLength, 45u);
    CWaveStatic once, a, b, c;
    ASSERT_EQ(once.PlayFrom(0, &m), 1);
    sound.Render(2100);
    EXPECT_EQ(once.IsPlaying(), 0);
    ASSERT_EQ(a.PlayFrom(1, &m), 1);
    ASSERT_EQ(b.PlayFrom(1, &st), 1);
    EXPECT_EQ(a.m_dwSize, 2000u);
    // The voices hold the data and the rounded silence.
    const WAVEFORMATEX* fa = a.m_lpFormat;
    EXPECT_EQ(fa->nSamplesPerSec, 22050u);
    void* p = nullptr;
    uint32_t n = 0;
    VoiceLock(a.m_nBuffer, 0, 0, &p, &n, nullptr, nullptr, 1);
    // The silence is about 66 ms in both voices: 2910 of 44100 bytes a second here, 11640 of
    // 176400 for the stereo wave. Both are whole frames, of 2 and 4 bytes.
    EXPECT_EQ(n, 2000u + 2910u);
    VoiceUnlock(a.m_nBuffer);
    VoiceLock(b.m_nBuffer, 0, 0, &p, &n, nullptr, nullptr, 1);
    EXPECT_EQ(n, 4000u + 11640u);
    VoiceUnlock(b.m_nBuffer);
    // Two playbacks of one wave are independent, and unloading leaves a playback playing.
    ASSERT_EQ(c.PlayFrom(1, &m), 1);
    c.Stop();
    EXPECT_EQ(a.IsPlaying(), 1);
    // The source wave is closed while a still loops from it, so the playback must not depend on
    // the wave object staying loaded.
    m.Close();
    sound.Render(3000);
    EXPECT_EQ(a.IsPlaying(), 1);
    a.Stop();
    b.Stop();
}

}  // namespace

namespace {

// Formats no voice takes, and files that are no regular file: Open and Load give 0, without a
// division by zero or an overflow.
TEST(WavePlayer, BadFormatsAndPathsOpenNothing) {
    TestSound sound;
    TempTree tree;
    // The field order differs from the argument order of Build below. Each row breaks the format
    // in some way: channels, sample size, rate, a zero align or byte rate, or values that
    // disagree, such as align 3 where 16-bit mono needs 2.
    struct Row {
        uint16_t channels, bits, align;
        uint32_t rate, bps;
    } rows[] = {
        {0, 16, 2, 22050, 44100},      {3, 16, 6, 22050, 132300},   {65535, 16, 2, 22050, 44100},
        {1, 0, 2, 22050, 44100},       {1, 4, 1, 22050, 22050},     {1, 24, 3, 22050, 66150},
        {1, 16, 2, 0, 0},              {1, 16, 2, 99, 198},         {1, 16, 2, 100001, 200002},
        {1, 16, 2, 0xFFFFFFFF, 44100}, {1, 16, 0, 22050, 44100},    {1, 16, 2, 22050, 0},
        {1, 16, 3, 22050, 66150},      {1, 16, 2, 22050, 44101},
    };
    for (const Row& r : rows) {
        tree.Write("bad.wav", Build(1, r.channels, r.rate, r.bps, r.align, r.bits, "", std::string(4000, '\1'), {}, false));
        CWaveStr s;
        CWaveStatic m;
        EXPECT_EQ(s.Open(tree.Internal("bad.wav").c_str()), 0) << r.channels << " " << r.bits << " " << r.rate;
        EXPECT_EQ(m.Load(tree.Internal("bad.wav").c_str()), 0) << r.channels << " " << r.bits << " " << r.rate;
    }
    // A plain blocking open of a FIFO waits for a writer, and none ever comes, so this case also
    // shows that the open returns at all.
    tree.MakeFifo("fifo.wav");
    tree.MakeDir("dir.wav");
    tree.Write("ok.wav", Pcm16(22050, 1, std::vector<int16_t>(100, 1)));
    // The third path ends at a well-formed file but passes through a directory and back, and it is
    // refused like the other two.
    for (const std::string& p : {tree.Internal("fifo.wav"), tree.Internal("dir.wav"), tree.Internal("dir.wav") + "\\..\\ok.wav"}) {
        HMMIO h = nullptr;
        WAVEFORMATEX* f = nullptr;
        MMCKINFO riff{};
        EXPECT_EQ(Wav_Open(p.c_str(), &h, &f, &riff, nullptr), WAVEERR_OPEN) << p;
        CWaveStr s;
        EXPECT_EQ(s.Open(p.c_str()), 0) << p;
    }
    // A data size past the file: Load refuses it, a stream plays what is there and ends.
    tree.Write("past.wav", Pcm16(8000, 1, std::vector<int16_t>(800, 900), DataSize(1u << 30)));
    CWaveStatic m;
    EXPECT_EQ(m.Load(tree.Internal("past.wav").c_str()), 0);
    CWaveStr s;
    ASSERT_EQ(s.Open(tree.Internal("past.wav").c_str()), 1);
    ASSERT_EQ(s.Play(0), 1);
    int heard = 0;
    // The header claims 1 GiB while the file holds 1600 bytes, so the round limit bounds a stream
    // that would go on waiting for the rest.
    for (int i = 0; i < 100 && s.IsPlaying(); ++i) {
        for (int16_t v : sound.Render(2205)) heard += v != 0;
        sound.Tick();
    }
    EXPECT_EQ(s.IsPlaying(), 0);
    EXPECT_GT(heard, 0);
}

}  // namespace
