// Game data in words: list texts and labels, dates, times, spans and ranges, parameter names and
// references, and parameter operations, checked byte for byte against iconv's code page 936.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer_view.h"
#include "gamedata/data_text.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/simple_event.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/cp936_decode_check.h"
#include "tests/support/description_game.h"
#include "tests/support/iconv_ref.h"

using namespace gamefile;

namespace {

std::string G(const char* utf8) { return IconvUtf8ToCp936(utf8); }

// A number within its type as the texts print it.
std::string Index(uint32_t number) {
    // Uses the program's own VarNumberToIndex, so rows built with this check the layout around the
    // number and not the conversion itself.
    char s[16];
    std::snprintf(s, sizeof s, "%04d", VarNumberToIndex(number));
    return s;
}

// Lives in the unnamed namespace, where it hides gamefile::Ref, which returns encoded bytes. Tests
// that need a PARAMREF therefore have to stay inside this namespace too. The defaults leave the
// character and the range end unset.
PARAMREF Ref(uint8_t kind, uint8_t addressing, uint32_t number, uint32_t character = 0xFFFFFFFFu,
             uint32_t last = 0xFFFFFFFFu) {
    return PARAMREF{kind, addressing, 0, number, character, last};
}

// Starts from a zeroed record, so operand bytes that a row does not fill in read as 0.
PARAMOPREC Op(uint8_t operation, uint8_t kind, uint8_t targetPart = 0, uint8_t operandPart = 0) {
    PARAMOPREC op{};
    op.byOperation = operation;
    op.byOperandKind = kind;
    op.byTargetPart = targetPart;
    op.byOperandPart = operandPart;
    return op;
}

// The operand is raw bytes whose meaning depends on the operand kind, so the values are copied in
// rather than assigned. A random operand reads both numbers as its bounds (1 and 6 print as "1 ～
// 6"); a constant uses the first.
PARAMOPREC WithI32(PARAMOPREC op, int32_t a, int32_t b = 0) {
    std::memcpy(op.abyOperand, &a, 4);
    std::memcpy(op.abyOperand + 4, &b, 4);
    return op;
}

// Takes only the first 12 bytes of the reference: kind, addressing, number and character. The end
// of a range does not travel with an operand.
PARAMOPREC WithRef(PARAMOPREC op, const PARAMREF& r) {
    std::memcpy(op.abyOperand, &r, 12);
    return op;
}

// A string list as the event strings hold one: size word, count, then the items.
struct StringListFixture {
    // Kept as a member so that the bytes live as long as the list attached to them.
    Bytes bytes;
    VBUFFER list{};
    explicit StringListFixture(const std::vector<std::string>& texts) {
        // Room for the two header words is made first and filled in last, because the total is
        // known only once the items are appended. That total includes the 8 header bytes.
        bytes.assign(8, 0);
        for (const std::string& t : texts) PutBytes(bytes, bytes.size(), StringItem(t));
        PutU32(bytes, 0, static_cast<uint32_t>(bytes.size()));
        PutU32(bytes, 4, static_cast<uint32_t>(texts.size()));
        AttachStringList(&list, reinterpret_cast<const STRINGITEM*>(bytes.data()));
    }
};

// Loads DescriptionGame before each test, since the formatters look names up in the loaded game.
// The base SetUp must run first: it creates the buffers and the path that Load uses.
class DataText : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        ASSERT_EQ(Load(DescriptionGame()), 1);
    }
    char buf[700];
};

TEST_F(DataText, DatesTimesSpansAndRanges) {
    const PACKDATE may7 = Date(2002, 5, 7);
    const PACKDATE dates[2] = {Date(2001, 4, 1), Date(2002, 12, 31)};
    const PACKTIME times[2] = {PackTime(9, 5), PackTime(18, 30)};
    struct Row {
        // All rows format into the same buf. Holding std::string here copies each text out before
        // the next initialiser, evaluated left to right, overwrites it.
        std::string got, want;
    };
    // Style 0 prints words, style 1 digits, and an unknown style gives an empty text. The extreme
    // rows fill the packed fields: 262143 is the largest 18-bit year, and 1023:63 sets all 10 hour
    // bits and 6 minute bits. A span is a unit followed by a count; unit 6 has no name, so only
    // the number and its space remain.
    const Row rows[] = {
        {FormatDate(may7, buf, sizeof buf, 0), G("2002 年 5 月 7 日")},
        {FormatDate(may7, buf, sizeof buf, 1), "2002/05/07"},
        {FormatDate(0, buf, sizeof buf, 1), "0000/00/00"},
        {FormatDate(PackDate(262143, 12, 31), buf, sizeof buf, 1), "262143/12/31"},
        {FormatDate(may7, buf, sizeof buf, 2), ""},
        {FormatTime(PackTime(9, 5), buf, sizeof buf, 0), G("9 时 5 分")},
        {FormatTime(PackTime(9, 5), buf, sizeof buf, 1), "09:05"},
        {FormatTime(PackTime(1023, 63), buf, sizeof buf, 1), "1023:63"},
        {FormatTimeSpan({0, 2}, buf, sizeof buf), G("2 分之内")},
        {FormatTimeSpan({1, 2}, buf, sizeof buf), G("2 小时之内")},
        {FormatTimeSpan({2, 2}, buf, sizeof buf), G("2 天之内")},
        {FormatTimeSpan({3, 2}, buf, sizeof buf), G("2 周之内")},
        {FormatTimeSpan({4, 2}, buf, sizeof buf), G("2 个月之内")},
        {FormatTimeSpan({5, 2}, buf, sizeof buf), G("2 年之内")},
        {FormatTimeSpan({6, 2}, buf, sizeof buf), "2 "},
        {FormatTimeSpan({3, 0}, buf, sizeof buf), G("清除")},
        {FormatDateRange(dates, buf, sizeof buf, 0), G("2001 年 4 月 1 日 开始到 2002 年 12 月 31 日 之间")},
        {FormatDateRange(dates, buf, sizeof buf, 1), G("2001/04/01 ～ 2002/12/31")},
        {FormatTimeRange(times, buf, sizeof buf, 1), "09:05"},
        {FormatTimeRange(times, buf, sizeof buf, 0), G("9 时 5 分")},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST_F(DataText, ListItemsAndBuiltInLabels) {
    StringListFixture strings({G("你好"), ""});
    EXPECT_EQ(std::string(GetListItemText(&strings.list, -1)), G("未设定"));
    EXPECT_EQ(std::string(GetListItemText(&strings.list, 0)), G("你好"));
    // An empty item gives an empty text while an index past the list gives null, so callers can
    // tell the two apart.
    EXPECT_EQ(std::string(GetListItemText(&strings.list, 1)), "");
    EXPECT_EQ(GetListItemText(&strings.list, 2), nullptr) << "past the list";
    EXPECT_EQ(GetListItemText(nullptr, 0), nullptr);
    // A set top bit turns the index into a built-in label number: INT32_MIN | 30 asks for label
    // 30, and 31 gives null. Since -1 has that bit set as well, it has to be recognised as "unset"
    // separately.
    EXPECT_STREQ(GetListItemText(&strings.list, INT32_MIN), GetSimpleEventLabel(0));
    EXPECT_STREQ(GetListItemText(&strings.list, INT32_MIN | 30), GetSimpleEventLabel(30));
    EXPECT_EQ(GetListItemText(&strings.list, INT32_MIN | 31), nullptr);
}

TEST_F(DataText, ParameterNamesWithTheirCuts) {
    struct Row {
        std::string got, want;
    };
    // An unknown character only replaces the owner's half of the text, while an unknown parameter
    // replaces all of it. An empty name keeps its colon, and -2 stands for all characters or all
    // events. The result for 1002 is 4 + 2 + 599 = 605 bytes, well below the 700 of buf, so its
    // lost lead byte is not due to lack of room there.
    const Row rows[] = {
        {FormatVarParamName(1000, buf, sizeof buf), G("0000：HP")},
        {FormatVarParamName(1001, buf, sizeof buf), G("0001：")},
        {FormatVarParamName(0xFFFFFFF0u, buf, sizeof buf), G("未设定")},
        {FormatVarParamName(1002, buf, sizeof buf), G("0002：") + std::string(599, 'n')},  // lead byte dropped
        {FormatPlayerParamName(2, buf, sizeof buf), G("主角：姓名")},
        {FormatPlayerParamName(3, buf, sizeof buf), G("未设定")},
        {FormatCharParamName(16, 0, buf, sizeof buf), G("美咲：好感度")},
        {FormatCharParamName(16, -2, buf, sizeof buf), G("＜全角色＞：好感度")},
        {FormatCharParamName(16, 7, buf, sizeof buf), G("未设定：好感度")},
        {FormatCharParamName(16, 1, buf, sizeof buf), G("：好感度")},
        {FormatCharParamName(17, 0, buf, sizeof buf), G("未设定")},
        {FormatEventDone(0, buf, sizeof buf), G("开始：已执行")},
        {FormatEventDone(1, buf, sizeof buf), G("：已执行")},
        {FormatEventDone(-2, buf, sizeof buf), G("＜全事件＞：已执行")},
        {FormatEventDone(9, buf, sizeof buf), G("未设定")},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);

    // A buffer too small: whole characters only, terminated within the buffer.
    for (uint32_t size = 1; size <= 12; ++size) {
        // The fill leaves no stray zero behind, so a missing terminator would show up as a text
        // that is too long.
        std::memset(buf, 'Z', sizeof buf);
        const std::string got = FormatCharParamName(16, 0, buf, size);
        EXPECT_LT(got.size(), size);
        // Compares only the first got.size() bytes, which makes this a prefix test. A prefix may
        // still end in half a character, so the decode check below is needed as well.
        EXPECT_EQ(G("美咲：好感度").compare(0, got.size(), got), 0) << size;
        EXPECT_TRUE(IconvDecodesWholeCp936(got)) << size;
    }
    // A name whose double-byte character straddles the room.
    const std::string cut = FormatCharParamName(16, 2, buf, 301);
    // 301 bytes leave 300 for text. After 299 x's one byte is free, too little for the double-byte
    // character, so it is dropped whole and nothing that follows it is added.
    EXPECT_EQ(cut, std::string(299, 'x'));
}

TEST_F(DataText, ReferencesByAddressingAndOwner) {
    struct Row {
        PARAMREF ref;
        std::string want;
        int unset;
    };
    // The text and the unset flag are separate answers: a player range or an indirect character
    // reference prints in full and still counts as unset. In these rows only variables are set
    // when addressed by range or indirectly. 0xFFFFFFFE, meaning all, counts as set, whereas an
    // unknown kind or addressing prints nothing and is unset.
    const Row rows[] = {
        {Ref(PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 1000), G("0000：HP"), 0},
        {Ref(PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0xFFFFFFFFu), G("未设定"), 1},
        {Ref(PARAMKIND_PLAYER, PARAMADDR_SINGLE, 2), G("主角：姓名"), 0},
        {Ref(PARAMKIND_PLAYER, PARAMADDR_SINGLE, 0xFFFFFFFFu), G("未设定"), 1},
        {Ref(PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 16, 0), G("美咲：好感度"), 0},
        {Ref(PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 16, 0xFFFFFFFEu), G("＜全角色＞：好感度"), 0},
        {Ref(PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 16, 9), G("未设定：好感度"), 1},
        {Ref(PARAMKIND_EVENT, PARAMADDR_SINGLE, 0), G("开始：已执行"), 0},
        {Ref(PARAMKIND_EVENT, PARAMADDR_SINGLE, 0xFFFFFFFEu), G("＜全事件＞：已执行"), 0},
        {Ref(PARAMKIND_EVENT, PARAMADDR_SINGLE, 5), G("未设定"), 1},
        {Ref(PARAMKIND_VARIABLE, PARAMADDR_RANGE, 1000, 0xFFFFFFFFu, 1002), G("0000 ～ 0002"), 0},
        {Ref(PARAMKIND_VARIABLE, PARAMADDR_RANGE, 1000), G("0000 ～ ") + Index(0xFFFFFFFFu), 1},
        {Ref(PARAMKIND_PLAYER, PARAMADDR_RANGE, 1000, 0xFFFFFFFFu, 1002), G("0000 ～ 0002"), 1},
        {Ref(PARAMKIND_VARIABLE, PARAMADDR_INDIRECT, 1001), G("{0001}的变数"), 0},
        {Ref(PARAMKIND_PLAYER, PARAMADDR_INDIRECT, 1001), G("主角：{0001}的参数"), 1},
        {Ref(PARAMKIND_CHARACTER, PARAMADDR_INDIRECT, 16, 1002), G("角色{0002}：好感度"), 1},
        {Ref(PARAMKIND_EVENT, PARAMADDR_INDIRECT, 1000), G("{0000}的事件：已执行"), 1},
        {Ref(PARAMKIND_VARIABLE, PARAMADDR_INDIRECT, 0xFFFFFFFFu), "{" + Index(0xFFFFFFFFu) + G("}的变数"), 1},
        {Ref(7, PARAMADDR_SINGLE, 1000), "", 1},
        {Ref(PARAMKIND_VARIABLE, 9, 1000), "", 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(std::string(FormatParamRef(&r.ref, buf, sizeof buf)), r.want);
        EXPECT_EQ(IsParamRefUnset(&r.ref), r.unset) << r.want;
    }
}

TEST_F(DataText, Operations) {
    StringListFixture strings({G("早安"), ""});
    const PARAMREF hp = Ref(PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 1000);
    const PARAMREF birthday = Ref(PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 3000);
    PARAMOPREC timer = Op(PARAMOP_SET, PARAMOPND_TIMER);
    // A timer operand is a 16-bit number in the first two operand bytes; the rest stay zero.
    const uint16_t timerNo = 3;
    std::memcpy(timer.abyOperand, &timerNo, 2);
    PARAMOPREC span = Op(PARAMOP_SET, PARAMOPND_CONST);
    // Unit first, then count, in the order FormatTimeSpan takes them: 3 and 2 print as two weeks.
    span.abyOperand[0] = 3;
    span.abyOperand[1] = 2;
    PARAMOPREC time = Op(PARAMOP_SET, PARAMOPND_CONST);
    const PACKTIME t = PackTime(7, 30);
    std::memcpy(time.abyOperand, &t, 2);
    struct Row {
        // Passed to the formatter apart from the target, so the single reference hp can serve rows
        // of every type.
        uint32_t type;
        PARAMREF target;
        PARAMOPREC op;
        std::string want;
    };
    // The type decides how the operand bytes are read. For a string they are an index into the
    // list, where 7 is past the end and prints empty quotes; for a memo 0 means the memo text, and
    // 1 or -1 an empty one. Part 0 is the whole value; naming a part makes the operand a plain
    // number, so 3 on a date's part 1 prints as "3" and not as a date.
    const Row rows[] = {
        {PARAMTYPE_NUMBER, hp, WithI32(Op(PARAMOP_ADD, PARAMOPND_RANDOM), 1, 6), G("[0000：HP]  被加上、1 ～ 6 范围内的乱数")},
        {PARAMTYPE_SWITCH, hp, Op(PARAMOP_ON, PARAMOPND_CONST), G("[0000：HP]  设为ON")},
        {PARAMTYPE_SWITCH, hp, Op(PARAMOP_OFF, PARAMOPND_CONST), G("[0000：HP]  设为OFF")},
        {PARAMTYPE_SWITCH, hp, Op(PARAMOP_NOT, PARAMOPND_CONST), G("[0000：HP]  被反转")},
        {PARAMTYPE_NUMBER, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST), -5), G("[0000：HP]  被代入-5")},
        {PARAMTYPE_NUMBER, hp, WithI32(Op(PARAMOP_SUB, PARAMOPND_CONST), INT32_MIN), G("[0000：HP]  被减去-2147483648")},
        {PARAMTYPE_NUMBER, hp, WithI32(Op(PARAMOP_MUL, PARAMOPND_CONST), 2), G("[0000：HP]  被乘以2")},
        {PARAMTYPE_NUMBER, hp, WithI32(Op(PARAMOP_DIV, PARAMOPND_CONST), 2), G("[0000：HP]  被除以2")},
        {PARAMTYPE_NUMBER, hp, WithI32(Op(PARAMOP_MOD, PARAMOPND_CONST), 2), G("[0000：HP]  为剩余2")},
        {PARAMTYPE_NUMBER, hp, WithI32(Op(0x86, PARAMOPND_CONST), 2), G("[0000：HP] ")},
        {PARAMTYPE_NUMBER, hp, timer, G("[0000：HP]  被代入计时器ID [#0003] 的计时器值")},
        {PARAMTYPE_STRING, hp, WithI32(Op(PARAMOP_ADD, PARAMOPND_CONST), 0), G("[0000：HP]  被连结、”早安”")},
        {PARAMTYPE_STRING, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST), 7), G("[0000：HP]  被代入””")},
        {PARAMTYPE_MEMO, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST), 0), G("[0000：HP]  被代入＜笔记文字列＞")},
        {PARAMTYPE_MEMO, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST), 1), G("[0000：HP]  被代入＜空的文字列＞")},
        {PARAMTYPE_MEMO, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST), -1), G("[0000：HP]  被代入＜空的文字列＞")},
        {PARAMTYPE_DATE, birthday, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST), static_cast<int32_t>(Date(2002, 5, 7))),
         G("[0000：生日]  被代入2002/05/07")},
        {PARAMTYPE_DATE, birthday, WithI32(Op(PARAMOP_ADD, PARAMOPND_CONST, 1), 3), G("[0000：生日] 的年 被加上、3")},
        {PARAMTYPE_DATE, birthday, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST, 4), 3), G("[0000：生日] 的星期 被代入3")},
        {PARAMTYPE_TIME, hp, time, G("[0000：HP]  被代入07:30")},
        {PARAMTYPE_TIME, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST, 2), 30), G("[0000：HP] 的分 被代入30")},
        {PARAMTYPE_TIME, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST, 3), 1), G("[0000：HP]  被代入1")},
        {PARAMTYPE_COUNTER, hp, span, G("[0000：HP]  被代入2 周之内")},
        {PARAMTYPE_COUNTER, hp, WithI32(Op(PARAMOP_SET, PARAMOPND_CONST, 1), 4), G("[0000：HP] 的计数器值 被代入4")},
        {PARAMTYPE_NUMBER, hp, WithRef(Op(PARAMOP_SET, PARAMOPND_PARAM, 0, 1), birthday),
         G("[0000：HP]  被代入[0000：生日] 的年的值")},
        {PARAMTYPE_NUMBER, hp, WithRef(Op(PARAMOP_SET, PARAMOPND_PARAM, 0, 4), birthday),
         G("[0000：HP]  被代入[0000：生日] 的星期的值")},
        {PARAMTYPE_NUMBER, hp, WithRef(Op(PARAMOP_SET, PARAMOPND_PARAM, 0, 1), hp), G("[0000：HP]  被代入[0000：HP] ")},
    };
    // The last rows show that an operand's part is named after the operand's own type: part 1 of
    // the birthday reads as its year, while part 1 of the number HP adds nothing.
    for (const Row& r : rows)
        EXPECT_EQ(std::string(FormatParamOperation(r.type, &r.target, &r.op, buf, sizeof buf, &strings.list)), r.want);
}

}  // namespace
