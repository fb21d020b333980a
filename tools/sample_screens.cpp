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

}  // namespace

void AddSampleScreens(gamefile::Builder& b, std::vector<std::string>& names, const std::string& gameFile) {
    const std::filesystem::path dir = std::filesystem::path(gameFile).parent_path();
    const uint32_t colours[3] = {0xE05050, 0x50A0E0, 0x60C060};
    uint32_t first = static_cast<uint32_t>(names.size());
    for (int i = 0; i < 3; ++i) {
        const std::string file = "sample_icon" + std::to_string(i) + ".bmp";
        WriteFile(dir / "Icon" / file, IconPicture(i, colours[i]));
        names.push_back("Icon\\" + file);
    }
    screens::ScreenSet set;
    set.names = {"版面"_cp936, "指令"_cp936};
    screens::Composition board;
    board.kind = 1;
    board.name = 0;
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
    set.Apply(b);
    b.Variable(kPickVariable, gamefile::NumberParam(0, 10, 0));
    screens::PanelPage page;
    page.ref = gamefile::Ref(0, 0, kPickVariable);
    page.composition = 1;
    b.CommandSchedule(1, 9, gamefile::ScheduleCommandInput(screens::Panel({page})));
}
