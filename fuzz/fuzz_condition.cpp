// The input as conditions and a parameter command, evaluated against a small game held in memory:
// byte 0 chooses the percent and the ignore flags, bytes 1-40 are a CONDITION, bytes 41-76 a
// parameter command (36 bytes), and every further 40 bytes one more condition of a list. The game
// has parameters of every type for the variables, the player and two characters, three events,
// condition strings and memos; its weather asks the input condition again, so that nesting through
// the game data is exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/condition.h"
#include "engine/param_commands.h"
#include "foundation/buffer.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/param_ops.h"
#include "gamedata/playdata.h"
#include "platform/message_box.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Grows the block with zeros when offset o + 4 lies past its end, so the same call patches a word
// in place or appends one; U32 relies on this by starting from an empty block.
void Put32(Bytes& b, size_t o, uint32_t v) {
    if (b.size() < o + 4) b.resize(o + 4, 0);
    std::memcpy(b.data() + o, &v, 4);
}

// A string item: size word, text, zero padding to a multiple of 4.
Bytes Item(const Bytes& content) {
    // The first four bytes are held back for the size word, which can only be filled in once the
    // padding below has fixed the length.
    Bytes b(4, 0);
    b.insert(b.end(), content.begin(), content.end());
    // Adding 4 before rounding down leaves at least one zero after the text: "abc" gives 4 + 3 = 7
    // bytes and grows to 8, "memo" gives 8 and grows to 12, and an empty text becomes 8.
    b.resize((b.size() + 4) / 4 * 4, 0);
    // The stored size counts the size word itself and the padding.
    Put32(b, 0, static_cast<uint32_t>(b.size()));
    return b;
}
Bytes Text(const char* s) { return Item(Bytes(s, s + std::strlen(s))); }

// Replaces the buffer's whole content with the items laid end to end. The old memory is freed
// first because BuildGame runs again for every input; the used size and count are set by hand
// since the bytes are copied in directly.
void Fill(VBUFFER* buffer, const std::vector<Bytes>& items, uint32_t itemSize) {
    FreeBuffer(buffer);
    Bytes all;
    for (const Bytes& i : items) all.insert(all.end(), i.begin(), i.end());
    CreateBuffer(buffer, static_cast<uint32_t>(all.size()) + 64, 0, itemSize, 1u << 20);
    ReserveBuffer(buffer, static_cast<uint32_t>(all.size()));
    std::memcpy(buffer->lpBase, all.data(), all.size());
    buffer->dwUsed = static_cast<uint32_t>(all.size());
    buffer->dwCount = static_cast<uint32_t>(items.size());
}

// A sheet of count entries, the typed ones at the given numbers, with their value item.
struct Sheet {
    // The sheet holds a 12-byte head with the entry count at offset 4, then 12 bytes per entry:
    // type and offset, maximum, minimum. The values block begins with four reserved bytes, so the
    // first value lands at offset 4 and offset 0 belongs to no added value.
    Bytes sheet, values;
    std::vector<Bytes> memos;
    explicit Sheet(uint32_t count) : sheet(12 + 12 * count, 0), values(4, 0) {
        Put32(sheet, 4, count);
        for (uint32_t n = 0; n < count; ++n) Put32(sheet, 12 + 12 * n, 6u << 24);
    }
    // Links an entry to its value by packing the type into the top byte and the value's offset
    // into the low 24 bits. In the variable sheet, numbers 5, 6 and 1000 get offsets 4, 8 and 12.
    // The number must be below the sheet's count, or Put32 would lengthen the sheet past the count
    // stored in its head.
    void Add(uint32_t number, uint32_t type, int32_t maximum, int32_t minimum, const Bytes& value) {
        const uint32_t offset = static_cast<uint32_t>(values.size());
        Put32(sheet, 12 + 12 * number, type << 24 | offset);
        Put32(sheet, 16 + 12 * number, static_cast<uint32_t>(maximum));
        Put32(sheet, 20 + 12 * number, static_cast<uint32_t>(minimum));
        values.insert(values.end(), value.begin(), value.end());
        // Keeps every offset a multiple of 4, whatever the length of the value just added.
        values.resize((values.size() + 3) / 4 * 4, 0);
    }
    // A memo's value is only its index in memos; the text goes to a separate buffer, so both must
    // be filled from the same Sheet.
    void AddMemo(uint32_t number, const char* text) {
        Bytes v(4, 0);
        Put32(v, 0, static_cast<uint32_t>(memos.size()));
        memos.push_back(Text(text));
        Add(number, PARAMTYPE_MEMO, 0, 0, v);
    }
    // Works on a copy and writes the total size into the reserved first word, so it can be called
    // repeatedly, as for the two characters.
    Bytes Values() {
        Bytes v = values;
        Put32(v, 0, static_cast<uint32_t>(v.size()));
        return v;
    }
};

Bytes U32(uint32_t v) {
    Bytes b;
    Put32(b, 0, v);
    return b;
}
// The text must stay below 132 bytes to keep a terminating zero.
Bytes StringValue(const char* s) {
    Bytes b(132, 0);
    std::memcpy(b.data(), s, std::strlen(s));
    return b;
}
Bytes Counter(uint8_t unit, uint8_t count, uint32_t date) {
    Bytes b(8, 0);
    b[0] = unit;
    b[1] = count;
    Put32(b, 4, date);
    return b;
}

// Rebuilds all the game state from fixed values, so that a parameter command run for one input
// cannot change the outcome of the next.
void BuildGame() {
    Sheet vars(3310);
    vars.Add(5, PARAMTYPE_SWITCH, 1, 0, U32(1));
    vars.Add(6, PARAMTYPE_SWITCH, 1, 0, U32(0));
    vars.Add(1000, PARAMTYPE_NUMBER, INT32_MAX, INT32_MIN, U32(10));
    vars.Add(1001, PARAMTYPE_NUMBER, 100, -100, U32(0xFFFFFFFDu));
    // 0xFFFFFFFD is -3 as a signed number, inside the range -100 to 100; the entry after it has a
    // maximum below its minimum.
    vars.Add(1002, PARAMTYPE_NUMBER, 5, 10, U32(1));
    vars.Add(2000, PARAMTYPE_STRING, 131, 0, StringValue("abc"));
    vars.Add(2001, PARAMTYPE_STRING, 500, 0, StringValue("\xBA\xBA\xD7\xD6"));
    vars.Add(2002, PARAMTYPE_STRING, -1, 0, StringValue(""));
    vars.Add(3000, PARAMTYPE_DATE, 0, 0, U32(PackDate(2001, 4, 1)));
    vars.Add(3001, PARAMTYPE_DATE, 0, 0, U32(PackDate(2024, 2, 29)));
    vars.Add(3100, PARAMTYPE_TIME, 0, 0, U32(PackTime(23, 0)));
    vars.Add(3200, PARAMTYPE_COUNTER, 0, 0, Counter(TSU_DAY, 3, PackDate(2001, 3, 1)));
    vars.Add(3201, PARAMTYPE_COUNTER, 0, 0, Counter(TSU_HOUR, 0, 0));
    vars.AddMemo(3300, "memo");
    vars.AddMemo(3301, "\xBA\xBA");
    Fill(&g_GameDataBlock[GF_BLOCK_COMM_VARSHEET], {vars.sheet}, 0);
    Fill(&g_VarData, {vars.Values()}, 0);
    Fill(&g_VarMemo, vars.memos, 0);

    Sheet player(60);
    player.Add(8, PARAMTYPE_NUMBER, 1000, -1000, U32(1));
    player.AddMemo(52, "player");
    Fill(&g_GameDataBlock[GF_BLOCK_SYS_PLYRSHEET], {player.sheet}, 0);
    Fill(&g_PlayerData, {player.Values()}, 0);
    Fill(&g_PlayerMemo, player.memos, 0);

    Sheet chars(60);
    chars.Add(16, PARAMTYPE_NUMBER, 999, 0, U32(50));
    chars.AddMemo(48, "character");
    Fill(&g_GameDataBlock[GF_BLOCK_CHR_CHRSHEET], {chars.sheet}, 0);
    // Both characters start with identical values, and both carry memo index 0.
    Fill(&g_CharData, {chars.Values(), chars.Values()}, 0);
    Fill(&g_CharMemo, chars.memos, 0);

    // Two characters: level 0 when the affection is at least 40.
    std::vector<Bytes> records;
    for (uint32_t c = 0; c < 2; ++c) {
        Bytes r(sizeof(CHRRECORD), 0);
        Put32(r, 8, c);
        r[24] = 0x24;  // affection >= 40
        Put32(r, 24 + 4, 40);
        r[24 + 16] = PARAMKIND_CHARACTER;
        Put32(r, 24 + 20, CHRPARAM_AFFECTION);
        records.push_back(r);
    }
    Fill(&g_GameDataBlock[GF_BLOCK_CHR_CHR], records, sizeof(CHRRECORD));
    Bytes list;
    Put32(list, 0, 1);
    // Writing zero at offset 8 serves to lengthen the block to 12 bytes: the words 1, 0, 0.
    Put32(list, 8, 0);
    Fill(&g_GameDataBlock[GF_BLOCK_CHR_CHRLIST], {list}, 8);

    std::vector<Bytes> events;
    for (uint32_t e = 0; e < 3; ++e) {
        Bytes ev(24, 0);
        Put32(ev, 0, 24);
        Put32(ev, 4, 20);
        Put32(ev, 12, e);
        // In little-endian order this one word is a command of code 0x1000 and size 4; it sits at
        // offset 20, the number stored in the word at offset 4.
        Put32(ev, 20, 0x00041000);
        events.push_back(ev);
    }
    Fill(&g_GameDataBlock[GF_BLOCK_EVT_EVT], events, 0);
    // Only event 1 is marked done, so conditions on events meet both states.
    Fill(&g_EventDoneFlags, {U32(0), U32(1), U32(0)}, 4);
    Fill(&g_GameDataBlock[GF_BLOCK_COMM_CONDISTR], {Text("abc"), Text(""), Text("\xBA\xBA\xD7\xD6")}, 0);

    PLAYDATA* play = GetPlayData();
    // The same day as variable 3000 and the special days, so tests for an equal date can succeed;
    // the time lies half an hour after variable 3100.
    play->dwDate = PackDate(2001, 4, 1);
    play->wTime = PackTime(23, 30);
}

const CONDITION* g_lpAsked = nullptr;

// Aborting makes a broken rule show up as a crash of the fuzzer.
void Check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process; the buffers and hooks stay in place while
    // BuildGame refreshes the content. Message boxes are answered at once, so none can block a
    // run.
    static const bool ready = [] {
        MessageBoxSetHandler([](const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; });
        CreateWorkBuffers();
        CreatePlayData();
        GAMEDATAHOOKS hooks{};
        // Lets the game data evaluate conditions in turn, which is what makes the nesting through
        // the special days possible.
        hooks.CheckConditions = CheckConditionsPercent;
        SetGameDataHooks(hooks);
        // These stand-alone answers depend on their arguments alone: odd ids have a text and even
        // ids an empty one, and a timer's elapsed time is its own number.
        SetParamOpHooks(PARAMOPHOOKS{
            [](int32_t, int32_t id) -> const char* { return id & 1 ? "\xBA\xBA text" : ""; },
            [](uint32_t timer, int32_t* elapsed) -> int {
                *elapsed = static_cast<int32_t>(timer);
                return 1;
            },
            [](uint32_t) {},
        });
        return true;
    }();
    (void)ready;
    if (size < 1 + sizeof(CONDITION)) return 0;
    BuildGame();
    ResetFoundationExitRequest();
    // A fixed seed per input makes a failing input fail again when replayed.
    SeedRandom(data[0]);

    // The low six bits give -2 for 0, 0 for 1, 100 for 51 and 122 for 62, so values outside 0 to
    // 100 occur too; 63 is set apart as -1. The top two bits become ignore flags 0 to 3.
    const int32_t percent = (data[0] & 0x3F) == 0x3F ? -1 : (data[0] & 0x3F) * 2 - 2;
    const uint32_t ignore = data[0] >> 6;
    CONDITION c;
    std::memcpy(&c, data + 1, sizeof c);
    g_lpAsked = &c;
    // The special days ask the same condition: a fixed-weather day and a holiday of today.
    std::vector<Bytes> days;
    for (uint8_t flags : {uint8_t{0x04}, uint8_t{0x01}}) {
        Bytes h(60, 0);
        h[1] = flags;
        h[2] = 3;
        Put32(h, 8, PackDate(2001, 4, 1));
        // The condition fills bytes 20-59, exactly the rest of the 60-byte record.
        std::memcpy(h.data() + 20, &c, sizeof c);
        days.push_back(h);
    }
    // Must follow BuildGame and precede the first check, since a condition on the weather may read
    // these days and so meet itself again.
    Fill(&g_GameDataBlock[GF_BLOCK_SYS_HOLILIST], days, 60);
    const int holds = CheckCondition(&c, percent, nullptr, ignore);
    Check(holds == 0 || holds == 1);
    // Passing the condition strings explicitly must give the same answer as passing null, and the
    // first call may leave nothing behind that alters the second. Only percent -1 is exempt.
    Check(CheckCondition(&c, percent, &g_GameDataBlock[GF_BLOCK_COMM_CONDISTR], ignore) == holds || percent == -1);

    const uint8_t* rest = data + 1 + sizeof c;
    size_t left = size - 1 - sizeof c;
    if (left >= 36) {
        uint8_t command[36];
        std::memcpy(command, rest, 36);
        const uint16_t size36 = 36;
        // Overwrites bytes 2-3 so that the declared size always matches the 36-byte copy, whatever
        // the input says.
        std::memcpy(command + 2, &size36, 2);
        using Handler = int (*)(const uint8_t*);
        const Handler handlers[] = {CmdSwitchParam, CmdNumberParam, CmdStringParam, CmdDateParam,
                                    CmdTimeParam,   CmdCounterParam, CmdMemoParam};
        // The first byte both picks the handler and stays in the record: 9 % 7 = 2 runs
        // CmdStringParam. Its changes remain in force for the condition list below.
        handlers[command[0] % 7](command);
        rest += 36;
        left -= 36;
    }
    // Fewer than 36 bytes left means no command was taken, and the division then yields 0. An
    // input of 200 bytes leaves 159, then 123 after the command, hence 3 conditions with 3 bytes
    // unused.
    const uint32_t count = static_cast<uint32_t>(left / sizeof(CONDITION));
    if (count > 0) {
        std::vector<CONDITION> list(count);
        std::memcpy(list.data(), rest, count * sizeof(CONDITION));
        const int all = CheckConditions(list.data(), count, nullptr, ignore);
        Check(all == 0 || all == 1);
    }
    g_lpAsked = nullptr;
    return 0;
}
