// Standard MIDI Files for the tests: tracks of events with delta times, the header, tempo and end
// events, and the RIFF "RMID" wrapper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace midiwriter {

struct Ev {
    uint32_t delta;
    std::string bytes;  // the event after its delta time
};

std::string Vlq(uint32_t v);
std::string Tempo(uint32_t dwMicrosecondsPerQuarter);
std::string EndOfTrack();
std::string NoteOn(int ch, int key, int vel);
std::string NoteOff(int ch, int key);
// A track chunk; the end event is added unless bEnd is false.
std::string Track(const std::vector<Ev>& events, bool bEnd = true);
std::string File(uint16_t wFormat, uint16_t wDivision, const std::vector<std::string>& tracks);
std::string Rmid(const std::string& smf);

// The tests' usual piece: 480 ticks a quarter, 4 quarters at 120 bpm then 4 at 60 (6 s), a note each
// quarter; with two tracks the tempo lies in track 0.
std::string SixSeconds(uint16_t wFormat);

}  // namespace midiwriter
