// The base folder, resource kinds, sample folders, resource paths and registry keys.
#include "foundation/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/cp936.h"
#include "platform/host_path.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/temp_tree.h"

namespace {

// The position of a name is its kind number, so the order must match the RESKIND constants.
// "Parts" is left out because that kind has a folder but no sample folder; the tests check it
// separately. The spelling matters too, since built paths use it whatever letter case was asked
// for.
const char* const kFolders[] = {"Picture", "Bgd",  "Frame", "Cursor",    "Icon",  "Map",       "Design",
                                "Button",  "Face", "Balloon", "Character", "Title", "Animation", "Mask",
                                "Bgm",     "Se",   "Voice", "Movie",     "Package"};

// A key file holding a sample folder for each kind in kFolders except the one left out.
std::string SampleKeyFile(const std::string& root, const char* leftOut = nullptr) {
    // The text has the form of an exported registry file: one section line, then a quoted name and
    // value per line. The values use forward slashes, which need no doubling inside the quotes as
    // backslashes would.
    std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orbisworks\\晨星互动剧本工坊２\\1.0\\SAMPLE]\n";
    for (const char* f : kFolders)
        if (!leftOut || std::strcmp(f, leftOut) != 0) text += std::string("\"") + f + "\"=\"" + root + "/" + f + "\"\n";
    return text;
}

// Each test starts with no base folder, no sample folders and a key file that does not exist.
class FoldersTest : public ::testing::Test {
protected:
    // The folders live in global state that outlasts a test, so order matters: the key file is
    // pointed at a missing file first, and the read that follows fails and thereby clears any
    // sample folders left over.
    void SetUp() override {
        SetKeyFilePath(m_tree.Internal("none.reg").c_str());
        ReadSampleFolders();
        SetBaseDirectory("");
    }
    void TearDown() override {
        SetKeyFilePath(m_tree.Internal("none.reg").c_str());
        ReadSampleFolders();
        SetBaseDirectory("");
        // Last, so that the reset above still uses the missing file; afterwards the default key
        // file applies again.
        SetKeyFilePath(nullptr);
    }
    // Only chooses the file. The sample folders change when a test calls ReadSampleFolders or
    // InitSampleFolders. A second call rewrites the same path, and the new text has to take
    // effect.
    void UseKeyFile(const std::string& text) {
        m_tree.Write("player.reg", text);
        SetKeyFilePath(m_tree.Internal("player.reg").c_str());
    }
    std::string Resolve(const std::string& name) {
        char buf[260];
        // The filler exposes a result without a terminator. A refusal comes back as "<0>", which
        // no expected path looks like.
        std::memset(buf, 'x', sizeof buf);
        return ResolveResourcePath(buf, name.c_str()) ? std::string(buf) : "<0>";
    }

    TempTree m_tree;
};

}  // namespace

TEST_F(FoldersTest, KindsAndTheirFolders) {
    for (uint32_t k = 0; k < 19; ++k) {
        EXPECT_STREQ(GetResourceKindFolder(k), kFolders[k]);
        EXPECT_EQ(FindResourceKind(kFolders[k]), static_cast<int>(k));
    }
    EXPECT_STREQ(GetResourceKindFolder(RESKIND_PARTS), "Parts");
    EXPECT_EQ(GetResourceKindFolder(20), nullptr);
    // This is also what the -1 of FindResourceKind becomes when it is passed on as an unsigned
    // kind.
    EXPECT_EQ(GetResourceKindFolder(0xFFFFFFFF), nullptr);
    // The whole name must match, ignoring letter case: a trailing space, a shorter name or one
    // extra letter finds nothing.
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"SE", RESKIND_SE}, {"se", RESKIND_SE}, {"bGD", RESKIND_BGD}, {"PARTS", RESKIND_PARTS},
        {"Se ", -1},        {"", -1},           {"Bg", -1},           {"Bgdd", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindResourceKind(c.name), c.kind) << c.name;
    EXPECT_EQ(FindResourceKind(nullptr), -1);
}

TEST_F(FoldersTest, BaseAndKindFolders) {
    // At most 259 bytes are kept, leaving one for the terminator. When byte 258 is a lead byte its
    // partner would fall outside, so the cut moves back to 258. A trailing backslash is kept.
    struct Case {
        std::string in;
        size_t kept;
    } cases[] = {
        {std::string(300, 'a'), 259},
        {std::string(258, 'a') + "\xB1\xED" + "aa", 258},  // byte 258 a lead byte
        {"C:\\Games\\", 9},
    };
    char buf[260];
    for (const Case& c : cases) {
        SetBaseDirectory(c.in.c_str());
        GetBaseDirectory(buf);
        EXPECT_EQ(std::string(buf), c.in.substr(0, c.kept));
    }
    // With or without a trailing backslash on the base, the joined path gets exactly one
    // separator.
    SetBaseDirectory("C:\\Games");
    EXPECT_EQ(GetKindFolder(RESKIND_BGD, buf), 1);
    EXPECT_STREQ(buf, "C:\\Games\\Bgd");
    SetBaseDirectory("C:\\Games\\");
    EXPECT_EQ(GetKindFolder(RESKIND_PARTS, buf), 1);
    EXPECT_STREQ(buf, "C:\\Games\\Parts");
    EXPECT_EQ(GetKindFolder(20, buf), 0);
    EXPECT_STREQ(buf, "");
    // The base already fills the buffer, so there is no room for the folder name; the call still
    // succeeds and the result stays at 259 bytes.
    SetBaseDirectory(std::string(259, 'a').c_str());
    EXPECT_EQ(GetKindFolder(RESKIND_PICTURE, buf), 1);
    EXPECT_EQ(std::strlen(buf), 259u);
}

TEST_F(FoldersTest, LocalSampleFolderWins) {
    // The folder on disk is lower case, while the expected results say "Sample\\Se": the spelling
    // comes from the code and not from the disk.
    m_tree.MakeDir("game/sample/se");
    m_tree.Write("game/sample/se/CLICK.WAV", "click");
    UseKeyFile(SampleKeyFile("/elsewhere"));
    std::string base = m_tree.Internal("game\\");
    SetBaseDirectory(base.c_str());
    // Loads the /elsewhere folders first, so that the local folder has something to replace.
    EXPECT_EQ(ReadSampleFolders(), 1);
    InitSampleFolders();

    char buf[260];
    EXPECT_EQ(GetSampleFolder(RESKIND_SE, buf), 1);
    EXPECT_EQ(std::string(buf), base + "Sample\\Se");
    // No such folder was created under sample; finding "Sample" itself is enough to switch every
    // kind over to it.
    EXPECT_EQ(GetSampleFolderByName("bgd", buf), 1);
    EXPECT_EQ(std::string(buf), base + "Sample\\Bgd");
    EXPECT_EQ(GetSampleFolder(RESKIND_PARTS, buf), 0);
    EXPECT_STREQ(buf, "");

    std::string click = Resolve("\\Se\\click.wav");
    EXPECT_EQ(click, base + "Sample\\Se\\click.wav");
    // The resolved name reaches the file through the mapping, whatever the letter case on disk.
    int fd = MapOpenFile(click.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

TEST_F(FoldersTest, SampleFoldersFromTheKeyFile) {
    std::string root = m_tree.Host("kit");
    UseKeyFile(SampleKeyFile(root));
    SetBaseDirectory(m_tree.Internal("game\\").c_str());
    InitSampleFolders();  // no "Sample" folder: the key file decides
    char buf[260];
    for (uint32_t k = 0; k < 19; ++k) {
        EXPECT_EQ(GetSampleFolder(k, buf), 1) << k;
        EXPECT_EQ(std::string(buf), root + "/" + kFolders[k]);
    }
    EXPECT_EQ(GetSampleFolder(RESKIND_PARTS, buf), 0);
    std::strcpy(buf, "untouched");
    // A kind out of range leaves the buffer alone here, whereas GetKindFolder empties it and so
    // does this function for Parts.
    EXPECT_EQ(GetSampleFolder(20, buf), 0);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(GetSampleFolderByName("Nothing", buf), 0);

    m_tree.Write("kit/Bgd/a.png", "a");
    // The first part of the name picks the kind and is replaced by the folder from the key file;
    // the rest is appended as given, which is why both kinds of slash appear in the results. The
    // second byte of 運 in this code page is 5C, the same as a backslash, and must not be taken for
    // a separator.
    struct Case {
        std::string name;
        std::string expect;
    } cases[] = {
        {"\\Bgd\\a.png", root + "/Bgd\\a.png"},
        {"\\bgd\\a.png", root + "/Bgd\\a.png"},
        {"\\BGD\\sub\\" + IconvUtf8ToCp936("運") + ".png", root + "/Bgd\\sub\\" + IconvUtf8ToCp936("運") + ".png"},
        {"\\Bgd", root + "/Bgd"},   // the sample folder itself, which no file open accepts
        {"\\Bgd\\..\\x", root + "/Bgd\\..\\x"},  // joined, then refused by the mapping
        {"\\Parts\\x", "<0>"},
        {"\\Unknown\\x", "<0>"},
        {"\\\\Bgd\\x", "<0>"},
        {"\\", "<0>"},
        {"/etc/passwd", "<0>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Resolve(c.name), c.expect);
    }
    EXPECT_GE(MapFileSize(Resolve("\\BGD\\A.PNG").c_str()), 1u);
    // The file would exist if ".." were followed, so the failure value shows that the mapping
    // refuses such a path outright.
    EXPECT_EQ(MapFileSize(Resolve("\\Bgd\\..\\Bgd\\a.png").c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(MapOpenFile(Resolve("\\Bgd").c_str(), O_RDONLY), -1);
}

TEST_F(FoldersTest, OneMissingValueClearsAllSampleFolders) {
    UseKeyFile(SampleKeyFile("/kit"));
    // A complete set is loaded first, so that the failing read below has something to clear.
    EXPECT_EQ(ReadSampleFolders(), 1);
    UseKeyFile(SampleKeyFile("/kit", "Movie"));
    SetBaseDirectory(m_tree.Internal("game\\").c_str());
    InitSampleFolders();
    char buf[260];
    for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(GetSampleFolder(k, buf), 0) << k;
    for (const char* f : kFolders) EXPECT_EQ(Resolve(std::string("\\") + f + "\\x.png"), "<0>") << f;
    // This reads a single value straight from the key file, so Bgd is still found although the
    // loaded set is empty.
    EXPECT_EQ(ReadSampleFolder(RESKIND_BGD, buf), 1);
    EXPECT_EQ(ReadSampleFolder(RESKIND_MOVIE, buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ReadSampleFolder(20, buf), 0);
}

TEST_F(FoldersTest, RelativeNamesJoinTheBaseFolder) {
    std::string base = "\\" + std::string(58, 'b') + "\\";  // 60 bytes
    SetBaseDirectory(base.c_str());
    // The base has 60 bytes, so 198 more make 258, the longest join accepted. A name of 199 would
    // give 259 and is already refused, one byte earlier than for the sample paths below.
    struct Case {
        std::string name;
        bool joined;
    } cases[] = {
        {std::string(200, 'n'), false},
        {std::string(199, 'n'), false},
        {std::string(198, 'n'), true},
        {"Bgd\\a.png", true},
        {"C:\\x", true},  // a ':' is a plain character inside the base folder
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(Resolve(c.name), c.joined ? base + c.name : "<0>");
    }
    char buf[260];
    EXPECT_EQ(ResolveResourcePath(nullptr, "x"), 0);
    EXPECT_EQ(ResolveResourcePath(buf, nullptr), 0);

    // A sample path must fit 260 bytes with its terminator.
    std::string root = "/" + std::string(245, 'k');
    UseKeyFile(SampleKeyFile(root));
    ASSERT_EQ(ReadSampleFolders(), 1);
    ASSERT_EQ(GetSampleFolder(RESKIND_SE, buf), 1);
    ASSERT_EQ(std::strlen(buf), 249u);
    EXPECT_EQ(Resolve("\\Se\\123456789"), root + "/Se\\123456789");  // 259 bytes
    EXPECT_EQ(Resolve("\\Se\\1234567890"), "<0>");
}

TEST_F(FoldersTest, RegistryKeyOverTheKeyFile) {
    std::string value258(258, 'v'), value259(259, 'v');
    UseKeyFile("[HKEY_LOCAL_MACHINE\\Soft\\Key]\n\"Long\"=\"" + value258 + "\"\n\"Longer\"=\"" + value259 +
               "\"\n\"Word\"=dword:00000010\n\"Gbk\"=\"游戏\"\n");
    CRegistryKey key;
    EXPECT_EQ(key.hKey, nullptr);
    EXPECT_EQ(key.lpszName, nullptr);
    EXPECT_EQ(key.Close(), 0);  // nothing open: the close fails and changes nothing
    EXPECT_EQ(key.Open("Soft\\Nothing", HKEY_LOCAL_MACHINE), 0);
    EXPECT_EQ(key.hKey, nullptr);
    // Keys are found whatever the letter case, but lpszName keeps the spelling the caller used.
    ASSERT_EQ(key.Open("SOFT\\key", HKEY_LOCAL_MACHINE), 1);
    EXPECT_NE(key.hKey, nullptr);
    EXPECT_EQ(key.hParent, HKEY_LOCAL_MACHINE);
    EXPECT_STREQ(key.lpszName, "SOFT\\key");

    char buf[260];
    // The size must exceed the value's length by at least 2: 258 bytes need 260, and the four
    // bytes of the Gbk value need 6, so 259 and 5 are refused. Value names ignore letter case, and
    // a number is not returned as a string.
    struct Case {
        const char* name;
        uint32_t size;
        const char* expect;  // NULL: refused
    } cases[] = {
        {"Long", 260, value258.c_str()}, {"Longer", 260, nullptr}, {"long", 261, value258.c_str()},
        {"Long", 259, nullptr},          {"Word", 260, nullptr},   {"None", 260, nullptr},
        {"Gbk", 6, "游戏"_cp936},          {"Gbk", 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        std::string big(300, '#');
        int ok = key.QueryString(c.name, big.data(), c.size);
        EXPECT_EQ(ok, c.expect ? 1 : 0);
        if (c.expect) {
            EXPECT_STREQ(big.c_str(), c.expect);
        }
        // After a success nothing past the terminator may have changed; after a refusal the whole
        // buffer must still hold the filler.
        EXPECT_EQ(big.find_first_not_of('#', c.expect ? std::strlen(c.expect) + 1 : 0), std::string::npos);
    }
    EXPECT_EQ(key.QueryString("Long", nullptr, 260), 0);
    // Opening again closes the key held first; a failed open leaves none.
    ASSERT_EQ(key.Open("Soft", HKEY_LOCAL_MACHINE), 1);
    EXPECT_STREQ(key.lpszName, "Soft");
    EXPECT_EQ(key.QueryString("Long", buf, 260), 0);
    EXPECT_EQ(key.Close(), 1);
    EXPECT_EQ(key.hKey, nullptr);
    EXPECT_EQ(key.hParent, nullptr);
    EXPECT_EQ(key.lpszName, nullptr);
    EXPECT_EQ(key.Close(), 0);
}

TEST_F(FoldersTest, DefaultKeyFileIsBesideTheProgram) {
    std::string program;
    ASSERT_EQ(GetProgramPath(&program), 1);
    // fopen knows nothing of internal paths, so the name has to be converted first.
    std::string host = InternalPathToHost((program + ".reg").c_str());
    // A key file beside the test program, used only when no other one was chosen.
    FILE* f = std::fopen(host.c_str(), "w");
    ASSERT_NE(f, nullptr) << host;
    std::fputs("[HKEY_LOCAL_MACHINE\\Soft]\n\"V\"=\"beside\"\n", f);
    std::fclose(f);
    // Drops the path chosen by SetUp, without which the file beside the program would not be
    // looked at.
    SetKeyFilePath(nullptr);
    CRegistryKey key;
    int opened = key.Open("Soft", HKEY_LOCAL_MACHINE);
    char buf[260] = "";
    int got = opened ? key.QueryString("V", buf, sizeof buf) : 0;
    // The file is removed before the checks and the results are kept in variables, so a failed
    // check cannot leave a key file behind that later runs would pick up.
    std::remove(host.c_str());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(got, 1);
    EXPECT_STREQ(buf, "beside");
    EXPECT_EQ(IsKeyFilePathSet(), 1);
}

TEST_F(FoldersTest, HostileNamesReachNothingOutsideTheRoots) {
    m_tree.Write("outside.png", "outside");
    // The same name exists inside and above the base with different contents, so a name that
    // climbs out is told apart by what it reads.
    m_tree.Write("game/outside.png", "base");
    m_tree.Write("game/bgd/a.png", "a");
    // A file whose name is one lead byte. With nothing after it the byte stands alone, so the name
    // can still be opened.
    m_tree.Write("game/bgd/\xDF", "lone lead");
    m_tree.Write("kit/Bgd/k.png", "kit");
    UseKeyFile(SampleKeyFile(m_tree.Host("kit")));
    SetBaseDirectory(m_tree.Internal("game\\").c_str());
    InitSampleFolders();
    // A name may be stopped at either step, by the resolver or by the mapping when it opens the
    // result, and both count as finding nothing. The name starting with "//" is not absolute but
    // joined to the base, so the file above it stays out of reach.
    struct Case {
        std::string name;
        const char* contents;  // what the open finds, NULL for nothing
    } cases[] = {
        {"..\\outside.png", nullptr},
        {"bgd\\..\\..\\outside.png", nullptr},
        {"\\Bgd\\..\\..\\outside.png", nullptr},
        {"\\Bgd\\..\\..\\game\\outside.png", nullptr},
        {"/" + m_tree.Host("outside.png"), nullptr},
        {"\\\\outside.png", nullptr},
        {"bgd\\.\\A.PNG", "a"},
        {"bgd\\a.png\x81", nullptr},           // a lead byte alone at the end
        {"bgd\\\xDF\\a.png", nullptr},          // DF 5C is one character: no folder "bgd\DF"
        {"bgd\\\xDF", "lone lead"},
        {"bgd\\\x80.png", nullptr},
        {"bgd\\\xFF", nullptr},
        {"bgd:\\a.png", nullptr},              // ':' is a plain character
        {"\\BGD\\K.PNG", "kit"},
        {std::string(600, 'a'), nullptr},
        {"bgd\\" + std::string(255, 'a'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char path[260];
        std::string got = "<none>";
        if (ResolveResourcePath(path, c.name.c_str())) {
            // Every path the resolver accepts must leave room for its terminator in the 260-byte
            // buffer.
            ASSERT_LT(std::strlen(path), 260u);
            int fd = MapOpenFile(path, O_RDONLY);
            if (fd >= 0) {
                char buf[64] = {};
                got.assign(buf, static_cast<size_t>(read(fd, buf, sizeof buf - 1)));
                close(fd);
            }
        }
        EXPECT_EQ(got, c.contents ? c.contents : "<none>");
    }
}
