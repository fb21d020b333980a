// The sound channels with real players on the test device: orders a tick later, fades, stops, the
// sound switch, the saved orders, the system sounds and the preload cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/app_exit.h"
#include "foundation/buffer_view.h"
#include "gamedata/playdata.h"
#include "media/mixer_line.h"
#include "media/sound_channel.h"
#include "media/wave_player.h"
#include "platform/mixer_device.h"
#include "platform/sound_device.h"
#include "tests/support/debug_capture.h"
#include "tests/support/sound_fixture.h"
#include "tests/support/sound_game.h"
#include "tests/support/wave_writer.h"

namespace {

using namespace wavewriter;

// Each value is the index of a file in the list given to the game below, so the two must keep the
// same order. kMissing names a file that is listed but not written.
enum { kLoop = 0, kShort = 1, kBig = 2, kRate = 3, kMissing = 4, kBroken = 5, kExact = 6, kOver = 7 };

// Each test gets a new sound device, game and debug capture. The members are built in the order
// they are declared and destroyed in reverse, so the game is set up while the test device exists.
class ChannelTest : public ::testing::Test {
protected:
    ChannelTest() : game({"Se\\loop.wav", "Se\\short.wav", "Se\\big.wav", "Se\\rate.wav", "Se\\none.wav",
                          "Se\\broken.wav", "Se\\exact.wav", "Se\\over.wav"}) {
        const TempTree& t = game.tree();
        t.Write("Se/loop.wav", Pcm16(44100, 1, Sine(441, 44100, 4410, 8000)));
        // 441 samples are 10 ms, short enough for a test to render right up to the last one.
        t.Write("Se/short.wav", Pcm16(44100, 1, std::vector<int16_t>(441, 500)));
        // 140000 samples take 280000 bytes, more than the preload limit of 0x40000 (262144), so
        // this sound has to be streamed.
        t.Write("Se/big.wav", Pcm16(22050, 1, std::vector<int16_t>(140000, 100)));
        t.Write("Se/rate.wav", Pcm16(22050, 1, Sine(441, 22050, 2205, 8000)));
        // The header promises 5000 bytes of data while 200 follow.
        t.Write("Se/broken.wav", Pcm16(22050, 1, std::vector<int16_t>(100, 1), DataSize(5000)));
        // Exactly the preload limit, and one byte over it.
        std::string exact = Pcm16(22050, 1, std::vector<int16_t>((0x40000 - 44) / 2, 7));
        // 131050 samples are 262100 bytes, and the 44 bytes of header bring the file to exactly
        // 262144.
        t.Write("Se/exact.wav", exact);
        t.Write("Se/over.wav", exact + "x");
    }
    SNDCHNL* Ch(int n = 5) { return GetSoundChannel(n); }
    // Null until a tick has started the sound. The cast holds for wave sounds, the kind these
    // tests start through orders.
    CWaveBase* Player(int n = 5) { return static_cast<CWaveBase*>(Ch(n)->lpPlayer); }
    // Needs a running player. The value starts at 1, which is no volume the tests expect, so a
    // query that writes nothing shows up.
    int32_t Volume(int n = 5) {
        int32_t v = 1;
        VoiceGetVolume(Player(n)->m_nBuffer, &v);
        return v;
    }
    // Counts whole lines, line break included, since the capture was last cleared. The tests use
    // it to tell a real start of a player from a mere change of values.
    int Count(const std::string& what) {
        int k = 0;
        for (const std::string& l : cap.Lines()) k += l == what;
        return k;
    }
    TestSound sound;
    SoundGame game;
    DebugCapture cap;
};

TEST_F(ChannelTest, AnOrderStartsAtTheNextTickWithItsValues) {
    const SNDCHNL_PLAYODR o = SoundOrder(kLoop, SNDSET_WAVE, 1, 80, -40);
    // Set by hand so that the check below can see the start of a sound clear it.
    g_bFrameCatchUp = 1;
    EXPECT_EQ(orderPlaySound(Ch(), &o, nullptr), 0);
    // The order just marks the channel; the player appears with the next SoundChannelUpdate.
    EXPECT_EQ(Ch()->wState, SNDCHNL_CHANGE);
    EXPECT_EQ(Count("orderPlaySound\n"), 1);
    SoundChannelUpdate();
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Ch()->wState, SNDCHNL_PLAYING);
    EXPECT_EQ(Count("SNDCHNL_PLAYODR:SoundPlayWaveMem\n"), 1);
    EXPECT_EQ(g_bFrameCatchUp.load(), 0);
    // Volume and pan become device units in steps of 50: (80 - 100) * 50 = -1000, and a pan of -40
    // gives -2000. At the normal speed of 100 the frequency is 0, which stands for the wave's own
    // rate.
    EXPECT_EQ(Volume(), -1000);
    int32_t pan = 0;
    uint32_t f = 1;
    VoiceGetPan(Player()->m_nBuffer, &pan);
    VoiceGetFrequency(Player()->m_nBuffer, &f);
    EXPECT_EQ(pan, -2000);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(Player()->IsPlaying(), 1);
}

TEST_F(ChannelTest, FadesOfVolumePanAndSpeed) {
    // The same looping sound again fades without a restart.
    SNDCHNL_PLAYODR o = SoundOrder(kLoop, SNDSET_WAVE, 1, 100);
    orderPlaySound(Ch(), &o, nullptr);
    SoundChannelUpdate();
    CWaveBase* first = Player();
    // Sound and loop flag stay the same, so this order changes the values of the running player
    // and does not start another.
    o.byVolume = 50;
    const SNDCHNL_FADE f4 = SoundFade(4);
    orderPlaySound(Ch(), &o, &f4);
    std::vector<int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        SoundChannelUpdate();
        seen.push_back(Volume());
    }
    // The tick that takes the order still shows the old value, so a fade of 4 needs five ticks.
    // The change of -50 is split and cut toward zero: -12, -25, -37, -50. That gives volumes 100,
    // 88, 75, 63 and 50, or 0, -600, -1250, -1850 and -2500 on the device.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, -600, -1250, -1850, -2500}));
    EXPECT_EQ(Player(), first);
    EXPECT_EQ(Count("SNDCHNL_PLAYODR:SoundPlayWaveMem\n"), 1);

    // Pan 0 to -100 over 3 (truncated toward zero) and speed 100 to 200 over 2 on a 22050 Hz wave.
    SNDCHNL_PLAYODR p = SoundOrder(kRate, SNDSET_WAVE, 1, 100, 0);
    orderPlaySound(Ch(7), &p, nullptr);
    SoundChannelUpdate();
    p.chPan = -100;
    const SNDCHNL_FADE f3 = SoundFade(3);
    orderPlaySound(Ch(7), &p, &f3);
    std::vector<int> pans;
    for (int i = 0; i < 4; ++i) {
        SoundChannelUpdate();
        pans.push_back(Ch(7)->chPanNow);
    }
    // A third of -100 is cut to -33 and two thirds to -66; the last step lands on the target
    // itself, so no rounding is left over.
    EXPECT_EQ(pans, (std::vector<int>{0, -33, -66, -100}));
    p.chPan = 0;
    p.bySpeed = 200;
    const SNDCHNL_FADE f2 = SoundFade(2);
    orderPlaySound(Ch(7), &p, &f2);
    std::vector<uint32_t> rates;
    for (int i = 0; i < 3; ++i) {
        SoundChannelUpdate();
        uint32_t r = 1;
        VoiceGetFrequency(Player(7)->m_nBuffer, &r);
        rates.push_back(r);
    }
    // The pan went back to 0 at once (fade from what is heard), the rate in two steps.
    EXPECT_EQ(rates, (std::vector<uint32_t>{0, 33075, 44100}));
}

TEST_F(ChannelTest, StopsByNullOrderStopKindAndTheEndOfTheSound) {
    // The first row fades through 100, 75, 50 and 25 and is idle at the fifth tick. In the second
    // a volume of 0 maps to -10000, the device's silence, and not to the -5000 that steps of 50
    // would give. In the third the stop kind drops the player at the first tick, so no volume is
    // seen.
    struct Row {
        bool nullOrder;
        uint16_t fade;
        std::vector<int32_t> volumes;  // after each tick while a player exists
        int idleAt;                    // the tick that finds the channel idle
    } rows[] = {
        {true, 4, {0, -1250, -2500, -3750}, 5},
        {true, 0, {-10000}, 2},
        {false, 0, {}, 2},
    };
    for (const Row& r : rows) {
        // Each row starts from idle channels and an empty capture, or the counts of the row before
        // would be added in.
        ResetSoundChannelsForTest();
        cap.Clear();
        const SNDCHNL_PLAYODR o = SoundOrder(kLoop, SNDSET_WAVE, 1, 100);
        orderPlaySound(Ch(), &o, nullptr);
        SoundChannelUpdate();
        const SNDCHNL_FADE f = SoundFade(r.fade);
        const SNDCHNL_PLAYODR stop = SoundOrder(-1, SNDSET_STOP, 0);
        orderPlaySound(Ch(), r.nullOrder ? nullptr : &stop, &f);
        std::vector<int32_t> seen;
        int tick = 0;
        // The limit of 10 ticks turns a channel that does not go idle into a failed check instead
        // of an endless loop.
        while (Ch()->wState != SNDCHNL_IDLE && tick < 10) {
            SoundChannelUpdate();
            ++tick;
            // Volume goes through the player, so it is read while one exists.
            if (Ch()->wState != SNDCHNL_IDLE && Player()) seen.push_back(Volume());
        }
        EXPECT_EQ(tick, r.idleAt) << r.fade;
        EXPECT_EQ(seen, r.volumes) << r.fade;
        EXPECT_EQ(Ch()->lpPlayer, nullptr);
        EXPECT_EQ(Ch()->current.nSound, -1);
        if (r.nullOrder) {
            EXPECT_EQ(Count("SNDCHNL_PLAYODR:SoundStop\n"), 1);
        }
    }
    // A non-looping wave from memory: idle at the tick after its last frame.
    ResetSoundChannelsForTest();
    // Preloaded so that the sound plays from memory, which the end-of-sound check below is about.
    ASSERT_EQ(PreloadSound(kShort), 1);
    const SNDCHNL_PLAYODR once = SoundOrder(kShort, SNDSET_WAVE, 0, 100);
    orderPlaySound(Ch(), &once, nullptr);
    SoundChannelUpdate();
    // One of the 441 frames is left after this, so the next tick must still find the sound
    // playing. Two more frames pass the end, and the tick after them frees the channel.
    sound.Render(440);
    SoundChannelUpdate();
    EXPECT_EQ(Ch()->wState, SNDCHNL_PLAYING);
    sound.Render(2);
    SoundChannelUpdate();
    EXPECT_EQ(Ch()->wState, SNDCHNL_IDLE);
    EXPECT_EQ(Ch()->lpPlayer, nullptr);
    // The loop bit clear restarts the same sound; two orders in a frame: the second plays.
    const SNDCHNL_PLAYODR a = SoundOrder(kLoop, SNDSET_WAVE, 1), b = SoundOrder(kRate, SNDSET_WAVE, 0);
    orderPlaySound(Ch(), &a, nullptr);
    orderPlaySound(Ch(), &b, nullptr);
    SoundChannelUpdate();
    EXPECT_EQ(Ch()->current.nSound, kRate);
    cap.Clear();
    // The same order as the one now playing, but without the loop flag: the count of 1 shows a new
    // start, where a looping sound would have carried on.
    orderPlaySound(Ch(), &b, nullptr);
    SoundChannelUpdate();
    EXPECT_EQ(Count("SNDCHNL_PLAYODR:SoundPlayWaveMem\n"), 1);
}

TEST_F(ChannelTest, AFadeOutTurnedBackStartsFromWhatIsHeard) {
    const SNDCHNL_PLAYODR o = SoundOrder(kLoop, SNDSET_WAVE, 1, 100);
    orderPlaySound(Ch(), &o, nullptr);
    SoundChannelUpdate();
    const SNDCHNL_FADE f4 = SoundFade(4);
    orderPlaySound(Ch(), nullptr, &f4);
    SoundChannelUpdate();  // T1: 100
    SoundChannelUpdate();  // T2: 75
    EXPECT_EQ(Ch()->byVolumeNow, 75);
    orderPlaySound(Ch(), &o, &f4);
    std::vector<int> v;
    for (int i = 0; i < 5; ++i) {
        SoundChannelUpdate();
        v.push_back(Ch()->byVolumeNow);
    }
    // The way back starts at the 75 now heard, not at 0 or 100. The 25 missing are split over 4
    // steps and cut: 6, 12, 18 and 25, giving 81, 87, 93 and 100.
    EXPECT_EQ(v, (std::vector<int>{75, 81, 87, 93, 100}));
    // The loop was still running when the order came, so it carries on without a second start.
    EXPECT_EQ(Count("SNDCHNL_PLAYODR:SoundPlayWaveMem\n"), 1);
}

TEST_F(ChannelTest, SoundOffNoDeviceAndTheSavedOrders) {
    // Sound off: refused, the channel unchanged, the row written.
    const SNDCHNL_PLAYODR o = SoundOrder(kLoop, SNDSET_WAVE, 1, 60);
    g_bSoundOff = 1;
    // A refused order returns 1 where an accepted one returns 0.
    EXPECT_EQ(orderPlaySound(Ch(), &o, nullptr), 1);
    EXPECT_EQ(Ch()->wState, SNDCHNL_IDLE);
    // Row n of the saved orders belongs to channel n. The pointer is fetched again at each use, so
    // none is kept across the calls that save or load.
    auto row = [](int n) { return static_cast<SNDCHNL_PLAYODR*>(GetArrayPointer(&g_SoundOrderSave, n)); };
    EXPECT_EQ(row(5)->nSound, kLoop);
    EXPECT_EQ(row(5)->byVolume, 60);
    // With the sound off, a null order still clears the row, so the earlier loop does not come
    // back when the sound is switched on.
    orderPlaySound(Ch(), nullptr, nullptr);
    EXPECT_EQ(row(5)->nSound, -1);
    g_bSoundOff = 0;

    // Without a device the orders stand and are what a save keeps.
    void* saved = g_lpDirectSound;
    // The device is hidden by clearing the global pointer. It has to be put back before the parts
    // below, which start real players.
    g_lpDirectSound = nullptr;
    orderPlaySound(Ch(), &o, nullptr);
    SoundChannelUpdate();
    // The tick does not use up the order: the channel goes on waiting for a device.
    EXPECT_EQ(Ch()->wState, SNDCHNL_CHANGE);
    EXPECT_EQ(Ch()->nDelay, 1);
    SaveSoundChannelOrders();
    EXPECT_EQ(row(5)->nSound, kLoop);
    EXPECT_EQ(row(5)->byVolume, 60);
    ToggleSound();
    // Without a device the switch has no effect, so the flag stays 0.
    EXPECT_EQ(g_bSoundOff, 0);
    g_lpDirectSound = saved;
    ResetSoundChannelsForTest();

    // The saved order by channel state.
    const SNDCHNL_PLAYODR loop = SoundOrder(kLoop, SNDSET_WAVE, 1, 70), stop = SoundOrder(3, SNDSET_STOP, 0);
    orderPlaySound(Ch(1), &loop, nullptr);  // playing
    orderPlaySound(Ch(2), &loop, nullptr);
    SoundChannelUpdate();
    const SNDCHNL_FADE f9 = SoundFade(9);
    orderPlaySound(Ch(2), nullptr, &f9);  // stop waiting
    orderPlaySound(Ch(3), &stop, nullptr);  // change to the stop kind
    orderPlaySound(Ch(4), &loop, nullptr);  // change
    SaveSoundChannelOrders();
    EXPECT_EQ(row(1)->byVolume, 70);
    // Channel 2 is still sounding at this point, but its waiting stop counts: a save made during a
    // fade-out must not bring the sound back.
    EXPECT_EQ(row(2)->nSound, -1);
    EXPECT_EQ(row(2)->bySpeed, 100);
    // The stop order carried sound number 3; the saved row is empty all the same, with sound -1
    // and kind 0.
    EXPECT_EQ(row(3)->nSound, -1);
    EXPECT_EQ(row(3)->wKind, 0);
    EXPECT_EQ(row(4)->byVolume, 70);
    SoundChannelUpdate();  // 2 fades out
    SaveSoundChannelOrders();
    EXPECT_EQ(row(2)->nSound, -1);

    // A load: stop all, load, restart: only looping orders start, from 0 with the targets at once.
    *row(8) = SoundOrder(kShort, SNDSET_WAVE, 0);
    SoundStopAllChannels();
    LoadSoundChannelOrders();
    SoundRestartAllChannels();
    EXPECT_EQ(Ch(1)->wState, SNDCHNL_PLAYING);
    EXPECT_EQ(Ch(1)->byVolumeNow, 70);
    EXPECT_EQ(Ch(4)->wState, SNDCHNL_PLAYING);
    EXPECT_EQ(Ch(8)->wState, SNDCHNL_IDLE);
    EXPECT_EQ(Ch(2)->wState, SNDCHNL_IDLE);
}

TEST_F(ChannelTest, TheSoundSwitchRestartsExactlyTheLoopingSounds) {
    const SNDCHNL_PLAYODR loop = SoundOrder(kLoop, SNDSET_WAVE, 1), once = SoundOrder(kRate, SNDSET_WAVE, 0);
    orderPlaySound(Ch(1), &loop, nullptr);
    orderPlaySound(Ch(2), &once, nullptr);
    SoundChannelUpdate();
    const SNDCHNL_FADE f9 = SoundFade(9);
    // Repeating the order of a running loop must leave it a loop that the switch restarts.
    orderPlaySound(Ch(1), &loop, nullptr);
    orderPlaySound(Ch(3), &loop, nullptr);
    SoundChannelUpdate();
    // Still audible when the switch comes, yet already told to stop, so it must not start again
    // with the other loops.
    orderPlaySound(Ch(3), nullptr, &f9);  // fading out
    SoundChannelUpdate();
    ToggleSound();
    EXPECT_EQ(g_bSoundOff, 1);
    for (int n : {1, 2, 3}) EXPECT_EQ(Ch(n)->wState, SNDCHNL_IDLE) << n;
    // An order while off waits in the array.
    orderPlaySound(Ch(6), &loop, nullptr);
    ToggleSound();
    EXPECT_EQ(g_bSoundOff, 0);
    EXPECT_EQ(Ch(1)->wState, SNDCHNL_PLAYING);
    EXPECT_EQ(Ch(2)->wState, SNDCHNL_IDLE);
    EXPECT_EQ(Ch(3)->wState, SNDCHNL_IDLE);
    EXPECT_EQ(Ch(6)->wState, SNDCHNL_PLAYING);
}

TEST_F(ChannelTest, LinesScaleTheCdAndSynthesizerVolumes) {
    // The saved levels are set before the lines are opened and again after the search, so the
    // scaling below works with 80 whatever the search stored.
    g_MixerSaved[MIXERSAVE_CD].nVolume = 80;
    g_MixerSaved[MIXERSAVE_SYNTH].nVolume = 80;
    Mixer_Open(0);
    FindAndSaveMixerLines();
    g_MixerSaved[MIXERSAVE_CD].nVolume = 80;
    g_MixerSaved[MIXERSAVE_SYNTH].nVolume = 80;
    // State and player kind are set by hand because no CD or synthesizer player is started here;
    // the volume call picks the line to set by wPlayer.
    Ch(9)->wState = SNDCHNL_PLAYING;
    Ch(9)->wPlayer = SNDPLAYER_CD;
    SoundChannelSetVolume(Ch(9), 50);
    // The channel's 50 percent is taken of the line's saved 80: 50 * 80 / 100 = 40.
    EXPECT_EQ(g_MixerCD.GetVolume(), 40);
    SoundChannelSetPan(Ch(9), -100);
    uint32_t l = 0, r = 0;
    g_MixerCD.GetValues(&l, &r);
    // A pan of -100 is fully left, which leaves nothing on the right.
    EXPECT_EQ(r, 0u);
    Ch(9)->wPlayer = SNDPLAYER_MIDI;
    SoundChannelSetVolume(Ch(9), 50);
    EXPECT_EQ(g_MixerSynth.GetVolume(), 40);
    // Put back to idle, so that no later step finds a playing channel that has no player.
    Ch(9)->wState = SNDCHNL_IDLE;
    Ch(9)->wPlayer = 0;
    Mixer_Close();
}

TEST_F(ChannelTest, SystemSoundsAndSettings) {
    PLAYDATA* p = GetPlayData();
    p->aSystemSound[0] = SoundOrder(kShort, SNDSET_WAVE, 0);
    p->aSystemSound[1] = SoundOrder(-1, SNDSET_STOP, 0);
    p->aSystemSound[2] = SoundOrder(-1, SNDSET_WAVE, 0);
    // The settings are part of the play data, whose layout is fixed: the sounds start at byte 576
    // and take 16 bytes each, so entry 3 lies 3 * 16 = 48 further on.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetSystemSoundSetting(3)) - reinterpret_cast<uint8_t*>(p), 576 + 48);
    EXPECT_EQ(GetCursorSetting(2) - reinterpret_cast<uint8_t*>(p), 96);
    // Index 12 is past the end for cursors and sounds alike and gives null.
    EXPECT_EQ(GetCursorSetting(12), nullptr);
    EXPECT_EQ(GetSystemSoundSetting(12), nullptr);
    PlaySystemSound(0);
    SoundChannelUpdate();
    EXPECT_EQ(Ch(SNDCHNL_SYSTEM)->current.nSound, kShort);
    // The same sound again restarts (the stop order forces it).
    cap.Clear();
    PlaySystemSound(0);
    SoundChannelUpdate();
    EXPECT_EQ(Count("SNDCHNL_PLAYODR:SoundPlayWaveMem\n"), 1);
    // Entry 1 is a stop order. It passes through the system channel like a sound: the player goes
    // at the first tick, and the channel is idle at the second.
    PlaySystemSound(1);
    SoundChannelUpdate();
    EXPECT_EQ(Ch(SNDCHNL_SYSTEM)->lpPlayer, nullptr);
    SoundChannelUpdate();
    EXPECT_EQ(Ch(SNDCHNL_SYSTEM)->wState, SNDCHNL_IDLE);
    cap.Clear();
    // A wave setting with sound -1, an entry this test leaves unset and an index past the end must
    // all give no order, so that a silent choice does not cut off a sound still playing.
    PlaySystemSound(2);
    PlaySystemSound(3);
    PlaySystemSound(12);
    EXPECT_EQ(Count("orderPlaySound\n"), 0);
}

TEST_F(ChannelTest, PreloadKeepsSmallFilesAndStreamsTheRest) {
    auto entry = [](int n) { return static_cast<SOUNDCACHE*>(GetSoundEntry(n)); };
    EXPECT_EQ(PreloadSound(kExact), 1);
    EXPECT_NE(entry(kExact)->lpWave, nullptr);
    // One byte over the limit gives 0 and no wave in memory, yet the entry is marked prepared: the
    // file has been looked at and will be streamed.
    EXPECT_EQ(PreloadSound(kOver), 0);
    EXPECT_EQ(entry(kOver)->lpWave, nullptr);
    EXPECT_EQ(entry(kOver)->bPrepared, 1);
    EXPECT_EQ(PreloadSound(kMissing), 0);
    EXPECT_EQ(PreloadSound(kBroken), 1);  // streamed when it plays
    EXPECT_EQ(entry(kBroken)->lpWave, nullptr);
    EXPECT_EQ(entry(kBroken)->bPrepared, 1);
    // Index -1 arrives as a huge unsigned number and must be refused like 99, without a read
    // outside the table.
    EXPECT_EQ(PreloadSound(static_cast<uint32_t>(-1)), 0);
    EXPECT_EQ(PreloadSound(99), 0);
    EXPECT_EQ(GetSoundEntry(static_cast<uint32_t>(-5)), nullptr);
    UnloadSound(kExact);
    EXPECT_EQ(entry(kExact)->lpWave, nullptr);
    // Unloading also clears the prepared mark, so the entry is back to the state before its
    // preload.
    EXPECT_EQ(entry(kExact)->bPrepared, 0);
    // A big file streams; a broken or missing one plays nothing and the channel goes idle.
    const SNDCHNL_PLAYODR big = SoundOrder(kBig, SNDSET_WAVE, 1), none = SoundOrder(kMissing, SNDSET_WAVE, 1),
                          bad = SoundOrder(-5, SNDSET_WAVE, 1), kind9 = SoundOrder(kLoop, 9, 1, 255, -128, 0);
    orderPlaySound(Ch(1), &big, nullptr);
    orderPlaySound(Ch(2), &none, nullptr);
    orderPlaySound(Ch(3), &bad, nullptr);
    orderPlaySound(Ch(4), &kind9, nullptr);
    // Channel number 100 is given an order too; no result is checked, the test just has to get
    // past it.
    orderPlaySound(GetSoundChannel(100), &big, nullptr);
    SoundChannelUpdate();
    EXPECT_EQ(Ch(1)->wInMemory, 0);
    EXPECT_EQ(Player(1)->IsPlaying(), 1);
    // A second tick shows that the streamed sound is still held as playing and was not just
    // started and dropped.
    SoundChannelUpdate();
    EXPECT_EQ(Ch(1)->wState, SNDCHNL_PLAYING);
    // A missing file, a negative sound number and an unknown kind all end in an idle channel, not
    // in one that waits on and tries again at each tick.
    for (int n : {2, 3, 4}) EXPECT_EQ(Ch(n)->wState, SNDCHNL_IDLE) << n;
}

}  // namespace
