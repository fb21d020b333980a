// Standard MIDI Files (format 0 and 1, ticks per quarter or SMPTE timing, also inside a RIFF "RMID"
// wrapper) read into one time-ordered sequence of events with their times in microseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MIDIEVENT {
    uint64_t qwTimeUs;
    uint8_t byStatus;  // a channel message's status, or 0xF0 for a system exclusive message
    uint8_t byData1;
    uint8_t byData2;
    uint32_t dwSysexOffset;  // into MIDISEQUENCE::sysex (the bytes between F0 and F7)
    uint32_t dwSysexLength;
};

struct MIDISEQUENCE {
    std::vector<MIDIEVENT> events;
    std::vector<uint8_t> sysex;
    uint32_t dwLengthMs = 0;  // to the last track's end, truncated; at most 0xFFFFFFFF
};

// Reads the bytes of a file. 1, or 0 for a file that is not a usable MIDI file (header or track chunk
// outside the file, no tracks, division 0, format 2). An event that cannot be read ends its track.
int MidiReadBytes(const uint8_t* lpData, size_t size, MIDISEQUENCE* lpSequence);
// Reads an internal path through the host-path mapping.
int MidiReadFile(const char* lpszPath, MIDISEQUENCE* lpSequence);
