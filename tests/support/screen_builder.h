// Screen compositions for test games: composition records, part chains in a link buffer, command
// items, icons, spots and their names, written into a gamefile::Builder as raw blocks. The command
// item and icon layouts are the program's own reading of the format (gamedata/records.h), so both
// sides change together.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/gamefile_builder.h"

namespace screens {

using gamefile::Bytes;

// A 48-byte picture setting.
struct Setting {
    uint32_t handle = 0xFFFFFFFFu;
    uint16_t kind = 0, flags = 0;
    int16_t x = 0, y = 0, rectW = 0, rectH = 0, srcX = 0, srcY = 0;
    uint16_t width = 0, height = 0, variant = 0;
    uint8_t transparency = 0, slot = 0;
    uint16_t frames = 0, loop = 0, zoomX = 100, zoomY = 100;
    std::array<uint8_t, 4> text{};
    uint32_t last = 0;  // the widget label kind or format in its low half
    Bytes Encode() const;
};
// A picture setting of kind 1 for a file picture.
Setting Picture(uint32_t handle, int16_t x, int16_t y, uint16_t w = 0, uint16_t h = 0);

struct Part {
    int32_t next = -2;
    int16_t value = 0;
    uint8_t type = 0, index = 0;
    Setting setting;
    Bytes Encode() const;
};

struct Composition {
    int32_t kind = 1;
    uint32_t name = 0;
    int32_t base = -1;
    uint8_t flags = 0, useBase = 0, keepA = 0, keepC = 0, keepB = 0;
    uint32_t systemGraphic = 0xFFFFFFFFu, useSystemGraphic = 0;
    std::array<std::array<uint32_t, 2>, 12> colours{};
    Setting background;
    Bytes music = Bytes(16, 0), fade = Bytes(8, 0);
    int32_t groupA = -2, groupB = -2, groupC = -2;
    std::array<std::string, 4> labels{};  // at most 12 bytes each, no terminator at 12
    Setting button, profile;
    std::array<uint32_t, 32> icons{};
    std::array<uint32_t, 32> spots{};
    Composition();
    Bytes Encode() const;
};

struct Item {
    uint32_t value = 0;
    Setting normal, hover;
    uint32_t flags = 0, icon = 0;
    uint16_t kind = 0;
    uint8_t cursor = 0;
    Bytes conditions = Bytes(160, 0);  // four conditions of kind 0 hold
    Bytes Encode() const;
};

struct Icon {
    uint32_t key = 0, flags = 0;
    int16_t x = 0, y = 0;
    int32_t scrn1 = -1, scrn2 = -1;
    Bytes Encode() const;
};

// The blocks of a game's screens.
struct ScreenSet {
    std::vector<Composition> compositions;
    std::vector<std::string> names;
    std::vector<Part> parts;  // the link buffer's slots in order
    std::vector<Item> items;
    std::vector<Icon> icons;
    // Raw changes after encoding: (block, byte offset in the block, bytes).
    std::vector<std::tuple<uint32_t, size_t, Bytes>> damage;
    // Item sizes of the blocks (0: the record's size).
    uint32_t compositionSize = 0, partSize = 0, itemSize = 0, iconSize = 0;
    // Appends a chain of parts and gives its head.
    int32_t Chain(const std::vector<Part>& chain);
    void Apply(gamefile::Builder& b) const;
};

// A page of the command panel: the parameter a set-parameter icon writes (its first 12 bytes),
// the composition showing the page, the caption (at most 16 bytes, no terminator at 16).
struct PanelPage {
    Bytes ref = Bytes(12, 0);
    uint32_t composition = 0;
    std::string caption;
};
// The 580 panel bytes of a command-schedule entry; the page count unless given.
Bytes Panel(const std::vector<PanelPage>& pages, int32_t pageCount = -1);

// A game waits in the command input for ever: composition 0 of the command-input kind with one
// icon whose item is a picture that is never hit, and every hour's schedule opens it.
void WaitingPanel(gamefile::Builder& b, ScreenSet& screens);

// A 240 x 640 system graphic whose every cell of the cell table holds its own colour (exact at
// 5-6-5), 0x00RRGGBB per pixel, row by row; black where no cell lies.
std::vector<uint32_t> CellColourSheet();
// The colour of a cell in that sheet.
uint32_t CellColour(uint32_t dwCell);

}  // namespace screens
