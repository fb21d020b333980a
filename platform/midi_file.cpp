/*
 * Decodes a Standard MIDI File held in memory into channel and system exclusive messages with
 * absolute times. MidiReadFile loads the bytes; MidiReadBytes unwraps a RIFF container, checks the
 * header and has ReadTrack turn each track chunk into raw events stamped in ticks. The events of
 * all tracks are then sorted together and walked once, since a tempo change in one track affects
 * the timing of the others. Sysex bodies share one byte array, and events refer to them by offset
 * and length.
 */
#include "platform/midi_file.h"

#include <algorithm>
#include <cstring>

#include "platform/riff_file.h"

namespace {

uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

struct RawEvent {
    uint64_t qwTick;
    uint32_t dwTrack;
    // Position within the track, the last part of the sort key. Skipped events leave gaps, which
    // do no harm because only the order counts.
    uint32_t dwOrder;
    uint8_t byKind;  // 0 channel, 1 sysex, 2 tempo, 3 track end
    uint8_t byStatus, byData1, byData2;
    uint32_t dwValue;  // tempo; sysex offset
    uint32_t dwLength; // sysex length
};

// A variable-length number of at most 4 bytes inside [p, end); 0 when it cannot be read.
int ReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t* lpValue) {
    // Seven bits per byte, with the high bit set on all but the last: 0x81 0x48 gives 1 * 128 + 72
    // = 200. Four bytes hold at most 0x0FFFFFFF.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return 0;
        const uint8_t b = *p++;
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *lpValue = v;
            return 1;
        }
    }
    return 0;
}

void ReadTrack(const uint8_t* p, const uint8_t* end, uint32_t dwTrack, std::vector<RawEvent>& out,
               std::vector<uint8_t>& sysex) {
    // Delta times add up to an absolute tick. A break at unreadable data keeps the events read so
    // far and still reaches the end event added after the loop.
    uint64_t qwTick = 0;
    // Status of the last channel message, reused when the next event starts with a data byte. Meta
    // and sysex events leave it unchanged.
    uint8_t byRunning = 0;
    uint32_t dwOrder = 0;
    while (p < end) {
        uint32_t dwDelta = 0;
        if (!ReadVarLen(p, end, &dwDelta) || p >= end) break;
        qwTick += dwDelta;
        uint8_t b = *p;
        RawEvent e{qwTick, dwTrack, dwOrder++, 0, 0, 0, 0, 0, 0};
        if (b == 0xFF) {
            if (end - p < 2) break;
            const uint8_t byType = p[1];
            p += 2;
            uint32_t dwLen = 0;
            // Compared with the bytes left, so a false length cannot move p past end.
            if (!ReadVarLen(p, end, &dwLen) || dwLen > static_cast<size_t>(end - p)) break;
            if (byType == 0x51 && dwLen == 3) {
                e.byKind = 2;
                e.dwValue = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
                out.push_back(e);
            } else if (byType == 0x2F) {
                e.byKind = 3;
                out.push_back(e);
                return;
            }
            p += dwLen;
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            ++p;
            uint32_t dwLen = 0;
            if (!ReadVarLen(p, end, &dwLen) || dwLen > static_cast<size_t>(end - p)) break;
            uint32_t dwBody = dwLen;
            // The closing F7 is counted in the length but not stored: F0 05 7E 7F 09 01 F7 stores
            // the four bytes from 7E to 01.
            if (dwBody && p[dwBody - 1] == 0xF7) --dwBody;
            // Packets that start with F7 are stepped over without making an event.
            if (b == 0xF0 && dwBody) {
                e.byKind = 1;
                e.byStatus = 0xF0;
                e.dwValue = static_cast<uint32_t>(sysex.size());
                e.dwLength = dwBody;
                sysex.insert(sysex.end(), p, p + dwBody);
                out.push_back(e);
            }
            p += dwLen;
            continue;
        }
        if (b >= 0xF1) break;  // no other system message belongs in a file
        if (b & 0x80) {
            byRunning = b;
            ++p;
        } else if (!byRunning) {
            break;  // running status without a status
        }
        const uint8_t hi = byRunning & 0xF0;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        const int nData = (hi == 0xC0 || hi == 0xD0) ? 1 : 2;
        if (end - p < nData || (p[0] & 0x80) || (nData == 2 && (p[1] & 0x80))) break;
        e.byStatus = byRunning;
        e.byData1 = p[0];
        e.byData2 = nData == 2 ? p[1] : 0;
        p += nData;
        out.push_back(e);
    }
    // A track without its end event ends after its last event.
    RawEvent e{qwTick, dwTrack, dwOrder, 3, 0, 0, 0, 0, 0};
    out.push_back(e);
}

}  // namespace

int MidiReadBytes(const uint8_t* lpData, size_t size, MIDISEQUENCE* lpSequence) {
    if (!lpData || !lpSequence) return 0;
    *lpSequence = MIDISEQUENCE{};
    const uint8_t* p = lpData;
    const uint8_t* end = lpData + size;
    // The "data" chunk of a RIFF "RMID" file holds the standard file.
    if (size >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "RMID", 4) == 0) {
        // The RIFF reader only locates the chunk; parsing goes on in the caller's buffer, so f can
        // be closed before that.
        RIFFFILE* f = RiffOpenMemory(lpData, size);
        MMCKINFO riff{}, data{};
        const int bFound = RiffDescend(f, &riff, nullptr, RIFF_DESCEND_FIRST) == 0 &&
                           (data.ckid = MakeFourCC('d', 'a', 't', 'a'), RiffDescend(f, &data, &riff, RIFF_DESCEND_FINDCHUNK) == 0);
        RiffClose(f);
        if (!bFound) return 0;
        p = lpData + data.dwDataOffset;
        // A chunk size that runs past the buffer is cut at the buffer's end.
        const uint64_t qwEnd = std::min<uint64_t>(static_cast<uint64_t>(data.dwDataOffset) + data.cksize, size);
        end = lpData + qwEnd;
    }
    if (end - p < 14 || std::memcmp(p, "MThd", 4) != 0) return 0;
    const uint32_t dwHeader = Be32(p + 4);
    // Six header bytes are used; a longer header is accepted and its extra bytes are skipped.
    if (dwHeader < 6 || dwHeader > static_cast<size_t>(end - p - 8)) return 0;
    const uint16_t wFormat = Be16(p + 8), wTracks = Be16(p + 10), wDivision = Be16(p + 12);
    if (wFormat > 1 || wTracks == 0 || wDivision == 0) return 0;
    // Microseconds per tick as a fraction: SMPTE timing is fixed, quarter-note timing follows tempo.
    // SMPTE: ticks per second as num / den (29 stands for 29.97 frames).
    uint64_t qwSmpteNum = 0, qwSmpteDen = 1;
    if (wDivision & 0x8000) {
        // The high byte is the negative frame rate: 0xE728 means 25 frames of 40 ticks, so 1000
        // ticks per second.
        const int fps = -static_cast<int8_t>(wDivision >> 8);
        const uint32_t tpf = wDivision & 0xFF;
        if (fps <= 0 || tpf == 0) return 0;
        qwSmpteNum = fps == 29 ? 2997ull * tpf : static_cast<uint64_t>(fps) * tpf;
        qwSmpteDen = fps == 29 ? 100 : 1;
    }
    p += 8 + dwHeader;
    std::vector<RawEvent> raw;
    uint32_t dwTrack = 0;
    // Only MTrk chunks count as tracks; others are stepped over. Fewer tracks than the header
    // announces are accepted as long as there is one.
    while (dwTrack < wTracks && end - p >= 8) {
        const uint32_t dwLen = Be32(p + 4);
        if (dwLen > static_cast<size_t>(end - p - 8)) return 0;
        if (std::memcmp(p, "MTrk", 4) == 0) ReadTrack(p + 8, p + 8 + dwLen, dwTrack++, raw, lpSequence->sysex);
        p += 8 + dwLen;
    }
    if (dwTrack == 0) return 0;
    std::stable_sort(raw.begin(), raw.end(), [](const RawEvent& a, const RawEvent& b) {
        if (a.qwTick != b.qwTick) return a.qwTick < b.qwTick;
        if (a.dwTrack != b.dwTrack) return a.dwTrack < b.dwTrack;
        return a.dwOrder < b.dwOrder;
    });
    // The tempo map: microseconds at each tick, in 128 bits.
    unsigned __int128 qqUs = 0;
    uint64_t qwLastTick = 0;
    uint32_t dwTempo = 500000;
    uint64_t qwEndUs = 0;
    for (const RawEvent& e : raw) {
        // The gap is timed with the tempo in force before this event, so a tempo change acts from
        // its own tick on. At 500000 microseconds per quarter and 480 ticks, a gap of 240 adds
        // 250000.
        const uint64_t dt = e.qwTick - qwLastTick;
        if (qwSmpteNum) qqUs += static_cast<unsigned __int128>(dt) * 1000000u * qwSmpteDen / qwSmpteNum;
        else qqUs += static_cast<unsigned __int128>(dt) * dwTempo / wDivision;
        qwLastTick = e.qwTick;
        const uint64_t qwUs = qqUs > 0xFFFFFFFFFFFFFFFFull ? 0xFFFFFFFFFFFFFFFFull : static_cast<uint64_t>(qqUs);
        if (e.byKind == 2) dwTempo = e.dwValue ? e.dwValue : 1;
        if (e.byKind == 3) qwEndUs = std::max(qwEndUs, qwUs);
        if (e.byKind == 0 || e.byKind == 1)
            lpSequence->events.push_back(MIDIEVENT{qwUs, e.byStatus, e.byData1, e.byData2, e.dwValue, e.dwLength});
    }
    const uint64_t qwMs = qwEndUs / 1000;
    lpSequence->dwLengthMs = qwMs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(qwMs);
    return 1;
}

int MidiReadFile(const char* lpszPath, MIDISEQUENCE* lpSequence) {
    RIFFFILE* f = RiffOpenFile(lpszPath);
    if (!f) return 0;
    // A MIDI file is small; anything beyond 16 MB is not one.
    const uint64_t qwSize = RiffSize(f);
    if (qwSize > (16u << 20)) {
        RiffClose(f);
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(qwSize));
    const size_t got = qwSize ? RiffRead(f, bytes.data(), bytes.size()) : 0;
    RiffClose(f);
    // A short read fails here instead of leaving zero bytes at the end to be parsed.
    if (got != bytes.size()) return 0;
    return MidiReadBytes(bytes.data(), bytes.size(), lpSequence);
}
