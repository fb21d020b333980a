// The sample's choice in the snow: the snow starts, falls for a second and a half, and the choice's
// framed window opens over it; the snow stops when the choice is made or runs out (the flakes
// already falling land).
#include "tools/sample_parts.h"

namespace {

// The screen-effect command with a weather code and no frames.
gamefile::Command Weather(uint16_t code) {
    gamefile::Command c;
    c.code = 0x1710;
    c.U16(4, code).U16(6, 0).U32(8, 0);
    return c;
}

}  // namespace

void AddSampleSnowyChoice(gamefile::Builder& b, gamefile::Event& start) {
    start.commands.push_back(Weather(514));
    gamefile::Command wait;  // 90 frames, not skippable
    wait.code = 0x1010;
    wait.U16(4, 90).U8(6, 0);
    start.commands.push_back(wait);
    AddSampleChoice(b, start);
    start.commands.push_back(Weather(512));
}
