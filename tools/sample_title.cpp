// The sample's title screen and the pictures of its board: the title sheet (the picture over two
// rows of buttons in their normal and hovered looks), the message frame, the name plate, the
// message-window button sheet and three cursor pictures. All are drawn here by rule (flat shapes,
// no text), black transparent, and written beside the game file as palette PNGs.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/gamefile_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/screen_builder.h"
#include "tools/sample_parts.h"

namespace {

// Palette: 0 black (the key), then the colours the pictures share.
enum : uint8_t { kKey, kNight, kDusk, kSea, kSun, kWhite, kFrame, kFrameLight, kButton, kButtonLight, kGold, kRed,
                 kGreen, kGrey, kShade, kCount };
const uint8_t kPalette[kCount * 3] = {0, 0, 0,       20, 24, 60,    60, 50, 110,  30, 70, 130,  250, 190, 80,
                                      240, 240, 250, 90, 120, 200,  170, 190, 240, 50, 60, 120,  90, 110, 190,
                                      250, 210, 90,  220, 80, 90,   90, 190, 120, 150, 150, 170, 30, 30, 50};

struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, kKey) {}
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
    }
    void Fill(int x0, int y0, int rw, int rh, uint8_t c) {
        for (int y = y0; y < y0 + rh; ++y)
            for (int x = x0; x < x0 + rw; ++x) Put(x, y, c);
    }
    // A frame of the given thickness inside the rectangle.
    void Ring(int x0, int y0, int rw, int rh, int t, uint8_t c) {
        Fill(x0, y0, rw, t, c);
        Fill(x0, y0 + rh - t, rw, t, c);
        Fill(x0, y0, t, rh, c);
        Fill(x0 + rw - t, y0, t, rh, c);
    }
    void Disc(int cx, int cy, int r, uint8_t c) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(x, y, c);
    }
    // A triangle pointing right, its left edge at x0, of height 2r around cy.
    void Play(int x0, int cy, int r, uint8_t c) {
        for (int dx = 0; dx <= r; ++dx)
            for (int dy = -(r - dx); dy <= r - dx; ++dy) Put(x0 + dx, cy + dy, c);
    }
    void Write(const std::filesystem::path& p) const {
        PNGSPEC spec;
        spec.nWidth = static_cast<uint32_t>(w);
        spec.nHeight = static_cast<uint32_t>(h);
        spec.nBitDepth = 8;
        spec.nColorType = 3;
        spec.palette.assign(std::begin(kPalette), std::end(kPalette));
        spec.rows = px;
        const PictureBytes bytes = MakePng(spec);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    }
};

// One title button, 320 x 48 at (x, y): a framed bar with a mark (a triangle for the start, two bars
// for the load); hovered it is lighter with a gold edge.
void TitleButton(Canvas& c, int x, int y, bool bLoad, bool bHover) {
    c.Fill(x + 4, y + 4, 312, 40, bHover ? kButtonLight : kButton);
    c.Ring(x + 4, y + 4, 312, 40, 3, bHover ? kGold : kFrameLight);
    const uint8_t mark = bHover ? kGold : kWhite;
    if (bLoad) {
        c.Fill(x + 140, y + 15, 40, 6, mark);
        c.Fill(x + 140, y + 27, 40, 6, mark);
    } else {
        c.Play(x + 148, y + 24, 14, mark);
    }
}

// The 640 x 576 title sheet: a night sky over the sea with a rising sun, then the buttons.
void TitleSheet(const std::filesystem::path& p) {
    Canvas c(640, 576);
    c.Fill(0, 0, 640, 200, kNight);
    c.Fill(0, 200, 640, 100, kDusk);
    c.Disc(320, 300, 90, kSun);
    c.Fill(0, 300, 640, 180, kSea);
    for (int k = 0; k < 6; ++k) c.Fill(200 + 20 * (k % 2), 320 + 24 * k, 240 - 40 * (k % 2), 4, kSun);
    for (int k = 0; k < 24; ++k) c.Put((k * 97 + 31) % 640, (k * 53 + 11) % 180, kWhite);
    c.Ring(8, 8, 624, 464, 4, kFrameLight);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) TitleButton(c, 320 * col, 480 + 48 * row, row == 1, col == 1);
    c.Write(p);
}

// The message frame: an edge around the message window (8, 30, 624 x 420) with rounded corners.
void MessageFrame(const std::filesystem::path& p) {
    Canvas c(632, 428);
    c.Ring(0, 0, 632, 428, 4, kFrame);
    c.Ring(4, 4, 624, 420, 1, kFrameLight);
    for (int k = 0; k < 4; ++k) c.Disc(k % 2 ? 625 : 6, k / 2 ? 421 : 6, 6, kFrameLight);
    c.Write(p);
}

// The name plate, 192 x 72: a bar on which the speaker's name stands at (24, 24).
void NamePlate(const std::filesystem::path& p) {
    Canvas c(192, 72);
    c.Fill(8, 16, 176, 40, kShade);
    c.Ring(8, 16, 176, 40, 2, kFrameLight);
    c.Write(p);
}

// The message-window buttons, 144 x 120: a row of 48 x 24 per button (backlog, next, hide, save,
// load), normal, hovered and disabled from left to right, each with its own mark.
void ButtonSheet(const std::filesystem::path& p) {
    Canvas c(144, 120);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col) {
            const int x = 48 * col, y = 24 * row;
            const uint8_t face = col == 0 ? kButton : col == 1 ? kButtonLight : kGrey;
            c.Fill(x + 2, y + 2, 44, 20, face);
            c.Ring(x + 2, y + 2, 44, 20, 1, col == 1 ? kGold : kFrameLight);
            const uint8_t mark = col == 2 ? kShade : kWhite;
            switch (row) {
                case 0: c.Fill(x + 16, y + 8, 16, 2, mark), c.Fill(x + 16, y + 12, 16, 2, mark); break;
                case 1: c.Play(x + 18, y + 12, 6, mark); break;
                case 2: c.Ring(x + 16, y + 7, 16, 10, 2, mark); break;
                case 3: c.Disc(x + 24, y + 12, 5, col == 2 ? mark : uint8_t{kGreen}); break;
                default: c.Disc(x + 24, y + 12, 5, col == 2 ? mark : uint8_t{kRed}); break;
            }
        }
    c.Write(p);
}

// A 64 x 64 cursor picture, its hot spot at the centre (32, 32): 0 an arrow, 1 a ring over what it
// points at, 2 a small cross.
void CursorPicture(const std::filesystem::path& p, int row) {
    Canvas c(64, 64);
    if (row == 0) {
        for (int dy = 0; dy < 22; ++dy)
            for (int dx = 0; dx <= dy / 2 + 1; ++dx) c.Put(32 + dx, 32 + dy - dx / 2, dx == 0 || dx > dy / 2 ? kShade : kWhite);
    } else if (row == 1) {
        c.Disc(32, 32, 14, kGold);
        c.Disc(32, 32, 10, kKey);
        c.Fill(31, 31, 3, 3, kGold);
    } else {
        c.Fill(24, 31, 17, 3, kWhite);
        c.Fill(31, 24, 3, 17, kWhite);
    }
    c.Write(p);
}

gamefile::Bytes CursorRow(uint32_t handle) { return screens::Picture(handle, 0, 0, 64, 64).Encode(); }

}  // namespace

void AddSampleTitle(gamefile::Builder& b, std::vector<std::string>& names, const std::string& gameFile,
                    SAMPLEBOARD* lpBoard) {
    const std::filesystem::path dir = std::filesystem::path(gameFile).parent_path() / "Picture";
    auto add = [&](const char* file) {
        names.push_back(std::string("Picture\\") + file);
        return static_cast<uint32_t>(names.size() - 1);
    };
    TitleSheet(dir / "sample_title.png");
    screens::Setting title = screens::Picture(add("sample_title.png"), 0, 0, 640, 576);
    title.rectW = 640;  // the title start logs a setting without a width here as missing
    b.Sys().patches.push_back({784, title.Encode()});
    for (int row = 0; row < 3; ++row) {
        const std::string file = "sample_cursor" + std::to_string(row) + ".png";
        CursorPicture(dir / file, row);
        b.Sys().patches.push_back({8 + 48 * static_cast<size_t>(row), CursorRow(add(file.c_str()))});
    }
    MessageFrame(dir / "sample_frame.png");
    lpBoard->dwFrame = add("sample_frame.png");
    NamePlate(dir / "sample_plate.png");
    lpBoard->dwPlate = add("sample_plate.png");
    ButtonSheet(dir / "sample_buttons.png");
    lpBoard->dwButtons = add("sample_buttons.png");
}
