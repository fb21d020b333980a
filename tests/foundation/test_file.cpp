// File wrappers, whole-file images and the game-file check.
#include "foundation/file.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

// One report as the recording hook saw it, copied into owned strings so a test can still read it
// after the handle was reopened or went out of scope. bClosed is sampled during the call, so it
// shows that the wrapper had already dropped the stream when it reported.
struct HookCall {
    int nCode;
    bool bClosed;
    std::string strPath;
    std::string strContext;
};

// Global because the hook is a plain function without a user argument. SetUp empties it, and a
// test that counts reports clears it again right before the calls it wants to count.
std::vector<HookCall> g_Calls;

void RecordingHook(int nCode, FILEHANDLE* lpFile, const char* lpszContext) {
    // A missing context is kept as "<null>", since a std::string cannot be built from a null
    // pointer and an empty context has to stay distinguishable.
    g_Calls.push_back({nCode, lpFile->fp == nullptr, lpFile->szPath, lpszContext ? lpszContext : "<null>"});
}

// Installs the recording hook for one test and takes the previous one back afterwards.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Calls.clear();
        // Installing a hook returns the one it replaces, which TearDown puts back.
        m_previous = SetFileErrorHook(RecordingHook);
    }
    // The exchange doubles as a check: getting RecordingHook back proves that nothing replaced the
    // hook while the test ran.
    void TearDown() override { EXPECT_EQ(SetFileErrorHook(m_previous), RecordingHook); }

    TempTree m_tree;

private:
    FILEERRORPROC m_previous = nullptr;
};

// Counts the entries of the process's descriptor folder. The result includes "." and ".." and the
// descriptor opendir itself uses, so it is too high by the same amount each time: compare two
// results, never use one as an exact number. If the folder cannot be opened the result is 0.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Stores v low byte first whatever the byte order of the host; 0x15555556 becomes 56 55 55 15. The
// string grows with zero bytes when needed, so passing its own size as the offset appends.
void PutLe32(std::string* s, size_t at, uint32_t v) {
    if (s->size() < at + 4) s->resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

// An image file: the table of contents with the given rows, then the payload bytes.
std::string ImageBytes(const std::vector<std::vector<uint32_t>>& rows, uint32_t count, const std::string& payload) {
    // The header bytes other than the count at 8 to 11 keep the filler 0xEE, so a lookup that
    // relied on them being zero would show up.
    std::string s(16, '\xEE');
    PutLe32(&s, 8, count);
    // Each row adds its words in order: key, offset from the start of the file, size. The count is
    // a separate argument and is not checked against the rows, which lets a test write a table
    // that claims more rows than it has.
    for (const auto& row : rows)
        for (uint32_t w : row) PutLe32(&s, s.size(), w);
    return s + payload;
}

}  // namespace

// Each case makes one call fail and then checks the same contract: the result value, a closed
// handle, and exactly one report carrying the right code, path and context.
TEST_F(FileTest, FailuresCloseTheFileAndReachTheHook) {
    m_tree.Write("data.bin", "0123456789");
    // 0x80000000 is 2147483648, one more than the largest signed 32-bit position. A sparse file
    // gets that length without filling the disk.
    m_tree.MakeSparse("sparse.bin", 0x80000000ull);
    m_tree.MakeDir("folder");
    // A plain open of a fifo waits for the other end, so a wrapper that did not refuse it would
    // hang the test instead of failing it.
    m_tree.MakeFifo("fifo");
    std::string data = m_tree.Internal("data.bin");
    char buf[32];
    // The numbers sit just past a limit: the read asks for 11 of 10 bytes, and the tell happens at
    // 2^31. In the tell case the seek uses a different context and yields -99 if it fails, so its
    // failure cannot pass for the expected -1 of FileTell.
    struct Case {
        const char* what;
        std::string path;
        const char* mode;
        // The lambdas in the table capture nothing, because only such lambdas convert to a plain
        // function pointer; the buffer is therefore passed as an argument.
        int (*op)(FILEHANDLE*, char*);  // the failing operation after the open; NULL: the open fails
        int nResult;
        int nCode;
    } cases[] = {
        {"open missing", m_tree.Internal("none.bin"), "rb", nullptr, 0, FILEERR_OPEN},
        {"open folder", m_tree.Internal("folder"), "rb", nullptr, 0, FILEERR_OPEN},
        {"open fifo", m_tree.Internal("fifo"), "rb", nullptr, 0, FILEERR_OPEN},
        {"open fifo for writing", m_tree.Internal("fifo"), "wb", nullptr, 0, FILEERR_OPEN},
        {"bad mode", data, "q", nullptr, 0, FILEERR_OPEN},
        {"read past the end", data, "rb", [](FILEHANDLE* f, char* b) { return FileRead(f, b, 11, "ctx"); }, 0,
         FILEERR_READ},
        {"write to rb", data, "rb", [](FILEHANDLE* f, char* b) { return FileWrite(f, b, 4, "ctx"); }, 0,
         FILEERR_WRITE},
        {"seek negative", data, "rb", [](FILEHANDLE* f, char*) { return FileSeek(f, -1, SEEK_SET, "ctx"); }, 0,
         FILEERR_SEEK},
        {"bad origin", data, "rb", [](FILEHANDLE* f, char*) { return FileSeek(f, 0, 12345, "ctx"); }, 0,
         FILEERR_SEEK},
        {"tell at 2^31", m_tree.Internal("sparse.bin"), "rb",
         [](FILEHANDLE* f, char*) { return FileSeek(f, 0, SEEK_END, "") ? FileTell(f, "ctx") : -99; }, -1,
         FILEERR_TELL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Calls.clear();
        FILEHANDLE f;
        int opened = FileOpen(&f, c.path.c_str(), c.mode, "ctx");
        if (!c.op) {
            EXPECT_EQ(opened, 0);
        } else {
            ASSERT_EQ(opened, 1);
            EXPECT_EQ(c.op(&f, buf), c.nResult);
        }
        // This holds for a failed open as well as for a failed operation, so no case needs a
        // FileClose at the end of the loop.
        EXPECT_EQ(f.fp, nullptr);
        // A fatal check, because the lines below index the first report and would read outside an
        // empty vector.
        ASSERT_EQ(g_Calls.size(), 1u);
        EXPECT_EQ(g_Calls[0].nCode, c.nCode);
        EXPECT_TRUE(g_Calls[0].bClosed);
        EXPECT_EQ(g_Calls[0].strPath, c.path);
        EXPECT_EQ(g_Calls[0].strContext, "ctx");
    }
}

TEST_F(FileTest, ClosedHandleFailsWithoutStdio) {
    m_tree.Write("data.bin", "0123456789");
    FILEHANDLE f;
    ASSERT_EQ(FileOpen(&f, m_tree.Internal("data.bin").c_str(), "rb", ""), 1);
    char buf[16];
    EXPECT_EQ(FileRead(&f, buf, 8, ""), 1);
    // After the first 8 of 10 bytes only 2 are left, so a request for 8 fails as a whole.
    EXPECT_EQ(FileRead(&f, buf, 8, ""), 0);  // short read: closed
    g_Calls.clear();
    // A second read is not possible and does not crash; every wrapper reports its own code.
    EXPECT_EQ(FileRead(&f, buf, 1, "again"), 0);
    EXPECT_EQ(FileWrite(&f, buf, 1, ""), 0);
    EXPECT_EQ(FileSeek(&f, 0, SEEK_SET, ""), 0);
    EXPECT_EQ(FileTell(&f, ""), -1);
    // Closing a closed handle is silent, even twice: the count below stays at four, one each for
    // read, write, seek and tell.
    FileClose(&f, "");
    FileClose(&f, "");
    ASSERT_EQ(g_Calls.size(), 4u);
    EXPECT_EQ(g_Calls[0].nCode, FILEERR_READ);
    EXPECT_EQ(g_Calls[0].strContext, "again");
    EXPECT_EQ(g_Calls[1].nCode, FILEERR_WRITE);
    EXPECT_EQ(g_Calls[2].nCode, FILEERR_SEEK);
    EXPECT_EQ(g_Calls[3].nCode, FILEERR_TELL);
    // The path outlives the close, so a late report can still name the file.
    EXPECT_EQ(g_Calls[3].strPath, m_tree.Internal("data.bin"));
}

// Closing all files reaches every file the wrappers still hold, also one left behind by opening a
// handle again, and an image's file; closed and failed handles are not touched twice, and the
// standard streams stay open.
TEST_F(FileTest, CloseAllClosesWhatTheWrappersHoldOpen) {
    // Closes whatever earlier tests in the same process left open, so the count of 4 further down
    // belongs to this test alone. It must run before the descriptor baseline is taken.
    FileCloseAll();
    m_tree.Write("a.bin", "aaaa");
    m_tree.Write("b.bin", "bbbb");
    std::string image(16, '\0');
    m_tree.Write("img.bin", image);
    const int nBefore = OpenDescriptors();

    FILEHANDLE open{}, reopened{}, closed{}, failed{}, failedRead{};
    ASSERT_EQ(FileOpen(&open, m_tree.Internal("a.bin").c_str(), "rb", ""), 1);
    ASSERT_EQ(FileOpen(&reopened, m_tree.Internal("a.bin").c_str(), "rb", ""), 1);
    ASSERT_EQ(FileOpen(&reopened, m_tree.Internal("b.bin").c_str(), "rb", ""), 1);  // the first one leaks
    ASSERT_EQ(FileOpen(&closed, m_tree.Internal("b.bin").c_str(), "rb", ""), 1);
    FileClose(&closed, "");
    EXPECT_EQ(FileOpen(&failed, m_tree.Internal("missing.bin").c_str(), "rb", ""), 0);
    ASSERT_EQ(FileOpen(&failedRead, m_tree.Internal("a.bin").c_str(), "rb", ""), 1);
    char buf[8];
    EXPECT_EQ(FileRead(&failedRead, buf, 8, ""), 0);  // short read: closed by the wrapper
    FILEIMAGE* lpImage = LoadFileImage(m_tree.Internal("img.bin").c_str());
    ASSERT_NE(lpImage, nullptr);
    // The four are open, both streams opened through reopened, and the image's file. The handles
    // closed, failed and failedRead hold none.
    EXPECT_EQ(OpenDescriptors(), nBefore + 4);

    // The count includes the stream that reopened lost when it was opened again; no handle points
    // to it any more, so only the wrappers' own record can reach it.
    EXPECT_EQ(FileCloseAll(), 4);
    EXPECT_EQ(OpenDescriptors(), nBefore);
    // Reading lpImage->File here also relies on the image itself outliving FileCloseAll: only its
    // file is closed, and the memory is released later by FreeFileImage.
    for (FILEHANDLE* h : {&open, &reopened, &closed, &failed, &failedRead, &lpImage->File})
        EXPECT_EQ(h->fp, nullptr);
    EXPECT_EQ(FileCloseAll(), 0);
    // Closed handles stay safe: they fail as closed handles do, and freeing the image is harmless.
    g_Calls.clear();
    EXPECT_EQ(FileRead(&open, buf, 1, ""), 0);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].nCode, FILEERR_READ);
    FileClose(&open, "");
    FreeFileImage(lpImage);
    // The standard streams were not opened through the wrappers, and the test program still prints
    // to them after this test.
    EXPECT_NE(std::fflush(stdout), EOF);
    EXPECT_NE(std::fputs("", stderr), EOF);
    EXPECT_GE(fileno(stdin), 0);
}

// A checked close tells a clean close; an already closed handle counts as clean.
TEST_F(FileTest, CheckedCloseForgetsTheFile) {
    FileCloseAll();
    m_tree.Write("a.bin", "a");
    FILEHANDLE f{};
    ASSERT_EQ(FileOpen(&f, m_tree.Internal("a.bin").c_str(), "rb", ""), 1);
    EXPECT_EQ(FileCloseChecked(&f), 1);
    EXPECT_EQ(f.fp, nullptr);
    // Closing twice and closing a null handle both count as clean, so a caller can check the
    // result without testing the handle first.
    EXPECT_EQ(FileCloseChecked(&f), 1);
    EXPECT_EQ(FileCloseChecked(nullptr), 1);
    // Zero shows that the checked close took the file off the record; a stale entry would make
    // FileCloseAll close the same stream again.
    EXPECT_EQ(FileCloseAll(), 0);
}

TEST_F(FileTest, WritesAndReadsBackThroughTheMapping) {
    // The folder is "save" on disk while the path below asks for "Save". The mapping finds the
    // existing folder whatever the letter case, and the new file keeps the spelling it was created
    // with, as the read of "save/Game.SAV" at the end confirms.
    m_tree.MakeDir("save");
    std::string path = m_tree.Internal("Save\\Game.SAV");
    FILEHANDLE f;
    ASSERT_EQ(FileOpen(&f, path.c_str(), "wb", ""), 1);
    EXPECT_EQ(FileWrite(&f, "abcdef", 6, ""), 1);
    EXPECT_EQ(FileTell(&f, ""), 6);
    FileClose(&f, "");
    ASSERT_EQ(FileOpen(&f, path.c_str(), "ab", ""), 1);
    EXPECT_EQ(FileWrite(&f, "gh", 2, ""), 1);
    FileClose(&f, "");
    // This mode keeps the contents, so writing two bytes at offset 2 turns abcdefgh into abXYefgh.
    ASSERT_EQ(FileOpen(&f, m_tree.Internal("save\\game.sav").c_str(), "r+b", ""), 1);
    EXPECT_EQ(FileSeek(&f, 2, SEEK_SET, ""), 1);
    EXPECT_EQ(FileWrite(&f, "XY", 2, ""), 1);
    // Needed for more than the position: in C a stream opened for update must be repositioned or
    // flushed between writing and reading.
    EXPECT_EQ(FileSeek(&f, 0, SEEK_SET, ""), 1);
    // Eight bytes are read; the ninth stays zero and ends the string for the comparison.
    char buf[9] = {};
    EXPECT_EQ(FileRead(&f, buf, 8, ""), 1);
    EXPECT_STREQ(buf, "abXYefgh");
    // The position is already at the end, and a read of zero bytes still succeeds there instead of
    // counting as short.
    EXPECT_EQ(FileRead(&f, buf, 0, ""), 1);
    FileClose(&f, "");
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(m_tree.Read("save/Game.SAV"), "abXYefgh");
    EXPECT_EQ(GetFileSizeByFind(m_tree.Internal("SAVE\\GAME.sav").c_str()), 8u);
}

// A handle keeps at most 256 bytes of its path and never half of a two-byte character. With a lead
// byte at index 255 the whole character is dropped and 255 bytes stay; with the lead byte at 254
// the character ends exactly at 256 and is kept.
TEST_F(FileTest, KeptPathIsCutAtACharacter) {
    struct Case {
        std::string path;
        size_t kept;
    } cases[] = {
        {std::string(300, 'a'), 256},
        {std::string(255, 'a') + "\xB1\xED" + std::string(43, 'a'), 255},  // byte 255 a lead byte
        {std::string(254, 'a') + "\xB1\xED" + std::string(44, 'a'), 256},  // the character fits whole
        {"\\none\\" + std::string(20, 'a'), 26},
    };
    for (const Case& c : cases) {
        g_Calls.clear();
        FILEHANDLE f;
        // Every open fails, and the path must be stored all the same, because the hook takes it
        // from the handle.
        EXPECT_EQ(FileOpen(&f, c.path.c_str(), "rb", ""), 0);
        EXPECT_EQ(std::strlen(f.szPath), c.kept);
        EXPECT_EQ(std::string(f.szPath), c.path.substr(0, c.kept));
        ASSERT_EQ(g_Calls.size(), 1u);
        EXPECT_EQ(g_Calls[0].strPath, c.path.substr(0, c.kept));
    }
    FILEHANDLE f;
    EXPECT_EQ(FileOpen(&f, nullptr, "rb", ""), 0);
    EXPECT_STREQ(f.szPath, "");
}

// With three rows the payload starts at 16 + 36 = 52, so ABCD is at 52, EF at 56 and GHI at 58.
// Key 1 appears twice and the earlier row wins. Key 256 has the low byte 0, so a lookup comparing
// one byte would wrongly match key 0. A row of size 0 counts as no part although its key matches.
TEST_F(FileTest, ImagesFindTheirParts) {
    // Payload from byte 16 + 12 × rows; the offsets below count from the start of the file.
    std::string three = ImageBytes({{0, 52, 4}, {1, 56, 2}, {1, 58, 3}}, 3, "ABCDEFGHIJ");
    std::string zero = ImageBytes({{7, 28, 0}}, 1, "XYZ");
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
        uint32_t key;
        const char* part;  // NULL: no part
    } cases[] = {
        {"15 bytes", std::string(15, '\0'), false, 0, nullptr},
        {"16 bytes, count 0", ImageBytes({}, 0, ""), true, 0, nullptr},
        {"first part", three, true, 0, "ABCD"},
        {"two equal keys: the first", three, true, 1, "EF"},
        {"no such key", three, true, 256, nullptr},
        {"size 0 with an offset", zero, true, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Calls.clear();
        m_tree.Write("image.frm", c.bytes);
        FILEIMAGE* img = LoadFileImage(m_tree.Internal("image.frm").c_str());
        // Loading reports nothing even for the 15-byte file: an image too short for its header is
        // refused quietly with a null result.
        EXPECT_TRUE(g_Calls.empty());
        if (!c.loads) {
            EXPECT_EQ(img, nullptr);
            continue;
        }
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(IsFileImageValid(img), 1);
        EXPECT_EQ(img->dwSize, c.bytes.size());
        EXPECT_NE(img->File.fp, nullptr);  // the file stays open while the image lives
        EXPECT_EQ(std::memcmp(img->lpData, c.bytes.data(), c.bytes.size()), 0);
        // A value no case expects, so the 0 after a failed lookup must have been written by the
        // lookup itself.
        uint32_t size = 99;
        uint8_t* part = FindFileImageEntry(img, c.key, &size);
        if (!c.part) {
            EXPECT_EQ(part, nullptr);
            EXPECT_EQ(size, 0u);
        } else {
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(part), size), c.part);
            // The size argument may be left out, and the same key gives the same address within
            // the loaded image.
            EXPECT_EQ(FindFileImageEntry(img, c.key), part);
        }
        FreeFileImage(img);
    }
    FreeFileImage(nullptr);
    EXPECT_EQ(IsFileImageValid(nullptr), 0);
    EXPECT_EQ(FindFileImageEntry(nullptr, 0), nullptr);
}

// Every file here is 16 + 12 + 4 = 32 bytes long. 0x15555556 rows need 2^32 + 8 bytes, which 32
// bits would cut to 8 and so appear to fit. In the same way 0xFFFFFFF0 + 0x20 would become 16, and
// 28 + 0xFFFFFFFF would become 27. Two claimed rows need 40 bytes, and then even the complete
// first row is not used.
TEST_F(FileTest, HostileTablesFindNothingOutsideTheFile) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t key;
    } cases[] = {
        {"count 0xFFFFFFFF", ImageBytes({{0, 16, 4}}, 0xFFFFFFFF, "abcd"), 0},
        {"12 x count wraps 32 bits", ImageBytes({{0, 16, 4}}, 0x15555556, "abcd"), 0},
        {"rows past the end", ImageBytes({{0, 16, 4}}, 2, "abcd"), 0},
        {"part past the end", ImageBytes({{0, 28, 5}}, 1, "abcd"), 0},
        {"offset past the end", ImageBytes({{0, 0x1000, 1}}, 1, "abcd"), 0},
        {"offset + size wraps 32 bits", ImageBytes({{0, 0xFFFFFFF0, 0x20}}, 1, "abcd"), 0},
        {"size wraps", ImageBytes({{0, 28, 0xFFFFFFFF}}, 1, "abcd"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_tree.Write("image.map", c.bytes);
        FILEIMAGE* img = LoadFileImage(m_tree.Internal("image.map").c_str());
        // A bad table does not stop the load; it is the lookup that refuses it.
        ASSERT_NE(img, nullptr);
        uint32_t size = 99;
        EXPECT_EQ(FindFileImageEntry(img, c.key, &size), nullptr);
        EXPECT_EQ(size, 0u);
        FreeFileImage(img);
    }
    // A part that ends exactly at the end of the file is found.
    m_tree.Write("image.map", ImageBytes({{0, 28, 4}}, 1, "abcd"));
    FILEIMAGE* img = LoadFileImage(m_tree.Internal("image.map").c_str());
    uint32_t size = 0;
    // 28 + 4 equals the file size of 32, so the limit must allow equality, while size 5 in the
    // table above must fail.
    ASSERT_NE(FindFileImageEntry(img, 0, &size), nullptr);
    EXPECT_EQ(size, 4u);
    FreeFileImage(img);
}

TEST_F(FileTest, ImagePathsAndFailures) {
    std::string dir = m_tree.Internal();
    // Names that make the whole internal path 259 and 260 bytes long.
    std::string p259 = dir + "\\" + std::string(259 - dir.size() - 1, 'n');
    std::string p260 = p259 + "n";
    ASSERT_EQ(p259.size(), 259u);
    m_tree.Write(std::string(p259.size() - dir.size() - 1, 'n'), ImageBytes({}, 0, ""));
    // The file with the 260-byte path really exists, so its refusal is due to the length and not
    // to a missing file.
    m_tree.Write(std::string(p260.size() - dir.size() - 1, 'n'), ImageBytes({}, 0, ""));
    m_tree.MakeSparse("huge.map", 0x80000000ull);
    m_tree.MakeDir("dir.map");
    m_tree.MakeFifo("fifo.map");
    // The kind of file must be judged after following the link, since the link itself is neither a
    // fifo nor a device.
    m_tree.MakeLink("link.map", m_tree.Host("fifo.map"));
    m_tree.MakeLink("null.map", "/dev/null");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = m_tree.Host("sock.map");
    // sun_path is a fixed array and the copy below includes the terminator, hence strictly less.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Paths refused for their length or for being empty never get as far as an open and report
    // nothing. The other failures report once. The 2 GiB file does open, and fails only when its
    // size is asked for, so it carries the tell code.
    struct Case {
        const char* what;
        std::string path;
        bool loads;
        int nCode;  // 0: no hook call
    } cases[] = {
        {"259 bytes", p259, true, 0},
        {"260 bytes", p260, false, 0},
        {"empty path", "", false, 0},
        {"missing", dir + "\\none.map", false, FILEERR_OPEN},
        {"folder", dir + "\\dir.map", false, FILEERR_OPEN},
        {"fifo", dir + "\\fifo.map", false, FILEERR_OPEN},
        {"link to a fifo", dir + "\\LINK.map", false, FILEERR_OPEN},
        {"device", "\\dev\\null", false, FILEERR_OPEN},
        {"link to a device", dir + "\\null.map", false, FILEERR_OPEN},
        {"socket", dir + "\\sock.map", false, FILEERR_OPEN},
        {"2 GiB sparse", dir + "\\huge.map", false, FILEERR_TELL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Calls.clear();
        int fds = OpenDescriptors();
        FILEIMAGE* img = LoadFileImage(c.path.c_str());
        EXPECT_EQ(img != nullptr, c.loads);
        FreeFileImage(img);
        // Matters most for the 2 GiB case, where a file was open when the load failed.
        EXPECT_EQ(OpenDescriptors(), fds);
        if (c.nCode == 0) {
            EXPECT_TRUE(g_Calls.empty());
        } else {
            ASSERT_EQ(g_Calls.size(), 1u);
            EXPECT_EQ(g_Calls[0].nCode, c.nCode);
        }
    }
    EXPECT_EQ(LoadFileImage(nullptr), nullptr);
    close(sock);
}

namespace {

// A game-file header of the given total size (at least 576) with the size field set to sizeField.
std::string GameFile(const char* magic, const char* version, uint32_t total, uint32_t sizeField,
                     const std::string& title = "My Game") {
    // The layout is magic at 0, version at 16, title at 32 and the size field at 572 to 575, which
    // makes 576 the smallest full header.
    std::string s(total, '\0');
    std::memcpy(s.data(), magic, 16);
    std::memcpy(s.data() + 16, version, 16);
    // A title of 32 bytes or more fills its field without a terminator; a shorter one is followed
    // by zeros.
    std::memcpy(s.data() + 32, title.data(), title.size() < 32 ? title.size() : 32);
    PutLe32(&s, 572, sizeField);
    s.resize(total);
    return s;
}

// Each of these holds exactly 16 characters before its terminator, trailing space included,
// because GameFile copies 16 bytes without looking at the length.
const char kMagic[] = "MIVRA2 GAMEFILE ";
const char kEditor[] = "2001/08/31 Ver. ";
const char kPublished[] = "RunTime    Ver. ";

}  // namespace

// The cases fix the four results: 0 for a matching file, 1 when no full header can be read, 2 when
// magic, version or size field do not match, and 3 for a published file when the caller does not
// accept those. A wrong version gives 2 whatever the flag says.
TEST_F(FileTest, GameFileCheck) {
    m_tree.Write("empty.mvr", "");
    // The size field says 575 and the file is 575 bytes long, so the two agree; only the missing
    // last header byte makes the check fail.
    m_tree.Write("short.mvr", GameFile(kMagic, kEditor, 576, 575).substr(0, 575));
    m_tree.Write("editor.mvr", GameFile(kMagic, kEditor, 1000, 1000));
    m_tree.Write("published.mvr", GameFile(kMagic, kPublished, 600, 600));
    m_tree.Write("off.mvr", GameFile(kMagic, kEditor, 1000, 999));
    m_tree.Write("lower.mvr", GameFile("mivra2 gamefile ", kEditor, 1000, 1000));
    m_tree.Write("version.mvr", GameFile(kMagic, "2001/08/30 Ver. ", 1000, 1000));
    m_tree.Write("long.mvr", GameFile(kMagic, kEditor, 576, 576, std::string(40, 'T')));
    m_tree.MakeDir("x.mvr");
    // It lives in its own folder because x.mvr is already taken by a folder. An open that waited
    // for a writer would hang here.
    m_tree.MakeFifo("fifo/x.mvr");
    struct Case {
        const char* file;
        int bAccept;
        int nResult;
        std::string title;
    } cases[] = {
        {"none.mvr", 1, 1, ""},        {"empty.mvr", 1, 1, ""},         {"short.mvr", 1, 1, ""},
        {"x.mvr", 1, 1, ""},           {"fifo\\x.mvr", 1, 1, ""},       {"off.mvr", 1, 2, ""},
        {"lower.mvr", 1, 2, ""},       {"version.mvr", 1, 2, ""},       {"version.mvr", 0, 2, ""},
        {"editor.mvr", 1, 0, "My Game"}, {"EDITOR.MVR", 0, 0, "My Game"}, {"published.mvr", 1, 0, "My Game"},
        {"published.mvr", 0, 3, ""},   {"long.mvr", 1, 0, std::string(32, 'T')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.bAccept ? " accepting" : " not accepting"));
        std::string path = m_tree.Internal(c.file);
        int fds = OpenDescriptors();
        // 32 title bytes and a terminator. The filler makes a missing terminator visible, and
        // shows that a failed check must still set the title to an empty string.
        char title[33];
        std::memset(title, 'x', sizeof title);
        EXPECT_EQ(CheckGameFile(path.c_str(), title, c.bAccept), c.nResult);
        EXPECT_EQ(std::string(title), c.title);
        // The title is optional, and leaving it out must not change the result.
        EXPECT_EQ(CheckGameFile(path.c_str(), nullptr, c.bAccept), c.nResult);
        EXPECT_EQ(OpenDescriptors(), fds);  // closed in every case
    }
}
