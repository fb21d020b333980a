// RIFF files: chunks found and entered by their four-character codes, read and seek. A file is read
// through the one host-path mapping (regular files only), or from memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct RIFFFILE;

struct MMCKINFO {
    uint32_t ckid;          // the chunk's code
    uint32_t cksize;        // its data size
    uint32_t fccType;       // the form type of a RIFF or LIST chunk
    uint32_t dwDataOffset;  // where its data starts in the file
    uint32_t dwFlags;
};

inline constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

inline constexpr uint32_t MMIOERR_CANNOTREAD = 259;
inline constexpr uint32_t MMIOERR_CANNOTSEEK = 261;
inline constexpr uint32_t MMIOERR_CHUNKNOTFOUND = 265;

enum {
    RIFF_DESCEND_FIRST = 0,     // the chunk at the current position
    RIFF_DESCEND_FINDCHUNK = 1, // the first chunk of that code inside the parent
    RIFF_DESCEND_FINDRIFF = 2,  // the first "RIFF" chunk of that form type
};

// Opens an internal path for reading (through MapOpenFile), or NULL.
RIFFFILE* RiffOpenFile(const char* lpszPath);
// Reads from memory that outlives the file (fuzzing, tests).
RIFFFILE* RiffOpenMemory(const void* lpData, size_t size);
void RiffClose(RIFFFILE* lpFile);

// Enters a chunk: with FINDCHUNK or FINDRIFF the one whose code (or form type) is in lpck on entry.
// Sizes are checked against the end of the parent and of the file; a chunk that runs past them ends
// the search. 0, or MMIOERR_CHUNKNOTFOUND.
uint32_t RiffDescend(RIFFFILE* lpFile, MMCKINFO* lpck, const MMCKINFO* lpParent, int nHow);
// Moves to the chunk's end and its pad byte. 0, or MMIOERR_CANNOTSEEK.
uint32_t RiffAscend(RIFFFILE* lpFile, const MMCKINFO* lpck);
// Reads up to n bytes at the position; the bytes read (fewer at the end of the file).
size_t RiffRead(RIFFFILE* lpFile, void* lpBuffer, size_t n);
// Moves to an absolute offset (at most the file's size). 1, or 0.
int RiffSeek(RIFFFILE* lpFile, uint64_t qwOffset);
uint64_t RiffTell(const RIFFFILE* lpFile);
uint64_t RiffSize(const RIFFFILE* lpFile);
