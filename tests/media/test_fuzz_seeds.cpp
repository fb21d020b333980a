// The seeds of the sound fuzz targets are written by the tests' builders; this keeps the committed
// seeds equal to what the builders make (PLAYER_WRITE_SEEDS=1 rewrites them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/midi_writer.h"
#include "tests/support/wave_writer.h"

namespace {

using namespace wavewriter;

// Points into the source tree, so a rewriting run changes the committed seeds themselves.
std::filesystem::path CorpusDir(const std::string& target) {
    return std::filesystem::path(PLAYER_SOURCE_DIR) / "fuzz" / "corpus" / target;
}

void Keep(const std::filesystem::path& p, const std::string& bytes) {
    // Only the presence of the variable counts; any value, even 0, turns rewriting on.
    if (std::getenv("PLAYER_WRITE_SEEDS")) {
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before they are read back below. Binary mode keeps line-end bytes unchanged.
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(p, std::ios::binary);
    // A missing file reads as an empty string and so shows up as a difference. The extra
    // parentheses keep this from being parsed as a function declaration.
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, bytes) << p << " differs from the builder's output; PLAYER_WRITE_SEEDS=1 rewrites it";
}

TEST(SoundFuzzSeeds, WaveSeedsAreTheWriters) {
    const std::vector<int16_t> s = Sine(440, 8000, 1200, 9000);
    std::vector<uint8_t> b8(600);
    // Unsigned 8-bit samples rest at 128; these swing between 68 and 188.
    for (size_t i = 0; i < b8.size(); ++i) b8[i] = static_cast<uint8_t>(128 + 60 * std::sin(i * 0.3));
    // The extra format bytes of MS ADPCM: samples per block, then the number of coefficient pairs
    // that follow. A mono block of 256 bytes has a 7-byte header holding two samples, so it gives
    // 2 + (256 - 7) * 2 = 500.
    std::string ms = Le16(500) + Le16(7);
    for (auto [a, b] : std::vector<std::pair<int16_t, int16_t>>{{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}})
        ms += Le16(static_cast<uint16_t>(a)) + Le16(static_cast<uint16_t>(b));
    // Among the seeds are chunks of odd length (3 and 5 bytes) and a data size of 100000 that
    // reaches past the end of the file.
    const std::map<std::string, std::string> seeds = {
        {"pcm16.wav", Pcm16(8000, 1, s)},
        {"pcm8_odd_chunks.wav", Pcm8(8000, 1, b8, ChunksBefore(Chunk("JUNK", "abc"), Chunk("LIST", "INFOx")))},
        {"ima.wav", ImaAdpcm(8000, s, 64)},
        {"msadpcm.wav", Build(2, 1, 8000, 4096, 256, 4, ms, std::string(512, '\x01'))},
        {"alaw.wav", Build(6, 1, 8000, 8000, 1, 8, "", std::string(300, '\x55'))},
        {"gsm.wav", Build(0x31, 1, 8000, 1625, 65, 0, Le16(320), std::string(130, '\x21'))},
        {"data_past_end.wav", Pcm16(8000, 1, s, DataSize(100000))},
    };
    for (const auto& [name, bytes] : seeds) Keep(CorpusDir("fuzz_riff_wave") / name, bytes);
}

TEST(SoundFuzzSeeds, MidiSeedsAreTheWriters) {
    using namespace midiwriter;
    // The high byte is the negative frame rate and the low byte the ticks per frame. 25 * 40 gives
    // 1000 ticks a second, so the times below are milliseconds. The result is 0xE728; the cast to
    // a byte comes first so that no negative number is shifted.
    const uint16_t smpte = static_cast<uint16_t>((static_cast<uint8_t>(-25) << 8) | 40);
    // The event strings carry explicit lengths because a zero byte would otherwise end them. The
    // two-byte event has no status byte: it reuses the preceding note-on, and its velocity 0 ends
    // the note.
    const std::map<std::string, std::string> seeds = {
        {"format0.mid", SixSeconds(0)},
        {"format1.mid", SixSeconds(1)},
        {"rmid.rmi", Rmid(SixSeconds(1))},
        {"smpte_sysex.mid", File(0, smpte, {Track({{0, std::string("\xF0\x05\x7E\x7F\x09\x01\xF7", 7)},
                                                    {100, NoteOn(1, 64, 90)}, {0, std::string("\x40\x00", 2)},
                                                    {2400, std::string("\xB1\x07\x64", 3)}})})},
    };
    for (const auto& [name, bytes] : seeds) Keep(CorpusDir("fuzz_midi_file") / name, bytes);
}

}  // namespace
