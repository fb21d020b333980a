// The sample's scene (over the background that the scene changes set): the first picture sliding in
// from the left, the second moving across over 60 frames, then two messages.
// The pictures are the sample's file pictures 0-2 (background, two keyed pictures).
#include <cstring>
#include <string>
#include <vector>

#include "presentation/picture_setting.h"
#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"
#include "tests/support/iconv_ref.h"

namespace {

gamefile::Command Display(uint16_t code, uint32_t number, const PICTURESETTING& s, uint16_t kind, uint16_t frames) {
    gamefile::Command c;
    c.code = code;
    uint8_t raw[sizeof s];
    std::memcpy(raw, &s, sizeof s);
    for (size_t i = 0; i < sizeof raw; ++i) c.U8(4 + i, raw[i]);
    c.U32(52, number).U16(60, kind).U16(62, frames);
    return c;
}

PICTURESETTING Picture(uint32_t handle, int16_t x, int16_t y, uint8_t slot) {
    PICTURESETTING s = EmptySetting();
    s.dwHandle = handle;
    s.wKind = PSKIND_PICTURE;
    s.nX = x;
    s.nY = y;
    s.bySlot = slot;
    return s;
}

gamefile::Command Message(uint32_t id) {
    gamefile::Command c;
    c.code = 0x1001;
    c.U32(4, id).U32(8, 0);
    c.U8(12, 0).U8(13, 2).U8(14, 0).U8(15, 5);  // colour row 0, font code 2, left, at once
    c.U32(16, 0xFFFFFFFFu);                      // no speaker
    return c;
}

}  // namespace

void AddSampleScene(gamefile::Builder&, gamefile::Event& start) {
    const uint32_t first = AddEventString(start, IconvUtf8ToCp936("图像已经就位。请点击。"));
    const uint32_t second = AddEventString(start, IconvUtf8ToCp936("这是第二条消息。"));
    std::vector<gamefile::Command> scene = {
        Display(0x1805, 1, Picture(1, 120, 200, 20), 1, 30),  // slides in from the left
        Display(0x1805, 2, Picture(2, 40, 40, 21), 0, 0),
        Display(0x1815, 2, Picture(0xFFFFFFFFu, 460, 120, 21), 0, 60),
        Message(first),
        Message(second),
    };
    start.commands.insert(start.commands.begin(), scene.begin(), scene.end());
}
