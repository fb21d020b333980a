// Inner entry points of the block codec, for its tests: each stage alone, the LZHUF stage with
// another longest match, and a probe into the match search.
#pragma once

#include <cstdint>

// Failure value of the stage functions below (output larger than the room given).
inline constexpr uint32_t LZH_STAGE_OVERFLOW = 0xFFFFFFFFu;

// Byte-run stage alone. Both return the number of bytes written, or LZH_STAGE_OVERFLOW.
uint32_t LzhRunEncode(const uint8_t* lpSource, uint32_t dwLength, uint8_t* lpDest, uint32_t dwCapacity);
uint32_t LzhRunDecode(const uint8_t* lpSource, uint32_t dwLength, uint8_t* lpDest, uint32_t dwCapacity);

// Seen by the match search at every string it inserts into the trees. pfnBefore runs before the
// search, with the ring (4096 bytes and the first longest - 1 bytes again behind them) and each
// ring position's parent in the trees (LZH_NOT_IN_TREE when the position is in no tree);
// pfnAfter runs after it with the match length found (0 when below 3).
inline constexpr uint16_t LZH_NOT_IN_TREE = 4096;
struct LZHMATCHPROBE {
    void (*pfnBefore)(void* lpUser, uint32_t dwPos, const uint8_t* lpRing, const uint16_t* lpParent);
    void (*pfnAfter)(void* lpUser, uint32_t dwPos, uint32_t dwLength);
    void* lpUser;
};

// How the LZHUF stage runs for a test.
struct LZHSTAGEOPTIONS {
    uint32_t dwLongest;           // longest match: 64 (the block format) or 60
    int bRunStage;                // 1: the input goes through the byte-run stage first
    int bSharedCounts;            // 1: the search skips comparisons by the counts shared with the parent
    const LZHMATCHPROBE* lpProbe; // NULL for none
};

// Packs the input with the LZHUF stage; the ring is preset with spaces below 4096 - longest, where
// the first byte goes. Returns the payload size, or LZH_STAGE_OVERFLOW when it would exceed dwLimit.
uint32_t LzhStageEncode(const uint8_t* lpSource, uint32_t dwLength, uint8_t* lpDest, uint32_t dwLimit,
                        const LZHSTAGEOPTIONS& options);
