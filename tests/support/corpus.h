// Sample data for the codec and buffer tests, fuzz seeds and benchmarks. The game-block-like items
// come from fixed seeds and are the same on every run; the text and picture items are read from
// Debian packages and come back empty, with a message on stderr, when the package is absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CORPUSITEM {
    std::string strName;
    std::vector<uint8_t> data;  // the used bytes of the buffer
    uint32_t dwItemSize;        // as the buffer would hold it: 0 for string-like blocks
    uint32_t dwCount;
};

// Small deterministic generator, so that items and seeds never depend on the library's generator.
struct CORPUSRANDOM {
    uint64_t qwState;
    explicit CORPUSRANDOM(uint64_t seed) : qwState(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        qwState ^= qwState << 13;
        qwState ^= qwState >> 7;
        qwState ^= qwState << 17;
        return static_cast<uint32_t>(qwState >> 16);
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Game-block-like items (always available).
CORPUSITEM CorpusEventCommands();  // event records holding CMDHEAD command streams
CORPUSITEM CorpusStringBlock();    // STRINGITEMs of CP936 texts
CORPUSITEM CorpusScreenStates();   // 256 SCRN_STATE records of 1456 bytes, mostly zero
CORPUSITEM CorpusLinkBuffer();     // link buffer: 192 chain heads and chained slots
CORPUSITEM CorpusValueItems();     // a value item of 3400 variables
std::vector<CORPUSITEM> CorpusGameBlocks();  // the five above

std::vector<uint8_t> CorpusRandomBytes(uint32_t dwLength, uint32_t dwSeed);
// CP936 sentences built from a fixed word list, about dwLength bytes.
std::vector<uint8_t> CorpusCp936Text(uint32_t dwLength, uint32_t dwSeed);

// Package items; empty when absent.
std::vector<uint8_t> CorpusChineseProse();  // fortunes-zh "chinese", converted to CP936 (unmappable dropped)
std::vector<uint8_t> CorpusEnglishText();   // the GPL-3 licence text
// The grub-4x3.png backgrounds of desktop-base as 640x480 24-bit pixel blocks (B, G, R rows,
// stride 1920), one per theme that has a truecolour picture, named "bg24-<theme>".
std::vector<CORPUSITEM> CorpusBackgrounds24();
// One palettised 640x480 background as 8-bit indices, row by row.
std::vector<uint8_t> CorpusBackground8();

// Every item: the game blocks, the texts, the pictures and 1 MiB of random bytes. Absent
// packages are skipped with a message.
std::vector<CORPUSITEM> CorpusAll();
