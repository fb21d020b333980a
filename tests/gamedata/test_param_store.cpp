// The parameter store: resolving references, typed reads and writes with their rules, computed
// values, counters and the damaged sheets and values a file or a save may bring.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/iconv_ref.h"

using namespace gamefile;

namespace {

// An omitted character stays 0xFFFFFFFF, the unset mark, and the closing field holds that mark in
// each reference built here, so only the four arguments decide how a reference resolves.
PARAMREF R(uint8_t kind, uint8_t addressing, uint32_t number, uint32_t character = 0xFFFFFFFFu) {
    return PARAMREF{kind, addressing, 0, number, character, 0xFFFFFFFFu};
}
PARAMREF Var(uint32_t n) { return R(PARAMKIND_VARIABLE, PARAMADDR_SINGLE, n); }
PARAMREF Chr(uint32_t n, uint32_t c) { return R(PARAMKIND_CHARACTER, PARAMADDR_SINGLE, n, c); }

// Builds the game most tests load. The values are chosen to be told apart: 7 at 1000, 55 at 1005,
// 10 and 11 for characters 0 and 1, so a reference that resolves to the wrong place shows up as
// the wrong number. The tests rely on these exact values, so changing one here means changing the
// checks that name it.
Builder StoreGame(bool sheetsAsArrays = false) {
    Builder b = BasicGame();
    b.SheetsAsArrays(sheetsAsArrays);
    b.Variable(5, SwitchParam(1));
    b.Variable(1000, NumberParam(-100, 100, 7));
    // Takes the full int32 range because the indirect tests use 1003 as their index variable; a
    // narrower range would clamp INT32_MIN or INT32_MAX before the resolver ever saw them.
    b.Variable(1003, NumberParam(INT32_MIN, INT32_MAX, 0));
    b.Variable(1005, NumberParam(0, 1000, 55));
    b.Variable(1500, StringParam(20, "not a number"));
    b.Variable(2000, StringParam(131, "string"));
    b.Variable(3000, DateParam(Date(2001, 4, 1)));
    b.Variable(3200, CounterParam(2, 1, Time(12, 0), Date(2001, 4, 9)));
    b.Variable(3300, MemoParam("memo"));
    b.Variable(3440, NumberParam(INT32_MIN, INT32_MAX, 0));
    b.Variable(3460, StringParam(131));
    b.PlayerParam(2, StringParam(20, "player two"));
    b.PlayerParam(8, NumberParam(0, 50, 3));
    b.CharParam(16, NumberParam(0, 999, 0));
    b.CharParam(36, DateParam());
    Character c0, c1, c3;
    c0.values[16] = NumberParam(0, 999, 10);
    c1.values[16] = NumberParam(0, 999, 11);
    Character unused;
    unused.used = false;
    c3.dataIndex = 50;  // beyond the character values
    b.AddCharacter(0, c0).AddCharacter(1, c1).AddCharacter(2, unused).AddCharacter(3, c3);
    // Event 3 is left out on purpose, so that a gap between real events can be tested as a
    // reference that does not resolve.
    for (uint32_t e : {0u, 1u, 2u, 4u}) b.AddEvent(e, Event{});
    // Only the items of characters 0 and 1: character 3 names an item past the end.
    RawBlock values = b.BlockContent(kBlockCharData);
    // An array block carries its item size in the block itself. Otherwise the size is read from
    // the first four bytes of the first item. Either way it serves as the stride, so the resize
    // below keeps two whole items.
    const uint32_t itemSize = values.itemSize ? values.itemSize : GetU32(values.bytes, 0);
    values.bytes.resize(2 * itemSize);
    values.count = 2;
    b.Block(kBlockCharData, values);
    return b;
}

using ParamStore = GameDataTest;

// Checks its own write, since a clamped or lost index would make the later checks fail for the
// wrong reason. The ASSERT leaves only this helper, not the calling test, and needs the void
// return type.
void SetVar1003(int32_t v) {
    const PARAMREF r = Var(1003);
    SetNumberParam(&r, v);
    ASSERT_EQ(GetNumberParam(&r), v);
}

// Copies the used bytes, so a snapshot taken before a series of writes can be compared with the
// live buffer afterwards.
Bytes ItemBytes(const VBUFFER& b) { return Bytes(b.lpBase, b.lpBase + b.dwUsed); }

}  // namespace

TEST_F(ParamStore, SingleReferences) {
    ASSERT_EQ(Load(StoreGame()), 1);
    const PARAMREF n = Var(1000);
    EXPECT_EQ(GetNumberParam(&n), 7);
    SetNumberParam(&n, 9);
    EXPECT_EQ(GetNumberParam(&n), 9);
    const PARAMREF sw = Var(5);
    EXPECT_EQ(GetSwitchParam(&sw), 1);
    SetSwitchParam(&sw, 0);
    EXPECT_EQ(GetSwitchParam(&sw), 0);
    // The switch was just set to 0, so reading 1 afterwards proves that 77 was stored and reduced
    // to 1, not ignored.
    SetSwitchParam(&sw, 77);
    EXPECT_EQ(GetNumberParam(&sw), 0);  // asked as a number: no entry of that type
    EXPECT_EQ(GetSwitchParam(&sw), 1);
    const PARAMREF memo = Var(3300);
    EXPECT_STREQ(GetMemoParamText(&memo), "memo");
    EXPECT_EQ(GetParamMemoList(&memo), &g_VarMemo);
}

TEST_F(ParamStore, UnresolvedReferencesWriteNothing) {
    ASSERT_EQ(Load(StoreGame()), 1);
    // The snapshots must be taken before the first setter runs. They cover the three buffers that
    // the references below could reach, so a stray write is found even where no getter would show
    // it.
    const Bytes vars = ItemBytes(g_VarData), chars = ItemBytes(g_CharData), flags = ItemBytes(g_EventDoneFlags);
    const PARAMREF cases[] = {
        Var(999999),                                         // beyond the sheet
        Var(0xFFFFFFFFu),                                    // unset
        Chr(16, 0xFFFFFFFEu),                                // every character: not a single one
        Chr(16, 200),                                        // no such character
        Chr(16, 2),                                          // an unused record
        Chr(16, 3),                                          // its value item is missing
        R(PARAMKIND_EVENT, PARAMADDR_SINGLE, 3),             // an event item of 4 bytes
        R(PARAMKIND_EVENT, PARAMADDR_SINGLE, 0xFFFFFFFEu),   // every event: not a single one
        R(4, PARAMADDR_SINGLE, 1000),                        // owner kind 4
    };
    // Each case goes through the getters and setters of several types. Numbers and switches fall
    // back to 0, texts and dates to nullptr, and the written values are ordinary ones, so only the
    // failed lookup can stop them.
    for (const PARAMREF& r : cases) {
        SCOPED_TRACE(std::to_string(r.byKind) + ":" + std::to_string(r.dwNumber) + ":" + std::to_string(r.dwCharacter));
        EXPECT_EQ(GetNumberParam(&r), 0);
        SetNumberParam(&r, 5);
        EXPECT_EQ(GetSwitchParam(&r), 0);
        SetSwitchParam(&r, 1);
        EXPECT_EQ(GetStringParam(&r), nullptr);
        SetStringParam(&r, "x");
        EXPECT_EQ(GetDateParam(&r), nullptr);
        SetDateParam(&r, Date(2001, 1, 1));
        EXPECT_EQ(GetMemoParamText(&r), nullptr);
        EXPECT_EQ(IsCounterParamDue(&r), 0);
    }
    // A string asked as a number.
    const PARAMREF str = Var(1500);
    EXPECT_EQ(GetNumberParam(&str), 0);
    SetNumberParam(&str, 5);
    EXPECT_EQ(GetDateParam(&str), nullptr);
    EXPECT_STREQ(GetStringParam(&str), "not a number");
    EXPECT_EQ(ItemBytes(g_VarData), vars);
    EXPECT_EQ(ItemBytes(g_CharData), chars);
    EXPECT_EQ(ItemBytes(g_EventDoneFlags), flags);
    // A reference that does not resolve is an ordinary outcome and stays silent, unlike the
    // unknown addressing modes in BadAddressingIsFatalOnce, which raise a message.
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ParamStore, IndirectReferences) {
    ASSERT_EQ(Load(StoreGame()), 1);
    SetVar1003(5);
    const PARAMREF viaVar = R(PARAMKIND_VARIABLE, PARAMADDR_INDIRECT, 1003);
    int32_t chr = 0;
    // The index is relative to the range of the requested type: with 1003 holding 5, a number is
    // 1000 + 5 = 1005 and a switch is 0 + 5 = 5. The same reference therefore names different
    // variables depending on who asks.
    EXPECT_EQ(ResolveParamRef(PARAMTYPE_NUMBER, &viaVar, &chr), 1005);
    EXPECT_EQ(ResolveParamRef(PARAMTYPE_SWITCH, &viaVar, &chr), 5);
    EXPECT_EQ(GetNumberParam(&viaVar), 55);

    // Through a variable outside 1000-1999 the index is 0.
    const PARAMREF viaSwitch = R(PARAMKIND_VARIABLE, PARAMADDR_INDIRECT, 5);
    // Switch 5 holds 1, so an index really taken from it would give 1001. Getting 1000 shows that
    // its value is not used.
    EXPECT_EQ(ResolveParamRef(PARAMTYPE_NUMBER, &viaSwitch, &chr), 1000);
    EXPECT_EQ(GetNumberParam(&viaSwitch), 7);
    const PARAMREF viaString = R(PARAMKIND_VARIABLE, PARAMADDR_INDIRECT, 2000);
    EXPECT_EQ(GetNumberParam(&viaString), 7);

    // An index out of range makes the reference fail, and does not fall back to index 0 as the
    // wrong kind of index variable does. If it did, the write of 1 would land in variable 1000,
    // which is checked to be still 7 after the loop. INT32_MAX also guards the addition of the
    // range start against overflow.
    for (int32_t v : {-1, INT32_MAX, INT32_MIN}) {
        SetVar1003(v);
        EXPECT_EQ(GetNumberParam(&viaVar), 0) << v;
        SetNumberParam(&viaVar, 1);
    }
    const PARAMREF n1000 = Var(1000);
    EXPECT_EQ(GetNumberParam(&n1000), 7);

    SetVar1003(2);
    const PARAMREF player = R(PARAMKIND_PLAYER, PARAMADDR_INDIRECT, 1003);
    EXPECT_STREQ(GetStringParam(&player), "player two");

    // For a character the parameter number 16 is fixed and the indirection applies to the
    // character field, which names variable 1003. The value there counts from one: 2 selects
    // character 1, whose number is 11.
    const PARAMREF viaChr = R(PARAMKIND_CHARACTER, PARAMADDR_INDIRECT, 16, 1003);
    EXPECT_EQ(ResolveParamRef(PARAMTYPE_NUMBER, &viaChr, &chr), 16);
    EXPECT_EQ(chr, 1);
    EXPECT_EQ(GetNumberParam(&viaChr), 11);
    // With one-based counting 0 means no character. The write of 3 must then reach neither
    // character 0 nor character 1, so both are read back.
    SetVar1003(0);
    EXPECT_EQ(GetNumberParam(&viaChr), 0);
    SetNumberParam(&viaChr, 3);
    const PARAMREF c0 = Chr(16, 0), c1 = Chr(16, 1);
    EXPECT_EQ(GetNumberParam(&c0), 10);
    EXPECT_EQ(GetNumberParam(&c1), 11);
    // Subtracting one from INT32_MIN would overflow, so this value has to be refused before the
    // conversion to a character index.
    SetVar1003(INT32_MIN);
    EXPECT_EQ(GetNumberParam(&viaChr), 0);

    // Events count from one as well: 5 selects event 4. Its flag is four bytes wide and so lies at
    // byte 4 * 4 = 16 of the flag buffer, which is read directly below to confirm the place as
    // well as the value.
    SetVar1003(5);
    const PARAMREF viaEvent = R(PARAMKIND_EVENT, PARAMADDR_INDIRECT, 1003);
    SetSwitchParam(&viaEvent, 1);
    const PARAMREF e4 = R(PARAMKIND_EVENT, PARAMADDR_SINGLE, 4);
    EXPECT_EQ(GetSwitchParam(&e4), 1);
    uint32_t flag;
    std::memcpy(&flag, g_EventDoneFlags.lpBase + 16, 4);
    EXPECT_EQ(flag, 1u);
    // The definition returned for an event has both its type bits and its offset at zero.
    EXPECT_EQ(Val(GetParamRefDef(&e4)->dwTypeOffset), 0u);
}

TEST_F(ParamStore, BadAddressingIsFatalOnce) {
    ASSERT_EQ(Load(StoreGame()), 1);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int a = 3; a <= 255; ++a) {
        const PARAMREF r = R(PARAMKIND_VARIABLE, static_cast<uint8_t>(a), 1000);
        EXPECT_EQ(GetNumberParam(&r), 0);
        SetNumberParam(&r, 1);
    }
    const auto shown = BoxTexts();
    // The loop makes 253 * 2 = 506 failing calls, yet one message box is expected: the error is
    // reported the first time and the later calls just return.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], BrokenGameBox("参数资讯不正确。"_cp936));
    const PARAMREF n = Var(1000);
    EXPECT_EQ(GetNumberParam(&n), 7);
}

TEST_F(ParamStore, ArrayViewGivesTheSameResults) {
    // Runs the same reads and a write over both block layouts. A nonzero dwItemSize marks the
    // array layout, and checking it first makes sure that the builder's flag really changed what
    // was loaded.
    for (bool array : {false, true}) {
        SCOPED_TRACE(array ? "array view" : "string view");
        ASSERT_EQ(Load(StoreGame(array)), 1);
        EXPECT_EQ(g_GameDataBlock[GF_BLOCK_COMM_VARSHEET].dwItemSize != 0, array);
        EXPECT_EQ(g_CharData.dwItemSize != 0, array);
        const PARAMREF n = Var(1005), s = Var(2000), c1 = Chr(16, 1), p = R(PARAMKIND_PLAYER, 0, 8);
        EXPECT_EQ(GetNumberParam(&n), 55);
        EXPECT_STREQ(GetStringParam(&s), "string");
        EXPECT_EQ(GetNumberParam(&c1), 11);
        EXPECT_EQ(GetNumberParam(&p), 3);
        SetNumberParam(&c1, 12);
        EXPECT_EQ(GetNumberParam(&c1), 12);
        // The loop loads twice within one test, so the first game is released before the next is
        // built.
        FreeGameFileData();
    }
}

TEST_F(ParamStore, OddOffsetsAndItemBounds) {
    Builder b = BasicGame();
    Param odd = NumberParam(INT32_MIN, INT32_MAX, 0x11223344);
    // The offsets pack the values without alignment: the number takes bytes 5 to 8, the date 9 to
    // 12, and the eight-byte counter 13 to 20. Access through an aligned pointer would not be
    // valid for these places.
    odd.offset = 5;
    b.Variable(1000, odd);
    Param date = DateParam(Date(2001, 4, 1));
    date.offset = 9;
    b.Variable(3000, date);
    Param counter = CounterParam(2, 1, 0, Date(2001, 4, 1));
    counter.offset = 13;
    b.Variable(3200, counter);
    Param past = NumberParam(0, 10, 0);
    // The word holds the type above a 24-bit offset: type 1 is a number, and offset 22 plus 4
    // bytes gives 26, past the item's 24. The bounds check must include the size of the value,
    // since offset 22 alone still lies inside.
    past.typeOffsetWord = 0x01000000u | 22;  // its four bytes end past the 24-byte item
    b.Variable(1001, past);
    Param far = NumberParam(0, 10, 0);
    // Offset 0xFFFFFC plus 4 is exactly 2^24, so a sum cut back to 24 bits would become 0 and
    // wrongly pass the bounds check.
    far.typeOffsetWord = 0x01FFFFFCu;  // near 2^24
    b.Variable(1002, far);
    ASSERT_EQ(Load(b), 1);
    ASSERT_EQ(g_VarData.dwUsed, 24u);
    const PARAMREF r = Var(1000);
    EXPECT_EQ(GetNumberParam(&r), 0x11223344);
    SetNumberParam(&r, -2);
    EXPECT_EQ(GetNumberParam(&r), -2);
    // -2 is 0xFFFFFFFE, whose lowest byte is stored first, so 0xFE at byte 5 proves that the write
    // went to the odd offset itself and not to a rounded one.
    EXPECT_EQ(g_VarData.lpBase[5], 0xFE);
    const PARAMREF d = Var(3000);
    ASSERT_NE(GetDateParam(&d), nullptr);
    EXPECT_EQ(Val(GetDateParam(&d)->dwDate), Date(2001, 4, 1));
    const PARAMREF c = Var(3200);
    ASSERT_NE(GetCounterParam(&c), nullptr);
    EXPECT_EQ(Val(GetCounterParam(&c)->dwStartDate), Date(2001, 4, 1));
    for (uint32_t n : {1001u, 1002u}) {
        const PARAMREF bad = Var(n);
        EXPECT_EQ(GetNumberParam(&bad), 0);
        SetNumberParam(&bad, 1);
    }
    EXPECT_EQ(g_VarData.dwUsed, 24u);
}

TEST_F(ParamStore, DamagedSheets) {
    Builder b = BasicGame();
    Param t6 = NumberParam(0, 10, 1);
    // Both damaged entries point at ordinary offsets and differ from a sound number only in their
    // type, 6 here and 8 below. Reading 0 shows that the type alone is enough to refuse them.
    t6.typeOffsetWord = 0x06000008u;
    b.Variable(1000, t6);
    Param t8 = NumberParam(0, 10, 1);
    t8.typeOffsetWord = 0x08000008u;
    b.Variable(1001, t8);
    Param high = NumberParam(0, 10, 1);
    // The top byte 0x21 keeps only its low five bits as the type, 0x21 & 0x1F = 1, so this is
    // still a number at offset 4. The offset set on the next line puts the value where the word
    // points.
    high.typeOffsetWord = 0x21000004u;  // bits beyond the type field
    high.offset = 4;
    b.Variable(1002, high);
    Param n1003 = NumberParam(0, 10, 4);
    n1003.offset = 8;
    b.Variable(1003, n1003);
    ASSERT_EQ(Load(b), 1);
    for (uint32_t n : {1000u, 1001u}) {
        const PARAMREF r = Var(n);
        EXPECT_EQ(GetNumberParam(&r), 0) << n;
    }
    const PARAMREF r1002 = Var(1002);
    EXPECT_EQ(GetNumberParam(&r1002), 1);  // bits 29-31 are not type bits
    // A sheet count past its item: entries beyond the item do not resolve.
    uint8_t* sheet = GetBlockItem(&g_GameDataBlock[GF_BLOCK_COMM_VARSHEET], 0, nullptr);
    const uint32_t huge = 0x7FFFFFFF;
    // Overwrites the entry count in the loaded sheet, after Load has done its work, so the lookup
    // itself has to hold the count against the item's real length. Entry 1003 lies within the item
    // and still reads 4, while 5000 is covered only by the false count.
    std::memcpy(sheet + 4, &huge, 4);
    const PARAMREF r1003 = Var(1003), r5000 = Var(5000);
    EXPECT_EQ(GetNumberParam(&r1003), 4);
    EXPECT_EQ(GetNumberParam(&r5000), 0);
    EXPECT_EQ(GetVarParamDef(5000), nullptr);
    EXPECT_STREQ(GetVarParamName(5000), "");
}

TEST_F(ParamStore, ShorterRuntimeBuffers) {
    ASSERT_EQ(Load(StoreGame()), 1);
    const PARAMREF e4 = R(PARAMKIND_EVENT, PARAMADDR_SINGLE, 4), e1 = R(PARAMKIND_EVENT, PARAMADDR_SINGLE, 1);
    const PARAMREF c1 = Chr(16, 1), c0 = Chr(16, 0);
    // As a save file may: fewer flags and fewer character items.
    g_EventDoneFlags.dwCount = 2;
    // Two flags of four bytes make 8 used bytes. The sheets still describe event 4, so the lookup
    // must test against the current buffer and not against what the game file declared.
    g_EventDoneFlags.dwUsed = 8;
    EXPECT_EQ(GetSwitchParam(&e4), 0);
    SetSwitchParam(&e1, 1);
    EXPECT_EQ(GetSwitchParam(&e1), 1);
    // Only the count is lowered and the bytes of character 1 stay in memory, so this read fails
    // because of the count alone.
    g_CharData.dwCount = 1;
    EXPECT_EQ(GetNumberParam(&c1), 0);
    EXPECT_EQ(GetNumberParam(&c0), 10);
}

TEST_F(ParamStore, NumberClamps) {
    struct Clamp {
        int32_t minimum, maximum, value, stored;
    };
    // Each stored result differs from the starting value 1, so an ignored write cannot pass. In
    // the reversed range 50 to 10 the minimum wins: 30 is stored as 50, where applying the maximum
    // last would give 10.
    const Clamp cases[] = {
        {0, 100, 150, 100}, {0, 100, -5, 0}, {50, 10, 30, 50}, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN},
        {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Clamp& c : cases) {
        Builder b = BasicGame();
        b.Variable(1000, NumberParam(c.minimum, c.maximum, 1));
        ASSERT_EQ(Load(b), 1);
        const PARAMREF r = Var(1000);
        SetNumberParam(&r, c.value);
        EXPECT_EQ(GetNumberParam(&r), c.stored) << c.minimum << " " << c.maximum << " " << c.value;
        FreeGameFileData();
    }
}

TEST_F(ParamStore, StringCuts) {
    struct Cut {
        std::string utf8;  // converted by iconv
        int32_t maximum;
        std::string keptUtf8;
    };
    // The maximum counts bytes in code page 936, not characters, and a two-byte character is kept
    // whole or dropped. "a乙乙x" has 6 bytes: a limit of 5 keeps 1 + 2 + 2, while a limit of 4 would
    // split the second 乙, so 3 bytes remain. Whatever the declared maximum, 131 bytes is the
    // ceiling, and zero or a negative one keeps nothing.
    const Cut cases[] = {
        {"a乙乙x", 5, "a乙乙"}, {"a乙乙x", 4, "a乙"}, {"丄x", 2, "丄"}, {"丄x", 1, ""},
        {std::string(200, 'z'), 131, std::string(131, 'z')}, {std::string(200, 'z'), 500, std::string(131, 'z')},
        {std::string(200, 'z'), INT32_MAX, std::string(131, 'z')}, {"abc", -1, ""}, {"abc", 0, ""},
    };
    // Pins down the bytes the cuts depend on. In 乙 both bytes are D2, and the second byte of 丄 is
    // 41, the letter A, so the byte at the cut does not tell whether it begins a character; the
    // text has to be walked from its start.
    EXPECT_EQ(IconvUtf8ToCp936("a乙乙x"), std::string("a\xD2\xD2\xD2\xD2x"));
    EXPECT_EQ(IconvUtf8ToCp936("丄x"), std::string("\x81\x41x"));
    for (const Cut& c : cases) {
        SCOPED_TRACE(std::to_string(c.maximum));
        Builder b = BasicGame();
        // The slot starts full, so a shorter text written without its closing zero would read back
        // with a tail of q.
        b.Variable(2000, StringParam(c.maximum, std::string(131, 'q')));
        b.Variable(1000, NumberParam(0, 10, 3));  // the value right behind the slot
        ASSERT_EQ(Load(b), 1);
        const PARAMREF r = Var(2000);
        const std::string text = IconvUtf8ToCp936(c.utf8);
        SetStringParam(&r, text.c_str());
        EXPECT_EQ(std::string(GetStringParam(&r)), IconvUtf8ToCp936(c.keptUtf8));
        const PARAMREF after = Var(1000);
        EXPECT_EQ(GetNumberParam(&after), 3);
        FreeGameFileData();
    }
}

TEST_F(ParamStore, UnterminatedTexts) {
    Builder b = BasicGame();
    Param s = StringParam(131);
    // Fills the whole 132-byte slot and leaves no closing zero. The text must still end after 131
    // bytes and not run on into the next value.
    s.raw = Bytes(132, 'y');
    b.Variable(2000, s);
    b.Variable(3300, MemoParam("m"));
    Param named = NumberParam(0, 1, 0);
    named.name = "named";
    b.Variable(1000, named);
    ASSERT_EQ(Load(b), 1);
    const PARAMREF r = Var(2000);
    EXPECT_EQ(std::string(GetStringParam(&r)), std::string(131, 'y'));
    EXPECT_STREQ(GetVarParamName(1000), "named");
    // A name and a memo whose items hold no zero byte read as "".
    uint32_t length = 0;
    uint8_t* name = GetBlockItem(&g_GameDataBlock[GF_BLOCK_COMM_VARSHEETNAME], 1000, &length);
    // The item's first four bytes are left as they are and the rest, closing zero included, is
    // overwritten. Unlike a string slot, which is cut at 131 bytes, such a name gives an empty
    // text.
    std::memset(name + 4, 'n', length - 4);
    EXPECT_STREQ(GetVarParamName(1000), "");
    std::memset(g_VarMemo.lpBase + 4, 'm', g_VarMemo.dwUsed - 4);
    const PARAMREF memo = Var(3300);
    EXPECT_STREQ(GetMemoParamText(&memo), "");
}

TEST_F(ParamStore, SafeStrCopy) {
    char buffer[700];
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, "0123456789");
    char separate[700];
    // The separate copy is made before any overlapping call, so the expected text comes from a
    // source that the copy cannot disturb.
    std::memcpy(separate, buffer, sizeof buffer);
    char expected[700];
    SafeStrCopy(expected, separate + 2, 5);
    // A plain forward copy would fail here: it writes '2' to position 4 and later reads that
    // position as source, giving "232" where "234" is right.
    SafeStrCopy(buffer + 4, buffer + 2, 5);  // destination inside the source
    EXPECT_STREQ(buffer + 4, expected);
    std::strcpy(buffer, "0123456789");
    SafeStrCopy(buffer, buffer + 3, 20);  // source inside the destination
    EXPECT_STREQ(buffer, "3456789");

    std::string longText(700, 'k');
    char dest[700];
    // The fill byte marks what the copy leaves untouched. Although 600 is allowed, 519 characters
    // and a zero are written, 520 bytes in all, so index 520 still holds 0x55.
    std::memset(dest, 0x55, sizeof dest);
    SafeStrCopy(dest, longText.c_str(), 600);
    EXPECT_EQ(std::strlen(dest), 519u);
    EXPECT_EQ(static_cast<uint8_t>(dest[520]), 0x55);
    // The ranges are half open: four bytes from 0 end where the second range begins and do not
    // overlap, while five bytes share the one at index 4. An empty range or a null pointer
    // overlaps nothing.
    EXPECT_EQ(IsMemoryOverlap(buffer, 4, buffer + 4, 4), 0);
    EXPECT_EQ(IsMemoryOverlap(buffer, 5, buffer + 4, 4), 1);
    EXPECT_EQ(IsMemoryOverlap(buffer, 0, buffer, 4), 0);
    EXPECT_EQ(IsMemoryOverlap(nullptr, 4, buffer, 4), 0);
}

TEST_F(ParamStore, DatesCarryTheirWeekday) {
    Builder b = BasicGame();
    b.Variable(3000, DateParam(DateWithWeekday(2001, 4, 1, 5)));  // a Sunday stored as a Friday
    ASSERT_EQ(Load(b), 1);
    const PARAMREF r = Var(3000);
    EXPECT_EQ(Val(GetDateParam(&r)->dwDate), Date(2001, 4, 1));
    using namespace std::chrono;
    // Writes each date with weekday 6 whatever the day is, so the right weekday can only come from
    // being worked out anew on the way in. The calendar of std::chrono supplies the expected
    // value, with Sunday as 0.
    auto check = [&](sys_days day) {
        const year_month_day ymd{day};
        const int y = static_cast<int>(ymd.year()), m = static_cast<int>(static_cast<unsigned>(ymd.month())),
                  d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        SetDateParam(&r, DateWithWeekday(y, m, d, 6));
        EXPECT_EQ(DateWeekday(GetDateParam(&r)->dwDate), weekday{day}.c_encoding()) << y << "/" << m << "/" << d;
    };
    // The year 2000 is divisible by 400 and so has a February 29, which makes it a good check of
    // the leap year rule. The loop after it covers the first and last twenty days of the years 1
    // to 9999.
    for (sys_days day = sys_days{2000y / 1 / 1}; day <= sys_days{2000y / 12 / 31}; day += days{1}) check(day);
    for (int i = 0; i < 20; ++i) {
        check(sys_days{year{1} / 1 / 1} + days{i});
        check(sys_days{year{9999} / 12 / 31} - days{i});
    }
    SetDateParam(&r, 0);
    EXPECT_EQ(Val(GetDateParam(&r)->dwDate), 0u);  // no date stays no date
}

TEST_F(ParamStore, Counters) {
    ASSERT_EQ(Load(BasicGame()), 1);
    PLAYDATA* play = GetPlayData();
    play->dwDate = Date(2001, 4, 10);
    play->wTime = Time(12, 0);
    struct Case {
        uint8_t unit, count;
        uint32_t startDate;
        uint16_t startTime;
        int due;
    };
    // The clock stands at 2001/4/10 12:00. A count of 0 is not due, however old the start. One day
    // from 4/9 12:00 ends exactly now and is due, while a start at 12:01 misses by a minute. Ten
    // days from 3/31 cross the month end and reach 4/10; eleven reach 4/11.
    const Case cases[] = {
        {TSU_DAY, 0, Date(2001, 1, 1), 0, 0},
        {TSU_DAY, 9, 0, 0, 1},  // counts from the game's start 04/01 08:00
        {TSU_DAY, 1, Date(2001, 4, 9), Time(12, 0), 1},
        {TSU_DAY, 1, Date(2001, 4, 9), Time(12, 1), 0},
        {TSU_DAY, 10, Date(2001, 3, 31), Time(12, 0), 1},
        {TSU_DAY, 11, Date(2001, 3, 31), Time(12, 0), 0},
    };
    for (const Case& c : cases) {
        COUNTERVALUE v{{c.unit, c.count}, c.startTime, c.startDate};
        EXPECT_EQ(IsCounterDue(&v), c.due) << int(c.count) << " " << c.startDate;
    }
    COUNTERVALUE fromStart{{TSU_DAY, 9}, 0, 0};
    // Asking whether a counter is due also changes it: a missing start date is replaced by the
    // start of the game, so later calls count from a fixed moment.
    IsCounterDue(&fromStart);
    EXPECT_EQ(fromStart.dwStartDate, Date(2001, 4, 1));
    EXPECT_EQ(fromStart.wStartTime, Time(8, 0));
    COUNTERVALUE restart{{TSU_HOUR, 1}, 0, Date(2000, 1, 1)};
    // The restart copies the clock into the counter, and the date must arrive with its proper
    // weekday even though the clock holds a wrong one.
    play->dwDate = DateWithWeekday(2001, 4, 10, 0);  // a stale weekday in the clock
    EXPECT_EQ(RestartCounter(&restart), 0);
    EXPECT_EQ(restart.dwStartDate, Date(2001, 4, 10));
    EXPECT_EQ(restart.wStartTime, Time(12, 0));
}

TEST_F(ParamStore, ComputedValues) {
    Builder b = StoreGame();
    ASSERT_EQ(Load(b), 1);
    hooks.systemValue = 321;
    const PARAMREF x = Var(3440);
    // Shows that a read of 3440 gives the hook's 321 and not the 5 just written.
    SetNumberParam(&x, 5);
    EXPECT_EQ(GetNumberParam(&x), 321);
    hooks.systemCalls.clear();
    hooks.systemText = std::string(200, 't');
    const PARAMREF title = Var(3460);
    EXPECT_EQ(std::string(GetStringParam(&title)), std::string(131, 't'));
    ASSERT_EQ(hooks.systemCalls.size(), 1u);
    // The hook is asked once and is given 132, room for 131 characters and the closing zero, so
    // its 200 characters come back cut to 131.
    EXPECT_EQ(hooks.systemCalls[0], std::make_pair(3460u, 132u));
    hooks.systemCalls.clear();
    // StoreGame defines no variable 3441, so the read gives 0 before the hook is ever asked.
    const PARAMREF y = Var(3441);
    EXPECT_EQ(GetNumberParam(&y), 0);
    EXPECT_TRUE(hooks.systemCalls.empty());
    const PARAMREF c1 = Chr(16, 1);
    hooks.specialCalls.clear();
    EXPECT_EQ(GetNumberParam(&c1), 11);
    ASSERT_EQ(hooks.specialCalls.size(), 1u);
    // Reading a character's number calls this hook with the number and the resolved character,
    // here 16 and 1, while the stored 11 is still the result.
    EXPECT_EQ(hooks.specialCalls[0], std::make_tuple(16u, 1u, 4u));
}

TEST_F(ParamStore, NumbersAndNames) {
    // Numbers below 1000 are their own index, and the other ranges subtract their start: 3099 -
    // 3000 = 99. From 3300 on the index simply runs on, 3400 - 3300 = 100 and 3501 - 3300 = 201,
    // without starting again at each hundred.
    const std::pair<uint32_t, int32_t> toIndex[] = {{999, 999}, {1000, 0}, {3099, 99}, {3399, 99}, {3400, 100}, {3501, 201}};
    for (const auto& [number, index] : toIndex) EXPECT_EQ(VarNumberToIndex(number), index) << number;
    EXPECT_EQ(VarIndexToNumber(5, PARAMTYPE_NUMBER), 1005);
    EXPECT_EQ(VarIndexToNumber(5, 8), -1);
    // Index 1 gives 53, so the player's memos begin at number 52. A type without a range of its
    // own, such as 8, gives -1.
    EXPECT_EQ(PlayerIndexToNumber(1, PARAMTYPE_MEMO), 53);
    EXPECT_EQ(PlayerIndexToNumber(1, 8), -1);

    Builder b = BasicGame();
    Param p = NumberParam(0, 1);
    p.name = "gold";
    b.Variable(1000, p);
    // The sheet and its name list get different lengths on purpose: entries run to 1199 but names
    // only to 1000. The new list also replaces the name "gold", which is why variable 1000 reads
    // "n" below.
    b.VarSheetCount(1200);
    b.Block(kBlockVarNames, StringList(std::vector<std::string>(1001, "n")));
    Param q = NumberParam(0, 1);
    q.name = "hp";
    b.PlayerParam(8, q);
    ASSERT_EQ(Load(b), 1);
    EXPECT_STREQ(GetVarParamName(1000), "n");
    EXPECT_STREQ(GetVarParamName(1100), "");  // within the sheet, beyond the list
    EXPECT_STREQ(GetVarParamName(1200), "");  // beyond the sheet
    EXPECT_STREQ(GetPlayerParamName(8), "hp");
    EXPECT_STREQ(GetPlayerParamName(9), "");
    EXPECT_STREQ(GetCharParamName(0), "");
    EXPECT_NE(GetVarParamDef(1199), nullptr);
    EXPECT_EQ(GetVarParamDef(1200), nullptr);
}
