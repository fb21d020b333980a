// The layer blocks of a package item, read from its preloaded data or from its package file.
// Every read is bounded by the item's size and the file's length; what fails the checks ends the
// reading, keeping what was already handed out.
#pragma once

#include <cstdint>

#include "gamedata/package.h"

inline constexpr uint32_t CHR_POSITIONS = 64;  // drawing positions (the order nodes)

struct CHRITEMVISITOR {
    void* lpContext;
    // A layer block begins, to be drawn at the position (below 64); 0 ends the reading.
    int (*lpfnLayer)(void* lpContext, uint32_t dwPosition);
    // Image j of the block just begun: its picture bytes, valid during the call only.
    void (*lpfnImage)(void* lpContext, uint32_t dwImage, const uint8_t* lpBytes, uint32_t dwLength);
};

// 1 when all the item's blocks were read (also when it has none); 0 when there is no source or the
// reading ended early: a header without "CPKG LAY", a position of 64 or more, an image longer than
// what is left of the item, a short read. A picture that cannot be held in memory is fatal
// ("malloc error!", exit 1).
int ReadChrItemBlocks(PKGTABLE* lpTable, const PKGITEM* lpItem, const CHRITEMVISITOR* lpVisitor);
