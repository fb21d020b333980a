// The sample's character: character 0 shown as a composed view of four layers from a package that
// the tool draws and writes beside the game file (sample.cpt naming Package\sample.cpk, every
// picture an LZH-packed 8-bit QGS). After the scene she fades in over 30 frames and speaks a
// message, her mouth moving while it is typed.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "presentation/picture_setting.h"
#include "tests/support/chr_fixture.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/iconv_ref.h"
#include "tools/sample_parts.h"

namespace {

constexpr int kW = 320, kH = 480;
using Px = std::vector<uint8_t>;

// A filled ellipse of index v, clipped to the rows above yEnd.
void Ellipse(Px& p, int h, int cx, int cy, int rx, int ry, uint8_t v, int yEnd = 1 << 30) {
    for (int y = std::max(0, cy - ry); y <= std::min(h - 1, cy + ry) && y < yEnd; ++y)
        for (int x = std::max(0, cx - rx); x <= std::min(kW - 1, cx + rx); ++x) {
            const long dx = x - cx, dy = y - cy;
            if (dx * dx * ry * ry + dy * dy * rx * rx <= long{rx} * rx * ry * ry) p[size_t(y) * kW + x] = v;
        }
}
void Rect(Px& p, int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) p[size_t(y) * kW + x] = v;
}

std::vector<uint32_t> Table(std::initializer_list<std::pair<int, uint32_t>> entries) {
    std::vector<uint32_t> t(256, 0);
    for (const auto& [i, c] : entries) t[size_t(i)] = c;
    return t;
}

package::Bytes Picture(int h, const Px& p, const std::vector<uint32_t>& t) { return chrfix::Qgs8(kW, h, p, t, true); }

// The body (layer 3, palette 48-79): head, neck and dress.
package::Bytes Body() {
    Px p(size_t{kW} * kH, 0);
    for (int y = 205; y < kH; ++y) {
        const int half = 55 + (y - 205) * 75 / (kH - 205);
        Rect(p, 160 - half, y, 160 + half, y + 1, 52);
    }
    Rect(p, 146, 170, 174, 215, 48);
    Ellipse(p, kH, 160, 212, 34, 12, 54);
    Ellipse(p, kH, 160, 118, 62, 72, 48);
    return Picture(kH, p, Table({{48, 0xF4D2BC}, {52, 0x4F7FD0}, {54, 0xF8F8F8}}));
}

// The hair (layer 4, palette 1-31): a block behind the body and the fringe in front of it. A layer
// has one palette, the table of its block drawn last: both blocks carry the same table.
const std::vector<uint32_t> kHair = Table({{1, 0x6A3A22}, {2, 0x7A4528}});
package::Bytes HairBack() {
    Px p(size_t{kW} * kH, 0);
    Ellipse(p, kH, 160, 112, 82, 92, 1);
    Rect(p, 84, 112, 236, 300, 1);
    Ellipse(p, kH, 160, 300, 76, 24, 1);
    return Picture(kH, p, kHair);
}
package::Bytes Fringe() {
    Px p(size_t{kW} * 130, 0);
    Ellipse(p, 130, 160, 88, 68, 50, 2, 98);
    return Picture(130, p, kHair);
}

// The eyes (layer 0, palette 32-39): open, half closed and closed.
package::Bytes Eyes(int cell) {
    Px p(size_t{kW} * 150, 0);
    for (int cx : {134, 186}) {
        if (cell == 0) {
            Ellipse(p, 150, cx, 122, 10, 12, 32);
            Ellipse(p, 150, cx, 123, 7, 9, 33);
            Ellipse(p, 150, cx, 124, 3, 4, 34);
        } else if (cell == 1) {
            Ellipse(p, 150, cx, 124, 10, 5, 33);
            Rect(p, cx - 11, 119, cx + 12, 121, 35);
        } else {
            Rect(p, cx - 11, 123, cx + 12, 126, 35);
        }
    }
    return Picture(150, p, Table({{32, 0xFFFFFF}, {33, 0x3F6A9A}, {34, 0x102030}, {35, 0x4A2A18}}));
}

// The mouth (layer 2, palette 40-43): closed, then wider and wider open.
package::Bytes Mouth(int cell) {
    Px p(size_t{kW} * 190, 0);
    if (cell == 0) Rect(p, 150, 164, 171, 167, 40);
    else Ellipse(p, 190, 160, 165, 7 + 2 * cell, 2 + 3 * cell, 41);
    return Picture(190, p, Table({{40, 0xB04050}, {41, 0x7A1E30}}));
}

gamefile::Command ShowCharacter(uint32_t chr, uint32_t view, uint16_t frames) {
    PICTURESETTING s = EmptySetting();
    s.dwHandle = view;
    s.wKind = 64;
    s.nX = 160;
    s.nY = 0;
    s.bySlot = 30;
    gamefile::Command c;
    c.code = 0x1801;
    uint8_t raw[sizeof s];
    std::memcpy(raw, &s, sizeof s);
    for (size_t i = 0; i < sizeof raw; ++i) c.U8(4 + i, raw[i]);
    c.U32(52, chr).U16(60, 6).U16(62, frames);  // a fade
    return c;
}

gamefile::Command Speak(uint32_t id, uint32_t speaker) {
    gamefile::Command c;
    c.code = 0x1001;
    c.U32(4, id).U32(8, 0x10000);               // the speaker's mouth moves
    c.U8(12, 0).U8(13, 2).U8(14, 0).U8(15, 1);  // colour row 0, font code 2, left, speed 1
    c.U32(16, speaker);
    return c;
}

}  // namespace

void AddSampleCharacter(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                        const std::string& folder) {
    package::Package p;
    p.items.push_back({{package::Layer{30, {Eyes(0), Eyes(1), Eyes(2)}}}});
    p.items.push_back({{package::Layer{32, {Mouth(0), Mouth(1), Mouth(2), Mouth(3)}}}});
    p.items.push_back({{package::Layer{10, {Body()}}}});
    p.items.push_back({{package::Layer{5, {HairBack()}}, package::Layer{20, {Fringe()}}}});
    std::vector<package::Item> rows;
    const package::Bytes pkg = p.Build(&rows);
    package::Table t;
    t.names = {"Package\\sample.cpk"};
    const uint32_t categories[] = {0, 2, 3, 4};
    for (size_t i = 0; i < rows.size(); ++i) t.categories[categories[i]] = {rows[i]};
    std::filesystem::create_directories(std::filesystem::path(folder) / "Package");
    package::WriteFile(folder + "/sample.cpt", t.Build());
    package::WriteFile(folder + "/Package/sample.cpk", pkg);

    names.push_back("sample.cpt");
    gamefile::Character& c = b.CharacterAt(0);
    c.packageFile = static_cast<int32_t>(names.size() - 1);
    c.shifts[3] = {6, 0, -6, 0};   // the body a little warmer
    c.shifts[4] = {-8, 20, 0, 1};  // the hair's hue and saturation
    b.AddExpression(0, gamefile::Expression{});
    b.AddView(0, gamefile::View{});

    const uint32_t line = AddEventString(start, IconvUtf8ToCp936("我是美咲。很高兴认识你！"));
    const std::vector<gamefile::Command> shown = {ShowCharacter(0, 0, 30), Speak(line, 0)};
    start.commands.insert(start.commands.begin(), shown.begin(), shown.end());
}
