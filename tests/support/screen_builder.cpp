/*
 * Turns plain structs describing a game's screens into the byte records of a game file. Each
 * Encode writes one record, with smaller records nested inside larger ones; ScreenSet gathers the
 * lists, and Apply hands them to the game-file builder as blocks. Records refer to each other by
 * list index, so the order of insertion is part of the data. At the end are helpers for a minimal
 * waiting screen and for a sheet that gives cells recognisable colours.
 */
#include "tests/support/screen_builder.h"

#include <cstring>

#include "gamedata/records.h"
#include "presentation/picture_setting.h"
#include "presentation/system_graphic.h"

namespace screens {

using gamefile::PutBytes;
using gamefile::PutU16;
using gamefile::PutU32;
using gamefile::PutU8;

// Starts from zeros, so bytes 28 to 31, which no field covers, stay 0. The signed coordinates keep
// their two's complement bits: -1000 is stored as 0xFC18.
Bytes Setting::Encode() const {
    Bytes b(48, 0);
    PutU32(b, 0, handle);
    PutU16(b, 4, kind);
    PutU16(b, 6, flags);
    PutU16(b, 8, static_cast<uint16_t>(x));
    PutU16(b, 10, static_cast<uint16_t>(y));
    PutU16(b, 12, static_cast<uint16_t>(rectW));
    PutU16(b, 14, static_cast<uint16_t>(rectH));
    PutU16(b, 16, static_cast<uint16_t>(srcX));
    PutU16(b, 18, static_cast<uint16_t>(srcY));
    PutU16(b, 20, width);
    PutU16(b, 22, height);
    PutU16(b, 24, variant);
    PutU8(b, 26, transparency);
    PutU8(b, 27, slot);
    PutU16(b, 32, frames);
    PutU16(b, 34, loop);
    PutU16(b, 36, zoomX);
    PutU16(b, 38, zoomY);
    for (size_t i = 0; i < 4; ++i) PutU8(b, 40 + i, text[i]);
    PutU32(b, 44, last);
    return b;
}

// Sets kind 1 with a place and a size, and leaves the other fields at their defaults.
Setting Picture(uint32_t handle, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    Setting s;
    s.handle = handle;
    s.kind = 1;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    return s;
}

// An 8-byte head and the 48-byte setting make up the 56 bytes that Apply passes as the part size.
// The link in next is normally set by Chain.
Bytes Part::Encode() const {
    Bytes b(56, 0);
    PutU32(b, 0, static_cast<uint32_t>(next));
    PutU16(b, 4, static_cast<uint16_t>(value));
    PutU8(b, 6, type);
    PutU8(b, 7, index);
    PutBytes(b, 8, setting.Encode());
    return b;
}

// Icon entries are indices into the icon list, so 0 would mean the first icon; unset entries hold
// all ones instead.
Composition::Composition() {
    icons.fill(0xFFFFFFFFu);
    spots.fill(0xFFFFFFFFu);
    for (auto& c : colours) c = {0xFFFFFF, 0};
}

Bytes Composition::Encode() const {
    Bytes b(SCRN_RECORD_BYTES, 0);
    // Offsets come from SCRN_RECORD itself, so they follow a change in its layout, but the width
    // of each write is chosen here and must match the field.
    PutU32(b, offsetof(SCRN_RECORD, nKind), static_cast<uint32_t>(kind));
    PutU32(b, offsetof(SCRN_RECORD, dwName), name);
    PutU32(b, offsetof(SCRN_RECORD, nBase), static_cast<uint32_t>(base));
    PutU8(b, offsetof(SCRN_RECORD, byFlags), flags);
    PutU8(b, offsetof(SCRN_RECORD, byUseBase), useBase);
    PutU8(b, offsetof(SCRN_RECORD, byKeepA), keepA);
    PutU8(b, offsetof(SCRN_RECORD, byKeepC), keepC);
    PutU8(b, offsetof(SCRN_RECORD, byKeepB), keepB);
    PutU32(b, offsetof(SCRN_RECORD, dwSystemGraphic), systemGraphic);
    PutU32(b, offsetof(SCRN_RECORD, dwUseSystemGraphic), useSystemGraphic);
    for (size_t i = 0; i < 12; ++i) {
        // Twelve pairs of 8 bytes: pair 3 has its words at 24 and 28 from the start of the field.
        PutU32(b, offsetof(SCRN_RECORD, adwColours) + i * 8, colours[i][0]);
        PutU32(b, offsetof(SCRN_RECORD, adwColours) + i * 8 + 4, colours[i][1]);
    }
    PutBytes(b, offsetof(SCRN_RECORD, abyBackground), background.Encode());
    PutBytes(b, offsetof(SCRN_RECORD, music), music);
    PutBytes(b, offsetof(SCRN_RECORD, musicFade), fade);
    PutU32(b, offsetof(SCRN_RECORD, nGroupA), static_cast<uint32_t>(groupA));
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < labels[i].size() && k < 12; ++k)
            PutU8(b, offsetof(SCRN_RECORD, aszLabels) + i * 12 + k, static_cast<uint8_t>(labels[i][k]));
    PutU32(b, offsetof(SCRN_RECORD, nGroupB), static_cast<uint32_t>(groupB));
    PutBytes(b, offsetof(SCRN_RECORD, abyButton), button.Encode());
    PutU32(b, offsetof(SCRN_RECORD, nGroupC), static_cast<uint32_t>(groupC));
    PutBytes(b, offsetof(SCRN_RECORD, abyProfile), profile.Encode());
    for (size_t i = 0; i < 32; ++i) {
        PutU32(b, offsetof(SCRN_RECORD, adwIcons) + i * 4, icons[i]);
        PutU32(b, offsetof(SCRN_RECORD, adwSpots) + i * 4, spots[i]);
    }
    return b;
}

Bytes Item::Encode() const {
    Bytes b(CMDITEM_BYTES, 0);
    PutU32(b, CMDITEM_OFS_VALUE, value);
    PutBytes(b, CMDITEM_OFS_NORMAL, normal.Encode());
    PutBytes(b, CMDITEM_OFS_HOVER, hover.Encode());
    PutU32(b, CMDITEM_OFS_FLAGS, flags);
    PutU32(b, CMDITEM_OFS_ICON, icon);
    PutU16(b, CMDITEM_OFS_KIND, kind);
    PutU8(b, CMDITEM_OFS_CURSOR, cursor);
    // The conditions go in at the length the test gave them; bytes after them stay 0.
    PutBytes(b, CMDITEM_OFS_CONDITIONS, conditions);
    return b;
}

Bytes Icon::Encode() const {
    Bytes b(ICONRECORD_BYTES, 0);
    PutU32(b, ICONRECORD_OFS_KEY, key);
    PutU32(b, ICONRECORD_OFS_FLAGS, flags);
    PutU16(b, ICONRECORD_OFS_X, static_cast<uint16_t>(x));
    PutU16(b, ICONRECORD_OFS_Y, static_cast<uint16_t>(y));
    PutU32(b, ICONRECORD_OFS_SCRN1, static_cast<uint32_t>(scrn1));
    PutU32(b, ICONRECORD_OFS_SCRN2, static_cast<uint32_t>(scrn2));
    return b;
}

// Appends the chain to parts and returns the index of its first part, or -2 for an empty chain,
// the same value that ends a chain.
int32_t ScreenSet::Chain(const std::vector<Part>& chain) {
    if (chain.empty()) return -2;
    const auto first = static_cast<int32_t>(parts.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        Part p = chain[i];
        // Any link the caller had set is replaced. With 5 parts present, a chain of 3 returns 5
        // and its links are 6, 7 and -2.
        p.next = i + 1 < chain.size() ? first + static_cast<int32_t>(i) + 1 : -2;
        parts.push_back(p);
    }
    return first;
}

namespace {
// Size 0 means no override; any other size cuts the record or pads it with zeros.
Bytes Sized(Bytes b, uint32_t size) {
    if (size) b.resize(size, 0);
    return b;
}
// Encodes a list into one block. A nonzero size replaces the natural record size both in the rows
// and in the block's item size, so the two agree. The link flag picks the linked block form, which
// Apply uses for parts.
template <typename T>
gamefile::RawBlock Records(const std::vector<T>& v, uint32_t size, uint32_t natural, bool link) {
    std::vector<Bytes> rows;
    for (const T& r : v) rows.push_back(Sized(r.Encode(), size));
    const uint32_t item = size ? size : natural;
    return link ? gamefile::LinkBlock(item, rows) : gamefile::ArrayBlock(item, rows);
}
}  // namespace

void ScreenSet::Apply(gamefile::Builder& b) const {
    std::map<uint32_t, gamefile::RawBlock> blocks;
    // An empty list adds no block here, so whatever the builder already holds under that number is
    // left alone.
    if (!compositions.empty())
        blocks[gamefile::kBlockScreens] = Records(compositions, compositionSize, SCRN_RECORD_BYTES, false);
    if (!names.empty()) blocks[gamefile::kBlockScreenNames] = gamefile::StringList(names);
    if (!parts.empty()) blocks[gamefile::kBlockScreenParts] = Records(parts, partSize, 56, true);
    if (!items.empty()) blocks[gamefile::kBlockSlots] = Records(items, itemSize, CMDITEM_BYTES, false);
    if (!icons.empty()) blocks[gamefile::kBlockIcons] = Records(icons, iconSize, ICONRECORD_BYTES, false);
    // Damage is written over the encoded bytes, with offsets counted from the start of the block's
    // data. Naming a block whose list is empty creates that block with only the damage in it.
    for (const auto& [block, offset, bytes] : damage) PutBytes(blocks[block].bytes, offset, bytes);
    for (auto& [n, raw] : blocks) b.Block(n, raw);
}

Bytes Panel(const std::vector<PanelPage>& pages, int32_t pageCount) {
    Bytes b(580, 0);
    // A negative pageCount means the real number of pages; any other value is stored as given, so
    // a test can make the count disagree with the pages.
    PutU16(b, 2, static_cast<uint16_t>(pageCount < 0 ? pages.size() : static_cast<size_t>(pageCount)));
    for (size_t i = 0; i < pages.size() && i < 8; ++i) {
        // Eight pages of 72 bytes after a 4-byte head make the 580 bytes. Page 1 starts at 76 and
        // its caption, the last 16 bytes of the page, at 132. Pages past the eighth are not
        // written.
        const size_t at = 4 + 72 * i;
        Bytes ref = pages[i].ref;
        ref.resize(12, 0);
        PutBytes(b, at, ref);
        PutU32(b, at + 12, pages[i].composition);
        for (size_t k = 0; k < pages[i].caption.size() && k < 16; ++k)
            PutU8(b, at + 56 + k, static_cast<uint8_t>(pages[i].caption[k]));
    }
    return b;
}

// Adds to the screen set and schedules the panel in the builder directly, so Apply must be called
// afterwards to carry the new records over.
void WaitingPanel(gamefile::Builder& b, ScreenSet& screens) {
    Composition c;
    c.kind = 2;
    // The index is taken before the push and so names the icon about to be added; the item below
    // uses the same one.
    c.icons[0] = static_cast<uint32_t>(screens.icons.size());
    Icon icon;
    icon.x = -1000;
    screens.icons.push_back(icon);
    Item item;
    item.icon = c.icons[0];
    item.normal = Picture(0x00FFFFFE, 0, 0);
    // The same picture for both states, so hovering changes nothing.
    item.hover = item.normal;
    screens.items.push_back(item);
    // Goes in at the front and becomes composition 0. Compositions already in the set move up by
    // one, and any index to them noted earlier must be raised too.
    screens.compositions.insert(screens.compositions.begin(), c);
    const Bytes panel = Panel({PanelPage{}});
    // Schedules the same panel for all 8 * 24 = 192 pairs of k and h.
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t h = 0; h < 24; ++h) b.CommandSchedule(k, h, gamefile::ScheduleCommandInput(panel));
}

std::vector<uint32_t> CellColourSheet() {
    // Pixels outside the cells stay 0, which no cell colour equals, so a test can tell them apart.
    // Where cells overlap, the higher number wins.
    std::vector<uint32_t> px(240 * 640, 0);
    for (uint32_t c = 0; c < SYSGRAPHIC_CELLS; ++c) {
        CELLRECT r{};
        if (!GetSystemGraphicCell(c, &r)) continue;
        for (int32_t y = r.nY; y < r.nY + r.nHeight && y < 640; ++y)
            for (int32_t x = r.nX; x < r.nX + r.nWidth && x < 240; ++x)
                if (x >= 0 && y >= 0) px[static_cast<size_t>(y) * 240 + x] = CellColour(c);
    }
    return px;
}

uint32_t CellColour(uint32_t c) {
    // Channels on multiples of 8 (red, blue) and 4 (green) stay exact at 5-6-5; never black.
    const uint32_t n = c + 1;
    // Cell 0 gives 40, 44, 64, or 0x282C40. Green runs through all 64 of its values before it
    // repeats, so 64 cells in a row differ and cell 64 looks like cell 0. Red is 0 only when n is
    // a multiple of 32, and there the + 1 makes blue 8.
    const uint32_t r = (n * 37 % 32) << 3, g = (n * 11 % 64) << 2, b = ((n * 7 + 1) % 32) << 3;
    const uint32_t v = r << 16 | g << 8 | b;
    return v ? v : 0x080808;
}

}  // namespace screens
