// MIDI: the file reader's lengths and damage, the sequence's timing through a recording synth, the
// player's notifications and loops, and FluidSynth's sound with Debian's SoundFont.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fluidsynth.h>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "media/midi_mci.h"
#include "media/mixer_line.h"
#include "media/sound_channel.h"
#include "media/wave_player.h"
#include "platform/message_queue.h"
#include "platform/midi_file.h"
#include "platform/midi_synth.h"
#include "platform/mixer_device.h"
#include "platform/periodic_timer.h"
#include "platform/qt_app.h"
#include "platform/sound_device.h"
#include "platform/window.h"
#include "tests/support/midi_writer.h"
#include "tests/support/sound_fixture.h"
#include "tests/support/sound_game.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace midiwriter;

uint32_t LengthOf(const std::string& bytes, int* lpbOk = nullptr) {
    MIDISEQUENCE s;
    const int ok = MidiReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &s);
    if (lpbOk) *lpbOk = ok;
    return ok ? s.dwLengthMs : 0xDEADu;
}

TEST(MidiFile, LengthsFromTheTempoMap) {
    EXPECT_EQ(LengthOf(SixSeconds(0)), 6000u);
    EXPECT_EQ(LengthOf(SixSeconds(1)), 6000u);
    EXPECT_EQ(LengthOf(Rmid(SixSeconds(1))), 6000u);
    // SMPTE: -25 frames of 40 ticks, the end at tick 2500.
    const uint16_t smpte = static_cast<uint16_t>((static_cast<uint8_t>(-25) << 8) | 40);
    EXPECT_EQ(LengthOf(File(0, smpte, {Track({{2500, EndOfTrack()}}, false)})), 2500u);
    // Tempo 0 counts as 1 microsecond a quarter; huge deltas are capped.
    EXPECT_EQ(LengthOf(File(0, 1, {Track({{0, Tempo(0)}, {0x0FFFFFFF, std::string()}})})), 268435u);
    std::vector<Ev> far(20, Ev{0x0FFFFFFF, NoteOn(0, 60, 1)});
    EXPECT_EQ(LengthOf(File(0, 1, {Track(far)})), 0xFFFFFFFFu);
}

TEST(MidiFile, DamageFailsTheOpenOrEndsTheTrack) {
    const std::string good = SixSeconds(1);
    std::string shortHeader = good, pastHeader = good, noTracks = good, noDivision = good, format2 = good, pastTrack = good;
    shortHeader[7] = 5;
    pastHeader[6] = 0x7F;
    noTracks[11] = 0;
    noDivision[12] = noDivision[13] = 0;
    format2[9] = 2;
    pastTrack[14 + 7] = static_cast<char>(0xFF);
    for (const std::string& bad : {shortHeader, pastHeader, noTracks, noDivision, format2, pastTrack, std::string("MThd")}) {
        int ok = 1;
        LengthOf(bad, &ok);
        EXPECT_EQ(ok, 0);
    }
    // Inside a track: running status at its start, a 5-byte number, a meta length past the track.
    struct Row {
        std::string track;
        uint32_t length;
    } rows[] = {
        {Track({{0, std::string("\x3C\x40", 2)}, {960, NoteOn(0, 1, 1)}}), 0},
        {Track({{480, NoteOn(0, 1, 1)}, {0, std::string()}}, false) + "", 500},
        {Track({{480, NoteOn(0, 1, 1)}, {0, std::string("\xFF\x01\x7F", 3)}}, false), 500},
    };
    rows[1].track = Track({{480, NoteOn(0, 1, 1)}}, false);
    rows[1].track += "";
    for (const Row& r : rows) EXPECT_EQ(LengthOf(File(0, 480, {r.track})), r.length);
    // A five-byte delta ends the track after the first note.
    std::string five = "MTrk";
    const std::string body = Vlq(480) + NoteOn(0, 1, 1) + std::string("\x81\x81\x81\x81\x01", 5) + NoteOn(0, 2, 1);
    five += std::string{0, 0, 0, static_cast<char>(body.size())} + body;
    EXPECT_EQ(LengthOf(File(0, 480, {five})), 500u);
    // A wave file named .mid is not one.
    int ok = 1;
    LengthOf(std::string("RIFF\x10\0\0\0WAVEfmt ", 16), &ok);
    EXPECT_EQ(ok, 0);
}

// FluidSynth's own file player, run offline on sample time, reaches each file's last event
// within 10 ms of the time our reader computes for it. (Its player keeps playing a while after
// the last event for the notes' release, so the events are compared, not the ends.)
struct FluidClock {
    fluid_synth_t* synth;
    uint64_t frames;  // the frame the block being rendered starts at
    uint64_t lastFrame;
};
int OnFluidEvent(void* data, fluid_midi_event_t* event) {
    auto* c = static_cast<FluidClock*>(data);
    c->lastFrame = c->frames;
    return fluid_synth_handle_midi_event(c->synth, event);
}

TEST(MidiFile, EventTimesAgreeWithFluidSynthsOwnPlayer) {
    TempTree tree;
    // FluidSynth's player takes neither SMPTE timing nor the RMID wrapper: the plain files are compared.
    const std::vector<std::string> files = {SixSeconds(0), SixSeconds(1)};
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string name = "f" + std::to_string(k) + ".mid";
        tree.Write(name, files[k]);
        MIDISEQUENCE seq;
        ASSERT_EQ(MidiReadBytes(reinterpret_cast<const uint8_t*>(files[k].data()), files[k].size(), &seq), 1);
        fluid_settings_t* set = new_fluid_settings();
        fluid_settings_setstr(set, "player.timing-source", "sample");
        fluid_settings_setnum(set, "synth.sample-rate", 44100);
        fluid_synth_t* syn = new_fluid_synth(set);
        fluid_player_t* pl = new_fluid_player(syn);
        FluidClock clock{syn, 0, 0};
        fluid_player_set_playback_callback(pl, OnFluidEvent, &clock);
        ASSERT_EQ(fluid_player_add(pl, tree.Host(name).c_str()), FLUID_OK);
        fluid_player_play(pl);
        float l[64], r[64];
        for (; fluid_player_get_status(pl) == FLUID_PLAYER_PLAYING && clock.frames < 44100ull * 20; clock.frames += 64)
            fluid_synth_write_float(syn, 64, l, 0, 1, r, 0, 1);
        delete_fluid_player(pl);
        delete_fluid_synth(syn);
        delete_fluid_settings(set);
        ASSERT_FALSE(seq.events.empty());
        EXPECT_NEAR(static_cast<double>(clock.lastFrame) * 1000 / 44100, seq.events.back().qwTimeUs / 1000.0, 10) << name;
    }
}

struct Recorded {
    std::vector<std::pair<uint64_t, MIDIEVENT>> events;
};
void Record(void* ctx, uint64_t frame, const MIDIEVENT& e) { static_cast<Recorded*>(ctx)->events.push_back({frame, e}); }

class MidiPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtEnsureApplication();
        hWnd = WindowGetMain();
        if (!hWnd) hWnd = WindowCreateMain("midi", &Proc, 0, nullptr);
        ASSERT_NE(hWnd, 0u);
        MidiSynthSetRecorder(Record, &rec);
        WindowMessage m;
        while (PeekWindowMessage(&m, 0, MM_MCINOTIFY, MM_MCINOTIFY, PEEK_REMOVE)) {
        }
    }
    void TearDown() override {
        g_MidiMci.Close();
        MidiSynthSetRecorder(nullptr, nullptr);
        MidiSynthSetSoundFonts(nullptr, 0);
    }
    static int64_t Proc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }
    // Renders ms of sound in passes of 512 frames and fires the timer's poll.
    void Play(uint32_t ms) {
        for (uint32_t f = 0; f < ms * 441 / 10; f += 512) sound.Render(512);
        sound.Tick();
    }
    int TakeNotify(uint64_t* wParam, int64_t* lParam) {
        WindowMessage m;
        QCoreApplication::processEvents();
        if (!PeekWindowMessage(&m, 0, MM_MCINOTIFY, MM_MCINOTIFY, PEEK_REMOVE)) return 0;
        *wParam = m.wParam;
        *lParam = m.lParam;
        return 1;
    }
    TestSound sound;
    TempTree tree;
    Recorded rec;
    WindowId hWnd = 0;
};

TEST_F(MidiPlayTest, NoteOnsFallOnTheirFramesAndTheEndNotifies) {
    tree.Write("a.mid", SixSeconds(1));
    ASSERT_EQ(g_MidiMci.Open(tree.Internal("a.mid").c_str()), 1);
    EXPECT_EQ(g_MidiMci.m_dwLength, 6000u);
    ASSERT_EQ(g_MidiMci.Play(0, hWnd), 1);
    Play(6100);
    std::vector<uint64_t> ons;
    for (const auto& [frame, e] : rec.events)
        if ((e.byStatus & 0xF0) == 0x90) ons.push_back(frame);
    ASSERT_EQ(ons.size(), 8u);
    for (size_t q = 0; q < 8; ++q) {
        const double sec = q < 4 ? q * 0.5 : 2.0 + (q - 4) * 1.0;
        EXPECT_NEAR(static_cast<double>(ons[q]), sec * 44100, 64) << q;
    }
    uint64_t w = 0;
    int64_t l = 0;
    ASSERT_EQ(TakeNotify(&w, &l), 1);
    EXPECT_EQ(w, MCI_NOTIFY_SUCCESSFUL);
    const uint32_t id = g_MidiMci.m_dwDeviceId;
    EXPECT_EQ(static_cast<uint32_t>(l), id);
    g_MidiMci.OnNotify(w, l);
    EXPECT_EQ(g_MidiMci.IsPlaying(), 0);  // stopped, still open
    EXPECT_EQ(g_MidiMci.IsOpen(), 1);
    // An old device id is ignored; failure closes.
    g_MidiMci.OnNotify(MCI_NOTIFY_FAILURE, id + 7);
    EXPECT_EQ(g_MidiMci.IsOpen(), 1);
    g_MidiMci.OnNotify(MCI_NOTIFY_FAILURE, id);
    EXPECT_EQ(g_MidiMci.IsOpen(), 0);
}

TEST_F(MidiPlayTest, ALoopReplaysAndAStopPostsNothing) {
    tree.Write("a.mid", SixSeconds(0));
    ASSERT_EQ(g_MidiMci.Open(tree.Internal("a.mid").c_str()), 1);
    ASSERT_EQ(g_MidiMci.Play(1, hWnd), 1);
    Play(6100);
    uint64_t w = 0;
    int64_t l = 0;
    ASSERT_EQ(TakeNotify(&w, &l), 1);
    rec.events.clear();
    g_MidiMci.OnNotify(w, l);
    EXPECT_EQ(g_MidiMci.IsPlaying(), 1);
    Play(100);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.front().second.byStatus, 0x90);
    EXPECT_EQ(rec.events.front().second.byData1, 60);
    EXPECT_EQ(g_MidiMci.Stop(), 1);
    Play(7000);
    EXPECT_EQ(TakeNotify(&w, &l), 0);
}

TEST_F(MidiPlayTest, RefusedOpensAndPlays) {
    tree.Write("a.mid", SixSeconds(1));
    tree.Write("zero.mid", File(0, 480, {Track({})}));
    const std::string path = tree.Internal("a.mid");
    EXPECT_EQ(g_MidiMci.Open(nullptr), 0);
    EXPECT_EQ(g_MidiMci.Open(""), 0);
    EXPECT_EQ(g_MidiMci.Play(0, hWnd), 0);  // closed
    ASSERT_EQ(g_MidiMci.Open(path.c_str()), 1);
    EXPECT_EQ(g_MidiMci.Open(path.c_str()), 0);  // already open
    EXPECT_EQ(g_MidiMci.Play(0, hWnd + 1000), 0);
    g_MidiMci.Close();
    ASSERT_EQ(g_MidiMci.Open(tree.Internal("zero.mid").c_str()), 1);
    EXPECT_EQ(g_MidiMci.Play(0, hWnd), 0);  // length 0
    g_MidiMci.Close();
    // No SoundFont: the open fails and the channel is idle at its next tick.
    ReleaseDirectSound();
    TestSound again;
    const char* none[] = {"/nonexistent/x.sf2"};
    MidiSynthSetSoundFonts(none, 1);
    EXPECT_EQ(g_MidiMci.Open(path.c_str()), 0);
}

// The strongest frequency of the left side between 200 and 2000 Hz, to 1 Hz.
double PeakFrequency(const std::vector<int16_t>& stereo, uint32_t rate) {
    const size_t n = std::min<size_t>(stereo.size() / 2, 8192);
    double best = 0, bestHz = 0;
    for (int hz = 200; hz <= 2000; ++hz) {
        std::complex<double> acc = 0;
        for (size_t i = 0; i < n; ++i)
            acc += std::polar(static_cast<double>(stereo[2 * i]), -2 * M_PI * hz * static_cast<double>(i) / rate);
        if (std::abs(acc) > best) {
            best = std::abs(acc);
            bestHz = hz;
        }
    }
    return bestHz;
}

TEST_F(MidiPlayTest, TheSoundFontSoundsA4AndTheSynthLineHalvesIt) {
    MidiSynthSetRecorder(nullptr, nullptr);
    if (std::system("test -e /usr/share/sounds/sf2/TimGM6mb.sf2 -o -e /usr/share/sounds/sf2/default-GM.sf2") != 0)
        GTEST_SKIP() << "no General MIDI SoundFont";
    tree.Write("a4.mid", File(0, 480, {Track({{0, std::string("\xC0\x00", 2)}, {0, NoteOn(0, 69, 110)}, {1920, NoteOff(0, 69)}})}));
    std::vector<std::vector<int16_t>> runs;
    for (float gain : {1.0f, 0.5f}) {
        // A fresh synthesizer each time, so that the two renders differ only by the line.
        g_MidiMci.Close();
        ReleaseDirectSound();
        TestSound fresh;
        MixerTestReset();
        SoundSetLineGain(SOUNDLINE_SYNTH, gain, gain);
        ASSERT_EQ(g_MidiMci.Open(tree.Internal("a4.mid").c_str()), 1);
        ASSERT_EQ(g_MidiMci.Play(0, hWnd), 1);
        runs.push_back(fresh.Render(22050));
        g_MidiMci.Close();
    }
    EXPECT_NEAR(PeakFrequency(runs[0], 44100), 440, 440 * 0.02);
    double peak = 0;
    for (int16_t v : runs[0]) peak = std::max(peak, std::abs(static_cast<double>(v)));
    EXPECT_GT(peak, 300);
    for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_NEAR(runs[1][i], runs[0][i] * 0.5, 1) << i;
}

}  // namespace

namespace {

int64_t NoProc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

// One MIDI player: a channel that starts it first stops every other channel using it, a fading one
// too, and the new file plays.
TEST(MidiChannels, ANewMidiOrderStopsTheFadingOne) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
    WindowId hWnd = WindowGetMain();
    if (!hWnd) hWnd = WindowCreateMain("midi", &NoProc, 0, nullptr);
    TestSound sound(nullptr, hWnd);
    SoundGame game({"a.mid", "b.mid"});
    game.tree().Write("a.mid", SixSeconds(0));
    game.tree().Write("b.mid", SixSeconds(1));
    const SNDCHNL_PLAYODR a = SoundOrder(0, SNDSET_MIDI, 1), b = SoundOrder(1, SNDSET_MIDI, 1);
    orderPlaySound(GetSoundChannel(63), &a, nullptr);
    SoundChannelUpdate();
    ASSERT_EQ(g_MidiMci.IsPlaying(), 1);
    const SNDCHNL_FADE f = SoundFade(30);
    orderPlaySound(GetSoundChannel(63), nullptr, &f);
    SoundChannelUpdate();
    SoundChannelUpdate();
    EXPECT_EQ(GetSoundChannel(63)->wState, SNDCHNL_FADEOUT);
    orderPlaySound(GetSoundChannel(5), &b, nullptr);
    SoundChannelUpdate();
    EXPECT_EQ(GetSoundChannel(63)->wState, SNDCHNL_IDLE);
    EXPECT_EQ(GetSoundChannel(5)->wState, SNDCHNL_PLAYING);
    EXPECT_EQ(g_MidiMci.IsPlaying(), 1);
    EXPECT_NE(std::string(g_MidiMci.m_szPath).find("b.mid"), std::string::npos);
    // Stopping every channel closes the player.
    SoundStopAllChannels();
    EXPECT_EQ(g_MidiMci.IsOpen(), 0);
}

}  // namespace
