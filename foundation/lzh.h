// The LZH block codec: every packed piece of data of the game file, the save file, QGS pictures and
// the built-in icon sheets is one LZHBLOCK (u32 header, then the payload).
//   header bit 31 set:   the payload is the data itself, its length in bits 0-30 (a stored block);
//   header bit 31 clear: the header is the unpacked length, the payload the LZHUF-coded data of the
//                        byte-run stage (a packed block).
// All state lives in a per-call context, so several threads may pack and unpack at once.
#pragma once

#include <cstdint>

// Failure value of LzhDecodeBlock; no real length has bit 31 set.
inline constexpr uint32_t LZH_DECODE_FAILED = 0xFFFFFFFFu;

// Packs dwLength bytes of lpSource into lpBlock, which has room for dwLength + 4 bytes.
// Returns the block size (4 + payload). Data that would not shrink is stored as it is; 0 bytes
// give the stored block 00 00 00 80. A length of 2^31 or more fits no block header: the result
// is 0 and nothing is written.
uint32_t LzhEncodeBlock(const uint8_t* lpSource, uint8_t* lpBlock, uint32_t dwLength);

// Unpacks the block of dwBlockSize bytes at lpBlock into lpDest, which holds dwCapacity bytes.
// Returns the unpacked length, or LZH_DECODE_FAILED for a damaged or oversized block: a block
// size below 4, a stored length past the block or above the capacity, a packed header above the
// capacity, a stream that needs a bit past the block before the unpacked length is reached, or a
// run length of more than five groups. Nothing is read past the block nor written past the
// unpacked length.
uint32_t LzhDecodeBlock(const uint8_t* lpBlock, uint32_t dwBlockSize, uint8_t* lpDest, uint32_t dwCapacity);
