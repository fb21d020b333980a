// Sets of buffers as the save file and the game file hold them, for the stored-form tests and the
// save and load benchmarks. Fixed seeds: the same bytes on every run.
#pragma once

#include <cstdint>
#include <vector>

struct BUFFERSETITEM {
    uint32_t dwBlock;           // block number in the file
    std::vector<uint8_t> data;  // the used bytes
    uint32_t dwCount;
    uint32_t dwItemSize;
    uint32_t dwFill;
};

// The 48 save blocks in writing order, filled as a game in progress fills them: a backlog near its
// capacity of 164-byte message runs with CP936 text, 21 tasks and 256 screen states, the play record
// and 100 sound orders, flags and runtime records of 2000 events, 40 saved actions and value items.
// About 1.5 MB used in all.
std::vector<BUFFERSETITEM> BuildSaveLikeSet();

// 45 game-like blocks, about 3 MB used: the shared game-block items, name lists, record arrays and
// absent blocks.
std::vector<BUFFERSETITEM> BuildGameLikeSet();
