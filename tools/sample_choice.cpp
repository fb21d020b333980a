// The sample's choice: three colours offered for five seconds; each arm names the pick in a
// message and counts it in a player parameter (the board's number widget); the otherwise arm goes on.
#include <string>

#include "foundation/cp936.h"
#include "tests/support/event_builder.h"
#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"

namespace {

gamefile::Command Say(uint32_t id) {
    gamefile::Command c;
    c.code = 0x1001;
    c.U32(4, id).U32(8, 0);
    c.U8(12, 0).U8(13, 2).U8(14, 0).U8(15, 5);  // colour row 0, font code 2, left, shown at once
    c.U32(16, 0xFFFFFFFFu);                      // no speaker
    return c;
}

}  // namespace

void AddSampleChoice(gamefile::Builder& b, gamefile::Event& start) {
    b.PlayerParam(SAMPLE_PICKS_PARAM, gamefile::NumberParam(0, 99, 0));
    gamefile::Command count = evb::NumberOp(SAMPLE_PICKS_PARAM, 0x81, 1);
    count.U8(4, 1);  // a player parameter
    const char* names[3] = {"红色"_cp936, "蓝色"_cp936, "绿色"_cp936};
    // The board's number widget and clock (groups A and C) show from here on.
    gamefile::Command frames;
    frames.code = 0x1700;
    frames.U32(4, 0x01 | 0x10);
    evb::Seq s;
    s << frames << evb::BranchBegin(0x1000, 300);
    for (uint8_t k = 0; k < 3; ++k) {
        const uint32_t text = AddEventString(start, std::string(names[k]));
        const uint32_t said = AddEventString(start, std::string("你选了"_cp936) + names[k] + "。"_cp936);
        s << evb::ChoiceArm(k, text) << Say(said) << count;
    }
    // Running out of time goes on without a word (a message would wait for a click).
    s << evb::BranchArm(0x1000, 63) << evb::Comment();
    s << evb::BranchEnd(0x1000);
    for (const gamefile::Command& c : s.commands) start.commands.push_back(c);
}
