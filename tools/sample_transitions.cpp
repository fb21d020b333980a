// The sample's scene changes: the background set (in place of a full-screen picture), after the first
// message cross-faded to the sky, a skippable wait, a
// prepared scene change wiped through the diagonal rule image onto a background that follows the
// time of day, the clock moved into the evening (the background turns to its evening picture), a
// fade to black and back, and the sample character's blinking switched on.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/qgs.h"
#include "presentation/picture_setting.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/picture_builder.h"
#include "tools/sample_parts.h"

namespace {

// A dusk sky over the sample's hills, 24 bits, packed (a few KB).
PictureBytes EveningPicture() {
    const uint32_t w = 640, h = 480;
    std::vector<uint8_t> px(size_t{w} * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t{y} * w + x) * 3];  // blue, green, red
            const uint32_t band = y / 24;
            p[0] = uint8_t(120 - band * 4);
            p[1] = uint8_t(60 + band * 3);
            p[2] = uint8_t(150 + band * 5);
            const int dx = int(x) - 160, dy = int(y) - 300;
            if (dx * dx + dy * dy < 50 * 50) p[0] = 40, p[1] = 120, p[2] = 250;
            const int hill = 360 + ((int(x) / 40) % 2 ? 20 : 0);
            if (int(y) > hill) p[0] = 40, p[1] = 50, p[2] = 30;
        }
    QGSSPEC q;
    q.wWidth = w;
    q.wHeight = h;
    q.wStride = w * 3;
    q.dwFlags = QGS_FMT_24 | QGS_PACK_LZH << 16 | QGSF_PIXELS;
    q.block = px;
    return MakeQgs(q);
}

gamefile::Command WithSetting(gamefile::Command c, const PICTURESETTING& s) {
    uint8_t raw[sizeof s];
    std::memcpy(raw, &s, sizeof s);
    for (size_t i = 0; i < sizeof raw; ++i) c.U8(4 + i, raw[i]);
    return c;
}

PICTURESETTING Background(uint32_t handle) {
    PICTURESETTING s = EmptySetting();
    s.dwHandle = handle;
    s.wKind = PSKIND_PICTURE;
    s.bySlot = 1;
    return s;
}

// 0x1830: the setting, the cross-fade's frames at 58, the flags at 60.
gamefile::Command ChangeBackground(uint32_t handle, uint16_t frames) {
    gamefile::Command c;
    c.code = 0x1830;
    return WithSetting(c, Background(handle)).U16(58, frames);
}

gamefile::Command Transition(uint16_t code, uint16_t word, uint16_t direction, uint16_t frames) {
    gamefile::Command c;
    c.code = code;
    return c.U16(8, word).U16(10, direction).U16(14, frames);
}

}  // namespace

void AddSampleTransitions(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                          const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(folder) / "Bgd");
    WritePictureFile((fs::path(folder) / "Bgd" / "evening.qgs").string(), EveningPicture());
    // The backgrounds: the sample's first picture is its plain background.
    const uint32_t plain = 0;
    names.push_back("Bgd\\sky.jpg");
    const uint32_t sky = static_cast<uint32_t>(names.size() - 1);
    names.push_back("Bgd\\evening.qgs");
    const uint32_t evening = static_cast<uint32_t>(names.size() - 1);
    // Day 6:00-16:59, evening 17:00-19:59, night 20:00-5:59 in April and May.
    for (int month : {4, 5})
        b.Sys().bands[month] = {{gamefile::Time(6, 0), gamefile::Time(16, 59)},
                                {gamefile::Time(17, 0), gamefile::Time(19, 59)},
                                {gamefile::Time(20, 0), gamefile::Time(5, 59)}};

    gamefile::Command wait;
    wait.code = 0x1010;
    wait.U16(4, 120).U8(6, 1);
    // The long background follows the time of day: its evening and night pictures are the dusk.
    gamefile::Command timed;
    timed.code = 0x1832;
    timed = WithSetting(timed, Background(plain));
    timed.U16(58, 0).U32(60, 0x1000);
    timed.U32(64, 0xFFFFFFFFu).U32(68, 0);
    timed.U32(72, evening).U32(76, PSKIND_PICTURE);
    timed.U32(80, evening).U32(84, PSKIND_PICTURE);
    gamefile::Command evening9;
    evening9.code = 0x1050;
    evening9.U8(4, 1).U8(5, 9);  // nine hours: 8:00 to 17:00
    gamefile::Command execute;
    execute.code = 0x1731;
    gamefile::Command blink;
    blink.code = 0x1200;
    blink.U32(4, 0).U16(8, 0x01);
    // The plain background opens the scene; the changes follow its first message.
    start.commands.insert(start.commands.begin(), ChangeBackground(plain, 0));
    auto first = start.commands.begin();
    while (first != start.commands.end() && first->code != 0x1001) ++first;
    if (first != start.commands.end()) ++first;
    std::vector<gamefile::Command> scene = {
        ChangeBackground(sky, 45),
        wait,
        Transition(0x1730, 0x202, 1, 60),  // the diagonal rule image
        timed,
        execute,
        evening9,
        Transition(0x1720, 0x101, 0, 30),
        Transition(0x1720, 0x100, 0, 30),
        blink,
    };
    start.commands.insert(first, scene.begin(), scene.end());
}
