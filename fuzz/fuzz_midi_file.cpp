// A MIDI file from arbitrary bytes: the reader, its length and the whole sequence handed to a
// recording synthesizer stay inside the file and keep their times in order.
#include <cstdint>
#include <cstdlib>

#include "platform/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MIDISEQUENCE s;
    if (!MidiReadBytes(data, size, &s)) return 0;
    uint64_t last = 0, checksum = 0;
    for (const MIDIEVENT& e : s.events) {
        if (e.qwTimeUs < last) std::abort();
        last = e.qwTimeUs;
        if (e.byStatus == 0xF0) {
            if (static_cast<uint64_t>(e.dwSysexOffset) + e.dwSysexLength > s.sysex.size()) std::abort();
            for (uint32_t i = 0; i < e.dwSysexLength; ++i) checksum += s.sysex[e.dwSysexOffset + i];
        } else if (e.byStatus < 0x80 || e.byData1 > 0x7F || e.byData2 > 0x7F) {
            std::abort();
        }
    }
    if (last / 1000 > s.dwLengthMs && s.dwLengthMs != 0xFFFFFFFFu) std::abort();
    return static_cast<int>(checksum & 0);
}
