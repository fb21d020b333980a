// CD audio through libcdio: the drives, a disc's track table, and a track played from a reader
// thread into a streamed voice on the CD line. Tests put a cue/bin image behind a drive letter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int CD_MAX_TRACKS = 100;

struct CDTOC {
    int nTracks;                       // at most CD_MAX_TRACKS
    uint32_t adwStartLsn[CD_MAX_TRACKS + 1];  // tracks 1..n, then the lead-out
    uint8_t abyAudio[CD_MAX_TRACKS];   // 1 for an audio track
};

// The drives, lettered from 'D' in order.
struct CDDRIVE {
    char chLetter;
    std::string strDevice;  // a device, or a cue file for the image driver
    int bImage;
};
std::vector<CDDRIVE> CdGetDrives();
// Tests: replaces the drive list (an empty list restores the system's).
void CdTestSetDrives(const std::vector<CDDRIVE>& drives);

// Reads the table of the drive with the letter (0: the first drive). 1, or 0 without a disc.
int CdReadToc(char chLetter, CDTOC* lpToc);

struct CDPLAY;
// Plays from the sector on to dwEndLsn on its own reader thread; NULL when the drive cannot be
// opened or no voice can be made.
CDPLAY* CdPlayStart(char chLetter, uint32_t dwStartLsn, uint32_t dwEndLsn);
// Stops the reader (within one read of a few sectors), joins it and frees the voice.
void CdPlayStop(CDPLAY* lpPlay);
