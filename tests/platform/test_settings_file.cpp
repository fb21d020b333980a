// The settings reader over text and over files, and its refusals of what is not a settings file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/host_path.h"
#include "platform/settings_file.h"
#include "tests/support/temp_tree.h"

namespace {

// Checks how a named value is found in a sectioned key=value text, first on strings in memory and
// then on files on disk. ReadOptions runs two lookups through SettingsFindString and folds them
// into flags, which a table of small texts compares with expected pairs. The file tests build
// entries in a temporary tree, convert the host path with HostPathToInternal and hand the result
// to SettingsReadString, so conversion has to come before each read of an existing entry.
struct Options {
    bool bFullscreen;
    bool bSoundDisable;
};

// The return codes are ignored because both strings start empty, so a key that is not found reads
// as off. The comparison is exact: "1 " and " 1" are off as well.
Options ReadOptions(std::string_view text) {
    std::string v1, v2;
    SettingsFindString(text, "MIVRA2", "FulScreenMode", &v1);
    SettingsFindString(text, "MIVRA2", "SoundDisable", &v2);
    return Options{v1 == "1", v2 == "1"};
}

struct OptionsCase {
    const char* name;
    std::string text;
    bool bFullscreen;
    bool bSoundDisable;
};

TEST(SettingsReader, TheTwoStartOptions) {
    // The rows with a NUL pass their length, since the plain constructor would stop at the first
    // NUL. In the 26-byte row it would keep 24 bytes, leave the value as "1" and turn the option
    // on.
    const OptionsCase cases[] = {
        {"both", "[MIVRA2]\nFulScreenMode=1\nSoundDisable=1", true, true},
        {"names without case, CRLF", "[mivra2]\r\nfulscreenmode=1\r\n", true, false},
        {"blank after the value", "[MIVRA2]\nFulScreenMode=1 \n", false, false},
        {"blank before the value", "[MIVRA2]\nFulScreenMode= 1\n", false, false},
        {"zero", "[MIVRA2]\nFulScreenMode=0\n", false, false},
        {"another section", "[Other]\nFulScreenMode=1\n[MIVRA2]\nSoundDisable=1\n", false, true},
        {"section closed by the next", "[MIVRA2]\n[Other]\nFulScreenMode=1\n", false, false},
        {"first occurrence wins", "[MIVRA2]\nFulScreenMode=0\nFulScreenMode=1\n", false, false},
        {"first of two sections wins", "[MIVRA2]\nSoundDisable=1\n[MIVRA2]\nSoundDisable=0\n", false, true},
        {"last line without LF", "[MIVRA2]\nSoundDisable=1", false, true},
        {"blanks around key and section", "  [ MIVRA2 ]  \n  FulScreenMode  =1\n", true, false},
        {"empty", "", false, false},
        {"header without ]", "[MIVRA2\nFulScreenMode=1\n", false, false},
        {"key without =", "[MIVRA2]\nFulScreenMode\nFulScreenMode1\n", false, false},
        {"NUL in the value", std::string("[MIVRA2]\nFulScreenMode=1\0\n", 26), false, false},
        {"NUL in a line before", std::string("[MIVRA2]\nx\0y=2\nSoundDisable=1\n", 30), false, true},
        {"key before any section", "FulScreenMode=1\n[MIVRA2]\n", false, false},
        {"value after the first =", "[MIVRA2]\nFulScreenMode==1\n", false, false},
    };
    for (const OptionsCase& c : cases) {
        Options o = ReadOptions(c.text);
        EXPECT_EQ(o.bFullscreen, c.bFullscreen) << c.name;
        EXPECT_EQ(o.bSoundDisable, c.bSoundDisable) << c.name;
    }
}

TEST(SettingsReader, ValueIsTheRestOfTheLineCutAt259Bytes) {
    std::string v;
    // Only the first '=' splits the line. The blank after it, the second '=' and the ';' belong to
    // the value, while CR and LF do not, and the key K matches k.
    ASSERT_EQ(SettingsFindString("[S]\nk= a=b ;c\r\n", "S", "K", &v), 1);
    EXPECT_EQ(v, " a=b ;c");
    ASSERT_EQ(SettingsFindString("[S]\nk=\n", "S", "k", &v), 1);
    EXPECT_EQ(v, "");
    // The result, not the string, tells a missing key (0) from a key with an empty value (1).
    EXPECT_EQ(SettingsFindString("[S]\nj=1\n", "S", "k", &v), 0);
    EXPECT_EQ(v, "");
    const std::string long_value(1000, 'x');
    ASSERT_EQ(SettingsFindString("[S]\nk=" + long_value + "\n", "S", "k", &v), 1);
    EXPECT_EQ(v, std::string(259, 'x'));
    // A double-byte character across the cut is dropped whole.
    const std::string dbcs = std::string(258, 'a') + "\xD6\xD0" + "z";
    // The 258 letters leave one byte below the limit of 259. 0xD6 would take it and 0xD0 would
    // fall outside, so both go and 258 bytes remain.
    ASSERT_EQ(SettingsFindString("[S]\nk=" + dbcs, "S", "k", &v), 1);
    EXPECT_EQ(v, std::string(258, 'a'));
}

TEST(SettingsReader, HugeLinesAndJunkAreReadWithoutTrouble) {
    std::string junk;
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        // The fixed seed and unsigned wrap-around give the same bytes on each run, so a failure
        // can be repeated.
        x = x * 1103515245u + 12345u;
        junk += static_cast<char>(x >> 24);
    }
    EXPECT_FALSE(ReadOptions(junk).bFullscreen);
    // A 10 MB line, then the key: the key still counts, and the long line's '=' is not a key.
    const std::string text = "[MIVRA2]\n" + std::string(10 * 1024 * 1024, 'q') + "=1\nSoundDisable=1\n";
    Options o = ReadOptions(text);
    EXPECT_FALSE(o.bFullscreen);
    EXPECT_TRUE(o.bSoundDisable);
    // A section header longer than anything kept opens no section of ours.
    const std::string header = "[" + std::string(100000, 'M') + "]\nSoundDisable=1\n";
    EXPECT_FALSE(ReadOptions(header).bSoundDisable);
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { dir = tree.Host(); }
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    std::string Internal(const std::string& host) {
        std::string internal;
        EXPECT_EQ(HostPathToInternal(host.c_str(), &internal), 1) << host;
        return internal;
    }
    TempTree tree;
    std::string dir;
};

TEST_F(SettingsFile, ReadsARegularFileByItsInternalPath) {
    const std::string path = dir + "/player.ini";
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // read below.
    std::ofstream(path) << "[MIVRA2]\r\nFulScreenMode=1\r\n";
    std::string v;
    ASSERT_EQ(SettingsReadString(Internal(path).c_str(), "MIVRA2", "FulScreenMode", &v), 1);
    EXPECT_EQ(v, "1");
    std::ofstream(path, std::ios::trunc).flush();
    EXPECT_EQ(SettingsReadString(Internal(path).c_str(), "MIVRA2", "FulScreenMode", &v), 0) << "empty file";
    EXPECT_EQ(SettingsReadString(Internal(dir + "/missing.ini").c_str(), "MIVRA2", "FulScreenMode", &v), 0);
    EXPECT_EQ(SettingsReadString("", "MIVRA2", "FulScreenMode", &v), 0);
}

TEST_F(SettingsFile, AFolderOrFifoOfThatNameIsNoSettingsFile) {
    const std::string folder = dir + "/folder.ini";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir + "/fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Starting from "x" shows that a refused read also clears the output.
    std::string v = "x";
    EXPECT_EQ(SettingsReadString(Internal(folder).c_str(), "MIVRA2", "FulScreenMode", &v), 0);
    EXPECT_EQ(v, "");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    EXPECT_EQ(SettingsReadString(Internal(fifo).c_str(), "MIVRA2", "FulScreenMode", &v), 0) << "and no hang";
}

}  // namespace
