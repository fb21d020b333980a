// The sample game's share for saving and loading: save and load allowed in events, command input
// and map movement, and a number drawn at random at the start, so that a save has a state to keep.
#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"

void AddSaveSample(gamefile::Builder& b, gamefile::Event& start) {
    b.Sys().patches.push_back({780, {7, 0, 0, 0}});
    b.Variable(0, gamefile::NumberParam(0, 1000, 0));
    // Variable 0 = a random number from 1 to 1000.
    gamefile::Command draw{0x1101};
    draw.U8(4, 0).U8(5, 0).U32(8, 0).U32(12, 0xFFFFFFFFu).U32(16, 0xFFFFFFFFu);
    draw.U8(20, 0x80).U8(21, 1).U8(22, 0).U8(23, 0).U32(24, 1).U32(28, 1000);
    start.commands.push_back(draw);
}
