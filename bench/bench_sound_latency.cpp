// The delay from an order to the sound: SDL's dummy driver mixes on its own thread, frames tick at
// 60 Hz, and each order falls at a random phase of a frame. Measured from orderPlaySound to the first
// render pass that holds the sound, plus the device buffer's length (512 frames); the median and the
// maximum of 200 orders. The target is a maximum under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "media/sound_channel.h"
#include "media/wave_player.h"
#include "platform/sound_device.h"
#include "tests/support/sound_game.h"
#include "tests/support/wave_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<int64_t> g_heardAt{0};

void Capture(void*, const void* data, uint32_t bytes) {
    const int16_t* s = static_cast<const int16_t*>(data);
    for (uint32_t i = 0; i < bytes / 2; ++i)
        if (s[i] != 0) {
            int64_t expected = 0;
            g_heardAt.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
            return;
        }
}

void BM_OrderToSound(benchmark::State& state) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundUseTestDevice(nullptr);
    if (!InitialDirectSound(0)) {
        state.SkipWithError("no sound device");
        return;
    }
    g_lpDirectSound = GetDirectSound();
    std::vector<double> ms;
    {
        SoundGame game({"a.wav"});
        game.tree().Write("a.wav", wavewriter::Pcm16(44100, 1, std::vector<int16_t>(2205, 3000)));
        PreloadSound(0);
        SoundSetCaptureHook(Capture, nullptr);
        const double buffer = 512.0 / 44100 * 1000;
        uint32_t r = 7;
        for (auto _ : state) {
            ms.clear();
            for (int i = 0; i < 200; ++i) {
                const Clock::time_point frame = Clock::now();
                r = r * 1103515245u + 12345u;
                std::this_thread::sleep_for(std::chrono::microseconds((r >> 8) % 16000));
                g_heardAt = 0;
                const SNDCHNL_PLAYODR o = SoundOrder(0, SNDSET_WAVE, 0);
                const Clock::time_point t0 = Clock::now();
                orderPlaySound(GetSoundChannel(1), &o, nullptr);
                // The next frame's tick carries it out.
                std::this_thread::sleep_until(frame + std::chrono::microseconds(16667));
                SoundChannelUpdate();
                while (g_heardAt.load() == 0 && Clock::now() - t0 < std::chrono::milliseconds(500))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                const double d = std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(g_heardAt.load())) - t0).count();
                ms.push_back(d + buffer);
                SoundStop(GetSoundChannel(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        }
        SoundSetCaptureHook(nullptr, nullptr);
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
    }
    ReleaseDirectSound();
    g_lpDirectSound = nullptr;
}
BENCHMARK(BM_OrderToSound)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
