/*
 * Builds MIDI files as byte strings from the inside out: events are joined with their delta times
 * into tracks, tracks into a file, and a file may be wrapped in RIFF. MIDI numbers are written
 * high byte first and RIFF sizes low byte first, hence the two sets of helpers.
 */
#include "tests/support/midi_writer.h"

namespace midiwriter {

namespace {
std::string Be32(uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Be16(uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
}  // namespace

// Puts the lowest 7 bits last and sets the top bit on each byte before it: 480 becomes 83 60. Zero
// still gives one byte.
std::string Vlq(uint32_t v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return out;
}

std::string Tempo(uint32_t t) {
    // The value is microseconds per quarter in 24 bits, so 500000 becomes 07 A1 20; higher bits
    // are dropped.
    return std::string("\xFF\x51\x03", 3) + std::string{static_cast<char>(t >> 16), static_cast<char>(t >> 8), static_cast<char>(t)};
}
// The explicit length keeps the zero byte, at which a plain C string would end.
std::string EndOfTrack() { return std::string("\xFF\x2F\x00", 3); }
std::string NoteOn(int ch, int key, int vel) {
    return std::string{static_cast<char>(0x90 | ch), static_cast<char>(key), static_cast<char>(vel)};
}
std::string NoteOff(int ch, int key) { return std::string{static_cast<char>(0x80 | ch), static_cast<char>(key), 0}; }

std::string Track(const std::vector<Ev>& events, bool bEnd) {
    std::string body;
    for (const Ev& e : events) body += Vlq(e.delta) + e.bytes;
    if (bEnd) body += Vlq(0) + EndOfTrack();
    return "MTrk" + Be32(static_cast<uint32_t>(body.size())) + body;
}

std::string File(uint16_t wFormat, uint16_t wDivision, const std::vector<std::string>& tracks) {
    std::string f = "MThd" + Be32(6) + Be16(wFormat) + Be16(static_cast<uint16_t>(tracks.size())) + Be16(wDivision);
    for (const std::string& t : tracks) f += t;
    return f;
}

std::string Rmid(const std::string& smf) {
    std::string data = "data" + Le32(static_cast<uint32_t>(smf.size())) + smf;
    // RIFF chunks are padded to an even size. The pad is left out of the data size but counted in
    // the outer one: 21 bytes give 21 and 34.
    if (smf.size() & 1) data += '\0';
    return "RIFF" + Le32(static_cast<uint32_t>(4 + data.size())) + "RMID" + data;
}

std::string SixSeconds(uint16_t wFormat) {
    // Absolute ticks, then deltas.
    struct At {
        uint32_t tick;
        std::string bytes;
    };
    // Four quarters at half a second and four at one second make the 6 seconds; the change falls
    // at 4 * 480 = 1920.
    std::vector<At> notes, tempo = {{0, Tempo(500000)}, {1920, Tempo(1000000)}};
    for (uint32_t q = 0; q < 8; ++q) {
        notes.push_back({480 * q, NoteOn(0, static_cast<int>(60 + q), 100)});
        notes.push_back({480 * q + 240, NoteOff(0, static_cast<int>(60 + q))});
    }
    auto track = [](std::vector<At> list, uint32_t end) {
        std::vector<Ev> ev;
        uint32_t last = 0;
        for (const At& a : list) {
            // Ticks must not fall, or the unsigned difference wraps to a huge delta.
            ev.push_back({a.tick - last, a.bytes});
            last = a.tick;
        }
        // The end event carries the time left after the last event, so Track is told not to add
        // its own at delta 0.
        ev.push_back({end - last, EndOfTrack()});
        return Track(ev, false);
    };
    if (wFormat == 0) {
        std::vector<At> all = notes;
        // The first 8 events are the four notes before tick 1920. This insertion must come before
        // the one at the front, which would shift index 8 to before the note-off at 1680.
        all.insert(all.begin() + 8, tempo[1]);
        all.insert(all.begin(), tempo[0]);
        return File(0, 480, {track(all, 3840)});
    }
    return File(1, 480, {track(tempo, 1920), track(notes, 3840)});
}

}  // namespace midiwriter
