// The fixture builder held to the file format with literal bytes, and to the reader's command table.
#include <gtest/gtest.h>

#include <cstring>

#include "gamedata/evcmd.h"
#include "tests/support/gamefile_builder.h"

using namespace gamefile;

namespace {

// Does not clamp: offset + n must not exceed the size of b.
Bytes Slice(const Bytes& b, size_t offset, size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

}  // namespace

TEST(GameFileBuilder, HeaderAndDirectory) {
    Builder b;
    b.Title("Title");
    const Bytes f = b.Build();
    // Two 16-byte texts without terminators open the file, the title follows at 32, and the
    // directory starts at 64.
    EXPECT_EQ(std::string(f.begin(), f.begin() + 16), "MIVRA2 GAMEFILE ");
    EXPECT_EQ(std::string(f.begin() + 16, f.begin() + 32), "2001/08/31 Ver. ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 32)), "Title");
    EXPECT_EQ(GetU32(f, 64), 0u);
    // Directory entry 1 points to 576, the first byte after the directory: 64 + 128 * 4.
    EXPECT_EQ(GetU32(f, 68), 576u);
    EXPECT_EQ(GetU32(f, 72), 0u);
    // The last of the 128 entries, number 127 at 64 + 4 * 127, holds the file size and not a block
    // offset.
    EXPECT_EQ(GetU32(f, 572), f.size());
    const Bytes published = Builder().Published().Build();
    EXPECT_EQ(std::string(published.begin() + 16, published.begin() + 32), "RunTime    Ver. ");
}

TEST(GameFileBuilder, FortyFiveEmptyBlocks) {
    const Bytes f = Builder().Build();
    // 576 bytes of header and directory plus 45 descriptions of 16 bytes.
    ASSERT_EQ(f.size(), 1296u);
    const auto& order = ReadOrder();
    ASSERT_EQ(order.size(), 45u);
    for (size_t k = 0; k < order.size(); ++k) {
        // A block's number picks its directory entry, while its place in the read order decides
        // where it is stored. The two must not be mixed up.
        EXPECT_EQ(GetU32(f, 64 + 4 * order[k].number), 576 + 16 * k) << order[k].name;
        EXPECT_EQ(Slice(f, 576 + 16 * k, 16), Bytes(16, 0)) << order[k].name;
    }
    // Directory entries of numbers not in the list stay 0.
    EXPECT_EQ(GetU32(f, 64 + 4 * 2), 0u);
    EXPECT_EQ(GetU32(f, 64 + 4 * 76), 0u);
}

TEST(GameFileBuilder, VariableSheetAndValue) {
    Builder b;
    b.Variable(1000, NumberParam(-5, 99, 7));
    const RawBlock sheet = b.BlockContent(kBlockVarSheet);
    ASSERT_EQ(sheet.count, 1u);
    // Entries run from number 0, so describing only variable 1000 still makes 1001 of them.
    EXPECT_EQ(GetU32(sheet.bytes, 4), 1001u);
    // Entry 1000 sits behind a 12-byte head at 12 + 12 * 1000 = 12012. Its first word carries the
    // type in the top byte and, in the low 24 bits, the offset of the value in the data block.
    const uint32_t word = GetU32(sheet.bytes, 12012);
    EXPECT_EQ(word & 0xFF000000u, 0x01000000u);
    // The upper bound is stored before the lower one: 0x63 is 99, and the next four bytes are -5.
    EXPECT_EQ(Slice(sheet.bytes, 12016, 8), (Bytes{0x63, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}));
    // An undescribed entry has type 6.
    EXPECT_EQ(GetU32(sheet.bytes, 12 + 12 * 5), 0x06000000u);
    const RawBlock values = b.BlockContent(kBlockVarData);
    EXPECT_EQ(Slice(values.bytes, word & 0xFFFFFF, 4), (Bytes{7, 0, 0, 0}));
    // The array view holds the same item.
    b.SheetsAsArrays();
    const RawBlock array = b.BlockContent(kBlockVarSheet);
    // As an array, the whole sheet is a single item, so the item size equals the block's length.
    EXPECT_EQ(array.itemSize, array.bytes.size());
    EXPECT_EQ(Slice(array.bytes, 12012, 12), Slice(sheet.bytes, 12012, 12));
}

TEST(GameFileBuilder, SystemSettings) {
    Builder b;
    b.Sys().startDate = Date(2001, 4, 1);
    b.Sys().startTime = Time(8, 0);
    b.Sys().bands[3] = {{Time(6, 0), Time(11, 59)}};
    const RawBlock sys = b.BlockContent(kBlockSystem);
    ASSERT_EQ(sys.count, 1u);
    // The date packs as (2001 << 14) + (4 << 10) + (1 << 5) = 0x01F45020, stored low byte first.
    EXPECT_EQ(Slice(sys.bytes, 1016, 4), (Bytes{0x20, 0x50, 0xF4, 0x01}));
    // The time packs as hour << 6 plus the minute, so 8:00 is 0x0200.
    EXPECT_EQ(Slice(sys.bytes, 1024, 2), (Bytes{0x00, 0x02}));
    EXPECT_EQ(GetU16(sys.bytes, 1072 + 8), Time(6, 0));
    EXPECT_EQ(GetU16(sys.bytes, 1072 + 10), Time(11, 59));
}

// The leading size counts itself: 4 bytes, two letters and a terminator make 7, padded to 8.
TEST(GameFileBuilder, StringItem) { EXPECT_EQ(StringItem("ab"), (Bytes{8, 0, 0, 0, 0x61, 0x62, 0, 0})); }

TEST(GameFileBuilder, ScheduleAndCharacterRecords) {
    Schedule s;
    s.repeat = 3;
    s.dayCondition = 0x1234;
    s.inherit = 0xA5A5;
    Condition c;
    c.kind = 0x99;
    s.conditions.push_back(c);
    const Bytes sr = s.Encode();
    ASSERT_EQ(sr.size(), 372u);
    EXPECT_EQ(sr[28], 3);
    EXPECT_EQ(GetU16(sr, 30), 0x1234);
    EXPECT_EQ(GetU32(sr, 32), 0xA5A5u);
    EXPECT_EQ(sr[52], 0x99);

    Character ch;
    ch.dataIndex = 0x77;
    ch.flags = 3;
    Condition lv;
    lv.kind = 0x42;
    lv.left = Ref(2, 0, 16, 5);
    // Only the third level has a condition, so finding it at the offset below proves that empty
    // levels still take up their room.
    ch.levels = {{}, {}, {lv}};
    const Bytes cr = ch.Encode();
    ASSERT_EQ(cr.size(), 1520u);
    EXPECT_EQ(GetU32(cr, 4), 0xFFFFFFFFu);  // name index: the builder sets the number
    EXPECT_EQ(GetU32(cr, 1464), 0xFFFFFFFFu);
    EXPECT_EQ(GetU32(cr, 8), 0x77u);
    EXPECT_EQ(cr[22], 3);
    // The condition starts at 344 and its left reference 16 bytes later, with the kind at 360, the
    // number at 364 and the character at 368.
    EXPECT_EQ(cr[344], 0x42);
    EXPECT_EQ(cr[360], 2);
    EXPECT_EQ(GetU32(cr, 364), 16u);
    EXPECT_EQ(GetU32(cr, 368), 5u);
}

TEST(GameFileBuilder, ShowCharacterCommand) {
    Builder b;
    Event e;
    Command show;
    show.code = 0x1801;
    show.U16(60, 128).U16(62, 0x801E);
    e.commands.push_back(show);
    b.AddEvent(0, e);
    const RawBlock events = b.BlockContent(kBlockEvents);
    // The event's first command begins 20 bytes into the block. Its size word, 0x40, says where
    // the next one starts.
    const Bytes rec = Slice(events.bytes, 20, 64);
    EXPECT_EQ(Slice(rec, 0, 4), (Bytes{0x01, 0x18, 0x40, 0x00}));
    EXPECT_EQ(Slice(rec, 60, 2), (Bytes{0x80, 0x00}));
    EXPECT_EQ(Slice(rec, 62, 2), (Bytes{0x1E, 0x80}));
    // The end command follows.
    EXPECT_EQ(Slice(events.bytes, 84, 4), (Bytes{0x00, 0x10, 0x04, 0x00}));
}

// The builder and the program each keep their own command sizes. If they disagreed, a reader
// stepping by size through a built event would land in the middle of a record.
TEST(GameFileBuilder, CommandSizesMatchTheTable) {
    for (uint16_t code : KnownCommandCodes()) {
        const CMDINFO* info = GetCommandInfo(code);
        ASSERT_NE(info, nullptr) << std::hex << code;
        EXPECT_EQ(info->dwSize, CommandSize(code)) << std::hex << code;
    }
}

TEST(GameFileBuilder, DamageForms) {
    Builder b;
    b.DropBlock(kBlockVarSheet).DirectoryEntry(1, 12).SetDescription(kBlockFileNames, Description{.used = 99});
    const Bytes f = b.Build();
    EXPECT_EQ(GetU32(f, 64 + 4 * kBlockVarSheet), 0u);
    EXPECT_EQ(GetU32(f, 68), 12u);
    // The first word of a description is its used size, and StreamOffset must already allow for
    // the block dropped above.
    EXPECT_EQ(GetU32(f, b.StreamOffset(kBlockFileNames)), 99u);
    // Dropping an empty block removes its 16-byte description as well as its directory entry.
    EXPECT_EQ(f.size(), 1296u - 16u);
    EXPECT_EQ(Builder().Truncate(700).Build().size(), 700u);
}

TEST(GameFileBuilder, CharacterViewFieldsAtTheirOffsets) {
    Character ch;
    ch.nameIndex = 3;
    ch.packageFile = 2;
    ch.layerKey1 = {0x1101, 0x1102, 0x1103, 0x1104};
    ch.layer3Key2 = 0x1105;
    ch.offsetY = -7;
    // The values differ from shift to shift (1, 11, 21, 31, 41), so two swapped fields would be
    // noticed.
    for (size_t i = 0; i < 5; ++i) ch.shifts[i] = {int16_t(10 * i + 1), int16_t(-2), int16_t(3), uint16_t(i & 1)};
    const Bytes cr = ch.Encode();
    ASSERT_EQ(cr.size(), 1520u);
    EXPECT_EQ(GetU32(cr, 4), 3u);
    EXPECT_EQ(GetU32(cr, 1464), 2u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(GetU16(cr, 1468 + 2 * i), 0x1101 + i);
    // Shifts are 8 bytes each, but the fifth does not follow the fourth directly: 1508 and 1510
    // hold layer3Key2 and offsetY.
    const size_t shiftAt[5] = {1476, 1484, 1492, 1500, 1512};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(GetU16(cr, shiftAt[i]), 10 * i + 1);
        // Negative numbers are stored in two's complement, so -2 reads back as 0xFFFE, and -7
        // below as 0xFFF9.
        EXPECT_EQ(GetU16(cr, shiftAt[i] + 2), 0xFFFE);
        EXPECT_EQ(GetU16(cr, shiftAt[i] + 6), i & 1);
    }
    EXPECT_EQ(GetU16(cr, 1508), 0x1105);
    EXPECT_EQ(GetU16(cr, 1510), 0xFFF9);

    Expression e;
    e.key = 5;
    e.character = 9;
    e.layerKey2 = {0x21, 0x22, 0x23};
    e.layer7Key2 = 0x27;
    EXPECT_EQ(e.Encode(), (Bytes{5, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0x21, 0, 0x22, 0, 0x23, 0, 0x27, 0}));
    // An unused expression is marked by a key of all ones, which replaces the 5 set above.
    e.used = false;
    EXPECT_EQ(GetU32(e.Encode(), 0), 0xFFFFFFFFu);

    View v;
    v.key = 1;
    v.kind = 2;
    v.character = 3;
    // Each key has its own value, so a key written to another's offset cannot pass.
    v.key3 = 0x30, v.layer4Key1 = 0x41, v.layer4Key2 = 0x42, v.layer5Key2 = 0x52, v.layer6Key2 = 0x62;
    v.layer8Key2 = 0x82, v.layer9Key2 = 0x92, v.layer10Key2 = 0xA2;
    for (size_t i = 0; i < 6; ++i) v.shifts[i] = {int16_t(0x100 + i), 0, 0, 1};
    v.pictureFile = 77;
    const Bytes vr = v.Encode();
    ASSERT_EQ(vr.size(), 92u);
    EXPECT_EQ(GetU32(vr, 4), 2u);
    EXPECT_EQ(GetU32(vr, 12), 3u);
    const std::pair<size_t, uint16_t> keys[] = {{16, 0x30}, {18, 0x41}, {20, 0x42}, {22, 0x52},
                                                {32, 0x62}, {42, 0x82}, {52, 0x92}, {54, 0xA2}};
    for (const auto& [at, k] : keys) EXPECT_EQ(GetU16(vr, at), k) << at;
    // The first two shifts are separated by keys at 32 and 42; the last four follow one another in
    // steps of 8.
    const size_t shiftAt2[6] = {24, 34, 56, 64, 72, 80};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(GetU16(vr, shiftAt2[i]), 0x100 + i) << i;
    EXPECT_EQ(GetU32(vr, 88), 77u);
}
