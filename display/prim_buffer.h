// Linear allocation blocks: the frame's primitive memory (grows, never moves), the close-up
// registry, and fixed pools such as the action records.
#pragma once

#include <cstdint>

struct PRIMBUFFER {
    uint8_t* lpMemory;  // NULL when there is none
    uint32_t dwSize;    // committed bytes
    uint32_t dwUsed;
    uint32_t dwReserved;  // address space held for growth (0 for a fixed block)
};

inline constexpr uint32_t PRIMBUFFER_INITIAL = 0x200000;
// Address space a growing block may take; a request beyond it fails like a failed commit.
inline constexpr uint32_t PRIMBUFFER_RESERVE = 0x40000000;

extern PRIMBUFFER g_PrimBuffer;
// The per-game blocks beside it: a 256-byte scratch block and the close-up store (growing).
inline constexpr uint32_t SCRATCHBLOCK_SIZE = 256;
inline constexpr uint32_t CLOSEUPSTORE_INITIAL = 0x56000;
extern PRIMBUFFER g_ScratchBlock;
extern PRIMBUFFER g_CloseupStore;

// Creates a growing block: reserves PRIMBUFFER_RESERVE bytes and commits size. 1 on success.
int CreatePrimBuffer(PRIMBUFFER* lpBlock, uint32_t dwSize);
// Creates a fixed block of exactly size bytes (no growth).
int CreateFixedPrimBuffer(PRIMBUFFER* lpBlock, uint32_t dwSize);
void FreePrimBuffer(PRIMBUFFER* lpBlock);
// Bytes at the end of a growing block; doubles the committed size in place as often as needed.
// NULL (with the error reported) when memory cannot be committed.
void* AllocPrim(PRIMBUFFER* lpBlock, uint32_t dwBytes);
// Bytes at the end of a fixed block. When it is full, error 162 is reported and a scratch record
// outside every block is handed out (never linked, never in a block); NULL beyond the scratch size.
void* AllocPoolRecord(PRIMBUFFER* lpBlock, uint32_t dwBytes);
void ResetPrimBuffer(PRIMBUFFER* lpBlock);
// 1 when the address lies inside the block's used bytes.
int IsInPrimBuffer(const PRIMBUFFER* lpBlock, const void* lpAddress);
