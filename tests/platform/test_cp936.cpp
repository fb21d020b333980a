// The code-page-936 walker, comparison and conversions, against glibc's iconv as the reference.
#include <gtest/gtest.h>

#include <iconv.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cp936.h"
#include "platform/cp936_text.h"
#include "platform/text_encoding.h"

namespace {

// Reference decoding of a whole byte string, straight through iconv; nothing on refusal.
std::optional<std::string> IconvDecode(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char out[64];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* op = out;
    size_t outLeft = sizeof out;
    size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return std::nullopt;
    return std::string(out, op - out);
}

size_t Utf8CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

TEST(Cp936Walker, EveryByteAndPair) {
    for (int b = 0; b < 256; ++b) {
        char text[2] = {static_cast<char>(b), 0};
        bool lead = b >= 0x81 && b <= 0xFE;
        EXPECT_EQ(Cp936IsLeadByte(text[0]), lead) << b;
        EXPECT_EQ(Cp936CharLength(text), b == 0 ? 0u : 1u) << b;  // a lead byte at the end stands alone
        EXPECT_EQ(Cp936CharLength(std::string_view(text, 1), 0), b == 0 ? 0u : 1u) << b;
    }
    size_t decoded = 0;
    for (int l = 0x81; l <= 0xFE; ++l) {
        for (int t = 0; t < 256; ++t) {
            char text[4] = {static_cast<char>(l), static_cast<char>(t), 'x', 0};
            size_t expected = t == 0 ? 1 : 2;
            ASSERT_EQ(Cp936CharLength(text), expected) << l << " " << t;
            ASSERT_EQ(Cp936CharLength(std::string_view(text, 3), 0), expected) << l << " " << t;
            if (t == 0) continue;
            std::string pair(text, 2);
            std::optional<std::string> ref = IconvDecode(pair);
            std::string utf8;
            int exact = Cp936ToUtf8Exact(pair, &utf8);
            if (ref && Utf8CodePoints(*ref) == 1) {
                ++decoded;
                ASSERT_EQ(exact, 1) << std::hex << l << " " << t;
                ASSERT_EQ(utf8, *ref) << std::hex << l << " " << t;
                std::string back;
                ASSERT_EQ(Utf8ToCp936Exact(utf8, &back), 1) << std::hex << l << " " << t;
                ASSERT_EQ(back, pair) << std::hex << l << " " << t;
            } else if (!ref) {
                ASSERT_EQ(exact, 0) << std::hex << l << " " << t;
                // In display mode a refused character becomes "?", and a byte that cannot follow a lead
                // byte is kept for itself.
                std::string shown = Cp936ToUtf8(pair);
                ASSERT_EQ(shown.substr(0, 1), "?") << std::hex << l << " " << t;
            }
        }
    }
    EXPECT_GT(decoded, 21000u);  // the whole double-byte repertoire decodes
}

TEST(Cp936Walker, FindAndCut) {
    const std::string yun = "運"_cp936;  // DF 5C
    struct {
        std::string text;
        char c;
        int first, last;  // offsets, -1 for none
    } finds[] = {
        {"a\\b\\c", '\\', 1, 3},
        {yun, '\\', -1, -1},
        {yun + "\\" + yun, '\\', 2, 2},
        {"x." + yun + ".png", '.', 1, 4},
        {"\xB1.", '.', -1, -1},
        {"ab.", '.', 2, 2},
        {"", '.', -1, -1},
        {"ab\xB1", '\xB1', 2, 2},  // a lead byte alone at the end is a character of its own
    };
    for (auto& f : finds) {
        const char* s = f.text.c_str();
        const char* first = Cp936FindChar(s, f.c);
        const char* last = Cp936FindLastChar(s, f.c);
        EXPECT_EQ(first ? first - s : -1, f.first) << f.text;
        EXPECT_EQ(last ? last - s : -1, f.last) << f.text;
    }
    struct {
        std::string text;
        size_t limit, cut;
    } cuts[] = {
        {"abcdef", 4, 4}, {"abc", 10, 3}, {"abc" + yun, 4, 3}, {"abc" + yun, 5, 5},
        {yun + yun, 3, 2}, {"ab\xB1", 3, 3}, {"abc", 0, 0}, {std::string("ab\0cd", 5), 4, 2},
    };
    for (auto& c : cuts) {
        EXPECT_EQ(Cp936CutLength(std::string_view(c.text), c.limit), c.cut) << c.text << " " << c.limit;
        EXPECT_EQ(Cp936CutLength(c.text.c_str(), c.limit), c.cut) << c.text << " " << c.limit;
    }
}

void CheckCompareTable() {
    struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"Bgd", "bgd", 0},
        {"SE", "Se", 0},
        {"Sample\\Bgd", "SAMPLE\\bGD", 0},
        {"bgd", "bge", -1},
        {"bgd", "bg", 1},
        {"", "", 0},
        {"[", "{", -1},      // only letters fold: 0x5B and 0x7B stay apart
        {"@", "`", -1},
        {"盇"_cp936, "盿"_cp936, -1},  // B1 41 and B1 61: trail bytes never fold
        {"x盇"_cp936, "X盇"_cp936, 0},
        {"\xB1" "A", "\xB1" "a", -1},  // the same as a pair of raw bytes
        {"A\xB1", "a\xB1", 0},         // a lone lead byte at the end
        {"\xC0" "x", "\xE0" "x", -1},  // bytes above 0x7F compare unsigned
    };
    for (auto& c : cases) {
        int r = Cp936CompareNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        int back = Cp936CompareNoCase(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " / " << c.a;
        EXPECT_EQ(Cp936EqualNoCase(c.a, c.b), c.sign == 0);
    }
    // A view ends the text, and so does a zero byte inside it.
    EXPECT_TRUE(Cp936EqualNoCase(std::string_view("Bgdxyz", 3), "BGD"));
    EXPECT_TRUE(Cp936EqualNoCase(std::string_view("Bgd\0z", 5), "BGD"));
}

TEST(Cp936Compare, FoldsSingleByteLettersOnly) { CheckCompareTable(); }

TEST(Cp936Compare, SameUnderAnotherLocale) {
    const char* old = setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    if (setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    CheckCompareTable();
    const std::string yun = "運"_cp936;
    EXPECT_EQ(Cp936FindLastChar(yun.c_str(), '\\'), nullptr);
    EXPECT_EQ(Cp936ToUtf8(yun), "運");
    setlocale(LC_ALL, saved.c_str());
}

TEST(Cp936Conversion, DisplayAndExact) {
    struct {
        const char* name;
        std::string cp936;
        std::string display;  // display mode to UTF-8
        bool exact;           // exact mode succeeds (and gives the display text)
    } toUtf8[] = {
        {"ASCII and Chinese", "宋体 abc"_cp936, "宋体 abc", true},
        {"0x80 is the euro sign", "\x80", "€", true},
        {"user-defined area AAA1", "a\xAA\xA1z", "a?z", false},
        {"user-defined area F8A1", "\xF8\xA1", "?", false},
        {"user-defined area A140", "\xA1\x40", "?", false},
        {"lone lead byte at the end", "ab\xB3", "ab?", false},
        {"lead byte before a control byte", "\xB3\x01z", "?\x01z", false},
        {"0xFF", "a\xFFz", "a?z", false},
        {"zero byte inside", std::string("a\0b", 3), std::string("a\0b", 3), true},
        {"empty", "", "", true},
    };
    for (auto& c : toUtf8) {
        EXPECT_EQ(Cp936ToUtf8(c.cp936), c.display) << c.name;
        EXPECT_EQ(Cp936ToUtf8OwnDescriptor(c.cp936), c.display) << c.name;
        std::string out;
        EXPECT_EQ(Cp936ToUtf8Exact(c.cp936, &out), c.exact ? 1 : 0) << c.name;
        if (c.exact) {
            EXPECT_EQ(out, c.display) << c.name;
        }
    }
    struct {
        const char* name;
        std::string utf8;
        std::string display;
        bool exact;
    } toCp936[] = {
        {"ASCII and Chinese", "宋体 abc", "宋体 abc"_cp936, true},
        {"euro sign", "€", "\x80", true},
        {"outside the code page", "a😀b", "a?b", false},
        {"Hangul outside the code page", "가", "?", false},
        {"cut sequence", "ab\xE5\xAE", "ab?", false},
        {"stray continuation byte", "a\x80z", "a?z", false},
        {"surrogate", "a\xED\xA0\x80z", "a?z", false},
        {"empty", "", "", true},
    };
    for (auto& c : toCp936) {
        EXPECT_EQ(Utf8ToCp936(c.utf8), c.display) << c.name;
        std::string out;
        EXPECT_EQ(Utf8ToCp936Exact(c.utf8, &out), c.exact ? 1 : 0) << c.name;
        if (c.exact) {
            EXPECT_EQ(out, c.display) << c.name;
        }
    }
    // A long text crosses the internal output chunks.
    std::string longCp936, longUtf8;
    for (int i = 0; i < 500; ++i) {
        longCp936 += "宋体x"_cp936;
        longUtf8 += "宋体x";
    }
    std::string out;
    ASSERT_EQ(Cp936ToUtf8Exact(longCp936, &out), 1);
    EXPECT_EQ(out, longUtf8);
    ASSERT_EQ(Utf8ToCp936Exact(longUtf8, &out), 1);
    EXPECT_EQ(out, longCp936);
    // A failed exact conversion leaves no state behind for the next one.
    EXPECT_EQ(Cp936ToUtf8Exact("ab\xB3", &out), 0);
    ASSERT_EQ(Cp936ToUtf8Exact("體"_cp936, &out), 1);
    EXPECT_EQ(out, "體");
}

TEST(Cp936Conversion, ThreadsConvertAtOnce) {
    const std::string texts[] = {"宋体 abc"_cp936, "尺寸无法缩小。"_cp936, "運誠表"_cp936, "a\xAA\xA1z"};
    const std::string expected[] = {"宋体 abc", "尺寸无法缩小。", "運誠表", "a?z"};
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                int k = (t + i) % 4;
                if (Cp936ToUtf8(texts[k]) != expected[k]) ++failures[t];
                std::string back;
                if (k < 3 && (Utf8ToCp936Exact(expected[k], &back) != 1 || back != texts[k])) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// An object of an ending thread that converts in its destructor, after the thread's descriptors
// were closed.
struct ConvertsAtThreadEnd {
    std::string* lpOut = nullptr;
    ~ConvertsAtThreadEnd() {
        if (lpOut != nullptr) *lpOut = Cp936ToUtf8("宋体"_cp936);
    }
};

TEST(Cp936Conversion, WorksWhileAThreadEnds) {
    std::string result;
    std::thread([&] {
        thread_local ConvertsAtThreadEnd late;  // made before the descriptors, so destroyed after them
        late.lpOut = &result;
        EXPECT_EQ(Cp936ToUtf8("x"), "x");
    }).join();
    EXPECT_EQ(result, "宋体");
}

}  // namespace
