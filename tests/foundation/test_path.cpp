// Path and text helpers over code-page-936 texts: no separator or dot is found inside a double-byte
// character, no result is longer than its buffer, and no character is split.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/cp936.h"
#include "foundation/path_util.h"
#include "foundation/str_util.h"

namespace {

// 運 (DF 5C) and 誠 (D5 5C) end in a backslash byte; 表 (B1 ED) has a trail byte that could be a lead.
const std::string kYun = "運"_cp936;
const std::string kCheng = "誠"_cp936;
const std::string kBiao = "表"_cp936;

// Runs a path function into a 260-byte destination guarded by a canary, and checks that nothing is
// written past the 260 bytes.
std::string IntoPathBuffer(const std::function<char*(char*)>& f) {
    // The eight bytes past PATH_BUFFER_BYTES are the canary. They are part of the same array, so
    // an overrun of up to eight bytes lands in memory the test owns and can inspect.
    char buf[PATH_BUFFER_BYTES + 8];
    memset(buf, '#', sizeof buf);
    char* r = f(buf);
    EXPECT_EQ(r, buf);
    for (size_t i = PATH_BUFFER_BYTES; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "written past the buffer";
    // The fill holds no zero byte, so a zero found here was written by f. Without the fill, a
    // function that forgot its terminator could pass on a leftover zero.
    EXPECT_NE(memchr(buf, 0, PATH_BUFFER_BYTES), nullptr);
    return buf;
}

// One row of a path test. The call is stored rather than run, because its destination exists only
// once IntoPathBuffer supplies it.
struct PathCase {
    std::string name;
    std::function<char*(char*)> call;
    std::string expected;
};

// Each case gets a freshly filled buffer, so no result can lean on what an earlier case left
// behind. EXPECT_EQ lets the remaining rows run after a mismatch.
void RunPathCases(const std::vector<PathCase>& cases) {
    for (const PathCase& c : cases) EXPECT_EQ(IntoPathBuffer(c.call), c.expected) << c.name;
}

// The text is captured by value because the lambda runs after this function has returned; a
// reference to the parameter would dangle by then. The other builders below do the same.
std::function<char*(char*)> Dir(std::string path, int add) {
    return [=](char* d) { return GetFileDirectory(d, path.c_str(), add); };
}
std::function<char*(char*)> NamePart(std::string path) {
    return [=](char* d) { return GetFileNamePart(d, path.c_str()); };
}
std::function<char*(char*)> NoExt(std::string path) {
    return [=](char* d) { return RemoveFileExtension(d, path.c_str()); };
}
std::function<char*(char*)> ChangeExt(std::string path, std::string ext) {
    return [=](char* d) { return ChangeFileExtension(d, path.c_str(), ext.c_str()); };
}
std::function<char*(char*)> ChangeLastExt(std::string path, std::string ext) {
    return [=](char* d) { return ChangeLastComponentExtension(d, path.c_str(), ext.c_str()); };
}
// Source and destination are the same buffer here, so the function must cope with overwriting the
// text it reads. The memcpy has no limit of its own: path may be at most 259 bytes, leaving one
// for the terminator.
std::function<char*(char*)> DirInPlace(std::string path, int add) {
    return [=](char* d) {
        memcpy(d, path.c_str(), path.size() + 1);
        return GetFileDirectory(d, d, add);
    };
}
// Only the path shares the destination; the extension stays in its own string.
std::function<char*(char*)> ChangeExtInPlace(std::string path, std::string ext) {
    return [=](char* d) {
        memcpy(d, path.c_str(), path.size() + 1);
        return ChangeFileExtension(d, d, ext.c_str());
    };
}
// SetLastBackslash edits its argument and takes no separate source, so the text has to be in the
// buffer before the call.
std::function<char*(char*)> Backslash(std::string path, int add) {
    return [=](char* d) {
        memcpy(d, path.c_str(), path.size() + 1);
        return SetLastBackslash(d, add);
    };
}

// The lengths sit around the 260-byte limit: 259 characters and a terminator fill the buffer
// exactly, 258 leave room for one more character, and 300 must be cut.
const std::string k300(300, 'a');
const std::string k258(258, 'a');
const std::string k259(259, 'a');
// A text whose byte 258 starts a double-byte character: the 259-byte cut would split it.
const std::string kLeadAt258 = std::string(258, 'a') + kBiao + "zz";

// The source is cut to 259 bytes before the backslash is looked for. With 300 letters and "\b" the
// only backslash is at index 300, so the cut loses it and all 259 letters come back. In kLeadAt258
// byte 258 is B1 and its trail byte ED would be byte 259, so the cut moves back to 258. A text
// without a backslash is returned whole.
TEST(PathUtil, Directory) {
    RunPathCases({
        {"folder", Dir("C:\\Games\\a.mvr", 0), "C:\\Games"},
        {"folder with backslash", Dir("C:\\Games\\a.mvr", 1), "C:\\Games\\"},
        {"no backslash", Dir("a.mvr", 0), "a.mvr"},
        {"no backslash, flag", Dir("a.mvr", 1), "a.mvr\\"},
        {"root", Dir("C:\\", 0), "C:"},
        {"root with backslash", Dir("C:\\", 1), "C:\\"},
        {"trail byte 0x5C last", Dir("C:\\Games\\" + kYun, 0), "C:\\Games"},
        {"trail byte 0x5C last, flag", Dir("C:\\Games\\" + kCheng, 1), "C:\\Games\\"},
        {"trail byte 0x5C in a folder", Dir("C:\\" + kYun + "\\x", 1), "C:\\" + kYun + "\\"},
        {"long source cut", Dir(k300 + "\\b", 0), k259},
        {"cut before a lead byte", Dir(kLeadAt258 + "\\b", 0), std::string(258, 'a')},
        {"flag with no room", Dir(k300 + "\\b", 1), k259},
        {"in place", DirInPlace("C:\\Games\\a.mvr", 1), "C:\\Games\\"},
    });
}

// Here the limit applies to the name, not to the whole source: "C:\" plus 300 letters is 303
// bytes, yet the backslash at index 2 is found and 259 letters of the name remain. A path that
// ends in a backslash gives an empty name.
TEST(PathUtil, NamePart) {
    RunPathCases({
        {"file", NamePart("C:\\Games\\a.mvr"), "a.mvr"},
        {"no backslash", NamePart("a.mvr"), "a.mvr"},
        {"root", NamePart("C:\\"), ""},
        {"trail byte 0x5C last", NamePart("C:\\Games\\" + kYun), kYun},
        {"trail bytes 0x5C only", NamePart(kCheng + kYun), kCheng + kYun},
        {"long name cut", NamePart("C:\\" + k300), k259},
        {"long name cut before a lead byte", NamePart("C:\\" + kLeadAt258), std::string(258, 'a')},
    });
}

// RemoveFileExtension and ChangeFileExtension take the last dot of the whole text, even one in a
// folder, so "C:\old.games\play" loses everything after "C:\old". ChangeLastComponentExtension
// looks only behind the last backslash. In "a\xB1.b" the dot counts as the second byte of a
// character. With 258 letters the new dot is byte 259, so nothing of the extension fits.
TEST(PathUtil, Extensions) {
    RunPathCases({
        {"remove", NoExt("C:\\Games\\a.mvr"), "C:\\Games\\a"},
        {"remove: last dot anywhere", NoExt("C:\\old.games\\play"), "C:\\old"},
        {"remove: no dot", NoExt("C:\\Games\\play"), "C:\\Games\\play"},
        {"remove: dot after a lead byte is none", NoExt("a\xB1.b"), "a\xB1.b"},
        {"change", ChangeExt("C:\\Games\\a.mvr", "ini"), "C:\\Games\\a.ini"},
        {"change: last dot anywhere", ChangeExt("C:\\old.games\\play", "ini"), "C:\\old.ini"},
        {"change: no dot", ChangeExt("play", "ini"), "play.ini"},
        {"change: in place", ChangeExtInPlace("C:\\Games\\a.mvr", "sav"), "C:\\Games\\a.sav"},
        {"change: long result cut", ChangeExt(k258 + ".x", "ini"), k258 + "."},
        {"change: cut before a lead byte", ChangeExt(k258, kBiao), k258 + "."},
        // Names made from the program's own path change the last component only.
        {"program: hidden folder", ChangeLastExt("\\home\\u\\.local\\bin\\player", "ini"),
         "\\home\\u\\.local\\bin\\player.ini"},
        {"program: dotted folder", ChangeLastExt("\\work\\build-1.2\\shell\\player", "ini"),
         "\\work\\build-1.2\\shell\\player.ini"},
        {"program: dotted parent", ChangeLastExt("\\opt\\my.games\\player", "ini"), "\\opt\\my.games\\player.ini"},
        {"program: bare name", ChangeLastExt("player", "ini"), "player.ini"},
        {"program: game file", ChangeLastExt("player", "mvr"), "player.mvr"},
        {"program: with extension", ChangeLastExt("player.bin", "ini"), "player.ini"},
        {"program: with folder", ChangeLastExt("C:\\Games\\player.exe", "ini"), "C:\\Games\\player.ini"},
        {"program: trail byte 0x5C", ChangeLastExt("\\x\\" + kYun + ".exe", "ini"), "\\x\\" + kYun + ".ini"},
        {"program: longest result", ChangeLastExt("\\" + std::string(254, 'a'), "reg"),
         "\\" + std::string(254, 'a') + ".reg"},
    });
    // A program-derived name that would have to be cut is refused: the cut could name the program.
    char dest[PATH_BUFFER_BYTES] = "x";
    // One backslash, 255 letters and ".reg" make 260 bytes, one more than fits beside the
    // terminator; the 254-letter case above makes exactly 259. The "x" put in dest beforehand
    // shows that a refusal also empties the destination.
    EXPECT_EQ(ChangeLastComponentExtension(dest, ("\\" + std::string(255, 'a')).c_str(), "reg"), nullptr);
    EXPECT_STREQ(dest, "");

    // GetFileExtension also takes the last dot anywhere, so a dotted folder yields "games\play".
    // No dot and a dot at the very end both give an empty text, not null.
    struct {
        std::string path, ext;
    } ext[] = {
        {"a.mvr", "mvr"},       {"C:\\old.games\\play", "games\\play"}, {"play", ""},
        {"play.", ""},          {"a\xB1.b", ""},                       {kYun + ".png", "png"},
    };
    for (auto& c : ext) {
        const char* e = GetFileExtension(c.path.c_str());
        // ASSERT leaves the test on null, because building a std::string from a null pointer in
        // the next line is undefined.
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_EQ(std::string(e), c.ext) << c.path;
    }
}

// Adding needs a free byte: 258 letters plus a backslash and the terminator fill 260 bytes, while
// 259 letters stay unchanged. Removing takes at most one backslash, so "C:\\" with two keeps one.
TEST(PathUtil, SetLastBackslash) {
    RunPathCases({
        {"add", Backslash("C:\\Games", 1), "C:\\Games\\"},
        {"add: present", Backslash("C:\\Games\\", 1), "C:\\Games\\"},
        {"add: empty", Backslash("", 1), "\\"},
        {"add: trail byte 0x5C is no backslash", Backslash("C:\\" + kYun, 1), "C:\\" + kYun + "\\"},
        {"add: 258 bytes", Backslash(k258, 1), k258 + "\\"},
        {"add: 259 bytes, no room", Backslash(k259, 1), k259},
        {"remove", Backslash("C:\\Games\\", 0), "C:\\Games"},
        {"remove: absent", Backslash("C:\\Games", 0), "C:\\Games"},
        {"remove: trail byte 0x5C kept", Backslash("C:\\" + kCheng, 0), "C:\\" + kCheng},
        {"remove: one only", Backslash("C:\\\\", 0), "C:\\"},
    });
}

// Runs a text function on a buffer of size bytes followed by a canary.
struct TextBuffer {
    // The bytes under test followed by eight '#' canary bytes; bytes[size] is the first canary
    // byte.
    std::vector<char> bytes;
    size_t size;
    // Content longer than n is cut so that it cannot reach the canary, and bytes it doesn't cover
    // stay '#'. No terminator is added, which is what allows an unterminated destination to be set
    // up.
    TextBuffer(const std::string& content, size_t n) : bytes(n + 8, '#'), size(n) {
        memcpy(bytes.data(), content.data(), std::min(content.size(), n));
    }
    char* data() { return bytes.data(); }
    bool CanaryIntact() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != '#') return false;
        return true;
    }
    // The explicit length keeps embedded zeros, so the padding after the terminator is compared
    // too.
    std::string Raw() const { return std::string(bytes.data(), size); }
};

// The rest of the buffer is filled with zeros, as strncpy does: "abc" in 6 bytes ends in three.
// With size 5, "abc" plus B1 ED leaves four text bytes, the last of which would be B1 alone, so it
// is dropped and two zeros follow. ED after B1 is a trail byte and stays, although its value is
// also a possible lead.
TEST(StrUtil, StrCopyLimit) {
    struct {
        const char* name;
        std::string src;
        uint32_t size;
        std::string expected;  // all size bytes
    } cases[] = {
        {"fits", "abc", 6, std::string("abc\0\0\0", 6)},
        {"cut", "abcdef", 4, std::string("abc\0", 4)},
        {"lead byte would be last", "abc" + kBiao + "d", 5, std::string("abc\0\0", 5)},
        {"double-byte character fits", "abc" + kBiao + "d", 6, "abc" + kBiao + std::string("\0", 1)},
        {"trail byte that looks like a lead", kBiao + "x", 3, kBiao + std::string("\0", 1)},
        {"size 1", "abc", 1, std::string("\0", 1)},
        {"size 0 writes nothing", "abc", 0, ""},
    };
    for (auto& c : cases) {
        // Starting from empty content leaves all bytes '#', so each zero in expected must come
        // from StrCopyLimit.
        TextBuffer buf("", c.size);
        char* r = StrCopyLimit(buf.data(), c.src.c_str(), c.size);
        EXPECT_EQ(r, buf.data()) << c.name;
        EXPECT_EQ(buf.Raw(), c.expected) << c.name;
        EXPECT_TRUE(buf.CanaryIntact()) << c.name;
    }
}

// The size is that of the whole destination, not the room left. "ab" in 4 bytes leaves one text
// byte, too little for a double-byte character, so nothing is added. Leftover 'z' bytes after the
// new end become zeros. A destination with no zero inside its size is left as it is.
TEST(StrUtil, StrCatLimit) {
    struct {
        const char* name;
        std::string dest;  // the buffer's bytes before the call
        std::string src;
        int size;
        std::string expected;
    } cases[] = {
        {"fits", std::string("ab\0zzzzz", 8), "cd", 8, std::string("abcd\0\0\0\0", 8)},
        {"at the limit", std::string("ab\0zz", 5), "cdef", 5, std::string("abcd\0", 5)},
        {"lead byte would be last", std::string("ab\0z", 4), kBiao, 4, std::string("ab\0\0", 4)},
        {"double-byte character fits", std::string("ab\0zz", 5), kBiao, 5, "ab" + kBiao + std::string("\0", 1)},
        {"already full", std::string("abc\0", 4), "d", 4, std::string("abc\0", 4)},
        {"unterminated destination", "abcdefgh", "x", 8, "abcdefgh"},
        {"size 0", std::string("a\0", 2), "x", 0, ""},
        {"negative size", std::string("a\0", 2), "x", -5, ""},
    };
    for (auto& c : cases) {
        // A negative size converted directly would become a huge allocation, so it gets an empty
        // buffer whose canary starts at byte 0. The call still receives the original c.size.
        size_t n = c.size > 0 ? static_cast<size_t>(c.size) : 0;
        TextBuffer buf(c.dest, n);
        char* r = StrCatLimit(buf.data(), c.src.c_str(), c.size);
        EXPECT_EQ(r, buf.data()) << c.name;
        EXPECT_EQ(buf.Raw(), c.expected) << c.name;
        EXPECT_TRUE(buf.CanaryIntact()) << c.name;
    }
}

// The text is cut only if it goes on past n and byte n - 1 is a lead byte. For 'a' B1 ED 'x' with
// n = 2, byte 1 is B1, so only "a" remains; for B1 ED 'x', byte 1 is a trail byte and nothing
// changes.
TEST(StrUtil, CutLeadByteAt) {
    struct {
        const char* name;
        std::string text;
        uint32_t n;
        std::string expected;
    } cases[] = {
        {"lead byte at n - 1", "a" + kBiao + "x", 2, "a"},
        {"trail byte at n - 1 in the lead range", kBiao + "x", 2, kBiao + "x"},
        {"single byte at n - 1", "abc", 2, "abc"},
        {"text not longer than n", "a" + kBiao, 3, "a" + kBiao},
        {"lone lead byte at the end", "a\xB1", 2, "a\xB1"},
        {"n = 0", kBiao, 0, kBiao},
        {"n past the end", "ab", 40, "ab"},
    };
    for (auto& c : cases) {
        std::string t = c.text;
        CutLeadByteAt(t.data(), c.n);
        // Reading through c_str() stops at a terminator written inside t; t.size() would still
        // report the old length.
        EXPECT_EQ(std::string(t.c_str()), c.expected) << c.name;
    }
}

// The length leaves out the line end, including a CR before the LF, and without an LF it is the
// whole text. A byte after a lead byte is never a line end: in B1 0D 0A the CR belongs to the
// character, so the LF ends a line of 2 bytes.
TEST(StrUtil, SplitFirstLine) {
    struct {
        const char* name;
        std::string text;
        const char* rest;  // NULL when there is no LF
        uint32_t length;
    } cases[] = {
        {"CR LF", "ab\r\ncd", "cd", 2},
        {"bare LF", "ab\ncd", "cd", 2},
        {"leading LF", "\nab", "ab", 0},
        {"leading CR LF", "\r\nab", "ab", 0},
        {"no LF", "abc", nullptr, 3},
        {"empty", "", nullptr, 0},
        {"after a double-byte character", kBiao + "\r\nx", "x", 2},
        {"LF after a lead byte belongs to it", "\xB1\nab", nullptr, 4},
        {"CR after a lead byte belongs to it", "\xB1\r\nab", "ab", 2},
    };
    for (auto& c : cases) {
        // No case expects 12345, so a call that leaves the length unset fails, also when it
        // returns null.
        uint32_t len = 12345;
        const char* r = SplitFirstLine(c.text.c_str(), &len);
        if (c.rest == nullptr) {
            EXPECT_EQ(r, nullptr) << c.name;
        } else {
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_STREQ(r, c.rest) << c.name;
        }
        EXPECT_EQ(len, c.length) << c.name;
    }
}

TEST(StrUtil, SafeFree) {
    SafeFree(nullptr);
    SafeFree(malloc(16));  // a leak or double free shows under the sanitizers
}

}  // namespace
