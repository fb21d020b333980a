// Writes game files for tests from a compact description: header, system settings, the three
// parameter sheets with their names, values and memos, characters, events with their command
// records, schedules, groups, the event tree, special days, icons, file names and string lists.
// Every game gets all 45 blocks in read order (empty unless described); any block can be given as
// raw records or bytes, and damage of every kind can be described on top.
//
// The builder keeps its own layouts and offsets (it shares no header with the reader), so tests can
// hold reader and writer against each other and against literal bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace gamefile {

using Bytes = std::vector<uint8_t>;

// Block numbers, in the order the blocks are read, with their names.
struct BlockName {
    uint32_t number;
    const char* name;
};
const std::vector<BlockName>& ReadOrder();

enum : uint32_t {
    kBlockComm = 1, kBlockFileNames = 3, kBlockVarSheet = 4, kBlockVarNames = 5, kBlockVarData = 6,
    kBlockVarMemo = 7, kBlockCondStrings = 8, kBlockSystem = 16, kBlockPlayerSheet = 20,
    kBlockPlayerNames = 21, kBlockPlayerData = 22, kBlockPlayerMemo = 23, kBlockCommandSchedule = 24,
    kBlockHolidays = 28, kBlockHolidayNames = 29, kBlockCreditList = 30, kBlockCreditStrings = 31,
    kBlockScreens = 32, kBlockScreenList = 33, kBlockScreenNames = 34, kBlockScreenParts = 35,
    kBlockSlots = 40, kBlockIcons = 41, kBlockSpots = 44, kBlockSpotNames = 45, kBlockCharacters = 48,
    kBlockCharacterList = 49, kBlockCharacterNames = 50, kBlockCharSheet = 52, kBlockCharNames = 53,
    kBlockCharData = 54, kBlockCharMemo = 55, kBlockExpressions = 56, kBlockExpressionLists = 57,
    kBlockViews = 58, kBlockViewLists = 59, kBlockCharGroupNames = 60, kBlockEvents = 64,
    kBlockEventStrings = 65, kBlockEventNames = 66, kBlockLabelNames = 67, kBlockSchedules = 72,
    kBlockEventTree = 73, kBlockGroups = 74, kBlockGroupNames = 75,
};

// Dates and times packed as the game file keeps them; the weekday is computed unless given.
uint32_t Date(int year, int month, int day);
uint32_t DateWithWeekday(int year, int month, int day, int weekday);
uint16_t Time(int hour, int minute);

// Little-endian writers into a byte record (grown as needed).
void PutU8(Bytes& b, size_t offset, uint8_t v);
void PutU16(Bytes& b, size_t offset, uint16_t v);
void PutU32(Bytes& b, size_t offset, uint32_t v);
void PutBytes(Bytes& b, size_t offset, const Bytes& v);
uint32_t GetU32(const Bytes& b, size_t offset);
uint16_t GetU16(const Bytes& b, size_t offset);

// A string item: size word ((L / 4) * 4 + 8 for a text of L bytes), text, zero padding.
Bytes StringItem(const std::string& text);

// Value types of the sheets.
enum : uint32_t { kSwitch = 0, kNumber = 1, kString = 2, kDate = 3, kTime = 4, kCounter = 5, kMemo = 7 };

// One described parameter of a sheet. The value goes to the parameter's offset in the value item:
// numbers and switches as i32, dates and memos as u32 (a memo's index is made from memoText),
// times as u16, strings as bytes (at most 132), counters as 8 raw bytes.
struct Param {
    uint32_t type = kNumber;
    int32_t maximum = 0;
    int32_t minimum = 0;
    std::string name;
    int64_t value = 0;
    std::string text;                // string value
    Bytes raw;                       // counter value, or raw bytes for any type
    std::optional<std::string> memoText;
    std::optional<uint32_t> offset;  // else allocated
    // The whole first word of the entry, as given; the value is then written only at an explicit offset.
    std::optional<uint32_t> typeOffsetWord;
};

// Parameters by type (then adjust fields as needed).
Param SwitchParam(int32_t value = 0);
Param NumberParam(int32_t minimum, int32_t maximum, int32_t value = 0);
Param StringParam(int32_t maxLength, const std::string& text = "");
Param DateParam(uint32_t date = 0);
Param TimeParam(uint16_t time = 0);
Param CounterParam(uint8_t unit, uint8_t count, uint16_t startTime, uint32_t startDate);
Param MemoParam(const std::string& text);

// A 40-byte condition record.
struct Condition {
    uint8_t kind = 0;
    uint8_t operandKind = 0;
    Bytes right;  // bytes 4-15
    Bytes left;   // bytes 16-27
    Bytes Encode() const;
};
// The first 12 bytes of a parameter reference.
Bytes Ref(uint8_t kind, uint8_t addressing, uint32_t number, uint32_t character = 0xFFFFFFFFu);

// A command record: code, fields at their offsets; size from the builder's own table unless given.
struct Command {
    uint16_t code = 0;
    std::optional<uint16_t> size;
    Bytes fields;  // from byte 4 on (offset 0 of this vector is byte 0 of the record)
    Command& U8(size_t offset, uint8_t v);
    Command& U16(size_t offset, uint16_t v);
    Command& U32(size_t offset, uint32_t v);
};
// The record size of a command code by the builder's table; 0 when unknown.
uint16_t CommandSize(uint16_t code);
// Every code the builder knows (plain commands and the branch parts).
std::vector<uint16_t> KnownCommandCodes();

struct Event {
    std::string name;
    uint16_t simpleKind = 0;
    std::vector<Command> commands;  // an end command is appended unless the last is one
    Bytes simpleSettings;           // written after the header instead of commands when set
    bool endCommand = true;
    std::vector<std::string> strings;     // the event's string list (messages, comments, choices)
    std::vector<std::string> labelNames;  // names of its labels by number
};

struct Schedule {
    uint32_t event = 0;
    uint32_t group = 0xFFFFFFFFu;
    uint16_t timeStart = 0, timeEnd = 0;
    uint32_t dateStart = 0, dateEnd = 0;
    uint8_t repeat = 0;
    uint16_t dayCondition = 0;
    uint32_t inherit = 0;
    uint32_t spot = 0, owner = 0, priority = 0, attribute = 0;
    std::vector<Condition> conditions;  // at most 8
    Bytes Encode() const;
};

// A special-day record (60 bytes): rule, flags (bit 0 holiday, bit 2 fixed weather), weather code,
// rule data from byte 8 (at most 12 bytes) and a condition (none: kind 0, which holds).
Bytes Holiday(uint8_t rule, uint8_t flags, uint8_t weather, const Bytes& data, const Condition* condition = nullptr);
// Command-schedule entries (from their size word): command input with its 580 panel bytes, an event
// named by a number parameter (flags, first 12 bytes of the reference), a map move.
Bytes ScheduleCommandInput(const Bytes& panel = {});
Bytes ScheduleEvent(uint8_t flags, const Bytes& ref12);
Bytes ScheduleMapMove(uint32_t map);
// A map spot record (192 bytes): kind at byte 0 (-1 unused).
Bytes Spot(uint32_t kind = 0);

struct Group {
    bool used = true;
    uint32_t inherit = 0;
    uint32_t spot = 0, owner = 0, priority = 0, attribute = 0;
};

struct Character {
    bool used = true;
    std::optional<uint32_t> dataIndex;  // else the characters' order of description
    int32_t contactChange = 0, periodicChange = 0;
    uint8_t periodUnit = 0, periodCount = 0;
    uint8_t flags = 0;
    std::string name;
    std::vector<std::vector<Condition>> levels;  // up to 9 levels of up to 4 conditions
    std::map<uint32_t, Param> values;            // overrides of the character sheet's initial values
    // Character view fields.
    std::optional<int32_t> nameIndex;            // else the character's number
    int32_t packageFile = -1;                    // file-name number of the package table
    std::array<uint16_t, 4> layerKey1{};         // layers 0-3
    uint16_t layer3Key2 = 0;
    int16_t offsetY = 0;
    // Colour shifts {a, b, c, mode} at 1476, 1484, 1492, 1500 and 1512.
    std::array<std::array<int16_t, 4>, 5> shifts{};
    Bytes Encode() const;
};

// An expression record (20 bytes).
struct Expression {
    bool used = true;
    int32_t key = 0, character = 0;
    std::array<uint16_t, 3> layerKey2{};  // layers 0, 1, 2
    uint16_t layer7Key2 = 0;
    Bytes Encode() const;
};

// A view record (92 bytes).
struct View {
    bool used = true;
    int32_t key = 0, kind = 0, character = 0;
    uint16_t key3 = 0, layer4Key1 = 0, layer4Key2 = 0, layer5Key2 = 0, layer6Key2 = 0, layer8Key2 = 0,
             layer9Key2 = 0, layer10Key2 = 0;
    // Colour shifts {a, b, c, mode} at 24, 34, 56, 64, 72 and 80.
    std::array<std::array<int16_t, 4>, 6> shifts{};
    int32_t pictureFile = -1;
    Bytes Encode() const;
};

struct System {
    uint32_t startMode = 0, startEvent = 0;
    uint32_t startDate = 0, endDate = 0;
    uint16_t startTime = 0, endTime = 0;
    uint32_t itemSize = 1272;
    // Time bands per month 1-12: three {start, end} windows.
    std::map<int, std::vector<std::pair<uint16_t, uint16_t>>> bands;
    std::map<int, std::vector<uint8_t>> weather;  // month -> five percentages
    std::vector<std::pair<size_t, Bytes>> patches;  // raw bytes at offsets of the item
    Bytes Encode() const;
};

// A whole block given directly: description and the unpacked bytes.
struct RawBlock {
    uint32_t count = 0;
    uint32_t itemSize = 0;
    uint32_t fill = 0;
    Bytes bytes;
};
RawBlock StringList(const std::vector<std::string>& texts);
RawBlock ArrayBlock(uint32_t itemSize, const std::vector<Bytes>& records);
// A link buffer: slots of itemSize bytes (fill -1).
RawBlock LinkBlock(uint32_t itemSize, const std::vector<Bytes>& slots);

// Overrides of a block's stored description (the bytes stay as built).
struct Description {
    std::optional<uint32_t> used = std::nullopt, count = std::nullopt, itemSize = std::nullopt, fill = std::nullopt;
};

class Builder {
public:
    // Header.
    Builder& Title(const std::string& title);  // raw bytes, at most 32 (no terminator when 32)
    Builder& Published(bool published = true);
    Builder& VersionText(const std::string& text16);

    // Content.
    System& Sys() {
        m_systemSet = true;
        return m_system;
    }
    Builder& Variable(uint32_t number, const Param& p);
    Builder& PlayerParam(uint32_t number, const Param& p);
    Builder& CharParam(uint32_t number, const Param& p);
    // Sheet counts beyond the highest described number (entries of type 6).
    Builder& VarSheetCount(uint32_t n);
    Builder& PlayerSheetCount(uint32_t n);
    Builder& CharSheetCount(uint32_t n);
    Builder& AddCharacter(uint32_t number, const Character& c);
    // The character of that number as added so far (a new one when none was).
    Character& CharacterAt(uint32_t number);
    // The character list in this order (default: the used characters in number order).
    Builder& CharacterList(const std::vector<uint32_t>& order);
    Builder& AddExpression(uint32_t number, const Expression& e);
    Builder& AddView(uint32_t number, const View& v);
    // The expression and view lists in this order (default: the used records in number order).
    Builder& ExpressionList(const std::vector<uint32_t>& order);
    Builder& ViewList(const std::vector<uint32_t>& order);
    Builder& AddEvent(uint32_t number, const Event& e);
    Builder& AddSchedule(const Schedule& s);
    Builder& AddGroup(uint32_t number, const Group& g);
    Builder& TreeNode(uint32_t depth, uint32_t group);
    Builder& AddHoliday(const Bytes& record60);
    // The entry of the command schedule for (day kind 0-7, hour 0-23); the block then holds all 192
    // items, the others empty (their size word only).
    Builder& CommandSchedule(uint32_t dayKind, uint32_t hour, const Bytes& entry);
    Builder& AddSpot(uint32_t number, const Bytes& record192);
    Builder& IconItemSize(uint32_t size);
    Builder& AddIcon(uint32_t key, const Bytes& rest = {});
    Builder& FileNames(const std::vector<std::string>& names);
    // Appends one name to the file-name list and gives its number.
    uint32_t AddFileName(const std::string& name);
    Builder& ConditionStrings(const std::vector<std::string>& texts);
    // Any block, replacing what the builder would write for it.
    Builder& Block(uint32_t number, const RawBlock& block);

    // Form.
    Builder& Packed(bool packed = true);        // packed LZH blocks through the codec
    Builder& SheetsAsArrays(bool array = true); // sheet and value blocks in the array view

    // Damage.
    Builder& DropBlock(uint32_t number);
    Builder& DirectoryEntry(uint32_t entry, uint32_t value);
    Builder& SetDescription(uint32_t number, const Description& d);
    Builder& PatchFile(size_t offset, const Bytes& bytes);
    Builder& PatchStream(uint32_t number, size_t offsetInStream, const Bytes& bytes);
    Builder& Truncate(size_t length);

    // The unpacked block as it will be written (description and bytes).
    RawBlock BlockContent(uint32_t number) const;
    // The whole file.
    Bytes Build() const;
    // Writes Build() to the path; returns the path.
    std::string WriteTo(const std::string& path) const;
    // Offset of a block's stream in the built file (0 when dropped).
    uint32_t StreamOffset(uint32_t number) const;

private:
    struct Sheet {
        std::map<uint32_t, Param> params;
        uint32_t minCount = 0;
    };
    RawBlock SheetBlock(const Sheet& s) const;
    RawBlock NameBlock(const Sheet& s) const;
    // Value items and memo list of a sheet; items[0] for variables and the player, one per character.
    void ValueBlocks(const Sheet& s, bool characters, RawBlock* values, RawBlock* memos) const;
    std::map<uint32_t, uint32_t> Offsets(const Sheet& s) const;
    RawBlock Assemble(const std::vector<Bytes>& items, bool arrayView) const;
    Bytes Stream(uint32_t number) const;

    std::string m_title = "Test game";
    std::string m_version = "2001/08/31 Ver. ";
    System m_system;
    bool m_systemSet = false;
    Sheet m_vars, m_player, m_chars;
    std::map<uint32_t, Character> m_characters;
    std::optional<std::vector<uint32_t>> m_characterList;
    std::map<uint32_t, Expression> m_expressions;
    std::map<uint32_t, View> m_views;
    std::optional<std::vector<uint32_t>> m_expressionList, m_viewList;
    std::map<uint32_t, Event> m_events;
    std::vector<Schedule> m_schedules;
    std::map<uint32_t, Group> m_groups;
    std::vector<std::pair<uint32_t, uint32_t>> m_tree;
    std::vector<Bytes> m_holidays;
    std::map<uint32_t, Bytes> m_commandSchedule;
    std::map<uint32_t, Bytes> m_spots;
    uint32_t m_iconItemSize = 4;
    std::vector<Bytes> m_icons;
    std::vector<std::string> m_fileNames, m_condStrings;
    std::map<uint32_t, RawBlock> m_raw;
    bool m_packed = false;
    bool m_sheetsAsArrays = false;
    std::map<uint32_t, bool> m_dropped;
    std::map<uint32_t, uint32_t> m_directory;
    std::map<uint32_t, Description> m_descriptions;
    std::vector<std::pair<size_t, Bytes>> m_filePatches;
    std::vector<std::tuple<uint32_t, size_t, Bytes>> m_streamPatches;
    std::optional<size_t> m_truncate;
    mutable std::map<uint32_t, uint32_t> m_offsets;
};

}  // namespace gamefile
