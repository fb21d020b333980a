// The program's own names (settings file and default game file), the current folder and the command
// line converted at the edge.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/cp936.h"
#include "platform/host_path.h"
#include "platform/module_path.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/temp_tree.h"

namespace {

// Exercises the conversions between host names and the internal form, which uses backslashes and
// CP936. One group derives sibling file names from the program's path by replacing its extension,
// another moves the process to a folder and reads it back, and the last joins an argument vector
// into one command line. Expected values are written out in the tables or built from a second
// call, such as ReplaceLastExtension on the result of GetProgramPath.
TEST(DefaultNames, TheLastComponentGetsTheExtension) {
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    };
    // A dot counts only inside the last component and not as its first character: "\a.b\c" and
    // ".hidden" get the extension appended. Only the last extension is replaced, so x.tar.gz
    // becomes x.tar.ini, and a trailing dot counts as an empty extension.
    const Case cases[] = {
        {"\\opt\\p\\player", "ini", "\\opt\\p\\player.ini"},
        {"\\opt\\p\\player", "mvr", "\\opt\\p\\player.mvr"},
        {"\\home\\u\\.local\\bin\\player.bin", "ini", "\\home\\u\\.local\\bin\\player.ini"},
        {"\\home\\u\\.local\\bin\\player", "ini", "\\home\\u\\.local\\bin\\player.ini"},
        {"\\a.b\\c", "mvr", "\\a.b\\c.mvr"},
        {"\\a\\x.tar.gz", "ini", "\\a\\x.tar.ini"},
        {"\\a\\.hidden", "ini", "\\a\\.hidden.ini"},
        {"\\a\\name.", "ini", "\\a\\name.ini"},
        {"player", "ini", "player.ini"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceLastExtension(c.path, c.ext), c.expected) << c.path;
    // A trail byte 0x5C or 0x2E inside a double-byte character separates nothing.
    const std::string dbcs = std::string("\\d\\") + "\x95\x5C" + "x";  // one character, then x
    EXPECT_EQ(ReplaceLastExtension(dbcs, "ini"), dbcs + ".ini");
    const std::string dot_trail = std::string("\\d\\a") + "\x81\x2E";
    // Taking 0x2E for a dot would cut the name after 0x81; instead both bytes stay and ".ini"
    // follows them.
    EXPECT_EQ(ReplaceLastExtension(dot_trail, "ini"), dot_trail + ".ini");
}

TEST(DefaultNames, TheProgramsOwnPathWithinTheLimit) {
    std::string program;
    ASSERT_EQ(GetProgramPath(&program), 1);
    std::string ini;
    ASSERT_EQ(GetProgramFileWithExtension("ini", 512, &ini), 1);
    EXPECT_EQ(ini, ReplaceLastExtension(program, "ini"));
    // The limit counts the terminator, so a name of n bytes needs n + 1. The next call relies on
    // this one leaving the full name in ini, because its size is the limit that must fail.
    EXPECT_EQ(GetProgramFileWithExtension("ini", ini.size() + 1, &ini), 1) << "the terminator fits";
    EXPECT_EQ(GetProgramFileWithExtension("ini", ini.size(), &ini), 0) << "one byte short";
    EXPECT_EQ(ini, "");
}

TEST(CurrentFolder, ReadAndChangedInTheInternalForm) {
    // The current folder belongs to the whole process, so it is saved here and restored at the
    // end; otherwise later tests would run inside the temporary tree.
    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    TempTree tree;
    tree.MakeDir("中文");
    std::string internal;
    ASSERT_EQ(HostPathToInternal(tree.Host("中文").c_str(), &internal), 1);
    ASSERT_EQ(SetCurrentFolder(internal.c_str()), 1);
    std::string now;
    ASSERT_EQ(GetCurrentFolder(&now), 1);
    EXPECT_EQ(now, internal);
    EXPECT_EQ(SetCurrentFolder((internal + "\\missing").c_str()), 0);
    EXPECT_EQ(SetCurrentFolder(""), 0);
    ASSERT_EQ(::chdir(saved), 0);
}

TEST(CommandLine, ArgumentsJoinedAndConvertedAtTheEdge) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        int ok;
        std::string expected;
    };
    const Case cases[] = {
        {"none", {}, 1, ""},
        {"one path", {"/t/a.mvr"}, 1, "\\t\\a.mvr"},
        {"joined with blanks", {"/t/a b.mvr,/t/d/", "x"}, 1, "\\t\\a b.mvr,\\t\\d\\ x"},
        {"quotes kept for the scan", {"\"/t/a,b.mvr\""}, 1, "\"\\t\\a,b.mvr\""},
        {"CJK", {"/游戏/中.mvr"}, 1, IconvUtf8ToCp936("\\游戏\\中.mvr")},
        {"backslash already there", {"a\\b"}, 0, "a\\b"},
        {"invalid UTF-8", {"/t/\xC3"}, 0, ""},
        {"no CP936 form", {"/t/\xF0\x9F\x98\x80.mvr"}, 0, ""},
    };
    for (const Case& c : cases) {
        // The first entry stands for the program name and stays out of the text, which is why the
        // row without arguments expects an empty string.
        std::vector<const char*> argv{"player"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string text;
        EXPECT_EQ(CommandLineFromArguments(static_cast<int>(argv.size()), argv.data(), &text), c.ok) << c.name;
        // A refused row is compared only if it names an expected text. The backslash row does: it
        // returns 0 and still delivers "a\b".
        if (c.ok || !c.expected.empty()) {
            EXPECT_EQ(text, c.expected) << c.name;
        }
    }
}

TEST(CommandLine, AHugeTextConvertsInBoundedTime) {
    std::string big(1024 * 1024, 'a');
    std::string commas(100000, ',');
    const char* argv[] = {"player", big.c_str(), commas.c_str()};
    std::string text;
    ASSERT_EQ(CommandLineFromArguments(3, argv, &text), 1);
    // ASCII keeps its length in the conversion, so the size is both arguments plus the one joining
    // blank: 1048576 + 1 + 100000.
    EXPECT_EQ(text.size(), big.size() + 1 + commas.size());
}

}  // namespace
