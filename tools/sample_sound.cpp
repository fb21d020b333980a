// The sample game's sound: title music (a looping two-track MIDI file) and two system sounds, one
// PCM and one IMA ADPCM, written beside the game; the start event plays the music with a fade-in,
// a sound effect, and fades the music out again.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/records.h"
#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"
#include "tests/support/midi_writer.h"
#include "tests/support/wave_writer.h"

#include <filesystem>
#include <fstream>

namespace {

void WriteFile(const std::string& folder, const std::string& rel, const std::string& bytes) {
    const std::filesystem::path p = std::filesystem::path(folder) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 8 bars at 120 bpm: a melody on a piano and a bass line, 480 ticks a quarter.
std::string TitleMusic() {
    using namespace midiwriter;
    const int melody[32] = {72, 74, 76, 77, 79, 77, 76, 74, 72, 76, 79, 84, 83, 79, 76, 74,
                            72, 74, 76, 72, 77, 76, 74, 71, 72, 76, 79, 76, 74, 71, 67, 72};
    const int bass[8] = {48, 53, 55, 48, 45, 53, 55, 48};
    std::vector<Ev> m = {{0, Tempo(500000)}, {0, std::string("\xC0\x00", 2)}};
    for (int i = 0; i < 32; ++i) {
        m.push_back({i ? 60u : 0u, NoteOn(0, melody[i], 96)});
        m.push_back({420, NoteOff(0, melody[i])});
    }
    std::vector<Ev> b = {{0, std::string("\xC1\x20", 2)}};
    for (int i = 0; i < 8; ++i) {
        b.push_back({i ? 120u : 0u, NoteOn(1, bass[i], 90)});
        b.push_back({1800, NoteOff(1, bass[i])});
    }
    m.push_back({60, std::string()});
    b.push_back({120, std::string()});
    return File(1, 480, {Track(m), Track(b)});
}

std::string Select() { return wavewriter::Pcm16(22050, 1, wavewriter::Sine(880, 22050, 3308, 9000)); }

std::string Decide() {
    std::vector<int16_t> s(6615);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / 22050;
        const double env = std::exp(-t * 8);
        const double v = (i < s.size() / 2 ? std::sin(2 * M_PI * 1320 * t) : std::sin(2 * M_PI * 1760 * t)) * env;
        s[i] = static_cast<int16_t>(std::lround(10000 * v));
    }
    return wavewriter::ImaAdpcm(22050, s, 256);
}

gamefile::Bytes OrderBytes(int32_t nSound, uint16_t wKind, uint16_t wFlags, uint8_t byVolume) {
    SNDCHNL_PLAYODR o{};
    o.nSound = nSound;
    o.wKind = wKind;
    o.wFlags = wFlags;
    o.bySpeed = 100;
    o.byVolume = byVolume;
    gamefile::Bytes b(sizeof o);
    std::memcpy(b.data(), &o, sizeof o);
    return b;
}

gamefile::Command SoundCommand(uint16_t wCode, int32_t nSound, uint16_t wKind, uint16_t wFlags, uint32_t dwChannel,
                               uint16_t wFade) {
    gamefile::Command c;
    c.code = wCode;
    const gamefile::Bytes o = OrderBytes(nSound, wKind, wFlags, 100);
    for (size_t i = 0; i < o.size(); ++i) c.U8(4 + i, o[i]);
    c.U32(20, dwChannel);
    c.U16(30, wFade);
    return c;
}

}  // namespace

// Adds the sound files (file-name numbers from the end of names), the system sounds, the title
// music and the start event's sound commands.
void AddSampleSound(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                    const std::string& folder) {
    const int32_t nMusic = static_cast<int32_t>(names.size());
    names.push_back("Bgm\\title.mid");
    names.push_back("Se\\select.wav");
    names.push_back("Se\\decide.wav");
    WriteFile(folder, "Bgm/title.mid", TitleMusic());
    WriteFile(folder, "Se/select.wav", Select());
    WriteFile(folder, "Se/decide.wav", Decide());
    // System sounds 0 (a selection moves) and 1 (a decision); the title screen's own music.
    b.Sys().patches.push_back({584, OrderBytes(nMusic + 1, 2, 0, 100)});
    b.Sys().patches.push_back({584 + 16, OrderBytes(nMusic + 2, 2, 0, 100)});
    b.Sys().patches.push_back({832, OrderBytes(nMusic, 3, 1, 100)});
    // Music with a fade-in of 60 frames (the event waits for it), a sound effect, the same music
    // ordered again as a four-second wait, then a fade-out.
    start.commands.push_back(SoundCommand(0x1900, nMusic, 3, 1, 0, 60));
    start.commands.push_back(SoundCommand(0x1910, nMusic + 1, 2, 0, 1, 0x8000));
    start.commands.push_back(SoundCommand(0x1900, nMusic, 3, 1, 0, 240));
    gamefile::Command stop;
    stop.code = 0x1911;
    stop.U32(4, 0);
    stop.U16(14, 60);
    start.commands.push_back(stop);
}
