// The command-line scan, the numbers of its fields and the process status.
#include <gtest/gtest.h>

#include <string>

#include "shell/command_line.h"
#include "shell/shell_state.h"

namespace {

TEST(ParseNumber, Table) {
    struct Row {
        const char* text;
        int32_t value;
    } rows[] = {
        {"$1F", 31},       {"%101", 5},     {"-+3", 3},        {"12abc", 12},
        {"", 0},           {"-", 0},        {"+5", 0},         {"-$10", -16},
        {"$fF", 255},      {"%102", 2},     {"$FFFFFFFF", -1}, {"2147483648", INT32_MIN},
        {"4294967296", 0}, {"$", 0},        {"%", 0},          {"999999999999999999999999999999", 1073741823},
    };
    for (const Row& r : rows) EXPECT_EQ(ParseNumber(r.text), r.value) << r.text;
    EXPECT_EQ(ParseNumber(("%" + std::string(40, '1')).c_str()), -1);  // wraps in 32 bits
    EXPECT_EQ(ParseNumber(nullptr), 0);
}

TEST(ParseCommandLine, FieldsByTheTable) {
    struct Row {
        std::string text;
        std::string game, folder2;
        int32_t field7;
    } rows[] = {
        {"", "", "", 0},
        {"\"\\t\\a,b.mvr\"", "\\t\\a", "b.mvr", 0},  // quotes drop, the comma still cuts
        {"\\t\\a.mvr,\\t\\d\\", "\\t\\a.mvr", "\\t\\d", 0},
        {"\\t\\a.mvr,,,,,0,$1F", "\\t\\a.mvr", "", 31},
        {"\\t\\a.mvr,,,,,,1", "\\t\\a.mvr", "", 1},  // field 7 from its own field
        {"a,\"b\",c,d,e,12,%11,extra", "a", "b", 3},
    };
    for (const Row& r : rows) {
        const COMMANDLINE cl = ParseCommandLine(r.text);
        EXPECT_EQ(cl.strGameFile, r.game) << r.text;
        EXPECT_EQ(cl.astrFolder[0], r.folder2) << r.text;
        EXPECT_EQ(cl.nFullscreenOnActivate, r.field7) << r.text;
    }
    EXPECT_EQ(ParseCommandLine("\\t\\a.mvr,,,,,0,$1F").nField6, 0);
    EXPECT_EQ(ParseCommandLine("a,,,,,-7").nField6, -7);
}

TEST(ParseCommandLine, LongFieldsAreNeverCutIntoOtherFields) {
    const std::string f1(600, 'x');
    const std::string f2(300, 'y');
    const COMMANDLINE cl = ParseCommandLine(f1 + "," + f2 + ",,,,,5");
    EXPECT_EQ(cl.strGameFile, f1);
    EXPECT_EQ(cl.astrFolder[0], f2);
    EXPECT_EQ(cl.nFullscreenOnActivate, 5);
}

TEST(ParseCommandLine, HostileTextsEndInBoundedTime) {
    const COMMANDLINE commas = ParseCommandLine(std::string(100000, ','));
    EXPECT_TRUE(commas.strGameFile.empty());
    EXPECT_EQ(commas.nFullscreenOnActivate, 0);
    const COMMANDLINE quotes = ParseCommandLine("\"\"\"a\"b,\"");
    EXPECT_EQ(quotes.strGameFile, "ab");
    const COMMANDLINE big = ParseCommandLine(std::string(1 << 20, 'z'));
    EXPECT_EQ(big.strGameFile.size(), size_t{1} << 20);
}

TEST(ProcessStatus, FollowsTheResultOfWinMain) {
    struct Row {
        int result, endedByError, status;
    } rows[] = {
        {0, 0, 0},                                   // a normal end
        {0, 1, 1},                                   // an end that an error caused
        {-1, 0, 255},    {-1, 1, 255},               // start-up failures
        {-2, 0, 254},    {-3, 0, 253},               // another instance; no lock
        {static_cast<int>(0x80004005u), 0, 5},       // unusable depth or 3D environment
        {static_cast<int>(0x81000002u), 0, 2},       // framework codes
        {static_cast<int>(0x81000003u), 0, 3},
        {static_cast<int>(0x81000004u), 0, 4},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ProcessStatusFromResult(r.result, r.endedByError), r.status) << std::hex << r.result;
}

}  // namespace
