// Stored form of a buffer (VBUFSTREAM): a 16-byte little-endian description, then, when the used
// length is not 0, the u32 block size B and an LZH block of B bytes that unpacks to the used bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/buffer.h"

struct VBUFSTREAM {
    uint32_t dwUsed;
    uint32_t dwCount;
    uint32_t dwItemSize;
    uint32_t dwFill;
};
static_assert(sizeof(VBUFSTREAM) == 16, "stored description of a buffer");

// Writes the buffer's stream at the file's position. Returns 1 when every byte was written.
int WriteBuffer(const VBUFFER* lpBuffer, FILE* fp);

// Reads one stream at the file's position into the buffer. Returns 1 when it was read whole and
// valid, 0 for a short read or a broken stream; the caller reports the broken file.
int ReadBuffer(VBUFFER* lpBuffer, FILE* fp);
