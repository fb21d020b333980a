// Message markup: escapes, inserted values, codes, the destination's limits and whole characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/message_text.h"
#include "tests/presentation/message_fixture.h"
#include "tests/support/cp936_decode_check.h"

namespace {

std::string H(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}
std::string Rep(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// A result holds no lone lead byte at its end (walking whole characters).
bool EndsWhole(const std::string& s) {
    // Bytes 0x81 to 0xFE start a two-byte character. The walk begins at the front because a second
    // byte can fall in the same range, so the last byte alone does not tell.
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x81 && b <= 0xFE) {
            if (i + 1 >= s.size()) return false;
            i += 2;
        } else {
            i += 1;
        }
    }
    return true;
}

using MarkupTest = MessageTest;

TEST_F(MarkupTest, EscapesExpandAsTheTableSays) {
    struct Case {
        std::string source, expected;
    };
    const std::string zhong = Gb("中");
    // The second byte of this character is 0x5C, the backslash. It must stay part of the character
    // and not open an escape.
    const std::string cheng = H({0x81, 0x5C});
    // $X numbers map in two ranges: 3 gives 0x5C + 3 = 0x5F, while 12 gives 0x40 and 39 gives
    // 0x5B; 40 gives nothing. N inside the brackets reads a value first: N3 is 12, so $N[N3] is
    // $N[12], -45. An inserted text is not expanded again, as $S[2] shows. An unknown or unclosed
    // code loses its mark and keeps the rest.
    const std::vector<Case> cases = {
        {"100$$", "100$"}, {"a\\\\b", "a\\b"}, {"$$N[3]", "$N[3]"},
        {"$x[3]", H({0x85, 0x5F})}, {"$X[3]", H({0x85, 0x5F})}, {"$X[11]", H({0x85, 0x67})},
        {"$X[12]", H({0x85, 0x40})}, {"$X[39]", H({0x85, 0x5B})}, {"$X[40]z", "z"}, {"$X[-1]", ""},
        {"$C[1,20]", "88"}, {"$C[1,2]", Gb("花子")}, {"$C[0,20]", ""}, {"$C[1,32]", ""}, {"$C[101,20]", ""},
        {"$P[3]", Gb("玩家")}, {"$P[8]", "100"}, {"$P[40]", ""},
        {"$N[3]", "12"}, {"$N[12]", "-45"}, {"$N[N3]", "-45"}, {"$N[ 3]", "12"}, {"$N[+3]", "12"},
        {"$N[3x]", "12"}, {"$N[abc]", "7"},
        {"$N[99999999999]", ""}, {"$N[-2147483648]", ""}, {"$C[2147483647,0]", ""},
        {"$N[N[N3]]", "]"}, {"$C[1]x,20]", "88"},
        {"$S[1]", Gb("小明")}, {"$S[2]", "$N[3]\\A"}, {"$S[3]\\A", H({'a', 'b', 0x85, 0x80})},
        {"$S[4]$S[4]z", Rep(zhong, 63) + "z"},
        {"$E[1]", Gb("开始")}, {"$E[0]", ""}, {"$E[-1]", ""}, {"$M[0]", ""},
        {"\\A", H({0x85, 0x80})}, {"\\a", H({0x85, 0x80})}, {"\\L", H({0x85, 0x8B})}, {"\\l", H({0x85, 0x8B})},
        {"\\|", H({0x85, 0x8C})}, {"\\^", H({0x85, 0x8D})}, {"\\.", H({0x85, 0x8E})}, {"\\Afoo", H({0x85, 0x80}) + "foo"},
        {"\\z", "z"}, {"\\M", "M"}, {"$Z", "Z"}, {"$N5", "N5"}, {"$" + zhong, zhong}, {"\\" + zhong, zhong},
        {"$N[]", "N[]"}, {"$N[", "N["}, {"$N[3", "N[3"}, {"$N[N]", "N[N]"}, {"$C[1]", "C[1]"}, {"$N [3]", "N [3]"},
        {"$", ""}, {"\\", ""}, {"ab\x81", "ab"},
        {cheng + "A", cheng + "A"}, {cheng + "\\A", cheng + H({0x85, 0x80})}, {"\x81$N[3]", "\x81$N[3]"},
    };
    for (const Case& c : cases) {
        const std::string got = Expand(c.source);
        EXPECT_EQ(got, c.expected) << "source: " << c.source;
        // Checked for each row, because a cut or a dropped mark could otherwise leave half a
        // character behind.
        EXPECT_TRUE(EndsWhole(got)) << c.source;
        // Made of real characters, the result decodes as a whole (the codes are characters too).
        if (IconvDecodesWholeCp936(c.source)) EXPECT_TRUE(IconvDecodesWholeCp936(got)) << c.source;
    }
}

TEST_F(MarkupTest, TheDestinationIsCutOnWholeCharactersAndZeroFilled) {
    const std::string zhongA = Gb("中") + "a";
    std::vector<char> guard(8, 'Z');
    ExpandMessageText(guard.data(), zhongA.c_str(), 0);
    EXPECT_EQ(guard[0], 'Z');  // size 0 writes nothing
    EXPECT_EQ(Expand(zhongA, 1), "");
    // The character takes 2 bytes and the terminating zero 1, so size 2 is still too small and
    // size 3 is the first that holds it.
    EXPECT_EQ(Expand(zhongA, 2), "");
    EXPECT_EQ(Expand(zhongA, 3), Gb("中"));
    EXPECT_EQ(Expand("a" + Gb("中"), 2), "a");
    // Behind the text the destination is zero, at every size.
    const std::string src = "$S[4]x$N[3]\\A" + Gb("中文");
    for (uint32_t size = 1; size <= 200; ++size) {
        // Eight spare bytes filled with Z lie behind the destination, so that out[size] shows a
        // write one past the end.
        std::vector<char> out(size + 8, 'Z');
        ExpandMessageText(out.data(), src.c_str(), size);
        const size_t n = strnlen(out.data(), size);
        ASSERT_LT(n, size);
        for (size_t i = n; i < size; ++i) ASSERT_EQ(out[i], 0) << size;
        ASSERT_EQ(out[size], 'Z') << size;
        ASSERT_TRUE(EndsWhole(std::string(out.data(), n))) << size;
    }
}

TEST_F(MarkupTest, ResultsOfRealCharactersDecodeThroughIconv) {
    for (const char* s : {"$S[1]$P[3]$C[1,2]", "$S[4]$S[4]", "$E[1]$S[1]", "$S[3]$S[1]"}) {
        const std::string got = Expand(s);
        EXPECT_TRUE(IconvDecodesWholeCp936(got)) << s;
    }
}

TEST_F(MarkupTest, BracketArgumentsAndNumbers) {
    int32_t a[2] = {0, 0};
    // Success is a non-null pointer; a missing opening bracket or an empty number gives null.
    EXPECT_NE(ParseBracketArgs("[1,20]", 2, a), nullptr);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 20);
    EXPECT_EQ(ParseBracketArgs("[N,20]", 2, a), nullptr);  // empty after N
    EXPECT_EQ(ParseBracketArgs("1]", 1, a), nullptr);
    EXPECT_EQ(MessageAtol(" -12z", 5), -12);
    // Numbers outside 32 bits stop at the limits instead of wrapping round.
    EXPECT_EQ(MessageAtol("99999999999", 11), INT32_MAX);
    EXPECT_EQ(MessageAtol("-99999999999", 12), INT32_MIN);
    EXPECT_EQ(MessageAtol("x1", 2), 0);
    EXPECT_EQ(MessageAtol("123", 2), 12);  // only the argument's bytes
}

TEST_F(MarkupTest, LongHostileLinesStayWithinTheDestination) {
    for (const std::string& unit : std::vector<std::string>{"$N[", "\\", "$X[40]", "$" + Gb("中"), "$C[1,"}) {
        // Up to 32767 bytes of a single repeated unit; the result must still stay within 127 bytes
        // and a terminating zero.
        const std::string line = Rep(unit, static_cast<int>(32767 / unit.size()));
        const std::string got = Expand(line);
        EXPECT_LE(got.size(), 127u);
        EXPECT_TRUE(EndsWhole(got)) << unit;
    }
}

}  // namespace
