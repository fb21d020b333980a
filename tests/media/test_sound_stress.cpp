// All the sound threads together for a few seconds: SDL's dummy driver mixes, the timer refills
// streams, a loader thread prepares and releases the entries the main thread plays, a MIDI file
// and a CD image play and stop. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "media/cd_mci.h"
#include "media/midi_mci.h"
#include "media/sound_channel.h"
#include "media/wave_player.h"
#include "platform/cd_audio.h"
#include "platform/periodic_timer.h"
#include "platform/qt_app.h"
#include "platform/sound_device.h"
#include "platform/window.h"
#include "tests/support/cue_writer.h"
#include "tests/support/midi_writer.h"
#include "tests/support/sound_game.h"
#include "tests/support/wave_writer.h"

namespace {

using namespace wavewriter;

// Runs 180 frames of pseudo-random wave, MIDI and CD orders on the main thread while a second
// thread keeps preparing and releasing two of the waves being played. The window and sound device
// come up first; at the end the loader is joined, the channels are stopped and the device is
// released, in that order. What is heard is not checked: the test asserts that the device starts
// and that each channel ends idle, and leaves races to the sanitizer.
int64_t Proc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

TEST(SoundStress, OrdersFadesStopsPreloadsMidiAndCdTogether) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
    // A window that already exists in the process is reused.
    WindowId hWnd = WindowGetMain();
    if (!hWnd) hWnd = WindowCreateMain("stress", &Proc, 0, nullptr);
    SoundUseTestDevice(nullptr);
    PeriodicTimerSetManual(0);
    ASSERT_EQ(InitialDirectSound(hWnd), 1);
    g_lpDirectSound = GetDirectSound();
    {
        // The inner scope destroys the game and its files before the device is released.
        SoundGame game({"a.wav", "b.wav", "c.wav", "d.wav", "m.mid"});
        const TempTree& t = game.tree();
        t.Write("a.wav", Pcm16(22050, 1, Sine(440, 22050, 8000, 8000)));
        t.Write("b.wav", ImaAdpcm(22050, Sine(660, 22050, 20000, 8000)));
        t.Write("c.wav", Pcm16(44100, 2, std::vector<int16_t>(300000, 50)));  // streamed
        t.Write("d.wav", ImaAdpcm(11025, Sine(330, 11025, 505 * 300, 8000)));  // streamed, decoded
        t.Write("m.mid", midiwriter::SixSeconds(1));
        CdTestSetDrives({{'D', WriteCueImage(t, "disc", {{1, 440}, {1, 660}}), 1}});
        // Drive letters count from A as 0, so D is 3.
        g_nCDDrive = 3;

        std::atomic<bool> stop{false};
        std::thread loader([&] {
            for (uint32_t i = 0; !stop.load(); ++i) {
                // Pass 0 loads entry 0 and unloads 1, pass 1 does the reverse, so an entry is
                // released about one pass after it was prepared, often while a channel plays it.
                PreloadSound(i % 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                UnloadSound((i + 1) % 2);
            }
        });
        uint32_t r = 12345;
        // The fixed seed gives the same number sequence on each run; unsigned overflow wraps, and
        // the result lies in 0 to 32767. Only the main thread calls it, so it needs no lock.
        auto next = [&] { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7FFF; };
        for (int frame = 0; frame < 180; ++frame) {
            for (int k = 0; k < 6; ++k) {
                SNDCHNL* ch = GetSoundChannel(static_cast<int>(next() % 100));
                const uint32_t what = next() % 10;
                const SNDCHNL_FADE fade = SoundFade(static_cast<uint16_t>(next() % 20));
                // Out of ten values, five order a wave, two pass a fade without an order, and one
                // each goes to MIDI, CD and a plain stop.
                if (what < 5) {
                    const SNDCHNL_PLAYODR o = SoundOrder(static_cast<int32_t>(next() % 4), SNDSET_WAVE, next() % 2,
                                                         static_cast<uint8_t>(next() % 101),
                                                         static_cast<int8_t>(static_cast<int>(next() % 201) - 100),
                                                         static_cast<uint8_t>(50 + next() % 150));
                    orderPlaySound(ch, &o, &fade);
                } else if (what < 7) {
                    orderPlaySound(ch, nullptr, &fade);
                } else if (what == 7) {
                    // Entry 4 is m.mid, the fifth name given to the game.
                    const SNDCHNL_PLAYODR o = SoundOrder(4, SNDSET_MIDI, 1);
                    orderPlaySound(ch, &o, &fade);
                } else if (what == 8) {
                    const SNDCHNL_PLAYODR o = SoundOrder(static_cast<int32_t>(next() % 2), SNDSET_CDDA, next() % 2);
                    orderPlaySound(ch, &o, &fade);
                } else {
                    SoundStop(ch);
                }
            }
            SoundChannelUpdate();
            QCoreApplication::processEvents();
            // 180 sleeps of 16 ms make the run last at least 2.88 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        stop = true;
        // Joined before the channels stop and the game goes, since the loader uses its entries;
        // destroying a thread that is still joinable would also end the program.
        loader.join();
        SoundStopAllChannels();
        g_nCDDrive = -1;
        CdTestSetDrives({});
    }
    ReleaseDirectSound();
    g_lpDirectSound = nullptr;
    for (int n = 0; n < SNDCHNL_MAX; ++n) EXPECT_EQ(GetSoundChannel(n)->wState, SNDCHNL_IDLE);
}

}  // namespace
