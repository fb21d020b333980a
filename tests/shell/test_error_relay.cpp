// The error relay, the failure hooks and the editor notifications.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "platform/editor_channel.h"
#include "shell/command_line.h"
#include "shell/error_relay.h"
#include "shell/shell_state.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_tree.h"

namespace {

// The error report and the exit state outlive a single test, so the fixture resets both before and
// after. SetUp puts the exit hooks and the box bracket in place before it opens the report, and
// TearDown takes them out again so that a later suite does not run with them.
class RelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrorReportForTest();
        ResetAppExitForTest();
        InstallAppExitHooks();
        InstallErrorBoxBracket();
        ASSERT_EQ(InitErrorReport(), 1);
    }
    void TearDown() override {
        ResetErrorReportForTest();
        ResetAppExitForTest();
        SetAppExitHooks(APPEXITHOOKS{});
        SetErrorBoxBracket(nullptr);
    }
    MessageBoxRecorder boxes;
};

TEST_F(RelayTest, TheFirstReportWinsAlsoFromTwoThreads) {
    PostErrorReport(nullptr, -1, ERRID_OPEN, "first", "", 1, -1);
    PostErrorReport(nullptr, -3, ERRID_READ, "second", "", 1, -1);
    ERRREPORT r = GetErrorReportForTest();
    EXPECT_EQ(r.nMessage, ERRID_OPEN);
    EXPECT_STREQ(r.szText, "first");

    // Without this reset the report from above would still hold the slot and neither thread could
    // win.
    ResetErrorReportForTest();
    InitErrorReport();
    std::atomic<int> go{0};
    std::thread a([&] {
        while (!go) {
        }
        PostErrorReport(nullptr, -1, ERRID_OPEN, "a", "", 1, -1);
    });
    std::thread b([&] {
        while (!go) {
        }
        PostErrorReport(nullptr, -3, ERRID_READ, "b", "", 1, -1);
    });
    go = 1;
    a.join();
    b.join();
    r = GetErrorReportForTest();
    // Either thread may win, but message and text must come from the same post; ERRID_OPEN with
    // the text "b" would mean that two posts were mixed.
    EXPECT_TRUE((r.nMessage == ERRID_OPEN && std::string(r.szText) == "a") ||
                (r.nMessage == ERRID_READ && std::string(r.szText) == "b"));
}

TEST_F(RelayTest, APostWhileTheLockIsHeldPastTheTimeoutIsLost) {
    SetErrorReportLockTimeoutForTest(20);
    // The lock stays held until the poster has been joined, so its wait can end only by the
    // timeout. A code of 0 afterwards means that no report was stored.
    ASSERT_EQ(LockErrorReport(), 1);
    std::thread poster([] { PostErrorReport(nullptr, -1, ERRID_OPEN, "late", "", 1, -1); });
    poster.join();  // the poster goes on after the short wait
    UnlockErrorReport();
    EXPECT_EQ(GetErrorReportForTest().nCode, 0);
}

TEST_F(RelayTest, ShowPendingErrorShowsOneBoxAndNoPosterWaitsOnIt) {
    PostErrorReport(nullptr, -1, ERRID_OPEN, "pic.png", "ctx", 1, -1);
    std::atomic<int> nPostedDuringBox{0};
    // The callback runs while the box is up and joins its thread, so the box cannot close before
    // the other post has returned. That later post neither replaces "pic.png" nor adds a second
    // box.
    boxes.OnBox([&] {
        std::thread t([&] {
            PostErrorReport(nullptr, -3, ERRID_READ, "other", "", 1, -1);
            nPostedDuringBox = 1;
        });
        t.join();
    });
    ShowPendingError();
    EXPECT_EQ(nPostedDuringBox.load(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find("pic.png"), std::string::npos);
    EXPECT_EQ(g_dwAppExit.load(), 1u);
    EXPECT_EQ(AppExitFirstCodeWasError(), 1);
    // The exit stops any further box.
    ShowPendingError();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(RelayTest, FileErrorCodesMapToMessages) {
    struct Row {
        int code;
        int message;  // -1: ignored
    } rows[] = {{FILEERR_OPEN, ERRID_OPEN}, {FILEERR_READ, ERRID_READ},   {FILEERR_WRITE, ERRID_SAVE},
                {FILEERR_SEEK, ERRID_SEARCH}, {FILEERR_TELL, ERRID_POSITION}, {-2, -1}, {7, -1}};
    for (const Row& r : rows) {
        // A stored report blocks later ones, so the slot is emptied for each row; otherwise the
        // second row would still read ERRID_OPEN from the first.
        ResetErrorReportForTest();
        InitErrorReport();
        FILEHANDLE f{};
        std::strcpy(f.szPath, "a\\b.dat");
        OnFileError(r.code, &f, "ctx");
        const ERRREPORT rep = GetErrorReportForTest();
        if (r.message < 0) {
            EXPECT_EQ(rep.nCode, 0) << r.code;
            continue;
        }
        EXPECT_EQ(rep.nMessage, r.message) << r.code;
        EXPECT_STREQ(rep.szText, "a\\b.dat");
        EXPECT_STREQ(rep.szText2, "ctx");
        EXPECT_EQ(rep.bExit, 1);
        EXPECT_EQ(rep.nExitCode, -1);
    }
    // OnFileError just posts; showing the box is left to ShowPendingError.
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(RelayTest, BufferAndMemoryHooksShowTheirBoxAndExit) {
    struct Row {
        // OnBufferError takes a second argument, so captureless lambdas adapt it to the one
        // pointer type that OnMemoryError already fits.
        int32_t (*hook)(int32_t);
        int code;
        int message;  // -1: returned unchanged
        uint32_t exitCount;
    } rows[] = {
        {[](int32_t c) { return OnBufferError(c, 0); }, -2, ERRID_NOMEMORY, 1},
        {[](int32_t c) { return OnBufferError(c, 0); }, -3, ERRID_NOMEMORY, 1},
        {[](int32_t c) { return OnBufferError(c, 0); }, 5, -1, 0},
        {OnMemoryError, -2, ERRID_NOMEMORY, 1},
        {OnMemoryError, -1, ERRID_PROGRAM, 1},
        {OnMemoryError, -7, -1, 0},
    };
    for (const Row& r : rows) {
        // The exit count restarts at 0 for each row, so an exitCount of 1 means one exit request
        // by this hook. The boxes add up over the rows, hence the comparison with the size before
        // the call.
        ResetAppExitForTest();
        const size_t before = boxes.Boxes().size();
        const int32_t result = r.hook(r.code);
        if (r.message < 0) {
            EXPECT_EQ(result, r.code);
            EXPECT_EQ(boxes.Boxes().size(), before);
            continue;
        }
        ASSERT_EQ(boxes.Boxes().size(), before + 1) << r.code;
        EXPECT_EQ(g_dwAppExit.load(), r.exitCount);
        EXPECT_EQ(AppExitFirstCodeWasError(), 1);
    }
}

TEST_F(RelayTest, HooksOnAWorkerThreadPostAndShowNothing) {
    std::thread t([] {
        OnBufferError(-2, 0);
        OnMemoryError(-1);
    });
    t.join();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(g_dwAppExit.load(), 0u);
    const ERRREPORT r = GetErrorReportForTest();
    // OnBufferError(-2) posts ERRID_NOMEMORY and OnMemoryError(-1) would post ERRID_PROGRAM. The
    // first post wins, so ERRID_NOMEMORY remains.
    EXPECT_EQ(r.nMessage, ERRID_NOMEMORY);
    EXPECT_EQ(r.bExit, 1);
    EXPECT_EQ(r.nExitCode, -1);
}

TEST_F(RelayTest, ManyPostsFromFourThreadsWhileABoxIsUp) {
    PostErrorReport(nullptr, -1, ERRID_OPEN, "winner", "", 1, -1);
    // Four threads make 250 posts each, 1000 in all, and are joined inside the callback, so they
    // meet a report that is taken and a box that is still open.
    boxes.OnBox([] {
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t)
            posters.emplace_back([] {
                for (int i = 0; i < 250; ++i) PostErrorReport(nullptr, -3, ERRID_READ, "loser", "", 1, -1);
            });
        for (auto& p : posters) p.join();
    });
    ShowPendingError();
    EXPECT_STREQ(GetErrorReportForTest().szText, "winner");
}

// A listening socket standing in for the editor.
class EditorSocket {
public:
    // The listener is ready when the constructor returns. A client can connect before ReadAll
    // accepts it, because the kernel completes the connection in the backlog.
    explicit EditorSocket(const std::string& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 1);
    }
    // Removing the socket file matters to the tests: a later connect to the same path then finds
    // no editor.
    ~EditorSocket() {
        if (m_peer >= 0) ::close(m_peer);
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    // Accepts the client on the first call, which blocks until one has connected, then reads until
    // the peer closes or 100000 microseconds pass without data. The timeout lets a test read while
    // the channel is still open.
    std::string ReadAll() {
        if (m_peer < 0) m_peer = ::accept(m_fd, nullptr, nullptr);
        std::string out;
        char buf[256];
        timeval tv{0, 100000};
        ::setsockopt(m_peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        for (;;) {
            const ssize_t n = ::recv(m_peer, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    std::string m_path;
    int m_fd = -1;
    int m_peer = -1;
};

TEST_F(RelayTest, EditorHearsCloseThenDestroyOnceInATestPlay) {
    TempTree tree;
    const std::string path = tree.Host("ed.sock");
    EditorSocket editor(path);
    ::setenv("MIVRA2_EDITOR_SOCKET", path.c_str(), 1);
    ASSERT_EQ(EditorChannelConnect(), 1);
    g_bTestPlay = 1;
    NotifyEditorOnClose();   // WM_CLOSE
    NotifyEditorOnDestroy(); // WM_DESTROY
    NotifyEditorOnClose();   // the shutdown list
    NotifyEditorOnDestroy();
    // The second pair of calls adds nothing, so the text holds one line for 5118 and one for 5119,
    // in that order.
    EXPECT_EQ(editor.ReadAll(), "5118 0 0\n5119 0 0\n");
    EditorChannelClose();
    ::unsetenv("MIVRA2_EDITOR_SOCKET");
    g_bTestPlay = 0;
}

TEST_F(RelayTest, NothingReachesTheEditorOutsideATestPlayAndNoEditorBlocksNothing) {
    TempTree tree;
    const std::string path = tree.Host("ed.sock");
    {
        EditorSocket editor(path);
        ::setenv("MIVRA2_EDITOR_SOCKET", path.c_str(), 1);
        ASSERT_EQ(EditorChannelConnect(), 1);
        g_bTestPlay = 0;
        NotifyEditorOnClose();
        NotifyEditorOnDestroy();
        EXPECT_EQ(editor.ReadAll(), "");
        EditorChannelClose();
    }
    // No editor: the flags are still done.
    ::setenv("MIVRA2_EDITOR_SOCKET", path.c_str(), 1);
    // The scope above has ended and its destructor removed the socket file, so the same path now
    // leads nowhere and connecting returns 0.
    EXPECT_EQ(EditorChannelConnect(), 0);
    g_bTestPlay = 1;
    NotifyEditorOnClose();
    NotifyEditorOnDestroy();
    EXPECT_EQ(g_bEditorCloseSent, 0);
    EXPECT_EQ(g_bEditorDestroySent, 0);
    ::unsetenv("MIVRA2_EDITOR_SOCKET");
    g_bTestPlay = 0;
}

}  // namespace
