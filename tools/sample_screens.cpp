// The sample's screens: a board composition for the events and a command-input composition whose
// three icons (drawn here, written beside the game file) each set a number variable; Monday's
// command input shows them.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/cp936.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/picture_files.h"
#include "tests/support/screen_builder.h"
#include "tools/sample_parts.h"

namespace {

constexpr uint32_t kPickVariable = 1003;

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A 64 x 64 icon keyed on black: a disc, a square or a diamond in its colour.
std::string IconPicture(int shape, uint32_t colour) {
    std::vector<uint32_t> px(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = std::abs(2 * x - 63), dy = std::abs(2 * y - 63);
            const bool in = shape == 0 ? dx * dx + dy * dy <= 58 * 58 : shape == 1 ? dx <= 52 && dy <= 52 : dx + dy <= 62;
            if (in) px[y * 64 + x] = (dx + dy < 20) ? 0xFFFFFF : colour;
        }
    return picfile::Bmp(64, 64, 24, px);
}

screens::Part PartOf(uint8_t type, const screens::Setting& s, int16_t value = 0) {
    screens::Part p;
    p.type = type;
    p.value = value;
    p.setting = s;
    return p;
}

// The board: group B the message frame around the message window (the window's own place, so the
// messages lay out as without it), the name plate and the five buttons along the bottom; group C a
// clock (hour, colon, minute) at the top right; group A the picks' number at the top left.
void AddBoardParts(screens::ScreenSet& set, screens::Composition& board, const SAMPLEBOARD& pictures) {
    screens::Setting window;
    window.kind = 129;
    window.x = 8, window.y = 30, window.rectW = 624, window.rectH = 420;
    std::vector<screens::Part> b = {PartOf(0, screens::Picture(pictures.dwFrame, 4, 26)), PartOf(1, window),
                                    PartOf(2, screens::Picture(pictures.dwPlate, 0, 404))};
    for (uint8_t type = 3; type <= 7; ++type) {
        screens::Setting at;  // a button's part gives its place; the picture is the composition's
        at.x = static_cast<int16_t>(372 + 52 * (type - 3));
        at.y = 452;
        b.push_back(PartOf(type, at));
    }
    board.groupB = set.Chain(b);
    board.button = screens::Picture(pictures.dwButtons, 0, 0, 48, 24);
    screens::Setting hour, colon, minute;
    hour.x = 560, colon.x = 584, minute.x = 608;
    hour.y = colon.y = minute.y = 4;
    board.groupC = set.Chain({PartOf(9, hour), PartOf(11, colon), PartOf(12, minute)});
    screens::Setting picks;
    picks.handle = SAMPLE_PICKS_PARAM;
    picks.x = 16, picks.y = 4;
    board.groupA = set.Chain({PartOf(2, picks)});
}

}  // namespace

void AddSampleScreens(gamefile::Builder& b, std::vector<std::string>& names, const std::string& gameFile,
                      const SAMPLEBOARD& pictures) {
    const std::filesystem::path dir = std::filesystem::path(gameFile).parent_path();
    const uint32_t colours[3] = {0xE05050, 0x50A0E0, 0x60C060};
    uint32_t first = static_cast<uint32_t>(names.size());
    for (int i = 0; i < 3; ++i) {
        const std::string file = "sample_icon" + std::to_string(i) + ".bmp";
        WriteFile(dir / "Icon" / file, IconPicture(i, colours[i]));
        names.push_back("Icon\\" + file);
    }
    // The system graphic the sample writes (Picture\sample_system.png) frames the windows.
    const uint32_t sheet = static_cast<uint32_t>(names.size());
    names.push_back("Picture\\sample_system.png");
    screens::ScreenSet set;
    set.names = {"版面"_cp936, "指令"_cp936};
    screens::Composition board;
    board.kind = 1;
    board.name = 0;
    board.systemGraphic = sheet;
    board.useSystemGraphic = 1;
    board.colours[0] = {0xFFFFFF, 0x000000};  // normal text
    board.colours[1] = {0xFFD060, 0x402000};  // highlighted (the choice under the pointer)
    AddBoardParts(set, board, pictures);
    set.compositions.push_back(board);
    screens::Composition panel;
    panel.kind = 2;
    panel.name = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        panel.icons[i] = i;
        screens::Icon icon;
        icon.key = 100 + i;
        icon.x = static_cast<int16_t>(128 + 160 * i);
        icon.y = 208;
        set.icons.push_back(icon);
        screens::Item item;
        item.value = i;
        item.icon = i;
        item.kind = 0;
        item.normal = screens::Picture(first + i, 0, 0);
        item.hover = item.normal;
        item.flags = 3;  // the hovered look is the normal picture, zoomed
        set.items.push_back(item);
    }
    set.compositions.push_back(panel);
    set.names.push_back("地图"_cp936);
    set.compositions.push_back(SampleMapComposition(2));
    set.Apply(b);
    b.Variable(kPickVariable, gamefile::NumberParam(0, 10, 0));
    screens::PanelPage page;
    page.ref = gamefile::Ref(0, 0, kPickVariable);
    page.composition = 1;
    b.CommandSchedule(1, 9, gamefile::ScheduleCommandInput(screens::Panel({page})));
}
