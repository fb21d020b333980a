// The software mixer's cost: CPU time per second of audio for 100 looping voices of mixed formats
// at 44.1 kHz stereo in passes of 512 frames. Yardsticks in the same run: the audio's own duration
// ("share" is CPU time / duration; the target is under 2 %) and a plain sum of 100 16-bit streams at
// the device rate with one gain each. FluidSynth rendering the sample game's music is reported
// beside it, without a target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/midi_file.h"
#include "platform/midi_synth.h"
#include "platform/sound_device.h"

namespace {

constexpr uint32_t kRate = 44100, kPass = 512;

int AcceptAll(const WAVEFORMATEX*) { return 1; }

struct Rng {
    uint32_t s = 1;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
};

int MakeVoice(uint32_t rate, uint16_t channels, uint16_t bits, Rng& r) {
    const WAVEFORMATEX f = MakePcmFormat(rate, channels, bits);
    const uint32_t bytes = rate * f.nBlockAlign;  // one second
    const int v = VoiceCreate(&f, bytes);
    void* p = nullptr;
    uint32_t n = 0;
    VoiceLock(v, 0, 0, &p, &n, nullptr, nullptr, 1);
    for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(r.Next() >> 24);
    VoiceUnlock(v);
    VoiceSetVolume(v, -static_cast<int32_t>(r.Next() % 3000));
    VoiceSetPan(v, static_cast<int32_t>(r.Next() % 4001) - 2000);
    VoicePlay(v, 1);
    return v;
}

void BM_Mix100Voices(benchmark::State& state) {
    SoundUseTestDevice(AcceptAll);
    SoundDeviceOpenDefault();
    Rng r;
    std::vector<int> voices;
    for (int i = 0; i < 40; ++i) voices.push_back(MakeVoice(44100, 2, 16, r));
    for (int i = 0; i < 30; ++i) voices.push_back(MakeVoice(22050, 1, 16, r));
    for (int i = 0; i < 20; ++i) voices.push_back(MakeVoice(11025, 1, 8, r));
    for (int i = 0; i < 10; ++i) {
        const int v = MakeVoice(22050, 1, 16, r);
        VoiceSetFrequency(v, 22050 * 3 / 2);
        voices.push_back(v);
    }
    std::vector<int16_t> out(2 * kPass);
    for (auto _ : state) {
        for (uint32_t f = 0; f < kRate; f += kPass) SoundMixRender(out.data(), kPass);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["share"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SoundDeviceStop();
    SoundUseTestDevice(nullptr);
}
BENCHMARK(BM_Mix100Voices)->Unit(benchmark::kMillisecond);

// The plain reference: 100 16-bit streams at the device rate summed with one gain each.
void BM_ReferenceSum100Streams(benchmark::State& state) {
    Rng r;
    std::vector<std::vector<int16_t>> streams(100, std::vector<int16_t>(2 * kRate));
    for (auto& s : streams)
        for (int16_t& v : s) v = static_cast<int16_t>(r.Next() >> 16);
    std::vector<float> gain(100);
    for (float& g : gain) g = static_cast<float>(r.Next() % 1000) / 1000.0f;
    std::vector<float> mix(2 * kPass);
    std::vector<int16_t> out(2 * kPass);
    for (auto _ : state) {
        for (uint32_t f = 0; f < kRate; f += kPass) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            const uint32_t at = f % (kRate - kPass);
            for (size_t s = 0; s < streams.size(); ++s) {
                const int16_t* src = streams[s].data() + 2 * at;
                for (uint32_t i = 0; i < 2 * kPass; ++i) mix[i] += src[i] * gain[s];
            }
            for (uint32_t i = 0; i < 2 * kPass; ++i) out[i] = static_cast<int16_t>(std::lrint(std::fmax(-32768.f, std::fmin(32767.f, mix[i]))));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["share"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReferenceSum100Streams)->Unit(benchmark::kMillisecond);

// FluidSynth with the installed SoundFont on the sample game's title music, one second of audio.
void BM_FluidSynthSampleMusic(benchmark::State& state) {
    SoundUseTestDevice(AcceptAll);
    SoundDeviceOpenDefault();
    MIDISEQUENCE* s = new MIDISEQUENCE;
    // The sample game lies beside the build folder's parent: build/../samples.
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    path = path.substr(0, path.rfind('/'));
    path = path.substr(0, path.rfind('/')) + "/samples/Bgm/title.mid";
    if (!MidiSynthLoad()) {
        delete s;
        state.SkipWithError("no SoundFont");
        return;
    }
    FILE* fp = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (fp) {
        int c;
        while ((c = std::fgetc(fp)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(fp);
    }
    if (!MidiReadBytes(bytes.data(), bytes.size(), s)) {
        delete s;
        state.SkipWithError("the sample's music is missing");
        return;
    }
    const uint32_t id = MidiSynthOpen(s);
    std::vector<int16_t> out(2 * kPass);
    for (auto _ : state) {
        MidiSynthPlay(id, 0);
        for (uint32_t f = 0; f < kRate; f += kPass) SoundMixRender(out.data(), kPass);
        MidiSynthStop(id);
    }
    state.counters["share"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    MidiSynthClose(id);
    SoundDeviceStop();
    MidiSynthRelease();
    SoundUseTestDevice(nullptr);
}
BENCHMARK(BM_FluidSynthSampleMusic)->Unit(benchmark::kMillisecond);

}  // namespace
