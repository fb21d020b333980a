// The game-file writer of the tests. Its layouts are written from the file format's tables; it
// shares no header with the reader.
#include "tests/support/gamefile_builder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "foundation/lzh.h"

namespace gamefile {

namespace {

// The header is 64 bytes of text fields and a directory of 128 words: 64 + 4 * 128 = 576. The
// first stream starts right behind it.
constexpr uint32_t kHeaderSize = 576;
// Each record size is where the last field of its encoder ends. A character's last shift group
// starts at 1512 and takes 8 bytes, giving 1520; a schedule has 8 conditions of 40 bytes from 52,
// giving 372. A field added past the end would grow the record, and ArrayBlock would cut it off
// again.
constexpr uint32_t kCharacterRecord = 1520;
constexpr uint32_t kExpressionRecord = 20;
constexpr uint32_t kViewRecord = 92;
constexpr uint32_t kScheduleRecord = 372;
constexpr uint32_t kGroupRecord = 28;
constexpr uint32_t kHolidayRecord = 60;
constexpr uint32_t kConditionSize = 40;
constexpr uint32_t kEventHeader = 20;
// Goes into the top byte of a sheet slot that no parameter fills, as 0x06000000.
constexpr uint32_t kUndescribedType = 6;

// Bytes a value takes in a data item. Offsets rounds this up to 4 when it places the next value,
// so a time of 2 bytes still uses 4.
uint32_t TypeSize(uint32_t type) {
    switch (type) {
    case kString: return 132;
    case kTime: return 2;
    case kCounter: return 8;
    default: return 4;
    }
}

void PadTo4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}

// The size counts the whole record, including the 4 bytes of code and size at its head. That is
// why 0x1000, which has no fields, has size 4.
struct CommandRow {
    uint16_t code;
    uint16_t size;
};
// Record sizes of the plain commands.
const CommandRow kPlainSizes[] = {
    {0x1000, 4},  {0x1001, 20}, {0x1010, 8},  {0x1050, 8},  {0x1060, 32}, {0x1062, 8},  {0x1070, 8},
    {0x1100, 36}, {0x1101, 36}, {0x1102, 36}, {0x1103, 36}, {0x1104, 36}, {0x1105, 36}, {0x1107, 36},
    {0x1200, 64}, {0x1400, 8},  {0x1410, 20}, {0x1411, 56}, {0x1412, 44}, {0x1413, 20}, {0x1414, 8},
    {0x1415, 8},  {0x1416, 8},  {0x1440, 20}, {0x1441, 20}, {0x1442, 52}, {0x1443, 32}, {0x1444, 52},
    {0x1445, 12}, {0x1446, 20}, {0x1460, 588}, {0x1470, 56}, {0x1471, 24}, {0x1700, 8}, {0x1710, 12},
    {0x1720, 16}, {0x1730, 16}, {0x1731, 4},  {0x1740, 16}, {0x1750, 56}, {0x1830, 64}, {0x1831, 8},
    {0x1832, 88}, {0x1805, 64}, {0x1815, 64}, {0x1825, 16}, {0x1801, 64}, {0x1811, 64}, {0x1821, 16},
    {0x1803, 64}, {0x1813, 64}, {0x1823, 16}, {0x1900, 32}, {0x1910, 32}, {0x1911, 16}, {0x1920, 12},
    {0x1F00, 12}, {0x1F01, 8},  {0x1F10, 8},  {0x1F11, 12}, {0x1F20, 16}, {0x1F21, 16}, {0x1F22, 16},
    {0x1F23, 16}, {0x1F30, 12},
};
// Branch kinds with the sizes of begin, arm and end records.
struct BranchRow {
    // The kind is compared with the code under the mask 0x1F00. The two bits under 0xC0 then
    // choose between begin, arm and end.
    uint16_t kind, begin, arm, end;
};
const BranchRow kBranchSizes[] = {
    {0x1000, 12, 48, 4}, {0x1100, 8, 12, 4}, {0x0100, 4, 44, 4},
    {0x0200, 4, 44, 4},  {0x0300, 4, 44, 4}, {0x0000, 4, 44, 4},
};

// Lays out four description words, then the length of the packed part at 16 and the packed part at
// 20. Overrides in d change only the description words, never the payload, so a test can make a
// description that disagrees with its data.
Bytes EncodeStream(const RawBlock& block, bool packed, const Description& d) {
    Bytes s;
    const uint32_t used = static_cast<uint32_t>(block.bytes.size());
    PutU32(s, 0, d.used.value_or(used));
    PutU32(s, 4, d.count.value_or(block.count));
    PutU32(s, 8, d.itemSize.value_or(block.itemSize));
    PutU32(s, 12, d.fill.value_or(block.fill));
    // Decided by the real content and not by d.used: an empty block is just its 16 description
    // bytes, with no length word behind them.
    if (used == 0) return s;
    Bytes lzh;
    if (packed) {
        // Leaves room for a head word and the raw bytes, the length of the stored form below. The
        // buffer is then cut to the length the encoder returns.
        lzh.resize(used + 4);
        const uint32_t size = LzhEncodeBlock(block.bytes.data(), lzh.data(), used);
        lzh.resize(size);
    } else {
        // The top bit marks stored data and the rest is its length. For 12 bytes the head word is
        // 0x8000000C, and the length word at 16 becomes 16 because it counts the head word too.
        PutU32(lzh, 0, 0x80000000u | used);
        PutBytes(lzh, 4, block.bytes);
    }
    PutU32(s, 16, static_cast<uint32_t>(lzh.size()));
    PutBytes(s, 20, lzh);
    return s;
}

}  // namespace

// The order in which Build writes the streams, which is not the numeric order: block 8 comes
// before block 4. Build visits only these numbers, so content set for a number outside the list is
// not written.
const std::vector<BlockName>& ReadOrder() {
    static const std::vector<BlockName> order = {
        {1, "GF_BLOCK_COMM_COMM"},          {3, "GF_BLOCK_COMM_FNAME"},
        {8, "GF_BLOCK_COMM_CONDISTR"},      {4, "GF_BLOCK_COMM_VARSHEET"},
        {5, "GF_BLOCK_COMM_VARSHEETNAME"},  {6, "GF_BLOCK_COMM_VARSHEETDATA"},
        {7, "GF_BLOCK_COMM_VARSHEETMEMO"},  {16, "GF_BLOCK_SYS_SYS"},
        {20, "GF_BLOCK_SYS_PLYRSHEET"},     {21, "GF_BLOCK_SYS_PLYRSHEETNAME"},
        {22, "GF_BLOCK_SYS_PLYRSHEETDATA"}, {23, "GF_BLOCK_SYS_PLYRSHEETMEMO"},
        {24, "GF_BLOCK_SYS_CMDSCHDL"},      {28, "GF_BLOCK_SYS_HOLILIST"},
        {29, "GF_BLOCK_SYS_HOLINAME"},      {30, "GF_BLOCK_SYS_CRDTLIST"},
        {31, "GF_BLOCK_SYS_CRDTSTR"},       {32, "GF_BLOCK_SCRN_SCRN"},
        {33, "GF_BLOCK_SCRN_SCRNLIST"},     {34, "GF_BLOCK_SCRN_SCRNNAME"},
        {35, "GF_BLOCK_SCRN_SCRNPARTS"},    {40, "GF_BLOCK_SCRN_SLOT"},
        {41, "GF_BLOCK_SCRN_ICON"},         {44, "GF_BLOCK_SCRN_SPOT"},
        {45, "GF_BLOCK_SCRN_SPOTNAME"},     {48, "GF_BLOCK_CHR_CHR"},
        {49, "GF_BLOCK_CHR_CHRLIST"},       {50, "GF_BLOCK_CHR_CHRNAME"},
        {52, "GF_BLOCK_CHR_CHRSHEET"},      {53, "GF_BLOCK_CHR_CHRSHEETNAME"},
        {54, "GF_BLOCK_CHR_CHRSHEETDATA"},  {55, "GF_BLOCK_CHR_CHRSHEETMEMO"},
        {56, "GF_BLOCK_CHR_CHREXPR"},       {57, "GF_BLOCK_CHR_CHREXPRLIST"},
        {58, "GF_BLOCK_CHR_CHRVIEW"},       {59, "GF_BLOCK_CHR_CHRVIEWLIST"},
        {60, "GF_BLOCK_CHR_CHRGRPNAME"},    {64, "GF_BLOCK_EVT_EVT"},
        {65, "GF_BLOCK_EVT_EVTSTR"},        {66, "GF_BLOCK_EVT_EVTNAME"},
        {67, "GF_BLOCK_EVT_LBLNAME"},       {72, "GF_BLOCK_EVT_EVTSCHDL"},
        {73, "GF_BLOCK_EVT_EVTTREE"},       {74, "GF_BLOCK_EVT_EVTGROUP"},
        {75, "GF_BLOCK_EVT_EVTGROUPNAME"},
    };
    return order;
}

// Packs the weekday into bits 0 to 4, the day from bit 5, the month from bit 10 and the year from
// bit 14. The weekday is taken as given and may disagree with the date. 2001-08-31 with weekday 5
// gives 32784384 + 8192 + 992 + 5 = 32793573. Nothing is masked, so a value too large for its
// field runs into the next one.
uint32_t DateWithWeekday(int year, int month, int day, int weekday) {
    return static_cast<uint32_t>(year) << 14 | static_cast<uint32_t>(month) << 10 | static_cast<uint32_t>(day) << 5 |
           static_cast<uint32_t>(weekday);
}

uint32_t Date(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // Sunday is 0. A date that does not exist, such as February 30, has no weekday to compute; it
    // gets 0 and its other fields are packed unchanged, so tests can write impossible dates.
    const int wd = ymd.ok() ? static_cast<int>(std::chrono::weekday(sys_days{ymd}).c_encoding()) : 0;
    return DateWithWeekday(year, month, day, wd);
}

// The minute fills the low 6 bits with the hour above it: 8:30 is 8 * 64 + 30 = 542.
uint16_t Time(int hour, int minute) { return static_cast<uint16_t>(hour << 6 | minute); }

// Grows the buffer to reach the offset and fills any gap with zeros. The wider writers build on
// this, so a record can be written in any field order, but a wrong offset lengthens the record
// instead of failing.
void PutU8(Bytes& b, size_t offset, uint8_t v) {
    if (b.size() < offset + 1) b.resize(offset + 1);
    b[offset] = v;
}
// Writes the low byte first, so the file has the same byte order on every host.
void PutU16(Bytes& b, size_t offset, uint16_t v) {
    PutU8(b, offset, static_cast<uint8_t>(v));
    PutU8(b, offset + 1, static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, size_t offset, uint32_t v) {
    PutU16(b, offset, static_cast<uint16_t>(v));
    PutU16(b, offset + 2, static_cast<uint16_t>(v >> 16));
}
// With the offset equal to b.size() this appends, which is how the blocks and the file are put
// together.
void PutBytes(Bytes& b, size_t offset, const Bytes& v) {
    if (b.size() < offset + v.size()) b.resize(offset + v.size());
    std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
}
// Unlike the writers, the readers do not grow the buffer: at() throws std::out_of_range when the
// value reaches past the end.
uint32_t GetU32(const Bytes& b, size_t offset) {
    return static_cast<uint32_t>(b.at(offset)) | static_cast<uint32_t>(b.at(offset + 1)) << 8 |
           static_cast<uint32_t>(b.at(offset + 2)) << 16 | static_cast<uint32_t>(b.at(offset + 3)) << 24;
}
uint16_t GetU16(const Bytes& b, size_t offset) {
    return static_cast<uint16_t>(b.at(offset) | b.at(offset + 1) << 8);
}

Bytes StringItem(const std::string& text) {
    // Room for the size word, the text and 1 to 4 zero bytes, so the text is terminated and the
    // item stays a multiple of 4. "abc" gives 0 + 8 = 8, "abcd" gives 4 + 8 = 12, and an empty
    // text gives 8. The size word counts itself.
    const uint32_t size = static_cast<uint32_t>(text.size() / 4 * 4 + 8);
    Bytes b(size, 0);
    PutU32(b, 0, size);
    std::memcpy(b.data() + 4, text.data(), text.size());
    return b;
}

// Bytes 2 and 3 stay zero. The 12 bytes are the length to which Condition::Encode and
// ScheduleEvent bring their references.
Bytes Ref(uint8_t kind, uint8_t addressing, uint32_t number, uint32_t character) {
    Bytes b(12, 0);
    b[0] = kind;
    b[1] = addressing;
    PutU32(b, 4, number);
    PutU32(b, 8, character);
    return b;
}

Param SwitchParam(int32_t value) {
    Param p;
    p.type = kSwitch;
    p.maximum = 1;
    p.value = value;
    return p;
}
Param NumberParam(int32_t minimum, int32_t maximum, int32_t value) {
    Param p;
    p.type = kNumber;
    p.minimum = minimum;
    p.maximum = maximum;
    p.value = value;
    return p;
}
// The maximum is the allowed length and does not shorten the text here. ValueBlocks cuts the text
// at the 132 bytes of its slot, whatever the maximum says.
Param StringParam(int32_t maxLength, const std::string& text) {
    Param p;
    p.type = kString;
    p.maximum = maxLength;
    p.text = text;
    return p;
}
Param DateParam(uint32_t date) {
    Param p;
    p.type = kDate;
    p.value = date;
    return p;
}
Param TimeParam(uint16_t time) {
    Param p;
    p.type = kTime;
    p.value = time;
    return p;
}
// A counter has four fields that do not fit the single value, so it is encoded here as raw bytes.
// ValueBlocks copies raw bytes before it looks at the type.
Param CounterParam(uint8_t unit, uint8_t count, uint16_t startTime, uint32_t startDate) {
    Param p;
    p.type = kCounter;
    p.raw = Bytes(8, 0);
    p.raw[0] = unit;
    p.raw[1] = count;
    PutU16(p.raw, 2, startTime);
    PutU32(p.raw, 4, startDate);
    return p;
}
// The text does not go into the value slot. ValueBlocks adds it to the memo list and stores its
// index in the slot.
Param MemoParam(const std::string& text) {
    Param p;
    p.type = kMemo;
    p.memoText = text;
    return p;
}

Bytes Condition::Encode() const {
    Bytes b(kConditionSize, 0);
    b[0] = kind;
    b[1] = operandKind;
    // Both operands are brought to exactly 12 bytes, so a short one is padded with zeros and a
    // long one cannot run into its neighbour. The right operand is stored first, at 4, and the
    // left at 16; bytes 28 to 39 stay zero.
    Bytes r = right, l = left;
    r.resize(12);
    l.resize(12);
    PutBytes(b, 4, r);
    PutBytes(b, 16, l);
    return b;
}

// Offsets count from the start of the record, so a command's own fields begin at 4. BlockContent
// writes the code and size over bytes 0 to 3 later, and whatever is set there is lost.
Command& Command::U8(size_t offset, uint8_t v) {
    PutU8(fields, offset, v);
    return *this;
}
Command& Command::U16(size_t offset, uint16_t v) {
    PutU16(fields, offset, v);
    return *this;
}
Command& Command::U32(size_t offset, uint32_t v) {
    PutU32(fields, offset, v);
    return *this;
}

// Codes without bit 0x2000 are looked up whole; the others are split into kind and part. 0x3040
// has kind 0x1000 and part 0x40, which gives the arm size 48. An unknown code or the part 0x80
// gives 0, so the size must then come from Command::size if the record is to declare one.
uint16_t CommandSize(uint16_t code) {
    if (!(code & 0x2000)) {
        for (const CommandRow& r : kPlainSizes)
            if (r.code == code) return r.size;
        return 0;
    }
    for (const BranchRow& r : kBranchSizes) {
        if ((code & 0x1F00) != r.kind) continue;
        switch (code & 0xC0) {
        case 0x00: return r.begin;
        case 0x40: return r.arm;
        case 0xC0: return r.end;
        default: return 0;
        }
    }
    return 0;
}

// Lists the plain codes and six codes for each branch kind. The low six bits vary within a part,
// so 0x40, 0x41 and 0x7F are all arms, and CommandSize gives a size for each code listed.
std::vector<uint16_t> KnownCommandCodes() {
    std::vector<uint16_t> codes;
    for (const CommandRow& r : kPlainSizes) codes.push_back(r.code);
    for (const BranchRow& r : kBranchSizes)
        for (uint16_t part : {0x00, 0x02, 0x40, 0x41, 0x7F, 0xC0})
            codes.push_back(static_cast<uint16_t>(0x2000 | r.kind | part));
    return codes;
}

Bytes Schedule::Encode() const {
    Bytes b(kScheduleRecord, 0);
    PutU32(b, 0, event);
    PutU32(b, 12, group);
    PutU16(b, 16, timeStart);
    PutU16(b, 18, timeEnd);
    PutU32(b, 20, dateStart);
    PutU32(b, 24, dateEnd);
    PutU8(b, 28, repeat);
    PutU16(b, 30, dayCondition);
    PutU32(b, 32, inherit);
    PutU32(b, 36, spot);
    PutU32(b, 40, owner);
    PutU32(b, 44, priority);
    PutU32(b, 48, attribute);
    // Conditions start at 52, and the eighth ends at 52 + 8 * 40 = 372, the end of the record.
    // More than eight are dropped, since they would lengthen it.
    for (size_t i = 0; i < conditions.size() && i < 8; ++i) PutBytes(b, 52 + kConditionSize * i, conditions[i].Encode());
    return b;
}

Bytes Character::Encode() const {
    Bytes b(kCharacterRecord, 0);
    // A first word of 0xFFFFFFFF marks the record as unused. BlockContent fills gaps in the
    // numbering with such records.
    PutU32(b, 0, used ? 0 : 0xFFFFFFFFu);
    // The fallbacks matter mainly for unused records: BlockContent sets the name index of each
    // character it holds, and the data index of each used one, before it encodes them.
    PutU32(b, 4, static_cast<uint32_t>(nameIndex.value_or(-1)));
    PutU32(b, 8, dataIndex.value_or(0));
    PutU32(b, 12, static_cast<uint32_t>(contactChange));
    PutU32(b, 16, static_cast<uint32_t>(periodicChange));
    PutU8(b, 20, periodUnit);
    PutU8(b, 21, periodCount);
    PutU8(b, 22, flags);
    // Nine levels of four conditions take 9 * 160 = 1440 bytes from 24, ending at 1464 where the
    // package file begins. The limits keep extra entries from overwriting what follows.
    for (size_t i = 0; i < levels.size() && i < 9; ++i)
        for (size_t j = 0; j < levels[i].size() && j < 4; ++j)
            PutBytes(b, 24 + 160 * i + kConditionSize * j, levels[i][j].Encode());
    PutU32(b, 1464, static_cast<uint32_t>(packageFile));
    for (size_t i = 0; i < 4; ++i) PutU16(b, 1468 + 2 * i, layerKey1[i]);
    // The fifth group does not follow the fourth directly: bytes 1508 to 1511 between them hold
    // layer3Key2 and offsetY.
    const size_t shiftAt[5] = {1476, 1484, 1492, 1500, 1512};
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = 0; j < 4; ++j) PutU16(b, shiftAt[i] + 2 * j, static_cast<uint16_t>(shifts[i][j]));
    PutU16(b, 1508, layer3Key2);
    PutU16(b, 1510, static_cast<uint16_t>(offsetY));
    return b;
}

Bytes Expression::Encode() const {
    Bytes b(kExpressionRecord, 0);
    // The key and the unused mark share the first word, so a key of -1 would read the same as an
    // unused record.
    PutU32(b, 0, used ? static_cast<uint32_t>(key) : 0xFFFFFFFFu);
    PutU32(b, 8, static_cast<uint32_t>(character));
    for (size_t i = 0; i < 3; ++i) PutU16(b, 12 + 2 * i, layerKey2[i]);
    PutU16(b, 18, layer7Key2);
    return b;
}

Bytes View::Encode() const {
    Bytes b(kViewRecord, 0);
    PutU32(b, 0, used ? static_cast<uint32_t>(key) : 0xFFFFFFFFu);
    PutU32(b, 4, static_cast<uint32_t>(kind));
    PutU32(b, 12, static_cast<uint32_t>(character));
    PutU16(b, 16, key3);
    PutU16(b, 18, layer4Key1);
    PutU16(b, 20, layer4Key2);
    PutU16(b, 22, layer5Key2);
    PutU16(b, 32, layer6Key2);
    PutU16(b, 42, layer8Key2);
    PutU16(b, 52, layer9Key2);
    PutU16(b, 54, layer10Key2);
    // The first two groups lie between the single keys, at 24 and 34, and the other four run
    // without a gap from 56 to 88. Bytes 44 to 51 are not written and stay zero.
    const size_t shiftAt[6] = {24, 34, 56, 64, 72, 80};
    for (size_t i = 0; i < 6; ++i)
        for (size_t j = 0; j < 4; ++j) PutU16(b, shiftAt[i] + 2 * j, static_cast<uint16_t>(shifts[i][j]));
    PutU32(b, 88, static_cast<uint32_t>(pictureFile));
    return b;
}

Bytes System::Encode() const {
    Bytes b(std::max<uint32_t>(itemSize, 4), 0);
    // The Put functions would grow the record. These wrappers drop a field that does not fit
    // whole, so a test can choose a smaller item size and get a record of just that length.
    auto put32 = [&](size_t o, uint32_t v) { if (o + 4 <= b.size()) PutU32(b, o, v); };
    auto put16 = [&](size_t o, uint16_t v) { if (o + 2 <= b.size()) PutU16(b, o, v); };
    put32(0, startMode);
    put32(4, startEvent);
    put32(1016, startDate);
    put32(1020, endDate);
    put16(1024, startTime);
    put16(1026, endTime);
    // Months are 20 bytes apart from 1012, with the weather bytes at 0 to 4 and the three windows
    // from 8. Month 1 starts at 1032, so its windows are at 1040, 1044 and 1048. Month 0 would
    // fall on the date and time words written above.
    for (const auto& [month, windows] : bands)
        for (size_t w = 0; w < windows.size() && w < 3; ++w) {
            put16(1012 + 20 * month + 8 + 4 * w, windows[w].first);
            put16(1012 + 20 * month + 10 + 4 * w, windows[w].second);
        }
    for (const auto& [month, pct] : weather)
        for (size_t k = 0; k < pct.size() && k < 5; ++k)
            if (1012 + 20 * month + k < b.size()) b[1012 + 20 * month + k] = pct[k];
    // Patches come last so that they win over the named fields. Bytes past the end of the record
    // are dropped.
    for (const auto& [offset, bytes] : patches)
        for (size_t k = 0; k < bytes.size(); ++k)
            if (offset + k < b.size()) b[offset + k] = bytes[k];
    return b;
}

RawBlock StringList(const std::vector<std::string>& texts) {
    RawBlock r;
    for (const std::string& t : texts) PutBytes(r.bytes, r.bytes.size(), StringItem(t));
    r.count = static_cast<uint32_t>(texts.size());
    return r;
}

// Each record takes exactly itemSize bytes: shorter ones are padded with zeros and longer ones are
// cut. With an item size of 8, record 2 starts at 16 whatever the lengths given.
RawBlock ArrayBlock(uint32_t itemSize, const std::vector<Bytes>& records) {
    RawBlock r;
    r.itemSize = itemSize;
    r.count = static_cast<uint32_t>(records.size());
    r.bytes.assign(static_cast<size_t>(itemSize) * records.size(), 0);
    for (size_t i = 0; i < records.size(); ++i)
        std::copy_n(records[i].begin(), std::min<size_t>(records[i].size(), itemSize),
                    r.bytes.begin() + static_cast<std::ptrdiff_t>(i * itemSize));
    return r;
}

RawBlock LinkBlock(uint32_t itemSize, const std::vector<Bytes>& slots) {
    RawBlock r = ArrayBlock(itemSize, slots);
    // Changes only the fill word of the description. Padding inside the records is still zero.
    r.fill = 0xFFFFFFFFu;
    return r;
}

Builder& Builder::Title(const std::string& title) {
    m_title = title;
    return *this;
}
Builder& Builder::Published(bool published) {
    // Both texts are exactly 16 characters, the room Build has for them at offset 16. A shorter
    // VersionText leaves zeros behind it, and a longer one is cut.
    m_version = published ? "RunTime    Ver. " : "2001/08/31 Ver. ";
    return *this;
}
Builder& Builder::VersionText(const std::string& text16) {
    m_version = text16;
    return *this;
}
// Setting the same number again replaces the parameter. Skipped numbers become undescribed slots
// in the sheet and empty names in the name block.
Builder& Builder::Variable(uint32_t number, const Param& p) {
    m_vars.params[number] = p;
    return *this;
}
Builder& Builder::PlayerParam(uint32_t number, const Param& p) {
    m_player.params[number] = p;
    return *this;
}
Builder& Builder::CharParam(uint32_t number, const Param& p) {
    m_chars.params[number] = p;
    return *this;
}
// A lower limit, not a fixed size: with a minimum of 3 and a parameter numbered 5 the sheet has 6
// slots.
Builder& Builder::VarSheetCount(uint32_t n) {
    m_vars.minCount = n;
    return *this;
}
Builder& Builder::PlayerSheetCount(uint32_t n) {
    m_player.minCount = n;
    return *this;
}
Builder& Builder::CharSheetCount(uint32_t n) {
    m_chars.minCount = n;
    return *this;
}
Builder& Builder::AddCharacter(uint32_t number, const Character& c) {
    m_characters[number] = c;
    return *this;
}
// Adds a default character when the number is new, so even looking one up can change the file. The
// reference stays valid while other characters are added, because map entries do not move.
Character& Builder::CharacterAt(uint32_t number) { return m_characters[number]; }
// Once given, the list is used as it stands, even if it is empty or names unused characters.
// Without it BlockContent lists the used characters in number order.
Builder& Builder::CharacterList(const std::vector<uint32_t>& order) {
    m_characterList = order;
    return *this;
}
Builder& Builder::AddExpression(uint32_t number, const Expression& e) {
    m_expressions[number] = e;
    return *this;
}
Builder& Builder::AddView(uint32_t number, const View& v) {
    m_views[number] = v;
    return *this;
}
Builder& Builder::ExpressionList(const std::vector<uint32_t>& order) {
    m_expressionList = order;
    return *this;
}
Builder& Builder::ViewList(const std::vector<uint32_t>& order) {
    m_viewList = order;
    return *this;
}
Builder& Builder::AddEvent(uint32_t number, const Event& e) {
    m_events[number] = e;
    return *this;
}
Builder& Builder::AddSchedule(const Schedule& s) {
    m_schedules.push_back(s);
    return *this;
}
Builder& Builder::AddGroup(uint32_t number, const Group& g) {
    m_groups[number] = g;
    return *this;
}
Builder& Builder::TreeNode(uint32_t depth, uint32_t group) {
    m_tree.emplace_back(depth, group);
    return *this;
}
Bytes Holiday(uint8_t rule, uint8_t flags, uint8_t weather, const Bytes& data, const Condition* condition) {
    Bytes r(kHolidayRecord, 0);
    r[0] = rule;
    r[1] = flags;
    r[2] = weather;
    Bytes d = data;
    // At most 12 bytes fit between 8 and the condition at 20. Shorter data keeps the zeros already
    // in the record, and without a condition the last 40 bytes stay zero as well.
    d.resize(std::min<size_t>(d.size(), 12));
    PutBytes(r, 8, d);
    if (condition) PutBytes(r, 20, condition->Encode());
    return r;
}

// Makes one entry for CommandSchedule. The first word is the entry's size, here 8 + 580 = 588, and
// the second tells the entry forms apart: 1 here, 2 in ScheduleEvent and 3 in ScheduleMapMove.
Bytes ScheduleCommandInput(const Bytes& panel) {
    Bytes e(8 + 580, 0);
    PutU32(e, 0, static_cast<uint32_t>(e.size()));
    PutU32(e, 4, 1);
    Bytes p = panel;
    p.resize(std::min<size_t>(p.size(), 580));
    PutBytes(e, 8, p);
    return e;
}

Bytes ScheduleEvent(uint8_t flags, const Bytes& ref12) {
    Bytes e(24, 0);
    PutU32(e, 0, 24);
    PutU32(e, 4, 2);
    e[8] = flags;
    Bytes r = ref12;
    r.resize(12);
    PutBytes(e, 12, r);
    return e;
}

Bytes ScheduleMapMove(uint32_t map) {
    Bytes e(16, 0);
    PutU32(e, 0, 16);
    PutU32(e, 4, 3);
    PutU32(e, 12, map);
    return e;
}

// Only the kind is set and the other 188 bytes are zero. BlockContent also uses this with
// 0xFFFFFFFF to fill unused spot numbers.
Bytes Spot(uint32_t kind) {
    Bytes r(192, 0);
    PutU32(r, 0, kind);
    return r;
}

Builder& Builder::CommandSchedule(uint32_t dayKind, uint32_t hour, const Bytes& entry) {
    // Day kind 2 at hour 5 is entry 53. The block holds 192 entries, that is 8 day kinds of 24
    // hours, and an entry from 192 up is not written.
    m_commandSchedule[dayKind * 24 + hour] = entry;
    return *this;
}

Builder& Builder::AddSpot(uint32_t number, const Bytes& record192) {
    m_spots[number] = record192;
    return *this;
}

Builder& Builder::AddHoliday(const Bytes& record60) {
    m_holidays.push_back(record60);
    return *this;
}
Builder& Builder::IconItemSize(uint32_t size) {
    m_iconItemSize = size;
    return *this;
}
// The key takes the first 4 bytes and the rest follows. The item size is applied only when the
// block is built, so IconItemSize may be called before or after this.
Builder& Builder::AddIcon(uint32_t key, const Bytes& rest) {
    Bytes b;
    PutU32(b, 0, key);
    PutBytes(b, 4, rest);
    m_icons.push_back(b);
    return *this;
}
Builder& Builder::FileNames(const std::vector<std::string>& names) {
    m_fileNames = names;
    return *this;
}
// Returns the index of the new name for use in records. A later call of FileNames replaces the
// whole list, and earlier indexes then no longer point to the same names.
uint32_t Builder::AddFileName(const std::string& name) {
    m_fileNames.push_back(name);
    return static_cast<uint32_t>(m_fileNames.size() - 1);
}
Builder& Builder::ConditionStrings(const std::vector<std::string>& texts) {
    m_condStrings = texts;
    return *this;
}
// Replaces the content generated for this number. It still passes through EncodeStream, so Packed,
// SetDescription and PatchStream apply to it as well.
Builder& Builder::Block(uint32_t number, const RawBlock& block) {
    m_raw[number] = block;
    return *this;
}
Builder& Builder::Packed(bool packed) {
    m_packed = packed;
    return *this;
}
Builder& Builder::SheetsAsArrays(bool array) {
    m_sheetsAsArrays = array;
    return *this;
}
// Leaves out the whole stream and its directory entry, which stays 0. A block that merely has no
// content still gets a stream of 16 description bytes.
Builder& Builder::DropBlock(uint32_t number) {
    m_dropped[number] = true;
    return *this;
}
Builder& Builder::DirectoryEntry(uint32_t entry, uint32_t value) {
    m_directory[entry] = value;
    return *this;
}
Builder& Builder::SetDescription(uint32_t number, const Description& d) {
    m_descriptions[number] = d;
    return *this;
}
Builder& Builder::PatchFile(size_t offset, const Bytes& bytes) {
    m_filePatches.emplace_back(offset, bytes);
    return *this;
}
// The offset counts in the finished stream: the description is at 0 to 15 and the packed part
// starts at 20. A patch that lengthens the stream moves the following streams, and their directory
// entries follow.
Builder& Builder::PatchStream(uint32_t number, size_t offsetInStream, const Bytes& bytes) {
    m_streamPatches.emplace_back(number, offsetInStream, bytes);
    return *this;
}
Builder& Builder::Truncate(size_t length) {
    m_truncate = length;
    return *this;
}

// Places the values of an item from 4 on, since Assemble writes the size word at 0. A switch, a
// string and a time get 4, 8 and 140, and the next value gets 144. An explicit offset does not
// move the cursor, so tests can make values overlap.
std::map<uint32_t, uint32_t> Builder::Offsets(const Sheet& s) const {
    std::map<uint32_t, uint32_t> offsets;
    uint32_t cursor = 4;
    for (const auto& [number, p] : s.params) {
        if (p.typeOffsetWord && !p.offset) continue;  // placed by its word alone: no value written
        if (p.offset) {
            offsets[number] = *p.offset;
            continue;
        }
        offsets[number] = cursor;
        cursor += (TypeSize(p.type) + 3) / 4 * 4;
    }
    return offsets;
}

RawBlock Builder::Assemble(const std::vector<Bytes>& items, bool arrayView) const {
    RawBlock r;
    r.count = static_cast<uint32_t>(items.size());
    if (!arrayView) {
        // List form: each item keeps its own length, and its size goes into its first word. Items
        // must leave bytes 0 to 3 free, because they are overwritten in both forms.
        for (Bytes item : items) {
            PadTo4(item);
            PutU32(item, 0, static_cast<uint32_t>(item.size()));
            PutBytes(r.bytes, r.bytes.size(), item);
        }
        return r;
    }
    uint32_t size = 4;
    // Array form: all items grow to the longest one, rounded up to 4, and the description carries
    // that size. Items of 10 and 16 bytes both become 16.
    for (const Bytes& item : items) size = std::max<uint32_t>(size, static_cast<uint32_t>(item.size()));
    size = (size + 3) / 4 * 4;
    r.itemSize = size;
    for (Bytes item : items) {
        item.resize(size);
        PutU32(item, 0, size);
        PutBytes(r.bytes, r.bytes.size(), item);
    }
    return r;
}

RawBlock Builder::SheetBlock(const Sheet& s) const {
    if (s.params.empty() && s.minCount == 0) return {};
    uint32_t count = s.minCount;
    if (!s.params.empty()) count = std::max(count, s.params.rbegin()->first + 1);
    const auto offsets = Offsets(s);
    // One item with a 12-byte head and 12 bytes for each slot. Slot 2 starts at 36, with its type
    // and offset word there, the maximum at 40 and the minimum at 44.
    Bytes item(12 + 12 * static_cast<size_t>(count), 0);
    PutU32(item, 4, count);
    // Marks each slot as undescribed first; the loop below then overwrites those that have a
    // parameter.
    for (uint32_t n = 0; n < count; ++n) PutU32(item, 12 + 12 * n, kUndescribedType << 24);
    for (const auto& [number, p] : s.params) {
        // The type is in the top byte and the offset in the low 24 bits. The lookup always finds
        // an entry, because Offsets leaves out only parameters that bring their own word, and
        // those do not get here.
        const uint32_t word = p.typeOffsetWord ? *p.typeOffsetWord : p.type << 24 | (offsets.at(number) & 0xFFFFFF);
        PutU32(item, 12 + 12 * number, word);
        PutU32(item, 16 + 12 * number, static_cast<uint32_t>(p.maximum));
        PutU32(item, 20 + 12 * number, static_cast<uint32_t>(p.minimum));
    }
    return Assemble({item}, m_sheetsAsArrays);
}

RawBlock Builder::NameBlock(const Sheet& s) const {
    if (s.params.empty() && s.minCount == 0) return {};
    // Counts slots the same way as SheetBlock, so that name n belongs to slot n. The two must
    // change together.
    uint32_t count = s.minCount;
    if (!s.params.empty()) count = std::max(count, s.params.rbegin()->first + 1);
    std::vector<std::string> names(count);
    for (const auto& [number, p] : s.params) names[number] = p.name;
    return StringList(names);
}

// Builds values and memos in one pass, because a memo's slot holds its index in the memo list.
// BlockContent calls this once for each of the two blocks and keeps one half; both calls give the
// same result, so the indexes fit.
void Builder::ValueBlocks(const Sheet& s, bool characters, RawBlock* values, RawBlock* memos) const {
    const auto offsets = Offsets(s);
    // The item reaches to the end of the value that lies furthest, rounded up to 4: a time at 140
    // ends at 142 and gives 144.
    uint32_t length = 8;
    for (const auto& [number, p] : s.params)
        if (offsets.count(number)) length = std::max(length, offsets.at(number) + TypeSize(p.type));
    length = (length + 3) / 4 * 4;
    std::vector<std::string> memoTexts;
    auto makeItem = [&](const std::map<uint32_t, Param>& overrides) {
        Bytes item(length, 0);
        for (const auto& [number, base] : s.params) {
            if (!offsets.count(number)) continue;
            const auto it = overrides.find(number);
            // An override supplies the value, but the sheet's own parameter decides how it is
            // encoded, so an override should have the same type. Raw bytes are the exception and
            // are copied whole.
            const Param& p = it != overrides.end() ? it->second : base;
            const uint32_t o = offsets.at(number);
            if (!p.raw.empty()) {
                PutBytes(item, o, p.raw);
            } else if (base.type == kString) {
                Bytes t(p.text.begin(), p.text.end());
                t.resize(std::min<size_t>(t.size(), 132));
                PutBytes(item, o, t);
            } else if (base.type == kTime) {
                PutU16(item, o, static_cast<uint16_t>(p.value));
            } else if (base.type == kMemo && p.memoText) {
                // The index is taken before the text is added, so the first memo gets 0. The list
                // runs on across all items, which gives each character's memo its own entry.
                PutU32(item, o, static_cast<uint32_t>(memoTexts.size()));
                memoTexts.push_back(*p.memoText);
            } else if (base.type != kCounter) {
                PutU32(item, o, static_cast<uint32_t>(p.value));
            }
        }
        return item;
    };
    std::vector<Bytes> items;
    if (!characters) {
        if (!s.params.empty() || s.minCount > 0) items.push_back(makeItem({}));
    } else {
        // One item per data index; characters in number order take the indexes they name.
        std::map<uint32_t, const Character*> byIndex;
        uint32_t next = 0;
        // The counter moves on for each used character, even one that names its index. If three
        // characters name none, 5 and none, they get 0, 5 and 2. BlockContent counts the same way
        // for the character records, and both must agree or a character would point to another's
        // data.
        for (const auto& [number, c] : m_characters) {
            if (!c.used) continue;
            byIndex[c.dataIndex.value_or(next)] = &c;
            ++next;
        }
        const uint32_t count = byIndex.empty() ? 0 : byIndex.rbegin()->first + 1;
        // Indexes that no character takes still get an item, filled with the sheet's own values,
        // so that an item's position equals its data index.
        for (uint32_t i = 0; i < count; ++i) {
            const auto it = byIndex.find(i);
            items.push_back(makeItem(it != byIndex.end() ? it->second->values : std::map<uint32_t, Param>{}));
        }
    }
    *values = items.empty() ? RawBlock{} : Assemble(items, m_sheetsAsArrays);
    *memos = StringList(memoTexts);
}

RawBlock Builder::BlockContent(uint32_t number) const {
    // Raw content wins over generated content. Everything else is built from the stored settings
    // at each call, so the order of the builder calls for different blocks does not matter.
    if (auto it = m_raw.find(number); it != m_raw.end()) return it->second;
    RawBlock values, memos;
    switch (number) {
    case kBlockFileNames: return StringList(m_fileNames);
    case kBlockCondStrings: return StringList(m_condStrings);
    case kBlockVarSheet: return SheetBlock(m_vars);
    case kBlockVarNames: return NameBlock(m_vars);
    case kBlockVarData: ValueBlocks(m_vars, false, &values, &memos); return values;
    case kBlockVarMemo: ValueBlocks(m_vars, false, &values, &memos); return memos;
    case kBlockPlayerSheet: return SheetBlock(m_player);
    case kBlockPlayerNames: return NameBlock(m_player);
    case kBlockPlayerData: ValueBlocks(m_player, false, &values, &memos); return values;
    case kBlockPlayerMemo: ValueBlocks(m_player, false, &values, &memos); return memos;
    case kBlockCharSheet: return SheetBlock(m_chars);
    case kBlockCharNames: return NameBlock(m_chars);
    case kBlockCharData: ValueBlocks(m_chars, true, &values, &memos); return values;
    case kBlockCharMemo: ValueBlocks(m_chars, true, &values, &memos); return memos;
    case kBlockSystem:
        if (!m_systemSet) return {};
        return ArrayBlock(m_system.itemSize, {m_system.Encode()});
    case kBlockCharacters: {
        if (m_characters.empty()) return {};
        Character unused;
        unused.used = false;
        // Record n must be character n, so the list reaches to the highest number and the gaps
        // hold unused records.
        std::vector<Bytes> records(m_characters.rbegin()->first + 1, unused.Encode());
        uint32_t next = 0;
        for (const auto& [n, c] : m_characters) {
            // The missing indexes are filled in on a copy, which keeps the builder unchanged. The
            // name index falls back to the character's number, the position its name has in the
            // names block.
            Character copy = c;
            if (c.used && !c.dataIndex) copy.dataIndex = next;
            if (!c.nameIndex) copy.nameIndex = static_cast<int32_t>(n);
            if (c.used) ++next;
            records[n] = copy.Encode();
        }
        return ArrayBlock(kCharacterRecord, records);
    }
    case kBlockCharacterList: {
        std::vector<uint32_t> order;
        if (m_characterList) order = *m_characterList;
        else
            for (const auto& [n, c] : m_characters)
                if (c.used) order.push_back(n);
        // An explicitly empty list is different from having no characters: if there are characters
        // it gives a block of zero entries that still states the item size 8.
        if (order.empty() && m_characters.empty()) return {};
        std::vector<Bytes> entries;
        for (uint32_t n : order) {
            Bytes e(8, 0);
            PutU32(e, 0, n);
            entries.push_back(e);
        }
        return ArrayBlock(8, entries);
    }
    case kBlockExpressions:
    case kBlockViews: {
        const bool views = number == kBlockViews;
        const size_t count = views ? (m_views.empty() ? 0 : m_views.rbegin()->first + 1)
                                   : (m_expressions.empty() ? 0 : m_expressions.rbegin()->first + 1);
        if (count == 0) return {};
        Expression unusedExpr;
        unusedExpr.used = false;
        View unusedView;
        unusedView.used = false;
        std::vector<Bytes> records(count, views ? unusedView.Encode() : unusedExpr.Encode());
        if (views)
            for (const auto& [n, v] : m_views) records[n] = v.Encode();
        else
            for (const auto& [n, e] : m_expressions) records[n] = e.Encode();
        return ArrayBlock(views ? kViewRecord : kExpressionRecord, records);
    }
    case kBlockExpressionLists:
    case kBlockViewLists: {
        const bool views = number == kBlockViewLists;
        std::vector<uint32_t> order;
        if (views ? m_viewList.has_value() : m_expressionList.has_value()) {
            order = views ? *m_viewList : *m_expressionList;
        } else if (views) {
            for (const auto& [n, v] : m_views)
                if (v.used) order.push_back(n);
        } else {
            for (const auto& [n, e] : m_expressions)
                if (e.used) order.push_back(n);
        }
        // An empty order gives a plain empty block here, whether it was set or generated.
        if (order.empty()) return {};
        std::vector<Bytes> entries;
        for (uint32_t n : order) {
            Bytes e(8, 0);
            PutU32(e, 0, n);
            entries.push_back(e);
        }
        return ArrayBlock(8, entries);
    }
    case kBlockCharacterNames: {
        if (m_characters.empty()) return {};
        std::vector<std::string> names(m_characters.rbegin()->first + 1);
        for (const auto& [n, c] : m_characters) names[n] = c.name;
        return StringList(names);
    }
    case kBlockEvents: {
        if (m_events.empty()) return {};
        RawBlock r;
        const uint32_t count = m_events.rbegin()->first + 1;
        for (uint32_t n = 0; n < count; ++n) {
            const auto it = m_events.find(n);
            if (it == m_events.end()) {
                // An event number without an event is an item of 4 bytes that holds only its own
                // size. It keeps the later events at their numbers.
                PutBytes(r.bytes, r.bytes.size(), Bytes{4, 0, 0, 0});
                continue;
            }
            const Event& e = it->second;
            Bytes item(kEventHeader, 0);
            // The header's length, which is also where the body begins, as the settings or
            // commands are appended straight behind it.
            PutU32(item, 4, kEventHeader);
            PutU16(item, 8, e.simpleKind);
            PutU32(item, 12, n);
            // Simple settings take the place of the commands; an event that has both writes only
            // the settings.
            if (!e.simpleSettings.empty()) {
                PutBytes(item, item.size(), e.simpleSettings);
            } else {
                std::vector<Command> commands = e.commands;
                // Adds the closing 0x1000 unless the list already ends with it. The mask ignores
                // the two top bits, so 0x5000 counts as an ending too. With endCommand off the
                // list is written as given, even when it is empty.
                if (e.endCommand && (commands.empty() || (commands.back().code & 0x3FFF) != 0x1000))
                    commands.emplace_back().code = 0x1000;
                for (const Command& c : commands) {
                    const uint16_t size = c.size.value_or(CommandSize(c.code & 0x3FFF));
                    Bytes rec = c.fields;
                    // The record holds all fields that were set, and at least the declared size
                    // and the 4 head bytes. A size override can therefore declare less than is
                    // written.
                    rec.resize(std::max<size_t>(rec.size(), std::max<uint16_t>(size, 4)));
                    PutU16(rec, 0, c.code);
                    PutU16(rec, 2, size);
                    PutBytes(item, item.size(), rec);
                }
            }
            PadTo4(item);
            // Written after the padding, so the size leads exactly to the next event.
            PutU32(item, 0, static_cast<uint32_t>(item.size()));
            PutBytes(r.bytes, r.bytes.size(), item);
        }
        r.count = count;
        return r;
    }
    case kBlockEventStrings:
    case kBlockLabelNames: {
        // One nested string list per event number: size word, count, items.
        const bool strings = number == kBlockEventStrings;
        bool any = false;
        for (const auto& [n, e] : m_events) any = any || !(strings ? e.strings : e.labelNames).empty();
        // If no event has any text the block is empty. As soon as one has, each number up to the
        // highest event gets a list, and those without text are 8 bytes with a count of 0.
        if (!any) return {};
        RawBlock r;
        r.count = m_events.rbegin()->first + 1;
        for (uint32_t n = 0; n < r.count; ++n) {
            const auto it = m_events.find(n);
            Bytes item(8, 0);
            if (it != m_events.end())
                for (const std::string& t : strings ? it->second.strings : it->second.labelNames)
                    PutBytes(item, item.size(), StringItem(t));
            // The size counts its own 8 head bytes: a list with the single text "abc" has 8 + 8 =
            // 16 and a count of 1.
            PutU32(item, 0, static_cast<uint32_t>(item.size()));
            PutU32(item, 4, it == m_events.end() ? 0 : static_cast<uint32_t>((strings ? it->second.strings : it->second.labelNames).size()));
            PutBytes(r.bytes, r.bytes.size(), item);
        }
        return r;
    }
    case kBlockEventNames: {
        if (m_events.empty()) return {};
        std::vector<std::string> names(m_events.rbegin()->first + 1);
        for (const auto& [n, e] : m_events) names[n] = e.name;
        return StringList(names);
    }
    case kBlockSchedules: {
        if (m_schedules.empty()) return {};
        std::vector<Bytes> records;
        for (const Schedule& s : m_schedules) records.push_back(s.Encode());
        return ArrayBlock(kScheduleRecord, records);
    }
    case kBlockGroups: {
        if (m_groups.empty()) return {};
        Bytes unused(kGroupRecord, 0);
        PutU32(unused, 0, 0xFFFFFFFFu);
        std::vector<Bytes> records(m_groups.rbegin()->first + 1, unused);
        for (const auto& [n, g] : m_groups) {
            Bytes b(kGroupRecord, 0);
            PutU32(b, 0, g.used ? 0 : 0xFFFFFFFFu);
            PutU32(b, 8, g.inherit);
            PutU32(b, 12, g.spot);
            PutU32(b, 16, g.owner);
            PutU32(b, 20, g.priority);
            PutU32(b, 24, g.attribute);
            records[n] = b;
        }
        return ArrayBlock(kGroupRecord, records);
    }
    case kBlockEventTree: {
        if (m_tree.empty()) return {};
        std::vector<Bytes> nodes;
        for (const auto& [depth, group] : m_tree) {
            Bytes b(8, 0);
            PutU32(b, 0, depth);
            PutU32(b, 4, group);
            nodes.push_back(b);
        }
        return ArrayBlock(8, nodes);
    }
    case kBlockCommandSchedule: {
        if (m_commandSchedule.empty()) return {};
        RawBlock r;
        r.count = 192;
        for (uint32_t i = 0; i < 192; ++i) {
            const auto it = m_commandSchedule.find(i);
            // A given entry keeps the size word it came with and is only padded to a multiple of
            // 4. An hour without an entry becomes 4 bytes that hold the size 4.
            Bytes item = it == m_commandSchedule.end() ? Bytes(4, 0) : it->second;
            while (item.size() % 4) item.push_back(0);
            if (it == m_commandSchedule.end()) PutU32(item, 0, 4);
            PutBytes(r.bytes, r.bytes.size(), item);
        }
        return r;
    }
    case kBlockSpots: {
        if (m_spots.empty()) return {};
        std::vector<Bytes> records(m_spots.rbegin()->first + 1, Spot(0xFFFFFFFFu));
        for (const auto& [n, rec] : m_spots) records[n] = rec;
        return ArrayBlock(192, records);
    }
    case kBlockHolidays:
        if (m_holidays.empty()) return {};
        return ArrayBlock(kHolidayRecord, m_holidays);
    case kBlockIcons:
        if (m_icons.empty()) return {};
        return ArrayBlock(m_iconItemSize, m_icons);
    default: return {};
    }
}

Bytes Builder::Stream(uint32_t number) const {
    const auto d = m_descriptions.find(number);
    Bytes s = EncodeStream(BlockContent(number), m_packed, d != m_descriptions.end() ? d->second : Description{});
    // Patches are applied to the encoded bytes in the order they were added, so a later one wins
    // where two overlap.
    for (const auto& [n, offset, bytes] : m_streamPatches)
        if (n == number) PutBytes(s, offset, bytes);
    return s;
}

Bytes Builder::Build() const {
    Bytes file(kHeaderSize, 0);
    std::memcpy(file.data(), "MIVRA2 GAMEFILE ", 16);
    std::memcpy(file.data() + 16, m_version.data(), std::min<size_t>(m_version.size(), 16));
    std::memcpy(file.data() + 32, m_title.data(), std::min<size_t>(m_title.size(), 32));
    // The offsets are remembered for StreamOffset, and each build starts them afresh.
    m_offsets.clear();
    for (const BlockName& b : ReadOrder()) {
        if (m_dropped.count(b.number)) continue;
        // Both the remembered offset and the directory entry are taken before the stream is
        // appended. The first block written, normally block 1, starts at 576, and its entry is at
        // 68.
        m_offsets[b.number] = static_cast<uint32_t>(file.size());
        PutU32(file, 64 + 4 * b.number, static_cast<uint32_t>(file.size()));
        PutBytes(file, file.size(), Stream(b.number));
    }
    // The last directory word, at 572, holds the end of the data. The overrides follow so that
    // they can replace this one too, then come the file patches, and truncation is last so that no
    // patch can lengthen the file again.
    PutU32(file, 64 + 4 * 127, static_cast<uint32_t>(file.size()));
    for (const auto& [entry, value] : m_directory) PutU32(file, 64 + 4 * entry, value);
    for (const auto& [offset, bytes] : m_filePatches) PutBytes(file, offset, bytes);
    if (m_truncate && *m_truncate < file.size()) file.resize(*m_truncate);
    return file;
}

std::string Builder::WriteTo(const std::string& path) const {
    const Bytes bytes = Build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since writing to it leaves the stream in a
    // failed state. The exception ends the test rather than letting it load an old file.
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

uint32_t Builder::StreamOffset(uint32_t number) const {
    // Builds once if no offsets are known yet; otherwise the answer is that of the last Build, so
    // after further changes Build must run again. A dropped block gives 0, and directory overrides
    // do not affect the result.
    if (m_offsets.empty()) Build();
    const auto it = m_offsets.find(number);
    return it == m_offsets.end() ? 0 : it->second;
}

}  // namespace gamefile
