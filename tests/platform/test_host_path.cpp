// Host and internal paths, and the mapping of internal paths to files on disk.
#include "platform/host_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/iconv_ref.h"
#include "tests/support/temp_tree.h"

namespace {

// The contents of the file that the mapping opens for reading, or "<none>".
std::string ReadMapped(const std::string& internal) {
    int fd = MapOpenFile(internal.c_str(), O_RDONLY);
    if (fd < 0) return "<none>";
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

std::string Gbk(const char* utf8) { return IconvUtf8ToCp936(utf8); }

// Kills the test process when a call that must not block does.
struct NoBlockGuard {
    NoBlockGuard() { alarm(20); }
    ~NoBlockGuard() { alarm(0); }
};

}  // namespace

TEST(HostPath, HostToInternalAndBack) {
    // A path that needs no disk: every component converts, nothing is resolved.
    std::string internal;
    ASSERT_EQ(HostPathToInternal("/home/u/游戏/x.mvr", &internal), 1);
    EXPECT_EQ(internal, "\\home\\u\\" + Gbk("游戏") + "\\x.mvr");
    EXPECT_EQ(InternalPathToHost(internal.c_str()), "/home/u/游戏/x.mvr");

    TempTree tree;
    struct Case {
        const char* rel;     // host name below the tree
        const char* expect;  // internal name below the tree, or NULL when not representable
    } cases[] = {
        {"a/./b/../c.txt", "a\\c.txt"},
        {"\xD3\xCE\xCF\xB7/x", "\xD3\xCE\xCF\xB7\\x"},  // raw GBK (not UTF-8) kept as it is
        {"\xDF\x5C", "\xDF\x5C"},                      // raw 運: its trail byte is no backslash
        {"a\\b", nullptr},                             // a backslash inside a name
        {"\xF0\x9F\x98\x80.png", nullptr},             // valid UTF-8 outside code page 936
        {"ab\x81", nullptr},                           // raw bytes ending on a lone lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        std::string got;
        int ok = HostPathToInternal(tree.Host(c.rel).c_str(), &got);
        if (!c.expect) {
            EXPECT_EQ(ok, 0);
            continue;
        }
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(got, tree.Internal(c.expect));
        // And back: the mapping finds the name on disk from the internal form.
        tree.Write(c.rel, "x");
        MAPPEDPATH r;
        ASSERT_EQ(MapInternalPath(got.c_str(), MAPUSE_READ, 0, &r), 1);
        close(r.fd);
        EXPECT_EQ(r.strHost, std::filesystem::weakly_canonical(tree.Host(c.rel)).native());
    }
}

TEST(HostPath, RelativePathsAndProgramPath) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here, dot;
    ASSERT_EQ(HostPathToInternal(cwd, &here), 1);
    ASSERT_EQ(HostPathToInternal(".", &dot), 1);
    EXPECT_EQ(dot, here);
    EXPECT_EQ(HostPathToInternal("", &dot), 0);
    EXPECT_EQ(HostPathToInternal(nullptr, &dot), 0);

    std::string program;
    ASSERT_EQ(GetProgramPath(&program), 1);
    ASSERT_GT(program.size(), 14u);
    EXPECT_EQ(program.substr(program.size() - 14), "\\test_platform");
    EXPECT_EQ(program[0], '\\');
}

TEST(Mapping, FindsNamesInAnyCaseAndEncoding) {
    TempTree tree;
    tree.Write("game/bgd/forest.jpg", "forest");
    tree.Write("game/bgd/" "運.png", "utf8");      // stored in UTF-8
    tree.Write("game/se/click.wav", "click");
    tree.Write("game/Both/a.png", "upper");
    tree.Write("game/both/a.png", "lower");
    tree.Write("game/pic/" "盿.png", "b161");
    TempTree raw;
    raw.Write("bgd/\xDF\x5C.png", "raw");           // raw GBK bytes of 運, trail byte 0x5C
    raw.Write("bgd/\xB1\x61.png", "b161");          // raw 盿

    struct Case {
        const TempTree* tree;
        std::string rel;  // internal, below the tree
        const char* expect;
    } cases[] = {
        {&tree, "game\\Bgd\\Forest.JPG", "forest"},
        {&tree, "game/Bgd/forest.jpg", "forest"},
        {&tree, "GAME\\SE\\CLICK.WAV", "click"},
        {&tree, "game\\\\.\\bgd\\.\\forest.jpg", "forest"},  // empty and "." components skipped
        {&tree, "game\\Both\\a.png", "upper"},               // the exact spelling wins
        {&tree, "game\\both\\a.png", "lower"},
        {&tree, "game\\BOTH\\a.png", "upper"},               // else the first in byte order
        {&tree, "game\\Bgd\\" + Gbk("運") + ".png", "utf8"},
        {&raw, "Bgd\\" + Gbk("運") + ".PNG", "raw"},
        {&tree, "game\\pic\\" + Gbk("盇") + ".png", "<none>"},  // B1 41 is not B1 61
        {&raw, "bgd\\" + Gbk("盇") + ".png", "<none>"},
        {&raw, "bgd\\" + Gbk("盿") + ".png", "b161"},
        {&tree, "game\\bgd\\forest.jpg\\x", "<none>"},
        {&tree, "game\\bgd\\fores?.jpg", "<none>"},           // '?' and '*' are plain characters
        {&tree, "game\\bgd\\*", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(ReadMapped(c.tree->Internal(c.rel)), c.expect);
    }
}

TEST(Mapping, RefusesWhatLeavesTheRootOrIsNoRegularFile) {
    NoBlockGuard guard;
    TempTree tree;
    tree.Write("x", "outside");
    tree.Write("game/bgd/a.png", "a");
    tree.MakeDir("game/bgd/dir.png");
    tree.MakeFifo("game/bgd/fifo.png");
    tree.MakeLink("game/bgd/link.png", tree.Host("game/bgd/fifo.png"));
    tree.MakeLink("game/bgd/good.png", tree.Host("game/bgd/a.png"));
    std::string cwd = tree.Host("game");

    const char* refused[] = {
        "game\\..\\x", "game\\bgd\\..\\..\\x", "game\\bgd\\..\\a.png", "game\\bgd\\dir.png",
        "game\\bgd\\fifo.png", "game\\bgd\\link.png", "game\\BGD\\FIFO.PNG", "game\\bgd\\..",
    };
    for (const char* rel : refused) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(ReadMapped(tree.Internal(rel)), "<none>");
        EXPECT_EQ(MapOpenFile(tree.Internal(rel).c_str(), O_WRONLY | O_CREAT), -1);
        EXPECT_EQ(MapFileSize(tree.Internal(rel).c_str()), 0xFFFFFFFFu);
    }
    EXPECT_EQ(ReadMapped(tree.Internal("game\\bgd\\good.png")), "a");  // links are followed

    // Relative internal paths are taken from the current directory; ".." is refused there too.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    std::string relFound = ReadMapped("Bgd\\A.PNG");
    std::string relUp = ReadMapped("..\\x");
    std::string relRootUp = ReadMapped("\\Bgd\\..\\x");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(relFound, "a");
    EXPECT_EQ(relUp, "<none>");
    EXPECT_EQ(relRootUp, "<none>");
}

TEST(Mapping, WritesCreateUnderTheUtf8NameOrRawBytes) {
    TempTree tree;
    tree.MakeDir("game/save");
    tree.Write("game/save/Old.SAV", "old");
    struct Case {
        std::string rel;        // internal, below the tree
        int flags;
        const char* onDisk;     // host name that holds the data afterwards
        const char* contents;
    } cases[] = {
        {"game\\Save\\" + Gbk("游戏") + ".sav", O_WRONLY | O_CREAT | O_TRUNC, "game/save/游戏.sav", "new"},
        // 0xAAA1 lies in a user-defined area that has no UTF-8 form: the raw bytes name the file.
        {"game\\SAVE\\\xAA\xA1.sav", O_WRONLY | O_CREAT | O_TRUNC, "game/save/\xAA\xA1.sav", "new"},
        // An existing file in another letter case is the one written, not a second one.
        {"game\\save\\old.sav", O_WRONLY | O_CREAT | O_TRUNC, "game/save/Old.SAV", "new"},
        {"game\\save\\OLD.sav", O_WRONLY | O_CREAT | O_APPEND, "game/save/Old.SAV", "newnew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        int fd = MapOpenFile(tree.Internal(c.rel).c_str(), c.flags);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "new", 3), 3);
        close(fd);
        EXPECT_EQ(tree.Read(c.onDisk), c.contents);
    }
    EXPECT_FALSE(tree.Exists("game/save/old.sav"));
    // Without O_CREAT nothing is made, and a missing folder is never made.
    EXPECT_EQ(MapOpenFile(tree.Internal("game\\save\\none.sav").c_str(), O_WRONLY), -1);
    EXPECT_EQ(MapOpenFile(tree.Internal("game\\none\\x.sav").c_str(), O_WRONLY | O_CREAT), -1);
    EXPECT_FALSE(tree.Exists("game/save/none.sav"));
    EXPECT_FALSE(tree.Exists("game/none"));
}

TEST(Mapping, SizesAndDirectories) {
    TempTree tree;
    tree.Write("game/bgd/a.png", std::string(1234, 'x'));
    tree.MakeSparse("game/big.bin", 0x100000000ull);
    tree.MakeSparse("game/under.bin", 0xFFFFFFFEull);
    tree.MakeDir("game/sample/se");
    struct Case {
        const char* rel;
        uint32_t size;
    } sizes[] = {
        {"game\\BGD\\A.png", 1234}, {"game\\bgd", 0xFFFFFFFF},  {"game\\bgd\\none", 0xFFFFFFFF},
        {"game\\big.bin", 0xFFFFFFFF}, {"game\\UNDER.bin", 0xFFFFFFFE}, {"game\\bgd\\a.pn?", 0xFFFFFFFF},
    };
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(MapFileSize(tree.Internal(c.rel).c_str()), c.size);
    }
    std::string host;
    ASSERT_EQ(MapDirectory(tree.Internal("game\\Sample\\SE").c_str(), &host), 1);
    EXPECT_EQ(host, tree.Host("game/sample/se"));
    EXPECT_EQ(MapDirectory(tree.Internal("game\\bgd\\a.png").c_str(), &host), 0);
    EXPECT_EQ(MapDirectory(tree.Internal("game\\Sample\\..").c_str(), &host), 0);

    MAPPEDPATH r;
    ASSERT_EQ(MapInternalPath(tree.Internal("game\\Bgd\\a.PNG").c_str(), MAPUSE_READ, 0, &r), 1);
    EXPECT_EQ(r.strHost, tree.Host("game/bgd/a.png"));
    EXPECT_EQ(r.qwSize, 1234u);
    EXPECT_GE(r.fd, 0);
    EXPECT_EQ(fcntl(r.fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again
    EXPECT_NE(fcntl(r.fd, F_GETFD) & FD_CLOEXEC, 0);
    close(r.fd);
    EXPECT_EQ(MapInternalPath(nullptr, MAPUSE_READ, 0, &r), 0);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(MapInternalPath(tree.Internal("game").c_str(), 9, 0, &r), 0);
}

TEST(Mapping, KeptListingsFollowTheDisk) {
    TempTree tree;
    tree.Write("game/bgd/a.png", "a");
    std::string a = tree.Internal("game\\BGD\\A.PNG"), b = tree.Internal("game\\BGD\\B.PNG");
    EXPECT_EQ(ReadMapped(a), "a");
    EXPECT_EQ(ReadMapped(b), "<none>");
    // Made, removed and renamed right after a lookup in the same folder, within one clock tick.
    tree.Write("game/bgd/b.png", "b");
    EXPECT_EQ(ReadMapped(b), "b");
    ASSERT_EQ(unlink(tree.Host("game/bgd/a.png").c_str()), 0);
    EXPECT_EQ(ReadMapped(a), "<none>");
    ASSERT_EQ(rename(tree.Host("game/bgd/b.png").c_str(), tree.Host("game/bgd/a.png").c_str()), 0);
    EXPECT_EQ(ReadMapped(a), "b");
    EXPECT_EQ(ReadMapped(b), "<none>");
    // A folder replaced by another of the same name is read anew.
    std::filesystem::remove_all(tree.Host("game/bgd"));
    tree.Write("game/bgd/c.png", "c");
    EXPECT_EQ(ReadMapped(tree.Internal("game\\BGD\\C.PNG")), "c");
    EXPECT_EQ(ReadMapped(a), "<none>");
}

TEST(Mapping, ThreadsMapAtOnce) {
    TempTree tree;
    for (int i = 0; i < 200; ++i) tree.Write("game/bgd/file" + std::to_string(i) + ".png", std::to_string(i));
    auto work = [&](int from, int* wrong) {
        for (int round = 0; round < 5; ++round)
            for (int i = from; i < 200; i += 2)
                if (ReadMapped(tree.Internal("GAME\\Bgd\\FILE" + std::to_string(i) + ".PNG")) != std::to_string(i))
                    ++*wrong;
    };
    int wrong0 = 0, wrong1 = 0;
    std::thread t0(work, 0, &wrong0), t1(work, 1, &wrong1);
    t0.join();
    t1.join();
    EXPECT_EQ(wrong0 + wrong1, 0);
}

TEST(ListDirectory, EntriesWithTheirInternalNamesKindsAndSizes) {
    TempTree tree;
    tree.Write("d/b.txt", "bb");
    tree.Write("d/A.txt", "a");
    tree.MakeDir("d/sub");
    tree.MakeFifo("d/pipe");
    tree.MakeLink("d/link", tree.Host("d/b.txt"));
    tree.Write("d/角色", "utf8");      // UTF-8 on disk
    tree.Write("d/\xBD\xC7\xC9\xAB", "gbk");  // the same internal name in GBK bytes
    tree.Write("d/\x81\x41", "1");     // raw bytes kept
    tree.Write("d/\xF0\x9F\x98\x80", "e");  // outside code page 936: left out
    tree.Write("d/x\x81", "lone");     // raw bytes ending on a lead byte: left out
    std::vector<DIRLISTENTRY> entries;
    ASSERT_EQ(ListDirectory(tree.Internal("D").c_str(), &entries), 1);  // found without regard to case
    struct Want {
        std::string name;
        int kind;
        uint64_t size;
    };
    // Host-name byte order: "A.txt", "b.txt", "link", "pipe", "sub", 0x81 0x41, 0xBD (GBK), 0xE8 (UTF-8).
    const std::vector<Want> want = {
        {"A.txt", DIRENTRY_FILE, 1}, {"b.txt", DIRENTRY_FILE, 2},   {"link", DIRENTRY_FILE, 2},
        {"pipe", DIRENTRY_OTHER, 0}, {"sub", DIRENTRY_DIRECTORY, 0}, {"\x81\x41", DIRENTRY_FILE, 1},
        {"\xBD\xC7\xC9\xAB", DIRENTRY_FILE, 4},  // the UTF-8 file's entry, at the first one's place
    };
    ASSERT_EQ(entries.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(entries[i].strName, want[i].name) << i;
        EXPECT_EQ(entries[i].nKind, want[i].kind) << i;
        if (want[i].kind != DIRENTRY_DIRECTORY) {
            EXPECT_EQ(entries[i].qwSize, want[i].size) << i;
        }
    }
    EXPECT_EQ(ListDirectory(tree.Internal("none").c_str(), &entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ListDirectory(tree.Internal("d\\b.txt").c_str(), &entries), 0);
}
