// The sample's input screens: the player's name (field B), a number from 1 to 99, a date in April
// 2000 and a spot on a map of two spots, then a message with the values. The map file (picture,
// region plane, map record and the two spot sprites) is drawn here and written beside the game.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "presentation/system_graphic.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/map_file.h"
#include "tests/support/screen_builder.h"
#include "tools/sample_parts.h"

using namespace gamefile;

namespace {

constexpr uint32_t kNumberVar = 1006, kSpotVar = 1005, kDateVar = 3000, kScreensSwitch = 1, kScreensEvent = 4;
constexpr uint32_t kMapScrn = 2;  // after the screens' board and panel
uint32_t g_dwMapFile = 0;
const std::vector<mapfile::Area> kSpots = {{96, 144, 256, 336}, {384, 144, 544, 336}};

Command Caption(uint16_t code, uint32_t caption) {
    Command c;
    c.code = code;
    c.U32(4, caption);
    return c;
}
Command& Target(Command& c, size_t offset, uint32_t variable) {
    PutBytes(c.fields, offset, Ref(0, 0, variable));
    return c;
}

}  // namespace

namespace {

// A 3x5 font of the ten digits, one row of three bits a line, top line first.
constexpr uint8_t kDigitFont[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                       {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2},
                                       {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// The number centred in the cell, each font pixel a square of the scale.
void Numeral(std::vector<uint8_t>& px, int width, uint32_t cell, uint32_t number, int scale, uint8_t c) {
    CELLRECT r{};
    if (!GetSystemGraphicCell(cell, &r)) return;
    const std::string digits = std::to_string(number);
    const int n = static_cast<int>(digits.size());
    const int w = n * 3 * scale + (n - 1) * scale, h = 5 * scale;
    const int x0 = r.nX + (r.nWidth - w) / 2, y0 = r.nY + (r.nHeight - h) / 2;
    const int height = static_cast<int>(px.size()) / width;
    for (int i = 0; i < n; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3 * scale; ++x) {
                if (!(kDigitFont[digits[i] - '0'][y / scale] >> (2 - x / scale) & 1)) continue;
                const int gx = x0 + i * 4 * scale + x, gy = y0 + y;
                if (gx >= 0 && gy >= 0 && gx < width && gy < height) px[static_cast<size_t>(gy) * width + gx] = c;
            }
}

}  // namespace

void DrawSampleNumerals(std::vector<uint8_t>& px, int width, uint8_t c) {
    for (uint32_t set : {26u, 38u, 50u})
        for (uint32_t d = 0; d < 10; ++d) Numeral(px, width, set + d, d, 2, c);
    for (uint32_t d = 0; d < 10; ++d) Numeral(px, width, 62 + d, d, 3, c);
    for (uint32_t m = 1; m <= 12; ++m) Numeral(px, width, 101 + m, m, 2, c);
    // Days 1-31 on weekdays, Saturdays, and Sundays or holidays.
    for (uint32_t k = 0; k < 93; ++k) Numeral(px, width, 187 + k, k % 31 + 1, 2, c);
    // The day frames drawn over each day: a selectable day's in colour c, the other in colour 8,
    // clear inside so that the day shows through.
    const int height = static_cast<int>(px.size()) / width;
    for (uint32_t cell : {178u, 179u}) {
        CELLRECT r{};
        if (!GetSystemGraphicCell(cell, &r)) continue;
        for (int y = r.nY; y < r.nY + r.nHeight && y < height; ++y)
            for (int x = r.nX; x < r.nX + r.nWidth && x < width; ++x) {
                const bool edge = x < r.nX + 2 || y < r.nY + 2 || x >= r.nX + r.nWidth - 2 || y >= r.nY + r.nHeight - 2;
                px[static_cast<size_t>(y) * width + x] = edge ? (cell == 178 ? c : 8) : 0;
            }
    }
}

screens::Composition SampleMapComposition(uint32_t dwName) {
    screens::Composition map;
    map.kind = 3;
    map.name = dwName;
    map.background.handle = g_dwMapFile;
    map.background.kind = 2;
    for (uint32_t i = 0; i < 32; ++i) map.spots[i] = i < 2 ? i + 1 : 0xFFFFFFFFu;
    return map;
}

void AddSampleInputScreens(Builder& b, std::vector<std::string>& names, Event& start, const std::string& folder,
                           bool bOn) {
    // The name field B is the player's text parameter 0, now with its label.
    Param name = StringParam(20, IconvUtf8ToCp936("小林"));
    name.name = IconvUtf8ToCp936("名字");
    b.PlayerParam(0, name);
    b.Variable(kNumberVar, NumberParam(1, 99, 5));
    b.Variable(kSpotVar, NumberParam(0, 99, 0));
    b.Variable(kDateVar, DateParam(Date(2000, 4, 28)));

    const uint32_t mapFile = static_cast<uint32_t>(names.size());
    names.push_back("Map\\sample.map");
    const std::filesystem::path path = std::filesystem::path(folder) / "Map" / "sample.map";
    std::filesystem::create_directories(path.parent_path());
    const std::string map = mapfile::MapFile(kSpots);
    std::ofstream(path, std::ios::binary).write(map.data(), static_cast<std::streamsize>(map.size()));

    g_dwMapFile = mapFile;
    // Spots 1 and 2 are the map's, named; the calendar's spot 0 keeps no name.
    Bytes spot0 = Spot(0);
    PutU32(spot0, 12, 0xFFFFFFFFu);
    b.AddSpot(0, spot0);
    for (uint32_t i = 0; i < 2; ++i) {
        Bytes s = Spot(1);
        PutU32(s, 12, i);
        b.AddSpot(1 + i, s);
    }
    b.Block(kBlockSpotNames, StringList({IconvUtf8ToCp936("公园"), IconvUtf8ToCp936("车站")}));

    // The screens are an event of their own, called while switch 1 is on (off in the variant without).
    Event screens;
    screens.name = IconvUtf8ToCp936("输入画面");
    Command profile = Caption(0x1445, AddEventString(screens, IconvUtf8ToCp936("请输入你的名字")));
    profile.U32(8, 0x02);
    Command number = Caption(0x1440, AddEventString(screens, IconvUtf8ToCp936("选一个数字（1～99）")));
    Target(number, 8, kNumberVar);
    Command calendar = Caption(0x1442, AddEventString(screens, IconvUtf8ToCp936("选一个四月的日子")));
    Target(calendar, 8, kDateVar);
    calendar.U16(20, 2).U16(22, 0).U16(24, 0).U32(28, Date(2000, 4, 1)).U32(32, Date(2000, 4, 30));
    Command mapScreen = Caption(0x1444, AddEventString(screens, IconvUtf8ToCp936("要去哪里？")));
    mapScreen.U32(8, kMapScrn);
    Target(mapScreen, 12, kSpotVar);
    const uint32_t result =
        AddEventString(screens, IconvUtf8ToCp936("$P[0]，你选了数字$N[6]和地点$N[5]（2 公园，3 车站）。"));
    screens.commands = {profile, number, calendar, mapScreen, SampleMessageCommand(result, 0)};
    b.AddEvent(kScreensEvent, screens);
    b.Variable(kScreensSwitch, SwitchParam(bOn ? 1 : 0));
    Condition on;
    on.kind = 0x10;
    on.right.resize(12, 0);
    on.left = Ref(0, 0, kScreensSwitch);
    Command begin{0x2000}, arm{0x2040}, end{0x20C0}, call{0x1060};
    PutBytes(arm.fields, 4, on.Encode());
    call.U8(4, 0).U32(8, kScreensEvent).U32(20, 0xFFFFFFFFu);
    start.commands.push_back(begin);
    start.commands.push_back(arm);
    start.commands.push_back(call);
    start.commands.push_back(end);
}
