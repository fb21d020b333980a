/*
 * Runs the program's sound code on a test device for the life of one object. The constructor
 * switches the timers to manual and registers the device before sound starts, and the destructor
 * resets the channels before it releases the device. In between, the test pulls sound through
 * Render and moves time on through Tick.
 */
#include "tests/support/sound_fixture.h"

#include <cstdlib>

#include "media/mixer_line.h"
#include "media/sound_channel.h"
#include "media/wave_player.h"
#include "platform/mixer_device.h"
#include "platform/periodic_timer.h"
#include "platform/sound_device.h"

namespace {
int AcceptAll(const WAVEFORMATEX*) { return 1; }
}  // namespace

TestSound::TestSound(int (*accept)(const WAVEFORMATEX*), WindowId hWnd) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    PeriodicTimerSetManual(1);
    MixerTestReset();
    SoundUseTestDevice(accept ? accept : AcceptAll);
    m_bStarted = InitialDirectSound(hWnd);
    g_lpDirectSound = GetDirectSound();
    ResetSoundChannelsForTest();
}

TestSound::~TestSound() {
    ResetSoundChannelsForTest();
    ReleaseDirectSound();
    g_lpDirectSound = nullptr;
    SoundUseTestDevice(nullptr);
    PeriodicTimerSetManual(0);
    MixerTestReset();
}

std::vector<int16_t> TestSound::Render(uint32_t n) {
    const WAVEFORMATEX f = SoundDeviceFormat();
    std::vector<uint8_t> raw(static_cast<size_t>(n) * f.nBlockAlign);
    SoundMixRender(raw.data(), n);
    std::vector<int16_t> out;
    if (f.wBitsPerSample == 16) {
        out.resize(raw.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    } else {
        // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (uint8_t b : raw) out.push_back(static_cast<int16_t>((b - 128) * 256));
    }
    return out;
}

void TestSound::Tick() { PeriodicTimerFireAll(); }
