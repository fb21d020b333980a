// The sample's screen effects: on the snowy holiday the snow starts, the screen turns sepia over 90
// frames, shakes for 40, fades back to its own colours over 90, and the snow stops (the flakes
// already falling land).
#include "tools/sample_parts.h"

namespace {

// 0x1710: effect code at 4, frames at 6, value at 8.
gamefile::Command ScreenEffectRecord(uint16_t code, uint16_t frames, uint32_t value = 0) {
    gamefile::Command c;
    c.code = 0x1710;
    c.U16(4, code).U16(6, frames).U32(8, value);
    return c;
}

}  // namespace

void AddHolidayEffects(gamefile::Event& holiday) {
    holiday.commands.push_back(ScreenEffectRecord(514, 0));   // snow
    holiday.commands.push_back(ScreenEffectRecord(2, 90));    // into sepia
    holiday.commands.push_back(ScreenEffectRecord(256, 40));  // shake
    holiday.commands.push_back(ScreenEffectRecord(0, 90));    // back to normal colours
    holiday.commands.push_back(ScreenEffectRecord(512, 0));   // the snow stops
}
